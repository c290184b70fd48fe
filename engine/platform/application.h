#pragma once

#include "engine/base/event.h"

namespace engine {

// The application as a whole: quit requests, focus and pause. The runtime delivers OnApplicationQuit
// to every awake component exactly once when it shuts down, and focus/pause changes to every active
// component. Main thread only.
class Application {
public:
    // Asks the frame loop to end after the current frame.
    static void Quit();
    static bool isQuitRequested();
    static bool isFocused();
    static bool isPaused();
    // Backend notifications; each change is delivered to the components.
    static void SetFocused(bool focused);
    static void SetPaused(bool paused);
    // Raised once, before the components' OnApplicationQuit.
    static Event<>& quitting();
};

} // namespace engine
