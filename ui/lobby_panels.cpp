/*
 * Builds the lobby and match panels in code and connects their controls to session state, local
 * preferences and server requests. The Build functions near the end create the object trees, store
 * handles in the panel components and attach button listeners; the panel methods then fill those
 * handles from core::GameSessionState. User actions leave through ClientRequestsSender, through
 * Preferences or, for player reports, through a web form post. Lists and tables are redrawn by
 * destroying their children and creating new rows, so row pointers do not survive a rebuild.
 * Listeners capture a Handle and test it first, because a click can arrive after the component is
 * gone.
 */
#include "ui/lobby_panels.h"

#include "core/decimal_rounding.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "core/safe_string_format.h"
#include "core/settings_manager.h"
#include "core/social_services.h"
#include "core/text_localizer.h"
#include "core/translation_manager.h"
#include "core/ui_widgets.h"
#include "core/web_forms_config.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/screen.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "ui/menu_widgets.h"
#include "ui/settings_windows.h"
#include "ui/string_filter_manager.h"
#include "ui/web_form_routine.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

using core::GameSettingType;
using engine::GameObject;
using engine::Handle;
namespace w = widgets;

// Red marks a refused report popup and green an accepted one; yellow is the colour of the local
// player's name in the role reveal table.
constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr engine::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr engine::Color kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};

// Indexed by the numeric value of core::RankTier, so the order here must follow that enum. The
// strings are also the last part of the sprite path.
const char* const kRankNames[] = {"Bronze1", "Bronze2", "Bronze3", "Silver1",  "Silver2",  "Silver3",
                                  "Gold1",   "Gold2",   "Gold3",   "Diamond1", "Diamond2", "Diamond3",
                                  "Warden1", "Warden2", "Warden3", "Unranked"};

// Tier value 3 gives "Ranks/Silver1". A value of 16 or more gives an empty path, and so does a
// negative one, because the cast to size_t turns it into a very large index.
std::string RankSprite(core::RankTier tier) {
    const auto index = static_cast<std::size_t>(tier);
    return index < std::size(kRankNames) ? std::string("Ranks/") + kRankNames[index] : std::string();
}

// Clears a container before it is refilled. Null is accepted, so callers can pass the result of an
// empty handle and check the handle afterwards.
void DestroyChildren(GameObject* parent) {
    if (parent == nullptr) {
        return;
    }
    // The loop runs over a copy of the list, so destroying a child cannot disturb the iteration.
    // Immediate destruction matters because the callers add new rows to the same parent straight
    // away.
    const std::vector<GameObject*> children = parent->children();
    for (GameObject* child : children) {
        engine::Object::DestroyImmediate(child);
    }
}

// The translation key ends in the enum's number, for example "Lobby.GameSettings.Name.3".
// Renumbering GameSettingType would therefore attach titles to the wrong settings.
std::string SettingTitle(GameSettingType type) {
    return core::TranslationManager::GetTranslation("Lobby.GameSettings.Name." +
                                                    std::to_string(static_cast<int>(type)));
}

// The editor's suffix of a setting (the asset row's for the speed, the table's for the others).
std::string EditorSuffix(GameSettingType type, const GameSettingAsset& asset) {
    // Reached only for numeric settings, since Build calls it in its slider branch. The default is
    // seconds, so a new numeric setting with another unit needs its own case here.
    switch (type) {
    case GameSettingType::Speed:
        return asset.valuePostfix;
    case GameSettingType::RunningSpeed:
    case GameSettingType::LootDropMult:
        return "x";
    case GameSettingType::AmountOfDays:
        return "";
    default:
        return "s";
    }
}

// Chooses the settings edited in whole steps by enum number, 3 to 6 inclusive. Inserting or
// reordering values in GameSettingType moves this range onto other settings.
bool IsWholeNumber(GameSettingType type) {
    return static_cast<int>(type) >= 3 && static_cast<int>(type) <= 6;
}

} // namespace

// One row per setting, giving its icon path and the unit suffix used by the read-only panel. The
// table is built on the first call and shared afterwards. Row order has no effect on display,
// because both panels loop over the enum and look rows up by type.
const std::vector<GameSettingAsset>& GameSettingsAssets() {
    static const std::vector<GameSettingAsset> assets = {
        {GameSettingType::Speed, "Icons/Points", "Speed", "x"},
        {GameSettingType::RunningSpeed, "Icons/Points", "Running speed", "x"},
        {GameSettingType::LootDropMult, "Icons/Search", "Loot drop", "x"},
        {GameSettingType::AmountOfDays, "Icons/Points", "Days", ""},
        {GameSettingType::DayDuration, "Icons/Points", "Day duration", "s"},
        {GameSettingType::NightDuration, "Icons/Points", "Night duration", "s"},
        {GameSettingType::TimeInSolitary, "Icons/Points", "Time in solitary", "s"},
        {GameSettingType::TeleportToCellAtNight, "Icons/Points", "Teleport to cell", ""},
        {GameSettingType::ShowNamesOnStorages, "Icons/Search", "Names on storages", ""},
        {GameSettingType::ProximityChat, "Icons/Microphone", "Proximity chat", ""},
        {GameSettingType::FogOfSight, "Icons/Search", "Fog of sight", ""},
    };
    return assets;
}

// Linear search that returns a copy of the first matching row. A type without a row is logged and
// gets a placeholder with empty strings, so callers can still draw it, without icon or suffix.
GameSettingAsset FindGameSettingAsset(GameSettingType type) {
    for (const auto& asset : GameSettingsAssets()) {
        if (asset.gameSetting == type) {
            return asset;
        }
    }
    engine::Log::Error("missing game setting icon");
    return GameSettingAsset{type, "", "", ""};
}

// ---- Settings editor ----

