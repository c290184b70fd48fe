// Record and handshake codecs, record protection against the reference script's bytes, and the
// cookie keys.
#include "secure_transport/dtls_records.h"
#include "secure_transport/handshake_cipher_suite.h"
#include "secure_transport/record_protection.h"
#include "secure_transport/replay_window.h"
#include "secure_transport/threaded_hmac_helper.h"
#include "tests/secure_transport/golden.h"
#include "transport/transport_errors.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace secure_transport;
using secure_transport_test::FromHex;
using secure_transport_test::Golden;
using secure_transport_test::Span;
using secure_transport_test::ToHex;

// A ClientHello body built byte by byte: version 0, random, session, cookie, suites, compression,
// then `tail` (the extension block or anything else).
std::vector<std::uint8_t> HelloBody(std::vector<std::uint8_t> session, std::vector<std::uint8_t> cookie,
                                    std::vector<std::uint8_t> suites, std::vector<std::uint8_t> compression,
                                    std::vector<std::uint8_t> tail) {
    // The session and compression arguments carry their own length byte, so a case can misstate
    // it: {1, 1} is one payload byte holding version 1, while {200, 1} claims 200 bytes. The
    // cookie and suite counts are computed here, each cast to a single byte, so both lists have to
    // stay under 256 bytes.
    std::vector<std::uint8_t> body = {0, 0};
    body.insert(body.end(), 32, 0x33);
    body.insert(body.end(), session.begin(), session.end());
    body.push_back(static_cast<std::uint8_t>(cookie.size()));
    body.insert(body.end(), cookie.begin(), cookie.end());
    // The suite count is a two-byte big-endian field that counts bytes, not suites: {0xC0, 0x2F}
    // is written as 0, 2.
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(suites.size()));
    body.insert(body.end(), suites.begin(), suites.end());
    body.insert(body.end(), compression.begin(), compression.end());
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

// Read as big-endian pairs: 8 bytes of extensions follow, type 10 (supported groups), 4 bytes of
// data, a curve list of 2 bytes, and curve 29, which is x25519.
const std::vector<std::uint8_t> CurvesExtension = {0, 8, 0, 10, 0, 4, 0, 2, 0, 29};

// Outer lengths that don't add up refuse the whole hello, while a malformed curves extension
// inside a consistent block is only passed over. So a block that claims 9 bytes and has 8 fails,
// but a curve list claiming 8 bytes inside a 4-byte extension still parses and merely yields no
// curve.
TEST(ClientHelloCodec, ParseTable) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
        bool parses;
        bool hasX25519;
    };
    const std::vector<std::uint8_t> suite = {0xC0, 0x2F};
    const std::vector<std::uint8_t> cookie20(20, 7);
    const Case cases[] = {
        {"with curves", HelloBody({1, 1}, cookie20, suite, {1, 0}, CurvesExtension), true, true},
        {"no extensions", HelloBody({1, 1}, cookie20, suite, {1, 0}, {}), true, false},
        {"only method 1", HelloBody({1, 1}, cookie20, suite, {1, 1}, {}), false, false},
        {"methods 1 then 0", HelloBody({1, 1}, cookie20, suite, {2, 1, 0}, {}), true, false},
        {"stray byte", HelloBody({1, 1}, cookie20, suite, {1, 0}, {7}), false, false},
        {"extensions count one short",
         HelloBody({1, 1}, cookie20, suite, {1, 0}, {0, 9, 0, 10, 0, 4, 0, 2, 0, 29}), false, false},
        {"3-byte curves extension skipped",
         HelloBody({1, 1}, cookie20, suite, {1, 0}, {0, 7, 0, 10, 0, 3, 0, 2, 0}), true, false},
        {"other extension skipped", HelloBody({1, 1}, cookie20, suite, {1, 0}, {0, 6, 0, 11, 0, 2, 1, 0}),
         true, false},
        {"curve list longer than its extension",
         HelloBody({1, 1}, cookie20, suite, {1, 0}, {0, 8, 0, 10, 0, 4, 0, 8, 0, 29}), true, false},
        {"session payload over 1", HelloBody({200, 1}, cookie20, suite, {1, 0}, CurvesExtension), false,
         false},
        {"compression count past the end", HelloBody({1, 1}, cookie20, suite, {9, 0}, {}), false, false},
        {"odd suites", HelloBody({1, 1}, {}, {0xC0}, {1, 0}, CurvesExtension), false, false},
        {"session version 0",
         HelloBody({0}, std::vector<std::uint8_t>(20, 7), suite, {1, 0}, CurvesExtension), true, true},
    };
    for (const auto& c : cases) {
        ClientHello hello;
        EXPECT_EQ(ClientHello::Parse(hello, ProtocolVersion::UDP, Span(c.body)), c.parses) << c.name;
        // Checked for refused bodies too: several of them carry a valid curves extension, and none
        // of it may show up in the output after a failed parse.
        EXPECT_EQ(hello.ContainsCurve(NamedCurve::x25519), c.hasX25519) << c.name;
        // Random sits near the front of the body, so it would be filled here if fields were stored
        // before the rest had been checked.
        if (!c.parses) {
            EXPECT_TRUE(hello.Random.IsEmpty()) << c.name;
        }
    }
    // Every truncation of a good hello refuses rather than raises.
    const auto good = HelloBody({1, 1}, cookie20, suite, {1, 0}, CurvesExtension);
    // Only the absence of an exception is asserted. A cut at 63 bytes drops just the 10 extension
    // bytes and ends after the compression list, which is the shape the "no extensions" row
    // accepts.
    for (std::size_t n = 0; n < good.size(); ++n) {
        ClientHello hello;
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_NO_THROW(ClientHello::Parse(hello, std::nullopt, Span(cut)));
    }
    ClientHello hello;
    // The body starts with version 0, so naming DTLS 1.2 as the expected version refuses it,
    // although the same bytes pass with UDP.
    EXPECT_FALSE(ClientHello::Parse(hello, ProtocolVersion::DTLS1_2, Span(good)));
}

