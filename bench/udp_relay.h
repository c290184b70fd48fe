#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

// A lossy path between one client and one server on 127.0.0.1. The client talks to the relay's
// client-facing port; the relay forwards each datagram from a second socket to the server and sends
// the server's answers back to the client that last spoke. Each direction drops datagrams with its own
// seeded generator, so two runs with the same seed and the same traffic drop the same datagrams, and
// both libraries are measured over the same kind of path. One thread, polled, stops within 10 ms of
// Stop(). Loopback only: it never binds or forwards anywhere else.
class UdpRelay {
public:
    struct Counters {
        std::atomic<uint64_t> forwarded{0};
        std::atomic<uint64_t> dropped{0};
    };

    UdpRelay(uint16_t serverPort, double lossRate, uint32_t seed)
        : serverPort_(serverPort), lossRate_(lossRate), toServerRng_(seed), toClientRng_(seed ^ 0x9e3779b9u) {
        clientSide_ = OpenLoopbackSocket();
        serverSide_ = OpenLoopbackSocket();
        thread_ = std::thread([this] { Run(); });
    }

    ~UdpRelay() {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(clientSide_);
        ::close(serverSide_);
    }

    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    uint16_t ClientFacingPort() const { return LocalPort(clientSide_); }
    const Counters& ToServer() const { return toServer_; }
    const Counters& ToClient() const { return toClient_; }

private:
    static int OpenLoopbackSocket() {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) {
            throw std::runtime_error("relay: socket() failed");
        }
        // Large buffers so that the relay itself is not where a burst is lost.
        int size = 4 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            throw std::runtime_error("relay: bind() failed");
        }
        return fd;
    }

    static uint16_t LocalPort(int fd) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        return ntohs(addr.sin_port);
    }

    bool Drop(std::mt19937& rng) {
        if (lossRate_ <= 0.0) {
            return false;
        }
        return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < lossRate_;
    }

    void Run() {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(serverPort_);
        sockaddr_in client{};
        bool haveClient = false;
        std::string buffer(65536, '\0');
        pollfd fds[2] = {{clientSide_, POLLIN, 0}, {serverSide_, POLLIN, 0}};
        while (running_.load(std::memory_order_relaxed)) {
            if (::poll(fds, 2, 10) <= 0) {
                continue;
            }
            // Drain a bounded batch per wake-up so that one busy direction cannot starve the other.
            for (int i = 0; i < kBatch && (fds[0].revents & POLLIN); ++i) {
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                ssize_t n = ::recvfrom(clientSide_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLen);
                if (n < 0) {
                    break;
                }
                if (from.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
                    client = from;
                    haveClient = true;
                    Forward(serverSide_, buffer.data(), static_cast<size_t>(n), server, toServerRng_,
                            toServer_);
                }
            }
            for (int i = 0; i < kBatch && (fds[1].revents & POLLIN); ++i) {
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                ssize_t n = ::recvfrom(serverSide_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLen);
                if (n < 0) {
                    break;
                }
                // Only the server's own answers go back; anything else reaching this port is ignored.
                if (haveClient && from.sin_port == server.sin_port &&
                    from.sin_addr.s_addr == server.sin_addr.s_addr) {
                    Forward(clientSide_, buffer.data(), static_cast<size_t>(n), client, toClientRng_,
                            toClient_);
                }
            }
        }
    }

    void Forward(int fd, const char* data, size_t n, const sockaddr_in& to, std::mt19937& rng,
                 Counters& counters) {
        if (Drop(rng)) {
            counters.dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        ::sendto(fd, data, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        counters.forwarded.fetch_add(1, std::memory_order_relaxed);
    }

    static constexpr int kBatch = 256;

    uint16_t serverPort_;
    double lossRate_;
    std::mt19937 toServerRng_;
    std::mt19937 toClientRng_;
    int clientSide_ = -1;
    int serverSide_ = -1;
    Counters toServer_;
    Counters toClient_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

} // namespace bench
