/*
 * Runs the callback in a loop on a dedicated thread, sleeping on a condition variable so that Stop
 * can end a wait early.
 */
#include "secure_transport/periodic_timer.h"

namespace secure_transport {

PeriodicTimer::PeriodicTimer(std::chrono::milliseconds firstDelay, std::chrono::milliseconds interval,
                             std::function<void()> callback)
    : callback_(std::move(callback)) {
    thread_ = std::thread([this, firstDelay, interval] { Run(firstDelay, interval); });
}

PeriodicTimer::~PeriodicTimer() {
    Stop();
}

// The flag is set under the mutex so that Run cannot miss the wake-up between testing it and going
// to sleep. Repeated calls are harmless, as a joined thread is no longer joinable.
void PeriodicTimer::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void PeriodicTimer::Run(std::chrono::milliseconds firstDelay, std::chrono::milliseconds interval) {
    auto due = std::chrono::steady_clock::now() + firstDelay;
    for (;;) {
        {
            // The lock is released before the callback runs, so Stop can set the flag meanwhile.
            std::unique_lock lock(mutex_);
            if (changed_.wait_until(lock, due, [this] { return stopped_; })) {
                return;
            }
        }
        try {
            callback_();
        } catch (...) {
        }
        // Counts from the previous due time, so callback time adds no drift. With a delay of 100
        // ms and an interval of 50, a first callback lasting 120 ms ends at 220, and the runs due
        // at 150 and 200 follow at once.
        due += interval;
    }
}

} // namespace secure_transport
