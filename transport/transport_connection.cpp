/*
 * Holds the shared state of a connection and the paths that end it. Disconnect, DisconnectRemote
 * and DisconnectInternal meet in the virtual SendDisconnect, whose result decides which call
 * raises the disconnected event. The handlers are captured before that call and disposal follows
 * it, because disposal empties both handler lists. Received readers travel through
 * InvokeDataReceived to the handlers, which then own them.
 */
#include "transport/transport_connection.h"

#include "transport/connection_statistics.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <algorithm>
#include <cmath>

namespace transport {

TransportConnection::TransportConnection() : statistics_(std::make_unique<ConnectionStatistics>()) {}

// Defined here because the header only forward-declares ConnectionStatistics, and unique_ptr needs
// the complete type to delete it.
TransportConnection::~TransportConnection() = default;

asio::ip::udp::endpoint TransportConnection::EndPoint() const {
    std::lock_guard lock(endPointMutex_);
    return endPoint_;
}

void TransportConnection::SetEndPoint(const asio::ip::udp::endpoint& endPoint) {
    std::lock_guard lock(endPointMutex_);
    endPoint_ = endPoint;
}

void TransportConnection::SetState(TransportConnectionState state) {
    state_.store(state);
    // Runs after the store, so an override that reads State() sees the new value unless another
    // thread has changed it since.
    OnStateChanged(state);
}

bool TransportConnection::ExchangeState(TransportConnectionState expected, TransportConnectionState desired) {
    return state_.compare_exchange_strong(expected, desired);
}

void TransportConnection::InvokeDataReceived(MessageReader* reader, transport::SendOption option) {
    if (dataReceived_.Empty()) {
        // With no handler nobody else would recycle the reader, so it goes back here.
        reader->Recycle();
        return;
    }
    dataReceived_.Invoke(DataReceivedEventArgs{this, reader, option});
}

void TransportConnection::InvokeDisconnected(const std::string& reason, MessageReader* reader) {
    InvokeDisconnected(disconnected_.Take(), reason, reader);
}

void TransportConnection::InvokeDisconnected(const HandlerList<DisconnectedHandler>::Snapshot& handlers,
                                             const std::string& reason, MessageReader* reader) {
    HandlerList<DisconnectedHandler>::InvokeSnapshot(
        handlers, [](const char*) {}, static_cast<TransportConnection*>(this),
        DisconnectedEventArgs{reason, reader});
}

void TransportConnection::Dispose() {
    if (BeginDispose()) {
        Dispose(true);
    }
}

void TransportConnection::Dispose(bool disposing) {
    if (disposing) {
        dataReceived_.Clear();
        disconnected_.Clear();
    }
}

void NetworkConnection::SetInternalDisconnectHook(InternalDisconnectHook hook) {
    std::lock_guard lock(hookMutex_);
    internalDisconnectHook_ = std::move(hook);
}

void NetworkConnection::Disconnect(const std::string& reason, MessageWriter* writer) {
    const auto handlers = DisconnectedHandlers();
    if (SendDisconnect(writer)) {
        InvokeDisconnected(handlers, reason, nullptr);
    }
    // Runs even when SendDisconnect returned false, so a call that raises no event still disposes
    // the connection.
    Dispose();
}

void NetworkConnection::DisconnectRemote(const std::string& reason, MessageReader* reader) {
    const auto handlers = DisconnectedHandlers();
    if (SendDisconnect(nullptr)) {
        InvokeDisconnected(handlers, reason, reader);
    }
    Dispose();
}

void NetworkConnection::DisconnectInternal(InternalErrors error, const std::string& reason) {
    InternalDisconnectHook hook;
    {
        // The hook is copied under the lock and called outside it, so a hook that calls
        // SetInternalDisconnectHook does not deadlock.
        std::lock_guard lock(hookMutex_);
        hook = internalDisconnectHook_;
    }
    MessageWriter* writer = nullptr;
    if (hook) {
        try {
            writer = hook(error);
        } catch (...) {
            writer = nullptr;
        }
    }
    if (writer == nullptr) {
        Disconnect(reason, nullptr);
        return;
    }
    // A writer the connection cannot send (a reliable one) must not keep the connection from ending:
    // it ends without the payload instead.
    bool sent = false;
    try {
        Disconnect(reason, writer);
        sent = true;
    } catch (...) {
    }
    try {
        writer->Recycle();
    } catch (...) {
    }
    // A throw from SendDisconnect skips the Dispose inside Disconnect, so this second call,
    // without the writer, is what finishes the ending.
    if (!sent) {
        Disconnect(reason, nullptr);
    }
}

std::uint64_t NetworkConnection::AddressKey() const {
    const auto address = EndPoint().address();
    std::uint64_t key = 0;
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        for (int i = 3; i >= 0; --i) {
            key = (key << 8) | bytes[static_cast<std::size_t>(i)];
        }
        return key;
    }
    const auto bytes = address.to_v6().to_bytes();
    // Bytes 0 to 7 are ignored, so addresses differing only there share a key; ::1 gives
    // 0x0100000000000000.
    for (int i = 15; i >= 8; --i) {
        key = (key << 8) | bytes[static_cast<std::size_t>(i)];
    }
    return key;
}

int NetMath::Clamp(float value, int minimum, int maximum) {
    // NaN fails every ordered comparison and would otherwise reach the integer conversion. Within
    // 0 to 10, 7.9 gives 7 and 12.5 gives 10.
    if (std::isnan(value) || value <= static_cast<float>(minimum)) {
        return minimum;
    }
    if (value >= static_cast<float>(maximum)) {
        return maximum;
    }
    return std::clamp(static_cast<int>(value), minimum, maximum);
}

} // namespace transport
