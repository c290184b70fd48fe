#pragma once

#include "engine/platform/runtime_state.h"
#include "engine/world/engine_system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Backend;
class World;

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
    // Declared before the world, so that it outlives every object and system.
    RuntimeState state_;
    std::unique_ptr<World> world_;
    // The live runtimes in creation order, linked through themselves (no list of its own): the
    // newest one still alive is current once the current one ends, whatever order they end in.
    Runtime* older_ = nullptr;
    Runtime* newer_ = nullptr;
};

} // namespace engine
