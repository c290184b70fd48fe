#pragma once

#include "core/game_enums.h"
#include "core/game_session_state.h"
#include "core/game_settings.h"
#include "core/player_records.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class InputField;
class Slider;
class Text;
class Toggle;
} // namespace engine

namespace core {
class UISlider;
class UIToggle;
} // namespace core

namespace ui {

// One row of the settings' asset table: icon, name and the suffix shown after a value.
struct GameSettingAsset {
    core::GameSettingType gameSetting = core::GameSettingType::Speed;
    std::string sprite;
    std::string name;
    std::string valuePostfix;
};
// The table the lobby's editor and read-only panel use.
const std::vector<GameSettingAsset>& GameSettingsAssets();
// The asset row of a setting; an empty row (logged "missing game setting icon") when none.
GameSettingAsset FindGameSettingAsset(core::GameSettingType type);

// The creator's editor of the match settings (window 13). Nothing is sent until a button is pressed;
// the panel that everybody sees changes only when the server confirms.
class GameSettingsWindow : public core::UIWindow {
public:
    engine::Handle<engine::GameObject> elementsParent;
    engine::Handle<engine::Button> loadButton;
    // The lobby's start button: shown or hidden (the lobby manager's).
    std::function<void(bool shown)> setStartButtonShown;
    // The lobby manager's creator controls for a lobby status.
    std::function<void(core::LobbyStatus)> handleGameCreatorUI;

    void OpenWindow() override;
    // Closes and gives the creator controls back for the lobby status as it is now (the creator role
    // may have moved while the window was open).
    void CloseWindow() override;
    void ApplySettings();
    void ResetToOfficialSettings();
    void OnSaveButton();
    void OnLoadButton();
    void OnSettingSliderChanged(core::GameSettingType type, engine::Slider* slider);
    void OnSettingToggleChanged(core::GameSettingType type, engine::Toggle* toggle);
    const core::GameSettings& editedSettings() const { return edited_; }
    // The controls, by setting, of the last build.
    const std::map<core::GameSettingType, engine::GameObject*>& controls() const { return controls_; }

private:
    void Build(const core::GameSettings& settings);
    void Send(bool official);
    core::GameSettings edited_;
    std::map<core::GameSettingType, engine::GameObject*> controls_;
};

// What every player sees of the match settings.
class GameSettingsDisplayPanel : public engine::Component {
public:
    engine::Handle<engine::Text> hasOfficialSettingsText;
    engine::Handle<engine::Image> hasOfficialSettingsImage;
    engine::Handle<engine::GameObject> settingItemsParent;
    engine::Color customSettingsColor{1.0f, 0.72f, 0.3f, 1.0f};
    float mobileHeight = 420.0f;
    float pcHeight = 340.0f;

    void UpdateUI();
    // The rows' texts, name then value, of the last update.
    std::vector<std::pair<std::string, std::string>> RowTexts() const;
};

// The invite code of a non-ranked lobby, shown or hidden (streamer mode hides it by default).
class InviteCodeUI : public engine::Component {
public:
    engine::Handle<engine::Text> inviteCodeText;
    engine::Handle<engine::GameObject> inviteCodeGO;
    engine::Handle<engine::GameObject> copyToClipboardButton;

    void Init(const std::string& code);
    void CopyCodeToClipboard();
    void ToggleInviteCodeVisibility();
    bool IsShown() const;

private:
    void Refresh();
    std::string code_;
};

// The preferred-role toggles (any, guard, prisoner) of a non-ranked lobby.
class PreferRoleUI : public engine::Component {
public:
    std::array<engine::Handle<engine::Toggle>, 3> selectionToggles;

    void Start() override;
    void OnSelectedRole(core::PreferredRole role);
};

// One remote player as the remote-player registry lists them, in its order.
struct RemotePlayerEntry {
    int playerId = 0;
    std::string name;
    core::OptionalPlatformId platformId;
    bool isHost = false;
};

// The registry's ordered view, as the lobby list reads it (the match's registry implements it).
class IRemotePlayersView {
public:
    virtual ~IRemotePlayersView() = default;
    virtual std::vector<RemotePlayerEntry> OrderedPlayers() const = 0;
};

class PlayerInListUI : public engine::Component {
public:
    engine::Handle<engine::Text> playerNameText;
    engine::Handle<engine::GameObject> kickButton;
    engine::Handle<engine::GameObject> addFriendButton;
    engine::Color localPlayerNameColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};

