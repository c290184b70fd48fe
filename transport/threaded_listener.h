#pragma once

// The threaded server listener, for heavier loads than UdpConnectionListener.
//
//   auto listener = transport::ThreadedUdpConnectionListener::Create(
//       4, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0), logger);
//   listener->AddNewConnectionHandler([](const transport::NewConnectionEventArgs& e) { ... });
//   listener->Start();
//   ...
//   listener->Dispose();   // joins its threads; must not be called from a handler it runs
//
// Handlers run on the listener's worker threads, several at once, but those of one peer one at a time.

#include "transport/blocking_queue.h"
#include "transport/byte_span.h"
#include "transport/connection_listener.h"
#include "transport/connection_map.h"
#include "transport/network_thread.h"
#include "transport/udp_connection.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace transport {

// A peer as the threaded listener keys it. The plain receive path always uses serial 0.
struct ConnectionId {
    asio::ip::udp::endpoint EndPoint;
    int Serial = 0;

    bool operator==(const ConnectionId& other) const {
        return Serial == other.Serial && EndPoint == other.EndPoint;
    }
};

struct ConnectionIdHash {
    std::size_t operator()(const ConnectionId& id) const;
};

struct ReceiveMessageInfo {
    MessageReader* Message = nullptr;
    asio::ip::udp::endpoint Sender;
    ConnectionId Id;
};

struct SendMessageInfo {
    ByteSpan Span;
    asio::ip::udp::endpoint Recipient;
};

// A fixed set of threads running one routine.
class WorkerThreadGroup {
public:
    WorkerThreadGroup(int count, std::function<void()> routine);
    void Start();
    // Joins each started thread but the calling one.
    void Join();
    bool Contains(std::thread::id id) const;

private:
    int count_;
    std::function<void()> routine_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> ids_;
    mutable std::mutex mutex_;
};

class ThreadedUdpConnectionListener;

// One peer of a ThreadedUdpConnectionListener; connected from birth, sending through the listener's
// send queue. Its disconnect happens once: the one call that removes it from the listener does it.
class ThreadedUdpServerConnection : public UdpConnection {
public:
    static std::shared_ptr<ThreadedUdpServerConnection>
    Create(const std::shared_ptr<ThreadedUdpConnectionListener>& listener, const ConnectionId& id,
           const asio::ip::udp::endpoint& remoteEndPoint, transport::IPMode mode, ITransportLogger& logger,
           std::shared_ptr<TransportScheduler> scheduler);
    ~ThreadedUdpServerConnection() override;
    using TransportConnection::Dispose;

    const ConnectionId& Id() const { return id_; }
    std::shared_ptr<ThreadedUdpConnectionListener> Listener() const { return listener_.lock(); }

    void Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) override;
    void ConnectAsync(const std::vector<std::uint8_t>& handshake) override;

protected:
    ThreadedUdpServerConnection(const std::shared_ptr<ThreadedUdpConnectionListener>& listener,
                                const ConnectionId& id, const asio::ip::udp::endpoint& remoteEndPoint,
                                transport::IPMode mode, ITransportLogger& logger,
                                std::shared_ptr<TransportScheduler> scheduler);

    // `length` must be the whole array: ArgumentError "I made an assumption here. I hope you see this error."
    void WriteBytesToConnection(const ByteArrayPtr& bytes, int length) override;
    bool SendDisconnect(MessageWriter* writer) override;
    void Dispose(bool disposing) override;

private:
    std::weak_ptr<ThreadedUdpConnectionListener> listener_;
    const ConnectionId id_;
};

