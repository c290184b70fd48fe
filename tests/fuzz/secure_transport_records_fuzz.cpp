// Feeds arbitrary bytes to every record and handshake codec of the secure layer. Nothing may raise
// or read outside the input; a hello that parses must encode to its calculated size and parse again
// to the same fields.
#include "secure_transport/dtls_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace secure_transport;

namespace {

ByteSpan Exact(const std::uint8_t* data, std::size_t size) {
    return ByteSpan::FromBytes(std::span<const std::uint8_t>(data, size));
}

// Aborts in release builds too, where assert would vanish, and the fuzzer records the abort as a
// crash with its input.
void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

// Each codec sees the same input from its first byte, except the handshake header, which is read
// behind a parsed record header. No byte selects a codec, so one input can exercise several.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan input = Exact(data, size);
    DtlsRecordHeader record;
    HandshakeHeader handshake;
    if (DtlsRecordHeader::Parse(record, std::nullopt, input)) {
        // Slicing relies on the successful parse having found a whole header; a parser that
        // accepted less would show here.
        const ByteSpan rest = input.Slice(DtlsRecordHeader::Size);
        if (HandshakeHeader::Parse(handshake, rest)) {
            (void)rest.Slice(HandshakeHeader::Size);
        }
    }
    ClientHello hello;
    if (ClientHello::Parse(hello, std::nullopt, input)) {
        // The buffer has exactly the calculated size, so a size that is too small leaves Encode
        // without room, and one that is wrong can also fail the second parse.
        ByteSpan encoded = ByteSpan::Allocate(hello.CalculateSize());
        hello.Encode(encoded);
        ClientHello again;
        Require(ClientHello::Parse(again, std::nullopt, encoded));
        // ToArray makes this a comparison of contents; the two cookies come from different
        // buffers.
        Require(again.Cookie.ToArray() == hello.Cookie.ToArray());
        Require(again.CipherSuites.ToArray() == hello.CipherSuites.ToArray());
        Require(again.SupportedCurves.ToArray() == hello.SupportedCurves.ToArray());
        (void)hello.ContainsCipherSuite(CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256);
        (void)hello.ContainsCurve(NamedCurve::x25519);
    }
    HelloVerifyRequest request;
    if (HelloVerifyRequest::Parse(request, ProtocolVersion::UDP, input)) {
        // The cookie's length comes from the input, so a successful parse must already have
        // enforced the maximum.
        Require(request.Cookie.Length() <= HelloVerifyRequest::MaxCookieSize);
    }
    ServerHello serverHello;
    if (ServerHello::Parse(serverHello, input)) {
        ByteSpan encoded = ByteSpan::Allocate(serverHello.Size());
        serverHello.Encode(encoded);
        ServerHello again;
        Require(ServerHello::Parse(again, encoded));
        Require(again.Random.ToArray() == serverHello.Random.ToArray());
    }
    DtlsSessionInfo session;
    (void)DtlsSessionInfo::Parse(session, input);
    // The results from here on are dropped; the parsers only have to return, since an escaping
    // exception would end the process.
    std::shared_ptr<Certificate> certificate;
    (void)CertificateCodec::Parse(certificate, input);
    (void)ChangeCipherSpec::Parse(input);
    return 0;
}
