// AES-128-GCM, the AES block, constant-time comparison: published known answers, the platform's
// own GCM as an oracle, and the argument checks.
#include "secure_transport/aes_gcm.h"
#include "secure_transport/crypto_random.h"
#include "tests/secure_transport/vector_files.h"
#include "transport/transport_errors.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

namespace {

using namespace secure_transport;
using secure_transport_test::FromHex;
using secure_transport_test::ReadVectors;
using secure_transport_test::Span;
using secure_transport_test::ToHex;
using transport::ArgumentError;

// The platform's AES-128-GCM, the oracle.
std::vector<std::uint8_t> OracleSeal(const std::vector<std::uint8_t>& key,
                                     const std::vector<std::uint8_t>& nonce,
                                     const std::vector<std::uint8_t>& plaintext,
                                     const std::vector<std::uint8_t>& aad) {
    // The cipher is picked first without a key, so the nonce length can be set before the key and
    // nonce themselves go in.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data());
    int n = 0;
    // With a null output OpenSSL takes the input as additional data, which has to come before any
    // plaintext.
    if (!aad.empty()) {
        EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    }
    // Ciphertext first, then the 16-byte tag: the layout that Seal writes and Open reads.
    std::vector<std::uint8_t> out(plaintext.size() + 16);
    if (!plaintext.empty()) {
        EVP_EncryptUpdate(ctx, out.data(), &n, plaintext.data(), static_cast<int>(plaintext.size()));
    }
    // For GCM this writes no bytes; it completes the tag, which can be fetched only afterwards.
    EVP_EncryptFinal_ex(ctx, out.data() + plaintext.size(), &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

std::vector<std::uint8_t> Seal(Aes128Gcm& gcm, const std::vector<std::uint8_t>& nonce,
                               const std::vector<std::uint8_t>& plaintext,
                               const std::vector<std::uint8_t>& aad) {
    // Seal takes an output of exactly input + 16 bytes, so a 40-byte plaintext needs 56.
    ByteSpan out = ByteSpan::Allocate(static_cast<int>(plaintext.size()) + 16);
    gcm.Seal(out, Span(nonce), Span(plaintext), Span(aad));
    return out.ToArray();
}

// Each TEST_P below runs once per parameter value. Only Make looks at the parameter, so a test
// that builds its cipher any other way would cover the same GHASH path twice.
class GcmPaths : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<Aes128Gcm> Make(const std::vector<std::uint8_t>& key) {
        auto gcm = std::make_unique<Aes128Gcm>(Span(key));
        if (GetParam()) {
            gcm->UsePortableGhash();
        }
        return gcm;
    }
};

TEST_P(GcmPaths, NistEncryptVectorsWith96BitNonceAndFullTag) {
    REQUIRE_VECTOR_FILE(path, "ciphers/AES/GCM/gcmEncryptExtIV128.rsp");
    int checked = 0;
    for (const auto& entry : ReadVectors(*path)) {
        // Only 12-byte nonces and 16-byte tags fit this interface, so groups of other sizes are
        // passed over. A group without either header makes at() throw.
        if (entry.sections.at("IVLEN") != "96" || entry.sections.at("TAGLEN") != "128") {
            continue;
        }
        auto gcm = Make(FromHex(entry["KEY"]));
        const auto sealed = Seal(*gcm, FromHex(entry["IV"]), FromHex(entry["PT"]), FromHex(entry["AAD"]));
        EXPECT_EQ(ToHex(sealed), entry["CT"] + entry["TAG"]) << "Count " << entry["COUNT"];
        ++checked;
    }
    // Without this the test would also pass if the filter had skipped every entry.
    EXPECT_GT(checked, 0);
}

TEST_P(GcmPaths, NistDecryptVectorsFailEntriesLeaveOutputUntouched) {
    REQUIRE_VECTOR_FILE(path, "ciphers/AES/GCM/gcmDecrypt128.rsp");
    int failures = 0;
    for (const auto& entry : ReadVectors(*path)) {
        if (entry.sections.at("IVLEN") != "96" || entry.sections.at("TAGLEN") != "128") {
            continue;
        }
        auto gcm = Make(FromHex(entry["KEY"]));
        // The file lists ciphertext and tag apart, while Open wants them joined with the tag last.
        auto input = FromHex(entry["CT"]);
        const auto tag = FromHex(entry["TAG"]);
        input.insert(input.end(), tag.begin(), tag.end());
        // As long as the plaintext, so the size check passes. The fill makes any byte written by a
        // refused Open visible; with an empty plaintext only the return value is left to check.
        const std::vector<std::uint8_t> sentinel(input.size() - 16, 0xA5);
        ByteSpan out = Span(sentinel);
        const bool opened =
            gcm->Open(out, Span(FromHex(entry["IV"])), Span(input), Span(FromHex(entry["AAD"])));
        if (entry.fail) {
            ++failures;
            EXPECT_FALSE(opened) << "Count " << entry["COUNT"];
            EXPECT_EQ(out.ToArray(), sentinel);
        } else {
            ASSERT_TRUE(opened) << "Count " << entry["COUNT"];
            EXPECT_EQ(ToHex(out.ToArray()), entry["PT"]);
        }
    }
    // Proves that the refusal branch ran at least once.
    EXPECT_GT(failures, 0);
}

TEST_P(GcmPaths, MatchesPlatformGcmForEveryLengthAroundTheBlockAndBatchSizes) {
    // A fixed seed, so a failing length comes back with the same bytes on the next run and both
    // GHASH paths see equal data.
    std::mt19937 rng(7);
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v) {
            b = static_cast<std::uint8_t>(rng());
        }
        return v;
    };
    const auto key = bytes(16);
    // One cipher serves all the lengths, so anything a message left behind in it would spoil the
    // next one.
    auto gcm = Make(key);
    // Every remainder after GHASH's eight-block steps (1..7 blocks and none), and the edges of the
    // first batch (the tag block plus 127 counter blocks) and of the later batches of 128.
    for (std::size_t length : {0,   1,   15,  16,   17,   31,   63,   64,   65,   96,   97,   112, 127,
                               128, 129, 144, 1200, 2031, 2032, 2033, 2048, 4079, 4080, 4081, 4100}) {
        // The first batch ends at 127 * 16 = 2032 bytes and the second at 2032 + 128 * 16 = 4080,
        // hence the lengths just below, on and above both. The additional data ranges from none
        // through partial and whole blocks to 144 bytes, nine blocks, which is one more than an
        // eight-block step.
        for (std::size_t aadLength : {0, 5, 13, 16, 33, 70, 144}) {
            const auto nonce = bytes(12), plaintext = bytes(length), aad = bytes(aadLength);
            const auto expected = OracleSeal(key, nonce, plaintext, aad);
            ASSERT_EQ(Seal(*gcm, nonce, plaintext, aad), expected) << length << "/" << aadLength;
            // In place: the record layer opens a body inside its own datagram buffer.
            ByteSpan body = Span(expected);
            // The output is the front of the very buffer being read, whose last 16 bytes are the
            // tag.
            ASSERT_TRUE(gcm->Open(body.Slice(0, static_cast<int>(length)), Span(nonce), body, Span(aad)));
            EXPECT_EQ(body.Slice(0, static_cast<int>(length)).ToArray(), plaintext);
        }
    }
}

