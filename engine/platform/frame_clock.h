#pragma once

#include "engine/platform/time.h"

#include <memory>

namespace engine {

struct TimeState {
    double startClock = 0.0;
    double lastClock = 0.0;
    double time = 0.0;
    double deltaTime = 0.0;
    double unscaledTime = 0.0;
    double unscaledDeltaTime = 0.0;
    double realtime = 0.0;
    double fixedTime = 0.0;
    double fixedDeltaTime = 0.02;
    double maximumDeltaTime = 1.0 / 3.0;
    bool inFixedStep = false;
    int frameCount = 0;
    double timeScale = 1.0;
    int targetFrameRate = -1;
};

// The frame time of one runtime and the two clocks it is read from. The world advances it once at the
// start of every frame; the fixed steps are counted by the frame loop itself.
class FrameClock {
public:
    // Null clocks: the real ones. Time starts at the clock's present reading.
    FrameClock(std::shared_ptr<Clock> clock, std::shared_ptr<WallClock> wallClock);

    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    Clock& clock() { return *clock_; }
    WallClock& wallClock() { return *wallClock_; }

    // Begins a frame: counts it, then moves the unscaled time by what the clock moved since the last
    // frame and the scaled time by that much (capped at maximumDeltaTime) times timeScale.
    void Advance();

private:
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<WallClock> wallClock_;
    TimeState time_;
};

} // namespace engine
