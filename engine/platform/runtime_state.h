#pragma once

#include "engine/base/event.h"
#include "engine/platform/backend.h"
#include "engine/platform/frame_clock.h"
#include "engine/platform/frame_record.h"
#include "engine/platform/input_devices.h"
#include "engine/platform/main_thread_queue.h"
#include "engine/platform/screen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Runtime;
class World;

struct RuntimeOptions {
    // Null: real clocks. Tests pass a ManualClock and drive Step() themselves.
    std::shared_ptr<Clock> clock;
    std::shared_ptr<WallClock> wallClock;
    int screenWidth = 1280;
    int screenHeight = 720;
    // Null: the headless backend.
    std::shared_ptr<Backend> backend;
};

struct ScreenState {
    int width = 1280;
    int height = 720;
    int refreshRate = 60;
    float dpi = 96.0f;
    FullScreenMode mode = FullScreenMode::Windowed;
};

struct AppState {
    bool quitRequested = false;
    bool focused = true;
    bool paused = false;
    bool shutDown = false;
    Event<> quitting;
};

// The state of one runtime that the static facades read and the backend feeds. The runtime owns it
// and declares it before its world, so that it outlives every object and system.
struct RuntimeState {
    // options.backend must be set (the runtime puts the headless one in when none was given).
    explicit RuntimeState(RuntimeOptions options);
    RuntimeState(const RuntimeState&) = delete;
    RuntimeState& operator=(const RuntimeState&) = delete;

    // First, so that it goes last.
    std::shared_ptr<Backend> backend;
    FrameClock frameClock;
    InputDevices devices;
    // Actions handed over from other threads; drained first thing in every frame.
    MainThreadQueue mainThreadQueue;
    // What this frame shows; cleared when each frame begins.
    FrameRecord frame;
    CursorState cursor;
    ScreenState screen;
    AppState app;
    // The runtime and the world this state belongs to.
    Runtime* runtime = nullptr;
    World* world = nullptr;
    // Deliver a change of focus or pause to every active component (the application facade's
    // SetFocused and SetPaused). Set by the world while it lives.
    std::function<void(bool focused)> deliverFocus;
    std::function<void(bool paused)> deliverPause;
    // Draws the UI as last laid out into RGBA pixels of width x height screen points times `scale`:
    // the screenshot when the backend has no frame of its own. Set by the UI system while it lives.
    std::function<void(int width, int height, int scale, std::vector<std::uint8_t>& pixels)> rasterizeUi;

    // The state of the current runtime: the most recently constructed one still alive, or the one
    // whose frame or shutdown is running. World::Current() and Runtime::Current() read it.
    static RuntimeState* Current() { return current_; }
    static void SetCurrent(RuntimeState* state) { current_ = state; }

private:
    inline static RuntimeState* current_ = nullptr;
};

} // namespace engine
