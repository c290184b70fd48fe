/*
 * Turns a press of an interaction button into an action of the local player, and keeps the button
 * icons in step with the targets in reach. OnInteractionButtonPressed is the main path: it checks
 * the input state, the slot's busy count, the target and the items it requires, then hands a
 * continuation to the animations manager. That continuation ends in Interact, which opens the
 * keypad, starts a task or sends a request. The busy counts tie the press, the animation and the
 * lock routine together. The remaining methods show or hide the action buttons, the tips and the
 * pause menu.
 */
#include "match/game_ui_manager.h"

#include "match/status_displays.h"

#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "core/keypad_door_window.h"
#include "core/localized_messages.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/world/game_object.h"
#include "engine/world/routine.h"
#include "match/active_game_ui_manager.h"
#include "match/interactable_logic.h"
#include "match/interaction_detector.h"
#include "match/player_animation.h"
#include "match/tasks_manager.h"
#include "server_client/client_requests_sender.h"

namespace match {
namespace {

// DefaultInteractIcons makes one row for each value from 0 to 21 and then indexes the rows of
// Storage and WithPrisoner directly, so both values must stay below this count.
constexpr int kKindCount = 22;

void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object) {
        object->SetActive(shown);
    }
}

void FreeOne(engine::Handle<GameUIManager> self, InteractionSlot slot) {
    if (self) {
        // The count stops at 0, so giving back one too many cannot leave it negative, which the
        // press check would read as busy.
        int& busy = self->interactionButtonBusy[static_cast<std::size_t>(slot)];
        busy = busy > 0 ? busy - 1 : 0;
    }
}

engine::Routine FreeAfterLock(engine::Handle<GameUIManager> self, InteractionSlot slot) {
    co_await engine::WaitRealtime(GameUIManager::InteractionButtonLockSeconds);
    FreeOne(self, slot);
}

// What a press does once its animation has played: the keypad for a prisoner at a keypad door, the
// request for everything else. Guard tasks start their mini-game in the tasks' own screen.
void Interact(int interactableId, core::InteractableType kind) {
    // A prisoner's press at a keypad door ends here even if the window is not found; no interact
    // request goes out from this branch. A guard at the same door falls through to the request
    // below.
    if (kind == core::InteractableType::KeypadDoor &&
        core::GameSessionState::localRole == core::PlayerRole::Prisoner) {
        auto* windows = core::UIWindowsManager::Instance();
        auto* keypad =
            windows
                ? dynamic_cast<core::KeypadDoorWindowUI*>(windows->GetWindow(core::WindowType::KeypadDoor))
                : nullptr;
        if (keypad) {
            keypad->OpenWindow(interactableId);
        }
        return;
    }
    if (kind == core::InteractableType::Task) {
        if (auto* tasks = TasksManager::Instance()) {
            tasks->StartTask(interactableId);
        } else {
            engine::Log::Verbose("No tasks manager to start task " + std::to_string(interactableId));
        }
        return;
    }
    // The selected slot is read when the request is sent, after any animation, while the id and
    // kind date from the press.
    server_client::ClientRequestsSender::Interact(interactableId, kind, ActiveGameUIManager::SelectedSlot());
}

} // namespace

void GameUIManager::Awake() {
    if (!IsRegisteredInstance()) {
        return;
    }
    // A table filled in before Awake is kept; the defaults only fill an empty one.
    if (interactIcons.empty()) {
        interactIcons = DefaultInteractIcons();
    }
    SetShown(tipsUI, true);
}

std::vector<std::vector<std::string>> GameUIManager::DefaultInteractIcons() {
    std::vector<std::vector<std::string>> icons;
    for (int kind = 0; kind < kKindCount; ++kind) {
        icons.push_back({"InteractIcons/" + core::ToString(static_cast<core::InteractableType>(kind))});
    }
    icons[static_cast<std::size_t>(core::InteractableType::Storage)].push_back("InteractIcons/StorageSearch");
    // The order here must match InteractIconSubKind: 0 is a wanted prisoner seen by a guard, 1 one
    // who is not wanted, 2 what a non-guard sees. Storage likewise has its guard form at 1.
    icons[static_cast<std::size_t>(core::InteractableType::WithPrisoner)] = {
        "InteractIcons/WithPrisonerArrest", "InteractIcons/WithPrisonerSearch", "InteractIcons/WithPrisoner"};
    return icons;
}

