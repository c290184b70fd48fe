// The match end to end on 127.0.0.1: quick play against the scripted test game server, the real
// loader, the "InGame" and map scenes built from the map files, the phases as the script sends them
// one by one, and the results' buttons pressed with the synthetic pointer.
#include "tests/server_client/client_fixture.h"
#include "tests/support/byte_builder.h"

#include "core/game_services.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/input_manager.h"
#include "core/popup_message.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "match/cameras.h"
#include "match/dynamic_interactables.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/map_objects.h"
#include "match/map_references.h"
#include "match/match_transitions.h"
#include "match/maze_spawner.h"
#include "match/quick_play.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using test_support::TestGameServer;

TestGameServer::Options HeldMatch(bool ranked, core::MapId map) {
    TestGameServer::Options options;
    options.matchScript = test_support::MatchScript::Load(
        std::string(GAME_SOURCE_DIR) + "/tests/support/scripts/match.json", test_support::DataDir());
    options.matchScript->ranked = ranked;
    if (map != options.matchScript->map) {
        options.matchScript->map = map;
        options.matchScript->layout = match::MapLayoutReader::Load(map);
    }
    options.holdScriptEvents = true;
    return options;
}

class MatchFlowTest : public server_client_tests::ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        engine::Locale::Reset();
        engine::Locale::Initialize();
        match::RegisterLoadGameScene();
        match::RegisterInGameScene();
        match::RegisterMapScenes();
        loadedListener = engine::SceneManager::sceneLoaded().AddListener(
            [this](engine::Scene scene) { loaded.push_back(scene.name()); });
    }
    void TearDown() override {
        engine::SceneManager::sceneLoaded().RemoveListener(loadedListener);
        ClientFixture::TearDown();
        engine::Locale::Reset();
    }

    void Start(bool ranked, core::MapId map = core::MapId::Map1) {
        server = std::make_unique<TestGameServer>(HeldMatch(ranked, map));
        server->Start();
        MakeClient(server->Port(), true);
        // Beside the loader, as the program has it (a single-mode load would unload the loader).
        engine::SceneManager::LoadSceneAsync("MainMenu", true);
        world.StepFrames(4);
        engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("MainMenu"));
        auto* starter = engine::GameObject::Create("QuickPlay");
        starter->AddComponent<match::QuickPlayStarter>();
        engine::GameObject::DontDestroyOnLoad(starter);
    }
    bool SceneActive(const std::string& name) {
        return engine::SceneManager::GetActiveScene().name() == name;
    }
    bool Loaded(const std::string& name) { return engine::SceneManager::GetSceneByName(name).IsValid(); }
    // Waits until the client has finished loading the match (the n-th time) and the panel is gone.
    void WaitForLoadedMatch(int finishedLoading) {
        ASSERT_TRUE(StepUntil(
            [&] {
                return server->CountReceived(8) == finishedLoading &&
                       match::GameManager::Instance() != nullptr && match::LoadManager::Instance() &&
                       !match::LoadManager::Instance()->IsLoading();
            },
            60s));
    }
    // Sends the next `count` held events.
    void SendThrough(int count) {
        for (int i = 0; i < count; ++i) {
            // The server counts a request as received before its script has queued the answer.
            ASSERT_TRUE(server->WaitFor([&] { return server->matchScript()->Waiting() > 0; }, 60s));
            ASSERT_TRUE(server->matchScript()->SendNext());
        }
    }
    // Sends held events up to and including the `nth` next one of `type` (the script's world effects
    // come between the days and nights).
    void SendThrough(const std::string& type, int nth = 1) {
        for (int seen = 0; seen < nth;) {
            ASSERT_TRUE(server->WaitFor([&] { return server->matchScript()->Waiting() > 0; }, 60s));
            const std::optional<std::string> next = server->matchScript()->NextHeld();
            ASSERT_TRUE(server->matchScript()->SendNext());
            seen += next == type ? 1 : 0;
        }
    }
    int InputBlocks() {
        return core::InputManager::Instance() ? core::InputManager::Instance()->InputBlockCount() : -1;
    }
    // Steps `seconds` of frames (the panels wait real time of the manual clock).
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) {
            world.Step(1.0 / 60.0);
        }
    }
    std::string TextOf(const char* path) {
        auto* object = engine::GameObject::Find(path);
        auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
        return text ? text->text : "<none>";
    }
    void Click(const char* name) {
        engine::SyntheticPointer pointer([this] { world.Step(); });
        engine::GameObject* target = engine::GameObject::Find(name);
        ASSERT_NE(target, nullptr) << name;
        pointer.Click(target);
    }
    // The lobby's events (one fewer on a return to the same lobby: who joined is still there), the
    // start, the reveal, the days and nights, the end.
    void PlayToResults(int lobbyEvents) {
        SendThrough(lobbyEvents + 1);
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
        Run(7.5); // the role reveal
        SendThrough("GameEnd");
        ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find("GameEndResults") != nullptr; }));
    }

    std::unique_ptr<TestGameServer> server;
    std::vector<std::string> loaded;
    engine::ListenerId loadedListener = 0;
};

