#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace transport {

// A queue between threads, optionally bounded. Once adding is complete, adds fail, waiting adders
// give up, and takers drain what is left and then get nothing.
template <class T> class BlockingQueue {
public:
    // 0 means unbounded.
    explicit BlockingQueue(std::size_t capacity = 0) : capacity_(capacity) {}

    bool TryAdd(T item) {
        std::lock_guard lock(mutex_);
        if (complete_ || Full()) {
            return false;
        }
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    // Waits for room; false (the item dropped) when adding was completed meanwhile.
    bool Add(T item) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [this] { return complete_ || !Full(); });
        if (complete_) {
            return false;
        }
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    // Waits for an item; empty once adding is complete and nothing is left.
    std::optional<T> Take() {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [this] { return complete_ || !items_.empty(); });
        if (items_.empty()) {
            return std::nullopt;
        }
        T item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return item;
    }

    // Waits for an item, then takes it and up to `limit` - 1 more that are already there, in order;
    // false once adding is complete and nothing is left.
    template <class Out> bool TakeSome(Out& out, std::size_t limit) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [this] { return complete_ || !items_.empty(); });
        if (items_.empty()) {
            return false;
        }
        for (std::size_t i = 0; i < limit && !items_.empty(); ++i) {
            out.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        notFull_.notify_all();
        return true;
    }

    // Takes what is left without waiting (for disposing of entries nobody will process).
    std::deque<T> Drain() {
        std::lock_guard lock(mutex_);
        std::deque<T> items;
        items.swap(items_);
        notFull_.notify_all();
        return items;
    }

    void CompleteAdding() {
        std::lock_guard lock(mutex_);
        complete_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    bool IsAddingCompleted() const {
        std::lock_guard lock(mutex_);
        return complete_;
    }

    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    bool Full() const { return capacity_ != 0 && items_.size() >= capacity_; }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<T> items_;
    bool complete_ = false;
};

} // namespace transport
