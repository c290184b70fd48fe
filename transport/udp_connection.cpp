/*
 * Carries reliable and unreliable messages over datagrams. A reliable send gets a 16-bit id and
 * stays in flight until it is acknowledged; a timer pass resends it, and a full window makes later
 * sends queue. Received datagrams are sorted by their first byte: data is recorded, acknowledged
 * and delivered once, while acknowledgements settle what is in flight and let queued sends follow.
 * The wire lock is taken before the in-flight lock, and no datagram is written while the in-flight
 * lock is held. Unanswered pings, or a reliable message that gets no acknowledgement, end the
 * connection.
 */
#include "transport/udp_connection.h"

#include "transport/connection_statistics.h"
#include "transport/datagram_batch.h"
#include "transport/datagram_buffers.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <asio/ip/v6_only.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <vector>

namespace transport {

namespace {

ObjectPool<PingPacket>& PingPool() {
    static ObjectPool<PingPacket> pool("PingPacket", [] { return std::make_unique<PingPacket>(); });
    return pool;
}

// Ids travel high byte first: the bytes 1 and 44 give 300. The caller must have checked that index
// + 1 is inside the datagram.
std::uint16_t ReadId(const std::uint8_t* bytes, int index) {
    return static_cast<std::uint16_t>((bytes[index] << 8) | bytes[index + 1]);
}

// Recycles a received reader on every path that does not hand it on.
class ReaderGuard {
public:
    explicit ReaderGuard(MessageReader* reader) : reader_(reader) {}
    ~ReaderGuard() {
        if (reader_ != nullptr) {
            reader_->Recycle();
        }
    }
    ReaderGuard(const ReaderGuard&) = delete;
    ReaderGuard& operator=(const ReaderGuard&) = delete;
    // Gives up ownership: the guard then holds null and its destructor does nothing, so the
    // receiver of the pointer must recycle it.
    MessageReader* Release() { return std::exchange(reader_, nullptr); }

private:
    MessageReader* reader_;
};

// One byte, built once and shared by all callers, so nobody may write into the returned buffer.
const ByteArrayPtr& BareDisconnectDatagram() {
    static const ByteArrayPtr datagram =
        std::make_shared<ByteArray>(1, static_cast<std::uint8_t>(UdpSendOption::Disconnect));
    return datagram;
}

} // namespace

// Packets come from a pool with the values of their last use, so a field left out here would carry
// over to the next message, such as an old resend count.
void ReliablePacket::Set(std::uint16_t id, ByteArrayPtr data, int length, int firstDelayMs,
                         std::function<void()> callback, std::int64_t nowMs) {
    Id = id;
    Data = std::move(data);
    Length = length;
    // An age counted from StartedMs, not a clock time; ResendPackets compares it with the packet's
    // age and raises it after each resend.
    NextTimeout = firstDelayMs;
    Acknowledged = false;
    AckCallback = std::move(callback);
    Retransmissions = 0;
    StartedMs = nowMs;
    LastSentMs = nowMs;
    Unwritten = false;
    AcknowledgedEarly = false;
}

// Drops the buffer and the callback before the packet goes back, so that an idle packet keeps
// nothing alive. The callback is not run here; SettleLocked moves it out beforehand when it is to
// be called.
void ReliablePacket::Recycle() {
    Acknowledged = true;
    Data.reset();
    AckCallback = nullptr;
    owner_->packetPool_.PutObject(this);
}

PingPacket* PingPacket::GetObject() {
    return PingPool().GetObject();
}

ObjectPool<PingPacket>& PingPacket::Pool() {
    return PingPool();
}

void PingPacket::Recycle() {
    PingPool().PutObject(this);
}

// The pool's factory hands this connection to each packet it makes, which is how Recycle finds its
// way back to the right pool. Packets therefore must not outlive their connection.
UdpConnection::UdpConnection(ITransportLogger& logger, std::shared_ptr<TransportScheduler> scheduler)
    : logger_(&logger), scheduler_(std::move(scheduler)),
      packetPool_("ReliablePacket", [this] { return std::make_unique<ReliablePacket>(this); }) {}

UdpConnection::~UdpConnection() {
    {
        std::lock_guard lock(keepAliveMutex_);
        if (keepAliveTimer_) {
            keepAliveTimer_->Stop();
        }
    }
    {
        std::lock_guard lock(resendTimerMutex_);
        if (resendTimer_) {
            resendTimer_->Stop();
        }
    }
    // Ping records live in a process-wide pool; give back those still out.
    std::lock_guard lock(pingsMutex_);
    for (auto& [id, ping] : activePings_) {
        ping->Recycle();
    }
    activePings_.clear();
}

// Sends a copy of the writer's bytes, so the writer can be recycled or changed as soon as this
// returns. Failures come back as a result and not as an exception: a closed connection gives
// Disconnected, other standard exceptions are logged and give Unknown.
SendErrors UdpConnection::Send(MessageWriter& writer) {
    if (State() != TransportConnectionState::Connected) {
        return SendErrors::Disconnected;
    }
    try {
        const int length = writer.Length();
        auto bytes = DatagramBuffers::Copy(writer.Bytes());
        if (writer.Option() == SendOption::Reliable) {
            // The id is written into bytes 1 and 2 later, which a shorter buffer would not have.
            // The exception is caught below, so the caller sees SendErrors::Unknown.
            if (length < 3) {
                throw InvalidOperationError("A reliable message needs its 3-byte header");
            }
            SendOrQueueReliable(std::move(bytes), length, {});
        } else {
            WriteBytesToConnection(bytes, length);
            Statistics().LogUnreliableSent(length - 1);
        }
        return SendErrors::None;
    } catch (const ConnectionClosedError&) {
        return SendErrors::Disconnected;
    } catch (const std::exception& error) {
        logger_->WriteError(std::string("Unknown exception while sending: ") + error.what());
        return SendErrors::Unknown;
    }
}

// The callback has a meaning for reliable kinds alone; for the others it is dropped without being
// called.
void UdpConnection::SendBytes(std::span<const std::uint8_t> data, std::uint8_t kind,
                              std::function<void()> ackCallback) {
    if (IsReliableKind(kind)) {
        ReliableSend(kind, data, std::move(ackCallback));
    } else {
        UnreliableSend(kind, data);
    }
}

void UdpConnection::ReliableSend(std::uint8_t kind, std::span<const std::uint8_t> data,
                                 std::function<void()> callback) {
    // Three bytes go in front: the kind and a two-byte id. Five bytes of data make a datagram of
    // 8, whose id stays zero until AttachReliableIdLocked fills it in.
    const int length = static_cast<int>(data.size()) + 3;
    auto bytes = DatagramBuffers::Zeroed(static_cast<std::size_t>(length));
    (*bytes)[0] = kind;
    std::copy(data.begin(), data.end(), bytes->begin() + 3);
    SendOrQueueReliable(std::move(bytes), length, std::move(callback));
}

void UdpConnection::UnreliableSend(std::uint8_t kind, std::span<const std::uint8_t> data) {
    const int length = static_cast<int>(data.size()) + 1;
    auto bytes = DatagramBuffers::Zeroed(static_cast<std::size_t>(length));
    (*bytes)[0] = kind;
    std::copy(data.begin(), data.end(), bytes->begin() + 1);
    WriteBytesToConnection(bytes, length);
    Statistics().LogUnreliableSent(static_cast<int>(data.size()));
}

// Puts one zero byte before the handshake. A handshake of 4 bytes thus becomes 5 bytes of data,
// and ReliableSend makes a datagram of 8 from it.
void UdpConnection::SendHello(std::span<const std::uint8_t> handshake, std::function<void()> ackCallback) {
    std::vector<std::uint8_t> data(handshake.size() + 1, 0);
    std::copy(handshake.begin(), handshake.end(), data.begin() + 1);
    SendBytes(data, static_cast<std::uint8_t>(UdpSendOption::Hello), std::move(ackCallback));
}

// A positive fixed setting wins. Otherwise the delay follows the measured round trip: an average
// of 100 ms and a multiplier of 2 give 200 ms, as long as that lies between the two bounds.
int UdpConnection::FirstResendDelayMs() const {
    const int fixed = ResendTimeoutMs.load();
    if (fixed > 0) {
        return fixed;
    }
    return NetMath::Clamp(AveragePingMs() * ResendPingMultiplier.load(), MinResendDelayMs, MaxResendDelayMs);
}

void UdpConnection::SetMaxReliableInFlight(int count) {
    if (count < 1 || count > MaxReliableIdSpan) {
        throw ArgumentError("The reliable datagrams in flight must be bounded by 1 to " +
                                std::to_string(MaxReliableIdSpan),
                            "count");
    }
    maxReliableInFlight_.store(count);
    // A raised bound may have made room, and without this call the queued messages would wait for
    // the next acknowledgement.
    SendQueuedReliable();
}

// Tries first, so that wireWaiters_ counts just the threads that really have to wait. The mutex is
// recursive, so a thread that already holds it passes. The lock lasts as long as the returned
// object.
std::unique_lock<std::recursive_mutex> UdpConnection::LockWire() {
    std::unique_lock wire(wireMutex_, std::try_to_lock);
    if (!wire.owns_lock()) {
        wireWaiters_.fetch_add(1, std::memory_order_relaxed);
        wire.lock();
        wireWaiters_.fetch_sub(1, std::memory_order_relaxed);
    }
    return wire;
}

// Either gives the datagram an id and writes it at once, or puts it at the back of the queue when
// the window has no room. The first copy is written without the wire lock; the Unwritten flag on
// the packet keeps resends and acknowledgements from acting on it until FirstCopyWritten has run.
void UdpConnection::SendOrQueueReliable(ByteArrayPtr datagram, int length, std::function<void()> callback) {
    // Noted for queued messages too, so a busy connection puts its next ping off.
    ResetKeepAliveTimer();
    const int firstDelay = FirstResendDelayMs();
    bool stretched = false;
    {
        std::lock_guard lock(inFlightMutex_);
        // Behind earlier queued sends even when there is room, so that ids follow the order of sends.
        if ((!queuedReliable_.empty() || !WindowOpenLocked()) && !reliableClosed_) {
            // Once reliableClosed_ is set nothing drains the queue any more, which is why the
            // condition sends a late message down the direct path.
            queuedReliable_.push_back({std::move(datagram), length, std::move(callback)});
            stretched = WindowLocked() == Window::Stretched;
        } else {
            AttachReliableIdLocked(datagram, length, std::move(callback), firstDelay, NowMs(), true);
        }
    }
    // Moving the pointer into the queue left it null, and that is how the queued case is told from
    // the direct one.
    if (!datagram) {
        // The resend of the datagram that holds the stretch is a second copy: it needs the wire lock.
        if (stretched) {
            SendQueuedReliable();
        }
        return;
    }
    try {
        WriteBytesToConnection(datagram, length);
    } catch (...) {
        // A failed write must clear the flag as well: ResendPackets passes over unwritten packets,
        // so this one would otherwise be neither resent nor timed out.
        FirstCopyWritten(datagram);
        throw;
    }
    FirstCopyWritten(datagram);
    Statistics().LogReliableSent(length - 3);
}

// Ends the time in which a packet may not be settled. An acknowledgement that came in meanwhile
// was just noted in AcknowledgedEarly and is carried out here, so packet and id stay taken until
// the first write has returned.
void UdpConnection::FirstCopyWritten(const ByteArrayPtr& datagram) {
    Settled early;
    {
        std::lock_guard lock(inFlightMutex_);
        // Read back from the datagram, where AttachReliableIdLocked put it.
        const auto id = static_cast<std::uint16_t>((*datagram)[1] << 8 | (*datagram)[2]);
        ReliablePacket* packet = inFlight_.Find(id);
        // Gone (the connection ended) or the id already in use again: nothing of this copy is left.
        if (packet == nullptr || packet->Data != datagram) {
            return;
        }
        packet->Unwritten = false;
        if (!packet->AcknowledgedEarly) {
            return;
        }
        early = SettleLocked(inFlight_.Take(id), NowMs());
    }
    CompleteSettled(early);
    // Settling made room in the window. This has to wait until the in-flight lock is released,
    // because it takes the wire lock, which comes first in the order of locks.
    SendQueuedReliable();
}

// The caller holds inFlightMutex_. Writes the id into the datagram, then registers a packet that
// shares the buffer, so a resend repeats the same bytes.
void UdpConnection::AttachReliableIdLocked(const ByteArrayPtr& datagram, int length,
                                           std::function<void()> callback, int firstDelayMs,
                                           std::int64_t nowMs, bool unwritten) {
    // Pings draw from the same counter without the in-flight lock, hence the atomic step. The cast
    // wraps the id: after 65535 comes 0.
    const auto id = static_cast<std::uint16_t>(lastIdAllocated_.fetch_add(1) + 1);
    (*datagram)[1] = static_cast<std::uint8_t>(id >> 8);
    (*datagram)[2] = static_cast<std::uint8_t>(id & 0xFF);
    // With nothing in flight the old mark is stale, and WindowLocked would have to walk from there
    // up to this id.
    if (inFlight_.Empty()) {
        oldestInFlight_ = id;
    }
    ReliablePacket* packet = packetPool_.GetObject();
    packet->Set(id, datagram, length, firstDelayMs, std::move(callback), nowMs);
    packet->Unwritten = unwritten;
    // Insert refuses an id that is still in flight. The packet then goes back to the pool before
    // the exception leaves.
    if (!inFlight_.Insert(packet)) {
        packet->Recycle();
        throw InvalidOperationError("That shouldn't be possible");
    }
}

// Tells whether one more reliable message may go out. Stretched means that the next id would lie
// too far beyond the oldest one in flight; a receiver that compares ids over half their range, as
// RecordReliableId does, could take it for an old one. Stretched is tested before Full, because it
// calls for an extra resend of the oldest message. The caller holds inFlightMutex_.
UdpConnection::Window UdpConnection::WindowLocked() {
    if (inFlight_.Empty()) {
        return Window::Open;
    }
    // Ids between the old and the new oldest were acknowledged, or were pings; each is passed once.
    while (!inFlight_.Contains(oldestInFlight_)) {
        // The walk comes to an end because the map is not empty at this point.
        ++oldestInFlight_;
    }
    const auto next = static_cast<std::uint16_t>(lastIdAllocated_.load() + 1);
    // The cast keeps the distance right across the wrap: from oldest 65530 to next 4 it is 10.
    if (static_cast<std::uint16_t>(next - oldestInFlight_) >= MaxReliableIdSpan) {
        return Window::Stretched;
    }
    return inFlight_.Size() >= static_cast<std::size_t>(maxReliableInFlight_.load(std::memory_order_relaxed))
               ? Window::Full
               : Window::Open;
}

// Picks the oldest message for a resend ahead of its timer when it alone holds the window back. It
// is only marked here and returned; the caller writes it once the in-flight lock is released. An
// empty result means that there is nothing to resend.
UdpConnection::QueuedReliable UdpConnection::StretchResendLocked(std::int64_t nowMs) {
    if (reliableClosed_ || WindowLocked() != Window::Stretched) {
        return {};
    }
    ReliablePacket* oldest = inFlight_.Find(oldestInFlight_);
    const int limit = ResendLimit.load();
    // At least MinResendDelayMs must have passed since the last copy, so a burst of sends does not
    // repeat the datagram each time. With a limit of 3, three resends may go out and a fourth is
    // refused; ending the connection is left to ResendPackets.
    if (oldest == nullptr || oldest->Unwritten || nowMs - oldest->LastSentMs < MinResendDelayMs ||
        (limit != 0 && oldest->Retransmissions >= limit)) {
        return {};
    }
    // Counted like a timed resend, so it uses up the limit and its acknowledgement gives no
    // round-trip sample.
    ++oldest->Retransmissions;
    oldest->LastSentMs = nowMs;
    return {oldest->Data, oldest->Length, {}};
}

void UdpConnection::WriteStretchResend(const QueuedReliable& resend) {
    if (!resend.data || IsDisposed()) {
        return;
    }
    // No exception leaves for a standard failure: the message is still in flight, and the timer
    // pass can send it again.
    try {
        WriteBytesToConnection(resend.data, resend.length);
        Statistics().LogPacketResent();
    } catch (const ConnectionClosedError&) {
        // The connection's end recycles what is in flight.
    } catch (const std::exception& error) {
        logger_->WriteError(std::string("Unknown exception while sending: ") + error.what());
    }
}

// Moves queued messages into flight, oldest first, for as long as the window stays open. The
// caller holds both the wire lock and the in-flight lock, and writes what ends up in the two
// output arguments after letting go of the second.
void UdpConnection::TakeSendableLocked(std::vector<QueuedReliable>& ready, QueuedReliable& resend) {
    if (queuedReliable_.empty() || reliableClosed_) {
        return;
    }
    if (WindowOpenLocked()) {
        const int firstDelay = FirstResendDelayMs();
        const std::int64_t now = NowMs();
        while (!queuedReliable_.empty() && WindowOpenLocked()) {
            QueuedReliable& next = queuedReliable_.front();
            AttachReliableIdLocked(next.data, next.length, std::move(next.callback), firstDelay, now);
            // The callback now belongs to the packet, so the entry to be written carries just the
            // shared buffer and its length.
            ready.push_back({std::move(next.data), next.length, {}});
            queuedReliable_.pop_front();
        }
    }
    // Something is still waiting, possibly because of a single old id; StretchResendLocked decides
    // whether that is the case.
    if (!queuedReliable_.empty()) {
        resend = StretchResendLocked(NowMs());
    }
}

void UdpConnection::WriteReleased(std::vector<QueuedReliable>& ready) {
    for (const QueuedReliable& entry : ready) {
        try {
            WriteBytesToConnection(entry.data, entry.length);
            Statistics().LogReliableSent(entry.length - 3);
        } catch (const ConnectionClosedError&) {
            // In flight already: the connection's end recycles them.
            return;
        } catch (const std::exception& error) {
            // The loop goes on with the next entry: this one has its id already and is covered by
            // the resend pass.
            logger_->WriteError(std::string("Unknown exception while sending: ") + error.what());
        }
    }
}

void UdpConnection::SendQueuedReliable() {
    // Held from the allocation of the ids to the last write, so that two threads releasing
    // messages cannot put them on the wire in mixed order.
    const auto wire = LockWire();
    std::vector<QueuedReliable> ready;
    QueuedReliable resend;
    {
        std::lock_guard lock(inFlightMutex_);
        TakeSendableLocked(ready, resend);
    }
    WriteStretchResend(resend);
    WriteReleased(ready);
}

// Takes over the reader: the guard recycles it on return unless a branch releases it to the next
// method. Kinds that carry an id are checked for length once, before the switch, so the branches
// can read bytes 1 and 2.
void UdpConnection::HandleReceive(MessageReader* reader, int bytesReceived) {
    if (reader == nullptr) {
        return;
    }
    ReaderGuard guard(reader);
    const int n = bytesReceived;
    // An empty datagram has no kind byte to read, and a count beyond the buffer would lead past
    // its end.
    if (n <= 0 || n > reader->BufferLength()) {
        return;
    }
    const std::uint8_t* bytes = std::as_const(*reader).Buffer();
    const std::uint8_t kind = bytes[0];
    const bool needsId =
        IsReliableKind(kind) || kind == static_cast<std::uint8_t>(UdpSendOption::Acknowledgement);
    if (needsId && n < 3) {
        // Too short to hold an id: nothing in it can be trusted, not even for an acknowledgement.
        logger_->WriteVerbose("Dropped a datagram of kind " + std::to_string(kind) + " with only " +
                              std::to_string(n) + " bytes");
        return;
    }
    switch (kind) {
    case static_cast<std::uint8_t>(SendOption::None):
        // The message starts behind the kind byte: a datagram of 10 bytes gives a length of 9 at
        // offset 1.
        reader->SetLength(n - 1);
        reader->SetOffset(1);
        reader->SetPosition(0);
        Statistics().LogUnreliableReceived(n - 1, n);
        Deliver(guard.Release(), n);
        return;
    case static_cast<std::uint8_t>(SendOption::Reliable):
        ReliableMessageReceive(guard.Release(), n);
        return;
    case static_cast<std::uint8_t>(UdpSendOption::Hello):
    case static_cast<std::uint8_t>(UdpSendOption::Ping): {
        // Recorded and acknowledged, with nothing to deliver, so a repeated copy needs no special
        // case and the guard recycles the reader.
        ProcessReliableReceive(bytes, 1);
        Statistics().LogHelloOrPingReceived(n);
        return;
    }
    case static_cast<std::uint8_t>(UdpSendOption::Disconnect):
        // Passed on with its offsets untouched; ReceiveDisconnect sets them.
        Deliver(guard.Release(), n);
        return;
    case static_cast<std::uint8_t>(UdpSendOption::Acknowledgement):
        AcknowledgementMessageReceive(bytes, n);
        return;
    default:
        // An unknown kind is counted and dropped.
        Statistics().LogUnreliableReceived(n - 1, n);
        return;
    }
}

// Within a batch on this thread the reader goes to the scope, together with a shared reference
// that keeps the connection alive until then. Without a batch, or when no owner is left to share,
// it is completed at once.
void UdpConnection::Deliver(MessageReader* reader, int bytesReceived) {
    if (BatchScope* scope = BatchScope::Current()) {
        if (auto self = weak_from_this().lock()) {
            scope->Defer(std::move(self), reader, bytesReceived);
            return;
        }
    }
    CompleteDeferredReceive(reader, bytesReceived);
}

// Finishes a receive, whether it was deferred or not. A standard exception from a handler ends in
// the log here and does not reach the receiving code.
void UdpConnection::CompleteDeferredReceive(MessageReader* reader, int bytesReceived) {
    ReaderGuard guard(reader);
    try {
        // The kind is read from the buffer again, since the deferral carries just the reader and
        // the byte count; setting offset and length did not change that byte.
        switch (std::as_const(*reader).Buffer()[0]) {
        case static_cast<std::uint8_t>(SendOption::None):
            InvokeDataReceived(guard.Release(), SendOption::None);
            return;
        case static_cast<std::uint8_t>(SendOption::Reliable):
            InvokeDataReceived(guard.Release(), SendOption::Reliable);
            return;
        case static_cast<std::uint8_t>(UdpSendOption::Disconnect):
            ReceiveDisconnect(guard.Release(), bytesReceived);
            return;
        default:
            return;
        }
    } catch (const std::exception& failure) {
        logger_->WriteError(std::string("Error while handling a datagram: ") + failure.what());
    }
}

void UdpConnection::ReliableMessageReceive(MessageReader* reader, int bytesReceived) {
    ReaderGuard guard(reader);
    // Acknowledged before delivery: a handler that throws or ends the connection cannot hold the
    // acknowledgement back (inside a batch it is queued here and leaves with the batch's sends).
    const ReceivedId received = RecordReliableId(std::as_const(*reader).Buffer(), 1);
    std::exception_ptr ackFailure;
    try {
        SendAck(received);
    } catch (...) {
        // The id is already recorded, so a resend would count as a duplicate: deliver regardless.
        ackFailure = std::current_exception();
    }
    Statistics().LogReliableReceived(bytesReceived - 3, bytesReceived);
    // A duplicate got its acknowledgement above, as the earlier one may have been lost, but it is
    // not delivered again; the guard recycles its reader.
    if (received.isNew) {
        reader->SetLength(bytesReceived - 3);
        reader->SetOffset(3);
        reader->SetPosition(0);
        Deliver(guard.Release(), bytesReceived);
    }
    // Raised after the delivery, so the caller still learns of the failure without the message
    // being lost.
    if (ackFailure) {
        std::rethrow_exception(ackFailure);
    }
}

bool UdpConnection::ProcessReliableReceive(const std::uint8_t* bytes, int index) {
    const ReceivedId received = RecordReliableId(bytes, index);
    SendAck(received);
    return received.isNew;
}

// Decides whether an id is seen for the first time and builds the acknowledgement for it. The last
// received id marks the front; ids behind it that have not arrived are kept in missing_. All of
// this happens under receiveMutex_, so two copies of one datagram cannot both count as new.
UdpConnection::ReceivedId UdpConnection::RecordReliableId(const std::uint8_t* bytes, int index) {
    ReceivedId received;
    const std::uint16_t id = ReadId(bytes, index);
    received.id = id;
    std::lock_guard lock(receiveMutex_);
    const std::uint16_t last = lastReceivedId_.load();
    // The half of the number range ahead of the last id counts as new, the other half as old. With
    // last 10 the bound is 32778, so 11 to 32778 are new. With last 40000 it is 7232, so new ids
    // are those above 40000 or up to 7232.
    const auto window = static_cast<std::uint16_t>(last - 32768);
    const bool isNew = window < last ? (id > last || id <= window) : (id > last && id <= window);
    // With last 10 and id 14, the ids 11, 12 and 13 become missing and 14 is the new front.
    if (isNew) {
        // Every id strictly between the last one and this one, with wrap-around.
        missing_.SetRange(static_cast<std::uint16_t>(last + 1), static_cast<std::uint16_t>(id - last - 1));
        // The id may be left over from the previous turn of the counter (0 is never sent before
        // the first wrap); a later copy of it must not count as missing again.
        missing_.Reset(id);
        lastReceivedId_.store(id);
        received.isNew = true;
    } else {
        // An old id is new just once, while it is still missing. Testing before the reset lets a
        // late 12 through, and a second copy of it is then a duplicate.
        received.isNew = missing_.Test(id);
        missing_.Reset(id);
    }
    // The acknowledgement's history is read under the same lock as the step that changed it.
    for (int i = 0; i < 8; ++i) {
        // Bit i stands for the id i + 1 before this one and is set when that id is not missing.
        // For id 14 with 11 to 13 missing and 6 to 10 received, the mask is 0xF8.
        if (!missing_.Test(static_cast<std::uint16_t>(id - i - 1))) {
            received.mask = static_cast<std::uint8_t>(received.mask | (1U << i));
        }
    }
    return received;
}

void UdpConnection::SendAck(const ReceivedId& received) {
    auto bytes =
        std::make_shared<ByteArray>(ByteArray{static_cast<std::uint8_t>(UdpSendOption::Acknowledgement),
                                              static_cast<std::uint8_t>(received.id >> 8),
                                              static_cast<std::uint8_t>(received.id & 0xFF), received.mask});
    // A closed connection has nobody left to tell, so that failure is dropped; others go to the
    // caller, and ReliableMessageReceive holds them until it has delivered.
    try {
        WriteBytesToConnection(bytes, 4);
    } catch (const ConnectionClosedError&) {
    }
}

void UdpConnection::AcknowledgementMessageReceive(const std::uint8_t* bytes, int bytesReceived) {
    // An acknowledgement of anything, message or ping, shows that the peer answers, so the count
    // of unanswered pings starts over.
    pingsWithoutAnswer_.store(0);
    const std::uint16_t id = ReadId(bytes, 1);
    std::array<std::uint16_t, 9> ids{};
    std::size_t count = 0;
    ids[count++] = id;
    // The mask is read from a datagram of exactly 4 bytes; other lengths settle the one id. Id 14
    // with mask 0xF8 settles 14, 10, 9, 8, 7 and 6.
    if (bytesReceived == 4) {
        const std::uint8_t mask = bytes[3];
        for (int i = 1; i <= 8; ++i) {
            if ((mask & (1U << (i - 1))) != 0) {
                ids[count++] = static_cast<std::uint16_t>(id - i);
            }
        }
    }
    AcknowledgeMessageIds(std::span<const std::uint16_t>(ids.data(), count));
    Statistics().LogReliableReceived(0, bytesReceived);
}

// Collects what is needed after the lock is released. The callback is moved out and the times are
// worked out now, since CompleteSettled recycles the packet before it uses them.
UdpConnection::Settled UdpConnection::SettleLocked(ReliablePacket* packet, std::int64_t nowMs) {
    return {packet, std::move(packet->AckCallback), nowMs - packet->StartedMs, packet->Retransmissions > 0};
}

// Must run without the in-flight lock, because the callback is foreign code and may send on this
// very connection.
void UdpConnection::CompleteSettled(Settled& settled) {
    settled.packet->Recycle();
    if (settled.callback) {
        // An exception from one callback must not keep the other ids of the same acknowledgement
        // from being completed.
        try {
            settled.callback();
        } catch (...) {
        }
    }
    // The time since the first copy of a resent datagram says nothing about the round trip: taken,
    // one loss would stretch the next datagrams' resend delays to the longest, and a lossy link
    // would stall on every later loss.
    if (!settled.resent) {
        AddRoundTripSample(settled.elapsed);
    }
}

void UdpConnection::AcknowledgeMessageIds(std::span<const std::uint16_t> ids) {
    // One acknowledgement settles up to nine ids; they are taken out of the in-flight map under one
    // lock, then completed in their order (callbacks and round-trip samples outside the lock).
    std::array<Settled, 9> settled{};
    std::array<bool, 9> early{};
    const std::size_t count = std::min(ids.size(), settled.size());
    std::vector<QueuedReliable> released;
    QueuedReliable resend;
    auto wire = LockWire();
    {
        std::lock_guard lock(inFlightMutex_);
        if (!inFlight_.Empty()) {
            const std::int64_t now = NowMs();
            for (std::size_t i = 0; i < count; ++i) {
                ReliablePacket* packet = inFlight_.Find(ids[i]);
                if (packet != nullptr && packet->Unwritten) {
                    // The first write has not returned yet. The packet stays in flight with this
                    // note, and FirstCopyWritten settles it.
                    packet->AcknowledgedEarly = true;
                    early[i] = true;
                } else if (packet != nullptr) {
                    settled[i] = SettleLocked(inFlight_.Take(ids[i]), now);
                }
            }
            // The ids settled above made room, so queued messages move up in the same locked step.
            TakeSendableLocked(released, resend);
        }
    }
    WriteStretchResend(resend);
    WriteReleased(released);
    // Given up before the callbacks run, so a slow one does not hold up other threads that want to
    // write.
    wire.unlock();
    for (std::size_t i = 0; i < count; ++i) {
        if (settled[i].packet != nullptr) {
            CompleteSettled(settled[i]);
            continue;
        }
        // This id belongs to a message that FirstCopyWritten will finish, so there is no ping to
        // look for.
        if (early[i]) {
            continue;
        }
        // Messages and pings share one id counter, so an id that is not in flight may be a ping.
        // If it is neither, for example when an earlier acknowledgement covered it, nothing
        // happens.
        PingPacket* ping = nullptr;
        std::int64_t elapsed = 0;
        {
            std::lock_guard lock(pingsMutex_);
            auto found = activePings_.find(ids[i]);
            if (found != activePings_.end()) {
                ping = found->second;
                activePings_.erase(found);
                elapsed = NowMs() - ping->StartedMs;
            }
        }
        if (ping != nullptr) {
            ping->Recycle();
            // A ping older than the disconnect time-out is an answer to a long-lost probe (or a
            // later ping that reused its id); its age says nothing about the round trip now.
            if (elapsed <= DisconnectTimeoutMs.load()) {
                AddRoundTripSample(elapsed);
            }
        }
    }
}

// A moving average that gives a new sample 30 percent: an average of 100 and a sample of 200 make
// 130. The lock turns reading and storing into one step, so two samples at once do not lose one of
// them.
void UdpConnection::AddRoundTripSample(std::int64_t ms) {
    std::lock_guard lock(averageMutex_);
    averagePingMs_.store(static_cast<float>(ms) * 0.3F + averagePingMs_.load() * 0.7F);
}

void UdpConnection::ReceiveDisconnect(MessageReader* reader, int bytesReceived) {
    // Not released before the call below, so the message is recycled as soon as DisconnectRemote
    // returns.
    ReaderGuard guard(reader);
    reader->SetOffset(1);
    reader->SetLength(bytesReceived - 1);
    reader->SetPosition(0);
    // A bare 09 carries no message; the handler then gets none rather than an empty reader.
    DisconnectRemote("The remote sent a disconnect request", bytesReceived > 1 ? reader : nullptr);
}

// Runs one resend pass and returns how many datagrams it wrote. What is due is chosen under the
// in-flight lock and copied to a list; the writes follow under the wire lock alone, and the
// connection is ended with neither lock held.
int UdpConnection::ResendPackets() {
    // An entry is one of two things: an expired packet with the reason for ending the connection,
    // or the shared buffer of a datagram to resend. Sharing keeps the bytes alive even if the
    // packet is recycled meanwhile.
    struct Due {
        ReliablePacket* expired = nullptr; // removed from the map: this pass owns it
        ByteArrayPtr data;
        int length = 0;
        std::string reason;
    };
    std::vector<Due> due;
    // Acknowledgements from other threads wait for this lock too, so an id chosen for a resend
    // cannot be settled and used again before its copy is written.
    auto wire = LockWire();
    {
        std::lock_guard lock(inFlightMutex_);
        if (inFlight_.Empty()) {
            return 0;
        }
        const std::int64_t now = NowMs();
        const int disconnectTimeout = DisconnectTimeoutMs.load();
        const int limit = ResendLimit.load();
        const float multiplier = ResendPingMultiplier.load();
        inFlight_.TakeIf([&](ReliablePacket* packet) {
            // Its first copy is still on its way: a resend now would be a copy the wire lock does not
            // order against the acknowledgements.
            if (packet->Unwritten) {
                return false;
            }
            const std::int64_t age = now - packet->StartedMs;
            // Age counts from the first send, so resends do not extend the time a message has to
            // be acknowledged.
            if (age >= disconnectTimeout) {
                due.push_back({packet, nullptr, 0,
                               "Reliable packet " + std::to_string(packet->Id) +
                                   " (size=" + std::to_string(packet->Length) + ") was not ack'd after " +
                                   std::to_string(age) + "ms (" + std::to_string(packet->Retransmissions) +
                                   " resends)"});
                return true;
            }
            if (age >= packet->NextTimeout) {
                ++packet->Retransmissions;
                // The count is raised before the test: with a limit of 3, three resends go out and
                // the fourth attempt ends the connection. A limit of 0 leaves the age as the sole
                // bound.
                if (limit != 0 && packet->Retransmissions > limit) {
                    due.push_back({packet, nullptr, 0,
                                   "Reliable packet " + std::to_string(packet->Id) +
                                       " (size=" + std::to_string(packet->Length) + ") was not ack'd after " +
                                       std::to_string(packet->Retransmissions) + " resends (" +
                                       std::to_string(age) + "ms)"});
                    return true;
                }
                // The wait grows with the age already reached. Starting at 300 with a multiplier
                // of 2, the first resend is due at 300 ms and the next at 300 + 600 = 900 ms,
                // unless MaxResendIncreaseMs caps the step.
                packet->NextTimeout += NetMath::Clamp(static_cast<float>(packet->NextTimeout) * multiplier, 0,
                                                      MaxResendIncreaseMs);
                packet->LastSentMs = now;
                due.push_back({nullptr, packet->Data, packet->Length, {}});
            }
            return false;
        });
    }
    int resent = 0;
    bool closed = false;
    for (auto& entry : due) {
        if (entry.expired != nullptr || IsDisposed() || closed) {
            continue;
        }
        // A failed write other than a closed connection is passed over: the packet remains in
        // flight and falls due again.
        try {
            WriteBytesToConnection(entry.data, entry.length);
            Statistics().LogPacketResent();
            ++resent;
        } catch (const ConnectionClosedError&) {
            closed = true;
        } catch (...) {
        }
    }
    wire.unlock();
    // The connection's end runs without the wire lock: its handlers may be slow.
    for (auto& entry : due) {
        if (entry.expired != nullptr) {
            try {
                DisconnectInternal(InternalErrors::ReliablePacketWithoutResponse, entry.reason);
            } catch (...) {
            }
            // This pass took the packet out of the map, so DisposeReliablePackets does not find
            // it, and it has to go back to the pool here even if ending the connection failed.
            entry.expired->Recycle();
        }
    }
    if (closed) {
        DisconnectInternal(InternalErrors::ConnectionDisconnected,
                           "Could not resend data as connection is no longer connected");
    }
    return resent;
}

// Starts the periodic tick, or restarts it with the current interval when it runs already.
void UdpConnection::InitializeKeepAliveTimer() {
    std::lock_guard lock(keepAliveMutex_);
    // keepAliveDisposed_ is set under the same mutex, so a late call cannot bring the timer back
    // after DisposeKeepAliveTimer.
    if (keepAliveDisposed_ || IsDisposed()) {
        return;
    }
    if (!keepAliveTimer_) {
        keepAliveTimer_ = scheduler_->CreateTimer();
    }
    const int interval = keepAliveIntervalMs_.load();
    keepAliveTimer_->Start(interval, interval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->KeepAliveTick();
        }
    });
}

