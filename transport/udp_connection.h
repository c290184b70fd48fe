#pragma once

#include "transport/byte_span.h"
#include "transport/object_pool.h"
#include "transport/transport_connection.h"
#include "transport/transport_logger.h"
#include "transport/transport_scheduler.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace transport {

class MessageReader;
class MessageWriter;
class UdpConnection;

// Raised by WriteBytesToConnection when the socket side is already closed.
class ConnectionClosedError : public std::runtime_error {
public:
    ConnectionClosedError() : std::runtime_error("The connection is closed") {}
};

// One reliable datagram waiting for its acknowledgement. Pooled per connection; every field is
// read and written only under its connection's in-flight lock, or by the one thread that removed
// the packet from the in-flight map.
class ReliablePacket : public IRecyclable {
public:
    explicit ReliablePacket(UdpConnection* owner) : owner_(owner) {}

    void Set(std::uint16_t id, ByteArrayPtr data, int length, int firstDelayMs,
             std::function<void()> callback, std::int64_t nowMs);
    // Sets `Acknowledged` and gives the packet back to its connection's pool.
    void Recycle() override;

    std::uint16_t Id = 0;
    ByteArrayPtr Data;
    int Length = 0;
    int NextTimeout = 0;
    bool Acknowledged = false;
    std::function<void()> AckCallback;
    int Retransmissions = 0;
    std::int64_t StartedMs = 0;
    // When its bytes last went out, first send or resend.
    std::int64_t LastSentMs = 0;
    // Its first copy is still on its way to the socket, outside the wire lock: no resend goes out
    // before it, and an acknowledgement meanwhile (which can only answer an older use of the id)
    // is settled once the copy is out, as if it had waited for the wire lock.
    bool Unwritten = false;
    bool AcknowledgedEarly = false;

private:
    UdpConnection* owner_;
};

// A set of 16-bit ids (the receive window's missing ids), one bit each.
class IdSet {
public:
    bool Test(std::uint16_t id) const { return (words_[id >> 6] >> (id & 63U) & 1U) != 0; }
    void Reset(std::uint16_t id) { words_[id >> 6] &= ~(std::uint64_t{1} << (id & 63U)); }
    // Adds `count` ids from `first` on, wrapping after 65535.
    void SetRange(std::uint16_t first, std::uint16_t count);

private:
    std::array<std::uint64_t, 1024> words_{};
};

// The reliable datagrams of one connection waiting for their acknowledgement, in a ring indexed by
// id: ids go out in sequence, so the ones in flight fill a stretch of the ring and finding, adding or
// removing one is an index, with no allocation per datagram. The ring doubles when a new id would
// land on an older one still in flight (at 65536 slots every id has its own) and halves again when
// it is mostly empty. Not thread-safe: its connection's in-flight lock guards it.
class InFlightRing {
public:
    InFlightRing() : slots_(InitialSlots, nullptr) {}
    // False when `id` is in flight already.
    bool Insert(ReliablePacket* packet);
    // The packet of `id`, taken out; null when it is not in flight.
    ReliablePacket* Take(std::uint16_t id);
    bool Contains(std::uint16_t id) const { return Find(id) != nullptr; }
    ReliablePacket* Find(std::uint16_t id) const {
        ReliablePacket* slot = slots_[Slot(id)];
        return slot != nullptr && slot->Id == id ? slot : nullptr;
    }
    // Calls `visit(packet)` for each packet; a true return takes the packet out.
    template <class Visit> void TakeIf(Visit&& visit) {
        for (ReliablePacket*& slot : slots_) {
            if (slot != nullptr && visit(slot)) {
                slot = nullptr;
                --count_;
            }
        }
        Shrink();
    }
    // Every packet, taken out.
    std::vector<ReliablePacket*> TakeAll();
    std::size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

private:
    static constexpr std::size_t InitialSlots = 64;
    void Resize(std::size_t slots);
    void Shrink();
    std::size_t Slot(std::uint16_t id) const { return id & (slots_.size() - 1); }

    std::vector<ReliablePacket*> slots_;
    std::size_t count_ = 0;
};

// The start time of one keep-alive ping; pooled process-wide.
class PingPacket : public IRecyclable {
public:
    static PingPacket* GetObject();
    static ObjectPool<PingPacket>& Pool();
    void Recycle() override;
    std::int64_t StartedMs = 0;
};

