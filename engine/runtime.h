#pragma once

#include "engine/platform/time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Backend;
class World;

// Where an engine system (physics, tweens, the UI event system, ...) hooks into the frame. Hooks of a
// phase run after the components of that phase, in the order they were added.
enum class FramePhase : std::uint8_t {
    FrameStart = 0, // after time, input and scene operations advanced; before the fixed steps
    FixedStep = 1,  // after each fixed step's FixedUpdate calls
    Update = 2,     // after every Update, before timed calls and routines
    LateUpdate = 3, // after every LateUpdate, before end-of-frame routines
    EndOfFrame = 4, // after end-of-frame routines, before deferred destroys
};

using FrameHookId = std::uint64_t;

struct RuntimeOptions {
    // Null: real clocks. Tests pass a ManualClock and drive Step() themselves.
    std::shared_ptr<Clock> clock;
    std::shared_ptr<WallClock> wallClock;
    int screenWidth = 1280;
    int screenHeight = 720;
    // Null: the headless backend.
    std::shared_ptr<Backend> backend;
};

// The headless engine: owns the scenes, objects, templates, time, input and screen state, and runs
// the frame loop. One runtime is current at a time (the most recently constructed one still alive);
// the static engine facades (GameObject, SceneManager, Time, Input, Screen, Application) act on it.
//
// One frame (Step): the backend pumps its events into the input devices; then time advances, the
// main-thread queue drains, the devices take their events, scene operations advance, the systems'
// FrameStart and the FrameStart hooks run; the fixed steps due (FixedUpdate, systems, hooks); Update
// (systems, hooks); timed calls; routines waiting for the next frame, time, predicates, operations or
// routines; LateUpdate (systems, hooks); end-of-frame routines; EndOfFrame (systems, hooks); deferred
// destroys. Then the backend presents the frame record.
//
// The runtime creates the engine systems in one fixed order when it starts (see Runtime::Runtime).
class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The current runtime, or null.
    static Runtime* Current();

    void Step();
    // Runs frames until `seconds` of clock time have passed (<= 0: no limit) or a quit is requested,
    // pacing frames at the target frame rate (60 when unset). Shutdown (or the destructor) follows.
    void Run(double seconds);
    // Delivers OnApplicationQuit once (first call only) and destroys every object with its callbacks.
    void Shutdown();
    bool isShutDown() const;

    FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(FrameHookId id);

    Clock& clock();
    WallClock& wallClock();
    World& world();
    Backend& backend();

private:
    std::unique_ptr<World> world_;
    Runtime* previous_ = nullptr;
};

} // namespace engine
