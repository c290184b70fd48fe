#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/world/singleton.h"
#include "match/interactable_kinds.h"

#include <array>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
} // namespace engine

namespace match {

class InteractableLogic;

// The match's interaction buttons, the general action buttons and the tips. A press of an
// interaction button (key or on-screen) asks the local detector for the slot's target and sends its
// request once the target's animation, if any, has finished; each slot ignores presses while a
// request of its own is still in flight or less than half a second old.
class GameUIManager : public engine::Singleton<GameUIManager> {
public:
    // Real seconds a button stays busy after a press, whatever the animation does.
    static constexpr float InteractionButtonLockSeconds = 0.5f;

    engine::Handle<engine::GameObject> gameUI;
    engine::Handle<engine::GameObject> backgroundRaycaster;
    engine::Handle<engine::GameObject> generalActionButtons;
    // The on-screen stick switch; may be absent.
    engine::Handle<engine::GameObject> joystickEnabler;
    engine::Handle<engine::GameObject> interactionButtonsParent;
    engine::Handle<engine::Button> primaryInteractionButton;
    engine::Handle<engine::Image> primaryInteractionIconImage;
    engine::Handle<engine::GameObject> secondaryInteractionButton;
    engine::Handle<engine::Image> secondaryInteractionIconImage;
    std::string defaultInteractIcon = "InteractIcons/Default";
    // One sprite list per interactable kind, indexed by the sub-kind.
    std::vector<std::vector<std::string>> interactIcons;
    std::string repairIcon = "InteractIcons/Repair";
    engine::Handle<engine::GameObject> staminaUI;
    engine::Handle<engine::GameObject> tipsUI;
    engine::Handle<engine::GameObject> playerListUI;

    // Per slot: presses are ignored while not 0.
    std::array<int, 2> interactionButtonBusy{0, 0};

    void Awake() override;

    void OnInteractionButtonPressed(InteractionSlot slot);
    void OnInteractableChange(InteractableLogic* target, InteractionSlot slot);
    void SetActiveGeneralActionButtons(bool show);
    void OnGameStart();
    void OnEscaped();
    void OnToggleSettingsButton();

    // The sprite of a kind and its sub-kind for the local role; the default icon where the table has
    // no entry.
    std::string InteractIcon(const InteractableLogic& target) const;
    // The sub-kind the icon table is indexed by: a storage box reads differently for a guard, and a
    // prisoner's avatar by the local role and whether that prisoner is wanted.
    static int InteractIconSubKind(const InteractableLogic& target);
    // The default table: every kind's "InteractIcons/<Kind>" sprites and their role and wanted forms.
    static std::vector<std::vector<std::string>> DefaultInteractIcons();
};

} // namespace match
