#pragma once

#include "engine/math.h"

#include <cstdint>

namespace engine {

// Keys of the direct input queries. Values are ours (not any device's codes).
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
    Count
};

enum class MouseButton : std::uint8_t { Left = 0, Right = 1, Middle = 2 };

// Direct keyboard and pointer queries for the current frame. The backend (or a test) injects events
// between frames; they take effect when the next frame begins, so "down this frame" is true for
// exactly one frame even when the key went down and up before it. Main thread only.
class Input {
public:
    static bool GetKey(Key key);
    static bool GetKeyDown(Key key);
    static bool GetKeyUp(Key key);
    static bool AnyKey();
    static bool AnyKeyDown();
    static bool GetMouseButton(MouseButton button);
    static bool GetMouseButtonDown(MouseButton button);
    static bool GetMouseButtonUp(MouseButton button);
    // Pixels from the bottom-left corner of the screen.
    static Vector2 pointerPosition();
    // How far the pointer moved between the previous frame and this one.
    static Vector2 pointerDelta();
    // Scroll this frame (y: up positive).
    static Vector2 scrollDelta();

    // Event injection (backend, tests).
    static void InjectKey(Key key, bool down);
    static void InjectMouseButton(MouseButton button, bool down);
    static void InjectPointerPosition(Vector2 position);
    static void InjectScroll(Vector2 delta);
};

} // namespace engine
