#include "engine/runtime.h"

#include "engine/world.h"

namespace engine {

namespace {
Runtime* g_current = nullptr;
}

Runtime::Runtime(RuntimeOptions options) : world_(std::make_unique<World>(std::move(options))) {
    previous_ = g_current;
    g_current = this;
    World::SetCurrent(world_.get());
}

Runtime::~Runtime() {
    // The world must be current while its objects' callbacks run.
    World::SetCurrent(world_.get());
    world_->Shutdown();
    world_.reset();
    g_current = previous_;
    World::SetCurrent(previous_ != nullptr ? &previous_->world() : nullptr);
}

Runtime* Runtime::Current() {
    return g_current;
}

void Runtime::Step() {
    world_->Step();
}

void Runtime::Run(double seconds) {
    Clock& c = world_->clock();
    const double start = c.Now();
    while (!world_->app().quitRequested && !world_->app().shutDown) {
        const double frameStart = c.Now();
        Step();
        if (seconds > 0.0 && c.Now() - start >= seconds) {
            break;
        }
        const int fps = world_->time().targetFrameRate > 0 ? world_->time().targetFrameRate : 60;
        c.SleepUntil(frameStart + 1.0 / fps);
    }
}

void Runtime::Shutdown() {
    world_->Shutdown();
}

bool Runtime::isShutDown() const {
    return world_->app().shutDown;
}

FrameHookId Runtime::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    return world_->AddFrameHook(phase, std::move(hook));
}

void Runtime::RemoveFrameHook(FrameHookId id) {
    world_->RemoveFrameHook(id);
}

Clock& Runtime::clock() {
    return world_->clock();
}
WallClock& Runtime::wallClock() {
    return world_->wallClock();
}
World& Runtime::world() {
    return *world_;
}

} // namespace engine
