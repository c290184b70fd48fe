#pragma once

// A client connection driven by its owner's fixed-step tick instead of a resend timer.
//
//   auto client = transport::PolledUdpClientConnection::Create(logger, serverEndPoint);
//   client->AddDataReceivedHandler(...);  client->AddDisconnectedHandler(...);
//   client->ConnectAsync(helloBytes);
//   every fixed step:  client->Tick();       // runs the resend pass; keep ticking while data is out
//   client->Send(*writer);  ...  client->Disconnect("reason");

#include "transport/client_socket_connection.h"
#include "transport/network_thread.h"

#include <asio/ip/udp.hpp>

#include <memory>
#include <vector>

namespace transport {

// Receives on the network thread and keeps its keep-alive timer there, but resends only from Tick.
// Only datagrams from the server's endpoint are taken. Subclasses may take over the socket side
// through BeforeListening, WriteBytesToConnectionSync and OnTick.
class PolledUdpClientConnection : public ClientSocketConnection {
public:
    static std::shared_ptr<PolledUdpClientConnection>
    Create(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
           transport::IPMode mode = transport::IPMode::IPv4,
           std::shared_ptr<NetworkThread> thread = NetworkThread::Shared());
    ~PolledUdpClientConnection() override = default;
    using TransportConnection::Dispose;

    // Binds (OrvaneException "A SocketException occurred while binding to the port." on failure),
    // starts receiving and sends the hello.
    void ConnectAsync(const std::vector<std::uint8_t>& handshake) override;
    // ConnectAsync, then ticks every 100 ms until connected or `timeoutMs` has passed; never raises
    // for a time-out: read State().
    void Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) override;
    // OnTick, then one resend pass; an error of either is logged and the other still runs.
    void Tick();

protected:
    PolledUdpClientConnection(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                              transport::IPMode mode, std::shared_ptr<NetworkThread> thread);

    virtual void OnTick() {}
};

} // namespace transport
