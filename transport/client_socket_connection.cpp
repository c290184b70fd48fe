#include "transport/client_socket_connection.h"

#include "transport/connection_statistics.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/socket_base.hpp>

#include <poll.h>

#include <algorithm>

namespace transport {

namespace {

asio::ip::address Normalised(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address;
}

} // namespace

bool SameEndPoint(const asio::ip::udp::endpoint& a, const asio::ip::udp::endpoint& b) {
    return a.port() == b.port() && Normalised(a.address()) == Normalised(b.address());
}

bool IsSocketClosedError(const std::error_code& error) {
    return error == asio::error::operation_aborted || error == asio::error::bad_descriptor ||
           error == asio::error::shut_down;
}

bool IsWouldBlock(const std::error_code& error) {
    return error == asio::error::would_block || error == asio::error::try_again;
}

void PrepareDatagramSocket(asio::ip::udp::socket& socket, int bytes) {
    std::error_code ignored;
    socket.set_option(asio::socket_base::receive_buffer_size(bytes), ignored);
    socket.set_option(asio::socket_base::send_buffer_size(bytes), ignored);
    socket.non_blocking(true, ignored);
}

void SendToWaiting(asio::ip::udp::socket& socket, const std::uint8_t* bytes, std::size_t length,
                   const asio::ip::udp::endpoint& endPoint, std::error_code& error, int waitMs) {
    socket.send_to(asio::buffer(bytes, length), endPoint, 0, error);
    if (IsWouldBlock(error)) {
        pollfd writable{socket.native_handle(), POLLOUT, 0};
        if (::poll(&writable, 1, waitMs) > 0) {
            socket.send_to(asio::buffer(bytes, length), endPoint, 0, error);
        }
    }
}

ClientSocketConnection::ClientSocketConnection(ITransportLogger& logger,
                                               const asio::ip::udp::endpoint& remoteEndPoint,
                                               transport::IPMode mode, std::shared_ptr<NetworkThread> thread)
    : UdpConnection(logger, thread), thread_(std::move(thread)),
      socket_(UdpConnection::CreateSocket(thread_->Context(), mode)), server_(remoteEndPoint) {
    // The default receive buffer overflows under a burst of acknowledgements, and every lost one
    // costs a resend; the listeners ask for the same size.
    PrepareDatagramSocket(socket_, SocketBufferSize);
    SetEndPoint(remoteEndPoint);
    SetIPMode(mode);
}

ClientSocketConnection::~ClientSocketConnection() {
    CloseSocket();
}

asio::ip::udp::endpoint ClientSocketConnection::LocalEndPoint() const {
    std::shared_lock lock(socketMutex_);
    std::error_code error;
    return socket_.local_endpoint(error);
}

void ClientSocketConnection::BeginConnect(const std::vector<std::uint8_t>& handshake,
                                          std::function<void()> onHelloAcknowledged) {
    if (IsDisposed()) {
        throw InvalidOperationError("A disposed connection cannot connect again");
    }
    SetState(TransportConnectionState::Connecting);
    try {
        std::lock_guard lock(socketMutex_);
        const auto any = IPMode() == transport::IPMode::IPv6 ? asio::ip::address(asio::ip::address_v6::any())
                                                             : asio::ip::address(asio::ip::address_v4::any());
        socket_.bind(asio::ip::udp::endpoint(any, 0));
    } catch (const std::system_error&) {
        SetState(TransportConnectionState::NotConnected);
        throw OrvaneException("A SocketException occurred while binding to the port.",
                              std::current_exception());
    }
    BeforeListening();
    StartListening();
    try {
        SendHello(handshake, std::move(onHelloAcknowledged));
    } catch (const ConnectionClosedError&) {
        // Receiving could not start and the connection has already ended with its reason.
    }
}

void ClientSocketConnection::StartListening() {
    // The network thread reads what the socket holds first and then waits: readiness reported while
    // nothing waited is not reported again. With a test lag every read starts that much later.
    const int lag = TestLagMs.load();
    auto drain = [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            static_cast<ClientSocketConnection&>(*self).Drain();
        }
    };
    if (lag > 0) {
        thread_->Post(lag, std::move(drain));
    } else {
        asio::post(thread_->Context(), std::move(drain));
    }
}

