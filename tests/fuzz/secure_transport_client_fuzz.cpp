// Feeds arbitrary datagrams to the secure client's receive path, as if from its server. The input
// is a mode byte and then a sequence of datagrams, each a two-byte length and that many bytes. The
// client has sent its first hello to a socket of the harness and holds a cookie (the harness answers
// with a HelloVerifyRequest first); with the mode byte's low bit set the harness also sends a genuine
// ServerHello and the pinned certificate (cut in two fragments), so that the fuzzer starts at the
// key exchange. Every handshake resend waits for a clock that never moves.
#include "secure_transport/dtls_client_connection.h"
#include "tests/fuzz/secure_transport_fuzz_support.h"
#include "transport/message_reader.h"

#include <asio/ip/udp.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace secure_transport;
using secure_transport_fuzz::MakeCertificate;

namespace {

// One epoch-0 Handshake record around the given messages.
std::vector<std::uint8_t> Record(const std::vector<std::uint8_t>& messages, std::uint64_t sequence) {
    ByteSpan record = ByteSpan::Allocate(DtlsRecordHeader::Size + static_cast<int>(messages.size()));
    DtlsRecordHeader{RecordContentType::Handshake, ProtocolVersion::UDP, 0, sequence,
                     static_cast<std::uint16_t>(messages.size())}
        .Encode(record);
    ByteSpan::FromBytes(messages).CopyTo(record.Slice(DtlsRecordHeader::Size));
    return record.ToArray();
}

std::vector<std::uint8_t> Message(HandshakeType type, std::uint16_t sequence, std::uint32_t length,
                                  std::uint32_t offset, const std::vector<std::uint8_t>& body) {
    ByteSpan message = ByteSpan::Allocate(HandshakeHeader::Size + static_cast<int>(body.size()));
    HandshakeHeader{type, length, sequence, offset, static_cast<std::uint32_t>(body.size())}.Encode(message);
    ByteSpan::FromBytes(body).CopyTo(message.Slice(HandshakeHeader::Size));
    return message.ToArray();
}

// The harness's part of the handshake up to the key exchange.
std::vector<std::vector<std::uint8_t>> ServerHelloAndCertificate(const Certificate& certificate) {
    std::vector<std::uint8_t> hello = {0, 0};
    for (int i = 0; i < 32; ++i) {
        hello.push_back(static_cast<std::uint8_t>(0xA0 + i));
    }
    hello.insert(hello.end(), {0, 0xC0, 0x2F, 0});
    const auto body = CertificateCodec::Encode(certificate).ToArray();
    const auto total = static_cast<std::uint32_t>(body.size());
    const std::size_t half = body.size() / 2;
    return {
        Record(Message(HandshakeType::ServerHello, 1, static_cast<std::uint32_t>(hello.size()), 0, hello), 2),
        Record(Message(HandshakeType::Certificate, 2, total, 0,
                       std::vector<std::uint8_t>(body.begin(), body.begin() + static_cast<long>(half))),
               3),
        Record(Message(HandshakeType::Certificate, 2, total, static_cast<std::uint32_t>(half),
                       std::vector<std::uint8_t>(body.begin() + static_cast<long>(half), body.end())),
               4),
    };
}

void Deliver(DtlsClientConnection& client, const std::vector<std::uint8_t>& datagram) {
    transport::MessageReader* reader = transport::MessageReader::Get(datagram);
    client.HandleReceive(reader, static_cast<int>(datagram.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto certificate = MakeCertificate().first;
    static const auto flight = ServerHelloAndCertificate(*certificate);
    static asio::io_context context;
    // The server's side: a socket that takes the client's datagrams and never answers.
    static asio::ip::udp::socket server(context,
                                        asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    if (size == 0) {
        return 0;
    }
    DtlsClientOptions options;
    options.random = std::make_shared<secure_transport_fuzz::CountingRandom>(29U);
    options.clock = std::make_shared<ManualSecureClock>();
    auto client = DtlsClientConnection::Create(transport::NullLogger::Instance(), server.local_endpoint(),
                                               transport::IPMode::IPv4, options);
    client->SetValidServerCertificates({certificate});
    client->ConnectAsync({});

    // A HelloVerifyRequest with a cookie of 20 bytes.
    std::vector<std::uint8_t> verify = {0, 0, 20};
    verify.resize(23, 0x5C);
    Deliver(*client, Record(Message(HandshakeType::HelloVerifyRequest, 0, 23, 0, verify), 1));
    if ((data[0] & 1) != 0) {
        for (const auto& datagram : flight) {
            Deliver(*client, datagram);
        }
    }
    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::size_t declared = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const std::size_t length = std::min(declared, size - at);
        Deliver(*client, std::vector<std::uint8_t>(data + at, data + at + length));
        at += length;
    }
    client->Tick();
    client->Dispose();
    // What the client sent is thrown away unread.
    std::error_code ignored;
    while (server.available(ignored) > 0) {
        std::array<std::uint8_t, 2048> buffer{};
        asio::ip::udp::endpoint from;
        server.receive_from(asio::buffer(buffer), from, 0, ignored);
    }
    return 0;
}
