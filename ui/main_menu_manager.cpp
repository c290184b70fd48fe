/*
 * Runs the main menu's response to the server connection: the connection panel shows while there
 * is none, and each connect or disconnect also chooses a window to open. The manager registers
 * itself as the menu service on waking and withdraws on destruction. The scene builder at the end
 * creates the objects.
 */
#include "ui/main_menu_manager.h"

#include "core/local_save_storage.h"
#include "core/stats_manager.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "match/match_transitions.h"
#include "server_client/client_requests_sender.h"
#include "server_client/network_manager.h"

namespace ui {

void ConnectionToServerPanel::SetActive(bool active) {
    gameObject()->SetActive(active);
}

bool ConnectionToServerPanel::IsShown() const {
    return gameObject()->activeSelf();
}

void ConnectionToServerPanel::UpdateServerAddress() {
    if (auto* network = server_client::NetworkManager::Instance()) {
        network->UpdateServerAddress(newServerAddress);
    }
}

void MainMenuManager::Awake() {
    // An instance that is not the registered singleton stops here, so it never offers itself as
    // the menu service.
    if (!IsRegisteredInstance()) {
        return;
    }
    engine::Handle<MainMenuManager> self(this);
    // The service is registered with a liveness check on a handle, not on the raw `this`.
    registration_ = std::make_unique<core::ScopedGameService<core::IMainMenuService>>(
        this, [self] { return static_cast<bool>(self); });
    // The first sample of the next match is always sent.
    server_client::ClientRequestsSender::ResetGameDataState();
    auto* network = server_client::NetworkManager::Instance();
    // No network manager counts as not connected, so the panel shows.
    const bool connected = network != nullptr && network->IsConnectedToServer();
    if (connectionToServerPanel) {
        connectionToServerPanel->SetActive(!connected);
    }
}

void MainMenuManager::OnDestroy() {
    registration_.reset();
}

void MainMenuManager::OnConnectedToServer() {
    engine::Log::Info("main menu: connected to the server");
    if (connectionToServerPanel) {
        connectionToServerPanel->SetActive(false);
    }
    OpenWindow(VersionUpgrade());
}

void MainMenuManager::OnDisconnectedFromServer() {
    engine::Log::Info("main menu: lost the server connection");
    OpenWindow(MainMenuWindow::Main);
    if (connectionToServerPanel) {
        connectionToServerPanel->SetActive(true);
    }
}

MainMenuWindow MainMenuManager::VersionUpgrade() {
    bool firstRun = false;
    // Loaded before the save below, so that the first-run answer comes from the record as the
    // previous run left it.
    core::LocalSaveStorage::LoadLastLoginDetails(firstRun);
    core::LocalSaveStorage::SaveLastLoginDetails();
    // Returns before the one-time flag is consumed, so a new player's flag is kept for a later
    // connection.
    if (firstRun) {
        return MainMenuWindow::NewPlayer;
    }
    return core::LocalSaveStorage::ConsumeOneTimeFlag() ? MainMenuWindow::DE2Virar : MainMenuWindow::Main;
}

void MainMenuManager::OpenWindow(MainMenuWindow window) {
    if (openWindow) {
        openWindow(window);
    } else {
        // Without a callback the request is only logged, by number: NewPlayer appears as 12.
        engine::Log::Verbose("main menu: no navigation to open window " +
                             std::to_string(static_cast<int>(window)));
    }
}

void RegisterMainMenuScene() {
    // The lambda runs when the scene is built, not at registration.
    engine::SceneManager::RegisterScene("MainMenu", [](engine::Scene) {
        engine::GameObject* root = engine::GameObject::Create("MainMenu");
        auto* manager = root->AddComponent<MainMenuManager>();
        engine::GameObject* panelObject = engine::GameObject::Create("ConnectionToServerPanel", root);
        manager->connectionToServerPanel = panelObject->AddComponent<ConnectionToServerPanel>();
        match::AddForceQuitPanel(root);
        // The statistics the server sends and the play time are counted wherever the player is.
        root->AddComponent<core::StatsManager>();
        root->AddComponent<core::PlayTimeTracker>();
    });
}

} // namespace ui