void ClientSocketConnection::Drain() {
    try {
        BatchEnd end = HandleBatch();
        if (end == BatchEnd::Drained && batchReceived_ > 0 && TestLagMs.load() <= 0) {
            end = PollWhileBusy();
        }
        switch (end) {
        case BatchEnd::Drained:
            if (TestLagMs.load() > 0) {
                StartListening();
            } else {
                WaitReadable();
            }
            return;
        case BatchEnd::Full:
            // Read on after the handlers and timers that are due have had their turn.
            StartListening();
            return;
        case BatchEnd::Ended:
            return;
        }
    } catch (const std::exception& failure) {
        Logger().WriteError(std::string("Error while handling a datagram: ") + failure.what());
    } catch (...) {
        Logger().WriteError("Error while handling a datagram");
    }
}

ClientSocketConnection::BatchEnd ClientSocketConnection::PollWhileBusy() {
    const TakingSends taking(*this);
    BatchEnd end = BatchEnd::Drained;
    const BusyPoll::End polled = BusyPoll::Run(
        [this, &end] {
            end = HandleBatch();
            return end == BatchEnd::Ended ? -1 : batchReceived_;
        },
        [this](BusyPoll::Clock::duration quiet) {
            return quiet > BusyPoll::AwaitingAcknowledgement ||
                   (quiet > BusyPoll::AfterTraffic && !AcknowledgementDue());
        });
    if (polled == BusyPoll::End::SliceUsed) {
        return BatchEnd::Full;
    }
    return polled == BusyPoll::End::Stopped ? BatchEnd::Ended : BatchEnd::Drained;
}

bool ClientSocketConnection::AcknowledgementDue() const {
    return AveragePingMs() < 1.0F && InFlightCount() > 0;
}

void ClientSocketConnection::ExpectAnswer(std::uint8_t kind) {
    const bool reliable = IsReliableKind(kind);
    // One poll serves every send made while it runs; a send on the network thread is followed by
    // that thread's own poll after its batch.
    if (!reliable || answerPollQueued_.load(std::memory_order_relaxed) || AveragePingMs() >= 1.0F ||
        TestLagMs.load() > 0 || thread_->IsCurrentThread() || answerPollQueued_.exchange(true)) {
        return;
    }
    PostPollForAnswer();
}

void ClientSocketConnection::PostPollForAnswer() {
    asio::post(thread_->Context(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            static_cast<ClientSocketConnection&>(*self).PollForAnswer();
        }
    });
}

void ClientSocketConnection::PollForAnswer() {
    // The socket's own wait stays armed meanwhile, so whatever this poll leaves unread still wakes
    // the thread.
    try {
        if (PollWhileBusy() == BatchEnd::Full) {
            // Timers and other handlers first; the poll goes on after them.
            PostPollForAnswer();
            return;
        }
    } catch (const std::exception& failure) {
        Logger().WriteError(std::string("Error while handling a datagram: ") + failure.what());
    } catch (...) {
        Logger().WriteError("Error while handling a datagram");
    }
    answerPollQueued_.store(false);
}