TEST_P(GcmPaths, AnyFlippedBitIsRefusedWithoutWriting) {
    const std::vector<std::uint8_t> key(16, 3), nonce(12, 9), plaintext(40, 0x11), aad(13, 0x22);
    auto gcm = Make(key);
    const auto sealed = Seal(*gcm, nonce, plaintext, aad);
    // 56 sealed bytes and 13 of additional data make 552 bits. A step of 7 is shorter than a byte,
    // so every byte is hit, and the position within the byte keeps shifting. Bit 441 falls in the
    // last tag byte, and bit 448 is the first in the additional data.
    for (std::size_t bit = 0; bit < (sealed.size() + aad.size()) * 8; bit += 7) {
        auto body = sealed;
        auto data = aad;
        if (bit / 8 < body.size()) {
            body[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
        } else {
            data[bit / 8 - body.size()] ^= static_cast<std::uint8_t>(1U << (bit % 8));
        }
        // 40 bytes is the right output size, so the refusal comes from the tag and not from an
        // ArgumentError.
        const std::vector<std::uint8_t> sentinel(40, 0xEE);
        ByteSpan out = Span(sentinel);
        EXPECT_FALSE(gcm->Open(out, Span(nonce), Span(body), Span(data))) << bit;
        EXPECT_EQ(out.ToArray(), sentinel);
    }
}

// The suffix names the path in the test's name: false becomes Fastest and true becomes Portable.
INSTANTIATE_TEST_SUITE_P(Ghash, GcmPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portable" : "Fastest"; });

TEST(Aes128Gcm, ArgumentChecksComeInTheirOrder) {
    Aes128Gcm gcm(ByteSpan::Allocate(16));
    // Sizes are in bytes. For Open the input counts the tag as well.
    struct Case {
        int nonce, output, input;
        const char* message;
        const char* param;
        bool open;
    };
    // A row with two faults shows which check comes first: 11 with 15 reports the nonce, and 100
    // with 15 reports the ciphertext, which is shorter than a tag. In the last row 20 - 16 = 4
    // bytes are due and 3 are given.
    const Case cases[] = {
        {11, 1, 20, "Invalid nonce size", "nonce", false},    // nonce first, though the output is short too
        {12, 20, 20, "Invalid output size", "output", false}, // seal needs input + 16
        {11, 0, 15, "Invalid nonce size", "nonce", true},
        {12, 100, 15, "Invalid ciphertext size", "ciphertext", true},
        {12, 3, 20, "Invalid output size", "output", true},
    };
    for (const auto& c : cases) {
        try {
            if (c.open) {
                gcm.Open(ByteSpan::Allocate(c.output), ByteSpan::Allocate(c.nonce),
                         ByteSpan::Allocate(c.input), ByteSpan());
            } else {
                gcm.Seal(ByteSpan::Allocate(c.output), ByteSpan::Allocate(c.nonce),
                         ByteSpan::Allocate(c.input), ByteSpan());
            }
            // Reached only if nothing was thrown. It is not fatal, so the remaining rows still
            // run.
            ADD_FAILURE() << c.message;
        } catch (const ArgumentError& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(error.ParamName(), c.param);
        }
    }
    try {
        // The key length is checked in the constructor, so the construction itself has to stand
        // inside the try.
        Aes128Gcm shortKey(ByteSpan::Allocate(15));
        ADD_FAILURE();
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Invalid key length");
        EXPECT_EQ(error.ParamName(), "key");
    }
}

TEST(TransformAes, NistEcbKnownAnswers) {
    int checked = 0;
    for (const char* file :
         {"ECBGFSbox128.rsp", "ECBKeySbox128.rsp", "ECBVarKey128.rsp", "ECBVarTxt128.rsp"}) {
        REQUIRE_VECTOR_FILE(path, std::string("ciphers/AES/ECB/") + file);
        for (const auto& entry : ReadVectors(*path)) {
            // An entry counts only if ENCRYPT is among its sections and DECRYPT is not, since the
            // test only encrypts.
            if (entry.sections.count("ENCRYPT") == 0 || entry.sections.count("DECRYPT") != 0) {
                continue;
            }
            TransformAes aes(Span(FromHex(entry["KEY"])));
            ByteSpan block = Span(FromHex(entry["PLAINTEXT"]));
            // Input and output are the same span, so this also covers encryption in place. The
            // result is the number of bytes written.
            EXPECT_EQ(aes.EncryptBlock(block, block), 16);
            EXPECT_EQ(ToHex(block.ToArray()), entry["CIPHERTEXT"]) << file << " " << entry["COUNT"];
            ++checked;
        }
    }
    // The count runs over all four files, so a filter that lets only a few entries through is
    // noticed.
    EXPECT_GT(checked, 100);
}

TEST(TransformAes, MismatchedLengthsNameBothSizes) {
    TransformAes aes(ByteSpan::Allocate(16));
    try {
        // The input is 16 bytes and the output 32; the message gives the output's length first.
        aes.EncryptBlock(ByteSpan::Allocate(16), ByteSpan::Allocate(32));
        FAIL();
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "ouputSpan length (32) does not match inputSpan length (16)");
        EXPECT_EQ(error.ParamName(), "outputSpan");
    }
}

TEST(AesFactory, InstalledDelegateMakesTheGcmBlockCipher) {
    int made = 0, blocks = 0;
    // Passes the work on to TransformAes and counts blocks by input length, so a call with several
    // blocks counts them all.
    class Counting : public IAes {
    public:
        Counting(const ByteSpan& key, int& blocks) : inner_(key), blocks_(blocks) {}
        int EncryptBlock(const ByteSpan& input, const ByteSpan& output) override {
            blocks_ += input.Length() / 16;
            return inner_.EncryptBlock(input, output);
        }

    private:
        TransformAes inner_;
        // Refers to the test's own counter, which is declared before the cipher and so outlives
        // it.
        int& blocks_;
    };
    // Has to be installed before the Aes128Gcm is built, as that is when the block cipher is made.
    AesFactory::SetDelegate([&](const ByteSpan& key) {
        ++made;
        return std::make_unique<Counting>(key, blocks);
    });
    // 40 bytes are 16 + 16 + 8, so the last counter block is used only in part.
    const std::vector<std::uint8_t> key(16, 1), nonce(12, 2), plaintext(40, 3);
    Aes128Gcm gcm(Span(key));
    const auto sealed = Seal(gcm, nonce, plaintext, {});
    // The delegate holds references to this test's locals, so it must be gone before they are, and
    // before another test builds a cipher.
    AesFactory::SetDelegate(nullptr);
    EXPECT_EQ(made, 1);
    // H, three counter blocks and the tag block.
    EXPECT_EQ(blocks, 5);
    // Counting changes nothing in the result: the sealed bytes still equal the platform's.
    EXPECT_EQ(sealed, OracleSeal(key, nonce, plaintext, {}));
}

TEST(ConstantTimeCompare, Tables) {
    struct Case {
        std::vector<std::uint8_t> a, b;
        std::uint8_t equal;
    };
    // Two empty inputs are equal and different lengths are not. The 0x80 row differs in the top
    // bit alone, which a comparison that lost high bits while folding would miss.
    const Case cases[] = {
        {{}, {}, 1},
        {{1, 2, 3}, {1, 2, 3}, 1},
        {{1, 2, 3}, {1, 2, 4}, 0},
        {{0x80, 2, 3}, {0, 2, 3}, 0},
        {{1, 2, 3}, {1, 2}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConstantTimeCompare::AreEqual(Span(c.a), Span(c.b)), c.equal);
    }
    // An empty span counts as zero.
    EXPECT_EQ(ConstantTimeCompare::IsZero(ByteSpan()), 1);
    EXPECT_EQ(ConstantTimeCompare::IsZero(ByteSpan::Allocate(32)), 1);
    EXPECT_EQ(ConstantTimeCompare::IsZero(Span({0, 0, 0, 1})), 0);
    EXPECT_EQ(ConstantTimeCompare::IsZero(Span({0x10, 0, 0, 0})), 0);
    // The steps meet only at multiples of 85, so 0, 85, 170 and 255 are the equal pairs and all
    // others must give 0.
    for (int a = 0; a < 256; a += 17) {
        for (int b = 0; b < 256; b += 5) {
            EXPECT_EQ(ConstantTimeCompare::AreEqualBytes(static_cast<std::uint8_t>(a),
                                                         static_cast<std::uint8_t>(b)),
                      a == b ? 1 : 0);
        }
    }
}

TEST(CryptoRandom, FillsOnlyTheWindowAndClearsIt) {
    ByteSpan whole = ByteSpan::Allocate(64);
    // The window is bytes 16 to 47. The 16 bytes on either side must stay zero, which would show a
    // write outside the slice.
    CryptoRandom::FillWithRandom(whole.Slice(16, 32), *SystemRandom::Shared());
    EXPECT_EQ(ConstantTimeCompare::IsZero(whole.Slice(0, 16)), 1);
    EXPECT_EQ(ConstantTimeCompare::IsZero(whole.Slice(48, 16)), 1);
    // 32 random bytes are all zero with a chance of 2^-256, so this does not fail by luck.
    EXPECT_EQ(ConstantTimeCompare::IsZero(whole.Slice(16, 32)), 0);
    CryptoRandom::Clear(whole.Slice(16, 32));
    EXPECT_EQ(ConstantTimeCompare::IsZero(whole), 1);
}

} // namespace