void UdpConnection::ResetKeepAliveTimer() {
    // Re-arming the timer on every send costs more than the send itself; the tick looks at this
    // instead and moves itself to one interval after the last reliable send.
    lastReliableSendMs_.store(NowMs(), std::memory_order_relaxed);
}

void UdpConnection::SetKeepAliveInterval(int ms) {
    keepAliveIntervalMs_.store(ms);
    bool running = false;
    {
        std::lock_guard lock(keepAliveMutex_);
        running = keepAliveTimer_ != nullptr;
    }
    // Done after the lock above has ended, because InitializeKeepAliveTimer takes it itself. A
    // timer not created yet picks the new interval up when it starts.
    if (running) {
        InitializeKeepAliveTimer();
    }
}

void UdpConnection::DisposeKeepAliveTimer() {
    {
        std::lock_guard lock(keepAliveMutex_);
        keepAliveDisposed_ = true;
        if (keepAliveTimer_) {
            keepAliveTimer_->Stop();
            keepAliveTimer_.reset();
        }
    }
    std::unordered_map<std::uint16_t, PingPacket*> pings;
    {
        std::lock_guard lock(pingsMutex_);
        // Taken out in one step, so an acknowledgement arriving now finds no ping, and none is
        // recycled twice.
        pings.swap(activePings_);
    }
    for (auto& [id, ping] : pings) {
        ping->Recycle();
    }
}

