/*
 * Accepts peers on one UDP socket and passes each datagram to the connection of its sender,
 * creating that connection when an unknown endpoint sends an acceptable hello. Create arms the
 * resend timer, Start binds and begins reading, and from then on Drain reads in batches and picks
 * how the next read is scheduled. Replies made while a batch is handled collect in sends_ and
 * leave through FlushSends, while sends from elsewhere go straight to the socket. When the send
 * buffer is full, datagrams wait in putOff_, which keeps their order. Pending callbacks hold weak
 * references, so they don't keep the listener alive.
 */
#include "transport/udp_connection_listener.h"

#include "transport/client_socket_connection.h"
#include "transport/message_reader.h"
#include "transport/send_option.h"

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/socket_base.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace transport {

namespace {

// Delay before reading resumes after a socket error, so that an error that persists can't turn the
// read loop into a busy loop on the network thread.
constexpr int ErrorPauseMs = 10;

} // namespace

// Arming the timer is a separate step because its callback captures weak_from_this(), which yields
// an empty pointer until a shared_ptr owns the object. Inside the constructor the timer would get
// a reference that never locks.
std::shared_ptr<UdpConnectionListener> UdpConnectionListener::Create(const asio::ip::udp::endpoint& endPoint,
                                                                     transport::IPMode mode,
                                                                     ITransportLogger& logger,
                                                                     std::shared_ptr<NetworkThread> thread) {
    std::shared_ptr<UdpConnectionListener> listener(
        new UdpConnectionListener(endPoint, mode, logger, std::move(thread)));
    listener->ArmResendTimer();
    return listener;
}

// socket_ is built from the context of thread_, and members are initialised in the order of their
// declaration, so thread_ has to stay declared before socket_.
UdpConnectionListener::UdpConnectionListener(const asio::ip::udp::endpoint& endPoint, transport::IPMode mode,
                                             ITransportLogger& logger, std::shared_ptr<NetworkThread> thread)
    : NetworkConnectionListener(endPoint, mode), logger_(&logger), thread_(std::move(thread)),
      socket_(UdpConnection::CreateSocket(thread_->Context(), mode)) {
    PrepareDatagramSocket(socket_, SocketBufferSize);
}

// The timer is stopped and the socket closed even if Dispose never ran. The close takes an error
// code instead of throwing, since an exception leaving a destructor ends the program.
UdpConnectionListener::~UdpConnectionListener() {
    {
        std::lock_guard lock(resendMutex_);
        if (resendTimer_) {
            resendTimer_->Stop();
        }
    }
    std::lock_guard lock(socketMutex_);
    std::error_code ignored;
    socket_.close(ignored);
}

// Binding changes the socket, so it takes the lock exclusively. Reading starts only after the bind
// succeeded; if it fails, the caller gets an OrvaneException that carries the original exception,
// and no read is scheduled.
void UdpConnectionListener::Start() {
    {
        std::lock_guard lock(socketMutex_);
        try {
            socket_.bind(EndPoint());
        } catch (const std::system_error&) {
            throw OrvaneException("Could not start listening as a SocketException occurred",
                                  std::current_exception());
        }
    }
    StartListening();
}

// If the socket has no address to report, for example after it was closed, the error is swallowed
// and a default endpoint is returned.
asio::ip::udp::endpoint UdpConnectionListener::LocalEndPoint() const {
    std::shared_lock lock(socketMutex_);
    std::error_code error;
    return socket_.local_endpoint(error);
}

void UdpConnectionListener::StartListening() {
    // Datagrams may have arrived before the wait is in place, and their readiness may have been
    // reported while nothing waited: the network thread reads the socket first and then waits.
    asio::post(thread_->Context(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->Drain();
        }
    });
}

// One step of the read loop. The way the batch ended selects at most one follow-up (a wait, an
// immediate repost, a delayed repost or nothing), which keeps a single chain of reads running. A
// second chain would use batch_ and batchReceived_ at the same time.
void UdpConnectionListener::Drain() {
    try {
        BatchEnd end = HandleBatch();
        // Polling is worth it only after real traffic: a wake-up that yielded no datagram goes
        // straight back to waiting.
        if (end == BatchEnd::Drained && batchReceived_ > 0) {
            end = PollWhileBusy();
        }
        switch (end) {
        case BatchEnd::Drained:
            WaitReadable();
            return;
        case BatchEnd::Full:
            // Read on after the handlers and timers that are due have had their turn.
            StartListening();
            return;
        case BatchEnd::Paused:
            thread_->Post(ErrorPauseMs, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->Drain();
                }
            });
            return;
        case BatchEnd::Stopped:
            return;
        }
    } catch (const std::exception& failure) {
        logger_->WriteError(std::string("Stopped due to: ") + failure.what());
    } catch (...) {
        logger_->WriteError("Stopped due to: unknown error");
    }
}

