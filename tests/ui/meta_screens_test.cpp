// The main menu's rank, daily quest, free pet and statistics screens on the real menu, against the
// test game server.
#include "menu_fixture.h"

#include "core/daily_quests.h"
#include "core/stats_manager.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/map_objects.h"
#include "match/match_transitions.h"
#include "server_client/economy.h"
#include "server_client/server_event_applier.h"
#include "tests/support/economy_script.h"
#include "tests/support/match_script.h"
#include "tests/support/meta_script.h"
#include "ui/lobby_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace ui_tests {
namespace {

using namespace std::chrono_literals;
using core::QuestType;
using core::StatType;
using test_support::TestGameServer;
using ui::MainMenuNavigation;
using ui::MainMenuWindow;

// Account requests share one message tag. The first payload byte tells them apart, and the two
// constants below are values of that byte.
constexpr std::uint8_t kAccountRequest = 7;
constexpr std::uint8_t kRequestDailyQuestReward = 4;
constexpr std::uint8_t kRequestEarlyAccessChicken = 6;

// Starts every test with default session state, a store that leads straight to Main and a wall
// clock set by hand. A test first stores what it needs, then starts the client, because the
// managers read the store as they wake.
class MetaScreensTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        core::GameSessionState::ResetToDefaults();
        // Not a first run: the menu opens on its main window.
        core::LocalSaveStorage::SaveLastLoginDetails();
        core::LocalSaveStorage::ConsumeOneTimeFlag();
        // A fixed starting time makes the quest countdown the same on every run; tests move it
        // with Advance.
        world.wallClock().Set(std::chrono::system_clock::time_point(std::chrono::sys_days(2026y / 3 / 1)));
    }
    void TearDown() override {
        MenuFixture::TearDown();
        // The session state is static and would otherwise carry a player count or a joined game
        // into the next test.
        core::GameSessionState::ResetToDefaults();
    }

    // The stored quest the manager reads when it wakes.
    static void StoreQuest(QuestType type, int progress, int amount) {
        core::DailyQuestsSaveData record;
        record.currentQuestProgress = core::QuestProgress{type, progress, amount};
        core::LocalSaveStorage::SaveDailyQuests(record);
    }
    // Has to come after StoreQuest or SavePlayTime in a test, since it creates the objects that
    // read them.
    void StartOnMain(TestGameServer& server) {
        StartConnected(server);
        ASSERT_TRUE(StepUntil([&] {
            return MainMenuNavigation::Instance()->openWindow() == static_cast<int>(MainMenuWindow::Main);
        }));
    }
    int AccountRequests(std::uint8_t subTag) const {
        int count = 0;
        for (const auto& message : server->ReceivedMessages()) {
            // The payload is checked for being empty before its first byte is read; the whole
            // condition adds 1 or 0.
            count +=
                message.tag == kAccountRequest && !message.payload.empty() && message.payload[0] == subTag;
        }
        return count;
    }
    // A port nothing listens on until `server` starts there.
    std::uint16_t FreePort() {
        // Starts a server just to be given a port and stops it again. The client can then be
        // pointed at a server that is started later in the test.
        TestGameServer probe;
        probe.Start();
        const std::uint16_t port = probe.Port();
        probe.Stop();
        return port;
    }
    // Looks from the current menu instance and returns null for an absent path without a failure.
    // The free pet test relies on that to see the element disappear.
    static engine::GameObject* Find(const std::string& path) {
        return ui::MainMenuManager::Instance()->gameObject()->FindChild(path);
    }
    static std::string TextOf(const std::string& path) {
        // The path has to exist. An object without a text component gives a marker string instead,
        // which fails the comparison readably.
        auto* text = Find(path)->GetComponent<engine::Text>();
        return text != nullptr ? text->text : "<no text>";
    }
    static constexpr const char* kQuestRow = "MenuCanvas/Main/MainButtons/DailyQuests/Column/DailyQuestItem";

    // Built here but not started. It is held by pointer so that a test can put a server with other
    // options in its place first.
    std::unique_ptr<TestGameServer> server = std::make_unique<TestGameServer>(Scripted());
};