// Sends a ping when an interval has passed without a reliable send, or ends the connection when
// too many pings went unanswered. With a bound of 5, five ticks send a ping and the sixth ends the
// connection, unless an acknowledgement resets the count in between.
void UdpConnection::KeepAliveTick() {
    const int interval = keepAliveIntervalMs_.load();
    const std::int64_t sinceSend = NowMs() - lastReliableSendMs_.load(std::memory_order_relaxed);
    if (sinceSend < interval) {
        std::lock_guard lock(keepAliveMutex_);
        if (keepAliveTimer_) {
            // With an interval of 1000 ms and a last send 400 ms ago, the next tick comes in 600
            // ms.
            keepAliveTimer_->Change(static_cast<int>(interval - sinceSend));
        }
        return;
    }
    if (State() != TransportConnectionState::Connected) {
        return;
    }
    const int missing = pingsWithoutAnswer_.load();
    if (missing < MissingPingsUntilDisconnect.load()) {
        // Counted before the write, so a ping that could not be sent is unanswered as well.
        pingsWithoutAnswer_.fetch_add(1);
        try {
            SendPing();
        } catch (...) {
        }
        return;
    }
    DisposeKeepAliveTimer();
    DisconnectInternal(InternalErrors::PingsWithoutResponse,
                       "Sent " + std::to_string(missing) + " pings that remote has not responded to.");
}

