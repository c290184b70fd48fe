#pragma once

#include "transport/datagram_batch.h"

#include <asio/ip/udp.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

namespace transport {

// The datagrams of one socket that its full send buffer refused, in the order they were sent. Once
// one is put off, every later datagram to the socket queues behind it until the socket has taken
// them all: a datagram sent straight to the socket meanwhile would overtake them, and a receiver
// that numbers its records drops one that comes too far behind the others. Direct sends resume
// once the queue is empty. The owner's network thread sends what waits when the socket is writable.
class PutOffSends {
public:
    using Entry = SendBatch::Entry;

    // One acquire load: whether anything waits.
    bool Any() const { return any_.load(std::memory_order_acquire); }

    // Queues the datagram behind what waits, when something does; false when nothing does and the
    // caller sends it straight.
    bool QueueBehind(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& to);

    // Queues a datagram that the socket refused as full. True when the queue was empty: the caller
    // then has the network thread wait for room (one wait at a time).
    bool PutOff(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& to);

    enum class Drained { Emptied, Blocked };
    // Sends what waits to `fd`, oldest first, until the socket refuses again (Blocked: the caller
    // waits for room again) or nothing is left (Emptied: direct sends resume). A datagram refused
    // for another reason is dropped and its error is kept in `failure` (the first one). `bytesSent`
    // gets what the socket took.
    Drained Send(int fd, std::error_code& failure, std::int64_t& bytesSent);

    // Before `batch` is flushed to `fd`: sends what waits, as Send does, and when the socket still
    // refuses, moves the batch's datagrams behind it (true: the batch is empty now and waits too).
    bool SendAhead(int fd, SendBatch& batch, std::error_code& failure, std::int64_t& bytesSent);

    // Send for the last datagrams before the socket closes: waits up to `waitMs` for room each time
    // the socket refuses, and gives up (Blocked) when none comes.
    Drained SendWaiting(int fd, int waitMs, std::error_code& failure, std::int64_t& bytesSent);

    // Empties the queue (the socket is closing) and returns what was still held.
    std::vector<Entry> TakeAll();

private:
    std::mutex mutex_;
    std::deque<Entry> entries_;
    std::atomic<bool> any_{false};
};

} // namespace transport
