/*
 * Connects a client over UDP and leaves the resending of unacknowledged packets to the owner's
 * calls of Tick. ConnectAsync starts the handshake and moves the state to Connected from a
 * completion callback, while Connect wraps it in a sleep-and-tick loop for callers that want to
 * block. Both depend on ticking: without it a lost hello is not sent again.
 */
#include "transport/polled_client_connection.h"

#include <chrono>
#include <thread>

namespace transport {

namespace {

constexpr int ConnectTickMs = 100;
constexpr const char* TickErrorPrefix = "FixedUpdate: ";

} // namespace

std::shared_ptr<PolledUdpClientConnection>
PolledUdpClientConnection::Create(ITransportLogger& logger, const asio::ip::udp::endpoint& remoteEndPoint,
                                  transport::IPMode mode, std::shared_ptr<NetworkThread> thread) {
    std::shared_ptr<PolledUdpClientConnection> connection(
        new PolledUdpClientConnection(logger, remoteEndPoint, mode, std::move(thread)));
    // The base constructor cannot reach an override of OnStateChanged; report the first state here.
    connection->OnStateChanged(TransportConnectionState::NotConnected);
    return connection;
}

PolledUdpClientConnection::PolledUdpClientConnection(ITransportLogger& logger,
                                                     const asio::ip::udp::endpoint& remoteEndPoint,
                                                     transport::IPMode mode,
                                                     std::shared_ptr<NetworkThread> thread)
    : ClientSocketConnection(logger, remoteEndPoint, mode, std::move(thread)) {}

void PolledUdpClientConnection::ConnectAsync(const std::vector<std::uint8_t>& handshake) {
    // Held weakly, so that a pending handshake does not keep a dropped connection alive.
    BeginConnect(handshake, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto& connection = static_cast<PolledUdpClientConnection&>(*self);
        // Checked before the keep-alive timer is set up, so that a connection that has ended
        // meanwhile gets none. The exchange below decides again, and only its success reports
        // Connected.
        if (connection.State() != TransportConnectionState::Connecting || connection.IsDisposed()) {
            return;
        }
        connection.InitializeKeepAliveTimer();
        if (connection.ExchangeState(TransportConnectionState::Connecting,
                                     TransportConnectionState::Connected)) {
            connection.OnStateChanged(TransportConnectionState::Connected);
        }
    });
}

void PolledUdpClientConnection::Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) {
    ConnectAsync(handshake);
    // The time-out is counted in whole ticks: 250 ms gives passes at 0, 100 and 200, so about 300
    // ms of waiting. A time-out of zero returns right after the hello, without a tick.
    for (int waited = 0; waited < timeoutMs && State() == TransportConnectionState::Connecting;
         waited += ConnectTickMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ConnectTickMs));
        Tick();
    }
}

void PolledUdpClientConnection::Tick() {
    try {
        OnTick();
    } catch (const std::exception& error) {
        Logger().WriteError(std::string(TickErrorPrefix) + error.what());
    }
    try {
        ResendPackets();
    } catch (const std::exception& error) {
        Logger().WriteError(std::string(TickErrorPrefix) + error.what());
    }
}

} // namespace transport
