// The port mapper against a real gateway daemon. Each test builds its own small network of
// namespaces:
//
//   host (10.200.0.20) --lan0-- gateway (10.200.0.1 | 10.200.1.1) --ext0-- wan (10.200.1.2)
//   second host (10.200.2.20) --lan1-- gateway (10.200.2.1)              (refusal case only)
//
// The daemon refuses to map ports behind an external address that is not public unless a STUN
// server vouches for it; the test's own STUN responder in "wan" reports the gateway's private
// external address back, so no public address is ever configured and nothing leaves the machine.

#include "secure_transport/lan/broadcast_socket.h"
#include "secure_transport/upnp_http_client.h"
#include "secure_transport/upnp_port_mapper.h"
#include "secure_transport/upnp_protocol.h"
#include "tests/secure_transport/lan_namespace.h"
#include "tests/secure_transport/upnp_test_http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace secure_transport {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::NamespaceProcess;
using testing::NamespaceSupportProblem;
using ::testing::Not;
using testing::RunProgram;
using testing::ScriptedHttpServer;
using testing::TempDirectory;
using testing::TestNamespace;

// Gathers every message as one "level: text" line, so tests can match level and text together, as
// in "error: UPnP port forward failed: ". The mutex guards lines_ on both the writing and the
// reading side, so messages may come from any thread.
class CapturingLogger : public transport::ITransportLogger {
public:
    void WriteVerbose(std::string_view message) override { Add("verbose", message); }
    void WriteError(std::string_view message) override { Add("error", message); }
    void WriteWarning(std::string_view message) override { Add("warning", message); }
    void WriteInfo(std::string_view message) override { Add("info", message); }
    // Returns a copy made under the lock. The caller can walk it without holding the mutex, and
    // later messages do not change it.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void Add(const char* level, std::string_view message) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(level) + ": " + std::string(message));
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Answers STUN binding requests with the address they came from, in the namespace it was made in.
class StunResponder {
public:
    // A Linux socket stays in the network namespace it was created in. Only creating and binding
    // it must therefore happen inside Enter; the reader can be made outside and still receives the
    // traffic of ns.
    explicit StunResponder(const TestNamespace& ns) {
        ns.Enter([&] {
            socket_ = std::make_unique<BroadcastSocket>();
            socket_->Bind(3478);
        });
        reader_ = std::make_unique<SocketReader>(socket_->NativeHandle(), [this] { return Answer(); });
    }

private:
    // Handles one datagram and returns true on each path, including for datagrams it ignores. The
    // buffer is local, and the answer is built from it and sent before the method returns.
    bool Answer() {
        std::uint8_t request[1500];
        BroadcastSocket::Datagram datagram = socket_->Receive(request);
        // A STUN header is 20 bytes and a binding request has type 0x0001. The length is tested
        // before any byte is looked at, and the copy of bytes 4 to 19 below relies on it as well.
        if (datagram.error || datagram.length < 20 || request[0] != 0x00 || request[1] != 0x01) {
            return true;
        }
        std::uint32_t address = datagram.sender.address().to_v4().to_uint();
        std::uint16_t port = datagram.sender.port();
        // Type 0x0101 is the binding success response. The length field leaves out the 20-byte
        // header and counts only the two attributes below: 2 * 12 = 24. Adding or dropping an
        // attribute means changing this number too.
        std::vector<std::uint8_t> answer = {0x01, 0x01, 0x00, 24};
        answer.insert(answer.end(), request + 4, request + 20); // magic cookie and transaction id
        // Appends one 12-byte attribute in network byte order: type, value length 8, a zero byte,
        // family 1 for IPv4, port and address. The 8 does not count the four bytes of type and
        // length.
        auto attribute = [&](std::uint16_t type, std::uint16_t p, std::uint32_t a) {
            std::uint8_t bytes[12] = {static_cast<std::uint8_t>(type >> 8),
                                      static_cast<std::uint8_t>(type),
                                      0,
                                      8,
                                      0,
                                      1,
                                      static_cast<std::uint8_t>(p >> 8),
                                      static_cast<std::uint8_t>(p),
                                      static_cast<std::uint8_t>(a >> 24),
                                      static_cast<std::uint8_t>(a >> 16),
                                      static_cast<std::uint8_t>(a >> 8),
                                      static_cast<std::uint8_t>(a)};
            answer.insert(answer.end(), bytes, bytes + 12);
        };
        attribute(0x0001, port, address);
        attribute(0x0020, port ^ 0x2112, address ^ 0x2112A442u);
        socket_->SendTo(answer, datagram.sender);
        return true;
    }

