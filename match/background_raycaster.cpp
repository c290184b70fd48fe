/*
 * Builds the stretched, transparent click catcher and passes each click that reaches it on to the
 * `onClick` listeners.
 */
#include "match/background_raycaster.h"

#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"

namespace match {

void BackgroundRaycasterLogic::OnPointerClick(engine::PointerEventData& /*data*/) {
    onClick.Invoke();
}

BackgroundRaycasterLogic* AddBackgroundRaycaster(engine::GameObject* parent) {
    engine::GameObject* object = engine::GameObject::Create("BackgroundRaycaster", parent);
    engine::RectOf(object)->Stretch();
    object->SetAsFirstSibling();
    auto* image = object->AddComponent<engine::Image>();
    // Zero alpha hides the image from the player; `raycastTarget` still makes it receive pointer
    // hits.
    image->color = engine::Color{0.0f, 0.0f, 0.0f, 0.0f};
    image->raycastTarget = true;
    return object->AddComponent<BackgroundRaycasterLogic>();
}

} // namespace match
