/*
 * Runs the X25519 key agreement of a handshake, with the server's half signed by RSA, and supplies
 * the label expansion and running hash that go with it. A server object encodes its signed half
 * and then verifies the client's; a client object verifies the server's half and then encodes its
 * own. Both steps of one side read the same private scalar, so one object must serve the whole
 * exchange and be disposed only after its last step. ExpandSecret and Sha256Stream share no state
 * with the exchange.
 */
#include "secure_transport/handshake_cipher_suite.h"

#include "transport/transport_errors.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace secure_transport {

using transport::ArgumentError;

namespace {

// Frees the OpenSSL key when its owner leaves scope, so the early returns and throws below need no
// cleanup of their own.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// An empty span yields null before its underlying array is touched. The offset is added because a
// span may start part-way into its array.
const std::uint8_t* Ptr(const ByteSpan& span) {
    return span.IsEmpty() ? nullptr : span.GetUnderlyingArray()->data() + span.Offset();
}

std::uint8_t* MutablePtr(const ByteSpan& span) {
    return span.IsEmpty() ? nullptr : span.GetUnderlyingArray()->data() + span.Offset();
}

// strlen stops before the terminating zero, so "key expansion" becomes 13 bytes and no terminator
// enters the PRF input.
ByteSpan Label(const char* text) {
    return ByteSpan::FromBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
}

// The null test runs first, so callers may dereference the key once this returns.
void RequireRsa(const PrivateKey* key) {
    if (key == nullptr || !key->IsRsa()) {
        throw ArgumentError("Invalid private key", "privateKey");
    }
}

// These four are the numbers TLS 1.2 uses in the same fields. The curve takes two bytes on the
// wire, so 29 is sent as 00 1D.
constexpr std::uint8_t NamedCurveType = 3;
constexpr std::uint16_t X25519Curve = 29;
constexpr std::uint8_t Sha256HashAlgorithm = 4;
constexpr std::uint8_t RsaSignatureAlgorithm = 1;

} // namespace

// ---- X25519 -----------------------------------------------------------------------------------

void X25519::InternalScalarMultiply(const ByteSpan& output, const ByteSpan& scalar, const ByteSpan& point) {
    if (output.Length() != KeySize) {
        throw ArgumentError("Invalid output size", "output");
    }
    if (scalar.Length() != KeySize) {
        throw ArgumentError("Invalid scalar size", "scalar");
    }
    if (point.Length() != KeySize) {
        throw ArgumentError("Invalid point size", "point");
    }
    std::uint8_t* out = MutablePtr(output);
    PkeyPtr own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, Ptr(scalar), KeySize));
    PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, Ptr(point), KeySize));
    if (!own || !peer) {
        throw std::runtime_error("X25519 is not available");
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new(own.get(), nullptr));
    std::size_t length = KeySize;
    // The result lands in a local buffer first, so output receives either a complete 32-byte value
    // or zeros.
    std::uint8_t result[KeySize];
    // The platform refuses an all-zero result; the ladder's value is then zero.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(context.get(), result, &length) != 1 || length != KeySize) {
        // Each failure in the condition above ends here, not only an all-zero result;
        // ComputeSharedSecret then reports false for all of them.
        std::memset(out, 0, KeySize);
        return;
    }
    std::memcpy(out, result, KeySize);
    CryptoRandom::Clear(std::span<std::uint8_t>(result));
}

bool X25519::ComputeSharedSecret(const ByteSpan& output, const ByteSpan& scalar, const ByteSpan& point) {
    InternalScalarMultiply(output, scalar, point);
    return ConstantTimeCompare::IsZero(output) == 0;
}

void X25519::ComputePublicKey(const ByteSpan& output, const ByteSpan& scalar) {
    if (output.Length() != KeySize) {
        throw ArgumentError("Invalid output size", "output");
    }
    if (scalar.Length() != KeySize) {
        throw ArgumentError("Invalid scalar size", "scalar");
    }
    PkeyPtr own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, Ptr(scalar), KeySize));
    // The length goes in as the room in the output and comes back as the bytes written, hence the
    // second check.
    std::size_t length = KeySize;
    if (!own || EVP_PKEY_get_raw_public_key(own.get(), MutablePtr(output), &length) != 1 ||
        length != KeySize) {
        throw std::runtime_error("X25519 is not available");
    }
}

// ---- X25519EcdheRsaSha256 ---------------------------------------------------------------------

