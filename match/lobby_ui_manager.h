#pragma once

#include "core/game_enums.h"
#include "engine/base/event.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/singleton.h"

#include <string>

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

namespace match {

// The lobby's own interface in the "InGame" scene: the start button, the invite code, the waiting
// text and the player count. The lobby panels live in the menus' folder, above this one: they listen
// to the events below instead of being called by type.
class LobbyUIManager : public engine::Singleton<LobbyUIManager> {
public:
    engine::Handle<engine::GameObject> lobbyUI;
    engine::Handle<engine::Button> startGameButton;
    engine::Handle<engine::GameObject> inviteCodeUI;
    engine::Handle<engine::GameObject> waitingForPlayersTextGO;
    engine::Handle<engine::Text> playerCountText;
    engine::Handle<engine::Button> gameSettingsButton;
    engine::Handle<engine::GameObject> gameSettingsDisplayPanel;
    engine::Handle<engine::GameObject> startOnExploreModeText;
    engine::Color playerCountNotEnoughColor{1.0f, 0.0f, 0.0f, 1.0f};
    engine::Color playerCountNotRecommendedColor{1.0f, 0.65f, 0.0f, 1.0f};
    engine::Color playerCountRecommendedColor{0.0f, 1.0f, 0.0f, 1.0f};

    // The invite code element is set up with the code (non-ranked games only).
    engine::Event<const std::string&> inviteCodeInit;
    // The settings the panel shows changed (the lobby opened, or the server confirmed new ones).
    engine::Event<> settingsChanged;
    // The players of the lobby or the host changed: the lists rebuild.
    engine::Event<> playersChanged;

    void OnLobby(const std::string& inviteCode, core::LobbyStatus status);
    void SetUIVisibility(bool visible);
    void HandleGameCreatorUI(core::LobbyStatus status);
    void HandlePlayerCountUI();
    void OnGameStartButtonPressed();
    void EnableStartButton();
    // Shown or hidden while the settings editor is open; interactable as the status allows.
    void SetStartButtonShown(bool shown);
};

} // namespace match
