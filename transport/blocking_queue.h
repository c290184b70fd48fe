#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace transport {

// The lock, the two waits and the end of adding that the queues below share.
class QueueEnd {
public:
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

protected:
    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    bool complete_ = false;
};

// A queue between threads, optionally bounded. Once adding is complete, adds fail, waiting adders
// give up, and takers drain what is left and then get nothing.
template <class T> class BlockingQueue : public QueueEnd {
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

    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    bool Full() const { return capacity_ != 0 && items_.size() >= capacity_; }

    const std::size_t capacity_;
    std::deque<T> items_;
};

// Two bounded queues behind one wait: takers serve the first lane whenever it holds anything and the
// second only while the first is empty. Each lane keeps its own order and its own bound. Once adding
// is complete, adds fail, waiting adders give up, and takers drain both lanes and then get nothing.
template <class T> class TwoLaneQueue : public QueueEnd {
public:
    enum class Lane { First, Second };

    explicit TwoLaneQueue(std::size_t capacity) : capacity_(capacity) {}

    bool TryAdd(T item, Lane lane) {
        std::lock_guard lock(mutex_);
        if (complete_ || Full(lane)) {
            return false;
        }
        Items(lane).push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    // Waits for room in `lane`; false (the item dropped) when adding was completed meanwhile.
    bool Add(T item, Lane lane) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return complete_ || !Full(lane); });
        if (complete_) {
            return false;
        }
        Items(lane).push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    // Waits for an item of either lane; empty once adding is complete and nothing is left.
    std::optional<T> Take() {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [this] { return complete_ || !first_.empty() || !second_.empty(); });
        std::deque<T>& from = !first_.empty() ? first_ : second_;
        if (from.empty()) {
            return std::nullopt;
        }
        T item = std::move(from.front());
        from.pop_front();
        notFull_.notify_all();
        return item;
    }

    // Both lanes' items, first lane first, without waiting.
    std::deque<T> Drain() {
        std::lock_guard lock(mutex_);
        std::deque<T> items;
        items.swap(first_);
        for (T& item : second_) {
            items.push_back(std::move(item));
        }
        second_.clear();
        notFull_.notify_all();
        return items;
    }

    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return first_.size() + second_.size();
    }

private:
    std::deque<T>& Items(Lane lane) { return lane == Lane::First ? first_ : second_; }
    bool Full(Lane lane) const { return (lane == Lane::First ? first_ : second_).size() >= capacity_; }

    const std::size_t capacity_;
    std::deque<T> first_;
    std::deque<T> second_;
};

} // namespace transport
