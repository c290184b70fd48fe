#pragma once

#include "secure_transport/crypto_random.h"
#include "secure_transport/platform_crypto.h"
#include "transport/byte_span.h"

#include <array>
#include <cstdint>
#include <memory>

namespace secure_transport {

using transport::ByteSpan;

// The key exchange of one handshake: sizes and encodes the ServerKeyExchange and ClientKeyExchange
// bodies and derives the shared secret from the peer's half. Everything that comes from the peer
// answers false; misuse by the caller raises ArgumentError.
class IHandshakeCipherSuite {
public:
    virtual ~IHandshakeCipherSuite() = default;
    virtual int SharedKeySize() const = 0;
    virtual int CalculateServerMessageSize(const PrivateKey* privateKey) const = 0;
    virtual void EncodeServerKeyExchangeMessage(const ByteSpan& output, const PrivateKey* privateKey) = 0;
    virtual bool VerifyServerMessageAndGenerateSharedKey(const ByteSpan& output, const ByteSpan& message,
                                                         const PublicKey* publicKey) = 0;
    virtual int CalculateClientMessageSize() const = 0;
    virtual void EncodeClientKeyExchangeMessage(const ByteSpan& output) = 0;
    virtual bool VerifyClientMessageAndGenerateSharedKey(const ByteSpan& output, const ByteSpan& message) = 0;
    virtual void Dispose() {}
};

// Ephemeral X25519 whose server half is signed with the server's RSA key (PKCS #1 v1.5 over the
// SHA-256 of the 36 parameter bytes: curve type, curve, key length and public key). The signature
// leaves out the hello randoms; peers of this protocol expect exactly that coverage.
class X25519EcdheRsaSha256 final : public IHandshakeCipherSuite {
public:
    static constexpr int ClientMessageSize = 33;

    // Draws the 32-byte private scalar from `random`.
    explicit X25519EcdheRsaSha256(IRandomGenerator& random);
    // With a scalar the caller keeps: a listener that reuses its signed key for a while.
    explicit X25519EcdheRsaSha256(std::span<const std::uint8_t, 32> scalar);
    ~X25519EcdheRsaSha256() override;

    static int CalculateServerMessageSizeForBits(int keyBits) { return keyBits / 8 + 40; }

    int SharedKeySize() const override { return 32; }
    int CalculateServerMessageSize(const PrivateKey* privateKey) const override;
    void EncodeServerKeyExchangeMessage(const ByteSpan& output, const PrivateKey* privateKey) override;
    bool VerifyServerMessageAndGenerateSharedKey(const ByteSpan& output, const ByteSpan& message,
                                                 const PublicKey* publicKey) override;
    int CalculateClientMessageSize() const override { return ClientMessageSize; }
    void EncodeClientKeyExchangeMessage(const ByteSpan& output) override;
    bool VerifyClientMessageAndGenerateSharedKey(const ByteSpan& output, const ByteSpan& message) override;
    void Dispose() override;

private:
    std::array<std::uint8_t, 32> privateAgreementKey_{};
};

// RFC 7748 X25519 (the platform's implementation, which clamps the scalar and ignores the top bit
// of the point as the RFC asks).
struct X25519 {
    static constexpr int KeySize = 32;
    // False when the result is all zero (a low-order point).
    static bool ComputeSharedSecret(const ByteSpan& output, const ByteSpan& scalar, const ByteSpan& point);
    static void ComputePublicKey(const ByteSpan& output, const ByteSpan& scalar);
    // Writes zeros for a low-order point. Sizes: "Invalid output size", "Invalid scalar size",
    // "Invalid point size", in that order.
    static void InternalScalarMultiply(const ByteSpan& output, const ByteSpan& scalar, const ByteSpan& point);
};

// The four labels. "master secert" is how every peer of this protocol spells it.
struct PrfLabels {
    static const ByteSpan& MasterSecret();
    static const ByteSpan& KeyExpansion();
    static const ByteSpan& ClientFinished();
    static const ByteSpan& ServerFinished();
};

// The protocol's P_SHA256: like TLS 1.2's, except that each output block is
// HMAC(key, A(i) || S[31..]) with S = label || seed, A(0) = S, A(i) = HMAC(key, A(i-1)).
struct PrfSha256 {
    // Fills all of `output`. S must be at least 31 bytes (ArgumentError otherwise).
    static void ExpandSecret(const ByteSpan& output, const ByteSpan& key, const ByteSpan& label,
                             const ByteSpan& seed);
};

// The running hash of one handshake's messages. The first final value is latched: later data does
// not change what is returned until Reset.
class Sha256Stream {
public:
    static constexpr int DigestSize = 32;
    Sha256Stream() = default;
    void AddData(const ByteSpan& data);
    // ArgumentError "Expected a span of 32 bytes. Got a span of {1} bytes" ("output").
    void CopyOrCalculateFinalHash(const ByteSpan& output);
    void Reset();
    void Dispose() {}

private:
    Sha256 hash_;
    std::array<std::uint8_t, 32> digest_{};
    bool finished_ = false;
};

} // namespace secure_transport
