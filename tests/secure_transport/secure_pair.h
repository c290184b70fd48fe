/*
 * Runs both ends of a DTLS conversation inside one test process and records what each end sees. A
 * client from MakeClient or ConnectClient is driven by TickUntil on the test's thread and talks
 * either straight to EchoListener's port or to a FaultRelay, whose own thread moves datagrams
 * between two sockets. The listener stores each payload and sends it back, and the reply ends up
 * in the client's Inbox. These handlers can run on other threads, so what they collect is guarded
 * by a mutex. For tests without a network path, CapturingListener takes datagrams through Feed and
 * returns its replies through Take, while ScriptedRandom fixes the random bytes.
 */
#pragma once

// Pieces for running the DTLS client against the DTLS listener on 127.0.0.1: a capturing logger, a
// fault relay between the two, an echo listener and a ticking client.

#include "secure_transport/dtls_client_connection.h"
#include "secure_transport/dtls_connection_listener.h"
#include "tests/secure_transport/fixtures.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace secure_transport_test {

class CapturingLogger final : public transport::ITransportLogger {
public:
    void WriteVerbose(std::string_view message) override { Add("VERBOSE", message); }
    void WriteError(std::string_view message) override { Add("ERROR", message); }
    void WriteWarning(std::string_view message) override { Add("WARN", message); }
    void WriteInfo(std::string_view message) override { Add("INFO", message); }

    // Searches the stored line, which begins with the level, so "ERROR" finds any error and "WARN
    // x" finds only a warning whose text starts with x.
    bool Contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Counts lines, not occurrences: a line with the text in it twice adds one.
    int Count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (const auto& line : lines_) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    // Returns a copy, so the caller can walk through it while other threads keep logging.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void Add(const char* level, std::string_view message) {
        std::lock_guard lock(mutex_);
        // The view is copied into a string of its own, as the text behind it need not outlive the
        // call.
        lines_.push_back(std::string(level) + " " + std::string(message));
    }
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// `host` is any address of 127.0.0.0/8 (in host order), so that a test can play a second host.
inline int OpenLoopbackSocket(std::uint16_t port = 0, std::uint32_t host = INADDR_LOOPBACK) {
    // Port 0 lets the kernel choose a free port, which LocalPort reads back. The caller owns the
    // returned descriptor and has to close it.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot bind a loopback socket");
    }
    return fd;
}

// Gives the port the socket is bound to, in host order. The address starts zeroed, so a failed
// query gives 0.
inline std::uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

inline void SendTo(int fd, const std::vector<std::uint8_t>& bytes, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Receives one datagram within `timeoutMs`, or nothing.
inline std::optional<std::vector<std::uint8_t>> ReceiveFrom(int fd, int timeoutMs,
                                                            std::uint16_t* port = nullptr) {
    // A timeout of 0 only asks whether something is already waiting. Timeouts and poll errors both
    // come back as nothing.
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, timeoutMs) <= 0) {
        return std::nullopt;
    }
    // Larger than any UDP payload, so a datagram is never cut short. An empty datagram gives an
    // empty vector, which differs from no datagram at all.
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) {
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(n));
    if (port != nullptr) {
        *port = ntohs(from.sin_port);
    }
    return buffer;
}

// A relay between one client and the listener. The client talks to ClientFacingPort(); each datagram
// in either direction is numbered (from 0 per direction) and the test's rule decides whether it is
// forwarded, dropped, sent twice, or held back and sent after the next one (reordering).
class FaultRelay {
public:
    enum class Direction { ToServer, ToClient };
    // HoldUntilNext keeps one datagram per direction and releases it after the next one that is
    // sent the same way.
    enum class Action { Forward, Drop, Duplicate, HoldUntilNext };
    using Rule = std::function<Action(Direction, int index, const std::vector<std::uint8_t>& datagram)>;

