#pragma once

#include "transport/connection_statistics.h"
#include "transport/send_option.h"
#include "transport/transport_connection.h"

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace transport {

class MessageReader;
class UdpConnection;

// A new peer: `HandshakeData` holds the handshake bytes of its hello and is readable only during the
// call (the transport recycles it); `Connection` is the new server connection.
struct NewConnectionEventArgs {
    MessageReader* HandshakeData = nullptr;
    std::shared_ptr<UdpConnection> Connection;
};

using NewConnectionHandler = std::function<void(const NewConnectionEventArgs&)>;
using InternalErrorHandler = std::function<void(InternalErrors)>;

// Decides on a hello from an unknown endpoint. `datagram` is exactly the bytes received. Returning
// false refuses the peer; a non-empty `response` is then sent back to it.
using AcceptConnectionCheck =
    std::function<bool(const asio::ip::udp::endpoint& endPoint, std::span<const std::uint8_t> datagram,
                       std::vector<std::uint8_t>& response)>;

// A hash of a UDP endpoint (address and port), for maps of peers.
struct EndPointHash {
    std::size_t operator()(const asio::ip::udp::endpoint& endPoint) const {
        const auto& address = endPoint.address();
        std::size_t hash = std::hash<unsigned short>()(endPoint.port());
        if (address.is_v4()) {
            hash ^= std::hash<std::uint32_t>()(address.to_v4().to_uint()) * 31U;
        } else {
            for (auto byte : address.to_v6().to_bytes()) {
                hash = hash * 131U + byte;
            }
        }
        return hash;
    }
};

// The mean round trip of the connections in a map of connections (NaN when there are none).
template <class ConnectionMap> double MeanAveragePing(const ConnectionMap& connections) {
    if (connections.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double sum = 0;
    for (const auto& entry : connections) {
        sum += entry.second->AveragePingMs();
    }
    return sum / static_cast<double>(connections.size());
}

// Root of every listener: accept rules, the new-connection and internal-error events, statistics.
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;
    ConnectionListener() = default;
    ConnectionListener(const ConnectionListener&) = delete;
    ConnectionListener& operator=(const ConnectionListener&) = delete;

    int AddNewConnectionHandler(NewConnectionHandler handler) {
        return newConnection_.Add(std::move(handler));
    }
    bool RemoveNewConnectionHandler(int id) { return newConnection_.Remove(id); }
    int AddInternalErrorHandler(InternalErrorHandler handler) {
        return internalError_.Add(std::move(handler));
    }

    void SetAcceptConnection(AcceptConnectionCheck check) {
        std::lock_guard lock(acceptMutex_);
        acceptConnection_ = std::move(check);
    }
    AcceptConnectionCheck AcceptConnection() const {
        std::lock_guard lock(acceptMutex_);
        return acceptConnection_;
    }

    ListenerStatistics& Statistics() { return statistics_; }

    virtual double AveragePing() const = 0;
    virtual int ConnectionCount() const = 0;
    virtual int SendQueueLength() const = 0;
    virtual int ReceiveQueueLength() const = 0;
    virtual void Start() = 0;

    void Dispose() {
        if (!disposed_.exchange(true)) {
            Dispose(true);
        }
    }
    bool IsDisposed() const { return disposed_.load(); }

protected:
    void InvokeNewConnection(MessageReader* handshake, std::shared_ptr<UdpConnection> connection,
                             const std::function<void(const char*)>& onError = {}) {
        newConnection_.InvokeReporting(
            [&onError](const char* text) {
                if (onError) {
                    onError(text);
                }
            },
            NewConnectionEventArgs{handshake, std::move(connection)});
    }
    void InvokeInternalError(InternalErrors error) { internalError_.Invoke(error); }
    // The accept rule for a datagram of `n` bytes from an endpoint without a connection: only a whole
    // hello, and only one the accept check (when there is one) lets in. A check that throws refuses;
    // a refusal's non-empty response goes to `sendResponse`. Listeners call it under their
    // new-connection lock, after looking the sender up a second time, so a refusal never reaches a
    // peer that another thread has just let in; the check may still query the listener (its
    // connection count, say), since lookups do not take that lock.
    template <class SendResponse>
    bool AcceptsHello(const asio::ip::udp::endpoint& sender, const std::uint8_t* datagram, int n,
                      SendResponse&& sendResponse) const {
        if (n < 4 || datagram[0] != static_cast<std::uint8_t>(UdpSendOption::Hello)) {
            return false;
        }
        const auto accept = AcceptConnection();
        if (!accept) {
            return true;
        }
        std::vector<std::uint8_t> response;
        bool accepted = false;
        try {
            accepted = accept(sender, std::span<const std::uint8_t>(datagram, static_cast<std::size_t>(n)),
                              response);
        } catch (...) {
            response.clear();
        }
        if (!accepted && !response.empty()) {
            sendResponse(std::move(response));
        }
        return accepted;
    }
    virtual void Dispose(bool disposing) {
        if (disposing) {
            newConnection_.Clear();
            internalError_.Clear();
        }
    }

private:
    HandlerList<NewConnectionHandler> newConnection_;
    HandlerList<InternalErrorHandler> internalError_;
    mutable std::mutex acceptMutex_;
    AcceptConnectionCheck acceptConnection_;
    ListenerStatistics statistics_;
    std::atomic<bool> disposed_{false};
};

// A listener bound to a local IP endpoint.
class NetworkConnectionListener : public ConnectionListener {
public:
    asio::ip::udp::endpoint EndPoint() const { return endPoint_; }
    transport::IPMode IPMode() const { return ipMode_; }

protected:
    NetworkConnectionListener(const asio::ip::udp::endpoint& endPoint, transport::IPMode mode)
        : endPoint_(endPoint), ipMode_(mode) {}

private:
    const asio::ip::udp::endpoint endPoint_;
    const transport::IPMode ipMode_;
};

} // namespace transport
