/*
 * Exercises saved statistics, play time and the JSON configuration assets. The fixture tests store
 * a value first, create the component that picks it up, then compare the component's own figure
 * with what can be loaded back from local storage. Session state is static and shared by the whole
 * process, so the fixture resets it on both sides of a test. The asset tests need no world: they
 * parse JSON literals, try the look-ups, and then check that bad values raise an ItemDataError
 * with an exact message.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/configuration_assets.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/items.h"
#include "core/local_save_storage.h"
#include "core/stats_manager.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "engine/base/object.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

namespace {

using core::StatType;

// Keeps the calls in order, so a test can compare the statistic and the amount of each one as well
// as their number.
struct FakeQuests : core::IQuestsService {
    std::vector<std::pair<StatType, int>> progress;
    void AddProgress(StatType type, int amount) override { progress.emplace_back(type, amount); }
};

class StatsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override { core::GameSessionState::ResetToDefaults(); }
    void TearDown() override {
        core::GameSessionState::ResetToDefaults();
        HeadlessWorldTest::TearDown();
    }
};

TEST_F(StatsTest, AddingAStatSavesItAndTellsTheQuestsExceptInExploreMode) {
    // The profile must be stored before the component is created, as the manager is expected to
    // hold it once AddComponent returns. The JSON keys are the numeric values of StatType: "0" is
    // Escapes with 2 and "5" is BlocksDigged with 9.
    engine::Preferences::SetString(core::LocalSaveStorage::StatsProfileKey, R"({"stats": {"0": 2, "5": 9}})");
    FakeQuests quests;
    // The fake is declared before the registration, so it is destroyed after it and the registered
    // pointer never outlives its target.
    core::ScopedGameService<core::IQuestsService> registration(&quests);
    auto* stats = engine::GameObject::Create("Stats")->AddComponent<core::StatsManager>();
    ASSERT_EQ(core::StatsManager::Instance(), stats);
    EXPECT_EQ(stats->GetProfile().stats.size(), 12u) << "a profile from before a statistic existed gains it";
    EXPECT_EQ(stats->GetProfile().stats.at(StatType::UnlockedGoldenDoor), 0);

    // A match is running before anything is added. Until the call to SetExploreMode below, nothing
    // else changes the session.
    core::GameSessionState::Init(3, "C", 8, false, false, core::MapId::Map1, true, core::GameSettings{},
                                 core::LobbyStatus::NotCreator, {}, core::SkinSet{});
    core::GameSessionState::StartMatch(core::PlayerRoleInfo{});
    engine::LogCapture log;
    stats->AddToStat(StatType::BlocksDigged, 3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Adding stat BlocksDigged with quantity of 3"));
    // The stored 9 plus 3 gives 12, both in memory and when read back from storage.
    EXPECT_EQ(stats->GetProfile().stats.at(StatType::BlocksDigged), 12);
    EXPECT_EQ(core::LocalSaveStorage::LoadStatsProfile().stats.at(StatType::BlocksDigged), 12);
    EXPECT_EQ(quests.progress, (std::vector<std::pair<StatType, int>>{{StatType::BlocksDigged, 3}}));

    // In explore mode nothing moves: Escapes stays at the stored 2 in both places and the quest
    // list keeps its single entry.
    core::GameSessionState::SetExploreMode(true);
    stats->AddToStat(StatType::Escapes, 1);
    EXPECT_EQ(stats->GetProfile().stats.at(StatType::Escapes), 2);
    EXPECT_EQ(core::LocalSaveStorage::LoadStatsProfile().stats.at(StatType::Escapes), 2);
    EXPECT_EQ(quests.progress.size(), 1u);

    // A default profile has no entries. Adding to an absent statistic logs an error and must not
    // create the entry, so the map stays empty.
    core::StatsProfile empty;
    empty.AddStat(StatType::Arrests, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing stat"));
    EXPECT_TRUE(empty.stats.empty());
}

TEST_F(StatsTest, PlayTimeCountsOnlyTheTrackersOwnRealTime) {
    // The stored total has to exist before the tracker does, since it is the tracker's starting
    // point.
    core::LocalSaveStorage::SavePlayTime(100.0f);
    world.StepFrames(5, 1.0); // time that passed before the tracker existed is not play time of its own
    auto* scene = engine::GameObject::Create("Menu");
    auto* tracker = scene->AddComponent<core::PlayTimeTracker>();
    // 40 frames of 0.25 seconds are 10 seconds, so 100 becomes 110. Counting the 5 seconds stepped
    // earlier would give 115.
    world.StepFrames(40, 0.25);
    EXPECT_NEAR(tracker->GetPlayTime(), 110.0f, 0.01f);
    EXPECT_NEAR(core::LocalSaveStorage::LoadPlayTime(), 110.0f, 0.01f);

    // The scene holding it is reloaded: the new tracker starts from what was stored and adds only
    // its own time.
    engine::Object::DestroyImmediate(scene);
    auto* again = engine::GameObject::Create("Menu")->AddComponent<core::PlayTimeTracker>();
    // 20 frames of 0.25 seconds add 5 to the stored 110.
    world.StepFrames(20, 0.25);
    EXPECT_NEAR(again->GetPlayTime(), 115.0f, 0.01f);
    EXPECT_NEAR(core::LocalSaveStorage::LoadPlayTime(), 115.0f, 0.01f);
}

TEST(ConfigurationAssetsTest, LookUps) {
    const auto colors = core::ColorArrayAsset::FromJson(R"({"colors": [[1, 0, 0, 1], [0, 0.5, 1, 1]]})");
    EXPECT_EQ(colors.GetColor(1), (engine::Color{0, 0.5f, 1, 1}));
    engine::LogCapture log;
    // The array holds indices 0 and 1, so 2 is the first one past the end. It yields white and an
    // error in the log, not an exception.
    EXPECT_EQ(colors.GetColor(2), engine::Color::white());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing color in array at index 2"));

    // The odds are listed for rarities 2, 0 and 1 on purpose: the result must be ordered by
    // rarity, giving 0.6, 0.3, 0.1. The item id 4294967295 is the largest unsigned 32-bit value
    // and would not survive a signed 32-bit type.
    const auto cases = core::SkinCasesDataAsset::FromJson(
        R"({"casesData": [{"caseDefId": 10, "generatorDefId": 11, "contentsDefIds": [100, 4294967295]},
                          {"caseDefId": 20, "generatorDefId": 21, "contentsDefIds": []}],
            "skinsOdds": [{"rarity": 2, "odds": 0.1}, {"rarity": 0, "odds": 0.6}, {"rarity": 1, "odds": 0.3}]})");
    EXPECT_EQ(cases.GetRarityOdds(), (std::vector<float>{0.6f, 0.3f, 0.1f}));
    // This stops the test on null, because the next line dereferences the result.
    ASSERT_NE(cases.GetCaseByDefId(20), nullptr);
    EXPECT_EQ(cases.GetCaseByDefId(20)->generatorDefId, 21);
    EXPECT_EQ(cases.GetCaseByDefId(10)->contentsDefIds.back(), 4294967295u);
    EXPECT_EQ(cases.GetCaseByDefId(30), nullptr);

    core::RankedAsset ranked;
    // Both arrays need 16 entries or FromJson throws. Each entry carries its own index, so a
    // look-up shows which position was read.
    for (int i = 0; i < 16; ++i) {
        ranked.rankNames.push_back("Rank." + std::to_string(i));
        ranked.rankSprites.push_back("rank" + std::to_string(i));
    }
    const auto readBack = core::RankedAsset::FromJson(
        nlohmann::json({{"rankNames", ranked.rankNames}, {"rankSprites", ranked.rankSprites}}).dump());
    // Unranked reads the last entry, 15, and Gold1 reads entry 6.
    EXPECT_EQ(readBack.GetRankName(core::RankTier::Unranked), "Rank.15");
    EXPECT_EQ(readBack.GetRankSprite(core::RankTier::Gold1), "rank6");

    const auto items = core::SkinsInventoryItemsAsset::FromJson(
        R"({"items": [{"defId": 7, "index": 3, "sprite": "hat3", "rarity": 4, "type": 1, "displayName": "Top Hat"}]})");
    ASSERT_EQ(items.items.size(), 1u);
    EXPECT_EQ(items.items[0].rarity, core::SkinRarity::Legendary);
    EXPECT_EQ(items.items[0].type, core::SkinSlot::PrisonerHat);
}

TEST(ConfigurationAssetsTest, BadValuesAreRefusedByName) {
    struct Case {
        std::function<void()> read;
        const char* error;
    };
    // Each read is wrapped in a lambda so that it throws inside the try block below. The values
    // fail in different ways: a colour with three parts, 1e300 which fits a double but not a
    // float, empty rank arrays, an unknown rarity, and ids below zero or beyond 32 bits.
    const Case cases[] = {
        {[] { core::ColorArrayAsset::FromJson(R"({"colors": [[1, 0, 0]]})"); }, "invalid color: array"},
        {[] { core::ColorArrayAsset::FromJson(R"({"colors": [[1, 0, 0, 1e300]]})"); },
         "invalid color: 1e+300"},
        {[] { core::RankedAsset::FromJson(R"({"rankNames": [], "rankSprites": []})"); },
         "the rank arrays need 16 entries"},
        {[] {
             core::SkinCasesDataAsset::FromJson(
                 R"({"casesData": [], "skinsOdds": [{"rarity": 6, "odds": 1}]})");
         },
         "invalid rarity: 6"},
        {[] {
             core::SkinCasesDataAsset::FromJson(
                 R"({"casesData": [{"caseDefId": 1, "generatorDefId": 2, "contentsDefIds": [-1]}], "skinsOdds": []})");
         },
         "invalid contentsDefIds: -1"},
        {[] { core::SkinsInventoryItemsAsset::FromJson(R"({"items": [{"defId": 18446744073709551615}]})"); },
         "invalid defId: 18446744073709551615"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << c.error << ": accepted";
        } catch (const core::ItemDataError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

} // namespace