    // The reader's callback uses socket_, so socket_ is declared first: members are destroyed in
    // reverse order and the reader goes before the socket it reads from.
    std::unique_ptr<BroadcastSocket> socket_;
    std::unique_ptr<SocketReader> reader_;
};

struct GatewayOptions {
    bool reportVersionOne = true; // false: the daemon's own default, a version 2 device only
    // Adds the lan1 link and makes the daemon listen there too, so that a client with a different
    // address can compete for a port.
    bool secondHost = false;
};

class UpnpGateway : public ::testing::Test {
protected:
    // Builds only the host and gateway namespaces and the link between them, which is enough for
    // the tests that run no daemon. StartGateway adds the wan side. A skip here keeps the test
    // body from running at all.
    void SetUp() override {
        if (std::string problem = NamespaceSupportProblem(); !problem.empty()) {
            GTEST_SKIP() << problem;
        }
        host_ = std::make_unique<TestNamespace>("host");
        gateway_ = std::make_unique<TestNamespace>("gw");
        testing::Link(*gateway_, "lan0", "10.200.0.1/24", *host_, "lan0", "10.200.0.20/24");
    }

    void TearDown() override {
        // The daemon's output is printed only for a failed test, and only if a daemon was created;
        // tests without one leave daemon_ null.
        if (HasFailure() && daemon_) {
            std::cout << "gateway output:\n" << daemon_->Output() << std::endl;
        }
    }

    // Starts the daemon on the gateway namespace and waits until it answers a search.
    void StartGateway(GatewayOptions options) {
        // For the daemon any result that is not negative will do, while nft has to return 0.
        // GTEST_SKIP returns from this method only, which is why each caller checks IsSkipped()
        // before going on.
        if (RunProgram({"miniupnpd", "--version"}) < 0 || RunProgram({"nft", "--version"}) != 0) {
            GTEST_SKIP() << "needs miniupnpd and nft (scripts/install-deps.sh installs miniupnpd-nftables)";
        }
        wan_ = std::make_unique<TestNamespace>("wan");
        testing::Link(*gateway_, "ext0", "10.200.1.1/24", *wan_, "ext0", "10.200.1.2/24");
        if (options.secondHost) {
            secondHost_ = std::make_unique<TestNamespace>("host2");
            testing::Link(*gateway_, "lan1", "10.200.2.1/24", *secondHost_, "lan0", "10.200.2.20/24");
        }
        stun_ = std::make_unique<StunResponder>(*wan_);

        // The table and chain names here must agree with the upnp_* settings in the configuration
        // below, since the daemon puts its rules into those chains. They start empty, so whatever
        // NatRules() later finds in prerouting_miniupnpd was added after this step. The stream is
        // a temporary that closes at the end of the statement, so nft reads a complete file.
        const auto rules = files_.Path() / "rules.nft";
        std::ofstream(rules)
            << "table inet filter {\n"
               "  chain forward { type filter hook forward priority 0; policy drop; jump miniupnpd; }\n"
               "  chain miniupnpd { }\n"
               "  chain prerouting { type nat hook prerouting priority -100; policy accept;"
               " jump prerouting_miniupnpd; }\n"
               "  chain postrouting { type nat hook postrouting priority 100; policy accept;"
               " jump postrouting_miniupnpd; }\n"
               "  chain prerouting_miniupnpd { }\n"
               "  chain postrouting_miniupnpd { }\n"
               "}\n";
        std::string output;
        ASSERT_EQ(gateway_->Exec({"nft", "-f", rules.string()}, &output), 0) << output;

        const auto config = files_.Path() / "gateway.conf";
        std::ofstream(config) << "ext_ifname=ext0\n"
                                 "listening_ip=lan0\n"
                              << (options.secondHost ? "listening_ip=lan1\n" : "")
                              << "http_port=5000\n"
                                 "enable_natpmp=no\n"
                                 "enable_upnp=yes\n"
                                 "secure_mode=yes\n"
                                 "system_uptime=yes\n"
                              << "force_igd_desc_v1=" << (options.reportVersionOne ? "yes" : "no") << "\n"
                              << "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
                                 "ext_perform_stun=yes\n"
                                 "ext_stun_host=10.200.1.2\n"
                                 "ext_stun_port=3478\n"
                                 "lease_file="
                              << (files_.Path() / "leases").string()
                              << "\n"
                                 "upnp_table_name=filter\n"
                                 "upnp_nat_table_name=filter\n"
                                 "upnp_forward_chain=miniupnpd\n"
                                 "upnp_nat_chain=prerouting_miniupnpd\n"
                                 "upnp_nat_postrouting_chain=postrouting_miniupnpd\n"
                                 "allow 1024-65535 10.200.0.0/16 1024-65535\n"
                                 "deny 0-65535 0.0.0.0/0 0-65535\n";
        // With -d the daemon stays in the foreground, so the process held here is the daemon
        // itself and Alive() and Output() speak about it.
        daemon_ = std::make_unique<NamespaceProcess>(
            *gateway_,
            std::vector<std::string>{"miniupnpd", "-f", config.string(), "-d", "-P",
                                     (files_.Path() / "gateway.pid").string()},
            files_.Path() / "gateway.log");
        ASSERT_TRUE(GatewayAnswersSearch()) << "the gateway never answered a search";
    }

