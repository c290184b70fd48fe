#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace engine {

// Monotonic seconds source of the frame loop. SteadyClock is the real one; tests use ManualClock.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary, fixed origin; never decreases.
    virtual double Now() = 0;
    // Blocks (or, for a manual clock, jumps) until Now() >= t.
    virtual void SleepUntil(double t) = 0;
};

class SteadyClock : public Clock {
public:
    double Now() override;
    void SleepUntil(double t) override;
};

// A clock that only moves when told (by the test thread); reads are safe from any thread.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    double Now() override { return now_.load(); }
    void SleepUntil(double t) override {
        if (t > now_.load()) {
            now_.store(t);
        }
    }
    void Advance(double seconds) {
        if (seconds > 0.0) {
            now_.store(now_.load() + seconds);
        }
    }

private:
    std::atomic<double> now_;
};

// The local wall clock ("now" for dates and stored UTC times); injectable for tests.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::chrono::system_clock::time_point Now() = 0;
};

class SystemWallClock : public WallClock {
public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
};

class ManualWallClock : public WallClock {
public:
    explicit ManualWallClock(std::chrono::system_clock::time_point start = {}) : now_(start) {}
    std::chrono::system_clock::time_point Now() override { return now_; }
    void Set(std::chrono::system_clock::time_point t) { now_ = t; }
    void Advance(std::chrono::system_clock::duration d) { now_ += d; }

private:
    std::chrono::system_clock::time_point now_;
};

// Frame time of the running engine (main thread). Scaled values follow timeScale; the scaled delta of
// one frame is capped at maximumDeltaTime, which also bounds the fixed-step catch-up. Inside
// FixedUpdate, deltaTime() reads fixedDeltaTime().
class Time {
public:
    static float time();
    static double timeAsDouble();
    static float deltaTime();
    static float unscaledTime();
    static float unscaledDeltaTime();
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static float fixedTime();
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    static bool inFixedTimeStep();
    // Frames begun so far; the first Step is frame 1.
    static int frameCount();
    static float timeScale();
    static void SetTimeScale(float scale);
    // Frames per second the runtime aims at; <= 0 means the backend's default.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    // Local wall-clock now.
    static std::chrono::system_clock::time_point Now();
};

} // namespace engine
