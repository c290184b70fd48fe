/*
 * Serves many UDP peers from one socket, with separate threads for receiving, sending and
 * resending and a group of workers for processing. The receive thread queues each datagram under
 * its sender's endpoint, and a worker takes it to the matching connection or, for an accepted
 * hello, creates one. Outgoing datagrams go through a send queue that the send thread empties in
 * batches. The connection map is shared by all of these, and disposal ends the stages in an order
 * that lets the last disconnect datagrams leave.
 */
#include "transport/threaded_listener.h"

#include "transport/client_socket_connection.h"
#include "transport/connection_statistics.h"
#include "transport/datagram_batch.h"
#include "transport/message_reader.h"
#include "transport/send_option.h"

#include <asio/buffer.hpp>
#include <asio/socket_base.hpp>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <limits>

namespace transport {

std::size_t ConnectionIdHash::operator()(const ConnectionId& id) const {
    // The serial is left out: every serial of one endpoint lands in one bucket.
    return EndPointHash()(id.EndPoint);
}

WorkerThreadGroup::WorkerThreadGroup(int count, std::function<void()> routine)
    : count_(count), routine_(std::move(routine)) {}

void WorkerThreadGroup::Start() {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count_; ++i) {
        threads_.emplace_back(routine_);
        // Ids are kept apart from the threads because Join empties threads_, and Contains must
        // still recognise a worker while it is being joined.
        ids_.push_back(threads_.back().get_id());
    }
}

// The threads are swapped out under the lock and joined without it, so a worker that calls
// Contains meanwhile does not deadlock. A second call finds an empty list.
void WorkerThreadGroup::Join() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        try {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else if (thread.joinable()) {
                thread.join();
            }
        } catch (...) {
        }
    }
}

