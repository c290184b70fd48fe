#pragma once

#include "engine/base/exception_barrier.h"
#include "engine/base/handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Identifies one listener of an Event; 0 is none.
using ListenerId = std::uint64_t;

// A multicast event. Listeners run in the order they were added; each runs inside the exception
// barrier. During Invoke a listener may add or remove listeners (itself included): removed ones are
// not called any more, added ones only from the next Invoke. A listener bound to an owner object is
// skipped and dropped once that owner is destroyed. A listener may also destroy the event itself
// (its control destroyed at once): the listeners after it are not called and Invoke touches nothing
// of the event on its way out. Main thread only.
template <class... Args> class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    // A copy takes the listeners, never the invocations running on the original.
    Event(const Event& other) : entries_(other.entries_), lastId_(other.lastId_) {}
    Event& operator=(const Event& other) {
        entries_ = other.entries_;
        lastId_ = other.lastId_;
        return *this;
    }
    ~Event() {
        if (gone_ != nullptr) {
            *gone_ = true;
        }
    }

    ListenerId AddListener(Listener listener) { return Add(std::move(listener), {}, false); }
    // The listener lives only as long as `owner`.
    ListenerId AddListener(const Object* owner, Listener listener) {
        return Add(std::move(listener), owner != nullptr ? owner->lifeToken() : nullptr, true);
    }
    bool RemoveListener(ListenerId id) {
        for (auto& e : entries_) {
            if (e->id == id && !e->removed) {
                e->removed = true;
                Compact();
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& e : entries_) {
            e->removed = true;
        }
        Compact();
    }
    std::size_t ListenerCount() const {
        std::size_t n = 0;
        for (const auto& e : entries_) {
            n += e->Live() ? 1 : 0;
        }
        return n;
    }

    void Invoke(Args... args) {
        auto snapshot = entries_; // shared entries: removal marks are seen through the copy
        ++invoking_;
        // Set when the event is destroyed by a listener; the innermost Invoke hears it first and
        // passes it outwards.
        bool gone = false;
        bool* const outer = std::exchange(gone_, &gone);
        for (const auto& e : snapshot) {
            if (e->Live()) {
                RunGuarded("event listener", [&] { e->listener(args...); }); // held by the snapshot
                if (gone) {
                    if (outer != nullptr) {
                        *outer = true;
                    }
                    return;
                }
            }
        }
        gone_ = outer;
        --invoking_;
        Compact();
    }

private:
    struct Entry {
        ListenerId id;
        Listener listener;
        std::shared_ptr<LifeToken> owner;
        bool bound;
        bool removed = false;
        bool Live() const { return !removed && (!bound || (owner && owner->alive)); }
    };

    ListenerId Add(Listener listener, std::shared_ptr<LifeToken> owner, bool bound) {
        if (!listener) {
            return 0;
        }
        auto entry = std::make_shared<Entry>(Entry{++lastId_, std::move(listener), std::move(owner), bound});
        entries_.push_back(entry);
        return entry->id;
    }
    void Compact() {
        if (invoking_ == 0) {
            std::erase_if(entries_, [](const auto& e) { return !e->Live(); });
        }
    }

    std::vector<std::shared_ptr<Entry>> entries_;
    ListenerId lastId_ = 0;
    int invoking_ = 0;
    bool* gone_ = nullptr; // the innermost running Invoke's flag
};

} // namespace engine