TEST(ClientHelloCodec, EncodeRoundTripsAtTheCalculatedSize) {
    const auto cookie = Span(std::vector<std::uint8_t>(20, 0x44));
    ClientHello hello;
    hello.ClientProtocolVersion = ProtocolVersion::UDP;
    hello.Random = Span(std::vector<std::uint8_t>(32, 0x55));
    hello.Cookie = cookie;
    hello.Session = DtlsSessionInfo(1);
    hello.CipherSuites = Span({0xC0, 0x2F});
    hello.SupportedCurves = Span({0, 29});
    // 2 version + 32 random + 2 session + 21 cookie with its count + 4 suites with their count + 2
    // compression + 10 curves extension = 73.
    ASSERT_EQ(hello.CalculateSize(), 73);
    // The buffer has exactly the calculated size. Parsing all of it back shows that Encode leaves
    // no stray bytes at the end, which the parser would refuse.
    ByteSpan body = ByteSpan::Allocate(73);
    hello.Encode(body);
    ClientHello parsed;
    ASSERT_TRUE(ClientHello::Parse(parsed, ProtocolVersion::UDP, body));
    EXPECT_EQ(parsed.Cookie.ToArray(), cookie.ToArray());
    EXPECT_EQ(parsed.Session.Version, 1);
    EXPECT_TRUE(parsed.ContainsCipherSuite(CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256));
    EXPECT_TRUE(parsed.ContainsCurve(NamedCurve::x25519));
    EXPECT_FALSE(parsed.ContainsCurve(NamedCurve::secp256r1));
}