// The UDP datagram protocol without a socket: reliable ids, acknowledgements with an 8-id history,
// resends on a growing delay, the receive window with duplicate and gap detection, keep-alive pings,
// the round-trip average and the disconnect datagram. A concrete connection supplies
// WriteBytesToConnection and feeds every received datagram to HandleReceive; it calls ResendPackets
// every 100 ms. Time and timers come from the scheduler, so the whole protocol runs on a manual clock
// in tests. Held by shared_ptr: timers refer back to it weakly.
class UdpConnection : public NetworkConnection, public std::enable_shared_from_this<UdpConnection> {
public:
    static constexpr int MinResendDelayMs = 50;
    static constexpr int MaxResendDelayMs = 300;
    static constexpr int MaxResendIncreaseMs = 1000;
    static constexpr int ResendIntervalMs = 100;
    static constexpr int ReceiveBufferSize = 65535;
    // The stretch of ids that reliable datagrams in flight may span. The receiver tells a resend from
    // a new datagram only within 32768 ids of the last one it saw, so an id whose datagram is still
    // unacknowledged must never fall that far behind the newest one sent. Half of that keeps a wide
    // margin and still lets a lost datagram wait for its resends (a second and more on a lossy link)
    // without holding up the sends behind it.
    static constexpr int MaxReliableIdSpan = 16384;
    // Reliable datagrams in flight at once unless set otherwise: a burst beyond what the peer's socket
    // takes at once is lost and resent over and over.
    static constexpr int DefaultMaxReliableInFlight = 1024;

    ~UdpConnection() override;

    using TransportConnection::Dispose;
    SendErrors Send(MessageWriter& writer) override;
    float AveragePingMs() const override { return averagePingMs_.load(); }

    // Dispatches one received datagram of `bytesReceived` bytes by its first byte. Takes the reader:
    // it is delivered, or recycled here.
    virtual void HandleReceive(MessageReader* reader, int bytesReceived);
    // The delivery step of a datagram whose transport step HandleReceive has done while this thread
    // was handling a batch (see BatchScope): the data or disconnect handlers. Takes the reader.
    void CompleteDeferredReceive(MessageReader* reader, int bytesReceived);
    // One resend pass; returns how many datagrams were resent.
    int ResendPackets();

    // A fixed first resend delay; 0 or less derives it from the round trip.
    std::atomic<int> ResendTimeoutMs{0};
    // Resends allowed per packet; 0 means no limit.
    std::atomic<int> ResendLimit{0};
    std::atomic<float> ResendPingMultiplier{2.0F};
    // Age at which an unacknowledged reliable datagram ends the connection.
    std::atomic<int> DisconnectTimeoutMs{5000};
    std::atomic<int> MissingPingsUntilDisconnect{6};

    // Reliable datagrams (data and hellos) sent and not yet acknowledged, at most; and whatever it
    // is, the newest may be at most MaxReliableIdSpan ids ahead of the oldest one still
    // unacknowledged (counting alone would not do: one datagram lost again and again stays behind
    // while the others move the ids on). A reliable send beyond either bound waits in a queue, in the
    // order of the sends, and leaves with its id when acknowledgements make room; queued sends still
    // held when the connection closes are counted and logged as not sent. ArgumentError outside
    // 1..MaxReliableIdSpan.
    int MaxReliableInFlight() const { return maxReliableInFlight_.load(); }
    void SetMaxReliableInFlight(int count);

    int KeepAliveInterval() const { return keepAliveIntervalMs_.load(); }
    // Stores the interval and restarts the keep-alive timer, when there is one, with it.
    void SetKeepAliveInterval(int ms);

    ITransportLogger& Logger() const { return *logger_; }
    const std::shared_ptr<TransportScheduler>& Scheduler() const { return scheduler_; }

    // Diagnostics and tests.
    std::size_t InFlightCount() const;
    std::size_t QueuedReliableCount() const;
    std::size_t ActivePingCount() const;
    bool IsMissing(std::uint16_t id) const;
    std::uint16_t LastReceivedId() const { return lastReceivedId_.load(); }
    int PingsWithoutAnswer() const { return pingsWithoutAnswer_.load(); }
    int PacketPoolInUse() const { return packetPool_.NumberInUse(); }
    // Threads waiting for the wire lock (see wireMutex_).
    int WireWaiters() const { return wireWaiters_.load(std::memory_order_relaxed); }
    // The delay before the first resend of a datagram sent now.
    int FirstResendDelayMs() const;

