#pragma once

#include "transport/send_option.h"
#include "transport/spin_mutex.h"

#include <asio/ip/udp.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace transport {

class ConnectionStatistics;
class MessageReader;
class MessageWriter;
class TransportConnection;

enum class TransportConnectionState : std::uint8_t { NotConnected = 0, Connecting = 1, Connected = 2 };

enum class IPMode : std::uint8_t { IPv4 = 0, IPv6 = 1 };

enum class SendErrors : std::uint8_t { None = 0, Disconnected = 1, Unknown = 2 };

// Why the transport itself ended a connection.
enum class InternalErrors : std::uint8_t {
    SocketExceptionSend = 0,
    SocketExceptionReceive = 1,
    ReceivedZeroBytes = 2,
    PingsWithoutResponse = 3,
    ReliablePacketWithoutResponse = 4,
    ConnectionDisconnected = 5,
    DtlsNegotiationFailed = 6,
};

// The transport's own error: connect and listen failures reported to the caller.
class OrvaneException : public std::runtime_error {
public:
    explicit OrvaneException(const std::string& message) : std::runtime_error(message) {}
    OrvaneException(const std::string& message, std::exception_ptr inner)
        : std::runtime_error(message), inner_(std::move(inner)) {}
    const std::exception_ptr& Inner() const noexcept { return inner_; }

private:
    std::exception_ptr inner_;
};

// One received data datagram. `Message` is positioned at the first payload byte and belongs to the
// handler, which must recycle it.
struct DataReceivedEventArgs {
    TransportConnection* Connection = nullptr;
    MessageReader* Message = nullptr;
    transport::SendOption Option = transport::SendOption::None;
};

// `Message` is the payload of the peer's disconnect datagram, or null. It is readable only during
// the call; the transport recycles it afterwards.
struct DisconnectedEventArgs {
    std::string Reason;
    MessageReader* Message = nullptr;
};

using DataReceivedHandler = std::function<void(DataReceivedEventArgs)>;
using DisconnectedHandler = std::function<void(TransportConnection* sender, const DisconnectedEventArgs&)>;

// A list of callables that can be added to and removed from while it is being invoked on other
// threads: an invocation works on the snapshot it took.
template <class Callable> class HandlerList {
public:
    int Add(Callable callable) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<Entries>(current_ ? *current_ : Entries{});
        const int id = ++lastId_;
        next->emplace_back(id, std::move(callable));
        current_ = std::move(next);
        return id;
    }
    bool Remove(int id) {
        std::lock_guard lock(mutex_);
        if (!current_) {
            return false;
        }
        auto next = std::make_shared<Entries>(*current_);
        const auto before = next->size();
        std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
        const bool removed = next->size() != before;
        current_ = next->empty() ? nullptr : std::move(next);
        return removed;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        current_.reset();
    }
    bool Empty() const {
        std::lock_guard lock(mutex_);
        return !current_;
    }
    using Entries = std::vector<std::pair<int, Callable>>;
    using Snapshot = std::shared_ptr<const Entries>;

    // The callables as they are now; invoking it later reaches them even if the list was cleared.
    Snapshot Take() const {
        std::lock_guard lock(mutex_);
        return current_;
    }
    // Calls every callable; an error thrown by one is dropped and the next still runs.
    template <class... Args> void Invoke(Args&&... args) const {
        InvokeReporting([](const char*) {}, std::forward<Args>(args)...);
    }
    // As Invoke, and `onError` is given the text of each error a callable threw.
    template <class OnError, class... Args> void InvokeReporting(OnError&& onError, Args&&... args) const {
        InvokeSnapshot(Take(), onError, std::forward<Args>(args)...);
    }
    template <class OnError, class... Args>
    static void InvokeSnapshot(const Snapshot& snapshot, OnError&& onError, Args&&... args) {
        if (!snapshot) {
            return;
        }
        for (const auto& entry : *snapshot) {
            try {
                entry.second(args...);
            } catch (const std::exception& error) {
                onError(error.what());
            } catch (...) {
                onError("unknown error");
            }
        }
    }

private:
    mutable SpinThenBlockMutex mutex_;
    std::shared_ptr<const Entries> current_;
    int lastId_ = 0;
};

// Root of every connection: its state, the two events its user handles, and disposal. A connection
// is used once; after it ends it raises nothing more. Events may be raised on several threads at
// once, so handlers must be thread-safe.
class TransportConnection {
public:
    TransportConnection();
    virtual ~TransportConnection();
    TransportConnection(const TransportConnection&) = delete;
    TransportConnection& operator=(const TransportConnection&) = delete;

    // Several handlers may be added; each received reader is given to all of them, and exactly one of
    // them must recycle it.
    int AddDataReceivedHandler(DataReceivedHandler handler) { return dataReceived_.Add(std::move(handler)); }
    bool RemoveDataReceivedHandler(int id) { return dataReceived_.Remove(id); }
    int AddDisconnectedHandler(DisconnectedHandler handler) { return disconnected_.Add(std::move(handler)); }
    bool RemoveDisconnectedHandler(int id) { return disconnected_.Remove(id); }

