#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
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

// Two bounded queues behind one wait, whose items each belong to a key (a sender): takers serve the
// first lane whenever it has an item to give and the second only while it has none. The items of one
// key are handed out one at a time and in the order they were added, whatever their lanes: once a
// taker has an item, no other taker gets one of the same key until Release(key) (or a TakeRest that
// gives nothing), so a taker that stalls holds back its own key alone and nothing of that key
// overtakes what it holds. Each lane
// keeps its own bound (counted in items). Once adding is complete, adds fail, waiting adders give up,
// and takers drain both lanes and then get nothing.
template <class Key, class T, class Hash = std::hash<Key>> class KeyedTwoLaneQueue : public QueueEnd {
public:
    enum class Lane { First, Second };

    explicit KeyedTwoLaneQueue(std::size_t capacity) : capacity_(capacity) {}

    bool TryAdd(const Key& key, T item, Lane lane) {
        std::lock_guard lock(mutex_);
        if (complete_ || Full(lane)) {
            return false;
        }
        AddLocked(key, std::move(item), lane);
        return true;
    }

    // Waits for room in `lane`; false (the item dropped) when adding was completed meanwhile.
    bool Add(const Key& key, T item, Lane lane) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return complete_ || !Full(lane); });
        if (complete_) {
            return false;
        }
        AddLocked(key, std::move(item), lane);
        return true;
    }

    // Waits for the next item of a key that no taker holds, and holds its key until Release; empty
    // once adding is complete and nothing is left to take.
    std::optional<std::pair<Key, T>> Take() {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [this] { return complete_ || !readyFirst_.empty() || !readySecond_.empty(); });
        std::deque<Key>& from = !readyFirst_.empty() ? readyFirst_ : readySecond_;
        if (from.empty()) {
            return std::nullopt;
        }
        Key key = std::move(from.front());
        from.pop_front();
        Entry& entry = entries_.at(key);
        entry.ready = false;
        entry.held = true;
        auto [item, lane] = std::move(entry.items.front());
        entry.items.pop_front();
        --Count(lane);
        notFull_.notify_all();
        return std::pair<Key, T>{std::move(key), std::move(item)};
    }

    // The taker of `key`'s last item is done with it: the key's next item may go to any taker. No
    // other taker is woken for it: the caller takes again next, and finds it without waiting.
    void Release(const Key& key) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end() || !found->second.held) {
            return;
        }
        Entry& entry = found->second;
        entry.held = false;
        if (entry.items.empty()) {
            entries_.erase(found);
            return;
        }
        Ready(key, entry, false);
    }

    // For the taker that holds `key`: every item of the key queued since, in their order, without
    // waiting and still holding the key. A busy sender's datagrams then go through one taker in runs,
    // not one hand-off each. Nothing comes, and the key is released as by Release, when the key has
    // no item left or when another key waits that a taker would serve first (any of the first lane,
    // or of the second while this key's next item is of the second too): a sender that keeps its
    // taker busy must not hold the others back, nor a newcomer's run the connected peers. Until the
    // taker comes back for more, its run still counts as waiting (Count), though it frees its room.
    std::deque<T> TakeRest(const Key& key) {
        std::lock_guard lock(mutex_);
        std::deque<T> items;
        const auto found = entries_.find(key);
        if (found == entries_.end() || !found->second.held) {
            return items;
        }
        Entry& entry = found->second;
        inRuns_ -= entry.run;
        entry.run = 0;
        if (entry.items.empty()) {
            entries_.erase(found);
            return items;
        }
        if (!readyFirst_.empty() || (entry.items.front().second == Lane::Second && !readySecond_.empty())) {
            entry.held = false;
            Ready(key, entry, false);
            return items;
        }
        entry.run = entry.items.size();
        inRuns_ += entry.run;
        for (auto& [item, lane] : entry.items) {
            --Count(lane);
            items.push_back(std::move(item));
        }
        entry.items.clear();
        notFull_.notify_all();
        return items;
    }

    // Every item not yet taken, without waiting.
    std::deque<T> Drain() {
        std::lock_guard lock(mutex_);
        std::deque<T> items;
        for (auto& [key, entry] : entries_) {
            for (auto& [item, lane] : entry.items) {
                items.push_back(std::move(item));
            }
        }
        entries_.clear();
        readyFirst_.clear();
        readySecond_.clear();
        first_ = second_ = inRuns_ = 0;
        notFull_.notify_all();
        return items;
    }

    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return first_ + second_ + inRuns_;
    }

private:
    struct Entry {
        std::deque<std::pair<T, Lane>> items;
        // A taker has the key's last item.
        bool held = false;
        // The key waits in a ready list.
        bool ready = false;
        // Items of the taker's last run (TakeRest).
        std::size_t run = 0;
    };

    void AddLocked(const Key& key, T item, Lane lane) {
        Entry& entry = entries_[key];
        entry.items.emplace_back(std::move(item), lane);
        ++Count(lane);
        if (!entry.held && !entry.ready) {
            Ready(key, entry, true);
        }
    }

    // Puts a key that has items and no taker in the list of its first item's lane.
    void Ready(const Key& key, Entry& entry, bool wake) {
        entry.ready = true;
        (entry.items.front().second == Lane::First ? readyFirst_ : readySecond_).push_back(key);
        if (wake) {
            notEmpty_.notify_one();
        }
    }

    std::size_t& Count(Lane lane) { return lane == Lane::First ? first_ : second_; }
    bool Full(Lane lane) const { return (lane == Lane::First ? first_ : second_) >= capacity_; }

    const std::size_t capacity_;
    std::unordered_map<Key, Entry, Hash> entries_;
    std::deque<Key> readyFirst_;
    std::deque<Key> readySecond_;
    std::size_t first_ = 0;
    std::size_t second_ = 0;
    std::size_t inRuns_ = 0;
};

} // namespace transport