void GameSettingsWindow::OpenWindow() {
    // Opening hides the start button through the callback, and CloseWindow brings it back, so the
    // two must stay paired.
    core::UIWindow::OpenWindow();
    if (setStartButtonShown) {
        setStartButtonShown(false);
    }
    if (loadButton) {
        // The Load button is usable only when a saved set exists. This is evaluated on opening,
        // which is enough because saving also closes the window.
        loadButton->interactable = engine::Preferences::HasKey(core::LocalSaveStorage::CustomGameSettingsKey);
    }
    // Editing starts from the current session settings each time, so changes left unapplied in an
    // earlier visit are dropped.
    Build(core::GameSessionState::gameSettings);
}

// The full creator callback takes precedence when it is set, and receives the lobby status.
// Without it, the start button is shown again, but only to a player whose status is not
// NotCreator.
void GameSettingsWindow::CloseWindow() {
    core::UIWindow::CloseWindow();
    if (handleGameCreatorUI) {
        handleGameCreatorUI(core::GameSessionState::lobbyStatus);
    } else if (setStartButtonShown) {
        setStartButtonShown(core::GameSessionState::lobbyStatus != core::LobbyStatus::NotCreator);
    }
}

// Replaces the working copy and recreates a row for each setting type. It serves both opening the
// window and loading a saved set.
void GameSettingsWindow::Build(const core::GameSettings& settings) {
    // The clone keeps edits apart from the settings passed in, which may be the live session
    // state. It is taken before the check for a missing parent, so edited_ is valid even when no
    // rows can be drawn.
    edited_ = settings.Clone();
    // The map holds the old rows, so it is emptied together with their destruction.
    controls_.clear();
    DestroyChildren(elementsParent.Get());
    if (!elementsParent) {
        return;
    }
    const auto& ranges = core::GlobalManager::gameConstants.GameSettingsRanges;
    Handle<GameSettingsWindow> self(this);
    for (int i = 0; i < core::GameSettingTypeCount; ++i) {
        const auto type = static_cast<GameSettingType>(i);
        const GameSettingAsset asset = FindGameSettingAsset(type);
        GameObject* row = w::Row("Setting" + std::to_string(i), elementsParent.Get(), 38);
        controls_[type] = row;
        if (core::IsNumericSetting(type)) {
            w::Line(row, 8);
            auto* control = row->AddComponent<core::UISlider>();
            control->title = Handle<engine::Text>(
                w::Label(w::Row("Title", row, 38, 200), "", false, 16, engine::TextAnchor::MiddleLeft));
            GameObject* sliderObject = w::Row("Slider", row, 30, 220);
            // The 0 to 1 range is provisional; Init below receives the real minimum, maximum and
            // starting value.
            control->slider = Handle<engine::Slider>(w::MakeSlider(sliderObject, 0, 1, false));
            control->valueText = Handle<engine::Text>(w::Label(w::Row("Value", row, 38, 80), "", false, 16));
            // A setting with no configured range falls back to 0 to 10, and a numeric setting with
            // no value starts at 0.
            const auto range = ranges.find(type);
            const float min = range != ranges.end() ? range->second.Min : 0.0f;
            const float max = range != ranges.end() ? range->second.Max : 10.0f;
            control->Init(
                type,
                [self](const std::any& context, engine::Slider* slider) {
                    // The context handed back is the type passed as Init's first argument. The
                    // any_cast must name exactly that type, otherwise it throws std::bad_any_cast.
                    if (self) {
                        self->OnSettingSliderChanged(std::any_cast<GameSettingType>(context), slider);
                    }
                },
                "Lobby.GameSettings.Name." + std::to_string(i), true, asset.sprite, EditorSuffix(type, asset),
                IsWholeNumber(type), edited_.GetNumericSetting(type).value_or(0.0f), min, max, 1);
        } else {
            auto* control = row->AddComponent<core::UIToggle>();
            engine::Toggle* toggle = w::MakeToggle(row, "");
            control->toggle = Handle<engine::Toggle>(toggle);
            // MakeToggle creates a child called "Label", and its text is reused as the title. The
            // lookup is dereferenced without a test, so that child name must stay in step with the
            // widget helper.
            control->title = Handle<engine::Text>(row->FindChild("Label")->GetComponent<engine::Text>());
            const auto value = edited_.GetSetting(type);
            control->Init(
                type,
                [self](const std::any& context, engine::Toggle* t) {
                    if (self) {
                        self->OnSettingToggleChanged(std::any_cast<GameSettingType>(context), t);
                    }
                },
                value && std::holds_alternative<bool>(*value) && std::get<bool>(*value),
                "Lobby.GameSettings.Name." + std::to_string(i), true, asset.sprite);
        }
    }
}

// Writes the slider's position into the working copy only; nothing reaches the server until one of
// the buttons calls Send.
void GameSettingsWindow::OnSettingSliderChanged(GameSettingType type, engine::Slider* slider) {
    if (slider == nullptr) {
        return;
    }
    if (slider->wholeNumbers) {
        // Negative values are clamped to zero first, because converting a negative float to an
        // unsigned integer is undefined. The cast drops any fraction.
        edited_.SetSetting(type, static_cast<std::uint32_t>(std::max(0.0f, slider->value())));
    } else {
        // One decimal place, a midpoint going to the even digit, on the value's decimal text.
        edited_.SetSetting(type, std::stof(core::DecimalRounding::Format(slider->value(), 1)));
    }
}

void GameSettingsWindow::OnSettingToggleChanged(GameSettingType type, engine::Toggle* toggle) {
    if (toggle != nullptr) {
        edited_.SetSetting(type, toggle->isOn());
    }
}

// An empty optional asks for the official settings, and otherwise a copy of the working set is
// sent. The session state is not written here.
void GameSettingsWindow::Send(bool official) {
    server_client::ClientRequestsSender::GameSettingsChange(
        official ? std::nullopt : std::optional<core::GameSettings>(edited_));
}

void GameSettingsWindow::ApplySettings() {
    Send(false);
    CloseWindow();
}

// Ignores the working copy entirely: Send(true) passes no settings, so unsaved edits have no
// influence on the reset.
void GameSettingsWindow::ResetToOfficialSettings() {
    Send(true);
    CloseWindow();
}

