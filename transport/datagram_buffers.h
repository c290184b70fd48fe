#pragma once

#include "transport/byte_span.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace transport {

// Byte arrays for datagrams of a common size, reused instead of allocated for every send. A full-size
// datagram's array is above what the allocator caches per thread, and the network thread frees it
// when the acknowledgement comes: each send and each acknowledgement would meet on the allocator's
// shared lock. Here an array and its shared count live in one slot; the last holder to let go puts
// the slot on a list that any thread may push to, and a thread that needs an array takes from its own
// cache, refilling it with the whole list at once. The push publishes the slot (release) and the
// take-all reads it after (acquire), so the reuse is ordered after every use of the old bytes.
// Arrays outside [MinPooledBytes, Capacity] are allocated as usual.
class DatagramBuffers {
public:
    // Smaller arrays come from the allocator's per-thread cache already.
    static constexpr std::size_t MinPooledBytes = 512;
    static constexpr std::size_t Capacity = 1536;
    // Idle slots kept on the shared list and in each thread's cache; beyond these they are freed.
    static constexpr int MaxReturned = 4096;
    static constexpr int MaxCachedPerThread = 1024;

    // A new shared array holding `bytes`.
    static ByteArrayPtr Copy(std::span<const std::uint8_t> bytes);
    // A new shared array of `length` zero bytes.
    static ByteArrayPtr Zeroed(std::size_t length);

    // Diagnostics: slots on the shared list (approximate while others push) and in this thread's cache.
    static int Returned();
    static int CachedHere();
};

} // namespace transport
