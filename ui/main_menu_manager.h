#pragma once

#include "core/game_services.h"
#include "engine/handle.h"
#include "engine/singleton.h"

#include <memory>
#include <string>

namespace engine {
class GameObject;
}

namespace ui {

// The overlay shown while no server connection stands; its address field feeds the connection
// manager's next attempt.
class ConnectionToServerPanel : public engine::Singleton<ConnectionToServerPanel> {
public:
    // The text typed into the address field.
    std::string newServerAddress;

    void SetActive(bool active);
    bool IsShown() const;
    // Hands the typed address to the network manager.
    void UpdateServerAddress();
};

// The main menu scene's manager: it answers the server connection coming and going. Registered as
// the program's main menu while it lives, which is also what lets the client connect at all.
class MainMenuManager : public engine::Singleton<MainMenuManager>, public core::IMainMenuService {
public:
    engine::Handle<ConnectionToServerPanel> connectionToServerPanel;

    void Awake() override;
    void OnDestroy() override;

    void OnConnectedToServer() override;
    void OnDisconnectedFromServer() override;

private:
    std::unique_ptr<core::ScopedGameService<core::IMainMenuService>> registration_;
};

// Registers the builder of the "MainMenu" scene.
void RegisterMainMenuScene();

} // namespace ui