TEST_F(MatchFlowTest, QuickPlayLoadsTheMatchPlaysItsPhasesAndTheResultsLeadBackToTheLobbyAndTheMenu) {
    engine::LogCapture log;
    Start(false);
    WaitForLoadedMatch(1);
    // Behind the loader: the match core, the lobby, the map, in that order; the loader stays.
    ASSERT_GE(loaded.size(), 3u);
    const std::vector<std::string> order(loaded.end() - 3, loaded.end());
    EXPECT_EQ(order, (std::vector<std::string>{"InGame", "Map1Lobby", "Map1"}));
    EXPECT_TRUE(Loaded("LoadGame"));
    EXPECT_FALSE(Loaded("MainMenu"));
    EXPECT_TRUE(SceneActive("InGame"));
    ASSERT_NE(match::MapReferences::Instance(), nullptr);
    EXPECT_FALSE(match::MapReferences::Instance()->mapRoot->activeSelf());
    EXPECT_TRUE(match::LobbyReferences::Instance()->root->activeSelf());
    EXPECT_TRUE(log.Contains("finished loading"));
    EXPECT_EQ(InputBlocks(), 0);
    // The lobby's view: the shaking follow camera.
    auto* cameras = match::CameraManager::Instance();
    ASSERT_NE(cameras, nullptr);
    EXPECT_TRUE(cameras->playerCameraLogic->enabled());
    EXPECT_TRUE(cameras->playerCameraLogic->shake);
    EXPECT_FALSE(cameras->escapedPlayerCameraLogic->enabled());

    // The start: the map shows, the lobby hides, the reveal names the role and blocks input for 6 s.
    SendThrough(3);
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    EXPECT_TRUE(match::MapReferences::Instance()->mapRoot->activeSelf());
    EXPECT_FALSE(match::LobbyReferences::Instance()->root->activeSelf());
    EXPECT_EQ(TextOf("RoleText"), "Prisoner");
    EXPECT_EQ(TextOf("RoleGoalText"), "Escape the prison before the days run out.");
    EXPECT_EQ(InputBlocks(), 1);
    EXPECT_FALSE(cameras->playerCameraLogic->shake);
    // While the input is blocked the whole panel holds the pointer; in its last second, with the
    // controls handed back, a click on the role's panel passes through it.
    const auto revealCatches = [this](const char* part) {
        engine::GameObject* target = engine::GameObject::Find(part);
        engine::GameObject* reveal = engine::GameObject::Find("RoleRevealTransition");
        if (target == nullptr || reveal == nullptr) {
            ADD_FAILURE() << "no " << part << " on the reveal";
            return false;
        }
        const engine::Graphic* hit =
            world.system<engine::UiSystem>()->Raycast(engine::SyntheticPointer::CenterOf(target));
        return hit != nullptr && (hit->gameObject() == reveal || hit->gameObject()->IsChildOf(reveal));
    };
    Run(5.8);
    EXPECT_EQ(InputBlocks(), 1);
    EXPECT_TRUE(revealCatches("RoleText"));
    EXPECT_TRUE(revealCatches("RoleImage"));
    Run(0.4);
    EXPECT_EQ(InputBlocks(), 0) << "movement is free 6 s after the reveal began";
    ASSERT_NE(engine::GameObject::Find("RoleRevealTransition"), nullptr) << "still on screen";
    EXPECT_FALSE(revealCatches("RoleText"));
    EXPECT_FALSE(revealCatches("RoleImage"));
    Run(1.2);
    EXPECT_EQ(engine::GameObject::Find("RoleRevealTransition"), nullptr);

    // Day 1 comes without a transition (and the prisoners out into the yard); night 1 with one.
    SendThrough(2);
    world.StepFrames(5);
    EXPECT_EQ(engine::GameObject::Find("TimeOfDayTransition"), nullptr);
    EXPECT_EQ(InputBlocks(), 0);
    SendThrough("TimeChanged");
    ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find("TimeOfDayTransition") != nullptr; }));
    EXPECT_EQ(TextOf("CurrentDayNumberText"), "Night 1/2");
    EXPECT_EQ(InputBlocks(), 1);
    EXPECT_FALSE(match::MapReferences::Instance()->sun->activeSelf());
    Run(3.2);
    EXPECT_EQ(InputBlocks(), 0);

    // An escape, day 2, night 2, then the end.
    SendThrough("GameEnd");
    ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find("GameEndResults") != nullptr; }));
    EXPECT_EQ(TextOf("ResultText"), "Guards won");
    // Another prisoner's escape leaves the local view alone.
    EXPECT_TRUE(cameras->playerCameraLogic->enabled());
    EXPECT_FALSE(cameras->escapedPlayerCameraLogic->enabled());
    EXPECT_NE(TextOf("ResultExplanationText").find("1 of"), std::string::npos)
        << TextOf("ResultExplanationText");
    Run(4.5); // the night's own transition ends; the game end's block stays
    EXPECT_EQ(InputBlocks(), 1);

    // To the lobby: the server hears it, the same map loads again and the client reports loaded.
    Click("ToLobbyButton");
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(26) == 1; }, 60s));
    WaitForLoadedMatch(2);
    EXPECT_EQ(server->CountReceived(9), 0);
    EXPECT_EQ(std::vector<std::string>(loaded.end() - 3, loaded.end()),
              (std::vector<std::string>{"InGame", "Map1Lobby", "Map1"}));

    // The match once more, then to the main menu: the server hears the leave and the game is gone.
    PlayToResults(1);
    Click("ToMainMenuButton");
    ASSERT_TRUE(
        StepUntil([&] { return SceneActive("MainMenu") && !match::LoadManager::Instance()->IsLoading(); }));
    EXPECT_TRUE(server->WaitFor([&] { return server->CountReceived(9) == 1; }, 60s));
    EXPECT_FALSE(core::GameSessionState::IsInGame());
    EXPECT_FALSE(Loaded("InGame"));
    EXPECT_TRUE(Loaded("LoadGame"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u)
        << ::testing::PrintToString(log.Texts(engine::LogLevel::Error));
}

