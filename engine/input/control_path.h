#pragma once

#include "engine/math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class ControlDevice : std::uint8_t { Keyboard = 0, Mouse = 1, Touchscreen = 2 };

enum class ControlKind : std::uint8_t {
    Key = 0,      // a keyboard key (index: the key's value)
    AnyKey = 1,   // any keyboard key
    Button = 2,   // a mouse button (index: the button)
    Position = 3, // pointer or touch position, pixels
    Delta = 4,    // pointer or touch movement this frame, pixels
    Scroll = 5,   // mouse wheel this frame
    Press = 6,    // a touch is down (index: the touch)
};

// One control named by a path such as "<Keyboard>/w", "<Mouse>/delta/x" or
// "<Touchscreen>/touch1/position". Device and control names are matched without regard to case.
// `touch` is the touch index, -1 for the primary (first) touch; `axis` picks a vector's x (0) or y (1),
// -1 for the whole vector.
struct ControlPath {
    ControlDevice device = ControlDevice::Keyboard;
    ControlKind kind = ControlKind::Key;
    int index = 0;
    int touch = -1;
    int axis = -1;

    bool IsVector() const {
        return axis < 0 &&
               (kind == ControlKind::Position || kind == ControlKind::Delta || kind == ControlKind::Scroll);
    }
    friend bool operator==(const ControlPath&, const ControlPath&) = default;
};

// The path's control, or none when the text names no control this engine has.
std::optional<ControlPath> ParseControlPath(std::string_view path);

// The control's current value: buttons and keys read 0 or 1; a vector control read as a float gives
// its length; a float control read as a vector gives (value, 0).
float ReadControlFloat(const ControlPath& control);
Vector2 ReadControlVector(const ControlPath& control);

} // namespace engine
