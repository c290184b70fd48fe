#pragma once

#include <chrono>
#include <memory>
#include <mutex>

namespace secure_transport {

// The steady clock the secure layer reads its handshake and sweep times from, so that tests can
// move time by hand. "Not set" is an empty optional at the users, never a minimum time point.
class ISecureClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~ISecureClock() = default;
    virtual TimePoint Now() const = 0;
};

class SteadySecureClock final : public ISecureClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    static std::shared_ptr<ISecureClock> Shared() {
        static const std::shared_ptr<ISecureClock> clock = std::make_shared<SteadySecureClock>();
        return clock;
    }
};

// A clock that moves only when told to.
class ManualSecureClock final : public ISecureClock {
public:
    TimePoint Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void Advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }

private:
    mutable std::mutex mutex_;
    TimePoint now_ = TimePoint() + std::chrono::hours(1);
};

} // namespace secure_transport
