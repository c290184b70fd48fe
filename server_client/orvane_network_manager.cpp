/*
 * Keeps one UDP connection to the game server: connects, passes received datagrams to the response
 * handlers, and reconnects after a loss with a growing delay. CoConnect gives each connection a
 * new generation number, and the network-thread handlers compare it with Shared::current to ignore
 * events of replaced connections. Those handlers leave the component alone and queue actions that
 * NetworkManager drains on the main thread. A disconnect with a valid reason sets a stop flag that
 * nothing here clears, after which StartConnecting and Reconnect do nothing more.
 */
#include "server_client/orvane_network_manager.h"

#include "core/game_services.h"
#include "core/global_manager.h"
#include "engine/base/log.h"
#include "server_client/connection_request_services.h"
#include "server_client/handshake.h"
#include "server_client/message_serializer.h"
#include "server_client/network_diagnostics.h"
#include "server_client/network_manager.h"
#include "server_client/server_responses_handler.h"
#include "transport/connection_statistics.h"
#include "transport/message_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace server_client {
namespace {

// Stateless, so one instance serves every connection and outlives them all.
OrvaneLogAdapter& TransportLog() {
    static OrvaneLogAdapter logger;
    return logger;
}

bool MainMenuExists() {
    return core::GameServices<core::IMainMenuService>::Get() != nullptr;
}

// A reasoned disconnect is taken only when the payload holds one whole, valid reason (and, for
// Banned, a valid date); anything else is a plain loss, so a restarting server never reads as a
// verdict such as a wrong version.
bool TryReadDisconnectReason(transport::MessageReader& message, ForceQuitReason& reason,
                             std::vector<core::DateTime>& arguments) {
    try {
        // Three bytes are the smallest valid payload: a two-byte length and the reason byte. The
        // length counts what follows the reason, so a Banned payload with an 8-byte date has 11
        // bytes and announces 8; with only 5 bytes left after the reason it is refused.
        if (message.BytesRemaining() < 3) {
            return false;
        }
        const int announced = message.ReadUInt16();
        const std::uint8_t value = message.ReadByte();
        if (announced > message.BytesRemaining() ||
            value > static_cast<std::uint8_t>(ForceQuitReason::Banned)) {
            return false;
        }
        reason = static_cast<ForceQuitReason>(value);
        arguments.clear();
        if (reason == ForceQuitReason::Banned) {
            if (announced < 8) {
                return false;
            }
            arguments.push_back(MessageSerializer::ReadDateTime(message));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// The state that both threads use. The handlers hold it weakly and lock it for the length of one
// event, so it outlasts the component only while an event is being handled. queue and owner are
// set once in the constructor, current and stopped are atomic, and serverKey is used under
// keyMutex.
struct OrvaneNetworkManager::Shared {
    std::shared_ptr<NetworkActionQueue> queue;
    engine::Handle<OrvaneNetworkManager> owner;
    // The number of the live connection (0: none). Events of any other number belong to a connection
    // already replaced; the main thread checks it again before it acts on a loss.
    std::atomic<std::uint64_t> current{0};
    std::atomic<bool> stopped{false};
    std::mutex keyMutex;
    std::string serverKey;

    std::string ServerKey() {
        std::lock_guard lock(keyMutex);
        return serverKey;
    }
};

OrvaneNetworkManager::OrvaneNetworkManager()
    : actionQueue_(std::make_shared<NetworkActionQueue>()), shared_(std::make_shared<Shared>()) {
    shared_->queue = actionQueue_;
    // Set once here: the network thread copies it, so it is never written again.
    shared_->owner = engine::Handle<OrvaneNetworkManager>(this);
}

OrvaneNetworkManager::~OrvaneNetworkManager() {
    DisposeConnection(true);
}

std::optional<asio::ip::address_v4> OrvaneNetworkManager::ParseServerAddress(const std::string& text) {
    if (text == LoopbackText) {
        return asio::ip::address_v4::loopback();
    }
    std::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    if (error) {
        return std::nullopt;
    }
    return address;
}

std::string OrvaneNetworkManager::ServerKey() const {
    return fmt::format("{0}:{1}", serverAddress, serverPort);
}

void OrvaneNetworkManager::StartConnecting() {
    if (IsStopped()) {
        engine::Log::Info("not connecting: the server ended this visit");
        return;
    }
    connectingStarted_ = true;
    // Stopping the earlier routine keeps a single CoConnect alive, even when that one was still
    // waiting out its delay or for the menu.
    StopRoutine(connectRoutine_);
    connectRoutine_ = StartRoutine(CoConnect(reconnectDelay_));
}

bool OrvaneNetworkManager::IsConnected() const {
    return connection_ && connection_->State() == transport::TransportConnectionState::Connected;
}

bool OrvaneNetworkManager::IsStopped() const {
    return shared_->stopped.load();
}

void OrvaneNetworkManager::SendMessageToServer(transport::MessageWriter& writer) {
    try {
        if (!connection_) {
            throw std::runtime_error("there is no connection");
        }
        connection_->Send(writer);
    } catch (const std::exception& e) {
        engine::Log::Error(fmt::format("Couldn't sent a message to server! {0}", e.what()));
    }
}

transport::MessageWriter* OrvaneNetworkManager::GetStream(transport::SendOption option) {
    // Each slot's writer is made on first use and handed out again on later calls. Callers share
    // it, so they must not recycle it.
    const std::size_t index = option == transport::SendOption::Reliable ? 1 : 0;
    if (cachedWriters_[index] == nullptr) {
        cachedWriters_[index] = transport::MessageWriter::Get(option);
    }
    return cachedWriters_[index];
}

// One whole attempt: wait, build the handshake, create the connection, then poll until it is up.
// The polling has no time-out of its own; a failed attempt ends through HandleDisconnect, whose
// queued ReconnectToServer stops this routine and starts the next.
engine::Routine OrvaneNetworkManager::CoConnect(float delay) {
    if (connection_) {
        engine::Log::Error("trying to connect to the server while already having a connection on");
        co_return;
    }
    if (delay > 0.0f) {
        co_await engine::WaitRealtime(delay);
    }
    while (!MainMenuExists()) {
        co_await engine::NextFrame();
    }
    GetStream(transport::SendOption::None);
    GetStream(transport::SendOption::Reliable);

    const auto address = ParseServerAddress(serverAddress);
    if (!address) {
        engine::Log::Error(
            fmt::format("Couldn't connect: the server address {0} is not an IPv4 address", serverAddress));
        co_return;
    }
    std::vector<std::uint8_t> hello;
    HandshakeConnectionType type = HandshakeConnectionType::NewUser;
    try {
        const HandshakeData handshake = HandshakeBuilder::BuildHandshake(ServerKey());
        type = handshake.connectionType;
        transport::MessageWriter* writer = transport::MessageWriter::Get(transport::SendOption::None);
        MessageSerializer::WriteHandshake(*writer, handshake);
        hello = writer->ToByteArray(false);
        writer->Recycle();
    } catch (const std::exception& e) {
        // No connection was made, so no disconnect follows and nothing reconnects.
        engine::Log::Error(fmt::format("Couldn't build the handshake: {0}", e.what()));
        co_return;
    }

    {
        // The lock is needed because OnDataReceived reads the key on the network thread. The key
        // is stored before the connection is made, so the first datagram already finds the right
        // one.
        std::lock_guard lock(shared_->keyMutex);
        shared_->serverKey = ServerKey();
    }
    const asio::ip::udp::endpoint endPoint(*address, serverPort);
    ++connectAttempts_;
    try {
        connection_ =
            transport::UdpClientConnection::Create(TransportLog(), endPoint, transport::IPMode::IPv4);
        connection_->Statistics().SetSizeThreshold(StatisticsSizeThreshold);
        if (connectionSetup) {
            connectionSetup(*connection_);
        }
        // Pre-increment makes the first generation 1, since 0 stands for no connection. The number
        // is published before the handlers are added and ConnectAsync runs; otherwise the first
        // events would look like those of a replaced connection and be ignored.
        const std::uint64_t generation = ++connectionGeneration_;
        shared_->current.store(generation);
        std::weak_ptr<Shared> weak = shared_;
        connection_->AddDataReceivedHandler([weak, generation](transport::DataReceivedEventArgs args) {
            auto shared = weak.lock();
            if (!shared) {
                args.Message->Recycle();
                return;
            }
            OnDataReceived(shared, generation, args);
        });
        disconnectHandlerId_ = connection_->AddDisconnectedHandler(
            [weak, generation](transport::TransportConnection*,
                               const transport::DisconnectedEventArgs& args) {
                if (auto shared = weak.lock()) {
                    HandleDisconnect(shared, generation, args);
                }
            });
        engine::Log::Info(
            fmt::format("connecting to the server at {0} as {1}", ServerKey(),
                        type == HandshakeConnectionType::ExistingUser ? "ExistingUser" : "NewUser"));
        connection_->ConnectAsync(hello);
    } catch (const std::exception& e) {
        // No disconnect event will come for this attempt: reconnect on our own.
        engine::Log::Error(fmt::format("Couldn't start connecting to the server: {0}", e.what()));
        // If Create itself threw, connection_ is still empty and this returns at once. The
        // reconnect goes through the queue because Reconnect stops all routines, and this one is
        // still running.
        DisposeConnection(true);
        ScheduleReconnect();
        co_return;
    }

    while (!IsConnected()) {
        co_await engine::NextFrame();
    }
    reconnectDelay_ = 0.0f;
    OnConnectedToServer();
}

void OrvaneNetworkManager::ScheduleReconnect() {
    engine::Handle<OrvaneNetworkManager> self(this);
    actionQueue_->Enqueue([self] {
        if (self) {
            self->ReconnectToServer();
        }
    });
}

void OrvaneNetworkManager::OnConnectedToServer() {
    engine::Log::Info("connected to the server");
    // This reports the transport's connection, not the full one that isFullyConnected stands for.
    // Being queued, the notice is dropped if a disconnect clears the queue first.
    actionQueue_->Enqueue([] {
        if (auto* global = core::GlobalManager::Instance()) {
            global->OnConnectedToServer();
        }
    });
}

// Setting current to 0 before Disconnect makes the handlers treat what follows as stale, so
// closing a connection on purpose starts no reconnect, even with unsubscribe false. connection_ is
// emptied first, so a nested call returns at once.
void OrvaneNetworkManager::DisposeConnection(bool unsubscribe) {
    if (!connection_) {
        return;
    }
    auto connection = std::move(connection_);
    connection_.reset();
    shared_->current.store(0);
    if (unsubscribe) {
        connection->RemoveDisconnectedHandler(disconnectHandlerId_);
    }
    if (connection->State() != transport::TransportConnectionState::NotConnected) {
        connection->Disconnect("");
    }
    connection->Dispose();
}

bool OrvaneNetworkManager::UpdateServerAddress(const std::string& address) {
    if (!ParseServerAddress(address)) {
        engine::Log::Error(fmt::format("The server address {0} is not an IPv4 address; keeping {1}", address,
                                       serverAddress));
        return false;
    }
    serverAddress = address;
    if (IsStopped()) {
        return true; // the server ended this visit: its end still runs from the queue, nothing reconnects
    }
    NetworkManager::isFullyConnected.store(false);
    actionQueue_->Clear();
    if (!connectingStarted_) {
        return true; // connecting has not begun: the first attempt uses the address
    }
    DisposeConnection(true);
    // A new address is no failed attempt: the delay falls to 0 and CoConnect skips its wait.
    Reconnect(false);
    return true;
}

void OrvaneNetworkManager::ReconnectToServer() {
    Reconnect(true);
}

void OrvaneNetworkManager::Reconnect(bool backOff) {
    if (IsStopped()) {
        return;
    }
    engine::Log::Info("reconnecting");
    // The old connection must go first, because CoConnect gives up while connection_ is set. The
    // routines stopped next include a CoConnect still polling the lost connection.
    DisposeConnection(false);
    StopAllRoutines();
    // The actions waiting for a full connection wait on the facade beside this component.
    if (auto* facade = GetComponent<NetworkManager>()) {
        facade->StopWaitingActions();
    }
    // Each failed attempt in a row waits longer, up to the limit; a success resets it.
    if (!backOff) {
        reconnectDelay_ = 0.0f;
    } else if (reconnectDelay_ <= 0.0f) {
        reconnectDelay_ = reconnectDelayInitial;
    } else {
        // With the defaults the waits run 1, 2, 4, 8, 16 and then 30 s, because doubling 16 gives
        // 32 and the limit cuts it.
        reconnectDelay_ = std::min(reconnectDelay_ * 2.0f, reconnectDelayMax);
    }
    StartConnecting();
}

bool OrvaneNetworkManager::IsCurrentConnection(std::uint64_t generation) const {
    return generation != 0 && shared_->current.load() == generation;
}

void OrvaneNetworkManager::HandleDisconnect(const std::shared_ptr<Shared>& shared, std::uint64_t generation,
                                            const transport::DisconnectedEventArgs& args) {
    if (generation != shared->current.load()) {
        return; // a connection already replaced: its end is not ours to handle
    }
    const bool wasFullyConnected = NetworkManager::isFullyConnected.exchange(false);
    // Discards what the lost session left behind. It must come before the Enqueue calls below, or
    // it would drop this function's own actions.
    shared->queue->Clear();
    const core::DisconnectInfo info{args.Reason};
    auto owner = shared->owner;

    ForceQuitReason reason = ForceQuitReason::Error;
    std::vector<core::DateTime> arguments;
    if (args.Message != nullptr && TryReadDisconnectReason(*args.Message, reason, arguments)) {
        // Set on this thread before the action is queued, so StartConnecting and Reconnect refuse
        // from here on and UpdateServerAddress returns before it clears the queue. The action
        // checks only that the owner lives, not the generation: the server's verdict stands even
        // if the connection was replaced.
        shared->stopped.store(true);
        shared->queue->Enqueue([owner, reason, arguments, info] {
            if (owner) {
                owner->StopForGood(reason, arguments, info);
            }
        });
        return;
    }
    engine::Log::Info("disconnect from server");
    // Why, as the transport saw it (no route, a time-out, the server closing), for whoever reads the log.
    engine::Log::Info("disconnect reason: " +
                      (args.Reason.empty() ? std::string("none given") : args.Reason));
    // The main thread may have replaced the connection (a new address) since the check above: a loss
    // of a connection it already dropped is no loss of the current one.
    shared->queue->Enqueue([owner, generation, info, wasFullyConnected] {
        if (!owner || !owner->IsCurrentConnection(generation)) {
            return;
        }
        if (auto* global = core::GlobalManager::Instance()) {
            global->OnDisconnectedFromServer(info, wasFullyConnected);
        }
    });
    // This must follow the notice: ReconnectToServer sets current to 0, so in the reverse order
    // the notice would fail its own check and be skipped. As a separate action it still runs on
    // the next frame if the notice throws.
    shared->queue->Enqueue([owner, generation] {
        if (owner && owner->IsCurrentConnection(generation)) {
            owner->ReconnectToServer();
        }
    });
}

void OrvaneNetworkManager::OnDataReceived(const std::shared_ptr<Shared>& shared, std::uint64_t generation,
                                          const transport::DataReceivedEventArgs& args) {
    transport::MessageReader* datagram = args.Message;
    if (generation != shared->current.load()) {
        datagram->Recycle(); // a late datagram of a connection already replaced
        return;
    }
    try {
        // The reader is recycled on both ways out, so message handlers must not keep a reference
        // to it after they return.
        ServerResponsesHandler::HandleDatagram(*datagram, args.Option, shared->ServerKey());
    } catch (...) {
        datagram->Recycle();
        throw;
    }
    datagram->Recycle();
}

void OrvaneNetworkManager::StopForGood(ForceQuitReason reason, const std::vector<core::DateTime>& arguments,
                                       const core::DisconnectInfo& info) {
    engine::Log::Info("the server ended the visit: " + ToString(reason));
    shared_->stopped.store(true);
    // Closing the connection zeroes current, and StopAllRoutines ends a CoConnect still waiting,
    // so no retry is left over. The panel comes last and waits on NetworkManager, whose routines
    // are its own.
    DisposeConnection(true);
    StopAllRoutines();
    if (auto* network = NetworkManager::Instance()) {
        network->ShowForceQuitPanelWhenMenuExists(reason, arguments, info);
    }
}

void OrvaneNetworkManager::OnApplicationQuit() {
    if (!connection_) {
        return;
    }
    shared_->current.store(0); // quitting: the end of the connection reconnects nothing
    // Unlike DisposeConnection, which passes an empty text, this end carries a reason. connection_
    // is emptied afterwards, so a later OnDestroy finds nothing to close.
    connection_->Disconnect("Application Quit");
    connection_->Dispose();
    connection_.reset();
}

void OrvaneNetworkManager::Awake() {
    // The services get a handle rather than a plain pointer, so their check turns false once the
    // component is gone instead of reading a dead object.
    engine::Handle<OrvaneNetworkManager> self(this);
    requestServices_ =
        std::make_unique<ConnectionRequestServices>([self] { return static_cast<bool>(self); });
}

void OrvaneNetworkManager::OnDestroy() {
    requestServices_.reset();
    DisposeConnection(true);
}

} // namespace server_client
