/*
 * Lists the games the server reports, lets the player join one, and collects the settings for
 * creating a new one. A refresh clears the list, locks itself for a fixed delay and sends a
 * request; the answer arrives through a shared event target, takes rows from a pool, fills them
 * and puts them in order. Layout then places the rows by index and switches them off, and a check
 * in Update activates those near the view. Joining and creating both pass the main menu's checks
 * first when that menu exists.
 */
#include "ui/game_browser.h"

#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "core/text_localizer.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/base/utf8.h"
#include "engine/platform/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "ui/main_menu_manager.h"
#include "ui/menu_widgets.h"
#include "ui/string_filter_manager.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

// The position is the language value exchanged with the server, so the order matters: index 3 is
// Spanish, both in the create form's dropdown and in a row's label.
constexpr std::array<std::string_view, GameLanguageCount> kLanguageNames = {
    "Any",     "English", "Portuguese", "Spanish", "German",  "Italian",   "French",     "Indonesian",
    "Hebrew",  "Czech",   "Polish",     "Chinese", "Russian", "Ukrainian", "Dutch",      "Swedish",
    "Turkish", "Greek",   "Thai",       "Danish",  "Serbian", "Bulgarian", "Lithuanian", "Korean"};

void SetTerm(engine::Text* text, std::string prefix, std::string term, std::string suffix) {
    if (text == nullptr) {
        return;
    }
    // Rows are reused and filled again, so a LocalizedText added earlier is taken up instead of
    // stacking a second one on the same object.
    auto* localized = text->gameObject()->GetComponent<LocalizedText>();
    if (localized == nullptr) {
        localized = text->gameObject()->AddComponent<LocalizedText>();
    }
    localized->prefix = std::move(prefix);
    localized->suffix = std::move(suffix);
    localized->SetTerm(std::move(term));
}

} // namespace

std::optional<std::string_view> GameLanguageName(std::uint8_t value) {
    if (value >= kLanguageNames.size()) {
        return std::nullopt;
    }
    return kLanguageNames[value];
}

void GameBrowserButton::Init(const core::GameBrowserEntry& entry) {
    gameId_ = entry.gameId;
    if (gameNameText) {
        gameNameText->text = entry.name;
    }
    if (entry.inGame) {
        SetTerm(gameStatusText.Get(), "<color=#FF5445>", "GameState.InGame", "</color>");
    } else {
        SetTerm(gameStatusText.Get(), "<color=#FFF249>", "GameState.Lobby", "</color>");
    }
    if (playerCountText) {
        playerCountText->text = std::to_string(entry.playerCount) + "/" + std::to_string(entry.maxPlayers);
        // A full lobby such as 8/8 turns red; a running game stays white even when full.
        playerCountText->color =
            !entry.inGame && entry.playerCount == entry.maxPlayers ? kRed : engine::Color::white();
    }
    if (gameSettingsText) {
        gameSettingsText->color = entry.hasOfficialSettings ? engine::Color::white() : customSettingsColor;
        SetTerm(gameSettingsText.Get(), "<nobr>",
                entry.hasOfficialSettings ? "Lobby.GameSettings.OfficialSettings"
                                          : "Lobby.GameSettings.CustomSettings",
                "");
    }
    if (languageText) {
        // A language newer than this client has no name here: the number stands for it.
        const auto name = GameLanguageName(entry.language);
        languageText->text = "<nobr>" + (name ? std::string(*name) : std::to_string(entry.language));
    }
    if (mapImage) {
        // Map ids start at 1 and the icons at 0, so map 2 takes icon 1. Map 0 gives index -1, and
        // that or an id past the last icon gives an empty sprite name.
        const int index = static_cast<int>(entry.map) - 1;
        mapImage->sprite = index >= 0 && index < static_cast<int>(mapsIcons.size())
                               ? mapsIcons[static_cast<std::size_t>(index)]
                               : std::string();
    }
}