    // A UDP socket for the mode (IPv6 also serving IPv4 peers). Raises InvalidOperationError
    // "IPV6 not supported!" when the system has no IPv6.
    static asio::ip::udp::socket CreateSocket(asio::io_context& context, transport::IPMode mode);

protected:
    UdpConnection(ITransportLogger& logger, std::shared_ptr<TransportScheduler> scheduler);

    // Puts one finished datagram on the wire; raises ConnectionClosedError when the socket side
    // has closed. `length` bytes of `bytes` are the datagram.
    virtual void WriteBytesToConnection(const ByteArrayPtr& bytes, int length) = 0;
    // Kinds 1, 8 and 12 go out reliably, every other kind unreliably.
    virtual void SendBytes(std::span<const std::uint8_t> data, std::uint8_t kind,
                           std::function<void()> ackCallback = {});
    void SendHello(std::span<const std::uint8_t> handshake, std::function<void()> ackCallback);
    void SendPing();

    void InitializeKeepAliveTimer();
    void ResetKeepAliveTimer();
    void DisposeKeepAliveTimer();
    // The keep-alive step; the timer calls it every KeepAliveInterval.
    void KeepAliveTick();
    // A one-shot 100 ms timer that runs a resend pass and re-arms itself (for connections that own
    // their resend timing).
    void StartResendTimer();
    void StopResendTimer();

    // The disconnect datagram for `writer` (9 alone without a writer or with an empty one).
    // Raises ArgumentError "Disconnect messages can only be unreliable." for a reliable writer.
    static ByteArrayPtr BuildDisconnectDatagram(const MessageWriter* writer);
    // Raises the same error as BuildDisconnectDatagram, before any state has changed.
    static void CheckDisconnectWriter(const MessageWriter* writer);
    // Moves a live connection to NotConnected. True for the one call that made the move: only it
    // sends the disconnect datagram and reports the end.
    bool EndLiveState();

    void Dispose(bool disposing) override;
    void DisposeReliablePackets();

    std::int64_t NowMs() const { return scheduler_->NowMs(); }

private:
    friend class ReliablePacket;

    // A reliable datagram that waits for room in flight; its id is written when it leaves.
    struct QueuedReliable {
        ByteArrayPtr data;
        int length = 0;
        std::function<void()> callback;
    };

    // The wire lock, counted among its waiters while it is held elsewhere.
    std::unique_lock<std::recursive_mutex> LockWire();
    void ReliableSend(std::uint8_t kind, std::span<const std::uint8_t> data, std::function<void()> callback);
    void UnreliableSend(std::uint8_t kind, std::span<const std::uint8_t> data);
    // Sends a whole reliable datagram (id bytes at 1 and 2 still to be written) or, when the bound is
    // reached or earlier sends wait, queues it behind them.
    void SendOrQueueReliable(ByteArrayPtr datagram, int length, std::function<void()> callback);
    // Under the in-flight lock: gives the datagram the next id and puts it in flight; `unwritten`
    // when its first copy goes out without the wire lock (see ReliablePacket::Unwritten).
    void AttachReliableIdLocked(const ByteArrayPtr& datagram, int length, std::function<void()> callback,
                                int firstDelayMs, std::int64_t nowMs, bool unwritten = false);
    // The first copy of `datagram`, put in flight as unwritten, has gone to the socket side.
    void FirstCopyWritten(const ByteArrayPtr& datagram);
    struct Settled {
        ReliablePacket* packet = nullptr;
        std::function<void()> callback;
        std::int64_t elapsed = 0;
        // Sent more than once: which copy the acknowledgement answers is unknown.
        bool resent = false;
    };
    // Under the in-flight lock: `packet`, just taken out of flight, as settled at `nowMs`.
    static Settled SettleLocked(ReliablePacket* packet, std::int64_t nowMs);
    // Outside the locks: recycles the packet, runs its callback and takes its round-trip sample.
    void CompleteSettled(Settled& settled);
    enum class Window { Open, Full, Stretched };
    // Under the in-flight lock: whether the next id may go out now, and which bound holds it back.
    Window WindowLocked();
    bool WindowOpenLocked() { return WindowLocked() == Window::Open; }
    // Under the in-flight lock: when the stretch of ids holds sends back, the oldest datagram in
    // flight (the one that holds it) for a resend now, unless it went out within the shortest resend
    // delay; nothing otherwise. Waiting for its turn in the resend pass would leave the connection
    // idle for the growing resend delay of a datagram lost more than once, and by the time the
    // stretch holds, the datagram has been out for thousands of later ones: most likely lost.
    QueuedReliable StretchResendLocked(std::int64_t nowMs);
    // Writes the datagram StretchResendLocked chose, when it chose one.
    void WriteStretchResend(const QueuedReliable& resend);
    // Under the in-flight lock: moves queued datagrams into flight while there is room, into `ready`;
    // `resend` as StretchResendLocked when the stretch still holds the rest.
    void TakeSendableLocked(std::vector<QueuedReliable>& ready, QueuedReliable& resend);
    // Writes datagrams that have just been put in flight.
    void WriteReleased(std::vector<QueuedReliable>& ready);
    void SendQueuedReliable();
    // A reliable id as the receive window took it, and the history bits of its acknowledgement.
    struct ReceivedId {
        std::uint16_t id = 0;
        bool isNew = false;
        std::uint8_t mask = 0;
    };
    // Hands a datagram that HandleReceive has prepared to its handlers, now or, inside a batch,
    // once the batch's acknowledgements have gone out.
    void Deliver(MessageReader* reader, int bytesReceived);
    void ReliableMessageReceive(MessageReader* reader, int bytesReceived);
    bool ProcessReliableReceive(const std::uint8_t* bytes, int index);
    // The receive-window step of ProcessReliableReceive, without sending the acknowledgement.
    ReceivedId RecordReliableId(const std::uint8_t* bytes, int index);
    void SendAck(const ReceivedId& received);
    void AcknowledgementMessageReceive(const std::uint8_t* bytes, int bytesReceived);
    void AcknowledgeMessageIds(std::span<const std::uint16_t> ids);
    void AddRoundTripSample(std::int64_t ms);
    void ReceiveDisconnect(MessageReader* reader, int bytesReceived);