TEST_F(MatchFlowTest, ARankedMatchQueuesForTheNextOneWithoutLeavingAndNobodyPressingEndsInTheMenu) {
    engine::LogCapture log;
    Start(true);
    WaitForLoadedMatch(1);
    EXPECT_TRUE(core::GameSessionState::isRanked.load());
    PlayToResults(2);
    Click("ToLobbyButton");
    // Silent leave, the queue request, the menu; the queue answers with the next ranked lobby.
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(6) == 1; }, 60s));
    EXPECT_EQ(server->CountReceived(9), 0);
    WaitForLoadedMatch(2);
    EXPECT_TRUE(core::GameSessionState::isRanked.load());

    // Nobody presses: after 30 s the results go to the menu.
    PlayToResults(2);
    Run(29.0);
    EXPECT_TRUE(Loaded("InGame"));
    Run(1.5);
    ASSERT_TRUE(StepUntil([&] { return SceneActive("MainMenu"); }));
    EXPECT_FALSE(core::GameSessionState::IsInGame());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u)
        << ::testing::PrintToString(log.Texts(engine::LogLevel::Error));
}

TEST_F(MatchFlowTest, ARefusedRankedQueueLeavesThePlayerInTheMenu) {
    server = std::make_unique<TestGameServer>([] {
        auto options = HeldMatch(true, core::MapId::Map1);
        options.matchScript->rankedQueueError = 4; // no joinable game
        return options;
    }());
    server->Start();
    MakeClient(server->Port(), true);
    engine::SceneManager::LoadSceneAsync("MainMenu", true);
    world.StepFrames(4);
    engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("MainMenu"));
    ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }));
    server_client::ClientRequestsSender::JoinAnyGame(false);
    WaitForLoadedMatch(1);
    PlayToResults(2);
    Click("ToLobbyButton");
    ASSERT_TRUE(
        StepUntil([&] { return SceneActive("MainMenu") && !match::LoadManager::Instance()->IsLoading(); }));
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(6) == 1; }, 60s));
    world.StepFrames(30);
    EXPECT_TRUE(SceneActive("MainMenu"));
    EXPECT_FALSE(Loaded("InGame"));
    EXPECT_FALSE(core::GameSessionState::IsInGame());
    EXPECT_EQ(engine::GameObject::Find("LoadPanel"), nullptr);
    EXPECT_EQ(InputBlocks(), -1) << "no match input manager is left behind";
}

