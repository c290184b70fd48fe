/*
 * Hands out shared byte arrays and reuses the slots behind them across threads. Copy and Zeroed
 * send a length in the pooled range through TakeSlot, which looks in the thread's cache, then
 * empties the shared list into it, then allocates. Share builds the shared_ptr's control block
 * inside the slot itself, so releasing that block is what runs Return and pushes the slot onto the
 * shared list. A slot is thus in one place at a time: a cache, the shared list or the hands of its
 * array's holders.
 */
#include "transport/datagram_buffers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>

namespace transport {

namespace {

struct Slot {
    // Room for the shared count that std::shared_ptr builds with SlotAllocator.
    alignas(std::max_align_t) std::byte control[64];
    ByteArray bytes;
    Slot* next = nullptr;
};

std::atomic<Slot*> returnedHead{nullptr};
// Raised before a slot is pushed and lowered after it is taken, so it never drops below zero and
// may briefly exceed the list's real length.
std::atomic<int> returnedCount{0};

void Return(Slot* slot) noexcept {
    if (returnedCount.load(std::memory_order_relaxed) >= DatagramBuffers::MaxReturned) {
        delete slot;
        return;
    }
    returnedCount.fetch_add(1, std::memory_order_relaxed);
    Slot* head = returnedHead.load(std::memory_order_relaxed);
    do {
        slot->next = head;
    } while (!returnedHead.compare_exchange_weak(head, slot, std::memory_order_release,
                                                 std::memory_order_relaxed));
}

// The slots this thread may hand out; freed with the thread.
struct Cache {
    Slot* head = nullptr;
    int count = 0;
    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    ~Cache() {
        while (head != nullptr) {
            delete std::exchange(head, head->next);
        }
    }
};

thread_local Cache cache;

// With 1500 slots on the shared list and an empty cache, 1024 go into the cache, 476 are deleted,
// and the one handed out leaves a count of 1023.
Slot* TakeSlot() {
    if (cache.head == nullptr) {
        // Only whole lists leave the shared one, so no slot can be taken twice.
        Slot* taken = returnedHead.exchange(nullptr, std::memory_order_acquire);
        int count = 0;
        while (taken != nullptr) {
            Slot* next = taken->next;
            if (count < DatagramBuffers::MaxCachedPerThread) {
                taken->next = cache.head;
                cache.head = taken;
                ++count;
            } else {
                delete taken;
            }
            taken = next;
            returnedCount.fetch_sub(1, std::memory_order_relaxed);
        }
        cache.count = count;
    }
    if (cache.head != nullptr) {
        --cache.count;
        return std::exchange(cache.head, cache.head->next);
    }
    auto* slot = new Slot;
    slot->bytes.reserve(DatagramBuffers::Capacity);
    return slot;
}

// Builds the shared count inside its slot and gives the slot back when the count goes.
template <class T> struct SlotAllocator {
    using value_type = T;
    explicit SlotAllocator(Slot* owner) noexcept : slot(owner) {}
    template <class U> SlotAllocator(const SlotAllocator<U>& other) noexcept : slot(other.slot) {}

    T* allocate(std::size_t n) {
        static_assert(sizeof(T) <= sizeof(Slot::control) && alignof(T) <= alignof(std::max_align_t),
                      "the shared count must fit its slot");
        if (n != 1) {
            throw std::bad_alloc();
        }
        return reinterpret_cast<T*>(slot->control);
    }
    // shared_ptr releases its control block when the last owner and the last weak_ptr are gone, so
    // a lingering weak_ptr keeps the slot from being reused.
    void deallocate(T* /*pointer*/, std::size_t /*n*/) noexcept { Return(slot); }

    template <class U> bool operator==(const SlotAllocator<U>& other) const noexcept {
        return slot == other.slot;
    }

    Slot* slot;
};

// The array stays in its slot for the next datagram.
struct KeepBytes {
    void operator()(ByteArray* /*bytes*/) const noexcept {}
};

ByteArrayPtr Share(Slot* slot) {
    return ByteArrayPtr(&slot->bytes, KeepBytes{}, SlotAllocator<ByteArray>(slot));
}

// Both ends count: 512 and 1536 are pooled, 511 and 1537 are not.
bool Pooled(std::size_t length) {
    return length >= DatagramBuffers::MinPooledBytes && length <= DatagramBuffers::Capacity;
}

} // namespace

ByteArrayPtr DatagramBuffers::Copy(std::span<const std::uint8_t> bytes) {
    if (!Pooled(bytes.size())) {
        return std::make_shared<ByteArray>(bytes.begin(), bytes.end());
    }
    Slot* slot = TakeSlot();
    // A pooled length fits the reserved capacity, so assign replaces the old contents without
    // allocating.
    slot->bytes.assign(bytes.begin(), bytes.end());
    return Share(slot);
}

ByteArrayPtr DatagramBuffers::Zeroed(std::size_t length) {
    if (!Pooled(length)) {
        return std::make_shared<ByteArray>(length);
    }
    Slot* slot = TakeSlot();
    slot->bytes.assign(length, 0);
    return Share(slot);
}

int DatagramBuffers::Returned() {
    return returnedCount.load(std::memory_order_relaxed);
}

int DatagramBuffers::CachedHere() {
    return cache.count;
}

} // namespace transport
