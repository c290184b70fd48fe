#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/daily_quests.h"
#include "core/data_asset_json.h"
#include "core/game_settings.h"
#include "core/guide_popups_progress.h"
#include "core/leave_penalty.h"
#include "core/settings_data.h"
#include "core/skins_selection.h"
#include "core/stats_profile.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"

namespace core {

// The application version at the last login, stored as {"version": text}.
struct VersionData {
    std::string version;

    std::string ToJson() const;
    static std::optional<VersionData> FromJson(std::string_view text, std::string_view name);
};

// The version this build reports (the last-login record, the handshake); settable for builds stamped
// at start-up and for tests.
class ApplicationVersion {
public:
    static std::string Get();
    static void Set(std::string version);
};

// Every record the client keeps between runs, in the engine's preferences store (an owner-only
// SQLite file). Each record is one JSON text under a fixed key; a missing record is created with its
// defaults, saved and read back, so every load returns what the store holds. A stored text that does
// not read as its record is logged, kept under the key with BackupSuffix appended (the newest bad
// text wins), and replaced by the defaults, so a broken record never stops the program at start.
// Nothing is cached: two loads give two independent records. The account token is a credential and
// is never logged. Main thread only.
class LocalSaveStorage {
public:
    static constexpr const char* SettingsKey = "SettingsDataV0.9";
    static constexpr const char* SkinsSelectionKey = "SkinsSelectionData2";
    static constexpr const char* DailyQuestsKey = "DailyQuests2";
    static constexpr const char* StatsProfileKey = "StatsProfile3";
    static constexpr const char* GuidePopupsProgressKey = "GUIDE_POPUPS_PROGRESS10";
    static constexpr const char* NormalLeavePenaltyKey = "DWAAA";
    static constexpr const char* RankedLeavePenaltyKey = "GWEAFSAFV";
    static constexpr const char* LastLoginDetailsKey = "LAST_LOGIN_DETAILS";
    static constexpr const char* AccountTokenKey = "AGJMBXWIEDQNOA";
    // Which server issued the stored token (its address and port), beside the token.
    static constexpr const char* AccountTokenIssuerKey = "AGJMBXWIEDQNOA_ISSUER";
    static constexpr const char* PlayerNameKey = "Name";
    static constexpr const char* OneTimeFlagKey = "FJWIAFJANHUBFNSIJX";
    static constexpr const char* PreferredRoleKey = "PREFER_ROLE";
    static constexpr const char* GuideRecommendationKey = "GUIDE_RECOMMENDATION";
    static constexpr const char* CustomGameSettingsKey = "MZNGORAXSGQGTN";
    static constexpr const char* ShowInviteCodeKey = "SHOW_INVITE_CODE";
    static constexpr const char* PlayTimeKey = "PLAYTIME";
    static constexpr const char* BackupSuffix = ".unreadable";

    // The shared read of every JSON record: `Record` has ToJson() and
    // static std::optional<Record> FromJson(text, name).
    template <typename Record, typename MakeDefault>
    static Record LoadRecord(std::string_view key, MakeDefault makeDefault);
    template <typename Record> static void SaveRecord(std::string_view key, const Record& record) {
        engine::Preferences::SetString(key, record.ToJson());
    }

    // `defaults` is what a missing record is created with (the platform's default settings).
    static SettingsData LoadSettings(const SettingsData& defaults);
    // The stored settings when they read, else `defaults`; never writes. For defaults that are not
    // the real ones (their asset was missing), which must never replace what the user has.
    static SettingsData ReadSettings(const SettingsData& defaults);
    static void SaveSettings(const SettingsData& settings);

    // An empty selection is stored when there is none.
    static SkinsSelectionData LoadSkinsSelection();
    static void SaveSkinsSelection(const SkinsSelectionData& selection);

    // A missing record is made with a new quest and saved; after every read a due regeneration runs
    // and, when it made a quest, the record is saved again.
    static DailyQuestsSaveData LoadDailyQuests(const QuestsDataAsset& data, UtcTime now,
                                               std::mt19937& random);
    static void SaveDailyQuests(const DailyQuestsSaveData& record);

    static StatsProfile LoadStatsProfile();
    static void SaveStatsProfile(const StatsProfile& profile);

    static GuidePopupsProgressData LoadGuidePopupsProgress();
    static void SaveGuidePopupsProgress(const GuidePopupsProgressData& progress);
    static void ResetGuidePopupsProgress();

    // Nullopt and "Missing penalty location" for a location outside the two.
    static std::optional<std::string> GetLeavePenaltyKey(LeavePenaltyLocation location);
    static std::optional<LeavePenaltyRecord> LoadLeavePenalty(LeavePenaltyLocation location);
    static void SaveLeavePenalty(const LeavePenaltyRecord& record, LeavePenaltyLocation location);

    static VersionData LoadLastLoginDetails(bool& wasMissing);
    static void SaveLastLoginDetails();

    static std::optional<std::string> LoadAccountToken();
    // Replaces any earlier token; `issuer` names the server that sent it. True when both are on disk
    // for later runs; false when the store keeps them for this run only (it is not persistent or a
    // write failed).
    static bool SaveAccountToken(std::string_view token, std::string_view issuer);
    // The stored token when `serverKey` issued it, else none: a token goes only to its issuer.
    static std::optional<std::string> LoadAccountTokenFor(std::string_view serverKey);

    static std::string LoadPlayerName();
    static void SavePlayerName(std::string_view name);

    // True the first time on an installation, false ever after.
    static bool ConsumeOneTimeFlag();

    // 0 (Any) when absent.
    static int LoadPreferredRole();
    static void SavePreferredRole(int role);

    static bool HasGuideRecommendation();
    static void SaveGuideRecommendation();

    // The host's saved custom match settings; nullopt when none were saved (or they do not read).
    static std::optional<GameSettings> LoadCustomGameSettings();
    static void SaveCustomGameSettings(const GameSettings& settings);

    // Nullopt when absent (the display then follows its own default).
    static std::optional<int> LoadShowInviteCode();
    static void SaveShowInviteCode(int value);

    // Seconds played in earlier runs; 0 is stored when absent.
    static float LoadPlayTime();
    static void SavePlayTime(float seconds);

private:
    static void ReplaceUnreadable(std::string_view key, const std::string& defaultText);
};

// A name suggestion for the main menu, drawn from the data asset "Data/RandomNames".
class RandomNameGenerator {
public:
    static constexpr std::string_view AssetName = "Data/RandomNames";

    static std::string GetRandomName();
    // "\r" removed, split at each line feed (empty pieces kept), one piece drawn uniformly.
    static std::string PickName(std::string_view text, std::mt19937& random);
};

template <typename Record, typename MakeDefault>
Record LocalSaveStorage::LoadRecord(std::string_view key, MakeDefault makeDefault) {
    if (!engine::Preferences::HasKey(key)) {
        SaveRecord(key, makeDefault());
    }
    if (auto record = Record::FromJson(engine::Preferences::GetString(key), key)) {
        return std::move(*record);
    }
    ReplaceUnreadable(key, makeDefault().ToJson());
    if (auto record = Record::FromJson(engine::Preferences::GetString(key), key)) {
        return std::move(*record);
    }
    return makeDefault(); // only when the defaults themselves do not read back
}

} // namespace core