void GameBrowserButton::OnPress() {
    if (auto* manager = GameBrowserManager::Instance()) {
        manager->TryToJoinGame(gameId_);
    }
}

void GameBrowserManager::Awake() {
    // Only the registered instance may install the shared callback; OnDestroy makes the same test,
    // so a duplicate leaves the real one's callback in place.
    if (!IsRegisteredInstance()) {
        return;
    }
    ClearList();
    engine::Handle<GameBrowserManager> self(this);
    server_client::ServerEventApplier::Targets().addToGamesList =
        [self](const std::vector<core::GameBrowserEntry>& entries) {
            if (self) {
                self->AddToGamesList(entries);
            }
        };
    if (noGamesFoundText) {
        noGamesFoundText->SetActive(false);
    }
    if (loadingGamesText) {
        loadingGamesText->SetActive(false);
    }
}

void GameBrowserManager::OnDestroy() {
    if (IsRegisteredInstance()) {
        server_client::ServerEventApplier::Targets().addToGamesList = nullptr;
    }
}

void GameBrowserManager::Update() {
    // A negative enableAt_ means that no delay is running; EnableRefereshListButton sets it back
    // to -1, so this fires once per refresh.
    if (enableAt_ >= 0.0 && engine::Time::realtimeSinceStartupAsDouble() >= enableAt_) {
        EnableRefereshListButton();
    }
    ShowVisibleRows();
}

// Starts a refresh unless the delay of the last one is still running. The delay depends on the
// clock and not on the answer, so the button comes back even if the server stays silent.
void GameBrowserManager::RequestGameBrowserData() {
    if (!canRefresh_) {
        return;
    }
    canRefresh_ = false;
    ClearList();
    if (refreshListButton) {
        refreshListButton->interactable = false;
    }
    enableAt_ = engine::Time::realtimeSinceStartupAsDouble() + RefreshDelaySeconds;
    if (loadingGamesText) {
        loadingGamesText->SetActive(true);
    }
    if (noGamesFoundText) {
        noGamesFoundText->SetActive(false);
    }
    server_client::ClientRequestsSender::RequestGameBrowserData();
}

void GameBrowserManager::EnableRefereshListButton() {
    enableAt_ = -1.0;
    canRefresh_ = true;
    if (refreshListButton) {
        refreshListButton->interactable = true;
    }
}

// Hands out the next pooled row. The first shown_ entries of the pool are in use and the rest are
// free, so ClearList can free them all by setting shown_ to 0.
GameBrowserButton* GameBrowserManager::TakeRow() {
    // Rows not shown wait in the pool for the next answer.
    if (shown_ < pool_.size() && pool_[shown_]) {
        return pool_[shown_++].Get();
    }
    if (!gameBrowserButtonTemplate || !serverListParent) {
        return nullptr;
    }
    GameBrowserButton* row = gameBrowserButtonTemplate(serverListParent->gameObject());
    if (row == nullptr) {
        return nullptr;
    }
    // The row is tied to the top edge and spans the list's width, which is what the zero width and
    // negative y offsets in RebuildLayout rely on.
    engine::RectTransform* rect = engine::RectOf(row->gameObject());
    rect->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    rect->SetPivot({0.5f, 1.0f});
    // The slot at shown_ is missing or its row is gone; cutting the pool there makes the new row
    // land at index shown_.
    pool_.resize(shown_);
    pool_.emplace_back(row);
    ++shown_;
    return row;
}