bool WorkerThreadGroup::Contains(std::thread::id id) const {
    std::lock_guard lock(mutex_);
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

namespace {

// Disposal can be started from a handler running on the very thread to be ended; a thread cannot
// join itself, so it is detached.
void JoinUnlessSelf(std::thread& thread) {
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

} // namespace

// ---- connection ------------------------------------------------------------------------------

std::shared_ptr<ThreadedUdpServerConnection>
ThreadedUdpServerConnection::Create(const std::shared_ptr<ThreadedUdpConnectionListener>& listener,
                                    const ConnectionId& id, const asio::ip::udp::endpoint& remoteEndPoint,
                                    transport::IPMode mode, ITransportLogger& logger,
                                    std::shared_ptr<TransportScheduler> scheduler) {
    std::shared_ptr<ThreadedUdpServerConnection> connection(
        new ThreadedUdpServerConnection(listener, id, remoteEndPoint, mode, logger, std::move(scheduler)));
    connection->InitializeKeepAliveTimer();
    return connection;
}

ThreadedUdpServerConnection::ThreadedUdpServerConnection(
    const std::shared_ptr<ThreadedUdpConnectionListener>& listener, const ConnectionId& id,
    const asio::ip::udp::endpoint& remoteEndPoint, transport::IPMode mode, ITransportLogger& logger,
    std::shared_ptr<TransportScheduler> scheduler)
    : UdpConnection(logger, std::move(scheduler)), listener_(listener), id_(id) {
    SetEndPoint(remoteEndPoint);
    SetIPMode(mode);
    // There is no connecting phase on this side: the listener creates the object only once a hello
    // has been accepted.
    SetState(TransportConnectionState::Connected);
}

ThreadedUdpServerConnection::~ThreadedUdpServerConnection() = default;

void ThreadedUdpServerConnection::Connect(const std::vector<std::uint8_t>&, int) {
    throw InvalidOperationError(
        "Cannot manually connect a UdpServerConnection, did you mean to use UdpClientConnection?");
}

void ThreadedUdpServerConnection::ConnectAsync(const std::vector<std::uint8_t>&) {
    throw InvalidOperationError(
        "Cannot manually connect a UdpServerConnection, did you mean to use UdpClientConnection?");
}

// The length must equal the array's size because only the array is handed on, and the listener
// sends all of it. The datagram is counted when queued, not when it leaves.
void ThreadedUdpServerConnection::WriteBytesToConnection(const ByteArrayPtr& bytes, int length) {
    if (!bytes || static_cast<int>(bytes->size()) != length) {
        throw ArgumentError("I made an assumption here. I hope you see this error.", "length");
    }
    // The connection does not own its listener; once the listener is gone there is no socket to
    // send through.
    auto listener = listener_.lock();
    if (!listener) {
        throw ConnectionClosedError();
    }
    Statistics().LogDatagramSent(length);
    listener->QueueConnectionSend(bytes, EndPoint(), id_);
}

bool ThreadedUdpServerConnection::SendDisconnect(MessageWriter* writer) {
    CheckDisconnectWriter(writer);
    // Once only: the disposal that follows every disconnect calls this again, and by then the peer
    // may have said hello anew from the same port, under the same key.
    if (!EndLiveState()) {
        return false;
    }
    if (auto listener = listener_.lock()) {
        // Passing itself along with the id keeps a newer connection under the same endpoint from
        // being taken out instead.
        listener->RemoveConnection(id_, this);
    }
    const ByteArrayPtr datagram = BuildDisconnectDatagram(writer);
    try {
        // A failure here is ignored: the connection has already ended locally and left the map,
        // and the peer just misses the notice.
        WriteBytesToConnection(datagram, static_cast<int>(datagram->size()));
    } catch (...) {
    }
    return true;
}

void ThreadedUdpServerConnection::Dispose(bool disposing) {
    if (disposing) {
        try {
            SendDisconnect(nullptr);
        } catch (...) {
        }
    }
    if (auto listener = listener_.lock()) {
        listener->ReleaseConnectionId(id_);
    }
    UdpConnection::Dispose(disposing);
}

// ---- listener --------------------------------------------------------------------------------

std::shared_ptr<ThreadedUdpConnectionListener>
ThreadedUdpConnectionListener::Create(int workerThreads, const asio::ip::udp::endpoint& endPoint,
                                      ITransportLogger& logger, transport::IPMode mode,
                                      std::shared_ptr<TransportScheduler> scheduler) {
    // Shared ownership is required, since ProcessIncoming calls shared_from_this to give a new
    // connection its listener.
    return std::shared_ptr<ThreadedUdpConnectionListener>(
        new ThreadedUdpConnectionListener(workerThreads, endPoint, logger, mode, std::move(scheduler)));
}

// Opens and prepares the socket but neither binds it nor starts a thread; the worker group only
// stores its count and routine until Start.
ThreadedUdpConnectionListener::ThreadedUdpConnectionListener(int workerThreads,
                                                             const asio::ip::udp::endpoint& endPoint,
                                                             ITransportLogger& logger, transport::IPMode mode,
                                                             std::shared_ptr<TransportScheduler> scheduler)
    : NetworkConnectionListener(endPoint, mode), logger_(&logger), scheduler_(std::move(scheduler)),
      socket_(UdpConnection::CreateSocket(context_, mode)),
      workers_(workerThreads, [this] { WorkerLoop(); }) {
    PrepareDatagramSocket(socket_, SocketBufferSize);
}

ThreadedUdpConnectionListener::~ThreadedUdpConnectionListener() {
    Dispose();
}

// Binding comes first, so a failed bind throws with no thread started and running_ still false,
// and Dispose then has nothing to join.
void ThreadedUdpConnectionListener::Start() {
    {
        std::lock_guard lock(socketMutex_);
        try {
            socket_.bind(EndPoint());
        } catch (const std::system_error&) {
            throw OrvaneException("Could not start listening as a SocketException occurred",
                                  std::current_exception());
        }
    }
    // Set before the threads exist, because the receive and resend loops test it on entry and
    // would otherwise end at once.
    running_.store(true);
    receiveRunning_.store(true);
    resendThread_ = std::thread([this] { ResendLoop(); });
    sendThread_ = std::thread([this] { SendLoop(); });
    receiveThread_ = std::thread([this] { ReceiveLoop(); });
    workers_.Start();
}

asio::ip::udp::endpoint ThreadedUdpConnectionListener::LocalEndPoint() const {
    std::lock_guard lock(socketMutex_);
    // With the error overload, a closed socket yields a default endpoint instead of an exception.
    std::error_code error;
    return socket_.local_endpoint(error);
}

void ThreadedUdpConnectionListener::ReceiveLoop() {
    const int fd = socket_.native_handle();
    ReceiveBatch batch;
    bool stopped = false;
    while (running_.load() && !stopped) {
        pollfd readable{fd, POLLIN, 0};
        // The short time-out bounds how long the thread takes to notice that running_ was cleared
        // when no traffic arrives.
        const int ready = ::poll(&readable, 1, 1);
        if (!running_.load()) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        std::error_code error;
        const int count = batch.Receive(fd, batch.Capacity(), error);
        if (error) {
            // On a UDP socket this reports that an earlier datagram to some peer was refused. It
            // says nothing about the other peers, so receiving goes on.
            if (error == std::errc::connection_refused) {
                continue;
            }
            if (error == std::errc::not_connected) {
                InvokeInternalError(InternalErrors::ConnectionDisconnected);
                break;
            }
            if (error == std::errc::bad_file_descriptor) {
                logger_->WriteError("Stopped due to: " + error.message());
                break;
            }
            logger_->WriteError("Socket Ex in ReceiveLoop: " + error.message());
            continue;
        }
        for (int i = 0; i < count && !stopped; ++i) {
            // A queued datagram holds a reader of its own size, not a 64 KiB receive buffer.
            MessageReader* reader = nullptr;
            try {
                reader = MessageReader::GetExact(batch.Datagram(i));
                const asio::ip::udp::endpoint sender = batch.Sender(i);
                // Serial 0 is used for each received datagram, so the endpoint alone selects the
                // queue key and the connection.
                ReceiveMessageInfo info{reader, sender, ConnectionId{sender, 0}};
                const bool known = IsKnownSender(sender);
                const auto lane = known ? ReceiveQueue::Lane::First : ReceiveQueue::Lane::Second;
                bool queued = receiveQueue_.TryAdd(info.Id, info, lane);
                // TryAdd also fails once the queue has been completed, so only a failure on an
                // open queue counts as an overflow.
                if (!queued && !receiveQueue_.IsAddingCompleted()) {
                    Statistics().LogReceiveQueueOverflow();
                    if (!known) {
                        // Newcomers beyond their lane are dropped rather than let them hold up the
                        // receive thread and, behind it, the connected peers.
                        reader->Recycle();
                        continue;
                    }
                    // A connected peer's datagram waits for room instead of being dropped. Failure
                    // here means the queue was completed, which ends the loop.
                    queued = receiveQueue_.Add(info.Id, info, lane);
                }
                if (!queued) {
                    reader->Recycle();
                    stopped = true;
                    break;
                }
            } catch (const std::exception& failure) {
                // The reader is still null when taking it from the pool was what failed.
                if (reader != nullptr) {
                    reader->Recycle();
                }
                logger_->WriteError(std::string("Stopped due to: ") + failure.what());
                stopped = true;
            }
        }
    }
    receiveRunning_.store(false);
}

void ThreadedUdpConnectionListener::WorkerLoop() {
    // Errors stop here, so one bad datagram or throwing handler costs neither the worker nor the
    // datagrams behind it.
    const auto process = [this](const ReceiveMessageInfo& entry) {
        try {
            ProcessIncoming(entry.Message, entry.Sender, entry.Id);
        } catch (...) {
        }
    };
    while (auto taken = receiveQueue_.Take()) {
        process(taken->second);
        // What the same sender sent meanwhile, in runs, until nothing of it is left.
        for (auto rest = receiveQueue_.TakeRest(taken->first); !rest.empty();
             rest = receiveQueue_.TakeRest(taken->first)) {
            for (const ReceiveMessageInfo& entry : rest) {
                process(entry);
            }
        }
    }
}

void ThreadedUdpConnectionListener::SendLoop() {
    const int fd = socket_.native_handle();
    std::vector<SendMessageInfo> taken;
    SendBatch batch;
    // Ends once the queue has been completed and emptied; until then each round takes at most one
    // batch.
    while (sendQueue_.TakeSome(taken, ReceiveBatch::DefaultCapacity)) {
        for (;;) {
            pollfd writable{fd, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, 1000);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // A time-out keeps the taken datagrams and polls again, so a full socket buffer delays
            // them rather than losing them.
            if (ready == 0) {
                continue;
            }
            if (ready < 0 || (writable.revents & (POLLNVAL | POLLHUP)) != 0) {
                logger_->WriteError("Socket is no longer able to send");
                return;
            }
            break;
        }
        for (const SendMessageInfo& entry : taken) {
            const ByteSpan& span = entry.Span;
            const auto& array = span.GetUnderlyingArray();
            if (!array || span.Length() == 0) {
                continue;
            }
            // The batch sends an array from its first byte, so only a span starting there can
            // share its array. A span at offset 4 with length 10 is copied into a new 10-byte
            // array.
            if (span.Offset() == 0) {
                batch.Add(array, span.Length(), entry.Recipient);
            } else {
                batch.Add(std::make_shared<ByteArray>(span.ToArray()), span.Length(), entry.Recipient);
            }
        }
        // The batch holds its own references to the arrays, so the taken entries can go before the
        // flush.
        taken.clear();
        // Everything taken leaves with one call; a datagram the socket refuses is logged and the
        // rest still go.
        const std::int64_t sent = batch.Flush(
            fd,
            [](void* context, const SendBatch::Entry& entry, const std::error_code& error) {
                // The callback captures nothing, so the listener reaches it through the context
                // argument given at the end of the call.
                auto& self = *static_cast<ThreadedUdpConnectionListener*>(context);
                // A full buffer is waited on for up to 1000 ms for this one datagram. Bytes sent
                // that way are counted here, the others from the result of Flush.
                if (error == std::errc::resource_unavailable_try_again ||
                    error == std::errc::operation_would_block) {
                    std::error_code waited;
                    SendToWaiting(self.socket_, entry.Bytes->data(), static_cast<std::size_t>(entry.Length),
                                  entry.To, waited, 1000);
                    if (!waited) {
                        self.Statistics().AddBytesSent(entry.Length);
                        return;
                    }
                }
                // A refusal by the peer's host is ordinary for UDP and is not logged.
                if (error != std::errc::connection_refused) {
                    self.logger_->WriteError(std::string("Error in loop while sending: ") + error.message());
                }
            },
            this);
        Statistics().AddBytesSent(sent);
    }
}

void ThreadedUdpConnectionListener::ResendLoop() {
    while (running_.load()) {
        {
            // The inner block lets go of this list before the wait, so that sleeping does not keep
            // removed connections alive.
            const auto connections = connections_.Load();
            for (const auto& [id, connection] : *connections) {
                try {
                    connection->ResendPackets();
                } catch (...) {
                }
            }
        }
        std::unique_lock lock(stopMutex_);
        // Dispose clears running_ under the same mutex, so its notification cannot fall between
        // the test and the sleep, and the thread need not sit out the interval.
        stopChanged_.wait_for(lock, std::chrono::milliseconds(UdpConnection::ResendIntervalMs),
                              [this] { return !running_.load(); });
    }
}

bool ThreadedUdpConnectionListener::IsKnownSender(const asio::ip::udp::endpoint& sender) const {
    return connections_.Find(ConnectionId{sender, 0}) != nullptr;
}

void ThreadedUdpConnectionListener::ProcessIncoming(MessageReader* reader,
                                                    const asio::ip::udp::endpoint& sender,
                                                    const ConnectionId& id) {
    const int n = reader->Length();
    std::shared_ptr<ThreadedUdpServerConnection> connection = connections_.Find(id);
    bool isNew = false;
    // The length test comes first, so an empty datagram's first byte is not read. A hello of
    // exactly 4 bytes passes and has an empty payload.
    const bool isHello =
        n >= 4 && std::as_const(*reader).Buffer()[0] == static_cast<std::uint8_t>(UdpSendOption::Hello);
    // A stranger's datagram that is not a hello creates no state and gets no answer.
    if (!connection && !isHello) {
        reader->Recycle();
        return;
    }
    if (!connection) {
        std::lock_guard newLock(newConnectionMutex_);
        // Looked up again under the lock, since a connection may have been added after the first
        // look-up.
        connection = connections_.Find(id);
        if (!connection) {
            // AcceptsHello may queue an answer to the sender through the callback, even though no
            // connection exists yet.
            if (disposing_.load() ||
                !AcceptsHello(sender, std::as_const(*reader).Buffer(), n,
                              [&](std::vector<std::uint8_t> response) {
                                  QueueSend(std::make_shared<ByteArray>(std::move(response)), sender);
                              })) {
                reader->Recycle();
                return;
            }
            connection = ThreadedUdpServerConnection::Create(shared_from_this(), id, sender, IPMode(),
                                                             *logger_, scheduler_);
            // Disposal sets its flag before it takes its last list of connections.
            if (!connections_.InsertIf(id, connection, [this] { return !disposing_.load(); })) {
                reader->Recycle();
                // Refusal during disposal is expected and returns quietly. Any other refusal
                // throws, and the worker's catch ends just this datagram.
                if (disposing_.load()) {
                    return;
                }
                throw OrvaneException("Failed to add a connection. This should never happen.");
            }
            isNew = true;
        }
    }
    if (!isNew) {
        connection->HandleReceive(reader, n);
        return;
    }
    // The handler sees only the payload: a 20-byte hello becomes length 16 at offset 4, read from
    // position 0. HandleReceive below still gets the full 20.
    reader->SetLength(n - 4);
    reader->SetOffset(4);
    reader->SetPosition(0);
    // The connection is in the map already, so that the handler may end it. Nothing else of this
    // sender reaches a worker before this one is done: the receive queue hands a sender's datagrams
    // out one at a time, so what came behind the hello (a one-shot disconnect) waits in the queue, in
    // its order, and no other worker is parked on a slow handler.
    InvokeNewConnection(reader, connection, [this](const char* text) {
        logger_->WriteError(std::string("NewConnection handler threw: ") + text);
    });
    connection->HandleReceive(reader, n);
}

void ThreadedUdpConnectionListener::QueueSend(const ByteSpan& span, const asio::ip::udp::endpoint& endPoint) {
    // The result is ignored, so a datagram the queue does not take is dropped without notice to
    // the caller, much like one lost on the network.
    sendQueue_.TryAdd(SendMessageInfo{span, endPoint});
}

void ThreadedUdpConnectionListener::QueueSend(const ByteArrayPtr& bytes,
                                              const asio::ip::udp::endpoint& endPoint) {
    QueueSend(ByteSpan(bytes), endPoint);
}

void ThreadedUdpConnectionListener::QueueConnectionSend(const ByteArrayPtr& bytes,
                                                        const asio::ip::udp::endpoint& endPoint,
                                                        const ConnectionId&) {
    QueueSend(bytes, endPoint);
}

std::shared_ptr<ThreadedUdpServerConnection>
ThreadedUdpConnectionListener::FindConnection(const ConnectionId& id) const {
    return connections_.Find(id);
}

bool ThreadedUdpConnectionListener::RemoveConnection(const ConnectionId& id,
                                                     const ThreadedUdpServerConnection* connection) {
    // Released here, outside the map's lock: this may be the connection's last reference.
    const std::shared_ptr<ThreadedUdpServerConnection> removed = connections_.Remove(id, connection);
    return removed != nullptr;
}

int ThreadedUdpConnectionListener::ConnectionCount() const {
    return static_cast<int>(connections_.Size());
}

double ThreadedUdpConnectionListener::AveragePing() const {
    return MeanAveragePing(*connections_.Load());
}

// May run again, as the destructor also calls it: the exchange of running_ yields true once per
// Start, so later calls skip the joins.
void ThreadedUdpConnectionListener::Dispose(bool disposing) {
    disposing_.store(true);
    {
        // No connection is added after this list is taken.
        const auto connections = connections_.LoadAfterChanges();
        for (const auto& [id, connection] : *connections) {
            try {
                // Each live connection queues its disconnect datagram here, which is why this
                // comes before the send queue is completed.
                connection->Dispose();
            } catch (...) {
            }
        }
    }

    bool wasRunning = false;
    {
        std::lock_guard lock(stopMutex_);
        wasRunning = running_.exchange(false);
    }
    stopChanged_.notify_all();

    // The send thread drains its queue first, so the disconnect datagrams queued above still leave.
    sendQueue_.CompleteAdding();
    if (wasRunning) {
        // Both threads use the raw socket handle, so they must have ended before the socket is
        // closed below.
        JoinUnlessSelf(sendThread_);
        JoinUnlessSelf(receiveThread_);
    }
    {
        std::lock_guard lock(socketMutex_);
        socketClosed_.store(true);
        std::error_code ignored;
        socket_.shutdown(asio::socket_base::shutdown_both, ignored);
        socket_.close(ignored);
    }
    // Completed only after the receive thread has been joined, so that workers keep making room if
    // that thread is waiting to add a datagram. Completing it then lets the workers finish.
    receiveQueue_.CompleteAdding();
    if (wasRunning) {
        JoinUnlessSelf(resendThread_);
        workers_.Join();
    }
    // Datagrams that no worker took still hold pooled readers, which go back here.
    for (auto& entry : receiveQueue_.Drain()) {
        entry.Message->Recycle();
    }
    ConnectionListener::Dispose(disposing);
}

} // namespace transport
