#pragma once

#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"

#include <string>

namespace test_support {

// A UI element with its lower-left corner at (x, y) of its parent's lower-left corner, w x h pixels.
inline engine::GameObject* PlaceElement(const std::string& name, engine::GameObject* parent, float x, float y,
                                        float w, float h) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    engine::RectTransform* rect = engine::RectOf(object);
    rect->SetAnchors({0, 0}, {0, 0});
    rect->SetPivot({0, 0});
    rect->SetSizeDelta({w, h});
    rect->SetAnchoredPosition({x, y});
    return object;
}

} // namespace test_support