void GameBrowserManager::AddToGamesList(const std::vector<core::GameBrowserEntry>& entries) {
    // Each lobby game moves to the top as it comes, so the last received lobby game stands first;
    // running games follow in the order received, after whatever rows already stand.
    std::vector<engine::Handle<GameBrowserButton>> lobby;
    std::vector<engine::Handle<GameBrowserButton>> running;
    for (const auto& entry : entries) {
        GameBrowserButton* row = TakeRow();
        if (row == nullptr) {
            continue;
        }
        row->Init(entry);
        (entry.inGame ? running : lobby).emplace_back(row);
    }
    // Reversing the lobby games puts the last received on top. With X already listed, the answer A
    // (lobby), B (running), C (lobby), D (running) gives C, A, X, B, D.
    std::vector<engine::Handle<GameBrowserButton>> order(lobby.rbegin(), lobby.rend());
    order.insert(order.end(), order_.begin(), order_.end());
    order.insert(order.end(), running.begin(), running.end());
    order_ = std::move(order);
    if (noGamesFoundText) {
        noGamesFoundText->SetActive(order_.empty());
    }
    // Layout comes first because it sets the list's height, then the scroll position, and then the
    // visible rows, which are worked out from the position of the list.
    RebuildLayout();
    if (scrollRect) {
        scrollRect->SetVerticalNormalizedPosition(1.0f);
    }
    ShowVisibleRows();
    if (loadingGamesText) {
        loadingGamesText->SetActive(false);
    }
}

void GameBrowserManager::RebuildLayout() {
    if (!serverListParent) {
        return;
    }
    // One pass: every row has the same height, so its place follows from its index; the list's
    // height grows to hold them all.
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i]) {
            engine::RectTransform* rect = engine::RectOf(order_[i]->gameObject());
            rect->SetSizeDelta({0.0f, RowHeight});
            // Row i hangs i pitches below the top, so y is negative: with a pitch of 50, row 3
            // would stand at -150.
            rect->SetAnchoredPosition({0.0f, -static_cast<float>(i) * RowPitch});
        }
    }
    engine::RectTransform* content = serverListParent.Get();
    const float height = static_cast<float>(order_.size()) * RowPitch;
    if (height > content->rect().height) {
        content->SetSizeDelta({0.0f, height});
    }
    // The empty range matches the rows, which are all switched off below, so the next
    // ShowVisibleRows does not take its early return and activates the ones in view.
    visibleFirst_ = visibleLast_ = 0;
    for (const auto& row : order_) {
        if (row) {
            row->gameObject()->SetActive(false);
        }
    }
}

void GameBrowserManager::ShowVisibleRows() {
    if (!serverListParent || order_.empty()) {
        return;
    }
    // The rows inside the view (and one beyond each edge) are active; the others are neither laid
    // out nor drawn.
    engine::RectTransform* content = serverListParent.Get();
    const float top = std::max(0.0f, content->anchoredPosition().y);
    float viewHeight = content->rect().height;
    if (scrollRect && scrollRect->viewport) {
        viewHeight = scrollRect->viewport->rect().height;
    }
    // Counted in pitches, a view that starts at 2.5 and is 4 high gives first = 2 - 1 = 1 and last
    // = 7 + 1 = 8. The end is exclusive, so rows 1 to 7 are active.
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(top / RowPitch) - 1.0f));
    const std::size_t last =
        std::min(order_.size(), static_cast<std::size_t>(std::ceil((top + viewHeight) / RowPitch)) + 1);
    if (first == visibleFirst_ && last == visibleLast_) {
        return;
    }
    for (std::size_t i = visibleFirst_; i < visibleLast_ && i < order_.size(); ++i) {
        if ((i < first || i >= last) && order_[i]) {
            order_[i]->gameObject()->SetActive(false);
        }
    }
    for (std::size_t i = first; i < last; ++i) {
        if (order_[i]) {
            order_[i]->gameObject()->SetActive(true);
        }
    }
    visibleFirst_ = first;
    visibleLast_ = last;
}

void GameBrowserManager::TryToJoinGame(std::int32_t gameId) {
    auto* menu = MainMenuManager::Instance();
    if (menu != nullptr && !menu->CanJoinRoomChecks(core::LeavePenaltyLocation::Normal)) {
        return;
    }
    server_client::ClientRequestsSender::JoinGameWithId(gameId);
}