// The rows build on one another: the quest's progress carries over from row to row, so their order
// matters.
TEST_F(MetaScreensTest, AQuestAdvancesOnlyOnItsOwnStatisticsInBigEnoughGamesAndStopsAtItsAmount) {
    StoreQuest(QuestType::DigBlocks, 0, 10);
    StartOnMain(*server);
    auto* row = ui::DailyQuestsUI::Instance()->dailyQuestItem.Get();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->descriptionText->text, "Dig 10 blocks");
    EXPECT_EQ(row->requiredPlayersText->text, "Quests count in games of 3 or more players.");
    struct Row {
        const char* name;
        int playersAtStart;
        StatType stat;
        int amount;
        const char* progress;
        bool claimShown;
    };
    const Row rows[] = {
        {"another statistic", 3, StatType::Arrests, 4, "0/10", false},
        {"too few players", 2, StatType::BlocksDigged, 4, "0/10", false},
        {"not in a game", 0, StatType::BlocksDigged, 4, "0/10", false},
        {"its statistic", 3, StatType::BlocksDigged, 4, "4/10", false},
        {"past the amount", 5, StatType::BlocksDigged, 40, "10/10", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The number of players when the game began decides whether the quest counts. Two is too
        // few, three is enough, and zero stands for not being in a game.
        core::GameSessionState::playerCountAtStart = r.playersAtStart;
        core::StatsManager::Instance()->AddToStat(r.stat, r.amount);
        // Read with no frame in between, so the row has to follow the statistic at once. In the
        // last row 4 + 40 would be 44, and the quest stops at 10.
        EXPECT_EQ(row->progressText->text, r.progress);
        EXPECT_EQ(row->claimButton->gameObject()->activeSelf(), r.claimShown);
    }
    EXPECT_FLOAT_EQ(row->progressFill->fillAmount, 1.0f);
    // The statistics grew all along, whatever the quest did.
    EXPECT_EQ(core::StatsManager::Instance()->GetProfile().stats.at(StatType::BlocksDigged), 52);
    // What was counted is stored: a new manager on the next run reads it.
    const auto stored = core::DailyQuestsSaveData::FromJson(
        engine::Preferences::GetString(core::LocalSaveStorage::DailyQuestsKey), "test");
    // Two things have to hold before the progress is read: the stored text parses, and it contains
    // a current quest.
    ASSERT_TRUE(stored && stored->currentQuestProgress);
    EXPECT_EQ(stored->currentQuestProgress->progress, 10);
}

TEST_F(MetaScreensTest, TheServersStatisticsAdvanceTheQuestOfAGameThatStartedWithEnoughPlayers) {
    StoreQuest(QuestType::CraftItems, 0, 3);
    StartOnMain(*server);
    core::GameSessionState::playerCountAtStart = 3;
    // All the statistics messages are joined and sent in one write, so the client has to separate
    // messages that may arrive together.
    std::vector<std::uint8_t> stats;
    for (const auto& message : test_support::MetaScript::AddStats()) {
        stats.insert(stats.end(), message.Bytes().begin(), message.Bytes().end());
    }
    ASSERT_TRUE(server->SendRaw(stats));
    ASSERT_TRUE(StepUntil([&] { return ui::QuestsManager::Instance()->GetCurrentQuest()->progress == 1; }));
    EXPECT_EQ(TextOf(std::string(kQuestRow) + "/Progress/ProgressText"), "1/3");
}

