/*
 * Builds a UDP listener of a chosen kind on the IPv4 loopback address, so that a test can run the
 * same checks against both. The endpoint getter travels with the base pointer because
 * LocalEndPoint is called here on the concrete type.
 */
#pragma once

#include "transport/connection_listener.h"
#include "transport/network_thread.h"
#include "transport/threaded_listener.h"
#include "transport/transport_logger.h"
#include "transport/udp_connection_listener.h"

#include <asio/ip/udp.hpp>

#include <functional>
#include <memory>

namespace transport_test {

enum class ListenerKind { Asynchronous, Threaded };

// A listener of either kind on 127.0.0.1 (not started yet) and a way to read its bound endpoint.
struct LoopbackListener {
    std::shared_ptr<transport::ConnectionListener> listener;
    std::function<asio::ip::udp::endpoint()> localEndPoint;
};

inline LoopbackListener MakeLoopbackListener(ListenerKind kind,
                                             const std::shared_ptr<transport::NetworkThread>& thread) {
    // Port 0 lets the system pick a free port, so the real one must be read through localEndPoint.
    const asio::ip::udp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
    if (kind == ListenerKind::Asynchronous) {
        auto udp = transport::UdpConnectionListener::Create(any, transport::IPMode::IPv4,
                                                            transport::NullLogger::Instance(), thread);
        // The lambda holds its own shared_ptr, so the listener lives at least as long as the
        // getter.
        return {udp, [udp] { return udp->LocalEndPoint(); }};
    }
    auto threaded = transport::ThreadedUdpConnectionListener::Create(
        3, any, transport::NullLogger::Instance(), transport::IPMode::IPv4, thread);
    return {threaded, [threaded] { return threaded->LocalEndPoint(); }};
}

} // namespace transport_test