// Rows are hidden and kept in the pool, not destroyed, so the next answer can fill them again.
void GameBrowserManager::ClearList() {
    for (const auto& row : order_) {
        if (row) {
            row->gameObject()->SetActive(false);
        }
    }
    order_.clear();
    shown_ = 0;
    visibleFirst_ = visibleLast_ = 0;
}

std::vector<GameBrowserButton*> GameBrowserManager::Rows() const {
    std::vector<GameBrowserButton*> rows;
    for (const auto& row : order_) {
        if (row) {
            rows.push_back(row.Get());
        }
    }
    return rows;
}

void CreateGameUI::Start() {
    if (gameNameInputField) {
        gameNameInputField->characterLimit = core::GlobalManager::gameConstants.GameNameMaxLength;
    }
    SetDefaultGameName();
    if (languageDropDown) {
        languageDropDown->ClearOptions();
        std::vector<std::string> names(kLanguageNames.begin(), kLanguageNames.end());
        languageDropDown->AddOptions(names);
    }
}

void CreateGameUI::SetDefaultGameName() {
    if (gameNameInputField) {
        gameNameInputField->SetText(core::LocalSaveStorage::LoadPlayerName() +
                                    core::TranslationManager::GetTranslation("CreateGame.DefaultNameSuffix"));
    }
}

void CreateGameUI::SetExploreModeToggle(bool on) {
    if (exploreModeToggle) {
        exploreModeToggle->SetIsOn(on);
    }
}

bool CreateGameUI::IsGameNameValid(const std::string& name) const {
    auto* filter = StringFilterManager::Instance();
    if (filter != nullptr && !filter->IsAllowed(name)) {
        core::GlobalManager::ShowPopup(
            core::TranslationManager::GetTranslation("Popup.Notification.Error.GameName"), kRed);
        return false;
    }
    const int minimum = core::GlobalManager::gameConstants.GameNameMinLength;
    // A negative minimum counts as 0; cast straight to size_t it would become a huge number and
    // refuse every name.
    if (engine::Utf16Length(name) < static_cast<std::size_t>(std::max(minimum, 0))) {
        core::GlobalManager::ShowPopup(
            core::TranslationManager::GetTranslation("Popup.Notification.Error.GameNameShort"), kRed);
        return false;
    }
    return true;
}

void CreateGameUI::CreateGame() {
    auto* menu = MainMenuManager::Instance();
    if (menu != nullptr && !menu->CanJoinRoomChecks(core::LeavePenaltyLocation::Normal)) {
        return;
    }
    const std::string name = gameNameInputField ? gameNameInputField->text() : std::string();
    if (!IsGameNameValid(name)) {
        return;
    }
    int map = 1;
    if (mapSelectionToggleGroup) {
        const auto& toggles = mapSelectionToggleGroup->children();
        for (std::size_t i = 0; i < toggles.size(); ++i) {
            // The position among the children decides the map, counting from 1: the second child's
            // toggle gives map 2. Children without a Toggle still take up a number, the first
            // toggle that is on wins, and with none on the map stays 1.
            auto* toggle = toggles[i]->GetComponent<engine::Toggle>();
            if (toggle != nullptr && toggle->isOn()) {
                map = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    if (map < 1 || map > 3) {
        engine::Log::Error("Missing Map " + std::to_string(map));
        return;
    }
    // A missing toggle counts as off, and a missing dropdown as language 0, which is Any.
    server_client::ClientRequestsSender::CreateGame(
        name, gameCreateIsPrivateToggle && gameCreateIsPrivateToggle->isOn(),
        exploreModeToggle && exploreModeToggle->isOn(),
        static_cast<std::uint8_t>(languageDropDown ? languageDropDown->value() : 0),
        static_cast<core::MapId>(map));
}

} // namespace ui
