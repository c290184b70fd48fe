/*
 * Guards one deque with one mutex, which is held while the deque is touched and released before
 * any action runs.
 */
#include "engine/platform/main_thread_queue.h"

#include "engine/base/exception_barrier.h"

namespace engine {

void MainThreadQueue::Push(std::function<void()> action) {
    if (!action) {
        return;
    }
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
}

std::size_t MainThreadQueue::Drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the shared deque under the lock, so a running action can call Push
        // without deadlocking; Clear no longer reaches this batch.
        batch.swap(actions_);
    }
    for (auto& action : batch) {
        RunGuarded("queued action", action);
    }
    return batch.size();
}

void MainThreadQueue::Clear() {
    std::lock_guard lock(mutex_);
    actions_.clear();
}

std::size_t MainThreadQueue::Size() const {
    std::lock_guard lock(mutex_);
    return actions_.size();
}

} // namespace engine
