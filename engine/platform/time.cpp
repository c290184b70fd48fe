/*
 * Answers static time queries by looking up the current runtime's frame clock on each call, so no
 * time state is kept here. Reads use a const reference that falls back to a default TimeState when
 * no runtime is current; setters use a pointer that is null then, and do nothing. Real time since
 * startup and the wall clock bypass the frame's stored values and are read live.
 */
#include "engine/platform/time.h"

#include "engine/platform/runtime_state.h"

#include <thread>

namespace engine {

namespace {
FrameClock* Ambient() {
    RuntimeState* state = RuntimeState::Current();
    return state != nullptr ? &state->frameClock : nullptr;
}
// The fallback is static because a reference to it is returned; an ordinary local would dangle.
const TimeState& State() {
    static const TimeState kIdle{};
    const FrameClock* clock = Ambient();
    return clock != nullptr ? clock->time() : kIdle;
}
TimeState* Mutable() {
    FrameClock* clock = Ambient();
    return clock != nullptr ? &clock->time() : nullptr;
}
} // namespace

double SteadyClock::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepUntil(double t) {
    // `t` must share Now()'s origin. With Now() at 10.0, a target of 10.016 sleeps about 16 ms;
    // one already past returns at once.
    double wait = t - Now();
    if (wait > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

float Time::time() {
    return static_cast<float>(State().time);
}
double Time::timeAsDouble() {
    return State().time;
}
float Time::deltaTime() {
    const TimeState& s = State();
    return static_cast<float>(s.inFixedStep ? s.fixedDeltaTime : s.deltaTime);
}
float Time::unscaledTime() {
    return static_cast<float>(State().unscaledTime);
}
float Time::unscaledDeltaTime() {
    return static_cast<float>(State().unscaledDeltaTime);
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(realtimeSinceStartupAsDouble());
}
double Time::realtimeSinceStartupAsDouble() {
    // Read live from the clock: interface timers measured within a frame must see real time pass.
    FrameClock* clock = Ambient();
    // Subtracting the clock reading taken at start removes the clock's arbitrary origin.
    return clock != nullptr ? clock->clock().Now() - clock->time().startClock : 0.0;
}
float Time::fixedTime() {
    return static_cast<float>(State().fixedTime);
}
float Time::fixedDeltaTime() {
    return static_cast<float>(State().fixedDeltaTime);
}
void Time::SetFixedDeltaTime(float seconds) {
    // Zero or negative steps are ignored and the previous value stays.
    if (TimeState* s = Mutable(); s != nullptr && seconds > 0.0f) {
        s->fixedDeltaTime = seconds;
    }
}
float Time::maximumDeltaTime() {
    return static_cast<float>(State().maximumDeltaTime);
}
void Time::SetMaximumDeltaTime(float seconds) {
    if (TimeState* s = Mutable(); s != nullptr && seconds > 0.0f) {
        s->maximumDeltaTime = seconds;
    }
}
bool Time::inFixedTimeStep() {
    return State().inFixedStep;
}
int Time::frameCount() {
    return State().frameCount;
}
float Time::timeScale() {
    return static_cast<float>(State().timeScale);
}
void Time::SetTimeScale(float scale) {
    if (TimeState* s = Mutable(); s != nullptr) {
        // Unlike the step setters, a negative value is not rejected but stored as 0: -2 stops
        // scaled time.
        s->timeScale = scale < 0.0f ? 0.0f : scale;
    }
}
int Time::targetFrameRate() {
    return State().targetFrameRate;
}
void Time::SetTargetFrameRate(int fps) {
    if (TimeState* s = Mutable(); s != nullptr) {
        s->targetFrameRate = fps;
    }
}
std::chrono::system_clock::time_point Time::Now() {
    FrameClock* clock = Ambient();
    return clock != nullptr ? clock->wallClock().Now() : std::chrono::system_clock::now();
}

} // namespace engine
