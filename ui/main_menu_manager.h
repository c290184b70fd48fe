#pragma once

#include "core/game_services.h"
#include "core/leave_penalty.h"
#include "engine/base/handle.h"
#include "engine/world/singleton.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class GameObject;
class InputField;
class Text;
} // namespace engine

namespace ui {

class CreateGameUI;
class ExistingLinkDialogUI;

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

inline constexpr int MainMenuWindowCount = 15;

// The overlay shown while no server connection stands; its address field feeds the connection
// manager's next attempt.
class ConnectionToServerPanel : public engine::Singleton<ConnectionToServerPanel> {
public:
    // The text typed into the address field (the field writes it on every edit).
    std::string newServerAddress;
    // The sub-panel with the address field, hidden until its button shows it.
    engine::Handle<engine::GameObject> changeIP;

    void Awake() override;
    void SetActive(bool active);
    bool IsShown() const;
    void ShowChangeIP();
    // Hands the typed address to the network manager.
    void UpdateServerAddress();
};

// Switches the menu's window panels: exactly one shows; the shared top elements show unless the
// window hides them; Back opens the window its back path names, and Escape presses Back.
class MainMenuNavigation : public engine::Singleton<MainMenuNavigation> {
public:
    std::array<engine::Handle<engine::GameObject>, MainMenuWindowCount> windows;
    std::array<int, MainMenuWindowCount> backButtonPath{};
    std::array<bool, MainMenuWindowCount> hideGlobalThings{};
    engine::Handle<engine::GameObject> globalThings;

    void Update() override;
    void OpenWindow(int window);
    void OpenWindow(MainMenuWindow window) { OpenWindow(static_cast<int>(window)); }
    void GoBack();
    engine::GameObject* GetWindow(int window) const;
    engine::GameObject* GetWindow(MainMenuWindow window) const { return GetWindow(static_cast<int>(window)); }
    int openWindow() const { return open_; }

private:
    int open_ = 0;
};

// The main menu scene's manager: it answers the server connection coming and going, holds the
// player name, and guards every way into a game (no running leave penalty, an acceptable name).
// Registered as the program's main menu while it lives, which is also what lets the client connect.
class MainMenuManager : public engine::Singleton<MainMenuManager>, public core::IMainMenuService {
public:
    engine::Handle<ConnectionToServerPanel> connectionToServerPanel;
    engine::Handle<MainMenuNavigation> mainMenuNavigation;
    engine::Handle<engine::InputField> inviteCodeInputField;
    engine::Handle<engine::InputField> playerNameInputField;
    engine::Handle<engine::Text> gameVersionText;
    engine::Handle<engine::GameObject> mainButtons;
    engine::Handle<engine::GameObject> settings;
    engine::Handle<CreateGameUI> createGameUI;
    engine::Handle<ExistingLinkDialogUI> existingLinkDialogUI;
    // Opens a window of the menu when no navigation is set (tests).
    std::function<void(MainMenuWindow)> openWindow;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnConnectedToServer() override;
    void OnDisconnectedFromServer() override;
    // The window after a connection: the first-run window on a new installation, the one-time
    // window once after that, the main window ever after. Keeps the last-login record up to date.
    MainMenuWindow VersionUpgrade();

    // The two join guards for a location; each refusal shows one red popup.
    bool CanJoinRoomChecks(core::LeavePenaltyLocation location);
    bool CheckLeavePenalty(core::LeavePenaltyLocation location);
    bool IsPlayerNameValid();

    void JoinAnyGame(bool isNewPlayer);
    void FindRankedGame();
    void JoinGame();
    void OpenCreateGame(bool exploreMode);
    void OnNameInputFieldChange(const std::string& text);
    void SetRandomName();
    void OpenSettings();
    void CloseSettings();
    void QuitGame();
    // The six link buttons.
    void OpenSteamLink();
    void OpenGooglePlay();
    void OpenDiscordLink();
    void OpenSteamSupportLink();
    void OpenSteamNewsLink();
    void OpenOtherGameLink();

private:
    void OpenWindow(MainMenuWindow window);
    std::unique_ptr<core::ScopedGameService<core::IMainMenuService>> registration_;
};

// Registers the builder of the "MainMenu" scene.
void RegisterMainMenuScene();

} // namespace ui