// The whole way: quick play from the menu into the scripted match, whose statistics at its end
// advance the quest by one; the menu shows it after the results.
TEST_F(MetaScreensTest, AScriptedMatchFromTheMenuAdvancesTheQuest) {
    // The scenes are registered before anything connects, because the match loads them by name
    // later.
    match::RegisterLoadGameScene();
    match::RegisterInGameScene(ui::PlaceLobbyPanels);
    match::RegisterMapScenes();
    TestGameServer::Options options = Scripted();
    options.matchScript = test_support::MatchScript::Load(
        std::string(GAME_SOURCE_DIR) + "/tests/support/scripts/match.json", test_support::DataDir());
    options.scriptTimeScale = 0.0;
    // Replaces the server made with the fixture, since the options are given at construction; it
    // has to happen before Start.
    server = std::make_unique<TestGameServer>(options);
    StoreQuest(QuestType::DigBlocks, 0, 10);
    server->Start();
    MakeClient(*server);
    // Beside the loader, as the program has it.
    engine::SceneManager::LoadSceneAsync("MainMenu", true);
    world.StepFrames(3);
    // The menu was loaded beside the existing scene, so it is made the active one explicitly.
    engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("MainMenu"));
    ASSERT_TRUE(StepUntil([&] {
        return Connected() && MainMenuNavigation::Instance() != nullptr &&
               MainMenuNavigation::Instance()->openWindow() == static_cast<int>(MainMenuWindow::Main);
    }));
    ui::MainMenuManager::Instance()->playerNameInputField->SetText("Tess Wren");
    ui::MainMenuManager::Instance()->JoinAnyGame(false);
    // One dug block among the match's statistics; the others are not this quest's.
    ASSERT_TRUE(StepUntil([&] { return ui::QuestsManager::Instance()->GetCurrentQuest()->progress == 1; }));
    auto* results = match::GameManager::Instance()->gameEndResultsUI;
    ASSERT_NE(results, nullptr);
    // The results have to be on show before their button is used to go back.
    ASSERT_TRUE(StepUntil([&] { return results->gameObject()->activeInHierarchy(); }));
    results->PressedToMainMenu();
    // The menu is a new instance after the match. This test does not use OpenMenu, so the
    // fixture's `menu` pointer stays null and lookups go through Instance().
    ASSERT_TRUE(StepUntil([&] { return ui::DailyQuestsUI::Instance() != nullptr && Connected(); }));
    world.StepFrames(3);
    EXPECT_EQ(TextOf(std::string(kQuestRow) + "/Progress/ProgressText"), "1/10");
}

TEST_F(MetaScreensTest, AClaimAsksOnceThenCountsDownAndANewQuestComesWithinASecondOfTheWait) {
    StoreQuest(QuestType::EscapeGeneral, 1, 1);
    StartOnMain(*server);
    engine::GameObject* claim = Find(std::string(kQuestRow) + "/Claim");
    ASSERT_TRUE(claim->activeInHierarchy());
    // Captures from here on, so it has to exist before the presses whose message is checked.
    engine::LogCapture log;
    // Two presses in one frame: the first claims, the second finds nothing to claim.
    claim->GetComponent<engine::Button>()->onClick.Invoke();
    claim->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_TRUE(log.Contains("Couldn't claim reward"));
    ASSERT_TRUE(StepUntil([&] { return AccountRequests(kRequestDailyQuestReward) == 1; }));
    // The server's reward is a new crate, announced once.
    ASSERT_TRUE(StepUntil([&] { return PopupCount() >= 1; }));
    // Gives a second request time to arrive, so that the count of one means something.
    world.StepFrames(30);
    EXPECT_EQ(AccountRequests(kRequestDailyQuestReward), 1);

    const std::string noQuests = "MenuCanvas/Main/MainButtons/DailyQuests/Column/NoQuests";
    EXPECT_FALSE(Find(kQuestRow)->activeSelf());
    EXPECT_TRUE(Find(noQuests)->activeSelf());
    world.wallClock().Advance(1s);
    world.StepFrames(61);
    // One second into the wait 23 h 59 min 59 s are left, and the text rounds down to whole hours.
    EXPECT_EQ(TextOf(noQuests), "New quests in 23h");
    // Together with the second above this makes 23 h 30 min, so 30 minutes remain of the 24 hours
    // and the text changes to minutes.
    world.wallClock().Advance(24h - 30min - 1s);
    world.StepFrames(61);
    EXPECT_EQ(TextOf(noQuests), "New quests in 30m");
    EXPECT_FALSE(Find(kQuestRow)->activeSelf());
    world.wallClock().Advance(std::chrono::minutes(30));
    // The wall clock jumps but the display checks it at intervals; 61 frames give it the second
    // that the expectation below allows.
    world.StepFrames(61);
    EXPECT_TRUE(Find(kQuestRow)->activeSelf()) << "a new quest within a second";
    ASSERT_TRUE(ui::QuestsManager::Instance()->GetCurrentQuest().has_value());
    EXPECT_EQ(ui::QuestsManager::Instance()->GetCurrentQuest()->progress, 0);
    EXPECT_TRUE(log.Contains("regenerating new quests"));
}

