#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace transport {

// Milliseconds on a monotonic clock. The reliability logic reads time only through this, so that a
// test can drive it on a manual clock.
class TransportClock {
public:
    virtual ~TransportClock() = default;
    virtual std::int64_t NowMs() const = 0;
};

// A one-shot or periodic timer whose callback runs on its scheduler's thread. Every operation is
// safe from any thread; a schedule replaced or stopped never fires afterwards, even when its wake-up
// was already queued. A callback already running on another thread is not waited for.
class TransportTimer {
public:
    virtual ~TransportTimer() = default;
    // Due `dueMs` from now, then every `periodMs` (0 or less: once). Replaces any earlier schedule.
    virtual void Start(int dueMs, int periodMs, std::function<void()> callback) = 0;
    // Moves the next expiry to `dueMs` from now, keeping period and callback; nothing when stopped.
    virtual void Change(int dueMs) = 0;
    // Ends the schedule and drops the callback (and whatever it holds).
    virtual void Stop() = 0;
};

// Time and timers of one network thread (or of a test's manual clock).
class TransportScheduler : public TransportClock {
public:
    virtual std::shared_ptr<TransportTimer> CreateTimer() = 0;
    // Runs `work` once, `delayMs` from now, on the scheduler's thread.
    virtual void Post(int delayMs, std::function<void()> work) = 0;
};

} // namespace transport