// A ping takes an id from the counter of the reliable messages, but it does not enter the
// in-flight map and is not resent; a lost one shows up just in the count of unanswered pings.
void UdpConnection::SendPing() {
    const auto wire = LockWire();
    const auto id = static_cast<std::uint16_t>(lastIdAllocated_.fetch_add(1) + 1);
    auto bytes = std::make_shared<ByteArray>(ByteArray{static_cast<std::uint8_t>(UdpSendOption::Ping),
                                                       static_cast<std::uint8_t>(id >> 8),
                                                       static_cast<std::uint8_t>(id & 0xFF)});
    {
        std::lock_guard lock(pingsMutex_);
        // Unanswered pings would otherwise stay until their id came round again, an hour of play.
        const std::int64_t now = NowMs();
        const int stale = DisconnectTimeoutMs.load();
        std::erase_if(activePings_, [now, stale](const auto& entry) {
            if (now - entry.second->StartedMs <= stale) {
                return false;
            }
            entry.second->Recycle();
            return true;
        });
        auto found = activePings_.find(id);
        PingPacket* ping = nullptr;
        if (found == activePings_.end()) {
            ping = PingPacket::GetObject();
            activePings_.emplace(id, ping);
        } else {
            // The id has come round while an old ping still held it. The record is used again with
            // a new start time, so the pool gets no second object for the same id.
            ping = found->second;
        }
        ping->StartedMs = NowMs();
    }
    WriteBytesToConnection(bytes, 3);
    Statistics().LogReliableSent(0);
}