TEST(ClientHelloCodec, StockDtlsClientHelloParses) {
    // The first datagram of a stock DTLS 1.2 client (record version FEFF, many suites and extensions),
    // captured once on loopback.
    const auto datagram = FromHex(
        "16feff000000000000000000a2010000960000000000000096fefdc329f1af58a6b5f97cf4c6e27134b1bc0bca11da66441e"
        "d40a6ffea1ec2069b00000002ac02cc030cca9cca8c02bc02fc024c028c023c027c00ac014c009c013009d009c003d003c00"
        "35002f00ff01000042000b000403000102000a000a0008001800190017001d002300000016000000170000000d001c001a04"
        "030503060308070809080a080b080408050806040105010601");
    DtlsRecordHeader record;
    HandshakeHeader message;
    // No expected version is passed here or for the body below, because the two differ: the record
    // header says FEFF and the hello itself FEFD, as the last assertion confirms.
    ASSERT_TRUE(DtlsRecordHeader::Parse(record, std::nullopt, Span(datagram)));
    ASSERT_TRUE(HandshakeHeader::Parse(message, Span(datagram).Slice(13)));
    EXPECT_EQ(message.MessageType, HandshakeType::ClientHello);
    // 25 is the 13-byte record header plus the 12-byte handshake header. The message length is
    // 0x96 = 150, and 12 + 150 = 162 = 0xA2, the length in the record header, so the hello is one
    // whole fragment.
    const auto body = Span(datagram).Slice(25, static_cast<int>(message.Length)).ToArray();
    ClientHello hello;
    ASSERT_TRUE(ClientHello::Parse(hello, std::nullopt, Span(body)));
    EXPECT_TRUE(hello.ContainsCipherSuite(CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256));
    // x25519 (001d) is the last of four curves in the list, after 0018, 0019 and 0017, so the
    // search has to go past the first entry.
    EXPECT_TRUE(hello.ContainsCurve(NamedCurve::x25519));
    EXPECT_EQ(hello.ClientProtocolVersion, ProtocolVersion::DTLS1_2);
}

TEST(OtherCodecs, RefusalTables) {
    DtlsRecordHeader header;
    // A record header takes 13 bytes, so 12 are too few. Thirteen zero bytes form a header of
    // version 0, refused when DTLS 1.2 is expected and accepted when no version is named.
    EXPECT_FALSE(DtlsRecordHeader::Parse(header, std::nullopt, ByteSpan::Allocate(12)));
    EXPECT_FALSE(DtlsRecordHeader::Parse(header, ProtocolVersion::DTLS1_2, ByteSpan::Allocate(13)));
    EXPECT_TRUE(DtlsRecordHeader::Parse(header, std::nullopt, ByteSpan::Allocate(13)));

    HelloVerifyRequest request;
    // Builds a version, a declared cookie length and then a freely chosen number of cookie bytes,
    // so that the two counts can disagree.
    auto withCookie = [](int declared, int bytes) {
        std::vector<std::uint8_t> body = {0, 0, static_cast<std::uint8_t>(declared)};
        body.insert(body.end(), static_cast<std::size_t>(bytes), 1);
        return body;
    };
    ASSERT_TRUE(HelloVerifyRequest::Parse(request, ProtocolVersion::UDP, Span(withCookie(20, 25))));
    // The declared length acts as a minimum, and the cookie is everything behind it: 20 declared
    // with 25 present gives 25. Nineteen fall short of the declaration, and 256 is more than a
    // one-byte length can express.
    EXPECT_EQ(request.Cookie.Length(), 25);
    EXPECT_FALSE(HelloVerifyRequest::Parse(request, ProtocolVersion::UDP, Span(withCookie(20, 19))));
    EXPECT_FALSE(HelloVerifyRequest::Parse(request, ProtocolVersion::UDP, Span(withCookie(20, 256))));
    EXPECT_FALSE(HelloVerifyRequest::Parse(request, ProtocolVersion::UDP, Span({0, 0})));

    // 38 bytes is the smallest ServerHello: 2 version, 32 random, 1 session length of zero, 2
    // suite and 1 compression method.
    std::vector<std::uint8_t> serverHello(38, 0);
    ServerHello hello;
    EXPECT_TRUE(ServerHello::Parse(hello, Span(serverHello)));
    // Byte 37 is the compression method, and anything but 0 is refused.
    serverHello[37] = 1;
    EXPECT_FALSE(ServerHello::Parse(hello, Span(serverHello)));
    EXPECT_FALSE(ServerHello::Parse(hello, Span(std::vector<std::uint8_t>(37, 0))));
    std::vector<std::uint8_t> versionOneNoCompression(38, 0);
    // Byte 34 is the session length and byte 35 the session version. With one session byte the
    // message needs 39 bytes, so these 38 end before the compression method.
    versionOneNoCompression[34] = 1;
    versionOneNoCompression[35] = 1;
    EXPECT_FALSE(ServerHello::Parse(hello, Span(versionOneNoCompression)));
    // A session length of 200 points far past the end of the 38 bytes.
    versionOneNoCompression[34] = 200;
    EXPECT_FALSE(ServerHello::Parse(hello, Span(versionOneNoCompression)));

    // The message is exactly one byte with the value 1; a second byte or another value is refused.
    EXPECT_TRUE(ChangeCipherSpec::Parse(Span({1})));
    EXPECT_FALSE(ChangeCipherSpec::Parse(Span({1, 1})));
    EXPECT_FALSE(ChangeCipherSpec::Parse(Span({2})));

    // Session versions go up to 1. Version 0 has no payload, so only its length byte is counted
    // and FullSize is 1; version 1 adds one byte.
    EXPECT_THROW(DtlsSessionInfo(2), transport::ArgumentError);
    const DtlsSessionInfo zero(0);
    EXPECT_EQ(zero.FullSize(), 1);
}

