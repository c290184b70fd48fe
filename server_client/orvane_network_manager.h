#pragma once

#include "core/kick_reason.h"
#include "core/player_records.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"
#include "server_client/network_action_queue.h"
#include "server_client/packet_tags.h"
#include "transport/message_writer.h"
#include "transport/network_thread.h"
#include "transport/udp_client_connection.h"

#include <asio/ip/address_v4.hpp>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server_client {

// What a reasoned disconnect of the server shows: the force-quit panel of the main menu. The
// window layer registers it in core::GameServices while the panel exists.
class IForceQuitPanel {
public:
    virtual ~IForceQuitPanel() = default;
    // `arguments` holds the ban's end for Banned and nothing otherwise.
    virtual void ShowPanel(ForceQuitReason reason, const std::vector<core::DateTime>& arguments) = 0;
};

// Holds the one connection to the game server and runs it: connecting (only while the main menu
// exists), sending, the receive path into the server message handlers, disconnects and reconnects.
// Lives on the persistent object beside NetworkManager. Main thread, except the two transport
// handlers, which run on the network thread and reach the main thread only through the action queue.
//
// A failed attempt reconnects after a back-off (doubling up to a limit, reset once connected), so a
// machine without a route never makes a socket every frame. A disconnect with a reason from the
// server stops the network side for the rest of the run.
class ConnectionRequestServices;

class OrvaneNetworkManager : public engine::Component {
public:
    static constexpr std::uint16_t DefaultServerPort = 23456;
    static constexpr int StatisticsSizeThreshold = 576;
    static constexpr const char* LoopbackText = "127.0.0.1";

    OrvaneNetworkManager();
    ~OrvaneNetworkManager() override;

    // The server's address as dotted IPv4 text, and its port.
    std::string serverAddress = LoopbackText;
    std::uint16_t serverPort = DefaultServerPort;
    // Back-off between failed attempts, in real seconds.
    float reconnectDelayInitial = 1.0f;
    float reconnectDelayMax = 30.0f;
    // Runs on each new connection before it connects (time-outs and keep-alive for tests).
    std::function<void(transport::UdpClientConnection&)> connectionSetup;

    // The address for a text, or none when it is not an IPv4 address ("127.0.0.1" is the loopback).
    static std::optional<asio::ip::address_v4> ParseServerAddress(const std::string& text);

    // Starts the connect routine, stopping any earlier one (the one owner of connecting).
    void StartConnecting();
    bool IsConnected() const;
    // Sends and forgets; failures are logged, never raised. The caller keeps its writer.
    void SendMessageToServer(transport::MessageWriter& writer);
    // The cached writer of an option (None or Reliable), for the movement samples.
    transport::MessageWriter* GetStream(transport::SendOption option);
    const std::shared_ptr<NetworkActionQueue>& GetEventQueue() const { return actionQueue_; }
    std::shared_ptr<transport::UdpClientConnection> GetConnection() const { return connection_; }
    // Names the server for the account token ("address:port").
    std::string ServerKey() const;

    // A text that does not parse keeps the old address (logged) and returns false. Otherwise the
    // address is stored, the session is no longer fully connected, pending actions are dropped, and
    // a running connection is dropped silently and connecting starts again at once (a pending
    // reconnect included). Once the server has ended the visit only the address is stored.
    bool UpdateServerAddress(const std::string& address);
    void ReconnectToServer();
    // True once the server ended the visit with a reason: nothing connects again in this run.
    bool IsStopped() const;
    // The delay that the next reconnect waits.
    float NextReconnectDelay() const { return reconnectDelay_; }
    // Attempts made since start-up (each new connection object counts once).
    int ConnectAttempts() const { return connectAttempts_; }

    void Awake() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    struct Shared;

    engine::Routine CoConnect(float delay);
    void Reconnect(bool backOff);
    void OnConnectedToServer();
    void DisposeConnection(bool unsubscribe);
    void ScheduleReconnect();
    // Both run on the network thread; `generation` numbers the connection that raised the event.
    static void HandleDisconnect(const std::shared_ptr<Shared>& shared, std::uint64_t generation,
                                 const transport::DisconnectedEventArgs& args);
    static void OnDataReceived(const std::shared_ptr<Shared>& shared, std::uint64_t generation,
                               const transport::DataReceivedEventArgs& args);
    bool IsCurrentConnection(std::uint64_t generation) const;
    // The reasoned-disconnect end, on the main thread.
    void StopForGood(ForceQuitReason reason, const std::vector<core::DateTime>& arguments,
                     const core::DisconnectInfo& info);

    std::shared_ptr<NetworkActionQueue> actionQueue_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<transport::UdpClientConnection> connection_;
    int disconnectHandlerId_ = 0;
    std::uint64_t connectionGeneration_ = 0;
    std::array<transport::MessageWriter*, 2> cachedWriters_{};
    engine::RoutineHandle connectRoutine_;
    // Set by the first StartConnecting; before it an address change only stores the address.
    bool connectingStarted_ = false;
    float reconnectDelay_ = 0.0f;
    int connectAttempts_ = 0;
    std::unique_ptr<ConnectionRequestServices> requestServices_;
};

} // namespace server_client
