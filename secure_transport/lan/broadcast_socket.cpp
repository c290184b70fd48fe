/*
 * Wraps a non-blocking IPv4 UDP socket and a thread that waits for it to become readable.
 * BroadcastSocket throws for setup failures but returns send and receive errors as codes.
 * SocketReader polls the socket beside an eventfd, through which Stop interrupts a wait that has
 * no timeout. The reader does not own the socket, which must stay open until the reader has
 * stopped or its callback has returned false.
 */
#include "secure_transport/lan/broadcast_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace secure_transport {

namespace {

// Reads errno, so it must be called before another system call can change it.
std::system_error LastError(const char* what) {
    return std::system_error(errno, std::system_category(), what);
}

void SetOption(int fd, int level, int name, int value, const char* what) {
    if (setsockopt(fd, level, name, &value, sizeof value) != 0) {
        throw LastError(what);
    }
}

} // namespace

BroadcastSocket::BroadcastSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw LastError("socket");
    }
    try {
        SetOption(fd_, SOL_SOCKET, SO_BROADCAST, 1, "SO_BROADCAST");
        SetOption(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, 0, "IP_MULTICAST_LOOP");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the descriptor is closed here. The
        // exception already carries its errno value.
        Close();
        throw;
    }
}

BroadcastSocket::~BroadcastSocket() {
    Close();
}

// Has to be called before Bind to affect that bind.
void BroadcastSocket::AllowAddressReuse() {
    SetOption(fd_, SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR");
}

void BroadcastSocket::Bind(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw LastError("bind");
    }
}

std::uint16_t BroadcastSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// The target must be IPv4, because to_v4 throws for an IPv6 address.
std::error_code BroadcastSocket::SendTo(std::span<const std::uint8_t> bytes,
                                        const asio::ip::udp::endpoint& target) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(target.address().to_v4().to_uint());
    address.sin_port = htons(target.port());
    ssize_t sent = sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) {
        return {errno, std::system_category()};
    }
    return {};
}

BroadcastSocket::Datagram BroadcastSocket::Receive(std::span<std::uint8_t> buffer) {
    Datagram datagram;
    sockaddr_in from{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received = recvmsg(fd_, &message, 0);
    if (received < 0) {
        // Both names for "nothing to read" are folded into EAGAIN, so callers test a single code.
        datagram.error = {errno == EWOULDBLOCK ? EAGAIN : errno, std::system_category()};
        return datagram;
    }
    datagram.length = static_cast<std::size_t>(received);
    // A 1500-byte datagram read into a 1024-byte buffer gives length 1024 with this flag set; the
    // rest is discarded.
    datagram.truncated = (message.msg_flags & MSG_TRUNC) != 0;
    datagram.sender = {asio::ip::address_v4(ntohl(from.sin_addr.s_addr)), ntohs(from.sin_port)};
    return datagram;
}

void BroadcastSocket::Close() {
    if (fd_ < 0) {
        return;
    }
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    fd_ = -1;
}

SocketReader::SocketReader(int socket, std::function<bool()> onReadable)
    : socket_(socket), onReadable_(std::move(onReadable)) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        throw LastError("eventfd");
    }
    try {
        // Started last, once wakeFd_ is valid. The callback may run before this constructor
        // returns.
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        close(wakeFd_);
        throw;
    }
}

SocketReader::~SocketReader() {
    Stop();
    close(wakeFd_);
}

// The flag is set before the wake-up write, so the thread sees it on waking. Must not be called
// from the callback, as the thread would then join itself.
void SocketReader::Stop() {
    stopping_ = true;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SocketReader::Run() {
    pollfd waits[2] = {{socket_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stopping_) {
        int ready = poll(waits, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (stopping_ || (waits[1].revents & POLLIN) != 0) {
            return;
        }
        // Any event counts, not only POLLIN, so an error state reaches the callback too. One
        // datagram per call is enough, since poll returns at once while more are queued.
        if (waits[0].revents != 0 && !onReadable_()) {
            return;
        }
    }
}

} // namespace secure_transport
