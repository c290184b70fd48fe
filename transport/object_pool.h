#pragma once

#include "transport/spin_mutex.h"
#include "transport/transport_errors.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace transport {

// An object that lives in a pool; `Recycle` gives it back to the pool it came from. After `Recycle`
// the caller must not touch the object again.
class IRecyclable {
public:
    virtual ~IRecyclable() = default;
    virtual void Recycle() = 0;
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

// A thread-safe pool of reusable objects. The pool owns every object it makes and never frees one
// before the pool itself goes; `GetObject` hands out a borrowed pointer that stays valid until it is
// given back with `PutObject`. Every object the pool ever made keeps an entry with an in-use flag,
// which is how taking an object twice, giving one back twice, or giving back a stranger are caught
// ("Duplicate pull " / "Duplicate add " and the type name) without a free list holding one object
// twice. Once warmed up, neither operation allocates: the entry of an object is made with it and
// only its flag changes afterwards.
template <class T> class ObjectPool {
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    ObjectPool(std::string typeName, Factory factory)
        : typeName_(std::move(typeName)), factory_(std::move(factory)) {}
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // Last given back, first taken; a new object from the factory when the free list is empty.
    T* GetObject() {
        T* item = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!freeList_.empty()) {
                item = freeList_.back();
                freeList_.pop_back();
                auto entry = entries_.find(item);
                if (entry->second) {
                    throw PoolError("Duplicate pull " + typeName_);
                }
                entry->second = true;
                inUse_.fetch_add(1, std::memory_order_relaxed);
                return item;
            }
        }
        // The factory runs outside the lock: it may allocate a large buffer.
        std::unique_ptr<T> made = factory_();
        item = made.get();
        size_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        owned_.push_back(std::move(made));
        // The free list never grows past the number of objects made, so reserving here keeps
        // `PutObject` from allocating.
        freeList_.reserve(owned_.size());
        auto [entry, added] = entries_.emplace(item, true);
        if (!added) {
            throw PoolError("Duplicate pull " + typeName_);
        }
        inUse_.fetch_add(1, std::memory_order_relaxed);
        return item;
    }

    // Takes back an object that is out. An object never made here, or one already given back,
    // fails with "Duplicate add " and the type name and is not put on the free list.
    void PutObject(T* item) {
        std::lock_guard lock(mutex_);
        auto entry = entries_.find(item);
        if (entry == entries_.end() || !entry->second) {
            throw PoolError("Duplicate add " + typeName_);
        }
        entry->second = false;
        inUse_.fetch_sub(1, std::memory_order_relaxed);
        freeList_.push_back(item);
    }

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
    const std::string typeName_;
    const Factory factory_;
    mutable SpinThenBlockMutex mutex_;
    std::vector<T*> freeList_;
    std::vector<std::unique_ptr<T>> owned_;
    std::unordered_map<const T*, bool> entries_; // object -> is out
    std::atomic<int> inUse_{0};
    std::atomic<int> size_{0};
};

} // namespace transport