// Stores the working set as JSON under the same key that OnLoadButton reads, then applies it to
// the lobby as well, so saving needs no separate press of Apply.
void GameSettingsWindow::OnSaveButton() {
    engine::Preferences::SetString(core::LocalSaveStorage::CustomGameSettingsKey, edited_.ToJson());
    Send(false);
    CloseWindow();
}

void GameSettingsWindow::OnLoadButton() {
    // The key is checked again here, although OpenWindow already disables the button without it,
    // so a direct call does nothing when no set is stored.
    if (!engine::Preferences::HasKey(core::LocalSaveStorage::CustomGameSettingsKey)) {
        return;
    }
    const auto stored = core::GameSettings::FromJson(
        engine::Preferences::GetString(core::LocalSaveStorage::CustomGameSettingsKey));
    // Text that cannot be parsed leaves the working copy, the rows and the open window as they
    // were, and nothing is sent.
    if (!stored) {
        return;
    }
    // Build must come before Send, because Send transmits edited_ and Build is what copies the
    // loaded set into it.
    Build(*stored);
    Send(false);
    CloseWindow();
}

// ---- Read-only settings panel ----

void GameSettingsDisplayPanel::UpdateUI() {
    engine::RectTransform* rect = engine::RectOf(gameObject());
    rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical,
                                    engine::Platform::IsMobile() ? mobileHeight : pcHeight);
    const bool official = core::GameSessionState::hasOfficialSettings;
    const engine::Color color = official ? engine::Color::white() : customSettingsColor;
    if (hasOfficialSettingsText) {
        core::TextLocalizer::SetTranslatedText(hasOfficialSettingsText.Get(),
                                               official ? "Lobby.GameSettings.OfficialSettings"
                                                        : "Lobby.GameSettings.CustomSettings");
        hasOfficialSettingsText->color = color;
    }
    if (hasOfficialSettingsImage) {
        hasOfficialSettingsImage->color = color;
    }
    // Old rows go first, otherwise each update would add another full set below them.
    DestroyChildren(settingItemsParent.Get());
    if (!settingItemsParent) {
        return;
    }
    const core::GameSettings& settings = core::GameSessionState::gameSettings;
    for (int i = 0; i < core::GameSettingTypeCount; ++i) {
        const auto type = static_cast<GameSettingType>(i);
        const GameSettingAsset asset = FindGameSettingAsset(type);
        GameObject* row = w::Row("Row" + std::to_string(i), settingItemsParent.Get(), 26);
        w::Line(row, 6);
        auto* icon = w::Row("Icon", row, 22, 22)->AddComponent<engine::Image>();
        icon->sprite = asset.sprite;
        icon->raycastTarget = false;
        w::Label(w::Row("Name", row, 26, 180), SettingTitle(type), false, 15, engine::TextAnchor::MiddleLeft);
        // Stays empty when the setting has no value, so the row still appears with its name and a
        // blank on the right.
        std::string value;
        const auto setting = settings.GetSetting(type);
        if (setting && std::holds_alternative<bool>(*setting)) {
            // Booleans are shown as translated words instead of a number with a suffix.
            value = core::TranslationManager::GetTranslation(
                std::get<bool>(*setting) ? "Lobby.GameSettings.Yes" : "Lobby.GameSettings.No");
        } else if (setting) {
            value = settings_panels::FloatText(std::get<float>(*setting)) + asset.valuePostfix;
        }
        w::Label(w::Row("Value", row, 26, 80), value, false, 15, engine::TextAnchor::MiddleRight);
    }
}

// Reads the name and value texts back from the drawn rows, not from the settings, so it reflects
// the last UpdateUI. It depends on the child names "Name" and "Value" given there.
std::vector<std::pair<std::string, std::string>> GameSettingsDisplayPanel::RowTexts() const {
    std::vector<std::pair<std::string, std::string>> rows;
    if (!settingItemsParent) {
        return rows;
    }
    for (GameObject* row : settingItemsParent->children()) {
        rows.emplace_back(row->FindChild("Name")->GetComponent<engine::Text>()->text,
                          row->FindChild("Value")->GetComponent<engine::Text>()->text);
    }
    return rows;
}

// ---- Invite code ----

void InviteCodeUI::Init(const std::string& code) {
    gameObject()->SetActive(true);
    code_ = code;
    if (inviteCodeText) {
        // The code comes from the server: it is shown, never read as markup.
        core::TextLocalizer::SetText(
            inviteCodeText.Get(),
            core::SafeStringFormat::Format(core::TranslationManager::GetTranslation("Lobby.InviteCode"),
                                           {engine::RichText::Escape(code)}));
    }
    Refresh();
}

// An explicit choice by the player wins over streamer mode. Without a stored choice the code is
// visible unless streamer mode is on, and it is also visible when there is no settings manager to
// ask.
bool InviteCodeUI::IsShown() const {
    if (engine::Preferences::HasKey(core::LocalSaveStorage::ShowInviteCodeKey)) {
        return engine::Preferences::GetInt(core::LocalSaveStorage::ShowInviteCodeKey) == 1;
    }
    auto* settings = core::SettingsManager::Instance();
    return settings == nullptr || !settings->GetSettings().StreamerMode;
}

// The code and the copy button are exclusive: a visible code hides the button, and a hidden code
// shows it, so the code can be copied without appearing on screen.
void InviteCodeUI::Refresh() {
    const bool shown = IsShown();
    if (inviteCodeGO) {
        inviteCodeGO->SetActive(shown);
    }
    if (copyToClipboardButton) {
        copyToClipboardButton->SetActive(!shown);
    }
    // Swapping the two children changes the content width, so the horizontal fit is recalculated
    // at once.
    if (auto* fitter = gameObject()->GetComponent<engine::ContentSizeFitter>()) {
        fitter->SetLayoutHorizontal();
    }
}

void InviteCodeUI::ToggleInviteCodeVisibility() {
    // Stores the opposite of what is shown now, 0 for hidden and 1 for shown. From the first
    // toggle on, the stored key decides and streamer mode is no longer consulted.
    engine::Preferences::SetInt(core::LocalSaveStorage::ShowInviteCodeKey, IsShown() ? 0 : 1);
    Refresh();
}

