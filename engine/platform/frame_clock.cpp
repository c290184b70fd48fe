/*
 * Keeps one runtime's frame time: construction takes the starting reading, and each advance turns
 * the clock's movement into unscaled and scaled time.
 */
#include "engine/platform/frame_clock.h"

#include <algorithm>
#include <utility>

namespace engine {

FrameClock::FrameClock(std::shared_ptr<Clock> clock, std::shared_ptr<WallClock> wallClock)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      wallClock_(wallClock ? std::move(wallClock) : std::make_shared<SystemWallClock>()) {
    time_.startClock = clock_->Now();
    time_.lastClock = time_.startClock;
}

void FrameClock::Advance() {
    ++time_.frameCount;
    double now = clock_->Now();
    // A clock that steps back gives a zero step.
    double unscaled = std::max(0.0, now - time_.lastClock);
    time_.lastClock = now;
    time_.unscaledDeltaTime = unscaled;
    time_.unscaledTime += unscaled;
    time_.realtime = now - time_.startClock;
    // With the default cap, a 2 s stall at timeScale 0.5 adds about 0.167 s.
    time_.deltaTime = std::min(unscaled, time_.maximumDeltaTime) * time_.timeScale;
    time_.time += time_.deltaTime;
}

} // namespace engine
