#pragma once

#include "secure_transport/platform_crypto.h"
#include "transport/byte_span.h"

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace secure_transport {

using transport::ByteSpan;

enum class RecordContentType : std::uint8_t {
    ChangeCipherSpec = 20,
    Alert = 21,
    Handshake = 22,
    ApplicationData = 23
};

enum class HandshakeType : std::uint8_t {
    HelloRequest = 0,
    ClientHello = 1,
    ServerHello = 2,
    HelloVerifyRequest = 3,
    Certificate = 11,
    ServerKeyExchange = 12,
    CertificateRequest = 13,
    ServerHelloDone = 14,
    CertificateVerify = 15,
    ClientKeyExchange = 16,
    Finished = 20,
};

enum class ProtocolVersion : std::uint16_t { UDP = 0, DTLS1_2 = 0xFEFD };

enum class CipherSuite : std::uint32_t {
    TLS_NULL_WITH_NULL_NULL = 0,
    TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 = 0xC02F
};

enum class CompressionMethod : std::uint8_t { Null = 0 };
enum class ExtensionType : std::uint16_t { EllipticCurves = 10 };
enum class NamedCurve : std::uint16_t { Reserved = 0, secp256r1 = 23, x25519 = 29 };
enum class ECCurveType : std::uint8_t { NamedCurve = 3 };
enum class TlsHashAlgorithm : std::uint8_t { None = 0, Sha256 = 4 };
enum class TlsSignatureAlgorithm : std::uint8_t { Anonymous = 0, RSA = 1, ECDSA = 3 };
enum class ChangeCipherSpecType : std::uint8_t { ChangeCipherSpec = 1 };

// Every codec below: Parse clears the record first and answers false for anything it refuses (a
// peer's shortfall never raises); Encode writes at fixed offsets into a span the caller sized from the
// size operation. Parsed spans refer into the caller's buffer.

struct DtlsRecordHeader {
    static constexpr int Size = 13;
    RecordContentType ContentType{};
    ProtocolVersion Version{};
    std::uint16_t Epoch = 0;
    std::uint64_t SequenceNumber = 0;
    std::uint16_t Length = 0;

    static bool Parse(DtlsRecordHeader& header, std::optional<ProtocolVersion> expectedVersion,
                      const ByteSpan& span);
    void Encode(const ByteSpan& span) const;
};

struct HandshakeHeader {
    static constexpr int Size = 12;
    HandshakeType MessageType{};
    std::uint32_t Length = 0;
    std::uint16_t MessageSequence = 0;
    std::uint32_t FragmentOffset = 0;
    std::uint32_t FragmentLength = 0;

    static bool Parse(HandshakeHeader& header, const ByteSpan& span);
    void Encode(const ByteSpan& span) const;
};

// The session field of both hellos carries a session version: 00 for version 0, 01 01 for version 1.
struct DtlsSessionInfo {
    static constexpr std::uint8_t CurrentVersion = 1;
    static constexpr std::uint8_t VersionPayloadSize = 1;
    std::uint8_t PayloadSize = 0;
    std::uint8_t Version = 0;

    DtlsSessionInfo() = default;
    // ArgumentError "Unimplemented Orvane session version" ("version") above 1.
    explicit DtlsSessionInfo(std::uint8_t version);
    int FullSize() const { return PayloadSize + 1; }
    // A payload size above 1 is refused.
    static bool Parse(DtlsSessionInfo& info, const ByteSpan& span);
    void Encode(const ByteSpan& span) const;
};

struct ClientHello {
    static constexpr int MinSize = 48;
    ProtocolVersion ClientProtocolVersion{};
    ByteSpan Random;
    ByteSpan Cookie;
    DtlsSessionInfo Session;
    ByteSpan CipherSuites;
    ByteSpan SupportedCurves;

    static bool Parse(ClientHello& hello, std::optional<ProtocolVersion> expectedVersion,
                      const ByteSpan& span);
    void Encode(const ByteSpan& span) const;
    int CalculateSize() const;
    bool ContainsCipherSuite(CipherSuite suite) const;
    bool ContainsCurve(NamedCurve curve) const;

private:
    void ParseExtension(std::uint16_t type, const ByteSpan& data);
};

// The cookie: the time it was issued (milliseconds of the listener's clock, 32 bits that wrap) and
// the first 16 bytes of an HMAC over the peer's socket address and that time. It is opaque to the
// client, which echoes it whole; the listener reads its age from it.
struct HelloVerifyRequest {
    static constexpr int CookieSize = 20;
    static constexpr int CookieTimeSize = 4;
    static constexpr int Size = 23;
    static constexpr int MaxCookieSize = 255;
    ProtocolVersion ServerProtocolVersion{};
    ByteSpan Cookie;

    static bool Parse(HelloVerifyRequest& request, std::optional<ProtocolVersion> expectedVersion,
                      const ByteSpan& span);
    static void Encode(const ByteSpan& span, const asio::ip::udp::endpoint& peer, const Hmac& hmac,
                       ProtocolVersion version, std::uint32_t issuedMs);
    static ByteSpan ComputeCookie(const asio::ip::udp::endpoint& peer, const Hmac& hmac,
                                  std::uint32_t issuedMs);
    // The issue time when the cookie is this endpoint's under `hmac`; its age is the caller's check.
    static std::optional<std::uint32_t> VerifyCookie(const ByteSpan& cookie,
                                                     const asio::ip::udp::endpoint& peer, const Hmac& hmac);
};

struct ServerHello {
    static constexpr int MinSize = 38;
    ProtocolVersion ServerProtocolVersion{};
    ByteSpan Random;
    secure_transport::CipherSuite CipherSuite{};
    DtlsSessionInfo Session;

    int Size() const { return MinSize + Session.PayloadSize; }
    static bool Parse(ServerHello& hello, const ByteSpan& span);
    void Encode(const ByteSpan& span) const;
};

struct ChangeCipherSpec {
    static constexpr int Size = 1;
    static bool Parse(const ByteSpan& span);
    static void Encode(const ByteSpan& span);
};

// One DER certificate as a Certificate message body: list length (L + 3), L, the DER bytes.
struct CertificateCodec {
    static ByteSpan Encode(const Certificate& certificate);
    // Refuses anything but exactly one certificate that fills the body.
    static bool Parse(std::shared_ptr<Certificate>& certificate, const ByteSpan& span);
};

// The stable byte form hashed into a cookie: family, port, address, then the issue time.
ByteSpan SocketAddressBytes(const asio::ip::udp::endpoint& endPoint, std::uint32_t issuedMs);

} // namespace secure_transport
