#pragma once

#include "transport/byte_span.h"

#include <asio/ip/udp.hpp>

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

namespace transport {

class MessageReader;
class UdpConnection;

// Datagrams drained from one socket with one recvmmsg call: a fixed number of slots, each large
// enough for the largest datagram. The slots are allocated once and never cleared, so pages that no
// datagram reached are never touched. One thread at a time.
class ReceiveBatch {
public:
    static constexpr int DefaultCapacity = 32;
    static constexpr std::size_t SlotBytes = 65536;

    explicit ReceiveBatch(int capacity = DefaultCapacity);
    ReceiveBatch(const ReceiveBatch&) = delete;
    ReceiveBatch& operator=(const ReceiveBatch&) = delete;

    // Takes what the socket holds now, up to `limit` datagrams (at most the capacity), without
    // waiting: the count, 0 when nothing is there (or on an error, which goes to `error`; a socket
    // with nothing to read is no error).
    int Receive(int fd, int limit, std::error_code& error);
    int Capacity() const { return capacity_; }
    std::span<const std::uint8_t> Datagram(int index) const;
    asio::ip::udp::endpoint Sender(int index) const;

private:
    int capacity_;
    std::unique_ptr<std::uint8_t[]> slots_;
    std::vector<sockaddr_storage> senders_;
    std::vector<iovec> iov_;
    std::vector<mmsghdr> messages_;
};

// Datagrams for one socket, queued while that socket's batch is being handled and then sent together
// with sendmmsg, in the order they were queued. One thread at a time.
class SendBatch {
public:
    struct Entry {
        ByteArrayPtr Bytes;
        int Length = 0;
        asio::ip::udp::endpoint To;
    };
    // Called for a datagram the socket did not take: would-block when its buffer is full (the caller
    // may still send it later), or the error that refused it.
    using Unsent = void (*)(void* context, const Entry& entry, const std::error_code& error);

    void Add(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& to);
    bool Empty() const { return entries_.empty(); }

    // Sends everything queued and empties the queue; returns the bytes the socket took. A refusal of
    // one datagram does not hold back the ones after it.
    std::int64_t Flush(int fd, Unsent unsent, void* context);

private:
    std::vector<Entry> entries_;
    std::vector<iovec> iov_;
    std::vector<mmsghdr> messages_;
};

// Marks this thread as handling one socket's batch of received datagrams. While it is in place:
// - sends that the socket's owner makes on this thread join the owner's SendBatch instead of going
//   out one by one (SendsFor);
// - every connection's HandleReceive does only the transport part of each datagram (ids, the
//   acknowledgement, acknowledgements received) and leaves the delivery to the data and disconnect
//   handlers for RunDeferred, which the owner calls once the acknowledgements have gone out.
// Scopes nest; a nested one hides the outer one until it ends.
class BatchScope {
public:
    BatchScope(const void* owner, SendBatch& sends);
    ~BatchScope();
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

    static BatchScope* Current();
    // The queue of `owner` when this thread is handling its batch; null otherwise.
    static SendBatch* SendsFor(const void* owner);

    // Holds back a delivery of `connection` for RunDeferred.
    void Defer(std::shared_ptr<UdpConnection> connection, MessageReader* reader, int bytesReceived);
    // Runs the held-back deliveries in arrival order, including those deferred while it runs.
    void RunDeferred();
    SendBatch& Sends() { return *sends_; }

private:
    struct Delivery {
        std::shared_ptr<UdpConnection> Connection;
        MessageReader* Reader = nullptr;
        int BytesReceived = 0;
    };

    const void* owner_;
    SendBatch* sends_;
    BatchScope* outer_;
    std::vector<Delivery> deferred_;
};

} // namespace transport
