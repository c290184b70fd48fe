#pragma once

#include "secure_transport/lan/broadcast_sender.h"
#include "secure_transport/lan/broadcast_socket.h"

#include <asio/ip/udp.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace secure_transport {

// One announcement as last heard from one sender.
struct BroadcastPacket {
    BroadcastPacket(std::string data, asio::ip::udp::endpoint sender);

    std::string Data;
    std::chrono::system_clock::time_point ReceiveTime;
    asio::ip::udp::endpoint Sender;

    // The sender's IP address as text.
    std::string GetAddress() const;
};

// Collects the announcements of BroadcastSender on a port of this host, on its own thread. Each
// (text, sender) pair is kept once, with the time it was last heard, until GetPackets hands it out.
// At most `maxPackets` pairs are kept: a new one beyond them pushes out the one heard longest ago.
// A datagram that is not an announcement, or is longer than an announcement can be, is ignored and
// listening goes on. A socket error is reported to the logger and ends the listener for good: it
// closes its socket and stays silent.
class BroadcastListener {
public:
    static constexpr std::size_t DefaultMaxPackets = 1024;

    // Binds at once; raises std::system_error when the port cannot be bound.
    BroadcastListener(std::uint16_t port, BroadcastLogger logger = {},
                      std::size_t maxPackets = DefaultMaxPackets);
    ~BroadcastListener();
    BroadcastListener(const BroadcastListener&) = delete;
    BroadcastListener& operator=(const BroadcastListener&) = delete;

    // Starts listening; nothing when already listening.
    void StartListen();
    // The packets heard since the last call, in order of first receipt; the list is emptied.
    std::vector<BroadcastPacket> GetPackets();
    bool Running() const { return running_.load(); }
    // The bound port (the system's pick when 0 was given).
    std::uint16_t LocalPort() const { return localPort_; }
    void Dispose();

private:
    bool OnReceive();
    void Fail(const std::string& message);

    std::mutex lifeMutex_; // guards the socket's and the reader's life
    BroadcastSocket socket_;
    std::uint16_t localPort_ = 0;
    BroadcastLogger logger_;
    std::array<std::uint8_t, 1024> receiveBuffer_{};
    struct Kept {
        BroadcastPacket packet;
        std::uint64_t firstHeard;
    };
    struct Key {
        std::string data;
        asio::ip::udp::endpoint sender;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    std::size_t maxPackets_;
    std::mutex packetsMutex_;
    // Least recently heard first; the index finds a pair without a search.
    std::list<Kept> packets_;
    std::unordered_map<Key, std::list<Kept>::iterator, KeyHash> index_;
    std::uint64_t heard_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> disposed_{false};
    std::unique_ptr<SocketReader> reader_;
};

} // namespace secure_transport
