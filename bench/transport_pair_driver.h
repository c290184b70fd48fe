#pragma once

#include "bench/pair_driver.h"
#include "bench/socket_drops.h"

#include "transport/connection_statistics.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/network_thread.h"
#include "transport/threaded_listener.h"
#include "transport/transport_logger.h"
#include "transport/udp_client_connection.h"
#include "transport/udp_connection_listener.h"

#include <asio/ip/address_v4.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Our transport's side of the comparison: a UdpClientConnection and a UdpConnectionListener (or the
// threaded listener), each on a network thread of its own (as the peer library's client and server each have
// their own thread). Every message is one nested message (tag 1) in its own reliable datagram, as the game
// sends them.
//
// Settings: the transport's defaults (first resend delay from the round trip, 50..300 ms; resend
// pass every 100 ms; 5 s until an unacknowledged datagram ends the connection; the listener's 1 MiB
// socket buffers). The transport has no send window of its own, so the driver keeps at most
// `windowBytes` of payload unacknowledged (read from the connection's in-flight count) to match the
// peer library's largest window of 64 KiB; 0 lifts the limit. Reliable delivery is not ordered.
class TransportPairDriver : public PairDriver {
public:
    enum class ListenerKind { Async, Threaded };
    static constexpr int kDefaultWindowBytes = 65536;
    static constexpr std::uint8_t kTag = 1;
    // Workers of the threaded listener; the one client's datagrams go to one worker at a time, in
    // their order, whatever the count.
    static constexpr int kThreadedWorkers = 2;

    // With `packed`, the client writes each message as one more nested message of a held reliable
    // writer and sends it when the next message would take it past kPackedDatagramBytes, as a server
    // may send; Flush sends what is held.
    static constexpr int kPackedDatagramBytes = 1200;

    TransportPairDriver(ListenerKind kind, int windowBytes, bool packed = false)
        : kind_(kind), windowBytes_(windowBytes), packed_(packed) {}
    ~TransportPairDriver() override { Stop(); }

    std::string Name() const override { return "ours"; }

    std::uint16_t StartServer(ServerMode mode) override {
        mode_ = mode;
        const asio::ip::udp::endpoint local(asio::ip::address_v4::loopback(), 0);
        const transport::NewConnectionHandler onNewConnection =
            [this](const transport::NewConnectionEventArgs& e) {
                std::weak_ptr<transport::UdpConnection> weak = e.Connection;
                e.Connection->AddDataReceivedHandler(
                    [this, weak](transport::DataReceivedEventArgs args) { OnServerData(weak, args); });
                std::lock_guard lock(serverMutex_);
                serverConnections_.push_back(e.Connection);
            };
        if (kind_ == ListenerKind::Threaded) {
            auto threaded = transport::ThreadedUdpConnectionListener::Create(
                kThreadedWorkers, local, transport::NullLogger::Instance(), transport::IPMode::IPv4,
                transport::NetworkThread::Create());
            threaded->AddNewConnectionHandler(onNewConnection);
            threaded->Start();
            listenerPort_ = threaded->LocalEndPoint().port();
            listener_ = threaded;
        } else {
            auto async = transport::UdpConnectionListener::Create(local, transport::IPMode::IPv4,
                                                                  transport::NullLogger::Instance(),
                                                                  transport::NetworkThread::Create());
            async->AddNewConnectionHandler(onNewConnection);
            async->Start();
            listenerPort_ = async->LocalEndPoint().port();
            listener_ = async;
        }
        return listenerPort_;
    }

    bool Connect(std::uint16_t port, std::chrono::milliseconds timeout) override {
        const asio::ip::udp::endpoint server(asio::ip::address_v4::loopback(), port);
        client_ = transport::UdpClientConnection::Create(transport::NullLogger::Instance(), server,
                                                         transport::IPMode::IPv4,
                                                         transport::NetworkThread::Create());
        client_->AddDataReceivedHandler(
            [this](transport::DataReceivedEventArgs args) { OnClientData(args); });
        try {
            client_->Connect({}, static_cast<int>(timeout.count()));
        } catch (const std::exception&) {
            return false;
        }
        return Connected();
    }

    bool TrySend(const std::uint8_t* data, std::size_t size) override {
        if (packed_) {
            if (held_ != nullptr && held_->Length() + 3 + static_cast<int>(size) > kPackedDatagramBytes) {
                if (!WindowOpen(kPackedDatagramBytes) || !SendHeld()) {
                    return false;
                }
            }
            if (held_ == nullptr) {
                held_ = transport::MessageWriter::Get(transport::SendOption::Reliable);
            }
            held_->StartMessage(kTag);
            held_->Write(std::span<const std::uint8_t>(data, size));
            held_->EndMessage();
            return true;
        }
        if (!WindowOpen(size)) {
            return false;
        }
        transport::MessageWriter* writer = transport::MessageWriter::Get(transport::SendOption::Reliable);
        writer->StartMessage(kTag);
        writer->Write(std::span<const std::uint8_t>(data, size));
        writer->EndMessage();
        const transport::SendErrors result = client_->Send(*writer);
        writer->Recycle();
        return result == transport::SendErrors::None;
    }