// A listener on its own threads around a non-blocking socket: one receive thread feeding a queue
// of two lanes bounded at 10000 datagrams each, a group of workers processing them in parallel
// (several senders at once, but one sender's datagrams one at a time and in their order of arrival:
// the receive window tells a late copy of a reliable datagram from a new one only while nothing
// overtakes it by thousands, and a worker that stalls must not let that happen), one send thread draining an
// unbounded send queue (the only writer of the socket), and one resend thread. Datagrams of known senders
// take the first lane and the rest (hellos of new peers and strangers' datagrams) the second, which workers
// serve only while the first is empty: a flood of newcomers cannot hold up the peers already connected. A
// full first lane makes the receive thread wait, as a socket buffer would; a full second lane drops what
// comes, as a full socket would. Once disposal has begun no new connection is made.
class ThreadedUdpConnectionListener : public NetworkConnectionListener,
                                      public std::enable_shared_from_this<ThreadedUdpConnectionListener> {
public:
    static constexpr std::size_t ReceiveQueueCapacity = 10000;
    static constexpr int SocketBufferSize = 1048576;

    // Keep-alive timers of the connections run on `scheduler`.
    static std::shared_ptr<ThreadedUdpConnectionListener>
    Create(int workerThreads, const asio::ip::udp::endpoint& endPoint, ITransportLogger& logger,
           transport::IPMode mode = transport::IPMode::IPv4,
           std::shared_ptr<TransportScheduler> scheduler = NetworkThread::Shared());
    ~ThreadedUdpConnectionListener() override;
    using ConnectionListener::Dispose;

    // Binds (OrvaneException "Could not start listening as a SocketException occurred") and starts
    // the threads.
    void Start() override;
    asio::ip::udp::endpoint LocalEndPoint() const;

    int ConnectionCount() const override;
    double AveragePing() const override;
    int SendQueueLength() const override { return static_cast<int>(sendQueue_.Count()); }
    int ReceiveQueueLength() const override { return static_cast<int>(receiveQueue_.Count()); }
    bool IsReceiveThreadRunning() const { return receiveRunning_.load(); }

    // Queues without waiting; quietly nothing once the listener is disposed.
    virtual void QueueSend(const ByteSpan& span, const asio::ip::udp::endpoint& endPoint);
    void QueueSend(const ByteArrayPtr& bytes, const asio::ip::udp::endpoint& endPoint);
    // Removes the entry of `id` only while it is `connection`; true when it was.
    bool RemoveConnection(const ConnectionId& id, const ThreadedUdpServerConnection* connection);
    // The connection under `id`, or null.
    std::shared_ptr<ThreadedUdpServerConnection> FindConnection(const ConnectionId& id) const;
    // Every datagram a server connection sends comes here with that connection's id. This listener
    // queues it for the endpoint; one that frames datagrams per peer routes them by the id, so that a
    // connection that has been replaced cannot write into its successor's session.
    virtual void QueueConnectionSend(const ByteArrayPtr& bytes, const asio::ip::udp::endpoint& endPoint,
                                     const ConnectionId& id);
    // Called when a connection with this id is disposed; nothing here.
    virtual void ReleaseConnectionId(const ConnectionId&) {}

protected:
    ThreadedUdpConnectionListener(int workerThreads, const asio::ip::udp::endpoint& endPoint,
                                  ITransportLogger& logger, transport::IPMode mode,
                                  std::shared_ptr<TransportScheduler> scheduler);

    virtual void ProcessIncoming(MessageReader* reader, const asio::ip::udp::endpoint& sender,
                                 const ConnectionId& id);
    // Whether datagrams from `sender` belong to a peer this listener already has (the receive
    // thread asks for each datagram): here, a connection under the sender's plain id.
    virtual bool IsKnownSender(const asio::ip::udp::endpoint& sender) const;
    void Dispose(bool disposing) override;

    ITransportLogger& Logger() const { return *logger_; }

private:
    void ReceiveLoop();
    void SendLoop();
    void ResendLoop();
    void WorkerLoop();
    bool IsOwnThread() const;

    ITransportLogger* logger_;
    std::shared_ptr<TransportScheduler> scheduler_;
    asio::io_context context_;
    asio::ip::udp::socket socket_;
    mutable std::mutex socketMutex_;
    std::atomic<bool> socketClosed_{false};

    // Held from the second look-up of an unknown id through the accept check to the new
    // connection's entry in the map, so workers racing on one peer's hellos decide it once.
    // Lookups do not take it.
    std::mutex newConnectionMutex_;
    ConnectionMap<ConnectionId, ThreadedUdpServerConnection, ConnectionIdHash> connections_;
    std::atomic<bool> disposing_{false};

    using ReceiveQueue = KeyedTwoLaneQueue<ConnectionId, ReceiveMessageInfo, ConnectionIdHash>;
    ReceiveQueue receiveQueue_{ReceiveQueueCapacity};
    BlockingQueue<SendMessageInfo> sendQueue_;

    std::atomic<bool> running_{false};
    std::atomic<bool> receiveRunning_{false};
    std::mutex stopMutex_;
    std::condition_variable stopChanged_;
    std::thread resendThread_;
    std::thread receiveThread_;
    std::thread sendThread_;
    WorkerThreadGroup workers_;
};

} // namespace transport
