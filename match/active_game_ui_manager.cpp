/*
 * Turns match events into changes of the heads-up display: other code reports a start, a
 * selection, a height level or an escape, and the methods here show, hide or refresh the widgets
 * concerned. Widgets and services are looked up at the moment of use, and an absent one is
 * skipped. The selection is not stored here but read from the inventory bar service and the local
 * inventory when needed. The use button's interactable flag is the state shared between a key
 * press, a click and the routine that unlocks it.
 */
#include "match/active_game_ui_manager.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/items_data_provider.h"
#include "core/map_windows_service.h"
#include "core/ui_window.h"
#include "engine/ui/selectable.h"
#include "engine/world/game_object.h"
#include "engine/world/routine.h"
#include "match/game_manager.h"
#include "match/game_ui_manager.h"
#include "match/heads_up_counters.h"
#include "match/hud_elements.h"
#include "match/persistent_notifications.h"
#include "match/pin_points.h"
#include "match/status_displays.h"

namespace match {
namespace {

void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object) {
        object->SetActive(shown);
    }
}

// Takes the handle by value, so the suspended routine holds its own copy while it waits.
engine::Routine UnlockUseButtonLater(engine::Handle<engine::Button> button) {
    co_await engine::WaitRealtime(ActiveGameUIManager::UseItemLockSeconds);
    // Tested after the wait, because the button may have gone during that half second.
    if (button) {
        button->interactable = true;
    }
}

} // namespace

void ActiveGameUIManager::Awake() {
    // An instance that is not the registered singleton must neither touch the widgets nor register
    // a second push-to-talk button.
    if (!IsRegisteredInstance()) {
        return;
    }
    // Item 0 stands for no item, so the use button starts hidden until a usable one is selected.
    OnItemSelected(0);
    SetShown(playersInGameDisplayUI, false);
    engine::Handle<ActiveGameUIManager> self(this);
    pushToTalkRegistration_ = std::make_unique<core::ScopedGameService<server_client::IPushToTalkButton>>(
        this, [self] { return static_cast<bool>(self); });
}

void ActiveGameUIManager::OnDestroy() {
    // Ends the registration at the destroy callback; the component's memory, and with it this
    // member, may be freed only later.
    pushToTalkRegistration_.reset();
}

void ActiveGameUIManager::SetPushToTalkButtonVisible(bool visible) {
    SetShown(pushToTalkUIButton, visible);
}

void ActiveGameUIManager::RefreshPlayersDisplay() {
    if (auto* display = playersInGameDisplayUI
                            ? playersInGameDisplayUI->GetComponent<PlayersInGameDisplayUI>()
                            : nullptr) {
        display->UpdateDisplay();
    }
}

void ActiveGameUIManager::TellVignette(core::HeightLevel level) {
    if (auto* vignette = vignetteEffectUI ? vignetteEffectUI->GetComponent<VignetteEffectUI>() : nullptr) {
        vignette->OnLevelChange(level);
    }
}

void ActiveGameUIManager::OnGameStart(core::PlayerRole role) {
    SetShown(prisonerUI, role == core::PlayerRole::Prisoner);
    SetShown(guardUI, role == core::PlayerRole::Guard);
    // Reads the role from the session state, not from the parameter, so localRole must already be
    // set for a guard's counter to refresh.
    UpdateSearchesLeft();
    if (auto* maps = core::GameServices<core::IMapWindowsService>::Get()) {
        maps->InitMiniMap(role);
    }
    if (auto* bar = core::GameServices<core::IInventoryBarService>::Get()) {
        bar->UpdateUI();
    }
    // The help and the use button start from what is selected when the match begins.
    OnItemSelected(SelectedItem());
    SetShown(playersInGameDisplayUI, true);
    RefreshPlayersDisplay();
    if (vignetteEffectUI) {
        const auto& constants = core::GlobalManager::gameConstants;
        const float scale = role == core::PlayerRole::Prisoner ? constants.UndergroundFogScaleForPrisoners
                                                               : constants.UndergroundFogScaleForGuards;
        vignetteEffectUI->transform()->SetLocalScale({scale, scale, scale});
    }
}

// Switches only activeGameUI; the shown flags set on the other widgets by the methods here are
// left as they are.
void ActiveGameUIManager::SetUIVisibility(bool visible) {
    SetShown(activeGameUI, visible);
}

bool ActiveGameUIManager::CanUseItem(std::uint8_t itemId) {
    if (itemId == 0) {
        return false;
    }
    const core::ItemDefinition* item = core::ItemsDataProvider::FindItem(itemId);
    return item && item->HasProperty(core::ItemProperty::Useable);
}

