/*
 * Opens a client's connection and lets a caller block until the attempt has ended. ConnectAsync
 * sends the hello, Connect then sleeps on a condition variable, and OnStateChanged wakes it with
 * any state other than Connecting. The acknowledgement of the hello moves the state to Connected,
 * and Dispose reports the state it leaves, so both outcomes reach the waiter.
 */
#include "transport/udp_client_connection.h"

#include <chrono>

namespace transport {

std::shared_ptr<UdpClientConnection>
UdpClientConnection::Create(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                            transport::IPMode mode, std::shared_ptr<NetworkThread> thread) {
    std::shared_ptr<UdpClientConnection> connection(
        new UdpClientConnection(logger, remoteEndPoint, mode, std::move(thread)));
    // The base constructor cannot reach this class's OnStateChanged, so the first state is reported here.
    connection->OnStateChanged(TransportConnectionState::NotConnected);
    // Both timers keep weak references taken from the shared owner, so they start here and not in
    // the constructor, where weak_from_this is still empty.
    connection->StartResendTimer();
    connection->InitializeKeepAliveTimer();
    return connection;
}

UdpClientConnection::UdpClientConnection(ITransportLogger& logger,
                                         const asio::ip::udp::endpoint& remoteEndPoint,
                                         transport::IPMode mode, std::shared_ptr<NetworkThread> thread)
    : ClientSocketConnection(logger, remoteEndPoint, mode, std::move(thread)) {}

void UdpClientConnection::OnStateChanged(TransportConnectionState state) {
    {
        std::lock_guard lock(connectMutex_);
        connectEventSet_ = state != TransportConnectionState::Connecting;
    }
    connectChanged_.notify_all();
}

bool UdpClientConnection::WaitOnConnect(int timeoutMs) {
    std::unique_lock lock(connectMutex_);
    return connectChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                    [this] { return connectEventSet_; });
}

void UdpClientConnection::ConnectAsync(const std::vector<std::uint8_t>& handshake) {
    // The weak reference keeps a pending hello from holding the connection alive.
    BeginConnect(handshake, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            static_cast<UdpClientConnection&>(*self).OnHelloAcknowledged();
        }
    });
}

void UdpClientConnection::Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) {
    ConnectAsync(handshake);
    // The state is read again because the acknowledgement may arrive just after the wait gave up;
    // a connection made by then is kept.
    if (!WaitOnConnect(timeoutMs) && State() == TransportConnectionState::Connecting) {
        Dispose();
        throw OrvaneException("Connection attempt timed out.");
    }
}

void UdpClientConnection::OnHelloAcknowledged() {
    // Only a connection still connecting becomes connected: a late acknowledgement must not revive
    // one that has ended meanwhile.
    if (ExchangeState(TransportConnectionState::Connecting, TransportConnectionState::Connected)) {
        OnStateChanged(TransportConnectionState::Connected);
        // Restarts the schedule, so the first interval counts from the moment of connecting.
        InitializeKeepAliveTimer();
    }
}

void UdpClientConnection::OnDatagramSending(const std::uint8_t* bytes, int length) {
    dataSentRaw_.Invoke(bytes, length);
}

void UdpClientConnection::OnDatagramReceived(const std::uint8_t* bytes, int length) {
    dataReceivedRaw_.Invoke(bytes, length);
}

void UdpClientConnection::Dispose(bool disposing) {
    // The base goes first, so that State() below is the one it leaves behind.
    ClientSocketConnection::Dispose(disposing);
    // Wakes a Connect still waiting: connecting has ended.
    OnStateChanged(State());
}

} // namespace transport