void UdpConnection::StartResendTimer() {
    std::lock_guard lock(resendTimerMutex_);
    if (resendStopped_) {
        return;
    }
    if (!resendTimer_) {
        resendTimer_ = scheduler_->CreateTimer();
    }
    // One-shot and re-armed after each pass, so that passes never overlap.
    std::weak_ptr<UdpConnection> weak = weak_from_this();
    // The function re-arms itself, so it needs a reference to itself. It holds a weak one, while
    // the timer's callback holds the strong one; a strong one inside would be a cycle that is not
    // freed.
    auto pass = std::make_shared<std::function<void()>>();
    *pass = [weak, passWeak = std::weak_ptr<std::function<void()>>(pass)] {
        // Keeps the connection alive for the length of the pass, even if its other owners let go.
        auto self = weak.lock();
        if (!self) {
            return;
        }
        try {
            self->ResendPackets();
        } catch (...) {
        }
        // Declared after self, so the mutex is unlocked before self can release the last reference
        // and destroy it.
        std::lock_guard relock(self->resendTimerMutex_);
        // The pass itself may have ended the connection and stopped the timer, so both are checked
        // again under the lock before re-arming.
        if (auto again = passWeak.lock(); again && !self->resendStopped_ && self->resendTimer_) {
            self->resendTimer_->Start(ResendIntervalMs, 0, [again] { (*again)(); });
        }
    };
    resendTimer_->Start(ResendIntervalMs, 0, [pass] { (*pass)(); });
}