    // Unpacked sends are already on their way; a held packed writer goes now.
    void Flush() override {
        if (held_ != nullptr) {
            SendHeld();
        }
    }

    void Poll(std::chrono::microseconds maxWait) override {
        // Our receive and resend work runs on the network threads, so the caller only waits; the
        // window opens as acknowledgements arrive there. Below a millisecond it only yields, as the
        // peer library's service call does not wait at all for waits under its 1 ms unit.
        if (maxWait.count() < 1000) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::min(maxWait, std::chrono::microseconds(50)));
        }
    }

    bool Connected() const override {
        return client_ && client_->State() == transport::TransportConnectionState::Connected;
    }

    std::string Diagnostics() const override {
        if (!client_) {
            return "not connected";
        }
        std::size_t serverConnections = 0;
        {
            std::lock_guard lock(serverMutex_);
            serverConnections = serverConnections_.size();
        }
        const transport::ConnectionStatistics& stats = client_->Statistics();
        return "client datagrams sent " + std::to_string(stats.DatagramsSent()) + ", resent " +
               std::to_string(stats.ResentPackets()) + ", average ping " +
               std::to_string(static_cast<int>(client_->AveragePingMs())) + " ms, server connections " +
               std::to_string(serverConnections) + ", socket drops client " +
               std::to_string(SocketReceiveDrops(client_->LocalEndPoint().port())) + " server " +
               std::to_string(SocketReceiveDrops(listenerPort_));
    }

    void Stop() override {
        stopping_.store(true);
        if (held_ != nullptr) {
            held_->Recycle();
            held_ = nullptr;
        }
        if (client_) {
            client_->Disconnect("Benchmark finished");
            client_->Dispose();
        }
        if (listener_) {
            listener_->Dispose();
        }
        // Handlers may still be running on the network threads; the scenario's hooks must not be
        // called once Stop has returned.
        while (inHandlers_.load() > 0) {
            std::this_thread::yield();
        }
        client_.reset();
        listener_.reset();
        std::lock_guard lock(serverMutex_);
        serverConnections_.clear();
    }

private:
    // Whether the driver's window lets one more datagram of `bytes` go.
    bool WindowOpen(std::size_t bytes) const {
        if (windowBytes_ <= 0) {
            return true;
        }
        const std::size_t inFlight = client_->InFlightCount();
        return inFlight == 0 || (inFlight + 1) * bytes <= static_cast<std::size_t>(windowBytes_);
    }

    bool SendHeld() {
        const transport::SendErrors result = client_->Send(*held_);
        held_->Recycle();
        held_ = nullptr;
        return result == transport::SendErrors::None;
    }

    // Holds off Stop while a handler is inside a hook.
    class HandlerScope {
    public:
        explicit HandlerScope(TransportPairDriver& owner) : owner_(owner) { owner_.inHandlers_.fetch_add(1); }
        ~HandlerScope() { owner_.inHandlers_.fetch_sub(1); }
        bool Live() const { return !owner_.stopping_.load(); }

    private:
        TransportPairDriver& owner_;
    };

    void OnServerData(const std::weak_ptr<transport::UdpConnection>& weak,
                      transport::DataReceivedEventArgs args) {
        HandlerScope scope(*this);
        try {
            while (scope.Live() && args.Message->BytesRemaining() > 0) {
                transport::MessageReader message = args.Message->ReadMessage();
                std::span<const std::uint8_t> payload = message.ReadBytesView(message.Length());
                if (onServerReceive) {
                    onServerReceive(payload.data(), payload.size());
                }
                if (mode_ == ServerMode::Echo) {
                    if (auto connection = weak.lock()) {
                        transport::MessageWriter* writer =
                            transport::MessageWriter::Get(transport::SendOption::Reliable);
                        writer->StartMessage(message.Tag());
                        writer->Write(payload);
                        writer->EndMessage();
                        connection->Send(*writer);
                        writer->Recycle();
                    }
                }
            }
        } catch (const std::exception&) {
            // A malformed datagram is dropped; the scenario counts what did not arrive.
        }
        args.Message->Recycle();
    }

    void OnClientData(transport::DataReceivedEventArgs args) {
        HandlerScope scope(*this);
        try {
            while (scope.Live() && args.Message->BytesRemaining() > 0) {
                transport::MessageReader message = args.Message->ReadMessage();
                std::span<const std::uint8_t> payload = message.ReadBytesView(message.Length());
                if (onClientReceive) {
                    onClientReceive(payload.data(), payload.size());
                }
            }
        } catch (const std::exception&) {
        }
        args.Message->Recycle();
    }

    ListenerKind kind_;
    int windowBytes_;
    bool packed_;
    transport::MessageWriter* held_ = nullptr;
    ServerMode mode_ = ServerMode::Count;
    std::shared_ptr<transport::NetworkConnectionListener> listener_;
    std::uint16_t listenerPort_ = 0;
    std::shared_ptr<transport::UdpClientConnection> client_;
    mutable std::mutex serverMutex_;
    std::vector<std::shared_ptr<transport::UdpConnection>> serverConnections_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> inHandlers_{0};
};

} // namespace bench
