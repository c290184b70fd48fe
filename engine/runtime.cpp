/*
 * Joins one world to one backend through a shared state: each step pumps backend events into that
 * state, advances the world, then hands the frame record to the backend. Construction links the
 * runtime after the newest live one and makes it current. Destruction ends the world first, then
 * unlinks the runtime and settles which one is current. The run loop repeats steps until a quit, a
 * shutdown or the time limit.
 */
#include "engine/runtime.h"

#include "engine/animation/animator.h"
#include "engine/assets/catalogue.h"
#include "engine/audio/audio_system.h"
#include "engine/headless/headless_backend.h"
#include "engine/input/input_actions.h"
#include "engine/physics/physics_system.h"
#include "engine/render/render_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"
#include "engine/world/dispatch.h"
#include "engine/world/world.h"

namespace engine {

namespace {

// What the backend reports between frames, applied to one world.
class WorldEvents : public BackendEvents {
public:
    explicit WorldEvents(World& world) : world_(world) {}
    InputDevices& devices() override { return world_.state().devices; }
    void FocusChanged(bool focused) override { world_.SetFocused(focused); }
    void PauseChanged(bool paused) override { world_.SetPaused(paused); }
    void QuitRequested() override { world_.state().app.quitRequested = true; }
    void Resized(int width, int height) override {
        // A size with either side at 0 or below is dropped whole, so 0 x 600 leaves both the old
        // width and the old height.
        if (width > 0 && height > 0) {
            world_.state().screen.width = width;
            world_.state().screen.height = height;
        }
    }

private:
    World& world_;
};

RuntimeOptions WithBackend(RuntimeOptions options) {
    if (options.backend == nullptr) {
        options.backend = std::make_shared<HeadlessBackend>();
    }
    return options;
}
} // namespace

Runtime::Runtime(RuntimeOptions options) : state_(WithBackend(std::move(options))) {
    world_ = std::make_unique<World>(state_);
    state_.runtime = this;
    state_.backend->Attach(&state_);
    older_ = Runtime::Current();
    // The current runtime need not be the newest, so walk to the end of the chain before linking.
    while (older_ != nullptr && older_->newer_ != nullptr) {
        older_ = older_->newer_;
    }
    if (older_ != nullptr) {
        older_->newer_ = this;
    }
    RuntimeState::SetCurrent(&state_);
    // The engine systems, in the order their steps run each frame (input actions after the devices,
    // UI events after the actions, ...). Each is constructed as T(World&).
    world_->AddSystem<Catalogue>();
    world_->AddSystem<InputActionSystem>();
    world_->AddSystem<MessageTable>();
    world_->AddSystem<TweenSystem>();
    world_->AddSystem<AudioSystem>();
    world_->AddSystem<PhysicsSystem>();
    world_->AddSystem<AnimationSystem>();
    world_->AddSystem<RenderSystem>();
    world_->AddSystem<UiSystem>();
    world_->AddSystem<EventSystem>();
}

Runtime::~Runtime() {
    // The world must be current while its objects' callbacks run.
    RuntimeState* const wasCurrent = RuntimeState::Current();
    RuntimeState::SetCurrent(&state_);
    // Object callbacks run while world_ still exists, and the backend is detached from state_ only
    // after the world and its systems are gone.
    world_->Shutdown();
    world_.reset();
    state_.backend->Attach(nullptr);
    if (older_ != nullptr) {
        older_->newer_ = newer_;
    }
    if (newer_ != nullptr) {
        newer_->older_ = older_;
    }
    if (wasCurrent != nullptr && wasCurrent != &state_) {
        RuntimeState::SetCurrent(wasCurrent); // another runtime was current: it stays so
        return;
    }
    // With A, B and C created in that order, ending C while it is current makes B current. Ending
    // B while C is current leaves C alone through the return above.
    Runtime* newest = newer_ != nullptr ? newer_ : older_;
    while (newest != nullptr && newest->newer_ != nullptr) {
        newest = newest->newer_;
    }
    RuntimeState::SetCurrent(newest != nullptr ? &newest->state_ : nullptr);
}

Runtime* Runtime::Current() {
    RuntimeState* state = RuntimeState::Current();
    return state != nullptr ? state->runtime : nullptr;
}

void Runtime::Step() {
    if (state_.app.shutDown) {
        return;
    }
    WorldEvents events(*world_);
    state_.backend->PumpEvents(events);
    world_->Step();
    state_.backend->Present(state_.frame);
}

void Runtime::Run(double seconds) {
    Clock& c = state_.frameClock.clock();
    const double start = c.Now();
    while (!state_.app.quitRequested && !state_.app.shutDown) {
        const double frameStart = c.Now();
        Step();
        // Checked after the step, so even a very small positive limit runs one frame.
        if (seconds > 0.0 && c.Now() - start >= seconds) {
            break;
        }
        // Read again each frame, so a changed rate applies at once: 30 gives frames of about 33.3
        // ms, 0 falls back to 60. Counting from frameStart includes the time Step took.
        const int target = state_.frameClock.time().targetFrameRate;
        const int fps = target > 0 ? target : 60;
        c.SleepUntil(frameStart + 1.0 / fps);
    }
}

void Runtime::Shutdown() {
    world_->Shutdown();
}

bool Runtime::isShutDown() const {
    return state_.app.shutDown;
}

FrameHookId Runtime::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    return world_->AddFrameHook(phase, std::move(hook));
}

void Runtime::RemoveFrameHook(FrameHookId id) {
    world_->RemoveFrameHook(id);
}

Clock& Runtime::clock() {
    return state_.frameClock.clock();
}
WallClock& Runtime::wallClock() {
    return state_.frameClock.wallClock();
}
World& Runtime::world() {
    return *world_;
}
Backend& Runtime::backend() {
    return *state_.backend;
}

} // namespace engine