TEST_F(MetaScreensTest, AQuestClaimWithoutAConnectionKeepsTheQuestAndSendsNothing) {
    StoreQuest(QuestType::ArrestPlayers, 3, 3);
    // Nothing listens on this port yet, so the client starts without a connection but already
    // knows where the server will be.
    const std::uint16_t port = FreePort();
    engine::GameObject* global = test_support::MakeClientGlobal(port);
    globalManager = global->GetComponent<core::GlobalManager>();
    auto* manager = global->AddComponent<ui::QuestsManager>();
    world.StepFrames(5);
    ASSERT_FALSE(Connected());
    engine::LogCapture log;
    manager->ClaimReward();
    EXPECT_TRUE(log.Contains("Couldn't claim reward: not connected to the server, the quest is kept"));
    ASSERT_TRUE(manager->GetCurrentQuest().has_value());
    // The refused claim must not use up the finished quest: its progress is still 3 of 3.
    EXPECT_EQ(manager->GetCurrentQuest()->progress, 3);

    // Once connected the same quest is claimed and asked for.
    server->Start("127.0.0.1", port);
    OpenMenu();
    // The client keeps trying by itself and gets through now that the server has started.
    ASSERT_TRUE(StepUntil([&] { return Connected(); }));
    manager->ClaimReward();
    // The quest is gone as soon as the claim is made, before the server has heard of it.
    EXPECT_FALSE(manager->GetCurrentQuest().has_value());
    ASSERT_TRUE(StepUntil([&] { return AccountRequests(kRequestDailyQuestReward) == 1; }));
}