void InviteCodeUI::CopyCodeToClipboard() {
    engine::Clipboard::SetText(code_);
}

// ---- Preferred role ----

void PreferRoleUI::Start() {
    if (core::GameSessionState::isRanked.load()) {
        gameObject()->SetActive(false);
        return;
    }
    int stored = core::LocalSaveStorage::LoadPreferredRole();
    if (stored < 0 || stored > 2) {
        // A stored value outside the three roles reads as any role.
        engine::Log::Warning("Stored preferred role " + std::to_string(stored) + " is not a role; using Any");
        stored = 0;
    }
    if (selectionToggles[static_cast<std::size_t>(stored)]) {
        // Set without notifying, because the toggle's listener calls OnSelectedRole, which would
        // save the value again and send a needless request to the server.
        selectionToggles[static_cast<std::size_t>(stored)]->SetIsOnWithoutNotify(true);
    }
}

// Stores the role as its integer value, the same number Start later uses as an index into
// selectionToggles.
void PreferRoleUI::OnSelectedRole(core::PreferredRole role) {
    core::LocalSaveStorage::SavePreferredRole(static_cast<int>(role));
    server_client::ClientRequestsSender::PreferedRoleChange(role);
}

// ---- Lobby player list ----

void PlayerInListUI::Init(const std::string& name, bool kickable, int playerId, bool isHost, bool local,
                          const core::OptionalPlatformId& platformId) {
    playerId_ = playerId;
    platformId_ = platformId;
    if (kickButton) {
        kickButton->SetActive(kickable);
    }
    if (playerNameText) {
        // Other players' names are shown, never read as markup.
        const std::string shown = local ? name : engine::RichText::Escape(name);
        core::TextLocalizer::SetText(playerNameText.Get(),
                                     isHost ? shown + "<color=#4EFBFF> (" +
                                                  core::TranslationManager::GetTranslation("Lobby.Host") +
                                                  ")</color>"
                                            : shown);
        playerNameText->color = local ? localPlayerNameColor : engine::Color::white();
    }
    if (addFriendButton) {
        std::uint64_t id = 0;
        auto* friends = core::GameServices<core::IStoreFriendsService>::Get();
        // The button needs a desktop platform, a friends service, a readable platform id and a
        // player who is not yet a friend. The order matters: the service is tested for null before
        // use, and TryGetPlatformId fills id before IsFriend reads it.
        addFriendButton->SetActive(engine::Platform::IsDesktop() && friends != nullptr &&
                                   platformId.TryGetPlatformId(id) && !friends->IsFriend(id));
    }
}

void PlayerInListUI::OnKickPressed() {
    if (kickButton) {
        // Hidden before the request goes out, so a second click on the same row cannot send
        // another kick while the first is being handled.
        kickButton->SetActive(false);
    }
    server_client::ClientRequestsSender::KickPlayer(playerId_);
}

void PlayerInListUI::OnAddFriendPressed() {
    std::uint64_t id = 0;
    if (!platformId_.TryGetPlatformId(id)) {
        engine::Log::Warning("Trying to add a friend when steam id is null!");
        return;
    }
    if (auto* friends = core::GameServices<core::IStoreFriendsService>::Get()) {
        friends->OpenAddFriendOverlay(id);
    }
}

namespace {

// Creates an empty lobby row with its handles and listeners set; the caller must follow it with
// Init to supply the name, ids and button visibility.
PlayerInListUI* BuildPlayerRow(GameObject* parent) {
    GameObject* row = w::Row("Player", parent, 34);
    w::Line(row, 6);
    auto* ui = row->AddComponent<PlayerInListUI>();
    GameObject* name = w::Row("Name", row, 34, 220);
    // The mask clips a long name to its 220-wide cell, so it cannot run over the buttons beside
    // it.
    name->AddComponent<engine::RectMask2D>();
    ui->playerNameText = Handle<engine::Text>(w::Label(name, "", false, 17, engine::TextAnchor::MiddleLeft));
    GameObject* kick = w::Row("Kick", row, 30, 70);
    w::ButtonLabel(w::MakeButton(kick, "Lobby.Kick", MenuStyle::ButtonColor, 14));
    ui->kickButton = Handle<GameObject>(kick);
    GameObject* add = w::Row("AddFriend", row, 30, 90);
    w::MakeButton(add, "Lobby.AddFriend", MenuStyle::ButtonColor, 14);
    ui->addFriendButton = Handle<GameObject>(add);
    Handle<PlayerInListUI> self(ui);
    kick->GetComponent<engine::Button>()->onClick.AddListener([self] {
        if (self) {
            self->OnKickPressed();
        }
    });
    add->GetComponent<engine::Button>()->onClick.AddListener([self] {
        if (self) {
            self->OnAddFriendPressed();
        }
    });
    return ui;
}

} // namespace

// Draws the local player first, then the remote players in the order the registry gives. Nothing
// is updated in place, so any change to the list calls for a full rebuild.
void PlayerListUI::Rebuild() {
    DestroyChildren(playerListParent.Get());
    if (!playerListParent) {
        return;
    }
    const bool localIsCreator = core::GameSessionState::lobbyStatus != core::LobbyStatus::NotCreator;
    // The local row is not kickable and carries no platform id, so it offers neither action; -1
    // fills the player id, which the kick handler alone would use.
    BuildPlayerRow(playerListParent.Get())
        ->Init(core::GameSessionState::localPlayerName, false, -1, localIsCreator, true,
               core::OptionalPlatformId{});
    // Without a registry the list consists of the local player's row.
    if (registry == nullptr) {
        return;
    }
    auto* filter = StringFilterManager::Instance();
    for (const RemotePlayerEntry& player : registry->OrderedPlayers()) {
        // The filter sees the name as received, and Init escapes markup afterwards. Without a
        // filter manager the name is shown unfiltered.
        const std::string name = filter != nullptr ? filter->FilterString(player.name) : player.name;
        // The kick button appears on remote rows only when the local player created the lobby.
        BuildPlayerRow(playerListParent.Get())
            ->Init(name, localIsCreator, player.playerId, player.isHost, false, player.platformId);
    }
}

