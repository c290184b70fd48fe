/*
 * Carries one peer's outgoing datagrams to the listener that owns the socket. The listener is held
 * weakly, so each path locks it first: a plain send throws when it is gone, while disconnecting
 * and disposing go on without it. Dispose leaves the listener's map, tries to send the disconnect,
 * then lets the base class finish.
 */
#include "transport/udp_server_connection.h"

#include "transport/connection_statistics.h"
#include "transport/udp_connection_listener.h"

namespace transport {

std::shared_ptr<UdpServerConnection>
UdpServerConnection::Create(const std::shared_ptr<UdpConnectionListener>& listener,
                            const asio::ip::udp::endpoint& remoteEndPoint, transport::IPMode mode,
                            ITransportLogger& logger, std::shared_ptr<TransportScheduler> scheduler) {
    std::shared_ptr<UdpServerConnection> connection(
        new UdpServerConnection(listener, remoteEndPoint, mode, logger, std::move(scheduler)));
    // By now a shared_ptr owns the object; inside the constructor nothing would own it yet.
    connection->InitializeKeepAliveTimer();
    return connection;
}

UdpServerConnection::UdpServerConnection(const std::shared_ptr<UdpConnectionListener>& listener,
                                         const asio::ip::udp::endpoint& remoteEndPoint,
                                         transport::IPMode mode, ITransportLogger& logger,
                                         std::shared_ptr<TransportScheduler> scheduler)
    : UdpConnection(logger, std::move(scheduler)), listener_(listener), peer_(remoteEndPoint) {
    SetEndPoint(remoteEndPoint);
    SetIPMode(mode);
    SetState(TransportConnectionState::Connected);
}

void UdpServerConnection::Connect(const std::vector<std::uint8_t>&, int) {
    throw InvalidOperationError(ManualServerConnectText);
}

void UdpServerConnection::ConnectAsync(const std::vector<std::uint8_t>&) {
    throw InvalidOperationError(ManualServerConnectText);
}

void UdpServerConnection::WriteBytesToConnection(const ByteArrayPtr& bytes, int length) {
    auto listener = listener_.lock();
    if (!listener || IsDisposed()) {
        throw ConnectionClosedError();
    }
    // Counted before the hand-over, so a datagram the listener puts off or drops is counted too.
    Statistics().LogDatagramSent(length);
    listener->SendTo(bytes, length, peer_);
}

bool UdpServerConnection::SendDisconnect(MessageWriter* writer) {
    CheckDisconnectWriter(writer);
    // The writer is checked first, so a throw there leaves the live state untouched.
    if (!EndLiveState()) {
        return false;
    }
    const ByteArrayPtr datagram = BuildDisconnectDatagram(writer);
    if (auto listener = listener_.lock()) {
        listener->SendToSync(datagram, static_cast<int>(datagram->size()), peer_);
    }
    // True means this call ended the live state, even when no listener was left to send.
    return true;
}

void UdpServerConnection::Dispose(bool disposing) {
    if (auto listener = listener_.lock()) {
        listener->RemoveConnection(peer_, this);
    }
    if (disposing) {
        // An exception here must not keep the base class from disposing.
        try {
            SendDisconnect(nullptr);
        } catch (...) {
        }
    }
    UdpConnection::Dispose(disposing);
}

} // namespace transport