TEST(CertificateCodec, RoundTripAndExactFill) {
    const auto certificate = secure_transport_test::LoadCertificate("server");
    const ByteSpan body = CertificateCodec::Encode(*certificate);
    std::shared_ptr<Certificate> parsed;
    ASSERT_TRUE(CertificateCodec::Parse(parsed, body));
    EXPECT_TRUE(parsed->Equals(*certificate));
    auto longer = body.ToArray();
    longer.push_back(0);
    EXPECT_FALSE(CertificateCodec::Parse(parsed, Span(longer)));
    // `parsed` still held the certificate from the successful parse above, so this shows that a
    // refusal clears the output instead of leaving the old value in it.
    EXPECT_EQ(parsed, nullptr);
    EXPECT_FALSE(CertificateCodec::Parse(parsed, body.Slice(0, body.Length() - 1)));
    auto garbage = body.ToArray();
    // In the TLS layout two three-byte lengths come first, so byte 10 falls inside the
    // certificate's own encoding. The lengths still agree and the refusal has to come from
    // decoding the certificate.
    garbage[10] ^= 0xFF;
    EXPECT_FALSE(CertificateCodec::Parse(parsed, Span(garbage)));
}

TEST(Cookie, OnlyTheEndpointsOwnMacAndIssueTimeVerify) {
    const std::vector<std::uint8_t> key(64, 9);
    const Hmac hmac("SHA1", key);
    const asio::ip::udp::endpoint a(asio::ip::make_address("127.0.0.1"), 40000);
    // Differs from `a` in the port alone, so the refusal below shows that the MAC covers the port
    // and not just the address.
    const asio::ip::udp::endpoint b(asio::ip::make_address("127.0.0.1"), 40001);
    const ByteSpan cookie = HelloVerifyRequest::ComputeCookie(a, hmac, 0x01020304);
    // A successful check returns the issue time stored in the cookie. Comparing with a filled
    // optional keeps "did not verify" apart from any time value, zero included.
    EXPECT_EQ(HelloVerifyRequest::VerifyCookie(cookie, a, hmac), std::optional<std::uint32_t>(0x01020304));
    EXPECT_FALSE(HelloVerifyRequest::VerifyCookie(cookie, b, hmac));
    EXPECT_FALSE(HelloVerifyRequest::VerifyCookie(cookie.Slice(0, 19), a, hmac));
    // The issue time is covered by the MAC: a cookie made younger does not verify.
    auto younger = cookie.ToArray();
    younger[3] = 0x05;
    EXPECT_FALSE(HelloVerifyRequest::VerifyCookie(Span(younger), a, hmac));
    const Hmac golden("SHA1", Golden("cookie_key"));
    EXPECT_EQ(HelloVerifyRequest::ComputeCookie(a, golden, 0).ToArray(), Golden("cookie"));
}

TEST(Prf, MatchesTheReferenceScript) {
    // SHA-256 yields 32 bytes a round, so 100 bytes take three whole blocks and 4 bytes of a
    // fourth, and the 40 below take one block and 8 bytes. Both lengths exercise the cut in the
    // last block.
    ByteSpan out = ByteSpan::Allocate(100);
    PrfSha256::ExpandSecret(out, Span(Golden("prf_key")), PrfLabels::MasterSecret(),
                            Span(Golden("prf_seed")));
    EXPECT_EQ(out.ToArray(), Golden("prf_master_secert_100"));
    ByteSpan forty = ByteSpan::Allocate(40);
    PrfSha256::ExpandSecret(forty, Span(Golden("prf_key")), PrfLabels::KeyExpansion(),
                            Span(Golden("prf_seed")));
    EXPECT_EQ(forty.ToArray(), Golden("prf_key_expansion_40"));
}

