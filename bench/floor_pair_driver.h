#pragma once

#include "bench/pair_driver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

// The floor under any reliable transport on this machine: the same traffic written directly on
// sockets, with no protocol at all. Each message is one datagram from the client; the server answers
// every datagram with a 4-byte reply (the size of an acknowledgement) and the client counts the replies
// to keep the same 64 KiB window as the other drivers. Three threads: the caller sends (one send per
// message), the server drains its socket with recvmmsg and answers each batch with one sendmmsg, and
// a client thread drains the replies with recvmmsg. Nothing is resent, so it only measures a clean
// path.
class FloorPairDriver : public PairDriver {
public:
    static constexpr int kBatch = 64;

    explicit FloorPairDriver(int windowBytes) : windowBytes_(windowBytes) {}
    ~FloorPairDriver() override { Stop(); }

    std::string Name() const override { return "floor"; }

    std::uint16_t StartServer(ServerMode) override {
        server_ = OpenBound();
        running_.store(true);
        serverThread_ = std::thread([this] { ServeLoop(); });
        return LocalPort(server_);
    }

    bool Connect(std::uint16_t port, std::chrono::milliseconds) override {
        client_ = OpenBound();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(client_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            return false;
        }
        replyThread_ = std::thread([this] { ReplyLoop(); });
        return true;
    }

    bool TrySend(const std::uint8_t* data, std::size_t size) override {
        const std::uint64_t out = sent_ - replies_.load(std::memory_order_acquire);
        if (windowBytes_ > 0 && out > 0 && (out + 1) * size > static_cast<std::size_t>(windowBytes_)) {
            return false;
        }
        if (::send(client_, data, size, MSG_DONTWAIT) != static_cast<ssize_t>(size)) {
            return false;
        }
        ++sent_;
        return true;
    }

    void Flush() override {}

    void Poll(std::chrono::microseconds maxWait) override {
        // As the other drivers: below a millisecond only a yield.
        if (maxWait.count() < 1000) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::min(maxWait, std::chrono::microseconds(50)));
        }
    }

    bool Connected() const override { return client_ >= 0; }

    std::string Diagnostics() const override {
        return "datagrams sent " + std::to_string(sent_) + ", replies " + std::to_string(replies_.load());
    }

    void Stop() override {
        running_.store(false);
        if (serverThread_.joinable()) {
            serverThread_.join();
        }
        if (replyThread_.joinable()) {
            replyThread_.join();
        }
        for (int* fd : {&client_, &server_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    struct Batch {
        std::array<std::array<std::uint8_t, 2048>, kBatch> data{};
        std::array<sockaddr_in, kBatch> from{};
        std::array<iovec, kBatch> iov{};
        std::array<mmsghdr, kBatch> messages{};

        void Prepare() {
            for (int i = 0; i < kBatch; ++i) {
                iov[i] = {data[i].data(), data[i].size()};
                messages[i] = {};
                messages[i].msg_hdr.msg_name = &from[i];
                messages[i].msg_hdr.msg_namelen = sizeof from[i];
                messages[i].msg_hdr.msg_iov = &iov[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
        }
    };

    static int OpenBound() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) {
            throw std::runtime_error("socket failed");
        }
        const int buffer = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            throw std::runtime_error("bind failed");
        }
        return fd;
    }

    static std::uint16_t LocalPort(int fd) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        return ntohs(bound.sin_port);
    }

    // Waits up to 1 ms for the socket, then takes what is there, up to one batch.
    int Receive(int fd, Batch& batch) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 1) <= 0) {
            return 0;
        }
        batch.Prepare();
        const int n = ::recvmmsg(fd, batch.messages.data(), kBatch, MSG_DONTWAIT, nullptr);
        return n > 0 ? n : 0;
    }

    void ServeLoop() {
        auto batch = std::make_unique<Batch>();
        std::array<std::array<std::uint8_t, 4>, kBatch> reply{};
        std::array<iovec, kBatch> iov{};
        std::array<mmsghdr, kBatch> out{};
        while (running_.load(std::memory_order_relaxed)) {
            const int n = Receive(server_, *batch);
            for (int i = 0; i < n; ++i) {
                const auto& message = batch->messages[i];
                if (onServerReceive) {
                    onServerReceive(batch->data[i].data(), message.msg_len);
                }
                reply[i] = {0x0A, batch->data[i][0], batch->data[i][1], 0xFF};
                iov[i] = {reply[i].data(), reply[i].size()};
                out[i] = {};
                out[i].msg_hdr.msg_name = &batch->from[i];
                out[i].msg_hdr.msg_namelen = message.msg_hdr.msg_namelen;
                out[i].msg_hdr.msg_iov = &iov[i];
                out[i].msg_hdr.msg_iovlen = 1;
            }
            for (int done = 0; done < n;) {
                const int sent = ::sendmmsg(server_, out.data() + done, static_cast<unsigned>(n - done), 0);
                if (sent <= 0 && errno != EINTR) {
                    break;
                }
                done += sent > 0 ? sent : 0;
            }
        }
    }

    void ReplyLoop() {
        auto batch = std::make_unique<Batch>();
        while (running_.load(std::memory_order_relaxed)) {
            const int n = Receive(client_, *batch);
            if (n > 0) {
                replies_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_release);
            }
        }
    }

    int windowBytes_;
    int server_ = -1;
    int client_ = -1;
    std::uint64_t sent_ = 0;
    std::atomic<std::uint64_t> replies_{0};
    std::atomic<bool> running_{false};
    std::thread serverThread_;
    std::thread replyThread_;
};

} // namespace bench
