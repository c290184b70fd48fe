#pragma once

#include "engine/base/event.h"
#include "engine/platform/backend.h"
#include "engine/platform/frame_clock.h"
#include "engine/platform/frame_record.h"
#include "engine/platform/input_devices.h"
#include "engine/platform/main_thread_queue.h"
#include "engine/platform/screen.h"

#include <memory>

namespace engine {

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
};

} // namespace engine
