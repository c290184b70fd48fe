/*
 * Moves the client's records between typed objects and the preferences store, one key per record.
 * Most JSON records load through LoadRecord, which creates missing ones and calls
 * ReplaceUnreadable for text that does not parse; plain values such as the player name or play
 * time go straight to engine::Preferences. Some loads add a step after the read: daily quests may
 * regenerate, statistics are filled up, and leave penalties get their durations back. The version
 * text kept here feeds the last-login record, and the name generator at the end draws from a text
 * asset without touching the store.
 */
#include "core/local_save_storage.h"

#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace core {

namespace {

// Guards versionText, which Get and Set reach through static calls. Get builds its returned copy
// while still holding the lock, so a concurrent Set cannot change the string halfway through the
// copy.
std::mutex versionMutex;
std::string versionText = "1.0.0.0";

} // namespace

std::string VersionData::ToJson() const {
    nlohmann::ordered_json json;
    json["version"] = version;
    return json.dump();
}

// Text that does not parse as a record gives nullopt, which LoadRecord takes as the signal to
// replace it. A version field that never reaches the callback leaves the default-constructed text
// instead of failing the whole record.
std::optional<VersionData> VersionData::FromJson(std::string_view text, std::string_view name) {
    const auto json = DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    VersionData data;
    DataAssetJson::ReadField(*json, "version", name, [&](const nlohmann::json& v, const char* what) {
        data.version = DataAssetJson::ToString(v, what);
    });
    return data;
}

std::string ApplicationVersion::Get() {
    std::lock_guard lock(versionMutex);
    return versionText;
}

void ApplicationVersion::Set(std::string version) {
    std::lock_guard lock(versionMutex);
    versionText = std::move(version);
}

void LocalSaveStorage::ReplaceUnreadable(std::string_view key, const std::string& defaultText) {
    const std::string backupKey = std::string(key) + BackupSuffix;
    // The backup has to come before the next write, which overwrites the only copy of the bad
    // text.
    engine::Preferences::SetString(backupKey, engine::Preferences::GetString(key));
    engine::Preferences::SetString(key, defaultText);
    engine::Log::Error(
        fmt::format("Stored record {0} was unreadable: kept under {1}, defaults saved", key, backupKey));
}

// The lambda captures by reference and runs inside LoadRecord only when a default is needed, so
// `defaults` is copied just for a missing or unreadable record.
SettingsData LocalSaveStorage::LoadSettings(const SettingsData& defaults) {
    return LoadRecord<SettingsData>(SettingsKey, [&] { return defaults; });
}

// Goes round LoadRecord on purpose, because both its missing and its unreadable branch write to
// the store. Here unreadable text stays under its key and the caller simply gets `defaults`.
SettingsData LocalSaveStorage::ReadSettings(const SettingsData& defaults) {
    if (engine::Preferences::HasKey(SettingsKey)) {
        if (auto stored = SettingsData::FromJson(engine::Preferences::GetString(SettingsKey), SettingsKey)) {
            return std::move(*stored);
        }
    }
    return defaults;
}

void LocalSaveStorage::SaveSettings(const SettingsData& settings) {
    SaveRecord(SettingsKey, settings);
}

SkinsSelectionData LocalSaveStorage::LoadSkinsSelection() {
    return LoadRecord<SkinsSelectionData>(SkinsSelectionKey, [] { return SkinsSelectionData{}; });
}

void LocalSaveStorage::SaveSkinsSelection(const SkinsSelectionData& selection) {
    SaveRecord(SkinsSelectionKey, selection);
}

DailyQuestsSaveData LocalSaveStorage::LoadDailyQuests(const QuestsDataAsset& data, UtcTime now,
                                                      std::mt19937& random) {
    // The default draws a quest from `random`, so the generator advances here only when the record
    // is missing or unreadable. LoadRecord can call the lambda more than once, and each call may
    // pick a different quest; the caller gets the one read back from the store.
    auto record = LoadRecord<DailyQuestsSaveData>(DailyQuestsKey, [&] {
        DailyQuestsSaveData fresh;
        fresh.currentQuestProgress = DailyQuestsSaveData::NewQuest(data, random);
        return fresh;
    });
    // Runs on a freshly created record too. Saving at once keeps the store equal to the returned
    // record; otherwise the next load would find the old quest still due and draw again.
    if (record.RegenerateIfDue(data, now, random)) {
        SaveDailyQuests(record);
    }
    return record;
}