// Builds record protection from fixed secrets, so that the sealed bytes can be compared with
// stored ones. A test calls Make for the keys and Protect for a complete datagram, header
// included.
class Protection : public ::testing::Test {
protected:
    // Swapping exchanges the two randoms but keeps the master secret, so the derived keys differ
    // by the order of the randoms alone.
    std::shared_ptr<IRecordProtection> Make(bool swapRandoms = false) {
        const auto& server = Golden(swapRandoms ? "record_client_random" : "record_server_random");
        const auto& client = Golden(swapRandoms ? "record_server_random" : "record_client_random");
        return RecordProtectionFactory::Create(CipherSuite::TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256,
                                               Span(Golden("record_master_secret")), Span(server),
                                               Span(client));
    }

    // Protects the plaintext as a record of the given header, in place behind the header.
    std::vector<std::uint8_t> Protect(IRecordProtection& protection, bool server, DtlsRecordHeader header) {
        const auto& plaintext = Golden("record_plaintext");
        // The length on the wire counts the 16-byte tag as well as the plaintext. It has to be set
        // before the header is encoded and before it is passed to the encryption; the header is a
        // by-value parameter, so the caller's copy keeps its 0.
        header.Length =
            static_cast<std::uint16_t>(protection.GetEncryptedSize(static_cast<int>(plaintext.size())));
        ByteSpan datagram = ByteSpan::Allocate(DtlsRecordHeader::Size + header.Length);
        header.Encode(datagram);
        Span(plaintext).CopyTo(datagram.Slice(DtlsRecordHeader::Size));
        // Input and output start at the same byte and overlap, which makes this an in-place
        // encryption. The output runs 16 bytes further, into the room for the tag.
        const ByteSpan in = datagram.Slice(DtlsRecordHeader::Size, static_cast<int>(plaintext.size()));
        const ByteSpan out = datagram.Slice(DtlsRecordHeader::Size);
        if (server) {
            protection.EncryptServerPlaintext(out, in, header);
        } else {
            protection.EncryptClientPlaintext(out, in, header);
        }
        return datagram.ToArray();
    }
};

TEST_F(Protection, RecordsMatchTheReferenceScript) {
    auto protection = Make();
    DtlsRecordHeader server{RecordContentType::ApplicationData, ProtocolVersion::UDP, 1, 5, 0};
    EXPECT_EQ(ToHex(Protect(*protection, true, server)), ToHex(Golden("record_server_appdata_e1_s5")));
    // 70000 does not fit in 16 bits (it is 0x11170), so a sequence number cut to its low two bytes
    // would not reproduce the stored record.
    DtlsRecordHeader client{RecordContentType::Handshake, ProtocolVersion::UDP, 3, 70000, 0};
    EXPECT_EQ(ToHex(Protect(*protection, false, client)), ToHex(Golden("record_client_handshake_e3_s70000")));
}