    // The thread starts last, when both sockets are open, because Run uses them at once. The rule
    // is called on that thread, so anything it shares with the test needs its own synchronisation.
    FaultRelay(std::uint16_t serverPort, Rule rule) : serverPort_(serverPort), rule_(std::move(rule)) {
        clientSide_ = OpenLoopbackSocket();
        serverSide_ = OpenLoopbackSocket();
        thread_ = std::thread([this] { Run(); });
    }
    // The join has to come before the sockets are closed, or the loop could poll a descriptor that
    // is gone. The loop notices the flag within about one 5 ms poll, and a datagram still held
    // back is discarded.
    ~FaultRelay() {
        running_ = false;
        thread_.join();
        ::close(clientSide_);
        ::close(serverSide_);
    }
    // The thread captures `this`, so the object must stay at its address.
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    std::uint16_t ClientFacingPort() const { return LocalPort(clientSide_); }
    // Is 0 until the client's first datagram has arrived, and then follows the source port of the
    // latest one.
    std::uint16_t ClientPort() const { return clientPort_.load(); }
    // Sends bytes to the client as if the server had sent them, or the other way round.
    void InjectToClient(const std::vector<std::uint8_t>& bytes) {
        // Only queues the bytes; the relay's thread sends them on its next pass. They skip the
        // rule and take no index. If no client has been heard from by then, they are thrown away,
        // because there is no port to send them to.
        std::lock_guard lock(injectMutex_);
        injected_.emplace_back(Direction::ToClient, bytes);
    }
    void InjectToServer(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(injectMutex_);
        injected_.emplace_back(Direction::ToServer, bytes);
    }
    // Counts datagrams that arrived from each side, including dropped and held ones. Injected
    // bytes and the second copy of a duplicate are not counted.
    int Seen(Direction direction) const {
        return direction == Direction::ToServer ? toServer_.load() : toClient_.load();
    }

private:
    struct Held {
        std::optional<std::vector<std::uint8_t>> datagram;
    };

    void Pass(Direction direction, std::vector<std::uint8_t> datagram, Held& held) {
        const int index = direction == Direction::ToServer ? toServer_++ : toClient_++;
        // Datagrams leave from the socket that faces their receiver, so the server sees the relay
        // as its client and its answers come back to the relay.
        const int fd = direction == Direction::ToServer ? serverSide_ : clientSide_;
        const std::uint16_t port = direction == Direction::ToServer ? serverPort_ : clientPort_.load();
        // The index was taken before the rule is asked, so dropped datagrams use up numbers too.
        // An empty rule forwards everything.
        const Action action = rule_ ? rule_(direction, index, datagram) : Action::Forward;
        switch (action) {
        case Action::Drop:
            // Returns without releasing a held datagram, which goes on waiting for one that is
            // really sent.
            return;
        case Action::HoldUntilNext:
            // If the slot is already taken, the new datagram is sent at once and frees the old
            // one: holding 0 and then 1 delivers 1, 0.
            if (!held.datagram) {
                held.datagram = std::move(datagram);
                return;
            }
            break;
        case Action::Duplicate:
            // The first copy; the shared send below the switch adds the second. With 0 held back
            // and 1 duplicated, the receiver gets 1, 1, 0.
            SendTo(fd, datagram, port);
            break;
        case Action::Forward:
            break;
        }
        SendTo(fd, datagram, port);
        if (held.datagram) {
            SendTo(fd, *held.datagram, port);
            held.datagram.reset();
        }
    }

    void Run() {
        // One slot per direction, so traffic one way never releases a datagram held the other way.
        // Both belong to this thread alone and need no lock.
        Held toServer, toClient;
        pollfd fds[2] = {{clientSide_, POLLIN, 0}, {serverSide_, POLLIN, 0}};
        while (running_.load()) {
            {
                std::lock_guard lock(injectMutex_);
                for (const auto& [direction, bytes] : injected_) {
                    if (direction == Direction::ToServer) {
                        SendTo(serverSide_, bytes, serverPort_);
                    } else if (clientPort_.load() != 0) {
                        SendTo(clientSide_, bytes, clientPort_.load());
                    }
                }
                injected_.clear();
            }
            // The 5 ms limit bounds how long an injected datagram or a stop request waits when no
            // traffic arrives.
            if (::poll(fds, 2, 5) <= 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                std::uint16_t from = 0;
                if (auto datagram = ReceiveFrom(clientSide_, 0, &from)) {
                    // Stored before the datagram is passed on, so the port is known by the time
                    // the server's answer has to be sent back.
                    clientPort_ = from;
                    Pass(Direction::ToServer, std::move(*datagram), toServer);
                }
            }
            if (fds[1].revents & POLLIN) {
                if (auto datagram = ReceiveFrom(serverSide_, 0)) {
                    Pass(Direction::ToClient, std::move(*datagram), toClient);
                }
            }
        }
    }

    std::uint16_t serverPort_;
    Rule rule_;
    int clientSide_ = -1;
    int serverSide_ = -1;
    std::atomic<bool> running_{true};
    std::atomic<std::uint16_t> clientPort_{0};
    std::atomic<int> toServer_{0};
    std::atomic<int> toClient_{0};
    std::mutex injectMutex_;
    std::vector<std::pair<Direction, std::vector<std::uint8_t>>> injected_;
    // Declared last, so that every member the thread uses has been constructed before it and is
    // destroyed after it.
    std::thread thread_;
};

