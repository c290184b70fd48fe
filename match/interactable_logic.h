#pragma once

#include "core/game_enums.h"
#include "engine/base/event.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "match/interactable_kinds.h"

#include <vector>

namespace match {

// What makes a map object usable by a player: its identity and kind for the requests, who may use it
// now, which interaction button it answers to and how the local detector picks it. The server owns
// every rule; this only decides what the client highlights and offers.
class InteractableLogic : public engine::Component {
public:
    // The layer the local detector scans: objects the local role may use live there.
    static constexpr int kInteractableLayer = 3;
    static constexpr int kNotInteractableLayer = 0;

    int interactableId = 0;
    core::InteractableType interactableType = core::InteractableType::Lootable;
    InteractableRole interactableRole = InteractableRole::None;
    InteractionSlot interactionSlot = InteractionSlot::Primary;
    InteractionPointMode interactionPointMode = InteractionPointMode::Position;
    // Between two candidates for one slot, the higher or equal value replaces the current pick.
    int priority = 0;
    bool detectWithoutRequiredItem = false;
    bool checkLineOfSight = true;
    // The highlight: any component whose enabled flag shows it. Must start disabled.
    engine::Handle<engine::Component> outline;
    // When it has listeners it is the highlight instead of the outline.
    engine::Event<bool> interactableEffectOverride;
    // For guard tasks: the first names the mini-game.
    std::vector<core::TaskType> taskTypes;

    // Whether the local role may use an object of that role now.
    static bool CanInteract(InteractableRole role);
    // On the scanned layer when the local role may use it, else on the default layer. Every change of
    // interactableRole is followed by this.
    void UpdateInteractionLayer();
    void SetInteractionEffect(bool on);
    void SetInteractableRole(InteractableRole role);

    // Checks the designer's set-up and logs what is wrong with it.
    void Awake() override;
};

// Marks an object used by touching it, and who may.
class InteractableOnTouch : public engine::Component {
public:
    InteractableRole interactableRole = InteractableRole::Both;
};

} // namespace match