    ITransportLogger* logger_;
    std::shared_ptr<TransportScheduler> scheduler_;

    std::atomic<int> lastIdAllocated_{0};
    // Held from the moment a copy of a reliable datagram (a resend, a ping, a first send released
    // by an acknowledgement) is chosen for the wire until the socket side has it, and by the step
    // that settles acknowledgements: the stretch of ids cannot move on while a copy is on its way.
    // A first send straight from a sender does without it: its packet stays in flight, kept from
    // the resends and from being settled, until its copy is out (ReliablePacket::Unwritten). Otherwise a
    // thread that stalls between the choice and the write would put the copy out after the peer's window had
    // moved past it by more than it can tell apart, and the copy would pass for a new datagram. Recursive:
    // the socket side may end the connection, whose handlers may send again. Taken before the
    // in-flight lock.
    std::recursive_mutex wireMutex_;
    std::atomic<int> wireWaiters_{0};
    mutable SpinThenBlockMutex inFlightMutex_;
    InFlightRing inFlight_;
    std::atomic<int> maxReliableInFlight_{DefaultMaxReliableInFlight};
    // Reliable sends waiting for room in flight, oldest first; guarded by the in-flight lock.
    std::deque<QueuedReliable> queuedReliable_;
    // No id in flight is older than this one; guarded by the in-flight lock.
    std::uint16_t oldestInFlight_ = 0;
    bool reliableClosed_ = false;
    ObjectPool<ReliablePacket> packetPool_;

    mutable SpinThenBlockMutex receiveMutex_;
    IdSet missing_;
    std::atomic<std::uint16_t> lastReceivedId_{65535};

    std::atomic<int> keepAliveIntervalMs_{1500};
    // When the last reliable datagram went out; far in the past until then.
    std::atomic<std::int64_t> lastReliableSendMs_{std::numeric_limits<std::int32_t>::min()};
    std::atomic<int> pingsWithoutAnswer_{0};
    std::mutex keepAliveMutex_;
    std::shared_ptr<TransportTimer> keepAliveTimer_;
    bool keepAliveDisposed_ = false;
    mutable SpinThenBlockMutex pingsMutex_;
    std::unordered_map<std::uint16_t, PingPacket*> activePings_;
    SpinThenBlockMutex averageMutex_;
    std::atomic<float> averagePingMs_{500.0F};

    std::mutex resendTimerMutex_;
    std::shared_ptr<TransportTimer> resendTimer_;
    bool resendStopped_ = false;

    std::mutex disconnectMutex_;
};

} // namespace transport
