/*
 * Registers each canvas with its world's UI system while it is enabled, and walks up the parents
 * to tell a root canvas from a nested one and to learn whether the groups above a control let it
 * be used.
 */
#include "engine/ui/canvas.h"

#include "engine/ui/ui_system.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

namespace engine {

void Canvas::HashState(StateHasher& hash) const {
    hash.Add(sortOrder);
}

// The search starts at the parent, so this canvas cannot find itself; without a parent it is a
// root.
bool Canvas::isRootCanvas() const {
    const GameObject* parent = gameObject() != nullptr ? gameObject()->parent() : nullptr;
    return parent == nullptr || parent->GetComponentInParent<Canvas>() == nullptr;
}

void Canvas::ForceUpdateCanvases() {
    if (UiSystem* ui = UiSystem::Current()) {
        ui->UpdateCanvases();
    }
}

void Canvas::EngineOnEnable() {
    UiComponent::EngineOnEnable();
    if (UiSystem* ui = world() != nullptr ? world()->Get<UiSystem>() : nullptr) {
        ui->RegisterCanvas(this);
    }
}

void Canvas::EngineOnDisable() {
    if (UiSystem* ui = world() != nullptr ? world()->Get<UiSystem>() : nullptr) {
        ui->UnregisterCanvas(this);
    }
}

void CanvasGroup::HashState(StateHasher& hash) const {
    hash.Add(alpha);
    hash.Add(interactable);
    hash.Add(blocksRaycasts);
    hash.Add(ignoreParentGroups);
}

// Checks interactable before ignoreParentGroups, so a group that shuts out the groups above it
// still counts itself.
bool CanvasGroup::AllowsInteraction(const GameObject* object) {
    for (const GameObject* o = object; o != nullptr; o = o->parent()) {
        for (CanvasGroup* group : o->GetComponents<CanvasGroup>()) {
            if (!group->enabled()) {
                continue;
            }
            if (!group->interactable) {
                return false;
            }
            if (group->ignoreParentGroups) {
                return true;
            }
        }
    }
    return true;
}

} // namespace engine
