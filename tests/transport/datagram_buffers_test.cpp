#include "transport/datagram_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace transport;
using Bytes = std::vector<std::uint8_t>;

// More arrays than any cache holds, so that slots given back come round again within a test.
constexpr int Rounds = 3 * DatagramBuffers::MaxCachedPerThread;

Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

// Every size, pooled or not, gets exactly its bytes (or zeros) whatever the reused slot held before;
// and arrays of the pooled sizes do come round again.
TEST(DatagramBuffersTest, ReusedArraysHoldOnlyTheirOwnBytes) {
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{4}, DatagramBuffers::MinPooledBytes - 1,
          DatagramBuffers::MinPooledBytes, std::size_t{1203}, DatagramBuffers::Capacity,
          DatagramBuffers::Capacity + 1, std::size_t{9000}}) {
        SCOPED_TRACE(length);
        const bool pooled = length >= DatagramBuffers::MinPooledBytes && length <= DatagramBuffers::Capacity;
        std::set<const std::uint8_t*> arrays;
        for (int round = 0; round < Rounds; ++round) {
            const Bytes pattern = Pattern(length, static_cast<std::uint8_t>(round));
            ByteArrayPtr copy = DatagramBuffers::Copy(pattern);
            ASSERT_EQ(*copy, pattern);
            arrays.insert(copy->data());
            copy.reset();
            // A shorter array in the slot that held the longer one.
            const std::size_t shorter = length / 2;
            ByteArrayPtr zeroed = DatagramBuffers::Zeroed(shorter);
            ASSERT_EQ(*zeroed, Bytes(shorter, 0));
        }
        if (pooled) {
            EXPECT_LT(arrays.size(), static_cast<std::size_t>(Rounds));
        }
    }
}

// An array is reused only once its last holder has let go, whichever holder that is.
TEST(DatagramBuffersTest, AnArrayStillHeldIsNeverHandedOut) {
    const Bytes pattern = Pattern(1203, 99);
    ByteArrayPtr first = DatagramBuffers::Copy(pattern);
    ByteArrayPtr second = first;
    first.reset();
    for (int round = 0; round < Rounds; ++round) {
        ByteArrayPtr other = DatagramBuffers::Zeroed(1203);
        ASSERT_NE(other->data(), second->data());
        std::fill(other->begin(), other->end(), std::uint8_t{0xEE});
    }
    EXPECT_EQ(*second, pattern);
}

// Arrays made on one thread and let go on another, as a sender's datagrams are acknowledged on the
// network thread: each new one is clean and each one arrives intact. Under the thread sanitizer this
// also shows that the reuse is ordered after the other thread's last read.
TEST(DatagramBuffersTest, ArraysLetGoOnAnotherThreadComeBackClean) {
    constexpr int Count = 20000;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<int, ByteArrayPtr>> handedOver;
    int damaged = 0;
    std::thread receiver([&] {
        for (int received = 0; received < Count; ++received) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !handedOver.empty(); });
            auto [seq, bytes] = std::move(handedOver.front());
            handedOver.pop_front();
            lock.unlock();
            changed.notify_all();
            if (*bytes != Pattern(1200, static_cast<std::uint8_t>(seq))) {
                ++damaged;
            }
        }
    });
    int unclean = 0;
    for (int seq = 0; seq < Count; ++seq) {
        ByteArrayPtr bytes = DatagramBuffers::Zeroed(1200);
        if (*bytes != Bytes(1200, 0)) {
            ++unclean;
        }
        const Bytes pattern = Pattern(1200, static_cast<std::uint8_t>(seq));
        std::copy(pattern.begin(), pattern.end(), bytes->begin());
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return handedOver.size() < 64; });
        handedOver.emplace_back(seq, std::move(bytes));
        lock.unlock();
        changed.notify_all();
    }
    receiver.join();
    EXPECT_EQ(unclean, 0);
    EXPECT_EQ(damaged, 0);
}

} // namespace