void LocalSaveStorage::SaveDailyQuests(const DailyQuestsSaveData& record) {
    SaveRecord(DailyQuestsKey, record);
}

StatsProfile LocalSaveStorage::LoadStatsProfile() {
    auto profile = LoadRecord<StatsProfile>(StatsProfileKey, [] {
        StatsProfile fresh;
        fresh.FillMissingStats();
        return fresh;
    });
    // Covers a stored profile that lacks some statistics, while the call in the lambda covers a
    // new one before it is first saved. What is filled in here reaches the store only with the
    // next SaveStatsProfile.
    profile.FillMissingStats();
    return profile;
}

void LocalSaveStorage::SaveStatsProfile(const StatsProfile& profile) {
    SaveRecord(StatsProfileKey, profile);
}

GuidePopupsProgressData LocalSaveStorage::LoadGuidePopupsProgress() {
    return LoadRecord<GuidePopupsProgressData>(GuidePopupsProgressKey,
                                               [] { return GuidePopupsProgressData{}; });
}

void LocalSaveStorage::SaveGuidePopupsProgress(const GuidePopupsProgressData& progress) {
    SaveRecord(GuidePopupsProgressKey, progress);
}

// Deletes the record instead of writing defaults; the next LoadGuidePopupsProgress finds no key
// and creates them.
void LocalSaveStorage::ResetGuidePopupsProgress() {
    engine::Preferences::DeleteKey(GuidePopupsProgressKey);
}

// The switch has no default, so a value outside the enum, such as 2 cast to the type, drops
// through to the log. Load and save both stop on the nullopt, so no record is ever written under a
// made-up key.
std::optional<std::string> LocalSaveStorage::GetLeavePenaltyKey(LeavePenaltyLocation location) {
    switch (location) {
    case LeavePenaltyLocation::Ranked:
        return RankedLeavePenaltyKey;
    case LeavePenaltyLocation::Normal:
        return NormalLeavePenaltyKey;
    }
    engine::Log::Error("Missing penalty location");
    return std::nullopt;
}

std::optional<LeavePenaltyRecord> LocalSaveStorage::LoadLeavePenalty(LeavePenaltyLocation location) {
    const auto key = GetLeavePenaltyKey(location);
    if (!key) {
        return std::nullopt;
    }
    auto record = LoadRecord<LeavePenaltyRecord>(*key, [&] { return LeavePenaltyRecord(location); });
    // The JSON holds no durations, so a record fresh from LoadRecord cannot tell how long the next
    // penalty lasts until its location's table is set again.
    record.SetUpForLocation(location);
    return record;
}

void LocalSaveStorage::SaveLeavePenalty(const LeavePenaltyRecord& record, LeavePenaltyLocation location) {
    const auto key = GetLeavePenaltyKey(location);
    if (!key) {
        return;
    }
    // Serialized once so that the logged text and the stored text are the same.
    const std::string text = record.ToJson();
    engine::Log::Info(fmt::format("saving({0}):\n{1}", ToString(location), text));
    engine::Preferences::SetString(*key, text);
}

VersionData LocalSaveStorage::LoadLastLoginDetails(bool& wasMissing) {
    // Must be read before LoadRecord, which creates a missing record and would make the key look
    // present. With no record, the caller gets true together with the current version.
    wasMissing = !engine::Preferences::HasKey(LastLoginDetailsKey);
    return LoadRecord<VersionData>(LastLoginDetailsKey,
                                   [] { return VersionData{ApplicationVersion::Get()}; });
}

void LocalSaveStorage::SaveLastLoginDetails() {
    SaveRecord(LastLoginDetailsKey, VersionData{ApplicationVersion::Get()});
}

std::optional<std::string> LocalSaveStorage::LoadAccountToken() {
    if (!engine::Preferences::HasKey(AccountTokenKey)) {
        return std::nullopt;
    }
    return engine::Preferences::GetString(AccountTokenKey);
}

// Both writes run before their results are combined, so a failed token write does not skip the
// issuer. Successful writes to a store that is not persistent still give false.
bool LocalSaveStorage::SaveAccountToken(std::string_view token, std::string_view issuer) {
    const bool tokenWritten = engine::Preferences::SetString(AccountTokenKey, token);
    const bool issuerWritten = engine::Preferences::SetString(AccountTokenIssuerKey, issuer);
    return tokenWritten && issuerWritten && engine::Preferences::Store()->IsPersistent();
}

