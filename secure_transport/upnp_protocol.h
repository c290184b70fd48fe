#pragma once

#include <asio/ip/address.hpp>
#include <asio/ip/address_v4.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace secure_transport {

// A gateway answer or description that cannot be used: malformed XML, a SOAP fault, an HTTP error
// status, a transfer that failed. The message is what the mapper's error logs carry.
class UpnpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The SSDP search for root devices, exactly as gateways expect it: five CR LF lines and an empty one.
std::string BuildSearchRequest();

// The description URL of an SSDP reply from `source`, or none when the reply is not from a root
// device, has no "location:" header ended by CR, or names anything but an http:// URL whose host is
// `source` itself. A reply may thus only point at its own sender.
std::optional<std::string> ParseSearchReply(std::string_view reply, const asio::ip::address_v4& source);

// `reference` resolved against the absolute URL `base` by the rules of RFC 3986 (section 5.2), or
// none when `base` has no scheme.
std::optional<std::string> CombineUrl(std::string_view base, std::string_view reference);

// The control endpoint of a gateway's IP or PPP connection service.
struct GatewayService {
    std::string controlUrl;  // absolute
    std::string serviceType; // "WANIPConnection" or "WANPPPConnection"
};

// Reads a device description fetched from `descriptionUrl`. None when it is not an Internet gateway
// or offers neither connection service in version 1; UpnpError when it is not XML or its control URL
// cannot be resolved. The control URL is resolved against URLBase when the description has one.
std::optional<GatewayService> ParseDeviceDescription(std::string_view xml, std::string_view descriptionUrl);

// `text` with the five XML special characters written as entities, safe inside an element or an
// attribute value.
std::string XmlEscape(std::string_view text);

// The value of the SOAPACTION header, double quotes included.
std::string SoapAction(std::string_view serviceType, std::string_view action);

// The whole SOAP 1.1 envelope around one action body.
std::string BuildSoapEnvelope(std::string_view actionBody);

std::string AddPortMappingBody(std::string_view serviceType, std::uint16_t externalPort,
                               std::uint16_t internalPort, const asio::ip::address_v4& internalClient,
                               std::string_view description, std::uint32_t leaseDuration);
std::string DeletePortMappingBody(std::string_view serviceType, std::uint16_t externalPort);
std::string GetExternalIPAddressBody(std::string_view serviceType);

// Checks a gateway's answer to a SOAP request: an HTTP status outside 2xx, a body that is not XML, or
// a SOAP fault (whatever the status) raises UpnpError with the status and the gateway's error code
// and description where it gave them.
void CheckSoapResponse(long httpStatus, std::string_view body);

// The address in a GetExternalIPAddress answer; none when it is absent, empty or not an address.
std::optional<asio::ip::address> ParseExternalIPAddress(std::string_view body);

} // namespace secure_transport
