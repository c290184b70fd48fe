#pragma once

#include "engine/base/math.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Keys of the keyboard. Values are ours (not any platform's codes).
enum class Key : std::uint16_t {
    None = 0,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Space,
    Return,
    Escape,
    Tab,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Minus,
    Equals,
    Comma,
    Period,
    Slash,
    Backslash,
    Semicolon,
    Quote,
    LeftBracket,
    RightBracket,
    BackQuote,
    CapsLock,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadEnter,
    KeypadPlus,
    KeypadMinus,
    KeypadMultiply,
    KeypadDivide,
    KeypadPeriod,
    Count
};

enum class MouseButton : std::uint8_t { Left = 0, Right = 1, Middle = 2, Forward = 3, Back = 4 };

// One button-like control in the current frame. A press and release between two frames still
// reads as pressed (and released) this frame, while `held` is false.
struct ButtonState {
    bool held = false;
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
};

// Applies queued press/release events to one button when a frame begins.
class ButtonControl {
public:
    const ButtonState& state() const { return state_; }
    void BeginFrame();
    void Queue(bool down) { pending_.push_back(down); }
    // Released at once with no release event; queued events are dropped.
    void Reset();

private:
    ButtonState state_;
    std::vector<bool> pending_;
};

// The value of a control read by path: buttons read 1 while held (and their press/release flags),
// axes read their float, positions and deltas read a 2D vector (its x is also `value`).
struct ControlValue {
    bool isButton = false;
    ButtonState button;
    float value = 0.0f;
    Vector2 vector{};
};

// Every key of the keyboard. The backend (or a test) queues events at any time; they apply when the
// next frame begins. Typed text arrives as UTF-8 pieces separate from the keys, so a text field
// sees what the platform's keyboard layout and composition produced.
class Keyboard {
public:
    void QueueKey(Key key, bool down);
    void QueueText(std::string_view utf8);
    // The text an input method is composing and has not committed yet ("" when none); committed
    // text arrives through QueueText.
    void QueueComposition(std::string_view utf8);

    const ButtonState& key(Key key) const;
    bool anyKeyHeld() const;
    bool anyKeyPressedThisFrame() const;
    // The text typed since the previous frame, in order.
    const std::string& textThisFrame() const { return text_; }
    const std::string& composition() const { return composition_; }

    // Releases every key at once (focus lost: keys held across it must not stay down).
    void Reset();
    void BeginFrame();

    // The key's name in a control path (`<Keyboard>/leftShift`); "" for None and Count.
    static std::string_view ControlName(Key key);
    // The key for a control name, or None.
    static Key KeyFromControlName(std::string_view name);

private:
    std::array<ButtonControl, static_cast<std::size_t>(Key::Count)> keys_{};
    std::string pendingText_;
    std::string text_;
    std::string pendingComposition_;
    std::string composition_;
};

// The pointer device of a desktop: position in screen pixels (origin bottom-left), its movement in
// the frame, the scroll of the frame and five buttons.
class Mouse {
public:
    static constexpr std::size_t kButtons = 5;

    void QueueButton(MouseButton button, bool down);
    void QueuePosition(Vector2 position);
    // Movement that is not a position change (a locked cursor still reports it).
    void QueueMotion(Vector2 delta);
    void QueueScroll(Vector2 delta);

    const ButtonState& button(MouseButton button) const;
    bool anyButtonHeld() const;
    bool anyButtonPressedThisFrame() const;
    Vector2 position() const { return position_; }
    Vector2 delta() const { return delta_; }
    Vector2 scroll() const { return scroll_; }

    void Reset();
    void BeginFrame();

    std::optional<ControlValue> Read(std::string_view control) const;

private:
    std::array<ButtonControl, kButtons> buttons_{};
    Vector2 position_{};
    Vector2 pendingPosition_{};
    Vector2 pendingMotion_{};
    bool positionChanged_ = false;
    Vector2 delta_{};
    Vector2 pendingScroll_{};
    Vector2 scroll_{};
};

enum class TouchPhase : std::uint8_t {
    None = 0,
    Began = 1,
    Moved = 2,
    Stationary = 3,
    Ended = 4,
    Canceled = 5
};

// One finger slot of the touchscreen.
struct TouchState {
    int touchId = 0; // the platform's id of the finger in this slot, 0 when the slot is free
    TouchPhase phase = TouchPhase::None;
    ButtonState press;
    Vector2 position{};
    Vector2 startPosition{};
    Vector2 delta{};
};

// Up to ten fingers. A finger that touches takes the lowest free slot and keeps it until it lifts (the
// slot frees one frame after the lift, so the release is readable); `primaryTouch` is the finger that
// touched while no primary finger was down.
class Touchscreen {
public:
    static constexpr std::size_t kSlots = 10;

    // Begins, moves or ends the finger `touchId` (any non-zero id the platform gives).
    void QueueTouch(int touchId, TouchPhase phase, Vector2 position);

    const TouchState& touch(std::size_t slot) const;
    const TouchState& primaryTouch() const;
    std::size_t activeTouchCount() const;

    void Reset();
    void BeginFrame();

    // Controls "primaryTouch/<c>" and "touch<n>/<c>" with <c> one of press, position, delta,
    // startPosition.
    std::optional<ControlValue> Read(std::string_view control) const;

private:
    struct Pending {
        int touchId;
        TouchPhase phase;
        Vector2 position;
    };
    std::array<TouchState, kSlots> touches_{};
    std::array<ButtonControl, kSlots> presses_{};
    std::vector<Pending> pending_;
    std::size_t primary_ = kSlots; // slot of the primary finger, kSlots when none
    TouchState primaryState_;
};

// The input devices of one runtime, fed by its backend (or a test) and advanced when each frame
// begins, before any engine system reads them.
class InputDevices {
public:
    Keyboard keyboard;
    Mouse mouse;
    Touchscreen touchscreen;

    void BeginFrame();
    // Releases every key, button and finger (focus lost).
    void Reset();

    // Reads a control by its path: "<Keyboard>/w", "<Mouse>/leftButton", "<Mouse>/delta",
    // "<Touchscreen>/touch1/position", "<Pointer>/position" (the mouse, or the primary finger while
    // one is down). Null for an unknown device or control.
    std::optional<ControlValue> Read(std::string_view path) const;
};

} // namespace engine