    // Our own search, repeated until the daemon's answer shows that it is ready.
    bool GatewayAnswersSearch() {
        bool answered = false;
        host_->Enter([&] {
            BroadcastSocket probe;
            probe.Bind(0);
            std::string search = BuildSearchRequest();
            std::uint8_t buffer[2048];
            // Ends at the first answer, after eight seconds, or as soon as the daemon has exited,
            // so a daemon that rejects its configuration fails the test without the full wait. The
            // search is sent again on each round because one sent before the daemon listens is
            // simply lost.
            for (auto giveUp = std::chrono::steady_clock::now() + 8s;
                 !answered && std::chrono::steady_clock::now() < giveUp && daemon_->Alive();) {
                probe.SendTo({reinterpret_cast<const std::uint8_t*>(search.data()), search.size()},
                             {asio::ip::make_address_v4("10.200.0.255"), 1900});
                pollfd ready{probe.NativeHandle(), POLLIN, 0};
                // The poll waits at most 100 ms, which also sets the pace of the repeats, and
                // Receive is called only once something is there to read. Any datagram received
                // without an error counts; its content is not examined.
                answered = poll(&ready, 1, 100) > 0 && !probe.Receive(buffer).error;
            }
        });
        return answered;
    }

    // Lists the chain the daemon writes its port redirections to. Tests compare against this to
    // see what the gateway really does with a port, independently of what the mapper returned or
    // logged.
    std::string NatRules() {
        std::string output;
        gateway_->Exec({"nft", "list", "chain", "inet", "filter", "prerouting_miniupnpd"}, &output);
        return output;
    }

    // The gateway's own record of a mapping, asked with a request the mapper never makes.
    std::string MappedDescription(std::uint16_t externalPort) {
        std::string description;
        host_->Enter([&] {
            // The empty NewRemoteHost stands for any remote host. Together with the external port
            // and the protocol it identifies the mapping, so the protocol here has to be the UDP
            // that the mapper asks for.
            std::string body = "<u:GetSpecificPortMappingEntry "
                               "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"><NewRemoteHost>"
                               "</NewRemoteHost><NewExternalPort>" +
                               std::to_string(externalPort) +
                               "</NewExternalPort><NewProtocol>UDP</NewProtocol>"
                               "</u:GetSpecificPortMappingEntry>";
            HttpResponse answer = UpnpHttpClient().Post(
                "http://10.200.0.1:5000/ctl/IPConn",
                {"SOAPACTION: " + SoapAction("WANIPConnection", "GetSpecificPortMappingEntry"),
                 "Content-Type: text/xml; charset=\"utf-8\""},
                BuildSoapEnvelope(body));
            pugi::xml_document document;
            // A status other than 200 or a body that does not parse leaves the description empty,
            // and so does a missing element, since pugixml gives an empty text for a null node.
            // Parsing also resolves entities, so "&amp;" in the answer comes back as "&" and can
            // be compared with the original string.
            if (answer.status == 200 && document.load_string(answer.body.c_str())) {
                description = document.select_node("//NewPortMappingDescription").node().text().get();
            }
        });
        return description;
    }

