#pragma once

#include "transport/transport_scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace test_support {

// A scheduler on a manual clock: nothing fires until the test advances time, and then every timer
// and posted job due on the way fires in time order, each at its own due time.
class ManualScheduler : public transport::TransportScheduler,
                        public std::enable_shared_from_this<ManualScheduler> {
public:
    static std::shared_ptr<ManualScheduler> Create() {
        return std::shared_ptr<ManualScheduler>(new ManualScheduler());
    }

    std::int64_t NowMs() const override;
    std::shared_ptr<transport::TransportTimer> CreateTimer() override;
    void Post(int delayMs, std::function<void()> work) override;

    // Moves the clock forward by `ms`, firing everything due up to and including the new time.
    void Advance(std::int64_t ms);
    // Advances in 1 ms steps until `done` holds or `limitMs` have passed; true when it held.
    bool AdvanceUntil(const std::function<bool()>& done, std::int64_t limitMs);

private:
    class Timer;
    struct Event {
        std::int64_t due = 0;
        std::uint64_t sequence = 0;
    };
    ManualScheduler() = default;
    std::uint64_t NextSequence();
    // Fires the earliest thing due at or before `limit`; false when there is none.
    bool FireNext(std::int64_t limit);

    mutable std::mutex mutex_;
    std::int64_t now_ = 0;
    std::uint64_t sequence_ = 0;
    std::vector<std::weak_ptr<Timer>> timers_;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> posts_;
};

} // namespace test_support
