#pragma once

#include <cstdint>

namespace engine {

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

// One engine service that takes part in every frame (input devices, input actions, UI events,
// tweens, audio, physics, ...). A world owns its systems: they are created in a fixed order when the
// runtime starts, their steps run in that order at the matching points of each frame, and they are
// destroyed after every object of the world, so a component may unregister from its system in its
// last callbacks.
//
// A system is constructed as T(World&, args...) by World::AddSystem<T>(args...). Every step runs
// inside the exception barrier.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;

    // After time advanced, before scene operations, the frame-start hooks and the fixed steps.
    virtual void FrameStart() {}
    // After each fixed step's FixedUpdate calls.
    virtual void FixedStep() {}
    // After every Update, before timed calls and routines.
    virtual void Update() {}
    // After every LateUpdate, before end-of-frame routines.
    virtual void LateUpdate() {}
    // After end-of-frame routines, before deferred destroys and before the frame is presented.
    virtual void EndOfFrame() {}
};

} // namespace engine