void UdpConnection::StopResendTimer() {
    std::lock_guard lock(resendTimerMutex_);
    // Stays set, so neither a pass still running nor a later StartResendTimer arms the timer
    // again.
    resendStopped_ = true;
    if (resendTimer_) {
        resendTimer_->Stop();
        resendTimer_.reset();
    }
}

void UdpConnection::CheckDisconnectWriter(const MessageWriter* writer) {
    // A null or empty writer passes whatever its option, because it leads to the bare datagram.
    if (writer != nullptr && writer->Length() > 0 && writer->Option() != SendOption::None) {
        throw ArgumentError("Disconnect messages can only be unreliable.", "writer");
    }
}

// Testing and changing the state under one lock means that, of several callers racing to end the
// connection here, one gets true.
bool UdpConnection::EndLiveState() {
    std::lock_guard lock(disconnectMutex_);
    if (State() == TransportConnectionState::NotConnected) {
        return false;
    }
    SetState(TransportConnectionState::NotConnected);
    return true;
}

ByteArrayPtr UdpConnection::BuildDisconnectDatagram(const MessageWriter* writer) {
    CheckDisconnectWriter(writer);
    if (writer == nullptr || writer->Length() <= 0) {
        return BareDisconnectDatagram();
    }
    // A copy, since its first byte is overwritten with the disconnect kind and the writer belongs
    // to the caller.
    auto bytes = std::make_shared<ByteArray>(writer->ToByteArray(true));
    (*bytes)[0] = static_cast<std::uint8_t>(UdpSendOption::Disconnect);
    return bytes;
}

