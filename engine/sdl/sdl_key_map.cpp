/*
 * Translates SDL key positions and mouse button numbers into the engine's own names. Runs of keys
 * that are consecutive on both sides are mapped by arithmetic, and the rest are looked up in a
 * table. Nothing here keeps state, and input with no counterpart is reported to the caller as
 * Key::None or false.
 */
#include "engine/sdl/sdl_key_map.h"

#include <array>
#include <utility>

namespace engine {

namespace {

// Keys outside the letter, digit, function and keypad digit runs. A key missing from here and from
// those runs comes out as Key::None.
constexpr std::pair<SDL_Scancode, Key> kOthers[] = {
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_RETURN, Key::Return},
    {SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_INSERT, Key::Insert},
    {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_PAGEUP, Key::PageUp},
    {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    {SDL_SCANCODE_UP, Key::UpArrow},
    {SDL_SCANCODE_DOWN, Key::DownArrow},
    {SDL_SCANCODE_LEFT, Key::LeftArrow},
    {SDL_SCANCODE_RIGHT, Key::RightArrow},
    {SDL_SCANCODE_LSHIFT, Key::LeftShift},
    {SDL_SCANCODE_RSHIFT, Key::RightShift},
    {SDL_SCANCODE_LCTRL, Key::LeftControl},
    {SDL_SCANCODE_RCTRL, Key::RightControl},
    {SDL_SCANCODE_LALT, Key::LeftAlt},
    {SDL_SCANCODE_RALT, Key::RightAlt},
    {SDL_SCANCODE_MINUS, Key::Minus},
    {SDL_SCANCODE_EQUALS, Key::Equals},
    {SDL_SCANCODE_COMMA, Key::Comma},
    {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_SLASH, Key::Slash},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, Key::Quote},
    {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
    {SDL_SCANCODE_GRAVE, Key::BackQuote},
    {SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
    {SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
    {SDL_SCANCODE_KP_PLUS, Key::KeypadPlus},
    {SDL_SCANCODE_KP_MINUS, Key::KeypadMinus},
    {SDL_SCANCODE_KP_MULTIPLY, Key::KeypadMultiply},
    {SDL_SCANCODE_KP_DIVIDE, Key::KeypadDivide},
    {SDL_SCANCODE_KP_PERIOD, Key::KeypadPeriod},
};

// Correct only while the Key values of a run stay consecutive and in SDL's order; inserting a name
// inside a run would shift every key after it.
Key Offset(Key first, int by) {
    return static_cast<Key>(static_cast<int>(first) + by);
}

} // namespace

// For example, SDL_SCANCODE_C is 2 past SDL_SCANCODE_A, so it gives the value 2 past Key::A.
Key KeyFromScancode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        return Offset(Key::A, s - SDL_SCANCODE_A);
    }
    // SDL orders the digit row 1..9 then 0.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) {
        return Offset(Key::Alpha1, s - SDL_SCANCODE_1);
    }
    // Zero comes after nine in SDL's order, so it cannot share the offset from Alpha1.
    if (s == SDL_SCANCODE_0) {
        return Key::Alpha0;
    }
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) {
        return Offset(Key::F1, s - SDL_SCANCODE_F1);
    }
    // The keypad digits have the same order, with zero last, and are kept apart from the digit
    // row.
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) {
        return Offset(Key::Keypad1, s - SDL_SCANCODE_KP_1);
    }
    if (s == SDL_SCANCODE_KP_0) {
        return Key::Keypad0;
    }
    // A plain scan is enough for a table this short; each scan code appears once, so the order of
    // entries does not matter.
    for (const auto& [scancode, key] : kOthers) {
        if (scancode == s) {
            return key;
        }
    }
    return Key::None;
}

// Writes to out only when it returns true; otherwise the caller's value stays as it was.
bool MouseButtonFromSdl(Uint8 button, MouseButton& out) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        out = MouseButton::Left;
        return true;
    case SDL_BUTTON_RIGHT:
        out = MouseButton::Right;
        return true;
    case SDL_BUTTON_MIDDLE:
        out = MouseButton::Middle;
        return true;
    // The two side buttons become Back and Forward.
    case SDL_BUTTON_X1:
        out = MouseButton::Back;
        return true;
    case SDL_BUTTON_X2:
        out = MouseButton::Forward;
        return true;
    default:
        return false;
    }
}

} // namespace engine
