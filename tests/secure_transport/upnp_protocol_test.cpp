/*
 * Runs the text side of a UPnP port mapping through its steps: the search datagram and its reply,
 * the resolving of control URLs, the search of a device description for a connection service, and
 * the SOAP bodies and answers. The functions under test take strings and return values, so nothing
 * here opens a socket. Input that is readable but unusable is expected to give std::nullopt, while
 * malformed descriptions and refused actions are expected to throw UpnpError. Most tests loop over
 * a table of named cases; the literals use addresses that agree with the sender or description URL
 * passed beside them.
 */
#include "secure_transport/upnp_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <future>
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

namespace secure_transport {
namespace {

using ::testing::HasSubstr;

const asio::ip::address_v4 kGateway = asio::ip::make_address_v4("10.200.0.1");

// The whole datagram is compared, so the header order, the missing space after ST:, MAN: and MX:,
// and the blank line that ends the request are all fixed by this test.
TEST(UpnpSearch, RequestIsTheFiveLinesGatewaysExpect) {
    EXPECT_EQ(BuildSearchRequest(),
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST:upnp:rootdevice\r\n"
              "MAN:\"ssdp:discover\"\r\nMX:3\r\n\r\n");
}

// An empty location means that the reply must be refused. The name is there for the failure
// message.
struct ReplyCase {
    const char* name;
    std::string reply;
    std::optional<std::string> location;
};

// A reply counts when it carries the root device marker or a UPnP/1.0 server line, and its
// LOCATION is an http URL whose host is the literal address the reply came from. The device
// chooses that URL, so tying it to the sender keeps a reply from pointing the client at some other
// host or scheme.
TEST(UpnpSearch, ReplyYieldsOnlyAnHttpLocationOnItsOwnSender) {
    // Ends after a complete header line, so a case can append its own headers directly. The two
    // cases that need a different marker spell out their status line themselves.
    const std::string root = "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n";
    const std::vector<ReplyCase> cases = {
        {"one space", root + "LOCATION: http://10.200.0.1:5000/rootDesc.xml\r\n\r\n",
         "http://10.200.0.1:5000/rootDesc.xml"},
        {"no space keeps the first character", root + "LOCATION:http://10.200.0.1:5000/rootDesc.xml\r\n\r\n",
         "http://10.200.0.1:5000/rootDesc.xml"},
        {"tab and spaces", root + "Location:\t  http://10.200.0.1/d.xml \r\n", "http://10.200.0.1/d.xml"},
        {"server marker only", "HTTP/1.1 200 OK\r\nSERVER: x UPnP/1.0 y\r\nlocation: http://10.200.0.1/d\r\n",
         "http://10.200.0.1/d"},
        {"not a root device", "HTTP/1.1 200 OK\r\nST: ssdp:all\r\nLOCATION: http://10.200.0.1/d\r\n",
         std::nullopt},
        {"no location", root + "\r\n", std::nullopt},
        {"location not ended by CR", root + "LOCATION: http://10.200.0.1/d", std::nullopt},
        {"another host", root + "LOCATION: http://10.200.0.9:5000/rootDesc.xml\r\n", std::nullopt},
        {"host name", root + "LOCATION: http://router.lan/rootDesc.xml\r\n", std::nullopt},
        {"user part hides the host", root + "LOCATION: http://10.200.0.1@10.200.0.9/d\r\n", std::nullopt},
        {"https", root + "LOCATION: https://10.200.0.1/d\r\n", std::nullopt},
        {"file", root + "LOCATION: file:///etc/passwd\r\n", std::nullopt},
        {"port out of range", root + "LOCATION: http://10.200.0.1:70000/d\r\n", std::nullopt},
        {"empty port", root + "LOCATION: http://10.200.0.1:/d\r\n", std::nullopt},
    };
    for (const ReplyCase& c : cases) {
        // The loop reports failures of different cases from the same source line, so the streamed
        // name is what tells them apart.
        EXPECT_EQ(ParseSearchReply(c.reply, kGateway), c.location) << c.name;
    }
}

TEST(UpnpUrl, CombineFollowsTheReferenceResolutionExamples) {
    // The normal and abnormal examples of RFC 3986 section 5.4.
    const std::string base = "http://a/b/c/d;p?q";
    // Dot segments count in the path but not after a ? or #: "g;x=1/../y" loses the whole segment
    // "g;x=1" and gives /b/c/y, while "g?y/../x" keeps its dots. "http:g" has a scheme of its own
    // and so stays as it is, even though the base has the same scheme. An empty reference gives
    // back the base with its query.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, expected] : cases) {
        // CombineUrl returns an optional. Comparing it with a plain string makes an empty result
        // an ordinary failure instead of a bad access.
        EXPECT_EQ(CombineUrl(base, reference), expected) << reference;
    }
}

TEST(UpnpUrl, ControlPathsOfGateways) {
    const std::string description = "http://10.200.0.1:5000/rootDesc.xml";
    EXPECT_EQ(CombineUrl(description, "/ctl/IPConn"), "http://10.200.0.1:5000/ctl/IPConn");
    EXPECT_EQ(CombineUrl(description, "/upnp/control.cgi"), "http://10.200.0.1:5000/upnp/control.cgi");
    // Without a leading slash the reference replaces the last segment of the base, here
    // rootDesc.xml, and keeps the directory before it.
    EXPECT_EQ(CombineUrl(description, "upnp/WANIPConn1"), "http://10.200.0.1:5000/upnp/WANIPConn1");
    // The base has no path at all, so a slash has to be supplied; plain joining would run the
    // reference into the port as "5000ctl".
    EXPECT_EQ(CombineUrl("http://10.200.0.1:5000", "ctl"), "http://10.200.0.1:5000/ctl");
    // A base without scheme and host leaves nothing to resolve against, so there is no result,
    // even for a reference that is an absolute path.
    EXPECT_EQ(CombineUrl("/rootDesc.xml", "/ctl"), std::nullopt);
}

// A gateway description in the shape gateways serve: the root device, then the WAN device and the
// WAN connection device two device lists down.
std::string Description(const std::string& deviceType, const std::vector<std::string>& serviceTypes,
                        const std::string& urlBase = "",
                        const std::string& rootOpen = "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">",
                        const std::string& p = "") {
    std::string services;
    for (const std::string& type : serviceTypes) {
        // The control path is the service type without its version: "WANIPConnection:1" gives
        // /ctl/WANIPConnection. The URL that comes back therefore shows which service the parser
        // picked.
        services += "<" + p + "service><" + p + "serviceType>urn:schemas-upnp-org:service:" + type + "</" +
                    p + "serviceType><" + p + "controlURL>/ctl/" + type.substr(0, type.find(':')) + "</" + p +
                    "controlURL></" + p + "service>";
    }
    // The element is left out entirely when no base is given, so that control URLs then resolve
    // against the address the description came from.
    std::string base = urlBase.empty() ? "" : "<" + p + "URLBase>" + urlBase + "</" + p + "URLBase>";
    // The closing root tag is built from the prefix p, so rootOpen must open the root with that
    // same prefix, or the document is not well formed. The services sit in the innermost of three
    // nested devices, which makes the parser search below the root device.
    return "<?xml version=\"1.0\"?>" + rootOpen + base + "<" + p + "device><" + p +
           "deviceType>urn:schemas-upnp-org:device:" + deviceType + "</" + p + "deviceType><" + p +
           "deviceList><" + p + "device><" + p + "deviceType>urn:schemas-upnp-org:device:WANDevice:1</" + p +
           "deviceType><" + p + "deviceList><" + p + "device><" + p +
           "deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</" + p + "deviceType><" + p +
           "serviceList>" + services + "</" + p + "serviceList></" + p + "device></" + p + "deviceList></" +
           p + "device></" + p + "deviceList></" + p + "device></" + p + "root>";
}

// An empty controlUrl means that no usable service may be found; serviceType is then not compared.
struct DescriptionCase {
    const char* name;
    std::string xml;
    std::optional<std::string> controlUrl;
    std::string serviceType;
};

TEST(UpnpDescription, FindsTheVersionOneConnectionService) {
    const std::string igd1 = "InternetGatewayDevice:1";
    // The PPP service is listed first in the preference case, so document order cannot explain why
    // the IP service wins. With URLBase the control path is absolute and replaces /base/, leaving
    // just the host and port 49152 of the base. The last two cases show that elements are matched
    // by namespace and not by spelling: the prefix d: is accepted, and the same names without a
    // namespace are not.
    const std::vector<DescriptionCase> cases = {
        {"IP connection", Description(igd1, {"WANIPConnection:1"}),
         "http://10.200.0.1:5000/ctl/WANIPConnection", "WANIPConnection"},
        {"PPP connection only", Description(igd1, {"WANPPPConnection:1"}),
         "http://10.200.0.1:5000/ctl/WANPPPConnection", "WANPPPConnection"},
        {"IP preferred over PPP", Description(igd1, {"WANPPPConnection:1", "WANIPConnection:1"}),
         "http://10.200.0.1:5000/ctl/WANIPConnection", "WANIPConnection"},
        {"version 2 only", Description("InternetGatewayDevice:2", {"WANIPConnection:2"}), std::nullopt, ""},
        {"not a gateway", Description("MediaServer:1", {"WANIPConnection:1"}), std::nullopt, ""},
        {"URLBase", Description(igd1, {"WANIPConnection:1"}, "http://10.200.0.1:49152/base/"),
         "http://10.200.0.1:49152/ctl/WANIPConnection", "WANIPConnection"},
        {"prefixed namespace",
         Description(igd1, {"WANIPConnection:1"}, "", "<d:root xmlns:d=\"urn:schemas-upnp-org:device-1-0\">",
                     "d:"),
         "http://10.200.0.1:5000/ctl/WANIPConnection", "WANIPConnection"},
        {"no namespace", Description(igd1, {"WANIPConnection:1"}, "", "<root>"), std::nullopt, ""},
    };
    for (const DescriptionCase& c : cases) {
        std::optional<GatewayService> service =
            ParseDeviceDescription(c.xml, "http://10.200.0.1:5000/rootDesc.xml");
        // This has to be an ASSERT: the comparisons below dereference the expected URL whenever a
        // service was found, which is valid only if both are present.
        ASSERT_EQ(service.has_value(), c.controlUrl.has_value()) << c.name;
        if (service) {
            EXPECT_EQ(service->controlUrl, *c.controlUrl) << c.name;
            EXPECT_EQ(service->serviceType, c.serviceType) << c.name;
        }
    }
}

// The services here stand directly under the device without a serviceList and must still be found.
// Where several could match, the position of the controlURL element decides, not the position of
// the service that holds it.
TEST(UpnpDescription, TheFirstControlUrlInDocumentOrderWins) {
    // Leaves root and device open. Each case adds its services, and the call in the loop appends
    // the two closing tags.
    const std::string open = "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>"
                             "urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>";
    const std::string ip = "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>";
    struct Case {
        const char* name;
        std::string services;
        const char* control;
    };
    // In the last case the xmlns on the first service also applies to its children, so its
    // serviceType and controlURL are foreign as well and the second service supplies the answer.
    const Case cases[] = {
        {"type after the control URL", "<service><controlURL>/a</controlURL>" + ip + "</service>",
         "http://10.0.0.1/a"},
        // The inner service's control URL comes before the outer one's in the document.
        {"nested",
         "<service>" + ip + "<service>" + ip + "<controlURL>/inner</controlURL></service>" +
             "<controlURL>/outer</controlURL></service>",
         "http://10.0.0.1/inner"},
        {"another namespace is another element",
         "<service xmlns=\"urn:other\">" + ip + "<controlURL>/other</controlURL></service><service>" + ip +
             "<controlURL>/mine</controlURL></service>",
         "http://10.0.0.1/mine"},
    };
    for (const auto& c : cases) {
        const auto service =
            ParseDeviceDescription(open + c.services + "</device></root>", "http://10.0.0.1/desc.xml");
        ASSERT_TRUE(service) << c.name;
        EXPECT_EQ(service->controlUrl, c.control) << c.name;
    }
}

TEST(UpnpDescription, DeeplyNestedServicesAreSearchedInOnePass) {
    // 104,000 nested services (eight times what fits the 256 KiB bound), the wanted one innermost.
    // Resolving each step's namespace through its ancestors took seconds at 13,000; the bound
    // below only ends a search that has gone wrong.
    constexpr int Depth = 104000;
    std::string xml = "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>"
                      "urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><serviceList>";
    for (int i = 0; i < Depth; ++i) {
        xml += "<service>";
    }
    // The outer services have no type or control URL of their own, so a result can come only from
    // the innermost level.
    xml += "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
           "<controlURL>/deep</controlURL>";
    for (int i = 0; i < Depth; ++i) {
        xml += "</service>";
    }
    xml += "</serviceList></device></root>";
    // Shared between the test and the thread, because the thread may outlive the test: after a
    // timeout the test returns, and a promise on its stack would be gone when the parse finally
    // stores its result.
    auto done = std::make_shared<std::promise<std::optional<GatewayService>>>();
    auto result = done->get_future();
    // The thread is detached and owns the document by move. Joining it, or using std::async, whose
    // future waits in its destructor, would hold the test until the parse ended and defeat the
    // time limit.
    std::thread([done, xml = std::move(xml)] {
        done->set_value(ParseDeviceDescription(xml, "http://10.0.0.1/desc.xml"));
    }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    const auto service = result.get();
    ASSERT_TRUE(service);
    EXPECT_EQ(service->controlUrl, "http://10.0.0.1/deep");
}

// Text that does not parse throws, which keeps it apart from a well-formed description without a
// matching service; that one gives std::nullopt.
TEST(UpnpDescription, MalformedXmlIsAnError) {
    EXPECT_THROW(ParseDeviceDescription("<root><device>", "http://10.200.0.1/d"), UpnpError);
    EXPECT_THROW(ParseDeviceDescription("", "http://10.200.0.1/d"), UpnpError);
}

TEST(UpnpSoap, AddPortMappingIsWellFormedAndCarriesTheDescriptionUnchanged) {
    // Holds the characters that XML treats specially, both kinds of quote, and the sequence that
    // would end a CDATA section early, so whichever way the text is escaped has to cope with all
    // of them.
    const std::string description = "Tom & Jerry's <b>\"room\"</b> ]]>";
    // One port is passed as 0 and is filled from the other: 40000 and 0 come out below as 40000
    // for both the external and the internal port.
    std::string envelope = BuildSoapEnvelope(AddPortMappingBody(
        "WANPPPConnection", 40000, 0, asio::ip::make_address_v4("10.200.0.20"), description, 3600));
    // The fixed head and tail are compared as text, but the body is read back through a parser, so
    // the test does not depend on how the description is escaped.
    EXPECT_TRUE(
        envelope.starts_with("<?xml version=\"1.0\"?><s:Envelope "
                             "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                             "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"));
    EXPECT_TRUE(envelope.ends_with("</s:Body></s:Envelope>"));

    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(envelope.c_str())) << envelope;
    // pugixml does not resolve namespaces. Elements are therefore looked up with their prefixes,
    // and the xmlns:u declaration is read as an ordinary attribute.
    pugi::xml_node action = document.child("s:Envelope").child("s:Body").child("u:AddPortMapping");
    ASSERT_TRUE(action);
    EXPECT_STREQ(action.attribute("xmlns:u").value(), "urn:schemas-upnp-org:service:WANPPPConnection:1");
    // A vector of pairs, not a map, so that order and repetition count too. The empty
    // NewRemoteHost must be present as an element and not left out.
    std::vector<std::pair<std::string, std::string>> children;
    for (pugi::xml_node child : action.children()) {
        children.emplace_back(child.name(), child.text().get());
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"NewRemoteHost", ""},
        {"NewExternalPort", "40000"},
        {"NewProtocol", "UDP"},
        {"NewInternalPort", "40000"},
        {"NewInternalClient", "10.200.0.20"},
        {"NewEnabled", "1"},
        {"NewPortMappingDescription", description},
        {"NewLeaseDuration", "3600"},
    };
    EXPECT_EQ(children, expected);
}

TEST(UpnpSoap, DeleteAndExternalAddressBodiesAndTheActionHeader) {
    // The mapping to delete is named by remote host, external port and protocol alone; the
    // internal client and port are not sent.
    EXPECT_EQ(
        DeletePortMappingBody("WANIPConnection", 40000),
        "<u:DeletePortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"><NewRemoteHost>"
        "</NewRemoteHost><NewExternalPort>40000</NewExternalPort><NewProtocol>UDP</NewProtocol>"
        "</u:DeletePortMapping>");
    EXPECT_EQ(GetExternalIPAddressBody("WANIPConnection"),
              "<u:GetExternalIPAddress xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
              "</u:GetExternalIPAddress>");
    // The double quotes belong to the header value itself, so the function has to return them.
    EXPECT_EQ(SoapAction("WANPPPConnection", "AddPortMapping"),
              "\"urn:schemas-upnp-org:service:WANPPPConnection:1#AddPortMapping\"");
}

// A complete refusal as a gateway sends it. It is checked with status 500 and with status 200, the
// latter to show that the body alone is enough to make a failure.
const std::string kFault718 =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault><faultcode>s:Client"
    "</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
    "xmlns=\"urn:schemas-upnp-org:control-1-0\">"
    "<errorCode>718</errorCode><errorDescription>ConflictInMappingEntry</errorDescription></UPnPError></"
    "detail>"
    "</s:Fault></s:Body></s:Envelope>\r\n";

// A success answer without any values. It doubles as a good body under a wrong status and as a
// well-formed answer that holds no address.
const std::string kAddAnswer =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:AddPortMappingResponse "
    "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"/></s:Body></s:Envelope>\r\n";

// The value goes in unescaped, so it must be text that is valid inside an element.
std::string ExternalAddressAnswer(const std::string& value) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<u:GetExternalIPAddressResponse xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
           "<NewExternalIPAddress>" +
           value + "</NewExternalIPAddress></u:GetExternalIPAddressResponse></s:Body></s:Envelope>";
}

// Success takes both a 200 status and a well-formed body without a fault. A redirect fails despite
// its good body, and the unclosed "<html>" fails despite its good status.
TEST(UpnpSoap, FaultsAndErrorStatusesAreFailures) {
    EXPECT_NO_THROW(CheckSoapResponse(200, kAddAnswer));
    try {
        CheckSoapResponse(500, kFault718);
        // Reached only if nothing was thrown. A try block is used because the message is
        // inspected: it has to carry the HTTP status as well as the UPnP code and its description.
        ADD_FAILURE() << "a refusal passed";
    } catch (const UpnpError& error) {
        EXPECT_THAT(error.what(), HasSubstr("500"));
        EXPECT_THAT(error.what(), HasSubstr("718 ConflictInMappingEntry"));
    }
    EXPECT_THROW(CheckSoapResponse(200, kFault718), UpnpError);
    EXPECT_THROW(CheckSoapResponse(404, ""), UpnpError);
    EXPECT_THROW(CheckSoapResponse(302, kAddAnswer), UpnpError);
    EXPECT_THROW(CheckSoapResponse(200, "<html>"), UpnpError);
}

// White space around the address is ignored. An empty, unreadable or absent address gives
// std::nullopt, and so does malformed XML, where ParseDeviceDescription would throw.
TEST(UpnpSoap, ExternalAddressIsReadOnlyWhenItIsOne) {
    EXPECT_EQ(ParseExternalIPAddress(ExternalAddressAnswer("10.200.1.1")),
              asio::ip::make_address("10.200.1.1"));
    EXPECT_EQ(ParseExternalIPAddress(ExternalAddressAnswer(" 10.200.1.1\n")),
              asio::ip::make_address("10.200.1.1"));
    EXPECT_EQ(ParseExternalIPAddress(ExternalAddressAnswer("")), std::nullopt);
    EXPECT_EQ(ParseExternalIPAddress(ExternalAddressAnswer("not an address")), std::nullopt);
    EXPECT_EQ(ParseExternalIPAddress(kAddAnswer), std::nullopt);
    EXPECT_EQ(ParseExternalIPAddress("<broken"), std::nullopt);
}

} // namespace
} // namespace secure_transport