// The loader's routines against each other and against a scene that cannot load.
TEST_F(MatchFlowTest, AReturnToTheMenuAtAnyFrameOfAMatchLoadEndsInTheMenuWithOneRedPopup) {
    Start(false);
    WaitForLoadedMatch(1);
    auto* loader = match::LoadManager::Instance();
    // The popup is made when the first one shows.
    const auto popup = [] { return core::GlobalManager::Instance()->GetPopupMessage(); };
    int interrupted = 0;
    for (int frame = 0;; ++frame) {
        SCOPED_TRACE(frame);
        const int finished = server->CountReceived(8);
        const int popups = popup() ? popup()->shownCount() : 0;
        loader->LoadLobby();
        world.StepFrames(frame);
        if (!loader->IsLoading()) {
            break; // past the last frame of the load
        }
        ++interrupted;
        loader->LoadMainMenu(std::string("x"));
        ASSERT_TRUE(StepUntil([&] { return !loader->IsLoading(); }));
        std::vector<std::string> names;
        for (const auto& scene : engine::SceneManager::GetLoadedScenes()) {
            names.push_back(scene.name());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"LoadGame", "MainMenu"}));
        EXPECT_TRUE(SceneActive("MainMenu"));
        ASSERT_NE(popup(), nullptr);
        EXPECT_EQ(popup()->shownCount(), popups + 1);
        EXPECT_EQ(popup()->shownText(), "x");
        EXPECT_EQ(popup()->shownColor(), engine::Color::red());
        world.StepFrames(3);
        EXPECT_EQ(server->CountReceived(8), finished) << "a load that was stopped never reports loaded";
    }
    EXPECT_GE(interrupted, 5);
}

TEST_F(MatchFlowTest, AJoinDuringAMatchLoadEndsWithOneMatchLoaded) {
    Start(false);
    WaitForLoadedMatch(1);
    auto* loader = match::LoadManager::Instance();
    for (int frame = 0; frame < 24; frame += 3) {
        SCOPED_TRACE(frame);
        loader->LoadLobby();
        world.StepFrames(frame);
        loader->LoadLobby();
        ASSERT_TRUE(StepUntil([&] { return !loader->IsLoading(); }));
        int inGame = 0;
        for (const auto& scene : engine::SceneManager::GetLoadedScenes()) {
            inGame += scene.name() == "InGame" ? 1 : 0;
        }
        EXPECT_EQ(inGame, 1);
        EXPECT_TRUE(SceneActive("InGame"));
        EXPECT_NE(match::GameManager::Instance(), nullptr);
    }
}

TEST_F(MatchFlowTest, AMapThatCannotLoadLeavesTheGameAndGoesBackToTheMenu) {
    engine::LogCapture log;
    Start(false);
    WaitForLoadedMatch(1);
    core::GameSessionState::map = static_cast<core::MapId>(9);
    match::LoadManager::Instance()->LoadLobby();
    ASSERT_TRUE(
        StepUntil([&] { return SceneActive("MainMenu") && !match::LoadManager::Instance()->IsLoading(); }));
    EXPECT_TRUE(server->WaitFor([&] { return server->CountReceived(9) == 1; }, 60s));
    EXPECT_FALSE(core::GameSessionState::IsInGame());
    EXPECT_TRUE(log.ContainsPart("Scene operation failed: "));
    EXPECT_TRUE(log.Contains("leaving a game with reason: GameClosing"));
    EXPECT_EQ(engine::GameObject::Find("LoadPanel"), nullptr) << "the panel does not stay up";
}

TEST_F(MatchFlowTest, TheThirdMapLoadsItsOwnScenesAndKeepsItsSunByNight) {
    Start(false, core::MapId::Map3);
    WaitForLoadedMatch(1);
    ASSERT_GE(loaded.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(loaded.end() - 3, loaded.end()),
              (std::vector<std::string>{"InGame", "Map3Lobby", "Map3"}));
    EXPECT_EQ(match::MapReferences::Instance()->map, core::MapId::Map3);
    EXPECT_EQ(match::MazeSpawner::Instance(), nullptr);
    SendThrough(3);
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    Run(7.5);
    SendThrough("TimeChanged", 2); // day 1, out to the yard, night 1
    ASSERT_TRUE(StepUntil([] { return !core::GameSessionState::isDay; }));
    world.StepFrames(2);
    EXPECT_TRUE(match::MapReferences::Instance()->sun->activeSelf());
}