// Collects what a connection receives: payloads with their send option, and the disconnect reason.
// Held by shared_ptr: the handlers keep it alive while the network thread may still run them.
struct Inbox : std::enable_shared_from_this<Inbox> {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::vector<std::uint8_t>, transport::SendOption>> messages;
    std::optional<std::string> disconnect;

    // Needs an Inbox that is already owned by a shared_ptr; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    void Attach(transport::TransportConnection& connection) {
        connection.AddDataReceivedHandler([self = shared_from_this()](transport::DataReceivedEventArgs e) {
            const auto payload = e.Message->Payload();
            {
                // The inner block ends the lock before notify_all, so a woken waiter does not run
                // straight into a held mutex.
                std::lock_guard lock(self->mutex);
                self->messages.emplace_back(std::vector<std::uint8_t>(payload.begin(), payload.end()),
                                            e.Option);
            }
            // Comes after the payload has been copied, because recycling gives the message up and
            // its bytes may not be read afterwards.
            e.Message->Recycle();
            self->changed.notify_all();
        });
        connection.AddDisconnectedHandler(
            [self = shared_from_this()](transport::TransportConnection*,
                                        const transport::DisconnectedEventArgs& e) {
                {
                    std::lock_guard lock(self->mutex);
                    // Stays empty until a disconnect is reported, so a test can tell "still
                    // connected" from an empty reason. A later report replaces the reason.
                    self->disconnect = e.Reason;
                }
                self->changed.notify_all();
            });
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
};

// Sends `payload` as one message with `option`.
inline transport::SendErrors SendMessage(transport::TransportConnection& connection,
                                         const std::vector<std::uint8_t>& payload,
                                         transport::SendOption option) {
    transport::MessageWriter* writer = transport::MessageWriter::Get(option);
    writer->Write(std::span<const std::uint8_t>(payload));
    const auto result = connection.Send(*writer);
    // The writer goes back only after Send has returned, since Send reads from it.
    writer->Recycle();
    return result;
}

// A DTLS listener on 127.0.0.1 whose connections echo every message with its send option, and keep
// what they received. One worker handles datagrams strictly in their order of arrival.
class EchoListener {
public:
    explicit EchoListener(transport::ITransportLogger& logger,
                          secure_transport::DtlsListenerOptions options = {},
                          const std::string& certificate = "server", int workers = 2) {
        // Port 0 asks for a free port, so listeners in several tests don't collide; Port() tells
        // which one it became.
        listener = secure_transport::DtlsConnectionListener::Create(
            workers, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0), logger,
            transport::IPMode::IPv4, std::move(options));
        listener->SetCertificate(LoadCertificate(certificate), LoadKey(certificate));
        listener->AddNewConnectionHandler([this](const transport::NewConnectionEventArgs& e) {
            auto connection = e.Connection;
            {
                std::lock_guard lock(mutex);
                connections.push_back(connection);
            }
            // The handler is stored in the connection itself, so a shared_ptr captured in it would
            // form a cycle and keep the connection alive for good.
            std::weak_ptr<transport::UdpConnection> weak = connection;
            connection->AddDataReceivedHandler([this, weak](transport::DataReceivedEventArgs args) {
                const auto payload = args.Message->Payload();
                std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
                args.Message->Recycle();
                {
                    // The payload is recorded before it is echoed, so a client that has its echo
                    // can rely on ReceivedCount including it. The lock ends before the send, which
                    // therefore never runs under this mutex.
                    std::lock_guard lock(mutex);
                    received.push_back(bytes);
                }
                if (auto self = weak.lock()) {
                    SendMessage(*self, bytes, args.Option);
                }
            });
            connection->AddDisconnectedHandler(
                [this](transport::TransportConnection*, const transport::DisconnectedEventArgs& args) {
                    std::lock_guard lock(mutex);
                    disconnectReasons.push_back(args.Reason);
                });
        });
        // Comes after the certificate and the handler are set, so the first connection already
        // finds both.
        listener->Start();
    }
    // Runs before the members are destroyed, so the mutex and the vectors used by the handlers
    // still exist while the listener shuts down.
    ~EchoListener() { listener->Dispose(); }

    std::uint16_t Port() const { return listener->LocalEndPoint().port(); }
    std::size_t ReceivedCount() {
        std::lock_guard lock(mutex);
        return received.size();
    }

    std::shared_ptr<secure_transport::DtlsConnectionListener> listener;
    std::mutex mutex;
    std::vector<std::shared_ptr<transport::UdpConnection>> connections;
    std::vector<std::vector<std::uint8_t>> received;
    std::vector<std::string> disconnectReasons;
};

// Ticks `client` every 10 ms until `done` or `timeoutMs` passes; true when done.
inline bool TickUntil(secure_transport::DtlsClientConnection& client, const std::function<bool()>& done,
                      int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        // Asked before the first tick, so a condition that already holds returns without touching
        // the client.
        if (done()) {
            return true;
        }
        client.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, so that a condition that came true during the final sleep still counts.
    return done();
}

