#pragma once

// The asynchronous server listener.
//
//   auto listener = transport::UdpConnectionListener::Create(
//       asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0), transport::IPMode::IPv4, logger);
//   listener->AddNewConnectionHandler([](const transport::NewConnectionEventArgs& e) {
//       /* read e.HandshakeData during the call only; keep e.Connection and add its handlers */
//   });
//   listener->Start();                 // binds; LocalEndPoint() gives the bound port
//   ...
//   listener->Dispose();               // disconnects every connection
//
// Handlers run on the network thread.

#include "transport/connection_listener.h"
#include "transport/connection_map.h"
#include "transport/datagram_batch.h"
#include "transport/network_thread.h"
#include "transport/put_off_sends.h"
#include "transport/udp_server_connection.h"

#include <asio/ip/udp.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace transport {

// Owns one UDP socket bound to a local endpoint and hands each datagram to the server connection of
// its sender. Only a hello from an unknown endpoint, accepted by the AcceptConnection check, makes a
// new connection; every other datagram from an unknown endpoint is dropped without an answer. One
// 100 ms resend pass serves all connections.
//
// Receiving works in batches: each wake-up of the network thread takes what the socket holds (up to
// MaxBatchRounds rounds of ReceiveBatch::DefaultCapacity datagrams, so that one busy peer cannot keep
// the timers waiting). For each round the transport part of every datagram runs first, then the
// datagrams are delivered in arrival order; the acknowledgements it queued and what the handlers send
// on the network thread meanwhile leave together at the end of the round (earlier when the handlers
// take long or many wait, see BatchScope). Sends
// from other threads go out at once on the caller's thread; once the full send buffer has put one
// off, every later one waits behind it until the network thread has sent them (PutOffSends). After a batch
// the thread reads on for a moment before it sleeps (BusyPoll), so a peer's next datagram or acknowledgement
// close behind finds it awake.
class UdpConnectionListener : public NetworkConnectionListener,
                              public std::enable_shared_from_this<UdpConnectionListener> {
public:
    static constexpr int SocketBufferSize = 1048576;
    static constexpr int MaxBatchRounds = 8;

    static std::shared_ptr<UdpConnectionListener>
    Create(const asio::ip::udp::endpoint& endPoint, transport::IPMode mode, ITransportLogger& logger,
           std::shared_ptr<NetworkThread> thread = NetworkThread::Shared());
    ~UdpConnectionListener() override;
    using ConnectionListener::Dispose;

    // Binds and starts receiving. Raises OrvaneException "Could not start listening as a
    // SocketException occurred" when binding fails.
    void Start() override;
    asio::ip::udp::endpoint LocalEndPoint() const;

    int ConnectionCount() const override;
    double AveragePing() const override;
    // This listener has no queues: both raise NotImplementedError.
    int SendQueueLength() const override;
    int ReceiveQueueLength() const override;

    // When positive, every datagram whose send count is a multiple of it is dropped.
    std::atomic<int> SendTestDropRate{-1};

    // Used by the server connections.
    void SendTo(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& endPoint);
    void SendToSync(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& endPoint);
    // Removes the entry of `endPoint` only while it is `connection`.
    void RemoveConnection(const asio::ip::udp::endpoint& endPoint, const UdpServerConnection* connection);

protected:
    UdpConnectionListener(const asio::ip::udp::endpoint& endPoint, transport::IPMode mode,
                          ITransportLogger& logger, std::shared_ptr<NetworkThread> thread);
    void Dispose(bool disposing) override;

private:
    // From any thread: the network thread reads what the socket holds and then waits for more.
    void StartListening();
    // On the network thread: one turn of reading, then the next step for how it ended.
    void Drain();
    void WaitReadable();
    void ReadCallback(const std::error_code& error);
    enum class BatchEnd { Drained, Full, Paused, Stopped };
    // Takes what the socket holds in rounds of a batch: Drained once a round found it emptied, Full
    // when the rounds ran out first, Paused after a socket error (try again shortly), Stopped when
    // the socket has closed or can no longer be read.
    BatchEnd HandleBatch();
    // After a batch that took datagrams: reads on without sleeping until the socket has been quiet
    // for a moment (see BusyPoll). Drained then, Full when the slice ran out first.
    BatchEnd PollWhileBusy();
    void HandleDatagram(MessageReader* reader, int bytesReceived, const asio::ip::udp::endpoint& sender);
    void ProcessDatagram(MessageReader* reader, int bytesReceived, const asio::ip::udp::endpoint& sender);
    // The connection of `sender`, or null; on the network thread.
    std::shared_ptr<UdpServerConnection> FindSender(const asio::ip::udp::endpoint& sender);
    // Sends what the current batch queued (nothing when the socket has closed).
    void FlushSends();
    // With the socket lock held: the network thread sends what waits once the socket has room.
    void WaitWritable();
    void SendPutOff();
    void LogSendFailure(const std::error_code& error);
    void ArmResendTimer();

    ITransportLogger* logger_;
    std::shared_ptr<NetworkThread> thread_;
    mutable std::shared_mutex socketMutex_;
    asio::ip::udp::socket socket_;
    bool socketClosed_ = false;
    PutOffSends putOff_;

    // Held from the second look-up of an unknown sender through the accept check to the new
    // connection's entry in the map, so one endpoint is decided once. Lookups do not take it.
    std::mutex newConnectionMutex_;
    ConnectionMap<asio::ip::udp::endpoint, UdpServerConnection, EndPointHash> connections_;

    // Used on the network thread only.
    ReceiveBatch batch_;
    SendBatch sends_;
    // Datagrams the last HandleBatch took.
    int batchReceived_ = 0;
    // The last sender found in the map, its connection and the map's version read before that
    // look-up: a peer's datagrams in a row skip the map while nothing has been added or removed.
    // Weak, so that a removed connection is not kept alive by it.
    asio::ip::udp::endpoint lastSender_;
    std::weak_ptr<UdpServerConnection> lastConnection_;
    std::uint64_t lastVersion_ = 0;

    std::mutex resendMutex_;
    std::shared_ptr<TransportTimer> resendTimer_;
    std::atomic<int> sendDropCounter_{0};
};

} // namespace transport