// Starts one wait for readability, whose completion leads through ReadCallback back to Drain. If
// the wait can't be started, the failure is logged after the lock is released and Drain is tried
// again after the pause, as otherwise nothing would read the socket any more.
void UdpConnectionListener::WaitReadable() {
    std::string failure;
    {
        std::shared_lock lock(socketMutex_);
        if (socketClosed_) {
            return;
        }
        try {
            // Runs on the network thread right after a read that emptied the socket, so the
            // readiness of anything arriving from now on is reported to this wait.
            socket_.async_wait(asio::socket_base::wait_read,
                               [weak = weak_from_this()](const std::error_code& error) {
                                   if (auto self = weak.lock()) {
                                       self->ReadCallback(error);
                                   }
                               });
            return;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    logger_->WriteError("Socket Ex in StartListening: " + failure);
    thread_->Post(ErrorPauseMs, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->Drain();
        }
    });
}

void UdpConnectionListener::ReadCallback(const std::error_code& error) {
    if (error) {
        // Closing the socket completes the pending wait with an error. That is the normal end of
        // reading, so it is neither logged nor retried.
        if (IsSocketClosedError(error) || IsDisposed()) {
            return;
        }
        logger_->WriteError("Socket Ex " + std::to_string(error.value()) +
                            " in ReadCallback: " + error.message());
        thread_->Post(ErrorPauseMs, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->Drain();
            }
        });
        return;
    }
    Drain();
}

// Keeps reading for a short while after traffic instead of waiting at once. A used-up slice is
// reported as Full, so Drain reposts itself and other work gets a turn; a quiet spell is reported
// as Drained, so Drain waits.
UdpConnectionListener::BatchEnd UdpConnectionListener::PollWhileBusy() {
    BatchEnd end = BatchEnd::Drained;
    const BusyPoll::End polled = BusyPoll::Run(
        [this, &end] {
            end = HandleBatch();
            // A negative value tells the poll to stop. It stands for Paused and Stopped, and the
            // real reason stays in end for the return below.
            return end == BatchEnd::Drained || end == BatchEnd::Full ? batchReceived_ : -1;
        },
        [](BusyPoll::Clock::duration quiet) { return quiet > BusyPoll::AfterTraffic; });
    if (polled == BusyPoll::End::SliceUsed) {
        return BatchEnd::Full;
    }
    return polled == BusyPoll::End::Stopped ? end : BatchEnd::Drained;
}

// Reads and handles up to MaxBatchRounds rounds. A round that comes back less than full means the
// socket is empty: with a capacity of 32, say, 20 datagrams end the batch as Drained, while 32
// lead to another round. Using up all rounds gives Full, which lets other work on the thread run
// before reading goes on.
UdpConnectionListener::BatchEnd UdpConnectionListener::HandleBatch() {
    batchReceived_ = 0;
    for (int round = 0; round < MaxBatchRounds; ++round) {
        int count = 0;
        std::error_code error;
        {
            // The shared lock keeps the socket from being closed between the check and the use of
            // its native handle. It ends before the handlers run, because they may send or dispose
            // the listener, and both take this mutex again.
            std::shared_lock lock(socketMutex_);
            if (socketClosed_) {
                return BatchEnd::Stopped;
            }
            count = batch_.Receive(socket_.native_handle(), batch_.Capacity(), error);
        }
        batchReceived_ += count;
        if (error) {
            // Disposal can close the socket at any moment, so an error seen after it is an
            // expected stop and not worth logging.
            if (IsDisposed()) {
                return BatchEnd::Stopped;
            }
            if (error == std::errc::connection_refused) {
                // A port-unreachable report about some peer; it says nothing about this socket.
                continue;
            }
            if (error == std::errc::not_connected) {
                InvokeInternalError(InternalErrors::ConnectionDisconnected);
                return BatchEnd::Stopped;
            }
            logger_->WriteError("Socket Ex " + std::to_string(error.value()) +
                                " in ReadCallback: " + error.message());
            return BatchEnd::Paused;
        }
        // While this scope lives, SendTo calls made by the handlers for this listener find sends_
        // and queue there instead of making one system call each.
        BatchScope scope(this, sends_);
        for (int i = 0; i < count; ++i) {
            const auto datagram = batch_.Datagram(i);
            const int n = static_cast<int>(datagram.size());
            // Each datagram is copied into a reader of its own, which leaves batch_ free to be
            // filled again by the next round.
            MessageReader* reader = MessageReader::GetForReceive(UdpConnection::ReceiveBufferSize);
            std::copy(datagram.begin(), datagram.end(), reader->ReceiveBuffer());
            reader->CompleteReceive(n);
            HandleDatagram(reader, n, batch_.Sender(i));
        }
        // The acknowledgements leave with what the handlers send, after them (see BatchScope).
        scope.RunDeferred([](void* self) { static_cast<UdpConnectionListener*>(self)->FlushSends(); }, this);
        FlushSends();
        if (count < batch_.Capacity()) {
            return BatchEnd::Drained;
        }
    }
    return BatchEnd::Full;
}

