#pragma once

// The real "MainMenu" scene over a client connected to the test game server, in a headless world.

#include "core/audio_manager.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "core/popup_message.h"
#include "core/settings_manager.h"
#include "core/translation_manager.h"
#include "engine/assets/catalogue.h"
#include "engine/assets/locale.h"
#include "engine/audio/audio_source.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/input_field.h"
#include "engine/ui/synthetic_input.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "server_client/network_manager.h"
#include "server_client/orvane_network_manager.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_responses_handler.h"
#include "tests/server_client/client_fixture.h"
#include "tests/support/client_global.h"
#include "tests/support/headless_world.h"
#include "tests/support/test_game_server.h"
#include "ui/main_menu_manager.h"
#include "ui/meta_screens.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace ui_tests {

class MenuFixture : public test_support::HeadlessWorldTest {
protected:
    static test_support::TestGameServer::Options Scripted(bool scripted = true) {
        test_support::TestGameServer::Options options;
        options.scripted = scripted;
        return options;
    }

    void SetUp() override {
        server_client_tests::ResetNetworkStatics();
        engine::SceneManager::SetOperationFrames(1);
        ui::RegisterMainMenuScene();
    }
    void TearDown() override {
        // The language is the process's: the next test starts in English again.
        engine::Locale::SetCurrentLanguage("English");
        world.runtime().Shutdown();
        server_client_tests::ResetNetworkStatics();
    }

    // The persistent global object of the program (translations, connection, settings, music,
    // global manager) connecting to `server`.
    void MakeClient(test_support::TestGameServer& server) {
        engine::GameObject* global = test_support::MakeClientGlobal(server.Port());
        music = global->GetComponent<core::AudioMusicManager>();
        globalManager = global->GetComponent<core::GlobalManager>();
        quests = global->AddComponent<ui::QuestsManager>();
        world.Step();
    }
    void OpenMenu() {
        engine::SceneManager::LoadSceneAsync("MainMenu", false);
        world.StepFrames(3);
        menu = ui::MainMenuManager::Instance();
    }
    // Global object, menu, and a connection the server has accepted.
    void StartConnected(test_support::TestGameServer& server) {
        server.Start();
        MakeClient(server);
        OpenMenu();
        // Connected, and the menu has been told (its connecting panel is gone).
        ASSERT_TRUE(StepUntil([&] {
            return server.ConnectionCount() >= 1 && Connected() &&
                   ui::ConnectionToServerPanel::Instance() != nullptr &&
                   !ui::ConnectionToServerPanel::Instance()->IsShown();
        }));
    }
    bool Connected() {
        auto* network = server_client::NetworkManager::Instance();
        return network != nullptr && network->IsConnectedToServer();
    }

    // Steps frames of `dt` (a millisecond of real time between them, for the sockets) until
    // `predicate` holds; the minute only ends a failing wait.
    bool StepUntil(const std::function<bool()>& predicate, double dt = 1.0 / 60.0,
                   std::chrono::milliseconds timeout = std::chrono::minutes(1)) {
        return world.StepUntilWithin(predicate, timeout, dt);
    }

    core::PopupMessage* Popup() const { return globalManager->GetPopupMessage(); }
    int PopupCount() const { return Popup() != nullptr ? Popup()->shownCount() : 0; }
    engine::SyntheticPointer Pointer() {
        return engine::SyntheticPointer([this] { world.Step(); });
    }

    core::GlobalManager* globalManager = nullptr;
    core::AudioMusicManager* music = nullptr;
    ui::MainMenuManager* menu = nullptr;
    ui::QuestsManager* quests = nullptr;
};

} // namespace ui_tests