    // Declared first and so destroyed last: the directory holds the configuration, lease and log
    // files and outlives the daemon using them. daemon_ is declared last and goes first, before
    // the STUN responder and the namespaces.
    TempDirectory files_;
    std::unique_ptr<TestNamespace> host_;
    std::unique_ptr<TestNamespace> gateway_;
    std::unique_ptr<TestNamespace> wan_;
    std::unique_ptr<TestNamespace> secondHost_;
    std::unique_ptr<StunResponder> stun_;
    std::unique_ptr<NamespaceProcess> daemon_;
};

TEST_F(UpnpGateway, MapsReadsTheExternalAddressAndUnmaps) {
    ASSERT_NO_FATAL_FAILURE(StartGateway({}));
    if (IsSkipped()) {
        return;
    }
    CapturingLogger logger;
    // Contains the characters that XML treats specially. Pasted unescaped into the SOAP body, "&"
    // and "<" would make the request malformed.
    const std::string description = "Tom & Jerry's <lobby>";
    host_->Enter([&] {
        UpnpPortMapper mapper(logger);
        EXPECT_TRUE(mapper.AddPortMapping(40000, description, 0, 3600));
        EXPECT_EQ(mapper.State(), UpnpDiscoveryState::Available);
        // This is the ext0 address. It is private, and the daemon works with it only because the
        // STUN responder reported the same address back.
        EXPECT_EQ(mapper.GetExternalIPAddress(), asio::ip::make_address("10.200.1.1"));
    });
    EXPECT_THAT(NatRules(), HasSubstr("dport 40000 dnat ip to 10.200.0.20:40000"));
    EXPECT_EQ(MappedDescription(40000), description) << "the description was not carried as text";

    // A fresh mapper that has added nothing itself. It has to discover the gateway again, and
    // deletes by port alone. The first mapper is already gone when the rule is checked above, so
    // destroying a mapper must not remove its mapping.
    host_->Enter([&] {
        UpnpPortMapper mapper(logger);
        EXPECT_TRUE(mapper.DeletePortMapping(40000));
    });
    EXPECT_THAT(NatRules(), Not(HasSubstr("40000")));
    EXPECT_THAT(logger.Lines(),
                ::testing::IsSupersetOf({"info: Attempting UPnP discovery", "info: UPnP service ready",
                                         "info: Sent UPnP port forward request."}));
    // The superset match above tolerates extra lines, so errors are ruled out separately here.
    // Verbose and warning lines remain allowed.
    for (const std::string& line : logger.Lines()) {
        EXPECT_THAT(line, Not(::testing::StartsWith("error"))) << line;
    }
}

TEST_F(UpnpGateway, MappingHeldByAnotherClientIsRefusedAndReportedAsFailure) {
    ASSERT_NO_FATAL_FAILURE(StartGateway({.reportVersionOne = true, .secondHost = true}));
    if (IsSkipped()) {
        return;
    }
    CapturingLogger otherLog;
    secondHost_->Enter([&] {
        UpnpPortMapper other(otherLog);
        ASSERT_TRUE(other.AddPortMapping(40001, "first", 0, 3600));
    });
    CapturingLogger logger;
    host_->Enter([&] {
        UpnpPortMapper mapper(logger);
        EXPECT_FALSE(mapper.AddPortMapping(40001, "second", 0, 3600));
        // A refused mapping is not a failed discovery: the gateway was found and stays usable for
        // other requests.
        EXPECT_EQ(mapper.State(), UpnpDiscoveryState::Available);
    });
    // 718 is the UPnP error code for a conflict with an existing mapping. It has to appear in the
    // log line, so the gateway's reason reaches the reader and not just the fact of failure.
    EXPECT_THAT(logger.Lines(),
                ::testing::Contains(::testing::AllOf(
                    ::testing::StartsWith("error: UPnP port forward failed: "), HasSubstr("718"))));
    EXPECT_THAT(logger.Lines(), Not(::testing::Contains("info: Sent UPnP port forward request.")));
    EXPECT_THAT(NatRules(), HasSubstr("dport 40001 dnat ip to 10.200.2.20:40001"));
}

TEST_F(UpnpGateway, VersionTwoOnlyGatewayIsNeverUsed) {
    ASSERT_NO_FATAL_FAILURE(StartGateway({.reportVersionOne = false}));
    if (IsSkipped()) {
        return;
    }
    CapturingLogger logger;
    host_->Enter([&] {
        UpnpPortMapper mapper(logger);
        EXPECT_FALSE(mapper.AddPortMapping(40002, "lobby", 0, 3600));
        EXPECT_EQ(mapper.State(), UpnpDiscoveryState::NotAvailable);
    });
    // NotAvailable would also result if no reply had arrived. Seeing the description's name in the
    // daemon's output shows that the mapper got as far as asking for it and then turned the device
    // down.
    EXPECT_THAT(daemon_->Output(), HasSubstr("rootDesc.xml")) << "the description was never fetched";
    EXPECT_THAT(logger.Lines(), Not(::testing::Contains("info: UPnP service ready")));
    EXPECT_THAT(NatRules(), Not(HasSubstr("40002")));
}

// StartGateway is not called, so the gateway namespace has an address but nothing that answers
// searches. The first operation has to sit out the discovery time of at least six seconds; the
// three after it must together take less than one.
TEST_F(UpnpGateway, WithoutGatewayEveryOperationFailsAfterTheDiscoveryTime) {
    CapturingLogger logger;
    host_->Enter([&] {
        UpnpPortMapper mapper(logger);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(mapper.AddPortMapping(40003, "lobby", 0, 3600));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 6s);
        EXPECT_EQ(mapper.State(), UpnpDiscoveryState::NotAvailable);
        start = std::chrono::steady_clock::now();
        EXPECT_FALSE(mapper.AddPortMapping(40003, "lobby", 0, 3600));
        EXPECT_FALSE(mapper.DeletePortMapping(40003));
        EXPECT_EQ(mapper.GetExternalIPAddress(), std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "a known failure still waited";
    });
    // The comparison covers the whole log: discovery is announced once although four operations
    // were tried, and none of them adds an error line.
    EXPECT_EQ(logger.Lines(), std::vector<std::string>{"info: Attempting UPnP discovery"});
}

// A gateway played by the test, for answers the daemon never gives. Every search gets three replies:
// one from another address (10.200.0.2) naming the gateway's URL, then one naming a broken
// description, then one naming a description with only a PPP connection service whose control URL
// has a dot in its path.
class ScriptedGateway {
public:
    // The second address must be on lan0 before other_ is bound, or the bind fails. All sockets
    // are made inside Enter so that they belong to the gateway namespace. The reader comes last
    // because Reply() uses http_, ssdp_ and other_, which must exist before the first search is
    // handled.
    explicit ScriptedGateway(const TestNamespace& gateway) {
        if (RunProgram({"ip", "-n", gateway.Name(), "addr", "add", "10.200.0.2/24", "dev", "lan0"}) != 0) {
            throw std::runtime_error("second gateway address");
        }
        gateway.Enter([&] {
            http_ = std::make_unique<ScriptedHttpServer>(
                [](const std::string& request) { return Answer(request); }, true);
            ssdp_ = std::make_unique<BroadcastSocket>();
            ssdp_->Bind(1900);
            other_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = inet_addr("10.200.0.2");
            if (bind(other_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                throw std::runtime_error("bind 10.200.0.2");
            }
        });
        reader_ = std::make_unique<SocketReader>(ssdp_->NativeHandle(), [this] { return Reply(); });
    }
    // Members are destroyed only after this body, so the reader is stopped by hand first.
    // Otherwise Reply() could still be sending through other_ when its descriptor is closed.
    ~ScriptedGateway() {
        reader_.reset();
        close(other_);
    }

    std::vector<std::string> Requests() { return http_->Requests(); }

private:
    // Chooses the answer from the request alone and keeps no state, so repeated requests get the
    // same reply. The order of the tests matters: the last answer, a successful AddPortMapping, is
    // reached by any POST to the control URL that matched none of the earlier cases.
    static std::string Answer(const std::string& request) {
        auto description = [](const std::string& serviceType, const std::string& controlUrl) {
            return testing::HttpAnswer(
                "200 OK",
                "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
                "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
                "<serviceList><service><serviceType>urn:schemas-upnp-org:service:" +
                    serviceType + "</serviceType><controlURL>" + controlUrl +
                    "</controlURL></service></serviceList></device></deviceList></device></root>");
        };
        const std::string envelope = "<?xml version=\"1.0\"?><s:Envelope "
                                     "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
        // The HTTP side is a proper success, but neither element is closed, so the failure has to
        // come from the XML parser. The space at the end of the pattern makes the path match as a
        // whole.
        if (request.starts_with("GET /broken.xml ")) {
            return testing::HttpAnswer("200 OK", "<root><device>");
        }
        if (request.starts_with("GET /desc.xml ")) {
            return description("WANPPPConnection:1", "/ppp/control.cgi");
        }
        // A well-formed description with an IP connection service, so nothing in its content would
        // make the mapper pass over it. Only the address the reply came from speaks against it,
        // and a fetch shows up in Requests().
        if (request.starts_with("GET /elsewhere.xml ")) {
            return description("WANIPConnection:1", "/ip");
        }
        if (!request.starts_with("POST /ppp/control.cgi ")) {
            return testing::HttpAnswer("404 Not Found", "");
        }
        if (request.find("GetExternalIPAddress") != std::string::npos) {
            return testing::HttpAnswer(
                "200 OK", envelope + "<u:GetExternalIPAddressResponse xmlns:u=\"urn:schemas-"
                                     "upnp-org:service:WANPPPConnection:1\"><NewExternalIPAddress>"
                                     "10.200.1.1</NewExternalIPAddress>"
                                     "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>");
        }
        // Tells the two mappings of the test apart by external port: 40010 falls through to the
        // success answer and 40011 gets the fault.
        if (request.find("<NewExternalPort>40011</NewExternalPort>") != std::string::npos) {
            // A refusal with a success status, as some gateways answer.
            return testing::HttpAnswer("200 OK",
                                       envelope + "<s:Fault><faultcode>s:Client</faultcode><faultstring>"
                                                  "UPnPError</faultstring><detail><UPnPError xmlns=\"urn:"
                                                  "schemas-upnp-org:control-1-0\"><errorCode>725</errorCode>"
                                                  "<errorDescription>OnlyPermanentLeasesSupported"
                                                  "</errorDescription></UPnPError></detail></s:Fault>"
                                                  "</s:Body></s:Envelope>");
        }
        return testing::HttpAnswer("200 OK", envelope +
                                                 "<u:AddPortMappingResponse xmlns:u=\"urn:schemas-upnp-org:"
                                                 "service:WANPPPConnection:1\"/></s:Body></s:Envelope>");
    }

    bool Reply() {
        std::uint8_t buffer[2048];
        BroadcastSocket::Datagram search = ssdp_->Receive(buffer);
        // The error is checked before the buffer is read, and the text must begin with M-SEARCH,
        // so other traffic on port 1900 gets no reply.
        if (search.error ||
            std::string_view(reinterpret_cast<const char*>(buffer), search.length).find("M-SEARCH") != 0) {
            return true;
        }
        auto reply = [&](const std::string& path) {
            return "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://10.200.0.1:" +
                   std::to_string(http_->Port()) + path + "\r\n\r\n";
        };
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // to_uint() gives the address in host byte order, hence htonl here, whereas inet_addr in
        // the constructor already returns network order.
        to.sin_addr.s_addr = htonl(search.sender.address().to_v4().to_uint());
        to.sin_port = htons(search.sender.port());
        std::string spoofed = reply("/elsewhere.xml");
        // Sent ahead of the genuine replies, so a mapper that simply took the first one would
        // fetch /elsewhere.xml.
        sendto(other_, spoofed.data(), spoofed.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // The broken description is offered before the good one, which makes the mapper fail once
        // and carry on. The test relies on this order when it expects /broken.xml as the first
        // request and /desc.xml as the second.
        for (const char* path : {"/broken.xml", "/desc.xml"}) {
            std::string text = reply(path);
            ssdp_->SendTo({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, search.sender);
        }
        return true;
    }

    std::unique_ptr<ScriptedHttpServer> http_;
    std::unique_ptr<BroadcastSocket> ssdp_;
    int other_ = -1;
    std::unique_ptr<SocketReader> reader_;
};

TEST_F(UpnpGateway, ScriptedGatewayOnlyItsOwnReplyCountsAndPppServiceIsAddressedByName) {
    auto gateway = std::make_unique<ScriptedGateway>(*gateway_);
    CapturingLogger logger;
    host_->Enter([&] {
        UpnpPortMapper mapper(logger);
        EXPECT_TRUE(mapper.AddPortMapping(40010, "lobby", 0, 600));
        // The HTTP status is 200 here, so the mapper can notice the refusal only by reading the
        // fault in the body.
        EXPECT_FALSE(mapper.AddPortMapping(40011, "lobby", 0, 600)) << "a fault in a 200 answer passed";
        EXPECT_EQ(mapper.GetExternalIPAddress(), asio::ip::make_address("10.200.1.1"));
    });
    std::vector<std::string> requests = gateway->Requests();
    for (const std::string& request : requests) {
        EXPECT_FALSE(request.starts_with("GET /elsewhere.xml"))
            << "a reply from another address was followed";
    }
    // Two description fetches and three control requests (the mappings of 40010 and 40011 and the
    // address query) make five. The assertion also protects the indexing below from running past
    // the end.
    ASSERT_GE(requests.size(), 5u);
    EXPECT_TRUE(requests[0].starts_with("GET /broken.xml "));
    EXPECT_TRUE(requests[1].starts_with("GET /desc.xml "));
    EXPECT_TRUE(requests[2].starts_with("POST /ppp/control.cgi HTTP/1.1\r\n")) << requests[2];
    EXPECT_THAT(
        requests[2],
        HasSubstr("\r\nSOAPACTION: \"urn:schemas-upnp-org:service:WANPPPConnection:1#AddPortMapping\"\r\n"));
    EXPECT_THAT(requests[2], HasSubstr("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"));
    // The internal client is the host's own lan0 address, and the internal port 40010 again comes
    // from passing 0. The service type has to be the PPP one found in the description, not a fixed
    // WANIPConnection.
    EXPECT_THAT(requests[2],
                HasSubstr("<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANPPPConnection:1\">"
                          "<NewRemoteHost></NewRemoteHost><NewExternalPort>40010</NewExternalPort>"
                          "<NewProtocol>UDP</NewProtocol><NewInternalPort>40010</NewInternalPort>"
                          "<NewInternalClient>10.200.0.20</NewInternalClient>"));
    std::vector<std::string> lines = logger.Lines();
    // A description that cannot be parsed leaves an error in the log but does not end the
    // discovery, since the mapping of 40010 still succeeded through the next reply.
    EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith(
                           "error: Exception while parsing UPnP Service URL: malformed XML")));
    EXPECT_THAT(lines, ::testing::Contains(
                           ::testing::AllOf(::testing::StartsWith("error: UPnP port forward failed: "),
                                            HasSubstr("725 OnlyPermanentLeasesSupported"))));
}

// Uses no fixture, because SetUp would link the namespace to a gateway. It therefore has to check
// for namespace support itself. The problem surfaces as an exception from the constructor, before
// any operation is called and with nothing logged.
TEST(UpnpPortMapper, NoInterfaceToSearchOnIsAnError) {
    if (std::string problem = NamespaceSupportProblem(); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    TestNamespace isolated("upnplo"); // only lo, which is never searched on
    CapturingLogger logger;
    isolated.Enter([&] { EXPECT_THROW(UpnpPortMapper mapper(logger), std::runtime_error); });
    EXPECT_TRUE(logger.Lines().empty());
}

} // namespace
} // namespace secure_transport