TEST_F(MatchFlowTest, TheMazeMapBuildsItsMazeFromTheSharedSeedWhenTheMatchStarts) {
    Start(false, core::MapId::Map2);
    WaitForLoadedMatch(1);
    ASSERT_GE(loaded.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(loaded.end() - 3, loaded.end()),
              (std::vector<std::string>{"InGame", "Map2Lobby", "Map2"}));
    auto* spawner = match::MazeSpawner::Instance();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->gameObject()->childCount(), 0u);
    SendThrough(3);
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    // What every client places for the seed the server sent.
    const auto layout = match::MapLayoutReader::Load(core::MapId::Map2);
    ASSERT_TRUE(layout.maze);
    const auto expected =
        match::PlaceMaze(*match::GenerateSharedMaze(*layout.maze, 1234), layout.maze->placement);
    EXPECT_EQ(spawner->gameObject()->childCount(), expected.size());
    const engine::Vector3 at = spawner->transform()->position();
    EXPECT_FLOAT_EQ(at.x, layout.maze->origin.x);
    EXPECT_FLOAT_EQ(at.z, layout.maze->origin.z);
}

// The hints of the match's phases, seen through the guide service: the lobby's at once, the start's
// and the night's a second later (the delay is the service's, run here at once).
TEST_F(MatchFlowTest, TheLobbyTheStartAndTheNightAskForTheirHints) {
    struct RecordedGuide : core::IGuidePopupsService {
        std::vector<core::GuidePopupType> asked;
        int delayed = 0;
        void ShowGuidePopupIfNeeded(core::GuidePopupType type, bool) override { asked.push_back(type); }
        void ClosePopupIfOpen(core::GuidePopupType) override {}
        void CloseCurrentPopupIfNeeded() override {}
        void RunAfterRealtime(float seconds, std::function<void()> action) override {
            EXPECT_EQ(seconds, 1.0f);
            ++delayed;
            action();
        }
    } guide;
    core::ScopedGameService<core::IGuidePopupsService> registration(&guide);
    using T = core::GuidePopupType;

    Start(false);
    WaitForLoadedMatch(1);
    EXPECT_EQ(guide.asked, std::vector<T>{T::GeneralLobby});

    SendThrough(3);
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    Run(5.8);
    EXPECT_EQ(guide.delayed, 0) << "not before the reveal ends";
    Run(0.4);
    EXPECT_EQ(guide.asked, (std::vector<T>{T::GeneralLobby, T::PrisonerStartMap1}));

    SendThrough(2);
    world.StepFrames(5);
    SendThrough("TimeChanged");
    ASSERT_TRUE(StepUntil([] { return engine::GameObject::Find("TimeOfDayTransition") != nullptr; }));
    Run(3.2);
    EXPECT_EQ(guide.asked, (std::vector<T>{T::GeneralLobby, T::PrisonerStartMap1,
                                           T::PrisonerUndergroundVentsExplaination, T::GeneralNight}));
}

} // namespace

TEST_F(MatchFlowTest, ServerAddedObjectsComeAndGoInTheLoadedMatchAndBadOnesAreLoggedAndSkipped) {
    Start(false);
    WaitForLoadedMatch(1);
    auto* manager = match::DynamicInteractablesManager::Instance();
    ASSERT_NE(manager, nullptr);
    engine::LogCapture log;
    using test_support::ByteBuilder;
    ASSERT_TRUE(server->SendRaw(ByteBuilder()
                                    .Message(27, ByteBuilder().Packed(900).U8(0).Vec3(1, 0, 1))
                                    .Message(21, ByteBuilder().Packed(9999).Packed(0))
                                    .Message(28, ByteBuilder().Packed(777).Bool(true))
                                    .Message(27, ByteBuilder().Packed(901).U8(9).Vec3(2, 0, 3))
                                    .Bytes()));
    ASSERT_TRUE(StepUntil([&] { return manager->FindDynamicInteractable(901) != nullptr; }, 60s));
    EXPECT_EQ(manager->FindDynamicInteractable(900), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing dynamic interactable template for kind 0"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Failed to remove dynamic interactable"));
    EXPECT_TRUE(log.ContainsPart("interactables"));
    engine::Handle<engine::GameObject> bomb(manager->FindDynamicInteractable(901)->gameObject());
    EXPECT_EQ(bomb->transform()->position(), (engine::Vector3{2.0f, 0.0f, 3.0f}));
    ASSERT_TRUE(server->SendRaw(ByteBuilder().Message(28, ByteBuilder().Packed(901).Bool(false)).Bytes()));
    ASSERT_TRUE(StepUntil([&] { return !bomb; }, 60s));
    EXPECT_EQ(manager->FindDynamicInteractable(901), nullptr);
}
