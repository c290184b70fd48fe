#pragma once

#include "secure_transport/lan/broadcast_socket.h"
#include "transport/transport_logger.h"

#include <asio/ip/address.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace secure_transport {

enum class UpnpDiscoveryState { Discovering = 0, NotAvailable = 1, Available = 2 };

// Opens and closes UDP port mappings on the local network's Internet gateway (IGD version 1, IP or
// PPP connection service). The constructor sends one search to the active interface's directed
// broadcast address and reads replies on its own thread until a gateway's description has been read;
// a reply counts only when it points at its own sender. The operations block their caller while
// discovery runs, for at most six seconds from construction, and answer false or none at once after
// that when no gateway was found. Mappings made are left in place on Dispose.
//
// Everything runs in the network namespace of the thread that constructs the mapper and of the
// threads that call its operations (the gateway requests are made on the calling thread).
class UpnpPortMapper {
public:
    // Raises std::runtime_error when no interface can carry the search, std::system_error when the
    // socket cannot be set up or the search cannot be sent.
    explicit UpnpPortMapper(transport::ITransportLogger& logger);
    ~UpnpPortMapper();
    UpnpPortMapper(const UpnpPortMapper&) = delete;
    UpnpPortMapper& operator=(const UpnpPortMapper&) = delete;

    // An internal port of 0 stands for the external port. True only when the gateway accepted.
    bool AddPortMapping(std::uint16_t externalPort, std::string_view description, std::uint16_t internalPort,
                        std::uint32_t leaseDuration);
    bool DeletePortMapping(std::uint16_t externalPort);
    std::optional<asio::ip::address> GetExternalIPAddress();

    UpnpDiscoveryState State() const { return state_.load(); }

    // Stops listening and closes the socket; idempotent.
    void Dispose();

private:
    struct Service {
        std::string controlUrl;
        std::string serviceType;
    };

    bool WaitForDiscovery();
    bool OnReceive();
    bool ProcessDeviceDescription(const std::string& url);
    Service CurrentService();
    // The answer's body; raises UpnpError for a failed transfer, an HTTP error status or a SOAP fault.
    std::string SendSoapRequest(const Service& service, const std::string& actionBody,
                                std::string_view action);

    transport::ITransportLogger& logger_;
    std::mutex mutex_;
    std::condition_variable discoveryReady_;
    bool ready_ = false;
    std::string controlUrl_;
    std::string serviceType_;
    std::atomic<UpnpDiscoveryState> state_{UpnpDiscoveryState::Discovering};
    std::chrono::steady_clock::time_point discoveryDeadline_;
    std::atomic<bool> disposed_{false};
    BroadcastSocket socket_;
    std::vector<std::uint8_t> receiveBuffer_;
    std::unique_ptr<SocketReader> reader_;
};

} // namespace secure_transport
