#pragma once

// The connection a client opens to one server.
//
//   auto client = transport::UdpClientConnection::Create(logger, serverEndPoint);
//   client->AddDataReceivedHandler([](transport::DataReceivedEventArgs e) {
//       /* read e.Message (nested messages) */ e.Message->Recycle();
//   });
//   client->AddDisconnectedHandler([](transport::TransportConnection*, const
//   transport::DisconnectedEventArgs& e) {
//       /* e.Reason; e.Message (may be null) is readable during the call only */
//   });
//   client->Connect(helloBytes, 5000);           // or ConnectAsync(helloBytes) and watch State()
//   auto* writer = transport::MessageWriter::Get(transport::SendOption::Reliable);
//   writer->StartMessage(tag); /* writes */ writer->EndMessage();
//   client->Send(*writer);                       // returns SendErrors; the writer stays yours
//   writer->Recycle();
//   client->Disconnect("Application Quit");
//
// Handlers run on the network thread; Connect blocks and must not be called from there.

#include "transport/client_socket_connection.h"
#include "transport/network_thread.h"

#include <asio/ip/udp.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace transport {

using RawDatagramHandler = std::function<void(const std::uint8_t* bytes, int length)>;

// Receives and keeps its timers on its network thread, runs its own 100 ms resend pass, and connects
// with a hello carrying the caller's handshake bytes. Only datagrams from the server's endpoint are
// taken; anything else is dropped and counted.
class UdpClientConnection : public ClientSocketConnection {
public:
    static std::shared_ptr<UdpClientConnection>
    Create(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
           transport::IPMode mode = transport::IPMode::IPv4,
           std::shared_ptr<NetworkThread> thread = NetworkThread::Shared());
    ~UdpClientConnection() override = default;
    using TransportConnection::Dispose;

    // Binds, starts receiving and sends the hello; returns before the server answers. Raises
    // OrvaneException "A SocketException occurred while binding to the port." when binding fails.
    void ConnectAsync(const std::vector<std::uint8_t>& handshake) override;
    // ConnectAsync, then waits up to `timeoutMs`. Still connecting then: the connection is disposed
    // and OrvaneException "Connection attempt timed out." is raised. Otherwise read State().
    void Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) override;
    // Waits until connecting has ended either way; false on time-out.
    bool WaitOnConnect(int timeoutMs);

    // Called with every outgoing datagram just before the socket gets it, and every received one
    // (from the server) just before dispatch.
    int AddDataSentRawHandler(RawDatagramHandler handler) { return dataSentRaw_.Add(std::move(handler)); }
    int AddDataReceivedRawHandler(RawDatagramHandler handler) {
        return dataReceivedRaw_.Add(std::move(handler));
    }

protected:
    UdpClientConnection(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                        transport::IPMode mode, std::shared_ptr<NetworkThread> thread);

    void OnStateChanged(TransportConnectionState state) override;
    void OnDatagramSending(const std::uint8_t* bytes, int length) override;
    void OnDatagramReceived(const std::uint8_t* bytes, int length) override;
    void Dispose(bool disposing) override;

private:
    void OnHelloAcknowledged();

    std::mutex connectMutex_;
    std::condition_variable connectChanged_;
    bool connectEventSet_ = true;

    HandlerList<RawDatagramHandler> dataSentRaw_;
    HandlerList<RawDatagramHandler> dataReceivedRaw_;
};

} // namespace transport