X25519EcdheRsaSha256::X25519EcdheRsaSha256(IRandomGenerator& random) {
    random.GetBytes(privateAgreementKey_);
}

X25519EcdheRsaSha256::X25519EcdheRsaSha256(std::span<const std::uint8_t, 32> scalar) {
    std::copy(scalar.begin(), scalar.end(), privateAgreementKey_.begin());
}

X25519EcdheRsaSha256::~X25519EcdheRsaSha256() {
    Dispose();
}

void X25519EcdheRsaSha256::Dispose() {
    CryptoRandom::Clear(privateAgreementKey_);
}

// The 40 bytes are 36 of parameters, two algorithm bytes and a two-byte signature length. A
// 2048-bit key has a 256-byte signature, so its message takes 296 bytes.
int X25519EcdheRsaSha256::CalculateServerMessageSize(const PrivateKey* privateKey) const {
    RequireRsa(privateKey);
    return privateKey->SignatureSize() + 40;
}

// The output must have the size CalculateServerMessageSize gives for the same key. Curve type is
// at 0, curve at 1 and 2, key length at 3, public key at 4 to 35, the algorithm pair at 36 and 37,
// signature length at 38 and 39, and the signature from 40.
void X25519EcdheRsaSha256::EncodeServerKeyExchangeMessage(const ByteSpan& output,
                                                          const PrivateKey* privateKey) {
    RequireRsa(privateKey);
    const ByteSpan scalar = ByteSpan::FromBytes(privateAgreementKey_);
    output[0] = NamedCurveType;
    transport::ByteSpanBigEndian::WriteUInt16(output, X25519Curve, 1);
    output[3] = 32;
    X25519::ComputePublicKey(output.Slice(4, 32), scalar);
    CryptoRandom::Clear(scalar);
    // The digest covers bytes 0 to 35, so the parameter fields must be in place before this point.
    const auto digest = Sha256::Hash(output.Slice(0, 36).AsSpan());
    const auto signature = privateKey->SignSha256(std::span<const std::uint8_t, 32>(digest.data(), 32));
    output[36] = Sha256HashAlgorithm;
    output[37] = RsaSignatureAlgorithm;
    transport::ByteSpanBigEndian::WriteUInt16(output, static_cast<std::uint16_t>(signature.size()), 38);
    ByteSpan::FromBytes(signature).CopyTo(output.Slice(40));
}

// The shared secret is computed only after the signature holds. A false from an earlier check
// leaves output untouched; a false from the agreement itself leaves it zeroed.
bool X25519EcdheRsaSha256::VerifyServerMessageAndGenerateSharedKey(const ByteSpan& output,
                                                                   const ByteSpan& message,
                                                                   const PublicKey* publicKey) {
    if (publicKey == nullptr || !publicKey->IsRsa() || output.Length() != 32) {
        return false;
    }
    const int signatureSize = publicKey->SignatureSize();
    // The exact length makes the fixed positions up to 39 readable below and rules out trailing
    // bytes.
    if (message.Length() != signatureSize + 40) {
        return false;
    }
    if (message[0] != NamedCurveType || transport::ByteSpanBigEndian::ReadUInt16(message, 1) != X25519Curve ||
        message[3] != 32 || message[36] != Sha256HashAlgorithm || message[37] != RsaSignatureAlgorithm) {
        return false;
    }
    if (transport::ByteSpanBigEndian::ReadUInt16(message, 38) != message.Length() - 40) {
        return false;
    }
    const auto digest = Sha256::Hash(message.Slice(0, 36).AsSpan());
    if (!publicKey->VerifySha256(std::span<const std::uint8_t, 32>(digest.data(), 32),
                                 message.Slice(40).AsSpan())) {
        return false;
    }
    const ByteSpan scalar = ByteSpan::FromBytes(privateAgreementKey_);
    const bool agreed = X25519::ComputeSharedSecret(output, scalar, message.Slice(4, 32));
    CryptoRandom::Clear(scalar);
    return agreed;
}

void X25519EcdheRsaSha256::EncodeClientKeyExchangeMessage(const ByteSpan& output) {
    output[0] = 32;
    const ByteSpan scalar = ByteSpan::FromBytes(privateAgreementKey_);
    X25519::ComputePublicKey(output.Slice(1, 32), scalar);
    CryptoRandom::Clear(scalar);
}