// Collects the row components from the live children. The pointers are valid until the next
// Rebuild destroys those rows.
std::vector<PlayerInListUI*> PlayerListUI::Rows() const {
    std::vector<PlayerInListUI*> rows;
    if (playerListParent) {
        for (GameObject* child : playerListParent->children()) {
            if (auto* row = child->GetComponent<PlayerInListUI>()) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

// ---- Role reveal table ----

void PlayerRoleTableUI::Init(const std::vector<core::PlayerRoleInfo>& roles) {
    const bool ranked = core::GameSessionState::isRanked.load();
    for (const auto& info : roles) {
        const bool local = info.playerId == core::GameSessionState::localPlayerId.load();
        std::string name;
        std::optional<core::RankedData> rankedData;
        if (local) {
            name = core::GameSessionState::localPlayerName;
            rankedData = core::GameSessionState::localRankedData;
        } else if (auto player = core::GameSessionState::FindPlayer(info.playerId)) {
            name = engine::RichText::Escape(player->name);
            // The player's own record is preferred, and the data sent with the role fills in when
            // that record has none.
            rankedData = player->rankedData ? player->rankedData : info.rankedData;
        } else {
            // A player who left before the start has no record any more.
            engine::Log::Warning("Role table: no player " + std::to_string(info.playerId) + ", skipped");
            continue;
        }
        // Any role other than Guard goes to the prisoners' column. A column that does not exist
        // skips just its own players.
        GameObject* parent =
            info.role == core::PlayerRole::Guard ? guardsTableParent.Get() : prisonersTableParent.Get();
        if (parent == nullptr) {
            continue;
        }
        GameObject* row = w::Row("Player", parent, 30);
        w::Line(row, 6);
        auto* ui = row->AddComponent<PlayerRoleRowUI>();
        auto* rank = w::Row("Rank", row, 26, 26)->AddComponent<engine::Image>();
        rank->raycastTarget = false;
        ui->rankImage = Handle<engine::Image>(rank);
        ui->playerNameText = Handle<engine::Text>(
            w::Label(w::Row("Name", row, 30, 200), name, false, 16, engine::TextAnchor::MiddleLeft));
        ui->playerNameText->color = local ? kYellow : engine::Color::white();
        // The rank icon needs both a ranked match and data for the player; otherwise its object is
        // deactivated instead of showing an image without a sprite.
        if (ranked && rankedData) {
            rank->sprite = RankSprite(rankedData->GetRankTier());
        } else {
            rank->gameObject()->SetActive(false);
        }
    }
}

// ---- In-match players table ----

void ActiveGamePlayerInTableUI::Init(const std::string& name, bool local,
                                     const std::optional<core::RankedData>& ranked,
                                     const core::OptionalPlatformId& platformId) {
    name_ = name;
    local_ = local;
    platformId_ = platformId;
    if (rankImage) {
        rankImage->gameObject()->SetActive(ranked.has_value());
        if (ranked) {
            rankImage->sprite = RankSprite(ranked->GetRankTier());
        }
    }
    if (reportButton) {
        reportButton->SetActive(!local);
    }
    Draw();
}

// Composes the whole text anew from the name and the two flags instead of appending to the label.
// Escaping and leaving can thus arrive in either order, or more than once, and still give the same
// text.
void ActiveGamePlayerInTableUI::Draw() {
    if (!playerNameText) {
        return;
    }
    std::string text = local_ ? "<color=yellow>" + name_ + "</color>" : engine::RichText::Escape(name_);
    if (escaped_) {
        text += "<color=yellow>" + core::TranslationManager::GetTranslation("ChatUI.EscapedTag") + "</color>";
    }
    if (left_) {
        text +=
            "<color=yellow>" + core::TranslationManager::GetTranslation("PlayerState.LeftGame") + "</color>";
    }
    core::TextLocalizer::SetText(playerNameText.Get(), text);
}

void ActiveGamePlayerInTableUI::OnEscaped() {
    escaped_ = true;
    Draw();
}

void ActiveGamePlayerInTableUI::OnLeft() {
    left_ = true;
    Draw();
}

void ActiveGamePlayerInTableUI::OnReportPressed() {
    // The table is found by walking up from the row, so a row must stay under the table's window.
    // A table without a report window makes the button do nothing.
    auto* table = gameObject()->GetComponentInParent<ActiveGamePlayersTableUI>();
    if (table == nullptr || !table->reportWindow) {
        return;
    }
    // OpenWindow clears the previous reasons and details, and Setup then names the player. The row
    // passes its own copies, so the report window does not depend on the row afterwards.
    table->reportWindow->OpenWindow();
    table->reportWindow->Setup(name_, platformId_);
    table->CloseWindow();
}

namespace {

// Creates a blank table row and connects its report button; Build calls Init on it immediately and
// records it by player id.
ActiveGamePlayerInTableUI* BuildTableRow(GameObject* parent) {
    GameObject* row = w::Row("Player", parent, 32);
    w::Line(row, 6);
    auto* ui = row->AddComponent<ActiveGamePlayerInTableUI>();
    auto* rank = w::Row("Rank", row, 26, 26)->AddComponent<engine::Image>();
    rank->raycastTarget = false;
    ui->rankImage = Handle<engine::Image>(rank);
    GameObject* name = w::Row("Name", row, 32, 240);
    name->AddComponent<engine::RectMask2D>();
    ui->playerNameText = Handle<engine::Text>(w::Label(name, "", false, 16, engine::TextAnchor::MiddleLeft));
    GameObject* report = w::Row("Report", row, 28, 90);
    w::MakeButton(report, "Report.Button", MenuStyle::ButtonColor, 14);
    ui->reportButton = Handle<GameObject>(report);
    Handle<ActiveGamePlayerInTableUI> self(ui);
    report->GetComponent<engine::Button>()->onClick.AddListener([self] {
        if (self) {
            self->OnReportPressed();
        }
    });
    return ui;
}

} // namespace

// Recreates both columns from the session state, starting with the local player. The id map is
// cleared along with the rows so that later events cannot look up destroyed ones.
void ActiveGamePlayersTableUI::Build() {
    DestroyChildren(prisonersParent.Get());
    DestroyChildren(guardsParent.Get());
    playersInTableUI_.clear();
    const bool ranked = core::GameSessionState::isRanked.load();
    const auto add = [&](int id, core::PlayerRole role, const std::string& name,
                         const std::optional<core::RankedData>& rank,
                         const core::OptionalPlatformId& platformId, bool local) {
        // Here any role other than Prisoner falls to the guards' column, the reverse of the
        // default in the role reveal table.
        GameObject* parent = role == core::PlayerRole::Prisoner ? prisonersParent.Get() : guardsParent.Get();
        if (parent == nullptr) {
            return;
        }
        ActiveGamePlayerInTableUI* row = BuildTableRow(parent);
        row->Init(name, local, rank, platformId);
        // Recorded under the player id so that OnEscaped and OnLeft can find the row. If an id
        // came twice, both rows would be drawn and the later one would receive the updates.
        playersInTableUI_[id] = Handle<ActiveGamePlayerInTableUI>(row);
    };
    add(core::GameSessionState::localPlayerId.load(), core::GameSessionState::localRole,
        core::GameSessionState::localPlayerName,
        ranked ? std::optional<core::RankedData>(core::GameSessionState::localRankedData) : std::nullopt,
        core::OptionalPlatformId{}, true);
    for (const auto& player : core::GameSessionState::GetOtherPlayers()) {
        add(player->playerId, player->role, player->name, player->rankedData, player->platformId, false);
    }
}

// Gives null both for an unknown id and for a row whose handle has become empty, so callers need a
// single check.
ActiveGamePlayerInTableUI* ActiveGamePlayersTableUI::Row(int playerId) const {
    const auto it = playersInTableUI_.find(playerId);
    return it != playersInTableUI_.end() ? it->second.Get() : nullptr;
}

// Ignored before the match has started and for players without a row.
void ActiveGamePlayersTableUI::OnEscaped(int playerId) {
    if (core::GameSessionState::matchStarted) {
        if (auto* row = Row(playerId)) {
            row->OnEscaped();
        }
    }
}

void ActiveGamePlayersTableUI::OnLeft(int playerId) {
    if (core::GameSessionState::matchStarted) {
        if (auto* row = Row(playerId)) {
            row->OnLeft();
        }
    }
}

// ---- Report a player ----

const std::array<const char*, 6>& ReportAPlayerWindow::Reasons() {
    static const std::array<const char*, 6> reasons = {
        "Text Chat Abuse", "Voice Chat Abuse", "Cheating", "Leaving the game", "AFK", "Team Sabotage"};
    return reasons;
}

// Ids reported during this run of the program. The list is shared by all instances of the window
// and is not written to disk, so it starts empty after a restart.
std::vector<std::uint64_t>& ReportAPlayerWindow::ReportedList() {
    static std::vector<std::uint64_t> reported;
    return reported;
}

void ReportAPlayerWindow::Start() {
    // Compares the lengths alone; a difference in order between toggles and reasons would pass
    // unnoticed.
    if (Reasons().size() != reasonToggles.size()) {
        engine::Log::Error("Mismatch length between reasons");
    }
}

// Resets the form so that reasons and text from an earlier report are not sent against another
// player. The values are set without notifying, so no change listeners run.
void ReportAPlayerWindow::OpenWindow() {
    core::UIWindow::OpenWindow();
    for (auto& toggle : reasonToggles) {
        if (toggle) {
            toggle->SetIsOnWithoutNotify(false);
        }
    }
    if (reasonText) {
        reasonText->SetTextWithoutNotify("");
    }
}

// Call this after OpenWindow and before SendReport, which reads the stored name and platform id.
// The raw name is kept for the form, while the title shows an escaped one.
void ReportAPlayerWindow::Setup(const std::string& name, const core::OptionalPlatformId& platformId) {
    name_ = name;
    platformId_ = platformId;
    if (titleText) {
        core::TextLocalizer::SetText(titleText.Get(),
                                     core::TranslationManager::GetTranslation("Report.Title") +
                                         engine::RichText::Escape(name));
    }
}

// Gathers the ticked reasons and the free text, posts them at most once per reported id while that
// id stays on the list, then thanks the player and closes the window.
void ReportAPlayerWindow::SendReport() {
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < reasonToggles.size(); ++i) {
        if (reasonToggles[i] && reasonToggles[i]->isOn()) {
            reasons.emplace_back(Reasons()[i]);
        }
    }
    const std::string details = reasonText ? reasonText->text() : std::string();
    // One reason or some text is enough. With neither, the player sees a red popup and the window
    // stays open to be completed.
    if (reasons.empty() && details.empty()) {
        core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation("Report.MoreInfo"), kRed);
        return;
    }
    std::uint64_t id = 0;
    auto& reported = ReportedList();
    // TryGetPlatformId must run first, because it fills the id that the search then looks for.
    if (platformId_.TryGetPlatformId(id) &&
        std::find(reported.begin(), reported.end(), id) == reported.end()) {
        // Added before the post begins, so another report on the same player is held back while
        // the first is still under way.
        reported.push_back(id);
        engine::Log::Info("good");
        const core::WebFormsConfig config = core::WebFormsConfig::Load();
        const auto& f = config.reportFields;
        std::vector<engine::FormField> fields = {{f.reporterPlatformId, "missing local steam id"},
                                                 {f.reporterName, core::GameSessionState::localPlayerName},
                                                 {f.reportedPlatformId, std::to_string(id)},
                                                 {f.reportedName, name_}};
        // Several reasons become several entries with the same field key. Two ticked boxes, for
        // example, give four identity fields, two reason fields and one details field, seven in
        // all.
        for (const auto& reason : reasons) {
            fields.push_back({f.reason, reason});
        }
        fields.push_back({f.details, details});
        // The callback captures the id by value and reaches the list through the static accessor,
        // so it does not need the window to exist when the result arrives.
        PostWebForm(config.reportPostUrl, fields, [id](const engine::FormPostResult& result) {
            if (result.Succeeded()) {
                return;
            }
            // The player was thanked already; the id comes off the list so a later report still posts.
            engine::Log::Warning("Report post failed: status " + std::to_string(result.status) + " " +
                                 result.error);
            auto& list = ReportedList();
            std::erase(list, id);
        });
    }
    // Shown without waiting for the post to finish; a later failure is only logged and does not
    // reopen the window.
    core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation("Report.Sent"), kGreen);
    CloseWindow();
}

