// Drives the parsers of what a LAN host or a gateway sends: SSDP replies, device descriptions, SOAP
// answers, and control URLs resolved against a description URL. Only UpnpError may escape; a reply
// may only ever yield an http:// location on its own sender.
#include "secure_transport/upnp_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace secure_transport;
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto source = asio::ip::make_address_v4("10.200.0.1");
    switch (data[0] % 5) {
    case 0: {
        std::optional<std::string> location = ParseSearchReply(input, source);
        Check(!location || (location->size() >= 17 && location->find("10.200.0.1") == 7));
        break;
    }
    case 1:
        try {
            std::optional<GatewayService> service =
                ParseDeviceDescription(input, "http://10.200.0.1:5000/d.xml");
            Check(!service || service->serviceType == "WANIPConnection" ||
                  service->serviceType == "WANPPPConnection");
        } catch (const UpnpError&) {
        }
        break;
    case 2:
        try {
            CheckSoapResponse(200, input);
        } catch (const UpnpError&) {
        }
        break;
    case 3:
        ParseExternalIPAddress(input);
        break;
    default: {
        std::optional<std::string> url = CombineUrl("http://10.200.0.1:5000/a/b/c.xml?q", input);
        Check(url.has_value());
        break;
    }
    }
    return 0;
}
