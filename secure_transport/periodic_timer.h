#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace secure_transport {

// Runs a callback on its own thread, first after `firstDelay`, then every `interval`. Stop (and the
// destructor) waits for a running callback to finish; it must not be called from the callback.
// Errors thrown by the callback are swallowed: the next period still runs.
class PeriodicTimer {
public:
    PeriodicTimer(std::chrono::milliseconds firstDelay, std::chrono::milliseconds interval,
                  std::function<void()> callback);
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;
    void Stop();

private:
    void Run(std::chrono::milliseconds firstDelay, std::chrono::milliseconds interval);

    std::function<void()> callback_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace secure_transport
