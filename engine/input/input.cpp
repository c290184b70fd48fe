/*
 * Answers the static Input queries from the keyboard and mouse of the current RuntimeState. The
 * devices are looked up anew on each call and not cached here, so the answers follow whichever
 * runtime is current. With no runtime, queries give released, zero or empty values and injected
 * events are dropped. Injection only queues on the device; the queries read the device's per-frame
 * state.
 */
#include "engine/input/input.h"

#include "engine/platform/runtime_state.h"

namespace engine {

namespace {
// The pointer refers to a member of the current RuntimeState and is owned by it, so callers use it
// at once and do not store it.
InputDevices* Devices() {
    RuntimeState* state = RuntimeState::Current();
    return state != nullptr ? &state->devices : nullptr;
}
const ButtonState& KeyState(Key key) {
    // The function returns a reference, so the fallback must outlive the call; a static,
    // value-initialized state does.
    static const ButtonState kNone{};
    InputDevices* d = Devices();
    return d != nullptr ? d->keyboard.key(key) : kNone;
}
const ButtonState& ButtonOf(MouseButton button) {
    static const ButtonState kNone{};
    InputDevices* d = Devices();
    return d != nullptr ? d->mouse.button(button) : kNone;
}
// Each direction counts once even when both of its keys are held, and opposite directions cancel:
// A with LeftArrow gives -1, A with D gives 0. The result is therefore -1, 0 or 1.
float AxisOf(Key negative, Key negativeAlt, Key positive, Key positiveAlt) {
    float v = 0.0f;
    if (KeyState(positive).held || KeyState(positiveAlt).held) {
        v += 1.0f;
    }
    if (KeyState(negative).held || KeyState(negativeAlt).held) {
        v -= 1.0f;
    }
    return v;
}
// Pointer axes read the movement in pixels scaled down to the classic mouse-look range.
constexpr float kMouseAxisScale = 0.1f;
} // namespace

bool Input::GetKey(Key key) {
    return KeyState(key).held;
}
bool Input::GetKeyDown(Key key) {
    return KeyState(key).pressedThisFrame;
}
bool Input::GetKeyUp(Key key) {
    return KeyState(key).releasedThisFrame;
}
// Mouse buttons count as keys here, and in AnyKeyDown as well.
bool Input::AnyKey() {
    InputDevices* d = Devices();
    return d != nullptr && (d->keyboard.anyKeyHeld() || d->mouse.anyButtonHeld());
}
bool Input::AnyKeyDown() {
    InputDevices* d = Devices();
    return d != nullptr && (d->keyboard.anyKeyPressedThisFrame() || d->mouse.anyButtonPressedThisFrame());
}
bool Input::GetMouseButton(MouseButton button) {
    return ButtonOf(button).held;
}
bool Input::GetMouseButtonDown(MouseButton button) {
    return ButtonOf(button).pressedThisFrame;
}
bool Input::GetMouseButtonUp(MouseButton button) {
    return ButtonOf(button).releasedThisFrame;
}
Vector2 Input::pointerPosition() {
    InputDevices* d = Devices();
    return d != nullptr ? d->mouse.position() : Vector2{};
}
Vector2 Input::pointerDelta() {
    InputDevices* d = Devices();
    return d != nullptr ? d->mouse.delta() : Vector2{};
}
Vector2 Input::scrollDelta() {
    InputDevices* d = Devices();
    return d != nullptr ? d->mouse.scroll() : Vector2{};
}
const std::string& Input::inputString() {
    // Gives the no-runtime case a string to refer to, since a reference to a local would dangle.
    static const std::string kNone;
    InputDevices* d = Devices();
    return d != nullptr ? d->keyboard.textThisFrame() : kNone;
}
const std::string& Input::compositionString() {
    static const std::string kNone;
    InputDevices* d = Devices();
    return d != nullptr ? d->keyboard.composition() : kNone;
}
// Names are matched exactly, including case and the space in "Mouse X". Key axes are not smoothed,
// and mouse axes are scaled frame movement that is not clamped: 25 pixels to the right read as
// about 2.5.
float Input::GetAxis(std::string_view axis) {
    if (axis == "Horizontal") {
        return AxisOf(Key::A, Key::LeftArrow, Key::D, Key::RightArrow);
    }
    if (axis == "Vertical") {
        return AxisOf(Key::S, Key::DownArrow, Key::W, Key::UpArrow);
    }
    if (axis == "Mouse X") {
        return pointerDelta().x * kMouseAxisScale;
    }
    if (axis == "Mouse Y") {
        return pointerDelta().y * kMouseAxisScale;
    }
    if (axis == "Mouse ScrollWheel") {
        // Only vertical scroll is reported; the x component can be read through scrollDelta.
        return scrollDelta().y * kMouseAxisScale;
    }
    return 0.0f;
}
// The event goes into the keyboard's queue, so a GetKey right after this call does not have to
// show it yet. The other injectors follow the same pattern.
void Input::InjectKey(Key key, bool down) {
    if (InputDevices* d = Devices()) {
        d->keyboard.QueueKey(key, down);
    }
}
void Input::InjectText(std::string_view utf8) {
    if (InputDevices* d = Devices()) {
        d->keyboard.QueueText(utf8);
    }
}
void Input::InjectMouseButton(MouseButton button, bool down) {
    if (InputDevices* d = Devices()) {
        d->mouse.QueueButton(button, down);
    }
}
void Input::InjectPointerPosition(Vector2 position) {
    if (InputDevices* d = Devices()) {
        d->mouse.QueuePosition(position);
    }
}
void Input::InjectScroll(Vector2 delta) {
    if (InputDevices* d = Devices()) {
        d->mouse.QueueScroll(delta);
    }
}

} // namespace engine