// ---- Builders ----

GameSettingsWindow* BuildGameSettingsWindow(GameObject* parent) {
    GameObject* window = w::Place("GameSettingsWindow", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {620, 560});
    w::Background(window, MenuStyle::Panel);
    auto* editor = window->AddComponent<GameSettingsWindow>();
    GameObject* elements = w::Fill("Elements", window, 16, 16, 16, 70);
    w::Column(elements, 4);
    editor->elementsParent = Handle<GameObject>(elements);
    GameObject* buttons = w::Place("Buttons", window, {0.5f, 0}, {0.5f, 0}, {600, 44}, {0, 12});
    w::Line(buttons, 8);
    Handle<GameSettingsWindow> self(editor);
    // Pairs each button's translation key with the method it runs. The key also serves as the name
    // of the button's row object.
    const std::pair<const char*, void (GameSettingsWindow::*)()> actions[] = {
        {"Lobby.GameSettings.Apply", &GameSettingsWindow::ApplySettings},
        {"Lobby.GameSettings.Reset", &GameSettingsWindow::ResetToOfficialSettings},
        {"Lobby.GameSettings.Save", &GameSettingsWindow::OnSaveButton},
        {"Lobby.GameSettings.Load", &GameSettingsWindow::OnLoadButton},
    };
    for (const auto& [term, action] : actions) {
        engine::Button* button =
            w::MakeButton(w::Row(term, buttons, 44, 140), term, MenuStyle::ButtonColor, 16);
        // The member pointer is copied into the listener, since the array it comes from ends with
        // this function.
        button->onClick.AddListener([self, action = action] {
            if (self) {
                (self.Get()->*action)();
            }
        });
        // The Load button alone is remembered, because OpenWindow has to enable or disable it.
        if (action == &GameSettingsWindow::OnLoadButton) {
            editor->loadButton = Handle<engine::Button>(button);
        }
    }
    window->SetActive(false);
    return editor;
}