    asio::ip::udp::endpoint EndPoint() const;
    void SetEndPoint(const asio::ip::udp::endpoint& endPoint);
    transport::IPMode IPMode() const { return ipMode_.load(); }
    void SetIPMode(transport::IPMode mode) { ipMode_.store(mode); }
    ConnectionStatistics& Statistics() { return *statistics_; }
    const ConnectionStatistics& Statistics() const { return *statistics_; }
    TransportConnectionState State() const { return state_.load(); }

    // When positive, outgoing datagrams leave this many ms late and each receive starts this late.
    std::atomic<int> TestLagMs{-1};
    // When positive, every received datagram whose counter value is a multiple of it is dropped.
    std::atomic<int> TestDropRate{0};

    virtual SendErrors Send(MessageWriter& writer) = 0;
    virtual void Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) = 0;
    virtual void ConnectAsync(const std::vector<std::uint8_t>& handshake) = 0;
    // Ends the connection; `writer`, when given, is an unreliable message sent with the disconnect.
    virtual void Disconnect(const std::string& reason, MessageWriter* writer = nullptr) = 0;

    void Dispose();
    bool IsDisposed() const { return disposed_.load(); }

protected:
    virtual void OnStateChanged(TransportConnectionState) {}
    void SetState(TransportConnectionState state);
    // Compare-and-set of the state without the change report; true when it was `expected`.
    bool ExchangeState(TransportConnectionState expected, TransportConnectionState desired);

    void InvokeDataReceived(MessageReader* reader, transport::SendOption option);
    void InvokeDisconnected(const std::string& reason, MessageReader* reader);
    // The disconnected handlers as they are now. A disconnect path takes them before it tries to win
    // the state change, so that a concurrent disposal by a losing path cannot make the owner miss
    // the event.
    HandlerList<DisconnectedHandler>::Snapshot DisconnectedHandlers() const { return disconnected_.Take(); }
    void InvokeDisconnected(const HandlerList<DisconnectedHandler>::Snapshot& handlers,
                            const std::string& reason, MessageReader* reader);
    // True once for the first call (the disposal that does the work).
    bool BeginDispose() { return !disposed_.exchange(true); }
    virtual void Dispose(bool disposing);
    // The next value of the test-drop counter (value before the increment).
    int NextDropCounter() { return dropCounter_.fetch_add(1); }

private:
    HandlerList<DataReceivedHandler> dataReceived_;
    HandlerList<DisconnectedHandler> disconnected_;
    mutable SpinThenBlockMutex endPointMutex_;
    asio::ip::udp::endpoint endPoint_;
    std::atomic<transport::IPMode> ipMode_{transport::IPMode::IPv4};
    std::unique_ptr<ConnectionStatistics> statistics_;
    std::atomic<TransportConnectionState> state_{TransportConnectionState::NotConnected};
    std::atomic<int> dropCounter_{0};
    std::atomic<bool> disposed_{false};
};

// What an IP connection adds: the three ways to end it and the internal-disconnect hook.
class NetworkConnection : public TransportConnection {
public:
    // Given the kind of failure, may return an unreliable writer (taken from the pool) whose payload
    // goes out with the disconnect datagram; the transport recycles it.
    using InternalDisconnectHook = std::function<MessageWriter*(InternalErrors)>;

    using TransportConnection::Dispose;
    void SetInternalDisconnectHook(InternalDisconnectHook hook);
    virtual float AveragePingMs() const { return 0.0F; }

    void Disconnect(const std::string& reason, MessageWriter* writer = nullptr) override;
    // The peer said goodbye; `reader` holds its disconnect payload and stays the caller's.
    void DisconnectRemote(const std::string& reason, MessageReader* reader);
    // The transport gave up on the connection.
    void DisconnectInternal(InternalErrors error, const std::string& reason);

    // The remote address as a 64-bit key (IPv4: the four bytes in network order in the low 32 bits,
    // packed little-endian; IPv6: the last 8 bytes read little-endian).
    std::uint64_t AddressKey() const;

protected:
    // True when this call moved the connection out of a live state and sent the disconnect datagram.
    virtual bool SendDisconnect(MessageWriter* writer) = 0;

private:
    std::mutex hookMutex_;
    InternalDisconnectHook internalDisconnectHook_;
};

// Numeric helpers shared by the connections.
struct NetMath {
    // The value truncated toward zero and clamped to [minimum, maximum]. Out-of-range values are
    // compared before the conversion (an out-of-range float-to-int conversion is undefined), so +inf
    // gives the maximum; NaN gives the minimum.
    static int Clamp(float value, int minimum, int maximum);
};

} // namespace transport
