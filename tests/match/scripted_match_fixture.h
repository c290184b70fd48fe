#pragma once

// A client with the program's connection objects and the match's scenes ("LoadGame", "InGame" with
// the given panels placer, the map scenes) against a test game server playing the shipped match
// script with every event held for the test to send.

#include "tests/server_client/client_fixture.h"

#include "core/game_session_state.h"
#include "engine/assets/locale.h"
#include "engine/platform/input_devices.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/map_objects.h"
#include "match/quick_play.h"
#include "server_client/client_requests_sender.h"
#include "tests/support/match_script.h"
#include "tests/support/test_game_server.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace match_tests {

class ScriptedMatchFixture : public server_client_tests::ClientFixture {
protected:
    explicit ScriptedMatchFixture(match::InGamePanelsPlacer placePanels = {})
        : placePanels_(std::move(placePanels)) {}

    void SetUp() override {
        ClientFixture::SetUp();
        engine::Locale::Reset();
        engine::Locale::Initialize();
        match::RegisterLoadGameScene();
        match::RegisterInGameScene(placePanels_);
        match::RegisterMapScenes();
    }
    void TearDown() override {
        ClientFixture::TearDown();
        engine::Locale::Reset();
    }

    // The shipped script, changed by `change`, served with its events held; quick play from the menu
    // until the lobby has loaded and the client said so.
    void OpenScriptedLobby(const std::function<void(nlohmann::json&)>& change = {}) {
        std::ifstream in(std::string(GAME_SOURCE_DIR) + "/tests/support/scripts/match.json");
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json script = nlohmann::json::parse(text.str());
        script["game"]["startAfter"] = nullptr;
        if (change) {
            change(script);
        }
        test_support::TestGameServer::Options options;
        options.matchScript = test_support::MatchScript::Parse(script.dump(), test_support::DataDir());
        options.holdScriptEvents = true;
        server = std::make_unique<test_support::TestGameServer>(options);
        server->Start();
        MakeClient(server->Port(), true);
        engine::SceneManager::LoadSceneAsync("MainMenu", true);
        world.StepFrames(4);
        engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("MainMenu"));
        engine::GameObject::DontDestroyOnLoad(
            engine::GameObject::Create("QuickPlay")->AddComponent<match::QuickPlayStarter>()->gameObject());
        ASSERT_TRUE(StepUntil([&] {
            return server->CountReceived(kFinishedLoading) == 1 && match::GameManager::Instance() &&
                   match::LoadManager::Instance() && !match::LoadManager::Instance()->IsLoading();
        }));
    }

    // The host's start; returns once the match started and its role reveal handed the controls back
    // (the reveal's last second lets the pointer through).
    void StartGamePastRoleReveal() {
        server_client::ClientRequestsSender::StartGame();
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
        ASSERT_TRUE(StepUntil([] { return match::GameManager::Instance()->InputBlocks() == 0; }));
    }
    // Down in one frame, up in the next.
    void Tap(engine::Key key) {
        world.devices().keyboard.QueueKey(key, true);
        world.Step();
        world.devices().keyboard.QueueKey(key, false);
        world.Step();
    }

    static constexpr std::uint8_t kFinishedLoading = 8;
    std::unique_ptr<test_support::TestGameServer> server;

private:
    match::InGamePanelsPlacer placePanels_;
};

} // namespace match_tests
