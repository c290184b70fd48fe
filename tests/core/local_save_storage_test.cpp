/*
 * Checks that the client's records survive being written to a real preferences file and read by a
 * fresh store. Each storage test gets its own folder; saving goes through the static storage
 * functions into the current store, and reopening the store stands for the next run of the
 * program. Missing and unreadable records have to be replaced by defaults, while a single bad
 * field must not cost the rest of its record. Further tests cover the log output, the random name
 * picker and the text form of UTC times, the last two without a store.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/local_save_storage.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "tests/support/headless_world.h"

namespace {

using core::LocalSaveStorage;

// The records on a real preferences file in a fresh folder, as the client keeps them.
class LocalSaveStorageTest : public ::testing::Test {
protected:
    // The store is global, so the current one is kept here and put back in TearDown. The folder
    // carries the test's name, and removing it first clears leftovers of a run that was cut short.
    void SetUp() override {
        previous_ = engine::Preferences::Store();
        folder_ = test_support::PrivateTempPath(
            "records_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        Reopen();
    }
    void TearDown() override {
        // The store on this folder is replaced before the folder is deleted.
        engine::Preferences::SetStore(previous_);
        std::filesystem::remove_all(folder_);
    }
    // A new store on the same file: what a later run of the program reads.
    void Reopen() {
        // Letting go of the current store first makes UseFolder open the file anew, so later reads
        // do not come from values the old store held.
        engine::Preferences::SetStore(nullptr);
        engine::Preferences::UseFolder(folder_);
        // A store that is not backed by a file would make the round trips prove nothing.
        ASSERT_TRUE(engine::Preferences::Store()->IsPersistent());
    }

    std::filesystem::path folder_;
    std::shared_ptr<engine::PreferencesStore> previous_;
};

// Serves both as the settings to save and as the defaults to fall back on. The sensitivity differs
// from the built-in 1.0, so a load that ignored the record would be noticed. The fractions 2.5 and
// 0.75 are exact in binary and can be compared for equality after a trip through text.
core::SettingsData SampleSettings() {
    core::SettingsData s;
    s.language = "Deutsch";
    s.censorProfanity = false;
    s.sensitivity = 2.5f;
    s.StreamerMode = true;
    s.KeyboardKeys = {{"Up", "<Keyboard>/upArrow"}, {"Run", "<Keyboard>/rightShift"}};
    s.resolutionWidth = 2560;
    s.resolutionHeight = 1440;
    s.refreshRate = 144;
    s.fullscreenMode = 3;
    s.vSync = true;
    s.maxFPS = 0;
    s.renderScale = 0.75f;
    s.VoiceChatSpeakingMode = core::MicrophoneActivationMode::Activation;
    s.Volumes = {{"Master", 80}, {"Music", 0}};
    return s;
}

TEST_F(LocalSaveStorageTest, EveryStoredKeyRoundTripsThroughTheFile) {
    const auto settings = SampleSettings();
    LocalSaveStorage::SaveSettings(settings);
    core::StatsProfile stats;
    // Loading fills in stat types that a record lacks, so the expected profile has to be complete
    // too or the comparison would fail.
    stats.FillMissingStats();
    stats.AddStat(core::StatType::UnlockedGoldenDoor, 7);
    LocalSaveStorage::SaveStatsProfile(stats);
    core::GuidePopupsProgressData guides;
    guides.MarkShown(core::GuidePopupType::PrisonerStartMap3);
    guides.MarkShown(core::GuidePopupType::PrisonerLoot);
    LocalSaveStorage::SaveGuidePopupsProgress(guides);
    // 3723004 ms are 1 h 2 min 3 s and 4 ms, so losing the milliseconds on the way would be
    // noticed.
    const auto now = core::UtcTime(std::chrono::sys_days(std::chrono::year{2026} / 3 / 29)) +
                     std::chrono::milliseconds(3723004);
    core::LeavePenaltyRecord normal(core::LeavePenaltyLocation::Normal);
    // Two penalties at the same instant: the first lasts 0 s and the second 180 s, which is the
    // lift time expected after loading.
    normal.AddPenalty(now);
    normal.AddPenalty(now);
    LocalSaveStorage::SaveLeavePenalty(normal, core::LeavePenaltyLocation::Normal);
    LocalSaveStorage::SaveLeavePenalty(core::LeavePenaltyRecord(core::LeavePenaltyLocation::Ranked),
                                       core::LeavePenaltyLocation::Ranked);
    core::ApplicationVersion::Set("2.3.4.5");
    LocalSaveStorage::SaveLastLoginDetails();
    // The running version changes after the save, so the later check can tell the stored version
    // from the current one.
    core::ApplicationVersion::Set("1.0.0.0");
    // Quotes and a semicolon have to come back unchanged, whatever escaping the file needs.
    LocalSaveStorage::SaveAccountToken("tok-\"quoted\"-'; DROP", "127.0.0.1:23456");
    LocalSaveStorage::SavePlayerName("Ünïcode Name");
    LocalSaveStorage::ConsumeOneTimeFlag();
    LocalSaveStorage::SavePreferredRole(2);
    LocalSaveStorage::SaveGuideRecommendation();
    core::GameSettings custom;
    custom.SpeedMultiplier = 1.25f;
    custom.AmountOfDaysPerGame = 7;
    custom.FogOfSight = false;
    LocalSaveStorage::SaveCustomGameSettings(custom);
    // A stored 0 has to stay distinct from a record that was never saved, which loads as an empty
    // optional.
    LocalSaveStorage::SaveShowInviteCode(0);
    LocalSaveStorage::SavePlayTime(1234.5f);

    Reopen();
    // Capturing starts after all saves, so the two counts at the end cover only the loading:
    // intact records must load without an error or a warning.
    engine::LogCapture log;
    EXPECT_EQ(LocalSaveStorage::LoadSettings(core::SettingsData{}), settings);
    EXPECT_EQ(LocalSaveStorage::LoadStatsProfile(), stats);
    EXPECT_EQ(LocalSaveStorage::LoadGuidePopupsProgress(), guides);
    const auto loaded = LocalSaveStorage::LoadLeavePenalty(core::LeavePenaltyLocation::Normal);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->penaltiesInWindow, 2);
    EXPECT_EQ(loaded->firstPenaltyInWindowTime, now);
    EXPECT_EQ(loaded->penaltyLiftTime, now + std::chrono::seconds(180));
    // The saved text holds no durations; a loaded record gets them from its location.
    EXPECT_EQ(loaded->durations, normal.durations);
    const auto ranked = LocalSaveStorage::LoadLeavePenalty(core::LeavePenaltyLocation::Ranked);
    EXPECT_FALSE(ranked->penaltyLiftTime.has_value());
    EXPECT_EQ(ranked->durations.front(), 300);
    // Starts with the opposite of the expected value, so the check fails if the function leaves
    // the flag alone.
    bool missing = true;
    EXPECT_EQ(LocalSaveStorage::LoadLastLoginDetails(missing).version, "2.3.4.5");
    EXPECT_FALSE(missing);
    EXPECT_EQ(LocalSaveStorage::LoadAccountToken(), "tok-\"quoted\"-'; DROP");
    EXPECT_EQ(LocalSaveStorage::LoadPlayerName(), "Ünïcode Name");
    EXPECT_FALSE(LocalSaveStorage::ConsumeOneTimeFlag());
    EXPECT_EQ(LocalSaveStorage::LoadPreferredRole(), 2);
    EXPECT_TRUE(LocalSaveStorage::HasGuideRecommendation());
    EXPECT_EQ(LocalSaveStorage::LoadCustomGameSettings(), custom);
    EXPECT_EQ(LocalSaveStorage::LoadShowInviteCode(), 0);
    EXPECT_FLOAT_EQ(LocalSaveStorage::LoadPlayTime(), 1234.5f);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);

    // The file holds credentials and stays readable by its owner only.
    struct stat info {};
    ASSERT_EQ(::stat(engine::Preferences::Store()->FilePath().c_str(), &info), 0);
    // The mode also holds the file type; the mask keeps just the permission bits, and 0600 is read
    // and write for the owner.
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(LocalSaveStorageTest, MissingRecordsAreCreatedWithDefaultsSavedAndReadBack) {
    using engine::Preferences;
    const auto defaults = SampleSettings();
    EXPECT_EQ(LocalSaveStorage::LoadSettings(defaults), defaults);
    // Parses the raw stored text, which shows that the defaults were written and not merely
    // returned.
    EXPECT_EQ(core::SettingsData::FromJson(Preferences::GetString(LocalSaveStorage::SettingsKey), "x"),
              defaults);

    const auto stats = LocalSaveStorage::LoadStatsProfile();
    // A new profile lists all twelve stat types at 0 and is not just empty.
    EXPECT_EQ(stats.stats.size(), 12u);
    for (const auto& [type, count] : stats.stats) {
        EXPECT_EQ(count, 0) << core::ToString(type);
    }
    EXPECT_TRUE(Preferences::HasKey(LocalSaveStorage::StatsProfileKey));

    EXPECT_TRUE(LocalSaveStorage::LoadGuidePopupsProgress().guidePopupsShown.empty());
    for (auto location : {core::LeavePenaltyLocation::Normal, core::LeavePenaltyLocation::Ranked}) {
        const auto record = LocalSaveStorage::LoadLeavePenalty(location);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->penaltiesInWindow, 0);
        EXPECT_EQ(record->firstPenaltyInWindowTime, core::UtcTimeText::MinValue());
        EXPECT_TRUE(Preferences::HasKey(*LocalSaveStorage::GetLeavePenaltyKey(location)));
    }
    EXPECT_EQ(LocalSaveStorage::LoadPlayerName(), "");
    EXPECT_TRUE(Preferences::HasKey(LocalSaveStorage::PlayerNameKey));
    EXPECT_EQ(LocalSaveStorage::LoadPlayTime(), 0.0f);
    EXPECT_TRUE(Preferences::HasKey(LocalSaveStorage::PlayTimeKey));

    // The first load finds nothing, reports that and stores the current version. The second load
    // therefore finds a record and clears the flag.
    bool missing = false;
    EXPECT_EQ(LocalSaveStorage::LoadLastLoginDetails(missing).version, core::ApplicationVersion::Get());
    EXPECT_TRUE(missing);
    LocalSaveStorage::LoadLastLoginDetails(missing);
    EXPECT_FALSE(missing);

    // The first use takes the flag, and the use is saved: after reopening, as in a later run, it
    // stays taken.
    EXPECT_TRUE(LocalSaveStorage::ConsumeOneTimeFlag());
    Reopen();
    EXPECT_FALSE(LocalSaveStorage::ConsumeOneTimeFlag());
    // For these records a caller can see that nothing was stored, while the preferred role falls
    // back to 0.
    EXPECT_FALSE(LocalSaveStorage::LoadAccountToken().has_value());
    EXPECT_FALSE(LocalSaveStorage::LoadCustomGameSettings().has_value());
    EXPECT_FALSE(LocalSaveStorage::LoadShowInviteCode().has_value());
    EXPECT_EQ(LocalSaveStorage::LoadPreferredRole(), 0);
    EXPECT_FALSE(LocalSaveStorage::HasGuideRecommendation());

    core::GuidePopupsProgressData shown;
    shown.MarkShown(core::GuidePopupType::GeneralNight);
    LocalSaveStorage::SaveGuidePopupsProgress(shown);
    // A reset removes the key itself. The next load treats the record as missing and creates it
    // again, without any popup marked as shown.
    LocalSaveStorage::ResetGuidePopupsProgress();
    EXPECT_FALSE(Preferences::HasKey(LocalSaveStorage::GuidePopupsProgressKey));
    EXPECT_TRUE(LocalSaveStorage::LoadGuidePopupsProgress().guidePopupsShown.empty());
    EXPECT_TRUE(Preferences::HasKey(LocalSaveStorage::GuidePopupsProgressKey));
}

// A record that does not read is logged, kept beside the record and replaced by its defaults; the
// program goes on, and the next run reads the defaults without an error.
TEST_F(LocalSaveStorageTest, AnUnreadableRecordIsBackedUpAndReplaced) {
    // One stored record together with a load that tells whether its defaults came back.
    struct Case {
        const char* key;
        std::function<bool()> loadGivesDefault;
    };
    const auto defaults = SampleSettings();
    const Case cases[] = {
        {LocalSaveStorage::SettingsKey, [&] { return LocalSaveStorage::LoadSettings(defaults) == defaults; }},
        {LocalSaveStorage::StatsProfileKey,
         [] { return LocalSaveStorage::LoadStatsProfile().stats.size() == 12; }},
        {LocalSaveStorage::GuidePopupsProgressKey,
         [] { return LocalSaveStorage::LoadGuidePopupsProgress().guidePopupsShown.empty(); }},
        {LocalSaveStorage::RankedLeavePenaltyKey,
         [] {
             return LocalSaveStorage::LoadLeavePenalty(core::LeavePenaltyLocation::Ranked)
                        ->penaltiesInWindow == 0;
         }},
        {LocalSaveStorage::LastLoginDetailsKey,
         [] {
             // An unreadable record is not a missing one: the version falls back to the current
             // one, but the flag has to be cleared.
             bool missing = true;
             return LocalSaveStorage::LoadLastLoginDetails(missing).version ==
                        core::ApplicationVersion::Get() &&
                    !missing;
         }},
    };
    // Text can fail at different stages: "{broken" is not valid JSON, while "[1, 2]" is valid but
    // an array where an object is needed.
    for (const char* bad : {"{broken", "[1, 2]", ""}) {
        for (const auto& c : cases) {
            // Overwrites the defaults that the previous round saved under the same key.
            engine::Preferences::SetString(c.key, bad);
            engine::LogCapture log;
            EXPECT_TRUE(c.loadGivesDefault()) << c.key << " / " << bad;
            const std::string backup = std::string(c.key) + LocalSaveStorage::BackupSuffix;
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Stored record " + std::string(c.key) +
                                                                  " was unreadable: kept under " + backup +
                                                                  ", defaults saved"))
                << c.key;
            EXPECT_TRUE(log.ContainsPart("Couldn't read data asset " + std::string(c.key) + ": ")) << c.key;
            // The backup is the raw text, unchanged. Each round expects its own text there, so a
            // newer unreadable record replaces an older backup.
            EXPECT_EQ(engine::Preferences::GetString(backup), bad) << c.key;

            // A second capture, because the first one already holds the errors of the first load.
            // This load reads the saved defaults and has to stay silent.
            engine::LogCapture again;
            EXPECT_TRUE(c.loadGivesDefault()) << c.key;
            EXPECT_EQ(again.Count(engine::LogLevel::Error), 0u) << c.key;
        }
    }
}

TEST_F(LocalSaveStorageTest, ABadFieldKeepsItsDefaultAndTheRestLoads) {
    // 1e300 is beyond the range of a float, and 18446744073709551615 is 2^64 - 1, more than a
    // signed 64-bit integer holds. Both fields keep their defaults, 1.0 and 0, and are logged,
    // while the language and the volume beside them load.
    engine::Preferences::SetString(
        LocalSaveStorage::SettingsKey,
        R"({"language": "Deutsch", "sensitivity": 1e300, "maxFPS": 18446744073709551615,
                                      "Volumes": {"Master": 40}})");
    engine::LogCapture log;
    const auto settings = LocalSaveStorage::LoadSettings(core::SettingsData{});
    EXPECT_EQ(settings.language, "Deutsch");
    EXPECT_EQ(settings.sensitivity, 1.0f);
    EXPECT_EQ(settings.maxFPS, 0);
    EXPECT_EQ(settings.Volumes.at("Master"), 40);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Couldn't read data asset SettingsDataV0.9: invalid sensitivity: 1e+300"));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error,
                     "Couldn't read data asset SettingsDataV0.9: invalid maxFPS: 18446744073709551615"));

    // The keys are numbers of stat types. 0 loads as 4, 11 has text for a value and ends up at 0,
    // and 12 lies past the last type, so the profile still has twelve entries.
    engine::Preferences::SetString(LocalSaveStorage::StatsProfileKey,
                                   R"({"stats": {"0": 4, "11": "x", "12": 1}})");
    const auto stats = LocalSaveStorage::LoadStatsProfile();
    EXPECT_EQ(stats.stats.at(core::StatType::Escapes), 4);
    EXPECT_EQ(stats.stats.at(core::StatType::UnlockedGoldenDoor), 0) << "filled in at 0";
    EXPECT_EQ(stats.stats.size(), 12u);
}

TEST_F(LocalSaveStorageTest, TheAccountTokenIsNeverLogged) {
    const std::string token = "secret-token-4711";
    engine::LogCapture log;
    LocalSaveStorage::SaveAccountToken(token, "127.0.0.1:23456");
    EXPECT_EQ(LocalSaveStorage::LoadAccountToken(), token);
    // Looks through the captured entries whatever their level, and the capture spans both the save
    // and the load.
    for (const auto& entry : log.Entries()) {
        EXPECT_EQ(entry.text.find(token), std::string::npos) << entry.text;
    }
}

TEST_F(LocalSaveStorageTest, PenaltyKeysAndTheirSaveLog) {
    // The keys are fixed strings in the stored file: with another key, records that players
    // already have would no longer be found.
    EXPECT_EQ(LocalSaveStorage::GetLeavePenaltyKey(core::LeavePenaltyLocation::Normal), "DWAAA");
    EXPECT_EQ(LocalSaveStorage::GetLeavePenaltyKey(core::LeavePenaltyLocation::Ranked), "GWEAFSAFV");
    engine::LogCapture log;
    // The value 2 is neither of the two locations. Looking up the key and loading the record each
    // log the error once and return nothing; no default record is made up.
    EXPECT_FALSE(
        LocalSaveStorage::GetLeavePenaltyKey(static_cast<core::LeavePenaltyLocation>(2)).has_value());
    EXPECT_FALSE(LocalSaveStorage::LoadLeavePenalty(static_cast<core::LeavePenaltyLocation>(2)).has_value());
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{"Missing penalty location", "Missing penalty location"}));
    const core::LeavePenaltyRecord record(core::LeavePenaltyLocation::Ranked);
    LocalSaveStorage::SaveLeavePenalty(record, core::LeavePenaltyLocation::Ranked);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "saving(Ranked):\n" + record.ToJson()));
    // Pins the exact text: a record without penalties writes the minimum time as its window start
    // and null as its lift time.
    EXPECT_EQ(
        record.ToJson(),
        R"({"penaltiesInWindow":0,"firstPenaltyInWindowTime":"0001-01-01T00:00:00.000Z","penaltyLiftTime":null})");
}

TEST(RandomNameGeneratorTest, EveryPieceCanBeDrawnIncludingAnEmptyLast) {
    // A fixed seed makes the draws repeatable. With 200 draws from three pieces, an even choice
    // would miss one of them with a chance of about 1 in 10^35.
    std::mt19937 random(7);
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i) {
        // Both kinds of line break occur in the text, and the carriage return must not stay in the
        // name: "Ann\r" would not match the expected set.
        drawn.insert(core::RandomNameGenerator::PickName("Ann\r\nBob\n", random));
    }
    EXPECT_EQ(drawn, (std::set<std::string>{"Ann", "Bob", ""}));
    const auto name = core::RandomNameGenerator::GetRandomName();
    EXPECT_FALSE(name.empty()) << "the shipped list has no empty line";
}

TEST(UtcTimeTextTest, FormatsAndParsesStrictly) {
    using namespace std::chrono;
    // 01:02 UTC on this day lies in the hour that central European clocks show twice, so only a
    // form in UTC names it without doubt.
    const auto time =
        core::UtcTime(sys_days(year{2026} / 10 / 25)) + hours(1) + minutes(2) + seconds(3) + milliseconds(45);
    EXPECT_EQ(core::UtcTimeText::Format(time), "2026-10-25T01:02:03.045Z");
    EXPECT_EQ(core::UtcTimeText::Parse("2026-10-25T01:02:03.045Z"), time);
    // Digits after the point are a decimal fraction: .04 is 40 ms and not 4, so the result is 5 ms
    // before the 45 ms of the full time.
    EXPECT_EQ(core::UtcTimeText::Parse("2026-10-25T01:02:03.04Z"), time - milliseconds(5));
    EXPECT_EQ(core::UtcTimeText::Parse("2026-10-25T01:02:03Z"), time - milliseconds(45));
    EXPECT_EQ(core::UtcTimeText::Format(core::UtcTimeText::MinValue()), "0001-01-01T00:00:00.000Z");
    // Strict means that the Z is required and an offset is no substitute, that the date must exist
    // and hours end at 23, that T is the only separator, and that a point is followed by one to
    // three digits. The year 0000 lies before the minimum time.
    for (const char* bad : {"2026-10-25T01:02:03", "2026-10-25T01:02:03+02:00", "2026-02-30T00:00:00Z",
                            "0000-01-01T00:00:00Z", "2026-10-25T24:00:00Z", "2026-10-25 01:02:03Z", "",
                            "2026-10-25T01:02:03.Z", "2026-10-25T01:02:03.0451Z"}) {
        EXPECT_FALSE(core::UtcTimeText::Parse(bad).has_value()) << bad;
    }
}

} // namespace