// Unlike the server-message check, an output that is not 32 bytes raises ArgumentError here, from
// InternalScalarMultiply, once the message has passed its own test.
bool X25519EcdheRsaSha256::VerifyClientMessageAndGenerateSharedKey(const ByteSpan& output,
                                                                   const ByteSpan& message) {
    // The length is tested first, so an empty message is refused before its first byte is read.
    if (message.Length() != ClientMessageSize || message[0] != 32) {
        return false;
    }
    const ByteSpan scalar = ByteSpan::FromBytes(privateAgreementKey_);
    const bool agreed = X25519::ComputeSharedSecret(output, scalar, message.Slice(1, 32));
    CryptoRandom::Clear(scalar);
    return agreed;
}

// ---- PRF --------------------------------------------------------------------------------------

const ByteSpan& PrfLabels::MasterSecret() {
    // ExpandSecret feeds the label bytes into the HMAC as they stand, so another spelling would
    // give output that no longer matches the peer's.
    static const ByteSpan label = Label("master secert");
    return label;
}
const ByteSpan& PrfLabels::KeyExpansion() {
    static const ByteSpan label = Label("key expansion");
    return label;
}
const ByteSpan& PrfLabels::ClientFinished() {
    static const ByteSpan label = Label("client finished");
    return label;
}
const ByteSpan& PrfLabels::ServerFinished() {
    static const ByteSpan label = Label("server finished");
    return label;
}

void PrfSha256::ExpandSecret(const ByteSpan& output, const ByteSpan& key, const ByteSpan& label,
                             const ByteSpan& seed) {
    const int n = label.Length() + seed.Length();
    std::vector<std::uint8_t> s(static_cast<std::size_t>(n));
    if (!label.IsEmpty()) {
        std::memcpy(s.data(), Ptr(label), static_cast<std::size_t>(label.Length()));
    }
    if (!seed.IsEmpty()) {
        std::memcpy(s.data() + label.Length(), Ptr(seed), static_cast<std::size_t>(seed.Length()));
    }
    // W = A(i) over the first 32 bytes of (0 || S): the block input is A(i) || S[31..].
    if (n + 1 < 32) {
        // A 31-byte S just passes: w is then 32 bytes long and A(i) fills it whole.
        throw ArgumentError("Destination span is shorter than source", "destination");
    }
    // The leading zero byte shifts S by one, so writing A(i) over the first 32 bytes hides only
    // S[0..30]. With a 13-byte label and a 64-byte seed, S has 77 bytes and w has 78: 32 of A(i),
    // then the last 46 of S.
    std::vector<std::uint8_t> w(static_cast<std::size_t>(n) + 1);
    std::memcpy(w.data() + 1, s.data(), s.size());
    const Hmac hmac("SHA256", key.AsSpan());
    std::vector<std::uint8_t> a = s;
    std::uint8_t block[32];
    int written = 0;
    while (written < output.Length()) {
        // A(i) advances before it is used, so the first block is built from A(1). A 48-byte output
        // takes two rounds, which copy 32 and then 16 bytes.
        a = hmac.Compute(a);
        std::memcpy(w.data(), a.data(), 32);
        hmac.Compute(w, block);
        const int take = std::min(32, output.Length() - written);
        std::memcpy(MutablePtr(output) + written, block, static_cast<std::size_t>(take));
        written += take;
    }
    CryptoRandom::Clear(std::span<std::uint8_t>(block));
    CryptoRandom::Clear(a);
    CryptoRandom::Clear(w);
}

// ---- Sha256Stream -----------------------------------------------------------------------------

void Sha256Stream::AddData(const ByteSpan& data) {
    if (!data.IsEmpty() && !finished_) {
        hash_.Update(data.AsSpan());
    }
}

void Sha256Stream::CopyOrCalculateFinalHash(const ByteSpan& output) {
    // The size is checked before the hash is finished, so a refused call leaves the stream open
    // for more data.
    if (output.Length() != DigestSize) {
        throw ArgumentError("Expected a span of 32 bytes. Got a span of " + std::to_string(output.Length()) +
                                " bytes",
                            "output");
    }
    if (!finished_) {
        hash_.Final(digest_);
        finished_ = true;
    }
    ByteSpan::FromBytes(digest_).CopyTo(output);
}

void Sha256Stream::Reset() {
    hash_.Restart();
    digest_.fill(0);
    finished_ = false;
}

} // namespace secure_transport
