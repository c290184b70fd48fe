#pragma once

#include "transport/spin_mutex.h"
#include "transport/transport_errors.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace transport {

template <class T> class ObjectPool;

// An object that lives in a pool; `Recycle` gives it back to the pool it came from. After `Recycle`
// the caller must not touch the object again. The pool keeps its own bookkeeping in the object
// (which pool made it, whether it is out), so that taking and giving back need no look-up.
class IRecyclable {
public:
    IRecyclable() = default;
    // A copy or a moved-to object is a different object: it belongs to no pool.
    IRecyclable(const IRecyclable&) noexcept {}
    IRecyclable& operator=(const IRecyclable&) noexcept { return *this; }
    virtual ~IRecyclable() = default;
    virtual void Recycle() = 0;

private:
    template <class T> friend class ObjectPool;
    const void* pool_ = nullptr;      // the pool that made it; null for any other object
    bool out_ = false;                // taken and not given back; guarded by that pool's lock
    IRecyclable* madeNext_ = nullptr; // the pool's list of every object it holds
    IRecyclable* madePrev_ = nullptr;
};

// Deleter for holding a pooled object in a std::unique_ptr: the object is recycled, never deleted.
struct Recycler {
    void operator()(IRecyclable* item) const {
        if (item != nullptr) {
            item->Recycle();
        }
    }
};
template <class T> using Pooled = std::unique_ptr<T, Recycler>;

// A thread-safe pool of reusable objects. The pool owns every object it makes; `GetObject` hands out
// a borrowed pointer that stays valid until it is given back with `PutObject`. Taking an object
// twice, giving one back twice, or giving back a stranger are caught ("Duplicate pull " / "Duplicate
// add " and the type name) without a free list ever holding one object twice.
//
// For a recyclable T the in-use flag lives in the object itself: a take or a give-back is a few
// instructions under a short lock and never allocates once warm. And at most `MaxIdle` of them wait
// in the free list; one given back beyond that is destroyed, so a burst (thousands of readers queued
// behind a slow handler) does not pin its memory for good. Any other T keeps its flag in an entry per
// object made, and every object until the pool goes.
template <class T> class ObjectPool {
public:
    using Factory = std::function<std::unique_ptr<T>()>;
    static constexpr int DefaultMaxIdle = 1024;

    ObjectPool(std::string typeName, Factory factory, int maxIdle = DefaultMaxIdle)
        : typeName_(std::move(typeName)), factory_(std::move(factory)), maxIdle_(maxIdle) {}
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool() {
        if constexpr (Intrusive) {
            // Objects still out are freed too: nothing may use a pool's objects after the pool.
            for (IRecyclable* item = made_; item != nullptr;) {
                IRecyclable* next = item->madeNext_;
                delete static_cast<T*>(item);
                item = next;
            }
        }
    }

    // Last given back, first taken; a new object from the factory when the free list is empty.
    T* GetObject() {
        {
            std::lock_guard lock(mutex_);
            if (!freeList_.empty()) {
                T* item = freeList_.back();
                freeList_.pop_back();
                MarkOut(item);
                inUse_.fetch_add(1, std::memory_order_relaxed);
                return item;
            }
        }
        // The factory runs outside the lock: it may allocate a large buffer.
        std::unique_ptr<T> made = factory_();
        T* item = made.get();
        size_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        if constexpr (Intrusive) {
            IRecyclable& entry = *item;
            if (entry.pool_ != nullptr) {
                throw PoolError("Duplicate pull " + typeName_);
            }
            entry.pool_ = this;
            entry.out_ = true;
            entry.madeNext_ = made_;
            if (made_ != nullptr) {
                made_->madePrev_ = &entry;
            }
            made_ = &entry;
            made.release();
        } else {
            owned_.push_back(std::move(made));
            auto [entry, added] = entries_.emplace(item, true);
            if (!added) {
                throw PoolError("Duplicate pull " + typeName_);
            }
        }
        inUse_.fetch_add(1, std::memory_order_relaxed);
        return item;
    }

    // Takes back an object that is out. An object never made here, or one already given back,
    // fails with "Duplicate add " and the type name and is not put on the free list.
    void PutObject(T* item) {
        T* destroy = nullptr;
        {
            std::lock_guard lock(mutex_);
            MarkBack(item);
            inUse_.fetch_sub(1, std::memory_order_relaxed);
            if constexpr (Intrusive) {
                if (static_cast<int>(freeList_.size()) >= maxIdle_.load(std::memory_order_relaxed)) {
                    Unlink(*item);
                    destroy = item;
                } else {
                    freeList_.push_back(item);
                }
            } else {
                freeList_.push_back(item);
            }
        }
        // Destroyed outside the lock: a large buffer may go with it.
        delete destroy;
    }

    // How many objects may wait in the free list; lowering it trims the list on the next give-backs.
    void SetMaxIdle(int count) { maxIdle_.store(count, std::memory_order_relaxed); }
    int MaxIdle() const { return maxIdle_.load(std::memory_order_relaxed); }

    // Diagnostics; each counter is read on its own and may be a moment behind the others.
    int NumberInUse() const { return inUse_.load(std::memory_order_relaxed); }
    int NumberNotInUse() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(freeList_.size());
    }
    // How many objects the pool has made; only grows.
    int Size() const { return size_.load(std::memory_order_relaxed); }
    int NumberInUseAndNotInUse() const { return NumberInUse() + NumberNotInUse(); }
    const std::string& TypeName() const { return typeName_; }

private:
    static constexpr bool Intrusive = std::is_base_of_v<IRecyclable, T>;

    void MarkOut(T* item) {
        if constexpr (Intrusive) {
            IRecyclable& entry = *item;
            if (entry.out_) {
                throw PoolError("Duplicate pull " + typeName_);
            }
            entry.out_ = true;
        } else {
            auto entry = entries_.find(item);
            if (entry->second) {
                throw PoolError("Duplicate pull " + typeName_);
            }
            entry->second = true;
        }
    }

    void MarkBack(T* item) {
        if constexpr (Intrusive) {
            if (item == nullptr || static_cast<IRecyclable&>(*item).pool_ != this ||
                !static_cast<IRecyclable&>(*item).out_) {
                throw PoolError("Duplicate add " + typeName_);
            }
            static_cast<IRecyclable&>(*item).out_ = false;
        } else {
            auto entry = entries_.find(item);
            if (entry == entries_.end() || !entry->second) {
                throw PoolError("Duplicate add " + typeName_);
            }
            entry->second = false;
            // The free list never grows past the number of objects made, so reserving here keeps
            // later give-backs from allocating.
            freeList_.reserve(owned_.size());
        }
    }

    void Unlink(IRecyclable& entry) {
        if (entry.madePrev_ != nullptr) {
            entry.madePrev_->madeNext_ = entry.madeNext_;
        } else {
            made_ = entry.madeNext_;
        }
        if (entry.madeNext_ != nullptr) {
            entry.madeNext_->madePrev_ = entry.madePrev_;
        }
        entry.madeNext_ = entry.madePrev_ = nullptr;
        entry.pool_ = nullptr;
    }

    const std::string typeName_;
    const Factory factory_;
    std::atomic<int> maxIdle_;
    mutable SpinThenBlockMutex mutex_;
    std::vector<T*> freeList_;
    IRecyclable* made_ = nullptr;                // recyclable T: every object held, out or idle
    std::vector<std::unique_ptr<T>> owned_;      // any other T
    std::unordered_map<const T*, bool> entries_; // any other T: object -> is out
    std::atomic<int> inUse_{0};
    std::atomic<int> size_{0};
};

} // namespace transport