void UdpConnectionListener::HandleDatagram(MessageReader* reader, int n,
                                           const asio::ip::udp::endpoint& sender) {
    if (n == 0) {
        // An empty datagram is only odd input; pausing here would let anyone slow every peer down.
        reader->Recycle();
        logger_->WriteInfo("Received 0 bytes");
        return;
    }
    // A failure is contained to its own datagram, so one bad message doesn't cost the other peers
    // the rest of the batch.
    try {
        ProcessDatagram(reader, n, sender);
    } catch (const std::exception& failure) {
        logger_->WriteError(std::string("Error while handling a datagram: ") + failure.what());
    }
}

// Remembers the last sender, since datagrams often come in runs from one peer. The cached entry
// counts only while the map's version is unchanged, and it is held weakly so that the cache
// doesn't prolong a connection's life. Unknown senders are not cached.
std::shared_ptr<UdpServerConnection>
UdpConnectionListener::FindSender(const asio::ip::udp::endpoint& sender) {
    // The version is read before the lookup. If the map changes in between, the result is stored
    // under the older version and the next datagram looks it up again.
    const std::uint64_t version = connections_.Version();
    if (version == lastVersion_ && sender == lastSender_) {
        if (auto connection = lastConnection_.lock()) {
            return connection;
        }
    }
    std::shared_ptr<UdpServerConnection> connection = connections_.Find(sender);
    if (connection) {
        lastSender_ = sender;
        lastConnection_ = connection;
        lastVersion_ = version;
    }
    return connection;
}

// Finds or creates the sender's connection and hands it the reader. Where no connection results,
// the reader is recycled here.
void UdpConnectionListener::ProcessDatagram(MessageReader* reader, int n,
                                            const asio::ip::udp::endpoint& sender) {
    std::shared_ptr<UdpServerConnection> connection = FindSender(sender);
    bool isNew = false;
    if (!connection) {
        // The lookup is repeated under the lock, so that two callers can't both create a
        // connection for the same endpoint.
        std::lock_guard newLock(newConnectionMutex_);
        connection = connections_.Find(sender);
        if (!connection) {
            // A closing listener, or a datagram that is not an acceptable hello: an unknown endpoint
            // gets no connection (only a refusing check's own response).
            if (IsDisposed() || !AcceptsHello(sender, std::as_const(*reader).Buffer(), n,
                                              [&](std::vector<std::uint8_t> response) {
                                                  // The response moves into a shared array because
                                                  // SendTo may only queue it, and it then leaves after
                                                  // this call has returned.
                                                  auto bytes =
                                                      std::make_shared<ByteArray>(std::move(response));
                                                  SendTo(bytes, static_cast<int>(bytes->size()), sender);
                                              })) {
                reader->Recycle();
                return;
            }
            connection = UdpServerConnection::Create(shared_from_this(), sender, IPMode(), *logger_, thread_);
            // Disposal sets its flag before it takes its last list of connections.
            if (!connections_.InsertIf(sender, connection, [this] { return !IsDisposed(); })) {
                // The insertion is refused either because the listener was disposed meanwhile,
                // which is a quiet exit, or because the endpoint is already present, which the
                // lock above rules out and which therefore throws.
                reader->Recycle();
                if (IsDisposed()) {
                    return;
                }
                throw OrvaneException("Failed to add a connection. This should never happen.");
            }
            isNew = true;
        }
    }
    // The new-connection handlers run after newConnectionMutex_ is released and before the
    // connection handles its first datagram. They see the hello without its first 4 bytes: 20
    // bytes received give length 16 at offset 4. HandleReceive still gets the full n and the same
    // reader, so the reader must stay valid in between.
    if (isNew) {
        reader->SetLength(n - 4);
        reader->SetOffset(4);
        reader->SetPosition(0);
        InvokeNewConnection(reader, connection);
    }
    connection->HandleReceive(reader, n);
}

