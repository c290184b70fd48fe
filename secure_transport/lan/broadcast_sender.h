#pragma once

#include "secure_transport/lan/broadcast_socket.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace secure_transport {

// Receives every socket error of the LAN announcement classes as one line of text.
using BroadcastLogger = std::function<void(const std::string&)>;

// Announces a short text to the whole local network: each Broadcast sends one datagram 0x04 0x02
// followed by the text's UTF-8 bytes to 255.255.255.255 and the port given at construction. The host
// decides when to announce. Errors go to the logger and are never raised, except from the
// constructor. Thread-safe.
class BroadcastSender {
public:
    BroadcastSender(std::uint16_t port, BroadcastLogger logger = {});
    ~BroadcastSender();
    BroadcastSender(const BroadcastSender&) = delete;
    BroadcastSender& operator=(const BroadcastSender&) = delete;

    // Replaces the announcement.
    void SetData(std::string_view text);
    // Sends the announcement once; nothing while none is set.
    void Broadcast();
    void Dispose();

private:
    std::mutex mutex_;
    BroadcastSocket socket_;
    std::vector<std::uint8_t> packet_;
    asio::ip::udp::endpoint target_;
    BroadcastLogger logger_;
};

} // namespace secure_transport