// Empties the in-flight map and the queue and closes both under one lock, so no send can slip into
// the queue afterwards. The acknowledgement callbacks are dropped uncalled, outside the lock,
// where destroying what they captured does no harm to other threads' waiting time.
void UdpConnection::DisposeReliablePackets() {
    std::vector<ReliablePacket*> packets;
    std::deque<QueuedReliable> unsent;
    {
        std::lock_guard lock(inFlightMutex_);
        packets = inFlight_.TakeAll();
        unsent.swap(queuedReliable_);
        reliableClosed_ = true;
    }
    for (ReliablePacket* packet : packets) {
        packet->Recycle();
    }
    if (!unsent.empty()) {
        Statistics().LogReliableNotSent(static_cast<int>(unsent.size()));
        logger_->WriteWarning(std::to_string(unsent.size()) +
                              " queued reliable messages were not sent: the connection closed");
    }
}

void UdpConnection::Dispose(bool disposing) {
    if (disposing) {
        // The timers stop before the packets go back, so that no further tick or pass is scheduled
        // for a connection being taken down.
        DisposeKeepAliveTimer();
        StopResendTimer();
        DisposeReliablePackets();
    }
    NetworkConnection::Dispose(disposing);
}

std::size_t UdpConnection::InFlightCount() const {
    std::lock_guard lock(inFlightMutex_);
    return inFlight_.Size();
}

