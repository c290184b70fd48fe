#pragma once

#include "engine/base/math.h"
#include "engine/platform/input_devices.h"

#include <string>
#include <string_view>

namespace engine {

// Direct keyboard and pointer queries for the current frame, read from the current runtime's input
// devices. The backend (or a test) queues events between frames; they take effect when the next frame
// begins, so "down this frame" is true for exactly one frame even when the key went down and up
// before it. Main thread only.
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
    // The text typed since the previous frame (UTF-8).
    static const std::string& inputString();
    // What an input method is composing and has not committed ("" when nothing is).
    static const std::string& compositionString();
    // The classic axes: "Horizontal" (a/d, arrows) and "Vertical" (s/w, arrows) read -1, 0 or 1;
    // "Mouse X", "Mouse Y" and "Mouse ScrollWheel" read the frame's movement; others read 0.
    static float GetAxis(std::string_view axis);

    // Event injection (backend, tests).
    static void InjectKey(Key key, bool down);
    static void InjectText(std::string_view utf8);
    static void InjectMouseButton(MouseButton button, bool down);
    static void InjectPointerPosition(Vector2 position);
    static void InjectScroll(Vector2 delta);
};

} // namespace engine
