#pragma once

#include "transport/byte_span.h"

#include <asio/ip/udp.hpp>

#include <sys/socket.h>

#include <chrono>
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
    // Slots the last receive filled.
    int filled_ = 0;
};

// Datagrams for one socket, queued while that socket's batch is being handled and then sent together
// with sendmmsg, in the order they were queued. One thread at a time.
//
// Consecutive datagrams of one length to one endpoint (a burst of acknowledgements, above all) go
// as one message that the kernel cuts into those datagrams (UDP segmentation offload): the same
// datagrams on the wire for a fraction of the per-datagram cost of the send path. A socket or device
// that refuses a group has it resent one by one, and is sent to one by one from then on.
class SendBatch {
public:
    // Bounds of one group: the kernel's segment count, a size that fits one IP datagram, and
    // segments that fit a common 1500-byte link under IPv6 headers (the kernel refuses a group whose
    // segments would have to be fragmented).
    static constexpr int MaxSegments = 64;
    static constexpr int MaxGroupBytes = 65000;
    static constexpr int MaxSegmentBytes = 1452;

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
    // Empties the queue unsent and returns what it held, in order.
    std::vector<Entry> Take();
    // Puts `entries` behind what is queued, in order, and leaves `entries` empty; an empty queue
    // trades its vector for theirs, so that two owners passing entries back and forth keep both
    // vectors' room and allocate nothing.
    void Append(std::vector<Entry>& entries);
    std::size_t Size() const { return entries_.size(); }

    // Sends everything queued and empties the queue; returns the bytes the socket took. A refusal of
    // one datagram does not hold back the ones after it.
    std::int64_t Flush(int fd, Unsent unsent, void* context);

    // Whether groups are sent to `fd`: the kernel knows the option and no group has been refused.
    bool Segments(int fd);

private:
    // One message of a flush: `Count` entries from `First`, grouped when more than one.
    struct Group {
        std::size_t First = 0;
        std::size_t Count = 0;
    };
    struct alignas(cmsghdr) SegmentControl {
        std::uint8_t Bytes[CMSG_SPACE(sizeof(std::uint16_t))];
    };
    // Builds the messages for the entries from `next` on: one per group, or one per entry without
    // segmentation.
    void Prepare(std::size_t next, bool segment);

    std::vector<Entry> entries_;
    std::vector<iovec> iov_;
    std::vector<mmsghdr> messages_;
    std::vector<Group> groups_;
    std::vector<SegmentControl> controls_;
    int probedFd_ = -1;
    bool segments_ = false;
};

// A network thread's short busy poll of its socket before it goes back to sleep. A thread that sleeps
// as soon as its socket is empty pays a wake-up (and the sender pays for waking it) for every datagram
// that arrives a little later, which on loopback or a LAN is most of a round trip. So while traffic is
// recent the thread keeps reading without waiting, and sleeps once the socket has been quiet for a
// stretch that its owner decides (each owner's PollWhileBusy); every run is bounded by Slice, after which the
// thread's timers and other handlers get their turn before the poll may go on.
//
// Cost: at most the quiet stretch of one core after each burst of traffic (tens of microseconds), and
// nothing while the socket is idle.
class BusyPoll {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds Slice{1000};
    // Quiet stretches: after traffic in general, and while an acknowledgement is due within a
    // sub-millisecond round trip.
    static constexpr std::chrono::microseconds AfterTraffic{50};
    static constexpr std::chrono::microseconds AwaitingAcknowledgement{200};

    enum class End { Quiet, SliceUsed, Stopped };

    // Calls `read()` (one drain of the socket: the datagrams it took, or -1 when the socket can be
    // read no more) until `quiet(sinceTraffic)` holds for the time since the last datagram (since the
    // poll's start while nothing came), or the slice is used up.
    template <class Read, class Quiet> static End Run(Read&& read, Quiet&& quiet) {
        const Clock::time_point start = Clock::now();
        Clock::time_point lastTraffic = start;
        for (;;) {
            const int taken = read();
            if (taken < 0) {
                return End::Stopped;
            }
            const Clock::time_point now = Clock::now();
            if (taken > 0) {
                lastTraffic = now;
            }
            if (quiet(now - lastTraffic)) {
                return End::Quiet;
            }
            if (now - start >= Slice) {
                return End::SliceUsed;
            }
        }
    }
};

// Marks this thread as handling one socket's batch of received datagrams. While it is in place:
// - sends that the socket's owner makes on this thread join the owner's SendBatch instead of going
//   out one by one (SendsFor);
// - every connection's HandleReceive does only the transport part of each datagram (ids, the
//   acknowledgement, acknowledgements received) and leaves the delivery to the data and disconnect
//   handlers for RunDeferred.
// The acknowledgements queued that way leave with what the handlers send, in the owner's flush after
// the deliveries: one send call where a flush before them and one after would be two, on the path of
// every request and its reply. So that a slow handler or a long batch does not hold them back long
// enough to bring resends, RunDeferred has the owner flush before the next delivery once the
// deliveries since the last flush have taken AcknowledgementDelay, or numbered
// AcknowledgementDeliveries.
// Scopes nest; a nested one hides the outer one until it ends.
class BatchScope {
public:
    static constexpr std::chrono::microseconds AcknowledgementDelay{100};
    static constexpr int AcknowledgementDeliveries = 4;

    // The clock that times the deliveries against AcknowledgementDelay, process-wide: the steady
    // clock unless a test puts its own in place (UseClock returns the one it replaced). A clock that
    // only moves when told lets a test give each handler a duration without spending it.
    using Clock = std::chrono::steady_clock;
    using ClockSource = Clock::time_point (*)();
    static ClockSource UseClock(ClockSource clock);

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
    // `flush(context)` sends what the batch holds; it is called between deliveries by the bound
    // above, and never after the last one (that flush is the owner's).
    using Flush = void (*)(void* context);
    void RunDeferred(Flush flush = nullptr, void* context = nullptr);
    SendBatch& Sends() { return *sends_; }

private:
    struct Delivery {
        std::shared_ptr<UdpConnection> Connection;
        MessageReader* Reader = nullptr;
        int BytesReceived = 0;
    };

    // Lists of deliveries that ended scopes left behind on this thread, emptied but with their
    // room: a scope opens for every batch, and growing a new list each time would allocate per batch.
    static std::vector<std::vector<Delivery>>& SpareLists();
    static constexpr std::size_t MaxSpareLists = 4;
    static constexpr std::size_t MaxSpareDeliveries = 1024;

    const void* owner_;
    SendBatch* sends_;
    BatchScope* outer_;
    std::vector<Delivery> deferred_;
};

} // namespace transport
