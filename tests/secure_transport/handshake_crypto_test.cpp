// The handshake's primitives: SHA-256 and HMAC known answers, X25519, RSA PKCS #1 v1.5, the
// transcript hash, the PRF's contract and the key-exchange messages.
#include "secure_transport/handshake_cipher_suite.h"
#include "tests/secure_transport/fixtures.h"
#include "tests/secure_transport/vector_files.h"
#include "transport/transport_errors.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <random>

namespace {

using namespace secure_transport;
using secure_transport_test::FromHex;
using secure_transport_test::ReadVectors;
using secure_transport_test::Span;
using secure_transport_test::ToHex;
using transport::ArgumentError;

// Feeding each message in random pieces checks that the digest depends on the bytes alone and not
// on how AddData calls split them. The generator has a fixed seed, so a failing split comes back
// on the next run.
TEST(Sha256Stream, NistMessagesFedInRandomChunks) {
    std::mt19937 rng(11);
    int checked = 0;
    for (const char* file : {"hashes/SHA2/SHA256ShortMsg.rsp", "hashes/SHA2/SHA256LongMsg.rsp"}) {
        REQUIRE_VECTOR_FILE(path, file);
        for (const auto& entry : ReadVectors(*path)) {
            if (!entry.Has("MD")) {
                continue;
            }
            auto message = FromHex(entry["MSG"]);
            // LEN is in bits, so dividing by 8 gives the byte count. The resize makes the buffer
            // follow LEN rather than the hex text: an entry with LEN 0 ends up empty even if MSG
            // holds a placeholder byte, and the loop below then never calls AddData.
            message.resize(std::stoul(entry["LEN"]) / 8);
            const ByteSpan all = Span(message);
            Sha256Stream stream;
            int at = 0;
            while (at < all.Length()) {
                // Chunks run from 0 to 69 bytes, capped by what is left. The range goes past
                // SHA-256's 64-byte block, so one call can fill a block and spill into the next. A
                // draw of 0 makes an empty AddData call, which must leave the hash unchanged; the
                // loop just draws again.
                const int chunk = std::min<int>(all.Length() - at, static_cast<int>(rng() % 70));
                stream.AddData(all.Slice(at, chunk));
                at += chunk;
            }
            ByteSpan digest = ByteSpan::Allocate(32);
            stream.CopyOrCalculateFinalHash(digest);
            EXPECT_EQ(ToHex(digest.ToArray()), entry["MD"]) << entry["LEN"];
            ++checked;
        }
    }
    // Entries without MD are skipped, so a parser that found no digests would otherwise let the
    // test pass with nothing compared.
    EXPECT_GT(checked, 100);
}

TEST(Sha256Stream, FirstDigestIsLatchedUntilReset) {
    Sha256Stream stream;
    stream.AddData(Span({1, 2, 3}));
    ByteSpan first = ByteSpan::Allocate(32), second = ByteSpan::Allocate(32);
    stream.CopyOrCalculateFinalHash(first);
    // Data added after the first digest must not alter it: the second call still returns the hash
    // of 1, 2, 3, not of 1, 2, 3, 4.
    stream.AddData(Span({4}));
    stream.CopyOrCalculateFinalHash(second);
    EXPECT_EQ(first.ToArray(), second.ToArray());
    EXPECT_EQ(first.ToArray(), Sha256::Hash(std::vector<std::uint8_t>{1, 2, 3}));
    // Reset drops both the latched digest and the earlier input, including the 4 added after the
    // latch, so the next digest is that of a lone 4.
    stream.Reset();
    stream.AddData(Span({4}));
    stream.CopyOrCalculateFinalHash(second);
    EXPECT_EQ(second.ToArray(), Sha256::Hash(std::vector<std::uint8_t>{4}));
    try {
        // The output must be exactly 32 bytes; a span one byte short raises and names the
        // parameter at fault. FAIL returns from the test if no exception comes.
        stream.CopyOrCalculateFinalHash(ByteSpan::Allocate(31));
        FAIL();
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Expected a span of 32 bytes. Got a span of 31 bytes");
        EXPECT_EQ(error.ParamName(), "output");
    }
}

TEST(Hmac, RfcKnownAnswers) {
    int checked = 0;
    // The digest is chosen by name, so the same Hmac class is run with SHA256 and SHA1, each
    // against its own vector file.
    for (const auto& [file, digest] :
         {std::pair{"HMAC/rfc-4231-sha256.txt", "SHA256"}, std::pair{"HMAC/rfc-2202-sha1.txt", "SHA1"}}) {
        REQUIRE_VECTOR_FILE(path, file);
        for (const auto& entry : ReadVectors(*path)) {
            if (!entry.Has("MD")) {
                continue;
            }
            const Hmac hmac(digest, FromHex(entry["KEY"]));
            EXPECT_EQ(ToHex(hmac.Compute(FromHex(entry["MSG"]))), entry["MD"]) << file;
            ++checked;
        }
    }
    EXPECT_GE(checked, 12);
}

TEST(X25519, RfcVectorsAndIteration) {
    REQUIRE_VECTOR_FILE(path, "asymmetric/X25519/rfc7748.txt");
    int checked = 0;
    for (const auto& entry : ReadVectors(*path)) {
        ByteSpan out = ByteSpan::Allocate(32);
        X25519::InternalScalarMultiply(out, Span(FromHex(entry["INPUT_SCALAR"])),
                                       Span(FromHex(entry["INPUT_U"])));
        EXPECT_EQ(ToHex(out.ToArray()), entry["OUTPUT_U"]);
        ++checked;
    }
    EXPECT_GE(checked, 2);
    // RFC 7748 5.2: k = u = 9, then k, u = X25519(k, u), k.
    std::vector<std::uint8_t> k(32, 0), u(32, 0);
    k[0] = u[0] = 9;
    for (int i = 1; i <= 1000; ++i) {
        ByteSpan out = ByteSpan::Allocate(32);
        X25519::InternalScalarMultiply(out, Span(k), Span(u));
        // The old scalar has to move into u before k takes the new output. Swapping these two
        // lines would feed the result back as both inputs and miss the expected values after
        // rounds 1 and 1000.
        u = k;
        k = out.ToArray();
        if (i == 1) {
            EXPECT_EQ(ToHex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(ToHex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(X25519, AliceAndBobAgreeAndLowOrderPointsAreRefused) {
    const auto alice = FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bob = FromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    ByteSpan alicePublic = ByteSpan::Allocate(32), bobPublic = ByteSpan::Allocate(32);
    X25519::ComputePublicKey(alicePublic, Span(alice));
    X25519::ComputePublicKey(bobPublic, Span(bob));
    EXPECT_EQ(ToHex(alicePublic.ToArray()),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    ByteSpan shared1 = ByteSpan::Allocate(32), shared2 = ByteSpan::Allocate(32);
    // Each side multiplies its own private scalar by the other side's public key, so the two
    // results must match. The fixed expected value below also catches an error that both sides
    // share.
    EXPECT_TRUE(X25519::ComputeSharedSecret(shared1, Span(alice), bobPublic));
    EXPECT_TRUE(X25519::ComputeSharedSecret(shared2, Span(bob), alicePublic));
    EXPECT_EQ(ToHex(shared1.ToArray()), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(shared1.ToArray(), shared2.ToArray());
    // The zero point and the order-8 point give an all-zero result.
    for (const char* point : {"0000000000000000000000000000000000000000000000000000000000000000",
                              "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"}) {
        ByteSpan out = ByteSpan::Allocate(32);
        // ComputeSharedSecret reports an all-zero result by returning false, so callers have to
        // check the return value before using the output.
        EXPECT_FALSE(X25519::ComputeSharedSecret(out, Span(alice), Span(FromHex(point))));
        EXPECT_EQ(ConstantTimeCompare::IsZero(out), 1);
    }
    // The top bit of u is ignored.
    auto high = bobPublic.ToArray();
    // X25519 encodes u in little-endian order, so byte 31 is the most significant one and 0x80 is
    // its top bit. Setting it must give the same secret as the unmodified key.
    high[31] |= 0x80;
    ByteSpan masked = ByteSpan::Allocate(32);
    EXPECT_TRUE(X25519::ComputeSharedSecret(masked, Span(alice), Span(high)));
    EXPECT_EQ(masked.ToArray(), shared1.ToArray());
}

TEST(X25519, SizeErrorsInOrder) {
    struct Case {
        int output, scalar, point;
        const char* message;
    };
    // Each case repairs one more size, which pins the order of the checks. With 31, 31, 31 all
    // three are wrong and the output is reported; with 32, 31, 31 it is the scalar; with 32, 32,
    // 31 it is the point.
    for (const Case& c : {Case{31, 31, 31, "Invalid output size"}, Case{32, 31, 31, "Invalid scalar size"},
                          Case{32, 32, 31, "Invalid point size"}}) {
        try {
            X25519::InternalScalarMultiply(ByteSpan::Allocate(c.output), ByteSpan::Allocate(c.scalar),
                                           ByteSpan::Allocate(c.point));
            // ADD_FAILURE records the miss and carries on, so the remaining cases still run.
            ADD_FAILURE();
        } catch (const ArgumentError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Builds a public-only RSA key from a hex modulus and exponent, going through OpenSSL's parameter
// builder.
std::shared_ptr<PublicKey> RsaFromModulus(const std::string& n, const std::string& e) {
    BIGNUM* bn = nullptr;
    BIGNUM* be = nullptr;
    BN_hex2bn(&bn, n.c_str());
    BN_hex2bn(&be, e.c_str());
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, be);
    // The builder refers to the pushed numbers until this call, so bn and be must stay alive up to
    // here.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    auto result = std::make_shared<PublicKey>(key);
    // This gives up only the local reference. The returned PublicKey is used after this point, so
    // it must hold a reference of its own.
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(bn);
    BN_free(be);
    return result;
}

TEST(Rsa, NistPkcs1Sha256SignaturesVerify) {
    REQUIRE_VECTOR_FILE(path, "asymmetric/RSA/FIPS_186-2/SigGen15_186-3.rsp");
    std::string n, e;
    int checked = 0;
    for (const auto& entry : ReadVectors(*path)) {
        // N and E carry over to later entries that don't repeat them. They are picked up before
        // the filter below, because an entry that is skipped may still be the one that brings the
        // key.
        if (entry.Has("N")) {
            n = entry["N"];
        }
        if (entry.Has("E")) {
            e = entry["E"];
        }
        if (entry.sections.at("MOD") != "2048" || !entry.Has("SHAALG") || entry["SHAALG"] != "SHA256") {
            continue;
        }
        const auto key = RsaFromModulus(n, e);
        const auto digest = Sha256::Hash(FromHex(entry["MSG"]));
        auto signature = FromHex(entry["S"]);
        EXPECT_TRUE(key->VerifySha256(std::span<const std::uint8_t, 32>(digest.data(), 32), signature));
        // One flipped bit in the same signature must turn acceptance into refusal, which shows
        // that verification depends on the signature bytes.
        signature[100] ^= 1;
        EXPECT_FALSE(key->VerifySha256(std::span<const std::uint8_t, 32>(digest.data(), 32), signature));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(PrfSha256, ShortOutputIsThePrefixAndShortSeedsRaise) {
    const auto key = FromHex("9bbe436ba940f017b17652849a71db35");
    const ByteSpan seed = ByteSpan::Allocate(64);
    ByteSpan forty = ByteSpan::Allocate(40), sixtyFour = ByteSpan::Allocate(64);
    PrfSha256::ExpandSecret(forty, Span(key), PrfLabels::KeyExpansion(), seed);
    PrfSha256::ExpandSecret(sixtyFour, Span(key), PrfLabels::KeyExpansion(), seed);
    // 40 is not a multiple of the 32-byte HMAC-SHA256 output, so the shorter request ends 8 bytes
    // into the second block. Cutting it short must not change the bytes before the cut.
    EXPECT_EQ(forty.ToArray(), sixtyFour.Slice(0, 40).ToArray());
    EXPECT_THROW(PrfSha256::ExpandSecret(forty, Span(key), PrfLabels::KeyExpansion(), ByteSpan::Allocate(16)),
                 ArgumentError);
    const auto text = PrfLabels::MasterSecret().ToArray();
    EXPECT_EQ(std::string(text.begin(), text.end()), "master secert");
}

// Holds both ends of one exchange, with the private key and the certificate's public key loaded
// under the same name. GoogleTest builds a new fixture for each test, so no key-exchange state
// passes between tests.
class KeyExchange : public ::testing::Test {
protected:
    std::shared_ptr<PrivateKey> key = secure_transport_test::LoadKey("server");
    std::shared_ptr<PublicKey> publicKey = secure_transport_test::LoadCertificate("server")->Key();
    X25519EcdheRsaSha256 server{*SystemRandom::Shared()};
    X25519EcdheRsaSha256 client{*SystemRandom::Shared()};

    // Asks for the size first, because it depends on the signing key, then encodes into a buffer
    // of exactly that length.
    std::vector<std::uint8_t> ServerMessage() {
        ByteSpan message = ByteSpan::Allocate(server.CalculateServerMessageSize(key.get()));
        server.EncodeServerKeyExchangeMessage(message, key.get());
        return message.ToArray();
    }
};

TEST_F(KeyExchange, BothEndsAgreeThroughTheTwoMessages) {
    const auto message = ServerMessage();
    // 296 is 40 bytes ahead of the signature plus 256 for the signature. Byte 3 is the key length,
    // bytes 4 to 35 the public key, 36 and 37 the hash and signature bytes, and 38 and 39 the
    // signature length, high byte first.
    ASSERT_EQ(message.size(), 296U);
    EXPECT_EQ((message[38] << 8) | message[39], 256);
    ByteSpan clientSecret = ByteSpan::Allocate(32), serverSecret = ByteSpan::Allocate(32);
    ASSERT_TRUE(client.VerifyServerMessageAndGenerateSharedKey(clientSecret, Span(message), publicKey.get()));
    // One length byte and a 32-byte public key make 33.
    ByteSpan clientMessage = ByteSpan::Allocate(33);
    client.EncodeClientKeyExchangeMessage(clientMessage);
    ASSERT_TRUE(server.VerifyClientMessageAndGenerateSharedKey(serverSecret, clientMessage));
    EXPECT_EQ(clientSecret.ToArray(), serverSecret.ToArray());
    // Equality alone would also hold for two buffers left at zero.
    EXPECT_EQ(ConstantTimeCompare::IsZero(clientSecret), 0);
}

TEST_F(KeyExchange, ServerMessageRefusals) {
    const auto good = ServerMessage();
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
    };
    const Case cases[] = {
        {"secp256r1", [](auto& m) { m[2] = 23; }},
        {"one byte longer", [](auto& m) { m.push_back(0); }},
        {"signature length", [](auto& m) { m[39] = 0xFF; }},
        {"hash byte", [](auto& m) { m[36] = 2; }},
        {"signature byte", [](auto& m) { m[37] = 3; }},
        {"curve type", [](auto& m) { m[0] = 1; }},
        {"key length", [](auto& m) { m[3] = 31; }},
        {"public key bit", [](auto& m) { m[20] ^= 0x10; }},
        {"signature bit", [](auto& m) { m[200] ^= 0x01; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so exactly one change is tested at a time.
        auto message = good;
        c.change(message);
        ByteSpan secret = ByteSpan::Allocate(32);
        EXPECT_FALSE(client.VerifyServerMessageAndGenerateSharedKey(secret, Span(message), publicKey.get()))
            << c.name;
    }
    // The signature covers the parameters only: a message from another handshake still verifies.
    ByteSpan secret = ByteSpan::Allocate(32);
    // The same client object has just refused all the altered messages; a refusal must not stop it
    // from accepting a good one.
    EXPECT_TRUE(client.VerifyServerMessageAndGenerateSharedKey(secret, Span(good), publicKey.get()));
    const auto otherKey = secure_transport_test::LoadCertificate("other")->Key();
    EXPECT_FALSE(client.VerifyServerMessageAndGenerateSharedKey(secret, Span(good), otherKey.get()));
}

TEST_F(KeyExchange, ClientMessageRefusalsAndKeyChecks) {
    ByteSpan message = ByteSpan::Allocate(33);
    client.EncodeClientKeyExchangeMessage(message);
    ByteSpan secret = ByteSpan::Allocate(32);
    auto wrongLength = message.ToArray();
    wrongLength[0] = 31;
    EXPECT_FALSE(server.VerifyClientMessageAndGenerateSharedKey(secret, Span(wrongLength)));
    std::vector<std::uint8_t> zero(33, 0);
    // The length byte is valid here, so the refusal has to come from the all-zero point rather
    // than from the format.
    zero[0] = 32;
    EXPECT_FALSE(server.VerifyClientMessageAndGenerateSharedKey(secret, Span(zero)));
    // One byte short: the prefix still announces 32 key bytes but only 31 follow.
    EXPECT_FALSE(server.VerifyClientMessageAndGenerateSharedKey(secret, message.Slice(0, 32)));
    const auto ecKey = secure_transport_test::LoadKey("ec");
    try {
        // The size calculation itself rejects a key that isn't RSA, before any message is encoded.
        server.CalculateServerMessageSize(ecKey.get());
        FAIL();
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Invalid private key");
        EXPECT_EQ(error.ParamName(), "privateKey");
    }
    // The size can also be had from the bit count alone: 2048 / 8 = 256 signature bytes, plus the
    // 40 before them.
    EXPECT_EQ(X25519EcdheRsaSha256::CalculateServerMessageSizeForBits(2048), 296);
}

} // namespace