    void Init(const std::string& name, bool kickable, int playerId, bool isHost, bool local,
              const core::OptionalPlatformId& platformId);
    void OnKickPressed();
    void OnAddFriendPressed();
    int playerId() const { return playerId_; }

private:
    int playerId_ = -1;
    core::OptionalPlatformId platformId_;
};

// The lobby's list of players: rebuilt whole on every change, so it always matches the registry.
class PlayerListUI : public engine::Component {
public:
    engine::Handle<engine::GameObject> playerListParent;
    const IRemotePlayersView* registry = nullptr;

    void Rebuild();
    void OnLoadingCompleted() { Rebuild(); }
    void PlayerAdded() { Rebuild(); }
    void PlayerRemoved() { Rebuild(); }
    void OnHostChange() { Rebuild(); }
    std::vector<PlayerInListUI*> Rows() const;
};

class PlayerRoleRowUI : public engine::Component {
public:
    engine::Handle<engine::Image> rankImage;
    engine::Handle<engine::Text> playerNameText;
};

// The role reveal's table of guards and prisoners.
class PlayerRoleTableUI : public engine::Component {
public:
    engine::Handle<engine::GameObject> guardsTableParent;
    engine::Handle<engine::GameObject> prisonersTableParent;

    void Init(const std::vector<core::PlayerRoleInfo>& roles);
};

class ReportAPlayerWindow;

class ActiveGamePlayerInTableUI : public engine::Component {
public:
    engine::Handle<engine::Image> rankImage;
    engine::Handle<engine::Text> playerNameText;
    engine::Handle<engine::GameObject> reportButton;

    void Init(const std::string& name, bool local, const std::optional<core::RankedData>& ranked,
              const core::OptionalPlatformId& platformId);
    void OnEscaped();
    void OnLeft();
    void OnReportPressed();

private:
    void Draw();
    std::string name_;
    bool local_ = false;
    bool escaped_ = false;
    bool left_ = false;
    core::OptionalPlatformId platformId_;
};

// The in-match players table (window 14), with escaped and left marks and a report button per row.
class ActiveGamePlayersTableUI : public core::UIWindow {
public:
    engine::Handle<engine::GameObject> prisonersParent;
    engine::Handle<engine::GameObject> guardsParent;
    engine::Handle<ReportAPlayerWindow> reportWindow;

    void Build();
    // The table is built when the match starts.
    void OnGameStart() override { Build(); }
    void OnEscaped(int playerId);
    void OnLeft(int playerId);
    ActiveGamePlayerInTableUI* Row(int playerId) const;

private:
    std::map<int, engine::Handle<ActiveGamePlayerInTableUI>> playersInTableUI_;
};

// The report window (15): six reasons and a free text, posted once per reported player per run.
class ReportAPlayerWindow : public core::UIWindow {
public:
    static const std::array<const char*, 6>& Reasons();

    engine::Handle<engine::Text> titleText;
    std::array<engine::Handle<engine::Toggle>, 6> reasonToggles;
    engine::Handle<engine::InputField> reasonText;

    void Start() override;
    void OpenWindow() override;
    void Setup(const std::string& name, const core::OptionalPlatformId& platformId);
    void SendReport();
    // The players reported in this run (shared by every window).
    static std::vector<std::uint64_t>& ReportedList();

private:
    std::string name_;
    core::OptionalPlatformId platformId_;
};

// Builders of the lobby and in-match panels (templates placed by the match's scenes).
GameSettingsWindow* BuildGameSettingsWindow(engine::GameObject* parent);
GameSettingsDisplayPanel* BuildGameSettingsDisplayPanel(engine::GameObject* parent);
InviteCodeUI* BuildInviteCodeUI(engine::GameObject* parent);
PreferRoleUI* BuildPreferRoleUI(engine::GameObject* parent);
PlayerListUI* BuildPlayerListUI(engine::GameObject* parent);
PlayerRoleTableUI* BuildPlayerRoleTableUI(engine::GameObject* parent);
ReportAPlayerWindow* BuildReportAPlayerWindow(engine::GameObject* parent);
ActiveGamePlayersTableUI* BuildActiveGamePlayersTableUI(engine::GameObject* parent,
                                                        ReportAPlayerWindow* report);

// Registers the builders above as templates named after their main class ("GameSettingsWindow",
// "GameSettingsDisplayPanel", "InviteCodeUI", "PreferRoleUI", "PlayerListUI", "PlayerRoleTableUI",
// "ReportAPlayerWindow", "ActiveGamePlayersTableUI"), for the match's scenes to place. The players
// table's report window is set by whoever places both.
void RegisterLobbyTemplates();

} // namespace ui