// Creates the panel with an empty list; heading, colours and rows appear with the first UpdateUI.
GameSettingsDisplayPanel* BuildGameSettingsDisplayPanel(GameObject* parent) {
    GameObject* panel = w::Place("GameSettingsDisplayPanel", parent, {1, 1}, {1, 1}, {320, 340}, {-10, -10});
    w::Background(panel, MenuStyle::Panel);
    auto* display = panel->AddComponent<GameSettingsDisplayPanel>();
    GameObject* header = w::Place("Header", panel, {0.5f, 1}, {0.5f, 1}, {300, 30}, {0, -6});
    display->hasOfficialSettingsImage = Handle<engine::Image>(w::Background(header, {1, 1, 1, 0.15f}));
    display->hasOfficialSettingsText = Handle<engine::Text>(w::Label(header, "", false, 17));
    GameObject* items = w::Fill("Items", panel, 8, 8, 42, 8);
    w::Column(items, 2);
    display->settingItemsParent = Handle<GameObject>(items);
    return display;
}

// Builds the code label, the copy button and the visibility button. The root starts inactive and
// is shown by Init, once there is a code to display.
InviteCodeUI* BuildInviteCodeUI(GameObject* parent) {
    GameObject* root = w::Place("InviteCode", parent, {0, 1}, {0, 1}, {360, 40}, {10, -10});
    w::Line(root, 8);
    auto* invite = root->AddComponent<InviteCodeUI>();
    GameObject* code = w::Row("Code", root, 40, 220);
    invite->inviteCodeGO = Handle<GameObject>(code);
    invite->inviteCodeText =
        Handle<engine::Text>(w::Label(code, "", false, 18, engine::TextAnchor::MiddleLeft));
    GameObject* copy = w::Row("Copy", root, 36, 60);
    w::MakeButton(copy, "Lobby.CopyCode", MenuStyle::ButtonColor, 14);
    invite->copyToClipboardButton = Handle<GameObject>(copy);
    GameObject* eye = w::Row("Visibility", root, 36, 60);
    Handle<InviteCodeUI> self(invite);
    w::MakeButton(eye, "Lobby.ShowCode", MenuStyle::ButtonColor, 14)->onClick.AddListener([self] {
        if (self) {
            self->ToggleInviteCodeVisibility();
        }
    });
    copy->GetComponent<engine::Button>()->onClick.AddListener([self] {
        if (self) {
            self->CopyCodeToClipboard();
        }
    });
    root->SetActive(false);
    return invite;
}

PreferRoleUI* BuildPreferRoleUI(GameObject* parent) {
    GameObject* root = w::Place("PreferRole", parent, {0, 0}, {0, 0}, {420, 40}, {10, 10});
    w::Line(root, 8);
    auto* prefer = root->AddComponent<PreferRoleUI>();
    auto* group = root->AddComponent<engine::ToggleGroup>();
    // The position in this list is the role's number: it indexes selectionToggles, is cast to
    // PreferredRole and is what gets stored. The three must keep the same order.
    const char* terms[] = {"Lobby.PreferRole.Any", "Lobby.PreferRole.Guard", "Lobby.PreferRole.Prisoner"};
    Handle<PreferRoleUI> self(prefer);
    for (int role = 0; role < 3; ++role) {
        engine::Toggle* toggle = w::MakeToggle(w::Row(terms[role], root, 36, 130), terms[role]);
        toggle->SetGroup(group);
        prefer->selectionToggles[static_cast<std::size_t>(role)] = Handle<engine::Toggle>(toggle);
        toggle->onValueChanged.AddListener([self, role](bool on) {
            // Choosing another role also switches the old toggle off within the group, which
            // raises a change event too. Reacting only to on means one save and one request per
            // choice.
            if (self && on) {
                self->OnSelectedRole(static_cast<core::PreferredRole>(role));
            }
        });
    }
    return prefer;
}