// Sends what the current batch queued, in order. It takes socketMutex_ itself, so callers must not
// hold it.
void UdpConnectionListener::FlushSends() {
    if (sends_.Empty()) {
        return;
    }
    std::shared_lock lock(socketMutex_);
    if (socketClosed_) {
        // Nothing more leaves a closed socket; drop what was queued.
        sends_.Flush(
            -1, [](void*, const SendBatch::Entry&, const std::error_code&) {}, nullptr);
        return;
    }
    if (putOff_.Any()) {
        // Older datagrams wait for room: these go behind them, unless the socket takes them all now.
        std::error_code failure;
        std::int64_t sent = 0;
        const bool queued = putOff_.SendAhead(socket_.native_handle(), sends_, failure, sent);
        Statistics().AddBytesSent(sent);
        LogSendFailure(failure);
        if (queued) {
            return;
        }
    }
    const std::int64_t sent = sends_.Flush(
        socket_.native_handle(),
        [](void* context, const SendBatch::Entry& entry, const std::error_code& error) {
            auto& self = *static_cast<UdpConnectionListener*>(context);
            if (error == std::errc::resource_unavailable_try_again ||
                error == std::errc::operation_would_block) {
                // The send buffer is full: this one and the rest leave in order once there is room.
                if (self.putOff_.PutOff(entry.Bytes, entry.Length, entry.To)) {
                    self.WaitWritable();
                }
                return;
            }
            self.LogSendFailure(error);
        },
        this);
    Statistics().AddBytesSent(sent);
}

void UdpConnectionListener::LogSendFailure(const std::error_code& error) {
    // A refused connection is a report about one peer's port, not a failure of this socket, so it
    // isn't logged.
    if (error && error != std::errc::connection_refused) {
        logger_->WriteError("Could not send data as a SocketException occurred: " + error.message());
    }
}

// Takes no lock: the callers hold socketMutex_ and have seen that the socket is open. Closing the
// socket ends the wait with an error, and the callback then does nothing; Dispose collects what is
// left.
void UdpConnectionListener::WaitWritable() {
    try {
        socket_.async_wait(asio::socket_base::wait_write,
                           [weak = weak_from_this()](const std::error_code& error) {
                               if (auto self = weak.lock(); self && !error) {
                                   self->SendPutOff();
                               }
                           });
    } catch (const std::exception& startFailure) {
        // Nothing would ever send what waits, and everything after it would queue behind it.
        const auto dropped = putOff_.TakeAll();
        logger_->WriteError(
            "Could not send data as a SocketException occurred: " + std::string(startFailure.what()) + "; " +
            std::to_string(dropped.size()) + " datagrams were not sent");
    }
}

// Runs when the socket has room again. If the buffer fills up once more, the rest keeps its order
// and a new wait is started.
void UdpConnectionListener::SendPutOff() {
    std::shared_lock lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    std::error_code failure;
    std::int64_t sent = 0;
    if (putOff_.Send(socket_.native_handle(), failure, sent) == PutOffSends::Drained::Blocked) {
        WaitWritable();
    }
    Statistics().AddBytesSent(sent);
    LogSendFailure(failure);
}

// Schedules one resend pass. The pass arms the next one only when it has finished, so passes don't
// overlap and the interval runs from the end of one to the start of the next.
void UdpConnectionListener::ArmResendTimer() {
    std::lock_guard lock(resendMutex_);
    // Dispose stops and drops the timer under the same mutex, after the disposed flag is set. This
    // check keeps a pass that was still running from creating the timer anew.
    if (IsDisposed()) {
        return;
    }
    if (!resendTimer_) {
        resendTimer_ = thread_->CreateTimer();
    }
    resendTimer_->Start(UdpConnection::ResendIntervalMs, 0, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        {
            // The resends of every connection leave together.
            BatchScope scope(self.get(), self->sends_);
            const auto connections = self->connections_.Load();
            for (const auto& [endPoint, connection] : *connections) {
                try {
                    connection->ResendPackets();
                } catch (...) {
                }
            }
            // The resends leave first. The deferred work may queue more datagrams, and these need
            // the second flush.
            self->FlushSends();
            scope.RunDeferred();
            self->FlushSends();
        }
        self->ArmResendTimer();
    });
}

int UdpConnectionListener::ConnectionCount() const {
    return static_cast<int>(connections_.Size());
}

double UdpConnectionListener::AveragePing() const {
    return MeanAveragePing(*connections_.Load());
}

int UdpConnectionListener::SendQueueLength() const {
    throw NotImplementedError("This listener has no send queue");
}

int UdpConnectionListener::ReceiveQueueLength() const {
    throw NotImplementedError("This listener has no receive queue");
}

