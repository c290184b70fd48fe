#pragma once

#include "transport/udp_connection.h"

#include <memory>

namespace transport {

class UdpConnectionListener;

// The server side of one peer of a UdpConnectionListener: connected from birth (its hello made it),
// sending through the listener's socket. Disposing it removes it from the listener, so a later hello
// from the same endpoint makes a new connection.
class UdpServerConnection : public UdpConnection {
public:
    static std::shared_ptr<UdpServerConnection> Create(const std::shared_ptr<UdpConnectionListener>& listener,
                                                       const asio::ip::udp::endpoint& remoteEndPoint,
                                                       transport::IPMode mode, ITransportLogger& logger,
                                                       std::shared_ptr<TransportScheduler> scheduler);
    using TransportConnection::Dispose;

    std::shared_ptr<UdpConnectionListener> Listener() const { return listener_.lock(); }

    // Raise InvalidOperationError: a server connection is made by its listener.
    void Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) override;
    void ConnectAsync(const std::vector<std::uint8_t>& handshake) override;

protected:
    UdpServerConnection(const std::shared_ptr<UdpConnectionListener>& listener,
                        const asio::ip::udp::endpoint& remoteEndPoint, transport::IPMode mode,
                        ITransportLogger& logger, std::shared_ptr<TransportScheduler> scheduler);

    void WriteBytesToConnection(const ByteArrayPtr& bytes, int length) override;
    bool SendDisconnect(MessageWriter* writer) override;
    void Dispose(bool disposing) override;

private:
    std::weak_ptr<UdpConnectionListener> listener_;
    // The endpoint the listener keys this connection by; it never changes, so every send reads it
    // without the lock that guards the general endpoint.
    const asio::ip::udp::endpoint peer_;
};

inline constexpr const char* ManualServerConnectText =
    "Cannot manually connect a UdpServerConnection, did you mean to use UdpClientConnection?";

} // namespace transport
