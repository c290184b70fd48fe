#pragma once

#include <functional>

namespace core {

// The idle kick: while the player is in a public game (lobby included) and gives no input, a red
// warning shows 20 s before the deadline and at the deadline the server is told the player is idle;
// the server decides the kick. Any input, or having escaped as a prisoner, restarts the 120 s.
// Deadlines are in real time since start-up. Main thread only.
class AfkKickTimer {
public:
    static constexpr float KickDelay = 120.0f;
    static constexpr float WarningTime = 20.0f;

    AfkKickTimer();

    void Tick();
    // Deadline = now + the kick delay, warning cleared (on join and on any input).
    void ResetDeadline();
    bool HasInput() const;
    static float GetKickDelay() { return KickDelay; }

    float deadline() const { return deadline_; }
    bool warningShown() const { return warningShown_; }

    // What counts as input this frame: by default the input manager's AnyInput, when it exists.
    std::function<bool()> inputSource;

private:
    float deadline_ = 0.0f;
    bool warningShown_ = false;
};

} // namespace core