int GameUIManager::InteractIconSubKind(const InteractableLogic& target) {
    const bool guard = core::GameSessionState::localRole == core::PlayerRole::Guard;
    switch (target.interactableType) {
    case core::InteractableType::Storage:
        return guard ? 1 : 0;
    case core::InteractableType::WithPrisoner: {
        if (!guard) {
            return 2;
        }
        // For this kind the interactable id is looked up as a player id. A player who is not found
        // counts as not wanted, giving sub-kind 1.
        const auto player = core::GameSessionState::FindPlayer(target.interactableId);
        return player && player->isWanted ? 0 : 1;
    }
    default:
        return 0;
    }
}

std::string GameUIManager::InteractIcon(const InteractableLogic& target) const {
    const auto kind = static_cast<std::size_t>(target.interactableType);
    const auto sub = static_cast<std::size_t>(InteractIconSubKind(target));
    // Both indexes are checked because the table can be replaced: with a single Storage sprite, a
    // guard's sub-kind 1 is out of range and the default icon is used.
    if (kind >= interactIcons.size() || sub >= interactIcons[kind].size()) {
        engine::Log::Error("Missing interact icon " + std::to_string(kind) + " " + std::to_string(sub));
        return defaultInteractIcon;
    }
    return interactIcons[kind][sub];
}

void GameUIManager::OnInteractableChange(InteractableLogic* target, InteractionSlot slot) {
    // The secondary button disappears without a target, while the primary one stays in place,
    // disabled and with the default icon.
    if (slot == InteractionSlot::Secondary) {
        SetShown(secondaryInteractionButton, target != nullptr);
        if (target && secondaryInteractionIconImage) {
            secondaryInteractionIconImage->sprite = InteractIcon(*target);
        }
        return;
    }
    if (primaryInteractionButton) {
        primaryInteractionButton->interactable = target != nullptr;
    }
    if (primaryInteractionIconImage) {
        // Broken walls and vents show the repair icon once their health display exists.
        primaryInteractionIconImage->sprite = target ? InteractIcon(*target) : defaultInteractIcon;
    }
}

void GameUIManager::OnInteractionButtonPressed(InteractionSlot slot) {
    const auto index = static_cast<std::size_t>(slot);
    if (auto* input = core::InputManager::Instance(); input && !input->MovementInputAllowed()) {
        return;
    }
    if (interactionButtonBusy[index] != 0) {
        return;
    }
    auto* detector = LocalPlayerInteractionDetector::Instance();
    InteractableLogic* target = detector ? detector->GetCurrentInteractable(slot) : nullptr;
    if (!target) {
        return;
    }
    // This runs before the busy count is raised, so a refused press leaves the button free for
    // another try at once.
    if (!detector->HasRequiredItemPropertiesToInteract(*target, false)) {
        core::LocalizedMessages::ShowInteractionFailPopup(target->interactableType);
        return;
    }
    // One count for the request, one for the lock; the button is free when both are given back.
    interactionButtonBusy[index] += 2;
    engine::Handle<GameUIManager> self(this);
    // The target may be gone when the animation ends: the request names what was pressed.
    auto continuation = [self, slot, id = target->interactableId, kind = target->interactableType] {
        Interact(id, kind);
        FreeOne(self, slot);
    };
    // A continuation that a newer press replaces never sends; its count still comes back.
    auto replaced = [self, slot] { FreeOne(self, slot); };
    // The count must already be raised here, since the continuation may run at once: FreeOne would
    // stop at 0 and a later +2 would never be fully given back. With no animation the count goes
    // 2, 1, then 0 after half a second; with a two-second animation the lock brings it to 1 and
    // the animation's end to 0.
    if (auto* animations = AnimationsManager::Instance()) {
        animations->PlayInteractionAnimationIfNeeded(target->interactableType, continuation, replaced);
    } else {
        continuation();
    }
    StartRoutine(FreeAfterLock(self, slot));
}

void GameUIManager::SetActiveGeneralActionButtons(bool show) {
    // Hiding is let through in any case; only showing is refused after the local prisoner's
    // escape, so a later general "show" cannot bring the buttons back.
    if (show && core::GameSessionState::HasLocalPrisonerEscaped()) {
        return;
    }
    SetShown(generalActionButtons, show);
    // The stick keeps its place while hidden, so it only stops being drawn.
    if (auto* stick = joystickEnabler ? joystickEnabler->GetComponent<TouchJoystickEnabler>() : nullptr) {
        stick->SetActive(show);
    }
}

void GameUIManager::OnGameStart() {
    SetShown(tipsUI, false);
}

void GameUIManager::OnEscaped() {
    SetShown(generalActionButtons, false);
}

void GameUIManager::OnToggleSettingsButton() {
    if (auto* windows = core::UIWindowsManager::Instance()) {
        if (auto* pause = windows->GetWindow(core::WindowType::PauseMenu)) {
            pause->ToggleWindow();
        }
    }
}

} // namespace match