std::size_t UdpConnection::QueuedReliableCount() const {
    std::lock_guard lock(inFlightMutex_);
    return queuedReliable_.size();
}

std::size_t UdpConnection::ActivePingCount() const {
    std::lock_guard lock(pingsMutex_);
    return activePings_.size();
}

bool UdpConnection::IsMissing(std::uint16_t id) const {
    std::lock_guard lock(receiveMutex_);
    return missing_.Test(id);
}

// Places a packet by the low bits of its id, and returns false when the same id is in flight
// already. With 64 slots, the ids 3 and 67 both want slot 3; after doubling to 128 they lie at 3
// and 67. Different ids differ in some bit, so the loop ends.
bool InFlightRing::Insert(ReliablePacket* packet) {
    for (;;) {
        ReliablePacket*& slot = slots_[Slot(packet->Id)];
        if (slot == nullptr) {
            slot = packet;
            ++count_;
            return true;
        }
        if (slot->Id == packet->Id) {
            return false;
        }
        // An older id still in flight holds the slot: spread the ring over twice the ids.
        Resize(slots_.size() * 2);
    }
}

ReliablePacket* InFlightRing::Take(std::uint16_t id) {
    ReliablePacket*& slot = slots_[Slot(id)];
    // The slot may hold another id with the same low bits, which must not be handed out in its
    // place.
    if (slot == nullptr || slot->Id != id) {
        return nullptr;
    }
    ReliablePacket* packet = slot;
    slot = nullptr;
    --count_;
    return packet;
}

std::vector<ReliablePacket*> InFlightRing::TakeAll() {
    std::vector<ReliablePacket*> packets;
    packets.reserve(count_);
    for (ReliablePacket*& slot : slots_) {
        if (slot != nullptr) {
            packets.push_back(std::exchange(slot, nullptr));
        }
    }
    // Set before the call, so that Shrink sees an empty ring and halves it down to InitialSlots.
    count_ = 0;
    Shrink();
    return packets;
}

// The number of slots must be a power of two, because the mask below relies on it. Doubling cannot
// make two packets meet: ids that differed in the old low bits still differ.
void InFlightRing::Resize(std::size_t slots) {
    std::vector<ReliablePacket*> resized(slots, nullptr);
    for (ReliablePacket* packet : slots_) {
        if (packet != nullptr) {
            resized[packet->Id & (slots - 1)] = packet;
        }
    }
    slots_.swap(resized);
}

void InFlightRing::Shrink() {
    // Half the slots when a quarter would hold what is in flight, and only when no two ids would
    // meet in the smaller ring.
    while (slots_.size() > InitialSlots && count_ * 4 <= slots_.size()) {
        // At 128 slots this point is reached with 32 or fewer in flight, so the halved ring is at
        // most half full and does not have to grow again at once.
        const std::size_t half = slots_.size() / 2;
        for (std::size_t i = 0; i < half; ++i) {
            if (slots_[i] != nullptr && slots_[i + half] != nullptr) {
                return;
            }
        }
        std::vector<ReliablePacket*> resized(half, nullptr);
        for (std::size_t i = 0; i < half; ++i) {
            // One of the two is null, as checked above. Id 67 moves from slot 67 of 128 to slot 3
            // of 64, where its low bits point.
            resized[i] = slots_[i] != nullptr ? slots_[i] : slots_[i + half];
        }
        slots_.swap(resized);
    }
}

void IdSet::SetRange(std::uint16_t first, std::uint16_t count) {
    // Whole words at a time: a peer whose ids jump far ahead costs a few hundred stores, not 32767
    // single-bit updates under the receive lock.
    unsigned next = first;
    unsigned left = count;
    while (left > 0) {
        const unsigned bit = next & 63U;
        // Up to the end of the current word: first 62 and count 4 set bits 62 and 63 of one word,
        // then bits 0 and 1 of the next. A count of 0, for an id that directly follows the last,
        // sets nothing.
        const unsigned n = std::min({64U - bit, left, 65536U - next});
        // A full word is a case of its own, since shifting a 64-bit value by 64 is undefined.
        const std::uint64_t bits = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1) << bit;
        words_[next >> 6] |= bits;
        // Goes on at 0 after 65535, as the ids do.
        next = (next + n) & 0xFFFFU;
        left -= n;
    }
}

// Returns an open socket that is neither bound nor connected. A failure to open raises an
// exception; failures to set an option are passed over.
asio::ip::udp::socket UdpConnection::CreateSocket(asio::io_context& context, transport::IPMode mode) {
    asio::ip::udp::socket socket(context);
    std::error_code error;
    // Large datagrams are to be fragmented rather than refused with EMSGSIZE; each of these may fail
    // harmlessly on a system that lacks it.
    int discover = IP_PMTUDISC_DONT;
    if (mode == transport::IPMode::IPv6) {
        socket.open(asio::ip::udp::v6(), error);
        if (error) {
            throw InvalidOperationError("IPV6 not supported!");
        }
        // Lets the IPv6 socket reach IPv4 peers as well, through mapped addresses.
        socket.set_option(asio::ip::v6_only(false), error);
        int discover6 = IPV6_PMTUDISC_DONT;
        (void)::setsockopt(socket.native_handle(), IPPROTO_IPV6, IPV6_MTU_DISCOVER, &discover6,
                           sizeof(discover6));
        // Traffic with IPv4 peers over mapped addresses follows the IPv4 setting.
        (void)::setsockopt(socket.native_handle(), IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof(discover));
    } else {
        socket.open(asio::ip::udp::v4(), error);
        if (error) {
            throw InvalidOperationError("Could not open a UDP socket: " + error.message());
        }
        (void)::setsockopt(socket.native_handle(), IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof(discover));
    }
    // Unconnected UDP sockets on this platform do not report port-unreachable replies on receive;
    // the receive paths also treat a refused-connection report as harmless.
    return socket;
}

} // namespace transport
