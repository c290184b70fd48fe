#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace engine {

// Actions handed from other threads to the main thread. Push is safe from any thread; Drain runs, on
// the owner's thread, the actions queued before it began, in push order, each inside the exception
// barrier. Actions pushed while draining wait for the next Drain.
class MainThreadQueue {
public:
    void Push(std::function<void()> action);
    // Returns how many actions ran.
    std::size_t Drain();
    // Drops every waiting action.
    void Clear();
    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> actions_;
};

} // namespace engine