TEST_F(Protection, TamperAndDirectionTable) {
    auto protection = Make();
    const auto sealed = Golden("record_server_appdata_e1_s5");
    struct Case {
        const char* name;
        // Offset into the whole datagram, or -1 to leave it intact. The header has the type at 0,
        // the version at 1 and 2, the epoch at 3 and 4, the sequence at 5 to 10 and the length at
        // 11 and 12; the body begins at 13.
        int byte;
        bool fromClient;
        bool swapped;
    };
    const Case cases[] = {
        {"intact", -1, false, false},
        {"content type", 0, false, false},
        {"version", 2, false, false},
        {"epoch", 4, false, false},
        {"sequence", 10, false, false},
        {"body", 14, false, false},
        {"tag", 40, false, false},
        {"wrong direction", -1, true, false},
        {"swapped randoms", -1, false, true},
    };
    for (const auto& c : cases) {
        auto record = sealed;
        if (c.byte >= 0) {
            // Flipping the lowest bit keeps the header parseable: the epoch goes from 1 to 0 and
            // the sequence from 5 to 4. The refusal must therefore come from the authentication
            // tag and not from the header parser.
            record[static_cast<std::size_t>(c.byte)] ^= 1;
        }
        DtlsRecordHeader header;
        ASSERT_TRUE(DtlsRecordHeader::Parse(header, std::nullopt, Span(record)));
        auto reader = c.swapped ? Make(true) : protection;
        const ByteSpan body = Span(record).Slice(DtlsRecordHeader::Size);
        ByteSpan out = ByteSpan::Allocate(reader->GetDecryptedSize(body.Length()));
        const bool opened = c.fromClient ? reader->DecryptCiphertextFromClient(out, body, header)
                                         : reader->DecryptCiphertextFromServer(out, body, header);
        // Only the first row satisfies this: no byte changed, the right direction and the right
        // randoms.
        EXPECT_EQ(opened, c.byte < 0 && !c.fromClient && !c.swapped) << c.name;
        if (opened) {
            EXPECT_EQ(out.ToArray(), Golden("record_plaintext"));
        } else {
            // A failed check may leave no decrypted byte in the output, since a caller could
            // otherwise read data that was never authenticated.
            EXPECT_EQ(ConstantTimeCompare::IsZero(out), 1) << c.name;
        }
    }
}

TEST_F(Protection, EmptyBodiesAndTheNullProtection) {
    auto protection = Make();
    EXPECT_EQ(protection->GetEncryptedSize(0), 16);
    // The size is plain subtraction, 10 - 16, with no clamp at zero. A caller has to test for a
    // negative result before using it as a buffer length.
    EXPECT_EQ(protection->GetDecryptedSize(10), -6);
    DtlsRecordHeader header{RecordContentType::ApplicationData, ProtocolVersion::UDP, 1, 9, 0};
    ByteSpan tag = ByteSpan::Allocate(16);
    // With no plaintext the record body is the tag alone, and it still has to verify on the way
    // back.
    protection->EncryptClientPlaintext(tag, ByteSpan(), header);
    EXPECT_TRUE(protection->DecryptCiphertextFromClient(ByteSpan(), tag, header));

    auto& none = *NullRecordProtection::Instance();
    EXPECT_EQ(none.GetEncryptedSize(0), 0);
    ByteSpan same = Span({1, 2, 3});
    // Input and output are the same span, so the bytes must come through unchanged; the copy
    // further down covers separate buffers.
    EXPECT_TRUE(none.DecryptCiphertextFromServer(same, same, header));
    EXPECT_EQ(same.ToArray(), (std::vector<std::uint8_t>{1, 2, 3}));
    ByteSpan copy = ByteSpan::Allocate(3);
    none.EncryptServerPlaintext(copy, same, header);
    EXPECT_EQ(copy.ToArray(), same.ToArray());
    // The factory has no protection for the null suite and answers with nullptr, so code that
    // wants pass-through takes NullRecordProtection::Instance() instead.
    EXPECT_EQ(RecordProtectionFactory::Create(CipherSuite::TLS_NULL_WITH_NULL_NULL, ByteSpan::Allocate(48),
                                              ByteSpan::Allocate(32), ByteSpan::Allocate(32)),
              nullptr);
}

