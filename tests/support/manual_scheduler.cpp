/*
 * Plays timers and posted jobs on a clock that moves only when the test advances it. `Advance`
 * fires the earliest due item again and again, setting the clock to that item's time before its
 * code runs, and ends on the target time. Timers and jobs take their sequence numbers from one
 * counter, so items due at the same millisecond run in the order they were armed or posted.
 * Callbacks run with no lock held and may arm, stop or post more work.
 */
#include "tests/support/manual_scheduler.h"

#include <algorithm>

namespace test_support {

// Keeps its own due time, which the scheduler polls with `Next`. `Arm` takes the scheduler's mutex
// while the timer's is held, so the scheduler must never call a timer with its own mutex held.
class ManualScheduler::Timer : public transport::TransportTimer {
public:
    explicit Timer(std::weak_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}

    void Start(int dueMs, int periodMs, std::function<void()> callback) override {
        auto scheduler = scheduler_.lock();
        std::lock_guard lock(mutex_);
        // Shared, so that `Fire` keeps the callback alive while it runs, even if it stops or
        // restarts this very timer.
        callback_ = std::make_shared<std::function<void()>>(std::move(callback));
        periodMs_ = periodMs;
        Arm(*scheduler, dueMs);
    }
    void Change(int dueMs) override {
        auto scheduler = scheduler_.lock();
        std::lock_guard lock(mutex_);
        // A timer that was stopped or never started has no callback and stays unarmed.
        if (callback_) {
            Arm(*scheduler, dueMs);
        }
    }
    void Stop() override {
        std::lock_guard lock(mutex_);
        callback_.reset();
        due_ = -1;
    }

    // The next due time and its sequence, or false when not armed.
    bool Next(Event& event) const {
        std::lock_guard lock(mutex_);
        if (!callback_ || due_ < 0) {
            return false;
        }
        event = {due_, sequence_};
        return true;
    }

    void Fire(ManualScheduler& scheduler) {
        std::shared_ptr<std::function<void()>> callback;
        {
            std::lock_guard lock(mutex_);
            callback = callback_;
            // Armed again before the callback runs, so a `Change` or `Stop` made in it has the
            // last word. The clock stands at the due time, so a period of 100 fires at 100, 200,
            // 300 without drift.
            if (periodMs_ > 0) {
                Arm(scheduler, periodMs_);
            } else {
                due_ = -1;
            }
        }
        if (callback) {
            (*callback)();
        }
    }

private:
    void Arm(ManualScheduler& scheduler, int dueMs) {
        due_ = scheduler.NowMs() + std::max(dueMs, 0);
        sequence_ = scheduler.NextSequence();
    }

    std::weak_ptr<ManualScheduler> scheduler_;
    mutable std::mutex mutex_;
    std::shared_ptr<std::function<void()>> callback_;
    int periodMs_ = 0;
    std::int64_t due_ = -1;
    std::uint64_t sequence_ = 0;
};

std::int64_t ManualScheduler::NowMs() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::uint64_t ManualScheduler::NextSequence() {
    std::lock_guard lock(mutex_);
    return ++sequence_;
}

std::shared_ptr<transport::TransportTimer> ManualScheduler::CreateTimer() {
    auto timer = std::make_shared<Timer>(weak_from_this());
    std::lock_guard lock(mutex_);
    timers_.push_back(timer);
    return timer;
}

void ManualScheduler::Post(int delayMs, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    // Keyed by due time, then sequence, so the first entry is the next job to run.
    posts_.emplace(std::make_pair(now_ + std::max(delayMs, 0), ++sequence_), std::move(work));
}

bool ManualScheduler::FireNext(std::int64_t limit) {
    std::vector<std::shared_ptr<Timer>> timers;
    {
        // Live timers are collected under the lock and asked for their times after it, which keeps
        // the lock order described at `Timer`.
        std::lock_guard lock(mutex_);
        std::erase_if(timers_, [](const auto& weak) { return weak.expired(); });
        for (auto& weak : timers_) {
            if (auto timer = weak.lock()) {
                timers.push_back(std::move(timer));
            }
        }
    }
    std::shared_ptr<Timer> nextTimer;
    // Starts one past the limit: an item due exactly at the limit still beats it, and when nothing
    // does, the check further down ends the pass.
    Event next{limit + 1, 0};
    for (auto& timer : timers) {
        Event event;
        if (timer->Next(event) &&
            (event.due < next.due || (event.due == next.due && event.sequence < next.sequence))) {
            next = event;
            nextTimer = timer;
        }
    }
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (!posts_.empty()) {
            const auto& [key, job] = *posts_.begin();
            const bool earlier =
                key.first < next.due || (key.first == next.due && key.second < next.sequence);
            if (earlier && key.first <= limit) {
                next = {key.first, key.second};
                nextTimer.reset();
                work = std::move(posts_.begin()->second);
                posts_.erase(posts_.begin());
            }
        }
        if (next.due > limit) {
            return false;
        }
        // The clock never goes back, even for an item that is overdue.
        now_ = std::max(now_, next.due);
    }
    if (work) {
        work();
    } else if (nextTimer) {
        nextTimer->Fire(*this);
    }
    return true;
}

void ManualScheduler::Advance(std::int64_t ms) {
    const std::int64_t target = NowMs() + ms;
    // Work added by a callback fires in this same call if it falls due by the target. A 10 ms
    // period started at 0 fires twice in `Advance(25)`, and the clock ends at 25.
    while (FireNext(target)) {
    }
    std::lock_guard lock(mutex_);
    now_ = target;
}

bool ManualScheduler::AdvanceUntil(const std::function<bool()>& done, std::int64_t limitMs) {
    for (std::int64_t waited = 0; waited < limitMs; ++waited) {
        // Tested before each step and once more after the last, so a limit of 0 still gives the
        // condition one chance.
        if (done()) {
            return true;
        }
        Advance(1);
    }
    return done();
}

} // namespace test_support
