#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace transport {

// A listener's connections by key. The keys are spread over shards, each an in-place hash map
// behind its own reader-writer lock: a look-up waits at most for one insert or erase in its own
// shard, never for a copy, and the cost of an add or a remove does not grow with the number of
// connections (a hello flood from many addresses must not make every later hello dearer). Values
// are held by shared_ptr, so a connection removed on one thread stays alive for a reader that found
// it a moment before.
template <class Key, class Value, class Hash> class ConnectionMap {
public:
    using Entries = std::vector<std::pair<Key, std::shared_ptr<Value>>>;
    using Snapshot = std::shared_ptr<const Entries>;

    ConnectionMap() = default;
    ConnectionMap(const ConnectionMap&) = delete;
    ConnectionMap& operator=(const ConnectionMap&) = delete;

    // The connections as they are now; the list stays the same however they change afterwards.
    // Costs a pass over the map: for the resend pass and disposal, not for each datagram.
    Snapshot Load() const {
        auto entries = std::make_shared<Entries>();
        entries->reserve(size_.load(std::memory_order_relaxed));
        for (const Shard& shard : shards_) {
            std::shared_lock lock(shard.mutex);
            for (const auto& [key, value] : shard.map) {
                entries->emplace_back(key, value);
            }
        }
        return entries;
    }

    std::shared_ptr<Value> Find(const Key& key) const {
        const Shard& shard = ShardOf(key);
        std::shared_lock lock(shard.mutex);
        const auto found = shard.map.find(key);
        return found != shard.map.end() ? found->second : nullptr;
    }

    // False, changing nothing, when the key is taken or `allowed()` says no. `allowed()` is asked
    // inside the change, so that LoadAfterChanges can wait for every change that it let through.
    template <class Allowed> bool InsertIf(const Key& key, std::shared_ptr<Value> value, Allowed&& allowed) {
        std::shared_lock change(changeMutex_);
        if (!allowed()) {
            return false;
        }
        Shard& shard = ShardOf(key);
        std::unique_lock lock(shard.mutex);
        if (!shard.map.emplace(key, std::move(value)).second) {
            return false;
        }
        size_.fetch_add(1, std::memory_order_relaxed);
        version_.fetch_add(1, std::memory_order_release);
        return true;
    }

    // Removes the entry of `key` only while it holds `expected`: a connection that ends late must not
    // take out the one that has replaced it under the same key. The removed value, or null; the caller
    // drops it after its own locks, as it may be the connection's last reference.
    std::shared_ptr<Value> Remove(const Key& key, const Value* expected) {
        Shard& shard = ShardOf(key);
        std::unique_lock lock(shard.mutex);
        const auto found = shard.map.find(key);
        if (found == shard.map.end() || found->second.get() != expected) {
            return nullptr;
        }
        std::shared_ptr<Value> removed = std::move(found->second);
        shard.map.erase(found);
        size_.fetch_sub(1, std::memory_order_relaxed);
        version_.fetch_add(1, std::memory_order_release);
        return removed;
    }

    // The connections once every insert that had started is in: an insert whose `allowed()` said
    // yes before this call is in the list, and one asked after it sees whatever the caller changed
    // first (a disposal's flag).
    Snapshot LoadAfterChanges() {
        { std::unique_lock change(changeMutex_); }
        return Load();
    }

    std::size_t Size() const { return size_.load(std::memory_order_relaxed); }

    // Moves on with every insert and every removal. A look-up remembered together with the version
    // read before it stays what Find would answer for as long as the version has not moved.
    std::uint64_t Version() const { return version_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t ShardCount = 64;

    struct Shard {
        mutable std::shared_mutex mutex;
        std::unordered_map<Key, std::shared_ptr<Value>, Hash> map;
    };

    Shard& ShardOf(const Key& key) { return shards_[Index(key)]; }
    const Shard& ShardOf(const Key& key) const { return shards_[Index(key)]; }
    static std::size_t Index(const Key& key) {
        // The shard's own map uses the low bits of the same hash; mixing first keeps the two apart.
        std::size_t h = Hash()(key);
        h ^= h >> 17;
        h *= 0x9E3779B97F4A7C15ULL;
        return (h >> 40) % ShardCount;
    }

    std::array<Shard, ShardCount> shards_;
    std::atomic<std::size_t> size_{0};
    std::atomic<std::uint64_t> version_{0};
    // Taken shared by each insert and exclusively by LoadAfterChanges, which so waits for the
    // inserts in progress; look-ups and removals never take it.
    std::shared_mutex changeMutex_;
};

} // namespace transport
