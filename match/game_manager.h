#pragma once

#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/kick_reason.h"
#include "core/player_records.h"
#include "engine/base/event.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"
#include "server_client/server_events.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Text;
} // namespace engine

namespace core {
class UIWindowsManager;
}

namespace match {

class GameManager;
class LobbyUIManager;
class ActiveGameUIManager;
class RoleRevealTransition;
class TimeOfDayTransition;
class GameEndResultsUI;

// The manager of the "InGame" scene. It has no state machine of its own: each phase of a match starts
// when a server message is applied or when the match load ends, and it then drives the match's other
// parts in a fixed order. Registered as the match view and the match's key actions while it lives.
class GameManager : public engine::Component,
                    public core::IMatchViewService,
                    public core::IMatchInputService {
public:
    static GameManager* Instance();
    // True while a game manager exists (the settings follow it).
    static bool IsInGameScene();

    float remotePlayerPositionInterpolationSpeed = 1.0f;
    float remotePlayerRotationInterpolationSpeed = 10.0f;
    engine::Text* pingText = nullptr;
    RoleRevealTransition* roleRevealTransition = nullptr;
    TimeOfDayTransition* timeOfDayTransition = nullptr;
    GameEndResultsUI* gameEndResultsUI = nullptr;
    // The avatar template, for the local avatar and the other players' avatars.
    engine::Template playerTemplate{"Player"};
    std::string transparentMaterial = "Transparent";
    // Sky materials by map id - 1.
    std::array<std::string, 3> mapsSkybox{"Skybox/Map1", "Skybox/Map2", "Skybox/Map3"};

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void OnFinishedLoading();
    void OnPlayerJoined(const core::SessionPlayerInfo& player);
    void OnGameSettingsChange(const core::GameSettings& settings, bool official);
    void OnGameStart(const std::vector<core::PlayerRoleInfo>& roles);
    void DoTimeOfDayTransition(bool isDay, std::uint8_t day);
    void OnTimeOfDayChanged();
    void OnEscaped(int playerId);
    void OnGameEnd(core::GameEndReason reason, std::uint8_t escapedPrisoners,
                   std::optional<core::RankedData> newRanked, std::optional<core::RankedData> oldRanked);
    void AddSearches(int delta);
    void SetSearches(int value);
    void LeaveGame(core::KickReason reason, bool silent);
    void OnHeightLevelChange(core::HeightLevel level);
    void UpdateSunVisibility(core::HeightLevel level);
    void SetActiveDropPointsVisuals(bool active);
    void UseItem(std::uint8_t slot, std::uint8_t itemId);
    void TryUseItem(std::uint8_t slot);
    // The local inventory changed: the bar shows it again.
    void OnInventroyChange();

    // A player escaped (the local one too) and another player left while the match runs: the players
    // table of the menus' folder marks its rows.
    engine::Event<int> playerEscaped;
    engine::Event<int> playerLeft;

    // Input blocks this manager holds now (creation, a transition, the game end).
    int InputBlocks() const { return inputBlocks_; }

    // core::IMatchViewService
    void SetInteractionButtonsVisible(bool visible) override;
    bool IsPauseMenuOpen() const override;
    bool IsFirstPersonView() const override;
    // core::IMatchInputService
    void SetActiveGeneralActionButtons(bool active) override;
    void OnInteractionButtonPressed(int slot) override;
    void OnItemUsePressed() override;
    void SelectInventorySlot(int slot) override;
    void OnPauseGameKey() override;
    void HandleChatTogglePressed() override;
    void SwitchChatChannels() override;
    void SetTalking(bool toAll, bool talking) override;
    void RotateCamera(float x, float y) override;

private:
    void SpawnMyPlayer();
    void OnLobby();
    void SetCameraShake(bool on);
    void OnPlayerLeft(const server_client::PlayerLeftRecord& record);
    void OnLobbyPlayersChanged();
    void OnLobbyStatusChange(int playerId, core::LobbyStatus status);
    void OnGameStartTransitionFinished();
    void OnTimeOfDayTransitionEnd();
    void HandleTimeOfDayVisibility();
    void AddInputBlock(bool add);
    void RegisterTargets();
    void RefreshSearches();

    bool isInstance_ = false;
    int inputBlocks_ = 0;
    std::mutex lock_;
    std::unique_ptr<core::ScopedGameService<core::IMatchViewService>> viewRegistration_;
    std::unique_ptr<core::ScopedGameService<core::IMatchInputService>> inputRegistration_;
};

// Where the panels of the folders above this one go: under the lobby's root (shown with the lobby),
// into the window slots, and into the role reveal. The managers are made but not awake yet.
struct InGamePanelSlots {
    engine::GameObject* lobbyRoot = nullptr;
    engine::GameObject* windowsRoot = nullptr;
    LobbyUIManager* lobby = nullptr;
    core::UIWindowsManager* windows = nullptr;
    RoleRevealTransition* roleReveal = nullptr;
    GameManager* game = nullptr;
    // The match canvas itself (heads-up widgets that also show in the lobby, as the drops' lines)
    // and the heads-up manager that keeps them.
    engine::GameObject* canvasRoot = nullptr;
    ActiveGameUIManager* activeGame = nullptr;
};
using InGamePanelsPlacer = std::function<void(const InGamePanelSlots&)>;

// The "InGame" scene: the game manager, the lobby manager, the input and window managers, the
// statistics, the ping text and the transition panels, then the panels the placer adds.
void RegisterInGameScene(InGamePanelsPlacer placePanels = {});

} // namespace match
