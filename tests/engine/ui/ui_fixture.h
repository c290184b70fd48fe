#pragma once

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/ui_system.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"
#include "tests/support/headless_world.h"
#include "tests/support/ui_place.h"

#include <string>

namespace ui_test {

// A headless world with one screen canvas, and helpers to place elements on it in screen pixels.
class UiTest : public test_support::HeadlessWorldTest {
protected:
    UiTest() : pointer([this] { world.Step(); }), keyboard([this] { world.Step(); }) {
        canvasObject = engine::GameObject::Create("Canvas");
        canvas = canvasObject->AddComponent<engine::Canvas>();
    }

    engine::UiSystem& ui() { return *world.engineWorld().Get<engine::UiSystem>(); }

    // An element with its lower-left corner at (x, y) of its parent's lower-left corner.
    static engine::GameObject* Place(const std::string& name, engine::GameObject* parent, float x, float y,
                                     float w, float h) {
        return test_support::PlaceElement(name, parent, x, y, w, h);
    }

    // An element that catches the pointer (an image).
    engine::GameObject* Box(const std::string& name, engine::GameObject* parent, float x, float y, float w,
                            float h, engine::Color color = engine::Color::white()) {
        engine::GameObject* object = Place(name, parent, x, y, w, h);
        object->AddComponent<engine::Image>()->color = color;
        return object;
    }

    static engine::Rect WorldRect(engine::GameObject* object) {
        engine::Canvas::ForceUpdateCanvases();
        return object->GetComponent<engine::RectTransform>()->worldRect();
    }

    engine::GameObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    engine::SyntheticPointer pointer;
    engine::KeyboardTyper keyboard;
};

inline void ExpectRect(const engine::Rect& actual, const engine::Rect& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
    EXPECT_NEAR(actual.width, expected.width, 0.01f) << what;
    EXPECT_NEAR(actual.height, expected.height, 0.01f) << what;
}

} // namespace ui_test