// Sends without waiting for room, by one of three ways: into the current batch, behind older
// put-off datagrams, or directly. A null buffer, or one shorter than length, is ignored.
void UdpConnectionListener::SendTo(const ByteArrayPtr& bytes, int length,
                                   const asio::ip::udp::endpoint& endPoint) {
    if (!bytes || static_cast<int>(bytes->size()) < length) {
        return;
    }
    const int dropRate = SendTestDropRate.load();
    // Simulated loss for tests. With a rate of 3 the counter gives 1, 2, 3, so the third datagram
    // is dropped, then the sixth; a rate of 1 drops each one, and 0 turns the test off.
    if (dropRate > 0 && (sendDropCounter_.fetch_add(1) + 1) % dropRate == 0) {
        return;
    }
    if (SendBatch* batch = BatchScope::SendsFor(this)) {
        // The network thread is handling a batch of this socket: this leaves with the batch's sends.
        batch->Add(bytes, length, endPoint);
        return;
    }
    std::shared_lock lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    if (putOff_.Any() && putOff_.QueueBehind(bytes, length, endPoint)) {
        // Older datagrams wait for room in the send buffer; this one may not overtake them.
        return;
    }
    // Straight from the calling thread; only a full send buffer hands the datagram to the network
    // thread, and later ones wait behind it.
    std::error_code error;
    socket_.send_to(asio::buffer(bytes->data(), static_cast<std::size_t>(length)), endPoint, 0, error);
    if (IsWouldBlock(error)) {
        if (putOff_.PutOff(bytes, length, endPoint)) {
            WaitWritable();
        }
        return;
    }
    if (error && error != asio::error::connection_refused) {
        logger_->WriteError("Could not send data as a SocketException occurred: " + error.message());
        return;
    }
    Statistics().AddBytesSent(length);
}

// Sends before returning instead of queuing, so whatever was accepted earlier has to go out first:
// the batch's sends, then the put-off ones. Send errors are not reported to the caller.
void UdpConnectionListener::SendToSync(const ByteArrayPtr& bytes, int length,
                                       const asio::ip::udp::endpoint& endPoint) {
    if (!bytes || static_cast<int>(bytes->size()) < length) {
        return;
    }
    if (BatchScope::SendsFor(this) != nullptr) {
        // What the batch queued was sent earlier, so it leaves first.
        FlushSends();
    }
    std::shared_lock lock(socketMutex_);
    if (socketClosed_) {
        return;
    }
    std::error_code ignored;
    if (putOff_.Any()) {
        // What the full send buffer put off was sent earlier; what cannot leave even so is reported
        // when the socket closes.
        std::int64_t sent = 0;
        putOff_.SendWaiting(socket_.native_handle(), 100, ignored, sent);
        Statistics().AddBytesSent(sent);
    }
    SendToWaiting(socket_, bytes->data(), static_cast<std::size_t>(length), endPoint, ignored);
    Statistics().AddBytesSent(length);
}

void UdpConnectionListener::RemoveConnection(const asio::ip::udp::endpoint& endPoint,
                                             const UdpServerConnection* connection) {
    // The removed connection is released here, outside the map's lock: this may be its last reference.
    std::shared_ptr<UdpServerConnection> removed = connections_.Remove(endPoint, connection);
}

// The connections are disposed while the socket is still open, so what they send on closing can
// still leave. Then the socket closes and the timer stops.
void UdpConnectionListener::Dispose(bool disposing) {
    // The disposed flag is set: no connection is added after this list is taken.
    const auto connections = connections_.LoadAfterChanges();
    for (const auto& [endPoint, connection] : *connections) {
        try {
            connection->Dispose();
        } catch (...) {
        }
    }
    std::vector<PutOffSends::Entry> unsent;
    {
        // The exclusive lock waits for sends and reads in progress. Once socketClosed_ is set,
        // later ones return early, so nothing is added to putOff_ after its entries are taken and
        // the number logged is final.
        std::lock_guard lock(socketMutex_);
        socketClosed_ = true;
        std::error_code ignored;
        socket_.shutdown(asio::socket_base::shutdown_both, ignored);
        socket_.close(ignored);
        unsent = putOff_.TakeAll();
    }
    if (!unsent.empty()) {
        logger_->WriteWarning(
            std::to_string(unsent.size()) +
            " datagrams waiting for room in the send buffer were not sent: the listener closed");
    }
    {
        std::lock_guard lock(resendMutex_);
        if (resendTimer_) {
            resendTimer_->Stop();
            resendTimer_.reset();
        }
    }
    ConnectionListener::Dispose(disposing);
}

} // namespace transport
