/*
 * Decides whether the local player's role may use an object, and shows it through the object's
 * layer and highlight. SetInteractableRole stores a new role and then moves the object between the
 * two layers, so that the detector's queries find it or miss it.
 */
#include "match/interactable_logic.h"

#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "engine/world/game_object.h"

namespace match {

bool InteractableLogic::CanInteract(InteractableRole role) {
    switch (role) {
    case InteractableRole::Guard:
        return core::GameSessionState::localRole == core::PlayerRole::Guard;
    case InteractableRole::Prisoner:
        return core::GameSessionState::localRole == core::PlayerRole::Prisoner;
    case InteractableRole::Both:
        return true;
    case InteractableRole::None:
        return false;
    }
    // Reached only by a number outside the enumeration, such as 7 cast to the role; it is refused
    // like None.
    engine::Log::Error("Missing Interactable Role");
    return false;
}

void InteractableLogic::UpdateInteractionLayer() {
    gameObject()->SetLayer(CanInteract(interactableRole) ? kInteractableLayer : kNotInteractableLayer);
}

void InteractableLogic::SetInteractableRole(InteractableRole role) {
    interactableRole = role;
    UpdateInteractionLayer();
}

void InteractableLogic::SetInteractionEffect(bool on) {
    // Listeners replace the outline entirely; with neither present the call does nothing.
    if (interactableEffectOverride.ListenerCount() > 0) {
        interactableEffectOverride.Invoke(on);
        return;
    }
    if (engine::Component* highlight = outline.Get()) {
        highlight->SetEnabled(on);
    }
}

void InteractableLogic::Awake() {
    if (interactableType == core::InteractableType::Task && interactableRole != InteractableRole::None) {
        engine::Log::Error(
            "Task interactables must start as interactable by no one and it will be activated by script");
    }
    // The detector puts a Direction object only in the Primary slot, and its sphere pass skips
    // that mode, so such an object cannot be offered on the Secondary button.
    if (interactionSlot == InteractionSlot::Secondary &&
        interactionPointMode == InteractionPointMode::Direction) {
        engine::Log::Error("This is not supported.");
    }
    // A remote avatar's highlight is driven by the avatar itself, which may show it from the start.
    const engine::Component* highlight = outline.Get();
    if (highlight != nullptr && highlight->enabled() && gameObject()->name() != "NonLocalPlayerComponents") {
        engine::Log::Info("outline shouldn't be enabled at start - " + gameObject()->name());
    }
}

} // namespace match