PlayerListUI* BuildPlayerListUI(GameObject* parent) {
    GameObject* root = w::Place("PlayerList", parent, {0, 0.5f}, {0, 0.5f}, {400, 420}, {10, 0});
    w::Background(root, MenuStyle::Panel);
    auto* list = root->AddComponent<PlayerListUI>();
    GameObject* rows = w::Fill("Rows", root, 8, 8, 8, 8);
    w::Column(rows, 4);
    list->playerListParent = Handle<GameObject>(rows);
    return list;
}

// Splits the 560-wide panel into two columns: the guards take 10 to 270 and the prisoners 290 to
// 550, leaving a gap of 20.
PlayerRoleTableUI* BuildPlayerRoleTableUI(GameObject* parent) {
    GameObject* root = w::Place("PlayerRoleTable", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {560, 360});
    w::Background(root, MenuStyle::Panel);
    auto* table = root->AddComponent<PlayerRoleTableUI>();
    GameObject* guards = w::Fill("Guards", root, 10, 290, 10, 10);
    w::Column(guards, 4);
    GameObject* prisoners = w::Fill("Prisoners", root, 290, 10, 10, 10);
    w::Column(prisoners, 4);
    table->guardsTableParent = Handle<GameObject>(guards);
    table->prisonersTableParent = Handle<GameObject>(prisoners);
    return table;
}

ReportAPlayerWindow* BuildReportAPlayerWindow(GameObject* parent) {
    GameObject* window = w::Place("ReportAPlayerWindow", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {480, 470});
    w::Background(window, MenuStyle::Panel);
    auto* report = window->AddComponent<ReportAPlayerWindow>();
    GameObject* column = w::Fill("Column", window, 16, 16, 12, 12);
    w::Column(column, 6);
    report->titleText = Handle<engine::Text>(w::Label(w::Row("Title", column, 36), "", false, 22));
    // One key per toggle, in the order of ReportAPlayerWindow::Reasons(). The loop below is
    // bounded by reasonToggles, so this list must have at least as many entries.
    const char* terms[] = {"Report.Reason.TextChat", "Report.Reason.VoiceChat", "Report.Reason.Cheating",
                           "Report.Reason.Leaving",  "Report.Reason.AFK",       "Report.Reason.Sabotage"};
    for (std::size_t i = 0; i < report->reasonToggles.size(); ++i) {
        report->reasonToggles[i] =
            Handle<engine::Toggle>(w::MakeToggle(w::Row(terms[i], column, 32), terms[i]));
    }
    report->reasonText =
        Handle<engine::InputField>(w::MakeInputField(w::Row("Details", column, 80), "Report.Details"));
    Handle<ReportAPlayerWindow> self(report);
    w::MakeButton(w::Row("Send", column, 42), "Report.Send", MenuStyle::PlayColor)
        ->onClick.AddListener([self] {
            if (self) {
                self->SendReport();
            }
        });
    window->SetActive(false);
    return report;
}

// The report window may be null; the table still works, and its report buttons then do nothing.
// The rows are created later by Build.
ActiveGamePlayersTableUI* BuildActiveGamePlayersTableUI(GameObject* parent, ReportAPlayerWindow* report) {
    GameObject* window = w::Place("ActiveGamePlayersTable", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {760, 420});
    w::Background(window, MenuStyle::Panel);
    auto* table = window->AddComponent<ActiveGamePlayersTableUI>();
    table->reportWindow = Handle<ReportAPlayerWindow>(report);
    GameObject* prisoners = w::Fill("Prisoners", window, 10, 390, 10, 10);
    w::Column(prisoners, 4);
    GameObject* guards = w::Fill("Guards", window, 390, 10, 10, 10);
    w::Column(guards, 4);
    table->prisonersParent = Handle<GameObject>(prisoners);
    table->guardsParent = Handle<GameObject>(guards);
    window->SetActive(false);
    return table;
}

// Registers each panel under its name, with a function that builds it without a parent. It has to
// run before a panel is requested from the registry by name.
void RegisterLobbyTemplates() {
    // The builders return components while the templates hand over the game object. Each
    // registered function captures this helper by value, because the functions outlive this call.
    const auto root = [](engine::Component* component) { return component->gameObject(); };
    engine::TemplateRegistry::Register("GameSettingsWindow",
                                       [root] { return root(BuildGameSettingsWindow(nullptr)); });
    engine::TemplateRegistry::Register("GameSettingsDisplayPanel",
                                       [root] { return root(BuildGameSettingsDisplayPanel(nullptr)); });
    engine::TemplateRegistry::Register("InviteCodeUI", [root] { return root(BuildInviteCodeUI(nullptr)); });
    engine::TemplateRegistry::Register("PreferRoleUI", [root] { return root(BuildPreferRoleUI(nullptr)); });
    engine::TemplateRegistry::Register("PlayerListUI", [root] { return root(BuildPlayerListUI(nullptr)); });
    engine::TemplateRegistry::Register("PlayerRoleTableUI",
                                       [root] { return root(BuildPlayerRoleTableUI(nullptr)); });
    engine::TemplateRegistry::Register("ReportAPlayerWindow",
                                       [root] { return root(BuildReportAPlayerWindow(nullptr)); });
    // A table made from this template has no report window, so one must be assigned to
    // reportWindow before its report buttons have an effect.
    engine::TemplateRegistry::Register(
        "ActiveGamePlayersTableUI", [root] { return root(BuildActiveGamePlayersTableUI(nullptr, nullptr)); });
}

} // namespace ui
