#pragma once

#include "transport/spin_mutex.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace transport {

// A listener's connections by key, looked up without waiting on a change: readers copy the pointer
// to the current map (under a lock held for that copy only), a map that is never changed once
// published; adding and removing copy it, change the copy and
// publish that, one writer at a time. Made for many look-ups and few changes (a peer joining or
// leaving). Values are held by shared_ptr, so a connection removed on one thread stays alive for a
// reader that found it a moment before.
template <class Key, class Value, class Hash> class ConnectionMap {
public:
    using Map = std::unordered_map<Key, std::shared_ptr<Value>, Hash>;
    using Snapshot = std::shared_ptr<const Map>;

    ConnectionMap() : current_(std::make_shared<const Map>()) {}
    ConnectionMap(const ConnectionMap&) = delete;
    ConnectionMap& operator=(const ConnectionMap&) = delete;

    // The map as it is now; it stays the same however the connections change afterwards.
    Snapshot Load() const {
        std::lock_guard lock(pointerMutex_);
        return current_;
    }

    std::shared_ptr<Value> Find(const Key& key) const {
        const Snapshot map = Load();
        const auto found = map->find(key);
        return found != map->end() ? found->second : nullptr;
    }

    // False, changing nothing, when the key is taken or `allowed()` (asked under the writers' lock)
    // says no.
    template <class Allowed> bool InsertIf(const Key& key, std::shared_ptr<Value> value, Allowed&& allowed) {
        std::lock_guard lock(writeMutex_);
        const Snapshot map = Load();
        if (!allowed() || map->contains(key)) {
            return false;
        }
        auto next = std::make_shared<Map>(*map);
        next->emplace(key, std::move(value));
        Publish(std::move(next));
        return true;
    }

    // The removed value, or null when there was none. The caller drops it after its own locks: it
    // may be the connection's last reference.
    std::shared_ptr<Value> Remove(const Key& key) {
        std::lock_guard lock(writeMutex_);
        const Snapshot map = Load();
        const auto found = map->find(key);
        if (found == map->end()) {
            return nullptr;
        }
        std::shared_ptr<Value> removed = found->second;
        auto next = std::make_shared<Map>(*map);
        next->erase(key);
        Publish(std::move(next));
        return removed;
    }

    // The map once every change that had started has been published: an insert whose `allowed()`
    // said yes before this call is in it, and one asked after it sees whatever the caller changed
    // first (a disposal's flag).
    Snapshot LoadAfterChanges() {
        std::lock_guard lock(writeMutex_);
        return Load();
    }

    std::size_t Size() const { return Load()->size(); }

private:
    void Publish(Snapshot next) {
        std::lock_guard lock(pointerMutex_);
        current_.swap(next);
    }

    // Guards only the copy of the pointer (a few instructions, never the map itself), so readers
    // never wait on a writer's copying.
    mutable SpinThenBlockMutex pointerMutex_;
    Snapshot current_;
    std::mutex writeMutex_;
};

} // namespace transport
