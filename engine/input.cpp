#include "engine/input.h"

#include "engine/world.h"

namespace engine {

namespace {
InputState* State() {
    return World::Current() != nullptr ? &World::Current()->input() : nullptr;
}
std::size_t KeyIndex(Key key) {
    auto i = static_cast<std::size_t>(key);
    return i < InputState::kKeys ? i : 0;
}
std::size_t ButtonIndex(MouseButton b) {
    auto i = static_cast<std::size_t>(b);
    return i < InputState::kButtons ? i : 0;
}
} // namespace

bool Input::GetKey(Key key) {
    InputState* s = State();
    return s != nullptr && key != Key::None && s->held[KeyIndex(key)];
}
bool Input::GetKeyDown(Key key) {
    InputState* s = State();
    return s != nullptr && key != Key::None && s->down[KeyIndex(key)];
}
bool Input::GetKeyUp(Key key) {
    InputState* s = State();
    return s != nullptr && key != Key::None && s->up[KeyIndex(key)];
}
bool Input::AnyKey() {
    InputState* s = State();
    if (s == nullptr) {
        return false;
    }
    for (bool h : s->held) {
        if (h) {
            return true;
        }
    }
    for (bool h : s->buttonHeld) {
        if (h) {
            return true;
        }
    }
    return false;
}
bool Input::AnyKeyDown() {
    InputState* s = State();
    if (s == nullptr) {
        return false;
    }
    for (bool d : s->down) {
        if (d) {
            return true;
        }
    }
    for (bool d : s->buttonDown) {
        if (d) {
            return true;
        }
    }
    return false;
}
bool Input::GetMouseButton(MouseButton button) {
    InputState* s = State();
    return s != nullptr && s->buttonHeld[ButtonIndex(button)];
}
bool Input::GetMouseButtonDown(MouseButton button) {
    InputState* s = State();
    return s != nullptr && s->buttonDown[ButtonIndex(button)];
}
bool Input::GetMouseButtonUp(MouseButton button) {
    InputState* s = State();
    return s != nullptr && s->buttonUp[ButtonIndex(button)];
}
Vector2 Input::pointerPosition() {
    InputState* s = State();
    return s != nullptr ? s->framePointer : Vector2{};
}
Vector2 Input::pointerDelta() {
    InputState* s = State();
    return s != nullptr ? s->pointerDelta : Vector2{};
}
Vector2 Input::scrollDelta() {
    InputState* s = State();
    return s != nullptr ? s->scroll : Vector2{};
}
void Input::InjectKey(Key key, bool down) {
    if (InputState* s = State(); s != nullptr && key != Key::None && key != Key::Count) {
        s->pending.push_back({true, KeyIndex(key), down});
    }
}
void Input::InjectMouseButton(MouseButton button, bool down) {
    if (InputState* s = State(); s != nullptr) {
        s->pending.push_back({false, ButtonIndex(button), down});
    }
}
void Input::InjectPointerPosition(Vector2 position) {
    if (InputState* s = State(); s != nullptr) {
        s->pointer = position;
    }
}
void Input::InjectScroll(Vector2 delta) {
    if (InputState* s = State(); s != nullptr) {
        s->pendingScroll += delta;
    }
}

} // namespace engine
