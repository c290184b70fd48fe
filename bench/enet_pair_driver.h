#pragma once

#include "bench/pair_driver.h"
#include "bench/socket_drops.h"

#include <enet/enet.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

// The peer library's side of the comparison. Each host is serviced by exactly one thread (the server
// by its own, the client by the scenario's), which is how the library is meant to be used.
//
// Settings, kept at the library's defaults so that it is measured as shipped: one channel, reliable
// packets (reliable and ordered within the channel), no bandwidth limit (so its window is its largest,
// 64 KiB of reliable data in flight, scaled by its packet throttle, which adapts to loss), default
// throttle and time-outs, default MTU. Its socket buffers are the library's own 256 KiB.
class EnetPairDriver : public PairDriver {
public:
    EnetPairDriver() {
        static std::once_flag once;
        std::call_once(once, [] {
            if (enet_initialize() != 0) {
                throw std::runtime_error("enet_initialize failed");
            }
        });
    }

    ~EnetPairDriver() override { Stop(); }

    std::string Name() const override { return "enet"; }

    std::uint16_t StartServer(ServerMode mode) override {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        server_ = enet_host_create(&address, 4, 1, 0, 0);
        if (server_ == nullptr) {
            throw std::runtime_error("enet server host could not be created");
        }
        mode_ = mode;
        serverRunning_ = true;
        serverThread_ = std::thread([this] { ServeLoop(); });
        return LocalPort(server_);
    }

    bool Connect(std::uint16_t port, std::chrono::milliseconds timeout) override {
        client_ = enet_host_create(nullptr, 1, 1, 0, 0);
        if (client_ == nullptr) {
            return false;
        }
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(client_, &address, 1, 0);
        if (peer_ == nullptr) {
            return false;
        }
        const auto deadline = BenchClock::now() + timeout;
        ENetEvent event;
        while (BenchClock::now() < deadline) {
            if (enet_host_service(client_, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
                connected_ = true;
                return true;
            }
        }
        return false;
    }

    bool TrySend(const std::uint8_t* data, std::size_t size) override {
        // The library queues without limit and applies its own window when it flushes.
        ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
        return enet_peer_send(peer_, 0, packet) == 0;
    }

    void Flush() override { enet_host_flush(client_); }

    void Poll(std::chrono::microseconds maxWait) override {
        // The service call waits in whole milliseconds; below one it polls without waiting.
        auto waitMs = static_cast<enet_uint32>(maxWait.count() / 1000);
        ENetEvent event;
        int result = enet_host_service(client_, &event, waitMs);
        // Drain what else is already there without waiting again.
        for (int i = 0; result > 0 && i < 4096; ++i) {
            HandleClientEvent(event);
            result = enet_host_service(client_, &event, 0);
        }
    }

    bool Connected() const override { return connected_; }

    std::string Diagnostics() const override {
        if (peer_ == nullptr) {
            return "not connected";
        }
        return "client datagrams sent " + std::to_string(client_->totalSentPackets) + ", packets lost " +
               std::to_string(peer_->packetsLost) + ", round trip " + std::to_string(peer_->roundTripTime) +
               " ms, socket drops client " + std::to_string(SocketReceiveDrops(LocalPort(client_))) +
               " server " + std::to_string(SocketReceiveDrops(LocalPort(server_)));
    }

    void Stop() override {
        if (client_ != nullptr) {
            if (peer_ != nullptr && connected_) {
                enet_peer_disconnect_now(peer_, 0);
            }
            enet_host_destroy(client_);
            client_ = nullptr;
            peer_ = nullptr;
            connected_ = false;
        }
        if (serverThread_.joinable()) {
            serverRunning_ = false;
            serverThread_.join();
        }
        if (server_ != nullptr) {
            enet_host_destroy(server_);
            server_ = nullptr;
        }
    }

private:
    static std::uint16_t LocalPort(ENetHost* host) {
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        return bound.port;
    }

    void HandleClientEvent(ENetEvent& event) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            if (onClientReceive) {
                onClientReceive(event.packet->data, event.packet->dataLength);
            }
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            connected_ = false;
        }
    }

    void ServeLoop() {
        ENetEvent event;
        while (serverRunning_.load(std::memory_order_relaxed)) {
            if (enet_host_service(server_, &event, 1) <= 0) {
                continue;
            }
            if (event.type != ENET_EVENT_TYPE_RECEIVE) {
                continue;
            }
            if (onServerReceive) {
                onServerReceive(event.packet->data, event.packet->dataLength);
            }
            if (mode_ == ServerMode::Echo) {
                enet_peer_send(event.peer, 0,
                               enet_packet_create(event.packet->data, event.packet->dataLength,
                                                  ENET_PACKET_FLAG_RELIABLE));
                enet_host_flush(server_);
            }
            enet_packet_destroy(event.packet);
        }
    }

    ServerMode mode_ = ServerMode::Count;
    ENetHost* server_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    std::atomic<bool> serverRunning_{false};
    std::thread serverThread_;
};

} // namespace bench
