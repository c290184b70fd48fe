#pragma once

#include <asio/ip/udp.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <system_error>
#include <thread>

namespace secure_transport {

// A non-blocking IPv4 UDP socket that may send to broadcast addresses and does not receive its own
// multicast. Made in the network namespace of the constructing thread, where it stays. Construction
// errors raise std::system_error.
class BroadcastSocket {
public:
    BroadcastSocket();
    ~BroadcastSocket();
    BroadcastSocket(const BroadcastSocket&) = delete;
    BroadcastSocket& operator=(const BroadcastSocket&) = delete;

    void AllowAddressReuse();
    // Any address, `port` (0 for one the system picks); raises std::system_error.
    void Bind(std::uint16_t port);
    std::uint16_t LocalPort() const;

    std::error_code SendTo(std::span<const std::uint8_t> bytes, const asio::ip::udp::endpoint& target);

    struct Datagram {
        std::size_t length = 0; // bytes stored in the buffer
        asio::ip::udp::endpoint sender;
        bool truncated = false; // the datagram was longer than the buffer; its tail is lost
        std::error_code error;  // would_block when nothing was waiting
    };
    Datagram Receive(std::span<std::uint8_t> buffer);

    // Shuts the socket down both ways and closes it, ignoring errors; idempotent.
    void Close();
    int NativeHandle() const { return fd_; }

private:
    int fd_ = -1;
};

// A thread that calls `onReadable` each time a socket has something to read, until `onReadable`
// returns false or Stop is called. `onReadable` runs on that thread only.
class SocketReader {
public:
    // Raises std::system_error when the thread or its wake-up descriptor cannot be made.
    SocketReader(int socket, std::function<bool()> onReadable);
    ~SocketReader();
    SocketReader(const SocketReader&) = delete;
    SocketReader& operator=(const SocketReader&) = delete;

    // Wakes the thread and joins it. Must not be called from `onReadable`.
    void Stop();

private:
    void Run();

    int socket_;
    int wakeFd_ = -1;
    std::function<bool()> onReadable_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace secure_transport