// Changes whether the button is shown, not whether it is interactable, so selecting another item
// does not lift a running use lock.
void ActiveGameUIManager::OnItemSelected(std::uint8_t itemId) {
    if (useItemButton) {
        useItemButton->gameObject()->SetActive(CanUseItem(itemId));
    }
    if (auto* help =
            itemHelpIndecatorsUI ? itemHelpIndecatorsUI->GetComponent<ItemHelpIndecatorsUI>() : nullptr) {
        help->OnItemSelected(itemId);
    }
}

std::uint8_t ActiveGameUIManager::SelectedSlot() {
    // The inventory bar chooses the slot; without it nothing is selected.
    const auto* bar = core::GameServices<core::IInventoryBarService>::Get();
    return bar != nullptr ? bar->GetSelectedSlot() : core::ItemCollection::NoSlot;
}

std::uint8_t ActiveGameUIManager::SelectedItem() {
    const core::ItemSlot stack = core::GameSessionState::localInventory.GetSlot(SelectedSlot());
    // A missing stack and an empty one both give 0, which CanUseItem refuses.
    return stack && !stack->IsEmpty() ? stack->itemId : 0;
}

void ActiveGameUIManager::OnItemUsePressed() {
    // Without an input manager the use goes ahead; only an existing one can block it.
    if (auto* input = core::InputManager::Instance(); input && !input->MovementInputAllowed()) {
        return;
    }
    // The use key is the left button, so a click on the use button arrives twice: once as the key
    // and once as the button. The button's lock holds for both.
    if (useItemButton && !useItemButton->interactable) {
        return;
    }
    const std::uint8_t item = SelectedItem();
    if (!CanUseItem(item)) {
        return;
    }
    if (auto* game = GameManager::Instance()) {
        game->UseItem(SelectedSlot(), item);
    }
    if (useItemButton) {
        // A press at 10.0 s locks the button until about 10.5 s, so the second arrival of the same
        // click stops at the interactable test above. With no button there is no lock.
        useItemButton->interactable = false;
        StartRoutine(UnlockUseButtonLater(useItemButton));
    }
}

void ActiveGameUIManager::UpdateSearchesLeft() {
    if (core::GameSessionState::localRole != core::PlayerRole::Guard || !searchesLeftUI) {
        return;
    }
    if (auto* counter = searchesLeftUI->GetComponent<SearchesLeftUI>()) {
        counter->UpdateSearchesLeftText();
    }
}

void ActiveGameUIManager::UpdateHeightLevelEffects(core::HeightLevel level) {
    if (auto* pins = PinPointsManager::Instance()) {
        pins->SetPinPointsOfTypeActive(PinPointKind::GuardTask, level == core::HeightLevel::GroundLevel);
        // Runs on every call, whatever the level, so these pins do not come back on returning to
        // the ground.
        pins->RemoveAllPinPointsOfType(PinPointKind::RadioOtherPrisoners);
    }
    TellVignette(level);
    SetShown(miniMap, level == core::HeightLevel::GroundLevel);
}

void ActiveGameUIManager::OnOtherEscaped() {
    RefreshPlayersDisplay();
}

void ActiveGameUIManager::OnPlayerLeft() {
    RefreshPlayersDisplay();
}

void ActiveGameUIManager::OnEscaped() {
    if (auto* buttons = GameUIManager::Instance()) {
        buttons->OnEscaped();
    }
    SetShown(miniMap, false);
    if (auto* notices = PresistentNotificationsUIManager::Instance()) {
        notices->DisableNotifications();
    }
    SetShown(inventoryUI, false);
    SetShown(prisonerUI, false);
    SetShown(escapedUI, true);
    // Called directly because UpdateHeightLevelEffects with GroundLevel would also show the mini
    // map hidden above.
    TellVignette(core::HeightLevel::GroundLevel);
    RefreshPlayersDisplay();
    SetShown(runUIButton, false);
}

void ActiveGameUIManager::OnTimeChanged(int seconds, bool isDay, std::uint8_t day) {
    if (auto* maps = core::GameServices<core::IMapWindowsService>::Get()) {
        maps->OnTimeChanged(isDay);
    }
    if (TimeUI* clock = timeUI ? timeUI->GetComponent<TimeUI>() : nullptr) {
        clock->StartClock(seconds, isDay, day);
    }
}

void ActiveGameUIManager::OpenCraftingWindow() {
    if (auto* windows = core::UIWindowsManager::Instance()) {
        windows->OpenWindow(core::WindowType::Crafting);
    }
}

} // namespace match
