#pragma once

// A client connection driven by its owner's fixed-step tick instead of a resend timer.
//
//   auto client = transport::PolledUdpClientConnection::Create(logger, serverEndPoint);
//   client->AddDataReceivedHandler(...);  client->AddDisconnectedHandler(...);
//   client->ConnectAsync(helloBytes);
//   every fixed step:  client->Tick();       // runs the resend pass; keep ticking while data is out
//   client->Send(*writer);  ...  client->Disconnect("reason");

#include "transport/network_thread.h"
#include "transport/udp_connection.h"

#include <asio/ip/udp.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace transport {

// Receives on the network thread and keeps its keep-alive timer there, but resends only from Tick.
// Only datagrams from the server's endpoint are taken. Subclasses may take over the socket side
// through BeforeListening, WriteBytesToConnectionSync and OnTick.
class PolledUdpClientConnection : public UdpConnection {
public:
    static std::shared_ptr<PolledUdpClientConnection>
    Create(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
           transport::IPMode mode = transport::IPMode::IPv4,
           std::shared_ptr<NetworkThread> thread = NetworkThread::Shared());
    ~PolledUdpClientConnection() override;
    using TransportConnection::Dispose;

    // Binds (OrvaneException "A SocketException occurred while binding to the port." on failure),
    // starts receiving and sends the hello.
    void ConnectAsync(const std::vector<std::uint8_t>& handshake) override;
    // ConnectAsync, then ticks every 100 ms until connected or `timeoutMs` has passed; never raises
    // for a time-out: read State().
    void Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) override;
    // OnTick, then one resend pass; an error of either is logged and the other still runs.
    void Tick();

    int ForeignDatagramsDropped() const { return foreignDropped_.load(); }
    asio::ip::udp::endpoint LocalEndPoint() const;

protected:
    PolledUdpClientConnection(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                              transport::IPMode mode, std::shared_ptr<NetworkThread> thread);

    virtual void BeforeListening() {}
    // A blocking send of one datagram (the disconnect); raises std::system_error on a socket error.
    virtual void WriteBytesToConnectionSync(const ByteArrayPtr& bytes, int length);
    virtual void OnTick() {}

    void WriteBytesToConnection(const ByteArrayPtr& bytes, int length) override;
    bool SendDisconnect(MessageWriter* writer) override;
    void Dispose(bool disposing) override;

private:
    void WriteBytesToConnectionNow(const ByteArrayPtr& bytes, int length);
    void StartListening();
    void BeginReceive();
    void ReadCallback(MessageReader* reader, const std::error_code& error, std::size_t bytesReceived);
    void CloseSocket();

    std::shared_ptr<NetworkThread> thread_;
    mutable std::mutex socketMutex_;
    asio::ip::udp::socket socket_;
    bool socketClosed_ = false;
    asio::ip::udp::endpoint receiveSender_;
    std::mutex disconnectMutex_;
    std::atomic<int> foreignDropped_{0};
};

} // namespace transport