void ClientSocketConnection::WaitReadable() {
    std::string failure;
    {
        std::shared_lock lock(socketMutex_);
        if (socketClosed_) {
            return;
        }
        try {
            // Held weakly: a connection its owner has let go of is closed by its destructor, and the
            // aborted wait then does nothing.
            std::weak_ptr<UdpConnection> weak = weak_from_this();
            socket_.async_wait(asio::socket_base::wait_read, [weak](const std::error_code& error) {
                if (auto self = weak.lock()) {
                    static_cast<ClientSocketConnection&>(*self).ReadCallback(error);
                }
            });
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    // The owner must hear of a connection that can no longer receive.
    DisconnectInternal(InternalErrors::SocketExceptionReceive,
                       "Socket exception while reading data: " + failure);
}

void ClientSocketConnection::ReadCallback(const std::error_code& error) {
    if (error) {
        if (!IsSocketClosedError(error)) {
            DisconnectInternal(InternalErrors::SocketExceptionReceive,
                               "Socket exception while reading data: " + error.message());
        }
        return;
    }
    Drain();
}

ClientSocketConnection::BatchEnd ClientSocketConnection::HandleBatch() {
    constexpr int MaxRounds = 8;
    batchReceived_ = 0;
    for (int round = 0; round < MaxRounds; ++round) {
        int count = 0;
        std::error_code error;
        {
            std::shared_lock lock(socketMutex_);
            if (socketClosed_) {
                return BatchEnd::Ended;
            }
            count = batch_.Receive(socket_.native_handle(), batch_.Capacity(), error);
        }
        batchReceived_ += count;
        if (error) {
            if (error == std::errc::connection_refused) {
                // A port-unreachable report; the hello's own time-out decides about a dead server.
                continue;
            }
            DisconnectInternal(InternalErrors::SocketExceptionReceive,
                               "Socket exception while reading data: " + error.message());
            return BatchEnd::Ended;
        }
        bool zeroBytes = false;
        {
            BatchScope scope(this, sends_);
            for (int i = 0; i < count && !zeroBytes; ++i) {
                const auto datagram = batch_.Datagram(i);
                const int n = static_cast<int>(datagram.size());
                MessageReader* reader = MessageReader::GetForReceive(ReceiveBufferSize);
                std::copy(datagram.begin(), datagram.end(), reader->ReceiveBuffer());
                reader->CompleteReceive(n);
                zeroBytes = TakeDatagram(reader, n, batch_.Sender(i)) == Taken::ZeroBytes;
            }
            // The acknowledgements leave with what the handlers send, after them (see BatchScope).
            {
                const PauseTakingSends pause(*this, count > 0);
                scope.RunDeferred(
                    [](void* self) { static_cast<ClientSocketConnection*>(self)->FlushSends(); }, this);
            }
            FlushSends();
        }
        if (zeroBytes) {
            // After the deliveries of what came before it.
            DisconnectInternal(InternalErrors::ReceivedZeroBytes, "Received 0 bytes");
            return BatchEnd::Ended;
        }
        if (count < batch_.Capacity()) {
            return BatchEnd::Drained;
        }
    }
    return BatchEnd::Full;
}

ClientSocketConnection::Taken ClientSocketConnection::TakeDatagram(MessageReader* reader, int n,
                                                                   const asio::ip::udp::endpoint& sender) {
    // Most datagrams come from the server in the form it was given in; the exact comparison spares
    // them the address conversions (and the endpoint's lock: the server's endpoint never changes).
    if (sender != server_ && !SameEndPoint(sender, server_)) {
        reader->Recycle();
        foreignDropped_.fetch_add(1);
        Logger().WriteVerbose("Dropped a datagram from " + sender.address().to_string() + ":" +
                              std::to_string(sender.port()) + ", which is not the server");
        return Taken::Handled;
    }
    if (n == 0 && EndsOnEmptyDatagram()) {
        reader->Recycle();
        return Taken::ZeroBytes;
    }
    const int dropRate = TestDropRate.load();
    if (dropRate > 0 && NextDropCounter() % dropRate == 0) {
        reader->Recycle();
        return Taken::Handled;
    }
    try {
        OnDatagramReceived(std::as_const(*reader).Buffer(), n);
        HandleReceive(reader, n);
    } catch (const std::exception& failure) {
        Logger().WriteError(std::string("Error while handling a datagram: ") + failure.what());
    }
    return Taken::Handled;
}

void ClientSocketConnection::FlushSends() {
    if (handingOver_.load(std::memory_order_acquire)) {
        SendHandedOver(false);
    }
    if (sends_.Empty()) {
        return;
    }
    std::error_code failure;
    {
        std::shared_lock lock(socketMutex_);
        failure = FlushBatchLocked(socketClosed_ ? -1 : socket_.native_handle(), sends_);
    }
    SendFailed(failure);
}

std::error_code ClientSocketConnection::FlushBatchLocked(int fd, SendBatch& batch) {
    struct Outcome {
        ClientSocketConnection* self;
        std::error_code failure;
    } outcome{this, {}};
    if (fd >= 0 && putOff_.Any()) {
        // Older datagrams wait for room: these go behind them, unless the socket takes them all now.
        std::int64_t ignored = 0;
        putOff_.SendAhead(fd, batch, outcome.failure, ignored);
    }
    batch.Flush(
        fd,
        [](void* context, const SendBatch::Entry& entry, const std::error_code& error) {
            auto& result = *static_cast<Outcome*>(context);
            if (error == std::errc::resource_unavailable_try_again ||
                error == std::errc::operation_would_block) {
                // The send buffer is full: this one and the rest leave in order once there is room.
                if (result.self->putOff_.PutOff(entry.Bytes, entry.Length, entry.To)) {
                    result.self->WaitWritable();
                }
                return;
            }
            if (!result.failure) {
                result.failure = error;
            }
        },
        &outcome);
    // A socket closed meanwhile is no send failure: its connection is ending already.
    return outcome.failure == std::errc::bad_file_descriptor ? std::error_code() : outcome.failure;
}

bool ClientSocketConnection::HandOver(const ByteArrayPtr& bytes, int length,
                                      const asio::ip::udp::endpoint& to) {
    std::lock_guard lock(handOverMutex_);
    if (handOverTakers_ == 0 && handOverUnsent_ == 0) {
        return false;
    }
    handedOver_.push_back(SendBatch::Entry{bytes, length, to});
    ++handOverUnsent_;
    handedOverCount_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void ClientSocketConnection::SendHandedOver(bool waitForRunning) {
    if (!waitForRunning) {
        // Nothing queued: a flush that runs elsewhere sends what it took without this thread.
        std::lock_guard lock(handOverMutex_);
        if (handedOver_.empty()) {
            return;
        }
    }
    std::error_code failure;
    {
        std::lock_guard flush(handOverFlushMutex_);
        std::shared_lock lock(socketMutex_);
        failure = SendHandedOverLocked(socketClosed_ ? -1 : socket_.native_handle());
    }
    SendFailed(failure);
}

std::error_code ClientSocketConnection::SendHandedOverLocked(int fd) {
    std::error_code failure;
    for (;;) {
        std::size_t taken = 0;
        {
            std::lock_guard lock(handOverMutex_);
            if (handedOver_.empty()) {
                return failure;
            }
            taken = handedOver_.size();
            handOverSends_.Append(handedOver_);
        }
        const std::error_code error = FlushBatchLocked(fd, handOverSends_);
        if (!failure) {
            failure = error;
        }
        std::lock_guard lock(handOverMutex_);
        handOverUnsent_ -= taken;
        if (handOverTakers_ == 0 && handOverUnsent_ == 0) {
            // Everything handed over is with the socket now: later sends may go straight out.
            handingOver_.store(false, std::memory_order_release);
        }
        if (handOverTakers_ > 0 || handedOver_.empty()) {
            // A taker sends what came meanwhile at its next turn; without one this flush goes on.
            return failure;
        }
    }
}

void ClientSocketConnection::StartTakingSends() {
    std::lock_guard lock(handOverMutex_);
    ++handOverTakers_;
    handingOver_.store(true, std::memory_order_release);
}

void ClientSocketConnection::StopTakingSends() {
    bool orphaned = false;
    {
        std::lock_guard lock(handOverMutex_);
        if (--handOverTakers_ == 0) {
            if (handOverUnsent_ == 0) {
                handingOver_.store(false, std::memory_order_release);
            }
            // Queued with no taker left; a flush that runs elsewhere with what it took goes on by
            // itself once its datagrams are out.
            orphaned = !handedOver_.empty();
        }
    }
    if (!orphaned) {
        return;
    }
    try {
        SendHandedOver(false);
    } catch (const std::exception& failure) {
        Logger().WriteError(std::string("Error while sending handed-over datagrams: ") + failure.what());
    }
}

void ClientSocketConnection::SetPollTakesSends(bool take) {
    if (take) {
        StartTakingSends();
        pollTakesSends_ = true;
    } else {
        pollTakesSends_ = false;
        StopTakingSends();
    }
}

ClientSocketConnection::PauseTakingSends::PauseTakingSends(ClientSocketConnection& owner, bool pause)
    : owner_(pause && owner.pollTakesSends_ ? &owner : nullptr) {
    if (owner_ != nullptr) {
        owner_->SetPollTakesSends(false);
    }
}

ClientSocketConnection::PauseTakingSends::~PauseTakingSends() {
    if (owner_ != nullptr) {
        owner_->SetPollTakesSends(true);
    }
}

ClientSocketConnection::TakingSends::TakingSends(ClientSocketConnection& owner) : owner_(owner) {
    owner_.SetPollTakesSends(true);
}

ClientSocketConnection::TakingSends::~TakingSends() {
    owner_.SetPollTakesSends(false);
}

void ClientSocketConnection::TestHoldHandOver(bool hold) {
    if (hold) {
        StartTakingSends();
        return;
    }
    StopTakingSends();
    // The network thread's poll may be taking sends too and would send these at its next turn; the
    // test needs them out now.
    SendHandedOver(true);
}

void ClientSocketConnection::WaitWritable() {
    try {
        // Held weakly: a connection its owner has let go of is closed by its destructor, and the
        // aborted wait then does nothing.
        std::weak_ptr<UdpConnection> weak = weak_from_this();
        socket_.async_wait(asio::socket_base::wait_write, [weak](const std::error_code& error) {
            if (auto self = weak.lock(); self && !error) {
                static_cast<ClientSocketConnection&>(*self).SendPutOff();
            }
        });
    } catch (const std::exception& startFailure) {
        // Nothing would ever send what waits: the connection ends, on the network thread, since the
        // socket lock is held here.
        putOff_.TakeAll();
        thread_->Post(0, [weak = weak_from_this(), failure = std::string(startFailure.what())] {
            if (auto self = weak.lock()) {
                static_cast<ClientSocketConnection&>(*self).EndAfterSendFailure(failure);
            }
        });
    }
}

void ClientSocketConnection::SendPutOff() {
    std::error_code failure;
    {
        std::shared_lock lock(socketMutex_);
        if (socketClosed_) {
            return;
        }
        std::int64_t ignored = 0;
        if (putOff_.Send(socket_.native_handle(), failure, ignored) == PutOffSends::Drained::Blocked) {
            WaitWritable();
        }
    }
    SendFailed(failure);
}

void ClientSocketConnection::WriteBytesToConnection(const ByteArrayPtr& bytes, int length) {
    const int lag = TestLagMs.load();
    if (lag <= 0) {
        WriteBytesToConnectionNow(bytes, length);
        return;
    }
    thread_->Post(lag, [weak = weak_from_this(), bytes, length] {
        if (auto self = weak.lock()) {
            try {
                static_cast<ClientSocketConnection&>(*self).WriteBytesToConnectionNow(bytes, length);
            } catch (...) {
            }
        }
    });
}

void ClientSocketConnection::WriteBytesToConnectionNow(const ByteArrayPtr& bytes, int length) {
    OnDatagramSending(bytes->data(), length);
    Statistics().LogDatagramSent(length);
    std::error_code error;
    {
        std::shared_lock lock(socketMutex_);
        if (socketClosed_) {
            throw ConnectionClosedError();
        }
        if (SendBatch* batch = BatchScope::SendsFor(this)) {
            // The network thread is handling a batch of this socket: this leaves with the batch's sends.
            batch->Add(bytes, length, EndPoint());
            return;
        }
        if (handingOver_.load(std::memory_order_acquire) && HandOver(bytes, length, EndPoint())) {
            ExpectAnswer((*bytes)[0]);
            return;
        }
        if (putOff_.Any() && putOff_.QueueBehind(bytes, length, EndPoint())) {
            // Older datagrams wait for room in the send buffer; this one may not overtake them.
            ExpectAnswer((*bytes)[0]);
            return;
        }
        const int refusal = TestSendRefusalRate.load(std::memory_order_relaxed);
        if (refusal > 0 && (sendCounter_.fetch_add(1) + 1) % refusal == 0) {
            error = asio::error::would_block;
        } else {
            socket_.send_to(asio::buffer(bytes->data(), static_cast<std::size_t>(length)), EndPoint(), 0,
                            error);
        }
        // After the send, so that waking the network thread does not delay the datagram.
        ExpectAnswer((*bytes)[0]);
        if (IsWouldBlock(error)) {
            // The kernel's send buffer is full: the network thread sends it once there is room, and
            // later datagrams wait behind it.
            if (putOff_.PutOff(bytes, length, EndPoint())) {
                WaitWritable();
            }
            return;
        }
    }
    SendFailed(error);
}

void ClientSocketConnection::SendFailed(const std::error_code& error) {
    if (!error || IsSocketClosedError(error) || error == asio::error::connection_refused) {
        return;
    }
    EndAfterSendFailure(error.message());
}

void ClientSocketConnection::EndAfterSendFailure(const std::string& failure) {
    const std::string reason = "Could not send data as a SocketException occurred: " + failure;
    // A send may fail on any thread, and inside the wire lock of a reliable send: the end takes the
    // receive side's locks, which the network thread may hold while it waits for that wire lock. Off
    // the network thread the end runs there.
    if (!thread_->IsCurrentThread()) {
        thread_->Post(0, [weak = weak_from_this(), reason] {
            if (auto self = weak.lock()) {
                try {
                    static_cast<ClientSocketConnection&>(*self).DisconnectInternal(
                        InternalErrors::SocketExceptionSend, reason);
                } catch (...) {
                }
            }
        });
        return;
    }
    try {
        DisconnectInternal(InternalErrors::SocketExceptionSend, reason);
    } catch (...) {
    }
}

void ClientSocketConnection::WriteBytesToConnectionSync(const ByteArrayPtr& bytes, int length) {
    // What was handed over, or queued in this thread's batch, was sent earlier, so it leaves first;
    // a flush of handed-over datagrams that runs on another thread is waited for.
    if (handingOver_.load(std::memory_order_acquire)) {
        SendHandedOver(true);
    }
    if (BatchScope::SendsFor(this) != nullptr) {
        FlushSends();
    }
    std::shared_lock lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    std::error_code error;
    if (putOff_.Any()) {
        // What the full send buffer put off was sent earlier; what cannot leave even so is reported
        // when the socket closes.
        std::error_code ignored;
        std::int64_t sent = 0;
        putOff_.SendWaiting(socket_.native_handle(), 100, ignored, sent);
    }
    SendToWaiting(socket_, bytes->data(), static_cast<std::size_t>(length), EndPoint(), error);
    if (error) {
        throw std::system_error(error);
    }
    // Not counted as a datagram sent: the statistics count what goes through WriteBytesToConnection,
    // and the server side does not count its disconnect datagram either.
}

bool ClientSocketConnection::SendDisconnect(MessageWriter* writer) {
    CheckDisconnectWriter(writer);
    if (!EndLiveState()) {
        return false;
    }
    const ByteArrayPtr datagram = BuildDisconnectDatagram(writer);
    try {
        // Synchronous, so that it leaves before the socket closes.
        WriteBytesToConnectionSync(datagram, static_cast<int>(datagram->size()));
    } catch (...) {
    }
    return true;
}

std::vector<PutOffSends::Entry> ClientSocketConnection::CloseSocket() {
    std::lock_guard flush(handOverFlushMutex_);
    std::lock_guard lock(socketMutex_);
    if (socketClosed_) {
        return {};
    }
    // What was handed over leaves before the socket closes (or waits with what the send buffer put
    // off, and is reported with it); a failure no longer matters.
    SendHandedOverLocked(socket_.native_handle());
    socketClosed_ = true;
    std::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
    return putOff_.TakeAll();
}

void ClientSocketConnection::Dispose(bool disposing) {
    if (disposing) {
        try {
            SendDisconnect(nullptr);
        } catch (...) {
        }
    }
    const std::vector<PutOffSends::Entry> unsent = CloseSocket();
    if (!unsent.empty()) {
        const auto reliable =
            std::count_if(unsent.begin(), unsent.end(), [](const PutOffSends::Entry& entry) {
                return entry.Length > 0 && IsReliableKind((*entry.Bytes)[0]);
            });
        Statistics().LogReliableNotSent(static_cast<int>(reliable));
        Logger().WriteWarning(
            std::to_string(unsent.size()) +
            " datagrams waiting for room in the send buffer were not sent: the connection closed");
    }
    UdpConnection::Dispose(disposing);
}

} // namespace transport