TEST(ThreadedHmacHelper, CookieLifeAcrossRotationsAndThreads) {
    ThreadedHmacHelper helper(transport::NullLogger::Instance(), SystemRandom::Shared(), false);
    const asio::ip::udp::endpoint peer(asio::ip::make_address("127.0.0.1"), 5000);
    // Issued under the first key, K1. The rotations below are made by hand: after one the current
    // and previous keys are K2 and K1, after two they are K3 and K2, and the cookie verifies under
    // neither.
    const ByteSpan cookie = HelloVerifyRequest::ComputeCookie(peer, *helper.CurrentHmac(), 0);
    // A thread that asks for the first time has previous == current: the cookie verifies there. The
    // thread stays alive to the end, so that no later thread is given its id (and its entry).
    std::promise<bool> firstCheck;
    // Keeps the first thread waiting until the test sets it; without set_value the join at the end
    // would never return.
    std::promise<void> release;
    std::thread early([&] {
        firstCheck.set_value(
            HelloVerifyRequest::VerifyCookie(cookie, peer, *helper.CurrentHmac()).has_value());
        release.get_future().wait();
    });
    // get() blocks until the thread has made its check, so the rotation below can't overtake it.
    // EXPECT lets the test run on after a failure: returning here would destroy a joinable
    // std::thread, which ends the process.
    EXPECT_TRUE(firstCheck.get_future().get());
    helper.RotateKeys();
    EXPECT_FALSE(HelloVerifyRequest::VerifyCookie(cookie, peer, *helper.CurrentHmac()));
    EXPECT_TRUE(HelloVerifyRequest::VerifyCookie(cookie, peer, *helper.PreviousHmac()));
    // A thread first seen after the rotation holds only the new key.
    bool newThreadVerifies = true;
    // Tries both keys, so a false result means that neither accepts the cookie. The join comes
    // before the variable is read, so a plain bool is enough.
    std::thread([&] {
        newThreadVerifies = HelloVerifyRequest::VerifyCookie(cookie, peer, *helper.CurrentHmac()) ||
                            HelloVerifyRequest::VerifyCookie(cookie, peer, *helper.PreviousHmac());
    }).join();
    EXPECT_FALSE(newThreadVerifies);
    release.set_value();
    early.join();

    helper.RotateKeys();
    EXPECT_FALSE(HelloVerifyRequest::VerifyCookie(cookie, peer, *helper.CurrentHmac()));
    EXPECT_FALSE(HelloVerifyRequest::VerifyCookie(cookie, peer, *helper.PreviousHmac()));
}

TEST(ThreadedHmacHelper, RotationWhileWorkersComputeCookies) {
    ThreadedHmacHelper helper(transport::NullLogger::Instance(), SystemRandom::Shared(), false);
    const asio::ip::udp::endpoint peer(asio::ip::make_address("127.0.0.1"), 5000);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                // A MAC object fetched before any number of rotations stays usable while held.
                const auto mac = helper.CurrentHmac();
                // The cookie is made and checked with the same held object. Fetching the current
                // MAC a second time could fall on the far side of a rotation, and the check would
                // then fail for a cookie that is fine.
                const ByteSpan cookie = HelloVerifyRequest::ComputeCookie(peer, *mac, 0);
                EXPECT_TRUE(HelloVerifyRequest::VerifyCookie(cookie, peer, *mac));
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        helper.RotateKeys();
    }
    // The flag has to be set before the joins, because the workers loop until they see it.
    stop.store(true);
    for (auto& worker : workers) {
        worker.join();
    }
}

TEST(ReplayWindow, SixtyFourBelowIsTooOldSixtyThreeBelowOnce) {
    // `next` is one above the highest accepted number, and bit n of `mask` stands for the number n
    // below that highest one. Accepting 100 therefore makes `next` 101 and sets bit 0.
    std::uint64_t next = 1, mask = 0;
    ReplayWindow::Accept(100, next, mask);
    using V = ReplayWindow::Verdict;
    EXPECT_EQ(ReplayWindow::Check(100, next, mask), V::Duplicate);
    // 36 is 64 below 100 and has no bit in a 64-bit mask, while 37 is 63 below and uses the top
    // one.
    EXPECT_EQ(ReplayWindow::Check(36, next, mask), V::TooOld);
    // Check only reads the window. The number counts as seen after Accept, which is why the same
    // question gives Fresh here and Duplicate two lines on.
    ASSERT_EQ(ReplayWindow::Check(37, next, mask), V::Fresh);
    ReplayWindow::Accept(37, next, mask);
    EXPECT_EQ(ReplayWindow::Check(37, next, mask), V::Duplicate);
    EXPECT_EQ(ReplayWindow::Check(101, next, mask), V::Fresh);
    // A jump of 64 or more forgets everything below.
    ReplayWindow::Accept(300, next, mask);
    EXPECT_EQ(next, 301U);
    // 300 is 200 above the old highest number, so every older bit is shifted out and only bit 0,
    // for 300 itself, remains. 299 then counts as fresh.
    EXPECT_EQ(mask, 1U);
    EXPECT_EQ(ReplayWindow::Check(299, next, mask), V::Fresh);
}

} // namespace
