// Feeds arbitrary datagrams to the DTLS listener's receive path. The input is a sequence of
// datagrams, each a length byte and that many bytes, from one of two endpoints (the top bit of the
// length byte). The first endpoint has already proved its address: the harness sends a genuine
// ClientHello with its cookie first, so that the fuzzer reaches the peer's record path. Sends are
// captured, not put on a socket.
#include "secure_transport/dtls_connection_listener.h"
#include "tests/fuzz/secure_transport_fuzz_support.h"
#include "transport/message_reader.h"

#include <cstddef>
#include <cstdint>

using namespace secure_transport;
using secure_transport_fuzz::MakeCertificate;

namespace {

class FuzzListener : public DtlsConnectionListener {
public:
    static std::shared_ptr<FuzzListener> Make(DtlsListenerOptions options) {
        return std::shared_ptr<FuzzListener>(new FuzzListener(std::move(options)));
    }
    void Feed(const std::vector<std::uint8_t>& datagram, const asio::ip::udp::endpoint& from) {
        ProcessIncoming(transport::MessageReader::Get(datagram), from, transport::ConnectionId{from, 0});
    }
    void QueueSend(const transport::ByteSpan& span, const asio::ip::udp::endpoint&) override {
        last = span.ToArray();
    }
    std::vector<std::uint8_t> last;

private:
    explicit FuzzListener(DtlsListenerOptions options)
        : DtlsConnectionListener(1, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0),
                                 transport::NullLogger::Instance(), transport::IPMode::IPv4,
                                 std::move(options), transport::NetworkThread::Shared()) {}
};

std::vector<std::uint8_t> CookieHello(const ByteSpan& cookie) {
    ClientHello hello;
    hello.ClientProtocolVersion = ProtocolVersion::UDP;
    hello.Random = ByteSpan::Allocate(32);
    hello.Cookie = cookie;
    hello.Session = DtlsSessionInfo(1);
    hello.CipherSuites = ByteSpan::FromBytes(std::vector<std::uint8_t>{0xC0, 0x2F});
    hello.SupportedCurves = ByteSpan::FromBytes(std::vector<std::uint8_t>{0, 29});
    const int body = hello.CalculateSize();
    ByteSpan datagram = ByteSpan::Allocate(DtlsRecordHeader::Size + HandshakeHeader::Size + body);
    DtlsRecordHeader{RecordContentType::Handshake, ProtocolVersion::UDP, 0, 2,
                     static_cast<std::uint16_t>(HandshakeHeader::Size + body)}
        .Encode(datagram);
    const auto length = static_cast<std::uint32_t>(body);
    HandshakeHeader{HandshakeType::ClientHello, length, 0, 0, length}.Encode(
        datagram.Slice(DtlsRecordHeader::Size));
    hello.Encode(datagram.Slice(DtlsRecordHeader::Size + HandshakeHeader::Size));
    return datagram.ToArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto certificate = MakeCertificate();
    DtlsListenerOptions options;
    options.random = std::make_shared<secure_transport_fuzz::CountingRandom>(31U);
    options.startSweepTimer = false;
    auto listener = FuzzListener::Make(options);
    listener->SetCertificate(certificate.first, certificate.second);
    const asio::ip::udp::endpoint peer(asio::ip::make_address("127.0.0.1"), 40000);
    const asio::ip::udp::endpoint stranger(asio::ip::make_address("127.0.0.2"), 40001);

    // The genuine cookie exchange of the first endpoint.
    listener->Feed(CookieHello(ByteSpan()), peer);
    const auto verify = listener->last;
    if (verify.size() == 48) {
        listener->Feed(
            CookieHello(ByteSpan::FromBytes(std::vector<std::uint8_t>(verify.begin() + 28, verify.end()))),
            peer);
    }
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t header = data[at++];
        const std::size_t length = std::min<std::size_t>(header & 0x7F, size - at);
        listener->Feed(std::vector<std::uint8_t>(data + at, data + at + length),
                       (header & 0x80) ? stranger : peer);
        at += length;
    }
    listener->CheckForStaleConnections();
    listener->Dispose();
    return 0;
}
