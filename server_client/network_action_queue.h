#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace server_client {

// The hand-over point from the network thread to the main thread: a first-in-first-out queue of
// parameterless actions. Enqueue and Clear are safe from any thread; the main thread drains it.
class NetworkActionQueue {
public:
    void Enqueue(std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }
    bool TryDequeue(std::function<void()>& action) {
        std::lock_guard lock(mutex_);
        if (actions_.empty()) {
            return false;
        }
        action = std::move(actions_.front());
        actions_.pop_front();
        return true;
    }
    // Drops every pending action; one already taken by a drain still runs.
    void Clear() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(actions_);
        }
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return actions_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> actions_;
};

} // namespace server_client
