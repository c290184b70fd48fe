#include "secure_transport/dtls_records.h"

#include "secure_transport/crypto_random.h"
#include "transport/transport_errors.h"

namespace secure_transport {

using BE = transport::ByteSpanBigEndian;

// ---- record and handshake headers ---------------------------------------------------------------

bool DtlsRecordHeader::Parse(DtlsRecordHeader& header, std::optional<ProtocolVersion> expectedVersion,
                             const ByteSpan& span) {
    header = {};
    if (span.Length() < Size) {
        return false;
    }
    const auto version = static_cast<ProtocolVersion>(BE::ReadUInt16(span, 1));
    if (expectedVersion && version != *expectedVersion) {
        return false;
    }
    header.ContentType = static_cast<RecordContentType>(span[0]);
    header.Version = version;
    header.Epoch = BE::ReadUInt16(span, 3);
    header.SequenceNumber = BE::ReadUInt48(span, 5);
    header.Length = BE::ReadUInt16(span, 11);
    return true;
}

void DtlsRecordHeader::Encode(const ByteSpan& span) const {
    span[0] = static_cast<std::uint8_t>(ContentType);
    BE::WriteUInt16(span, static_cast<std::uint16_t>(Version), 1);
    BE::WriteUInt16(span, Epoch, 3);
    BE::WriteUInt48(span, SequenceNumber, 5);
    BE::WriteUInt16(span, Length, 11);
}

bool HandshakeHeader::Parse(HandshakeHeader& header, const ByteSpan& span) {
    header = {};
    if (span.Length() < Size) {
        return false;
    }
    header.MessageType = static_cast<HandshakeType>(span[0]);
    header.Length = BE::ReadUInt24(span, 1);
    header.MessageSequence = BE::ReadUInt16(span, 4);
    header.FragmentOffset = BE::ReadUInt24(span, 6);
    header.FragmentLength = BE::ReadUInt24(span, 9);
    return true;
}

void HandshakeHeader::Encode(const ByteSpan& span) const {
    span[0] = static_cast<std::uint8_t>(MessageType);
    BE::WriteUInt24(span, Length, 1);
    BE::WriteUInt16(span, MessageSequence, 4);
    BE::WriteUInt24(span, FragmentOffset, 6);
    BE::WriteUInt24(span, FragmentLength, 9);
}

// ---- session field ------------------------------------------------------------------------------

DtlsSessionInfo::DtlsSessionInfo(std::uint8_t version) {
    if (version > CurrentVersion) {
        throw transport::ArgumentError("Unimplemented Orvane session version", "version");
    }
    Version = version;
    PayloadSize = version;
}

bool DtlsSessionInfo::Parse(DtlsSessionInfo& info, const ByteSpan& span) {
    info = {};
    if (span.IsEmpty() || span[0] > VersionPayloadSize) {
        return false;
    }
    info.PayloadSize = span[0];
    if (info.PayloadSize != 0) {
        if (span.Length() < 2) {
            info = {};
            return false;
        }
        info.Version = span[1];
    }
    return true;
}

void DtlsSessionInfo::Encode(const ByteSpan& span) const {
    span[0] = PayloadSize;
    if (Version != 0) {
        span[1] = Version;
    }
}

// ---- ClientHello --------------------------------------------------------------------------------

bool ClientHello::Parse(ClientHello& hello, std::optional<ProtocolVersion> expectedVersion,
                        const ByteSpan& span) {
    hello = {};
    ClientHello parsed;
    const int size = span.Length();
    if (size < MinSize) {
        return false;
    }
    parsed.ClientProtocolVersion = static_cast<ProtocolVersion>(BE::ReadUInt16(span, 0));
    if (expectedVersion && parsed.ClientProtocolVersion != *expectedVersion) {
        return false;
    }
    parsed.Random = span.Slice(2, 32);
    if (!DtlsSessionInfo::Parse(parsed.Session, span.Slice(34))) {
        return false;
    }
    int at = 34 + parsed.Session.FullSize();
    // Cookie: the length byte and that many bytes.
    if (size - at < 1) {
        return false;
    }
    const int cookieLength = span[at];
    if (cookieLength >= size - at) {
        return false;
    }
    parsed.Cookie = span.Slice(at + 1, cookieLength);
    at += 1 + cookieLength;
    // Suites.
    if (size - at < 2) {
        return false;
    }
    const int suitesLength = BE::ReadUInt16(span, at);
    if (size - at < suitesLength + 2 || suitesLength % 2 != 0) {
        return false;
    }
    parsed.CipherSuites = span.Slice(at + 2, suitesLength);
    at += 2 + suitesLength;
    // Compression methods: the null method must be offered.
    if (size - at < 1) {
        return false;
    }
    const int methods = span[at];
    if (methods + 1 > size - at) {
        return false;
    }
    bool hasNull = false;
    for (int i = 0; i < methods; ++i) {
        hasNull = hasNull || span[at + 1 + i] == static_cast<std::uint8_t>(CompressionMethod::Null);
    }
    if (!hasNull) {
        return false;
    }
    at += 1 + methods;
    // Extensions.
    const int left = size - at;
    if (left == 0) {
        hello = parsed;
        return true;
    }
    if (left == 1) {
        return false;
    }
    const int extensionsLength = BE::ReadUInt16(span, at);
    if (extensionsLength != left - 2) {
        return false;
    }
    at += 2;
    while (at < size) {
        if (size - at < 4) {
            return false;
        }
        const std::uint16_t type = BE::ReadUInt16(span, at);
        const int dataLength = BE::ReadUInt16(span, at + 2);
        if (size - at - 4 < dataLength) {
            return false;
        }
        parsed.ParseExtension(type, span.Slice(at + 4, dataLength));
        at += 4 + dataLength;
    }
    hello = parsed;
    return true;
}

void ClientHello::ParseExtension(std::uint16_t type, const ByteSpan& data) {
    if (type != static_cast<std::uint16_t>(ExtensionType::EllipticCurves) || data.Length() < 2 ||
        data.Length() % 2 != 0) {
        return;
    }
    const int listLength = BE::ReadUInt16(data, 0);
    if (listLength % 2 == 0 && listLength <= data.Length() - 2) {
        SupportedCurves = data.Slice(2, listLength);
    }
}

int ClientHello::CalculateSize() const {
    return MinSize + Cookie.Length() + Session.PayloadSize + CipherSuites.Length() + SupportedCurves.Length();
}

void ClientHello::Encode(const ByteSpan& span) const {
    BE::WriteUInt16(span, static_cast<std::uint16_t>(ClientProtocolVersion), 0);
    Random.CopyTo(span.Slice(2, 32));
    Session.Encode(span.Slice(34));
    int at = 34 + Session.FullSize();
    span[at] = static_cast<std::uint8_t>(Cookie.Length());
    Cookie.CopyTo(span.Slice(at + 1));
    at += 1 + Cookie.Length();
    BE::WriteUInt16(span, static_cast<std::uint16_t>(CipherSuites.Length()), at);
    CipherSuites.CopyTo(span.Slice(at + 2));
    at += 2 + CipherSuites.Length();
    span[at] = 1;
    span[at + 1] = static_cast<std::uint8_t>(CompressionMethod::Null);
    at += 2;
    const int curves = SupportedCurves.Length();
    BE::WriteUInt16(span, static_cast<std::uint16_t>(curves + 6), at);
    BE::WriteUInt16(span, static_cast<std::uint16_t>(ExtensionType::EllipticCurves), at + 2);
    BE::WriteUInt16(span, static_cast<std::uint16_t>(curves + 2), at + 4);
    BE::WriteUInt16(span, static_cast<std::uint16_t>(curves), at + 6);
    SupportedCurves.CopyTo(span.Slice(at + 8));
}

namespace {

bool ListContains(const ByteSpan& list, std::uint16_t code) {
    for (int at = 0; list.Length() - at >= 2; at += 2) {
        if (BE::ReadUInt16(list, at) == code) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ClientHello::ContainsCipherSuite(CipherSuite suite) const {
    return ListContains(CipherSuites, static_cast<std::uint16_t>(suite));
}

bool ClientHello::ContainsCurve(NamedCurve curve) const {
    return ListContains(SupportedCurves, static_cast<std::uint16_t>(curve));
}

// ---- HelloVerifyRequest -------------------------------------------------------------------------

ByteSpan SocketAddressBytes(const asio::ip::udp::endpoint& endPoint, std::uint32_t issuedMs) {
    const auto& address = endPoint.address();
    const bool v4 = address.is_v4();
    const int addressEnd = v4 ? 8 : 20;
    ByteSpan bytes = ByteSpan::Allocate(addressEnd + 4);
    BE::WriteUInt16(bytes, v4 ? 2 : 10, 0);
    BE::WriteUInt16(bytes, endPoint.port(), 2);
    if (v4) {
        const auto raw = address.to_v4().to_bytes();
        ByteSpan::FromBytes(raw).CopyTo(bytes.Slice(4));
    } else {
        const auto raw = address.to_v6().to_bytes();
        ByteSpan::FromBytes(raw).CopyTo(bytes.Slice(4));
    }
    BE::WriteUInt32(bytes, issuedMs, addressEnd);
    return bytes;
}

ByteSpan HelloVerifyRequest::ComputeCookie(const asio::ip::udp::endpoint& peer, const Hmac& hmac,
                                           std::uint32_t issuedMs) {
    ByteSpan cookie = ByteSpan::Allocate(CookieSize);
    BE::WriteUInt32(cookie, issuedMs, 0);
    const auto mac = hmac.Compute(SocketAddressBytes(peer, issuedMs).AsSpan());
    ByteSpan::FromBytes(std::span<const std::uint8_t>(mac.data(), CookieSize - CookieTimeSize))
        .CopyTo(cookie.Slice(CookieTimeSize));
    return cookie;
}

void HelloVerifyRequest::Encode(const ByteSpan& span, const asio::ip::udp::endpoint& peer, const Hmac& hmac,
                                ProtocolVersion version, std::uint32_t issuedMs) {
    BE::WriteUInt16(span, static_cast<std::uint16_t>(version), 0);
    span[2] = CookieSize;
    ComputeCookie(peer, hmac, issuedMs).CopyTo(span.Slice(3, CookieSize));
}

std::optional<std::uint32_t> HelloVerifyRequest::VerifyCookie(const ByteSpan& cookie,
                                                              const asio::ip::udp::endpoint& peer,
                                                              const Hmac& hmac) {
    if (cookie.Length() != CookieSize) {
        return std::nullopt;
    }
    const std::uint32_t issued = BE::ReadUInt32(cookie, 0);
    const ByteSpan expected = ComputeCookie(peer, hmac, issued);
    if (ConstantTimeCompare::AreEqual(cookie, expected) != 1) {
        return std::nullopt;
    }
    return issued;
}

bool HelloVerifyRequest::Parse(HelloVerifyRequest& request, std::optional<ProtocolVersion> expectedVersion,
                               const ByteSpan& span) {
    request = {};
    if (span.Length() < 3) {
        return false;
    }
    const auto version = static_cast<ProtocolVersion>(BE::ReadUInt16(span, 0));
    if (expectedVersion && version != *expectedVersion) {
        return false;
    }
    const int declared = span[2];
    const int rest = span.Length() - 3;
    if (rest < declared || rest > MaxCookieSize) {
        return false;
    }
    request.ServerProtocolVersion = version;
    request.Cookie = span.Slice(3);
    return true;
}

// ---- ServerHello --------------------------------------------------------------------------------

bool ServerHello::Parse(ServerHello& hello, const ByteSpan& span) {
    hello = {};
    ServerHello parsed;
    if (span.Length() < MinSize) {
        return false;
    }
    parsed.ServerProtocolVersion = static_cast<ProtocolVersion>(BE::ReadUInt16(span, 0));
    parsed.Random = span.Slice(2, 32);
    if (!DtlsSessionInfo::Parse(parsed.Session, span.Slice(34))) {
        return false;
    }
    const int at = 34 + parsed.Session.FullSize();
    if (span.Length() - at < 3) {
        return false;
    }
    parsed.CipherSuite = static_cast<secure_transport::CipherSuite>(BE::ReadUInt16(span, at));
    if (span[at + 2] != static_cast<std::uint8_t>(CompressionMethod::Null)) {
        return false;
    }
    hello = parsed;
    return true;
}

void ServerHello::Encode(const ByteSpan& span) const {
    BE::WriteUInt16(span, static_cast<std::uint16_t>(ServerProtocolVersion), 0);
    Random.CopyTo(span.Slice(2, 32));
    Session.Encode(span.Slice(34));
    const int at = 34 + Session.FullSize();
    BE::WriteUInt16(span, static_cast<std::uint16_t>(CipherSuite), at);
    span[at + 2] = static_cast<std::uint8_t>(CompressionMethod::Null);
}

// ---- ChangeCipherSpec and Certificate -----------------------------------------------------------

bool ChangeCipherSpec::Parse(const ByteSpan& span) {
    return span.Length() == 1 && span[0] == static_cast<std::uint8_t>(ChangeCipherSpecType::ChangeCipherSpec);
}

void ChangeCipherSpec::Encode(const ByteSpan& span) {
    span[0] = static_cast<std::uint8_t>(ChangeCipherSpecType::ChangeCipherSpec);
}

ByteSpan CertificateCodec::Encode(const Certificate& certificate) {
    const auto& der = certificate.Der();
    const int length = static_cast<int>(der.size());
    ByteSpan body = ByteSpan::Allocate(6 + length);
    BE::WriteUInt24(body, static_cast<std::uint32_t>(length + 3), 0);
    BE::WriteUInt24(body, static_cast<std::uint32_t>(length), 3);
    ByteSpan::FromBytes(der).CopyTo(body.Slice(6));
    return body;
}

bool CertificateCodec::Parse(std::shared_ptr<Certificate>& certificate, const ByteSpan& span) {
    certificate.reset();
    if (span.Length() < 6) {
        return false;
    }
    const long long listLength = BE::ReadUInt24(span, 0);
    const long long length = BE::ReadUInt24(span, 3);
    if (listLength != length + 3 || span.Length() != length + 6) {
        return false;
    }
    certificate = Certificate::FromDer(span.Slice(6).AsSpan());
    return certificate != nullptr;
}

} // namespace secure_transport
