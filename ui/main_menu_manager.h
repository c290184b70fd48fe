#pragma once

#include "core/game_services.h"
#include "engine/base/handle.h"
#include "engine/world/singleton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class GameObject;
}

namespace ui {

// The windows of the main menu, by index.
enum class MainMenuWindow : std::uint8_t {
    Main = 0,
    Play = 1,
    FindAGame = 2,
    CreateGame = 3,
    JoinWithCode = 4,
    Guide = 5,
    Inventory = 6,
    Feedback = 7,
    About = 8,
    CaseOpening = 9,
    Statistics = 11,
    NewPlayer = 12,
    DE2Virar = 14,
};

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
    // Opens a window of the menu; set by the menu's navigation.
    std::function<void(MainMenuWindow)> openWindow;

    void Awake() override;
    void OnDestroy() override;

    void OnConnectedToServer() override;
    void OnDisconnectedFromServer() override;
    // The window after a connection: the first-run window on a new installation, the one-time
    // window once after that, the main window ever after. Keeps the last-login record up to date.
    MainMenuWindow VersionUpgrade();

private:
    void OpenWindow(MainMenuWindow window);
    std::unique_ptr<core::ScopedGameService<core::IMainMenuService>> registration_;
};

// Registers the builder of the "MainMenu" scene.
void RegisterMainMenuScene();

} // namespace ui