inline std::shared_ptr<secure_transport::DtlsClientConnection>
MakeClient(transport::ITransportLogger& logger, std::uint16_t port,
           const std::shared_ptr<transport::NetworkThread>& thread, const std::string& pinned = "server",
           secure_transport::DtlsClientOptions options = {}) {
    auto client = secure_transport::DtlsClientConnection::Create(
        logger, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), port), transport::IPMode::IPv4,
        std::move(options), thread);
    // Pins exactly one certificate. Naming another than the listener's sets up a mismatch. The
    // client is returned unconnected, so a test can attach handlers first.
    client->SetValidServerCertificates({LoadCertificate(pinned)});
    return client;
}

// A client of 127.0.0.1:`port` with an inbox attached, connected with `hello`; ticked until it is
// connected or the time is up, so the test asserts IsConnected() first.
struct ConnectedClient {
    std::shared_ptr<secure_transport::DtlsClientConnection> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    bool IsConnected() const { return client->State() == transport::TransportConnectionState::Connected; }
};

inline ConnectedClient ConnectClient(transport::ITransportLogger& logger, std::uint16_t port,
                                     const std::shared_ptr<transport::NetworkThread>& thread,
                                     const std::vector<std::uint8_t>& hello = {}) {
    // Only the client is given here; the inbox comes from its default initializer.
    ConnectedClient result{MakeClient(logger, port, thread)};
    // Attached before ConnectAsync, so a message or disconnect that arrives early is not missed.
    result.inbox->Attach(*result.client);
    result.client->ConnectAsync(hello);
    TickUntil(*result.client, [&] { return result.IsConnected(); });
    return result;
}

// Hands out the given chunks in order; any other draw is a test failure.
class ScriptedRandom final : public secure_transport::IRandomGenerator {
public:
    explicit ScriptedRandom(const std::vector<std::vector<std::uint8_t>>& chunks)
        : chunks_(chunks.begin(), chunks.end()) {}
    void GetBytes(std::span<std::uint8_t> output) override {
        std::lock_guard lock(mutex_);
        // The front chunk has to match the request exactly. With a 16-byte chunk in front, a draw
        // of 32 throws and leaves the chunk in place, so a changed order of draws shows up at the
        // first one that differs in size.
        if (chunks_.empty() || chunks_.front().size() != output.size()) {
            throw std::runtime_error("unexpected random draw of " + std::to_string(output.size()) + " bytes");
        }
        std::copy(chunks_.front().begin(), chunks_.front().end(), output.begin());
        chunks_.pop_front();
    }
    // Zero at the end of a test shows that every scripted chunk was drawn.
    std::size_t Left() {
        std::lock_guard lock(mutex_);
        return chunks_.size();
    }
    void Append(const std::vector<std::uint8_t>& chunk) {
        std::lock_guard lock(mutex_);
        chunks_.push_back(chunk);
    }

private:
    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> chunks_;
};

// The listener with its receive path fed directly and its sends captured.
class CapturingListener : public secure_transport::DtlsConnectionListener {
public:
    static std::shared_ptr<CapturingListener> Make(transport::ITransportLogger& logger,
                                                   secure_transport::DtlsListenerOptions options) {
        // The constructor is private, which std::make_shared could not call, so the object is
        // created with new. Every instance is thereby owned by a shared_ptr.
        return std::shared_ptr<CapturingListener>(new CapturingListener(logger, std::move(options)));
    }
    void Feed(const std::vector<std::uint8_t>& datagram, const asio::ip::udp::endpoint& from) {
        ProcessIncoming(transport::MessageReader::Get(datagram), from, transport::ConnectionId{from, 0});
    }
    // Replaces the network send. The destination is ignored, so replies to different peers end up
    // in one list, in the order they were queued.
    void QueueSend(const transport::ByteSpan& span, const asio::ip::udp::endpoint&) override {
        std::lock_guard lock(mutex);
        sent.push_back(span.ToArray());
    }
    std::vector<std::vector<std::uint8_t>> Take() {
        std::lock_guard lock(mutex);
        // Hands over the list and leaves an empty one, so each call returns only what was sent
        // since the one before.
        return std::exchange(sent, {});
    }

private:
    CapturingListener(transport::ITransportLogger& logger, secure_transport::DtlsListenerOptions options)
        : DtlsConnectionListener(1, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0), logger,
                                 transport::IPMode::IPv4, std::move(options),
                                 transport::NetworkThread::Shared()) {}
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> sent;
};

} // namespace secure_transport_test