std::optional<std::string> LocalSaveStorage::LoadAccountTokenFor(std::string_view serverKey) {
    auto token = LoadAccountToken();
    if (!token || engine::Preferences::GetString(AccountTokenIssuerKey) != serverKey) {
        return std::nullopt;
    }
    return token;
}

std::string LocalSaveStorage::LoadPlayerName() {
    if (!engine::Preferences::HasKey(PlayerNameKey)) {
        engine::Preferences::SetString(PlayerNameKey, "");
    }
    return engine::Preferences::GetString(PlayerNameKey);
}

void LocalSaveStorage::SavePlayerName(std::string_view name) {
    engine::Preferences::SetString(PlayerNameKey, name);
}

// The presence of the key is the flag; the stored 1 is not read back. Asking uses the flag up, so
// a caller that needs the answer twice must keep it.
bool LocalSaveStorage::ConsumeOneTimeFlag() {
    if (engine::Preferences::HasKey(OneTimeFlagKey)) {
        return false;
    }
    engine::Preferences::SetInt(OneTimeFlagKey, 1);
    return true;
}

int LocalSaveStorage::LoadPreferredRole() {
    return engine::Preferences::GetInt(PreferredRoleKey, 0);
}

void LocalSaveStorage::SavePreferredRole(int role) {
    engine::Preferences::SetInt(PreferredRoleKey, role);
}

bool LocalSaveStorage::HasGuideRecommendation() {
    return engine::Preferences::HasKey(GuideRecommendationKey);
}

// Only the key's presence matters, since HasGuideRecommendation does not look at the text.
void LocalSaveStorage::SaveGuideRecommendation() {
    engine::Preferences::SetString(GuideRecommendationKey, "");
}

// Does not use LoadRecord: nothing is created when the key is absent, and text that does not read
// stays where it is, without a backup copy.
std::optional<GameSettings> LocalSaveStorage::LoadCustomGameSettings() {
    if (!engine::Preferences::HasKey(CustomGameSettingsKey)) {
        return std::nullopt;
    }
    return GameSettings::FromJson(engine::Preferences::GetString(CustomGameSettingsKey),
                                  CustomGameSettingsKey);
}

void LocalSaveStorage::SaveCustomGameSettings(const GameSettings& settings) {
    SaveRecord(CustomGameSettingsKey, settings);
}

// The key is checked first so that a stored 0 stays distinct from no choice at all.
std::optional<int> LocalSaveStorage::LoadShowInviteCode() {
    if (!engine::Preferences::HasKey(ShowInviteCodeKey)) {
        return std::nullopt;
    }
    return engine::Preferences::GetInt(ShowInviteCodeKey);
}

void LocalSaveStorage::SaveShowInviteCode(int value) {
    engine::Preferences::SetInt(ShowInviteCodeKey, value);
}

float LocalSaveStorage::LoadPlayTime() {
    if (!engine::Preferences::HasKey(PlayTimeKey)) {
        engine::Preferences::SetFloat(PlayTimeKey, 0.0f);
    }
    return engine::Preferences::GetFloat(PlayTimeKey);
}

void LocalSaveStorage::SavePlayTime(float seconds) {
    engine::Preferences::SetFloat(PlayTimeKey, seconds);
}

// ---------------------------------------------------------------------------------------------------

std::string RandomNameGenerator::GetRandomName() {
    // Seeded once, on the first call, and shared by later calls; the asset text is loaded again
    // each time.
    static std::mt19937 random{std::random_device{}()};
    const auto text = DataAssetJson::LoadText(AssetName);
    return PickName(text.value_or(""), random);
}

std::string RandomNameGenerator::PickName(std::string_view text, std::mt19937& random) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != '\r') {
            cleaned.push_back(c);
        }
    }
    // Splits so that a trailing line feed adds a last empty piece: "Ann\r\nBob\r\n" becomes
    // "Ann\nBob\n" and then three pieces, "Ann", "Bob" and "", each drawn one time in three. After
    // the last line feed `start` equals the size, which substr accepts.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = cleaned.find('\n', start);
        pieces.push_back(cleaned.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // The loop pushes a piece before it can break, so even empty text yields one and size() - 1
    // cannot wrap below zero.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    return pieces[pick(random)];
}

} // namespace core
