/*
 * Finds an Internet gateway by a broadcast search and sends it port mapping requests over SOAP.
 * The constructor starts a reader thread, whose replies lead through OnReceive to
 * ProcessDeviceDescription, which publishes the control URL and service type under mutex_. Each
 * operation first passes WaitForDiscovery, copies that pair with CurrentService and makes its
 * request on the calling thread, so mutex_ is not held during network traffic.
 */
#include "secure_transport/upnp_port_mapper.h"

#include "secure_transport/lan/network_interface_utility.h"
#include "secure_transport/upnp_http_client.h"
#include "secure_transport/upnp_protocol.h"
#include "transport/utf8_text.h"

#include <stdexcept>

namespace secure_transport {

namespace {

constexpr std::chrono::seconds kDiscoveryTime{6};
constexpr std::chrono::milliseconds kDiscoveryWaitSlice{1000};
constexpr std::uint16_t kSsdpPort = 1900;

} // namespace

UpnpPortMapper::UpnpPortMapper(transport::ITransportLogger& logger) : logger_(logger), receiveBuffer_(65535) {
    socket_.AllowAddressReuse();
    socket_.Bind(0);
    // The search goes to the directed broadcast address of the active interface, not to the SSDP
    // multicast group; without such an interface there is nowhere to search.
    std::optional<asio::ip::address_v4> target = NetworkInterfaceUtility::GetBroadcastAddress();
    if (!target) {
        throw std::runtime_error("no active IPv4 network interface to search for a UPnP gateway on");
    }

    try {
        // Listening starts before the search is sent, so a quick reply finds a reader. If it
        // cannot start, construction still goes on, and operations answer false or none once the
        // discovery time has run out.
        reader_ = std::make_unique<SocketReader>(socket_.NativeHandle(), [this] { return OnReceive(); });
    } catch (const std::exception& error) {
        logger_.WriteInfo(std::string("Exception listening for UPnP: ") + error.what());
    }

    discoveryDeadline_ = std::chrono::steady_clock::now() + kDiscoveryTime;
    state_ = UpnpDiscoveryState::Discovering;
    logger_.WriteInfo("Attempting UPnP discovery");
    std::string search = BuildSearchRequest();
    std::error_code error = socket_.SendTo(
        {reinterpret_cast<const std::uint8_t*>(search.data()), search.size()}, {*target, kSsdpPort});
    if (error) {
        throw std::system_error(error, "sending the UPnP search");
    }
}

UpnpPortMapper::~UpnpPortMapper() {
    Dispose();
}

void UpnpPortMapper::Dispose() {
    // The flag is set before the join: it also cancels the description fetch, which could
    // otherwise hold the join until its time limit. The socket closes last because the reader uses
    // it.
    if (disposed_.exchange(true)) {
        return;
    }
    reader_.reset(); // joins; a description being fetched is cancelled through disposed_
    socket_.Close();
}

// Returns true to keep listening and false to stop. A would-block error just means nothing to read
// yet, other errors end the reading, and a reply that yields no usable gateway leaves the reader
// waiting for another.
bool UpnpPortMapper::OnReceive() {
    BroadcastSocket::Datagram datagram = socket_.Receive(receiveBuffer_);
    if (datagram.error) {
        return datagram.error == std::errc::resource_unavailable_try_again;
    }
    std::string reply = transport::SanitizeUtf8({receiveBuffer_.data(), datagram.length});
    std::optional<std::string> url = ParseSearchReply(reply, datagram.sender.address().to_v4());
    return !(url && ProcessDeviceDescription(*url));
}

bool UpnpPortMapper::ProcessDeviceDescription(const std::string& url) {
    try {
        UpnpHttpClient http({}, &disposed_);
        HttpResponse description = http.Get(url);
        std::optional<GatewayService> service = ParseDeviceDescription(description.body, url);
        if (!service) {
            return false;
        }
        logger_.WriteInfo("UPnP service ready");
        {
            // The strings, state_ and ready_ change under one lock, so a caller that sees
            // Available gets the complete pair from CurrentService.
            std::lock_guard lock(mutex_);
            controlUrl_ = service->controlUrl;
            serviceType_ = service->serviceType;
            state_ = UpnpDiscoveryState::Available;
            ready_ = true;
        }
        discoveryReady_.notify_all();
        return true;
    } catch (const std::exception& error) {
        logger_.WriteError(std::string("Exception while parsing UPnP Service URL: ") + error.what());
        return false;
    }
}

// Answers at once from state_ when discovery is settled. Otherwise the deadline is tested between
// one-second slices: a call made 5.5 s after construction gives up at about 6.5 s. NotAvailable is
// set here alone, so State() keeps saying Discovering until some operation has waited past the
// deadline.
bool UpnpPortMapper::WaitForDiscovery() {
    switch (state_.load()) {
    case UpnpDiscoveryState::Available:
        return true;
    case UpnpDiscoveryState::NotAvailable:
        return false;
    case UpnpDiscoveryState::Discovering:
        break;
    }
    std::unique_lock lock(mutex_);
    while (true) {
        if (discoveryReady_.wait_for(lock, kDiscoveryWaitSlice, [this] { return ready_; })) {
            return true;
        }
        if (std::chrono::steady_clock::now() > discoveryDeadline_) {
            // mutex_ has been held since ready_ was last found false, so this cannot overwrite an
            // Available stored by the reader. A gateway that answers later still replaces it with
            // Available.
            state_ = UpnpDiscoveryState::NotAvailable;
            return false;
        }
    }
}

UpnpPortMapper::Service UpnpPortMapper::CurrentService() {
    std::lock_guard lock(mutex_);
    return {controlUrl_, serviceType_};
}

std::string UpnpPortMapper::SendSoapRequest(const Service& service, const std::string& actionBody,
                                            std::string_view action) {
    std::vector<std::string> headers = {"SOAPACTION: " + SoapAction(service.serviceType, action),
                                        "Content-Type: text/xml; charset=\"utf-8\""};
    // Post hands back error statuses too, so CheckSoapResponse sees a fault's body as well. This
    // client has no cancel flag; the default limits bound the request, 5 s in total.
    HttpResponse response = UpnpHttpClient().Post(service.controlUrl, headers, BuildSoapEnvelope(actionBody));
    CheckSoapResponse(response.status, response.body);
    return response.body;
}

bool UpnpPortMapper::AddPortMapping(std::uint16_t externalPort, std::string_view description,
                                    std::uint16_t internalPort, std::uint32_t leaseDuration) {
    if (!WaitForDiscovery()) {
        return false;
    }
    asio::ip::address_v4 mask;
    // Looked up for each mapping, so it follows a change of the machine's address since
    // construction.
    std::optional<asio::ip::address_v4> local = NetworkInterfaceUtility::GetLocalIPv4Address(mask);
    if (!local) {
        return false;
    }
    try {
        Service service = CurrentService();
        SendSoapRequest(service,
                        AddPortMappingBody(service.serviceType, externalPort, internalPort, *local,
                                           description, leaseDuration),
                        "AddPortMapping");
        logger_.WriteInfo("Sent UPnP port forward request.");
        return true;
    } catch (const std::exception& error) {
        logger_.WriteError(std::string("UPnP port forward failed: ") + error.what());
        return false;
    }
}

bool UpnpPortMapper::DeletePortMapping(std::uint16_t externalPort) {
    if (!WaitForDiscovery()) {
        return false;
    }
    try {
        Service service = CurrentService();
        SendSoapRequest(service, DeletePortMappingBody(service.serviceType, externalPort),
                        "DeletePortMapping");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<asio::ip::address> UpnpPortMapper::GetExternalIPAddress() {
    if (!WaitForDiscovery()) {
        return std::nullopt;
    }
    // An exception from the request or from reading its answer becomes none and is not logged,
    // unlike in AddPortMapping.
    try {
        Service service = CurrentService();
        return ParseExternalIPAddress(
            SendSoapRequest(service, GetExternalIPAddressBody(service.serviceType), "GetExternalIPAddress"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace secure_transport