TEST_F(MetaScreensTest, TheRankDisplayShowsTheTierItsProgressOrTheGamesStillToPlay) {
    StartOnMain(*server);
    auto* display =
        Find("MenuCanvas/Main/MainButtons/Rank")->GetComponent<ui::RankedDataFollower>()->display.Get();
    ASSERT_NE(display, nullptr);
    // The server's ranked data after connecting reached the menu's display.
    ASSERT_TRUE(StepUntil([&] { return display->rankProgressText->text == "34/100"; }));
    EXPECT_EQ(display->rankNameText->text, "Warden I");
    struct Row {
        const char* name;
        core::RankedData data;
        const char* sprite;
        const char* rankName;
        const char* progress; // none: the games-to-rank line instead
        float fill;
        const char* gamesToRank;
    };
    // The progress is what remains of the first number after whole hundreds: 1234 gives 34, 1600
    // gives 0 and 2599 gives 99. The last two share the highest sprite and name. A second number
    // above zero hides all that and counts the games still to play.
    const Row rows[] = {
        {"tier 12", {1234, 0}, "Ranks/Warden1", "Warden I", "34/100", 0.34f, nullptr},
        {"tier 14", {1600, 0}, "Ranks/Warden3", "Warden III", "0/100", 0.0f, nullptr},
        {"above the top is the top", {2599, 0}, "Ranks/Warden3", "Warden III", "99/100", 0.99f, nullptr},
        {"lowest", {5, 0}, "Ranks/Bronze1", "Bronze I", "5/100", 0.05f, nullptr},
        {"games left",
         {1234, 3},
         "Ranks/Unranked",
         "Unranked",
         nullptr,
         0.0f,
         "Play 3 more games to get a rank"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Handed straight to the applier without the server, and checked without a frame, so the
        // display has to change within the call.
        server_client::ServerEventApplier::HandleRankedDataUpdate(r.data);
        EXPECT_EQ(display->rankImage->sprite, r.sprite);
        EXPECT_EQ(display->rankNameText->text, r.rankName);
        // A null in the row marks the part that must be hidden: either the progress or the
        // games-to-rank line is on show, not both.
        EXPECT_EQ(display->rankProgressParent->activeSelf(), r.progress != nullptr);
        EXPECT_EQ(display->gamesToRankText->gameObject()->activeSelf(), r.gamesToRank != nullptr);
        if (r.progress != nullptr) {
            EXPECT_EQ(display->rankProgressText->text, r.progress);
            EXPECT_FLOAT_EQ(display->rankProgressFill->fillAmount, r.fill);
        } else {
            EXPECT_EQ(display->gamesToRankText->text, r.gamesToRank);
        }
    }
}

TEST_F(MetaScreensTest, TheStatisticsWindowListsEveryStatisticWithItsCountWhenOpened) {
    StartOnMain(*server);
    core::StatsManager::Instance()->AddToStat(StatType::Escapes, 2);
    core::StatsManager::Instance()->AddToStat(StatType::UnlockedGoldenDoor, 1);
    auto pointer = Pointer();
    pointer.Click(Find("MenuCanvas/Main/MainButtons/Buttons/Statistics"));
    ASSERT_TRUE(StepUntil([&] {
        return MainMenuNavigation::Instance()->openWindow() == static_cast<int>(MainMenuWindow::Statistics);
    }));
    const std::string text = TextOf("MenuCanvas/Statistics/Text");
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins, the order of the first two lines included.
    EXPECT_EQ(text.rfind("<b>Escapes</b>: 2\n<b>Arrests</b>: 0\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n<b>Golden doors unlocked</b>: 1\n"), std::string::npos) << text;
    // Pins the length of the list: a line added or lost fails here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
    // Shown again, it shows what grew meanwhile.
    pointer.Click(Find("MenuCanvas/Statistics/Back"));
    // Grows while the window is closed; 2 + 1 has to show as 3 when it opens again, so the text is
    // built on opening.
    core::StatsManager::Instance()->AddToStat(StatType::Escapes, 1);
    pointer.Click(Find("MenuCanvas/Main/MainButtons/Buttons/Statistics"));
    EXPECT_EQ(TextOf("MenuCanvas/Statistics/Text").rfind("<b>Escapes</b>: 3\n", 0), 0u);
}

TEST_F(MetaScreensTest, TheFreePetShowsThePlayTimeAndIsClaimedOnceWhenTheTimeIsReachedAndTheServerHears) {
    core::LocalSaveStorage::SavePlayTime(3605.0f);
    StartOnMain(*server);
    engine::GameObject* pet = Find("MenuCanvas/Main/MainButtons/FreePet");
    ASSERT_NE(pet, nullptr);
    EXPECT_TRUE(pet->FindChild("Window")->activeSelf());
    // 3605 is half of 7210, the play time with which the next test has earned the pet.
    EXPECT_EQ(TextOf("MenuCanvas/Main/MainButtons/FreePet/Window/Column/Playtime/PlaytimeText"), "50%");
    // Just short of 7210 the share is above 99.99 percent and is still cut to 99, so the text does
    // not promise the pet too early.
    EXPECT_EQ(ui::FreePetUIWindow::ProgressText(7209.9f), "99%");
    EXPECT_EQ(AccountRequests(kRequestEarlyAccessChicken), 0);
}

TEST_F(MetaScreensTest, TheEarnedFreePetWaitsForTheServerThenAsksOnceAndTheElementGoes) {
    core::LocalSaveStorage::SavePlayTime(7210.0f);
    const std::uint16_t port = FreePort();
    engine::GameObject* global = test_support::MakeClientGlobal(port);
    // Set by hand because MakeClient is not used here, and PopupCount at the end goes through it.
    globalManager = global->GetComponent<core::GlobalManager>();
    world.Step();
    OpenMenu();
    world.StepFrames(30);
    ASSERT_FALSE(Connected());
    engine::GameObject* pet = Find("MenuCanvas/Main/MainButtons/FreePet");
    ASSERT_NE(pet, nullptr) << "kept while nobody can hear the claim";
    // The play time is complete, so the progress window is hidden while the element itself waits
    // for a connection.
    EXPECT_FALSE(pet->FindChild("Window")->activeSelf());

    server->Start("127.0.0.1", port);
    ASSERT_TRUE(
        StepUntil([&] { return Connected() && Find("MenuCanvas/Main/MainButtons/FreePet") == nullptr; }));
    ASSERT_TRUE(StepUntil([&] { return AccountRequests(kRequestEarlyAccessChicken) == 1; }));
    // The claim counts as answered when the pet is in the client's inventory, not when the request
    // has left.
    ASSERT_TRUE(StepUntil([&] {
        auto* economy = server_client::EconomyInventoryManager::Instance();
        return economy != nullptr &&
               economy->GetInventoryItem(test_support::EconomyScript::kFreePetId).has_value();
    }));
    // More frames after the answer, so that a repeated request or a second popup would show in the
    // two counts below.
    world.StepFrames(30);
    EXPECT_EQ(AccountRequests(kRequestEarlyAccessChicken), 1);
    EXPECT_EQ(PopupCount(), 1);
}

} // namespace
} // namespace ui_tests
