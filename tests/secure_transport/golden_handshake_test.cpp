// Both ends against the bytes of the independent reference script: the client and the listener are
// each driven through one whole handshake with the script's randoms, scalars, cookie key and RSA key,
// and every datagram they write must equal the script's.
#include "tests/secure_transport/golden.h"
#include "tests/secure_transport/secure_pair.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace secure_transport;
using namespace secure_transport_test;

std::shared_ptr<ScriptedRandom> GoldenRandom(const std::vector<std::string>& names) {
    std::vector<std::vector<std::uint8_t>> chunks;
    for (const auto& name : names) {
        chunks.push_back(Golden(name));
    }
    return std::make_shared<ScriptedRandom>(chunks);
}

// The client with the reference's randoms against a scripted server socket. Its clock moves only
// when a test moves it, so no resend comes unasked.
class GoldenClient : public ::testing::Test {
protected:
    void SetUp() override {
        DtlsClientOptions options;
        options.random = GoldenRandom({"client_random_1", "client_random_2", "client_scalar"});
        options.clock = clock;
        client = MakeClient(logger, LocalPort(server), thread, "server", options);
        client->ConnectAsync({});
    }
    void TearDown() override {
        client->Dispose();
        thread->Shutdown();
        ::close(server);
    }
    // The next datagram the client wrote, in hex.
    std::string Next() {
        auto datagram = ReceiveFrom(server, 2000, &clientPort);
        return datagram ? ToHex(*datagram) : std::string("(nothing)");
    }
    // Through the cookie exchange: the client has sent its hello with the cookie.
    void ThroughCookie() {
        ASSERT_NE(Next(), "(nothing)");
        SendTo(server, Golden("s1_hello_verify_request"), clientPort);
        ASSERT_NE(Next(), "(nothing)");
    }
    // The reference certificate message's body, taken from the two datagrams it came in.
    static std::vector<std::uint8_t> CertificateBody() {
        const auto& first = Golden("s2_flight_0");
        const auto& second = Golden("s2_flight_1");
        std::vector<std::uint8_t> certificate(first.begin() + 75, first.end());
        certificate.insert(certificate.end(), second.begin() + 25, second.end());
        return certificate;
    }
    // One epoch-0 Handshake record holding the given messages, numbered after the last one.
    void SendHandshake(const std::vector<std::uint8_t>& messages) {
        ByteSpan record = ByteSpan::Allocate(DtlsRecordHeader::Size + static_cast<int>(messages.size()));
        DtlsRecordHeader{RecordContentType::Handshake, ProtocolVersion::UDP, 0, serverSequence++,
                         static_cast<std::uint16_t>(messages.size())}
            .Encode(record);
        ByteSpan::FromBytes(messages).CopyTo(record.Slice(DtlsRecordHeader::Size));
        SendTo(server, record.ToArray(), clientPort);
    }

    CapturingLogger logger;
    std::shared_ptr<transport::NetworkThread> thread = transport::NetworkThread::Create();
    const int server = OpenLoopbackSocket();
    std::shared_ptr<ManualSecureClock> clock = std::make_shared<ManualSecureClock>();
    std::shared_ptr<DtlsClientConnection> client;
    std::uint16_t clientPort = 0;
    std::uint64_t serverSequence = 2;
};

TEST_F(GoldenClient, WritesTheReferenceBytes) {
    EXPECT_EQ(Next(), ToHex(Golden("c1_client_hello")));
    SendTo(server, Golden("s1_hello_verify_request"), clientPort);
    EXPECT_EQ(Next(), ToHex(Golden("c2_client_hello")));
    for (const char* name : {"s2_flight_0", "s2_flight_1", "s2_flight_2"}) {
        SendTo(server, Golden(name), clientPort);
    }
    EXPECT_EQ(Next(), ToHex(Golden("c3_client_flight")));
    SendTo(server, Golden("s3_server_finished"), clientPort);
    // The queued transport hello leaves as the first protected ApplicationData record.
    EXPECT_EQ(Next(), ToHex(Golden("c4_first_application_data")));
    EXPECT_EQ(client->HandshakeState(), DtlsClientHandshakeState::Established);
}

TEST_F(GoldenClient, DropsHostileRecordsDuringTheHandshakeAndStillMatches) {
    ThroughCookie();

    auto record = [](std::uint8_t type, std::uint16_t version, std::uint16_t epoch, std::uint64_t seq,
                     std::vector<std::uint8_t> body) {
        std::vector<std::uint8_t> bytes = {
            type, static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version),
            static_cast<std::uint8_t>(epoch >> 8), static_cast<std::uint8_t>(epoch)};
        for (int shift = 40; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(seq >> shift));
        }
        bytes.push_back(static_cast<std::uint8_t>(body.size() >> 8));
        bytes.push_back(static_cast<std::uint8_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    auto fragment = [](std::uint16_t sequence, std::uint32_t length, std::uint32_t offset,
                       std::uint32_t size) {
        std::vector<std::uint8_t> message = {11,
                                             0,
                                             static_cast<std::uint8_t>(length >> 8),
                                             static_cast<std::uint8_t>(length),
                                             0,
                                             static_cast<std::uint8_t>(sequence),
                                             0,
                                             static_cast<std::uint8_t>(offset >> 8),
                                             static_cast<std::uint8_t>(offset),
                                             0,
                                             static_cast<std::uint8_t>(size >> 8),
                                             static_cast<std::uint8_t>(size)};
        message.insert(message.end(), size, 0xAB);
        return message;
    };
    // A record of the standard version; a fragment past the end of its message; an epoch-1 record
    // shorter than a tag; a ServerHello whose session byte says 200; garbage.
    std::vector<std::uint8_t> badHello = {2, 0, 0, 38, 0, 1, 0, 0, 0, 0, 0, 38, 0, 0};
    badHello.insert(badHello.end(), 32, 1);
    badHello.insert(badHello.end(), {200, 0xC0, 0x2F, 0});
    // Before the ServerHello: a record of the standard version, a ServerHello whose session byte says
    // 200, an epoch-1 record shorter than a tag, garbage.
    for (const auto& datagram : std::vector<std::vector<std::uint8_t>>{
             record(22, 0xFEFD, 0, 10, fragment(2, 256, 0, 100)),
             record(22, 0, 0, 11, badHello),
             record(22, 0, 1, 12, std::vector<std::uint8_t>(5, 0)),
             {0xFF, 0x01, 0x02},
         }) {
        SendTo(server, datagram, clientPort);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SendTo(server, Golden("s2_flight_0"), clientPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Within the certificate: a fragment that runs past the end of its message.
    const auto certificateLength = static_cast<std::uint32_t>(
        Golden("s2_flight_0")[64] << 16 | Golden("s2_flight_0")[65] << 8 | Golden("s2_flight_0")[66]);
    SendTo(server, record(22, 0, 0, 14, fragment(2, certificateLength, certificateLength - 19, 100)),
           clientPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const char* name : {"s2_flight_1", "s2_flight_2"}) {
        SendTo(server, Golden(name), clientPort);
    }
    auto flight = ReceiveFrom(server, 2000);
    ASSERT_TRUE(flight);
    EXPECT_EQ(ToHex(*flight), ToHex(Golden("c3_client_flight")));
    EXPECT_TRUE(logger.Contains("Dropping malformed record"));
    EXPECT_TRUE(logger.Contains("Dropping malformed fragmented handshake message"));
    EXPECT_TRUE(logger.Contains("Dropping bad-epoch record. RecordEpoch(1) Epoch(0)"));
    EXPECT_TRUE(logger.Contains("Dropping malformed ServerHello message"));
}

// The listener with the reference's randoms, fed directly from the reference's client endpoint.
class GoldenListener : public ::testing::Test {
protected:
    void SetUp() override {
        DtlsListenerOptions options;
        options.random = random;
        options.clock = clock;
        options.startSweepTimer = false;
        listener = CapturingListener::Make(logger, options);
        listener->SetCertificate(LoadCertificate("server"), LoadKey("server"));
    }
    void TearDown() override { listener->Dispose(); }

    CapturingLogger logger;
    std::shared_ptr<ScriptedRandom> random = GoldenRandom({"cookie_key", "server_scalar", "server_random"});
    std::shared_ptr<ManualSecureClock> clock = std::make_shared<ManualSecureClock>();
    std::shared_ptr<CapturingListener> listener;
    const asio::ip::udp::endpoint client{asio::ip::make_address("127.0.0.1"), 40000};
};

TEST_F(GoldenListener, WritesTheReferenceBytes) {
    int newConnections = 0;
    listener->AddNewConnectionHandler([&](const transport::NewConnectionEventArgs&) { ++newConnections; });

    listener->Feed(Golden("c1_client_hello"), client);
    auto sent = listener->Take();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(ToHex(sent[0]), ToHex(Golden("s1_hello_verify_request")));
    EXPECT_EQ(listener->PeerCount(), 0);

    listener->Feed(Golden("c2_client_hello"), client);
    sent = listener->Take();
    ASSERT_EQ(sent.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ToHex(sent[static_cast<std::size_t>(i)]), ToHex(Golden("s2_flight_" + std::to_string(i))))
            << i;
    }
    EXPECT_EQ(listener->PeerCount(), 1);

    listener->Feed(Golden("c3_client_flight"), client);
    sent = listener->Take();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(ToHex(sent[0]), ToHex(Golden("s3_server_finished")));

    // The decrypted hello reaches the threaded listener's accept path as a new connection.
    listener->Feed(Golden("c4_first_application_data"), client);
    EXPECT_EQ(newConnections, 1);
    EXPECT_EQ(random->Left(), 0U);
}

TEST_F(GoldenListener, RecordsFromManyThreadsLeaveInTheOrderOfTheirNumbers) {
    for (const char* name : {"c1_client_hello", "c2_client_hello", "c3_client_flight"}) {
        listener->Feed(Golden(name), client);
    }
    // The cookie, the flight and the Finished.
    ASSERT_EQ(listener->Take().size(), 5U);
    // 32 host threads sending through one connection, as its server connection would.
    constexpr int Threads = 32;
    constexpr int Each = 500;
    const transport::ConnectionId id{client, 1};
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&] {
            auto bytes = std::make_shared<transport::ByteArray>(200, std::uint8_t{1});
            for (int i = 0; i < Each; ++i) {
                listener->QueueConnectionSend(bytes, client, id);
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    const auto sent = listener->Take();
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(Threads * Each));
    std::uint64_t previous = 0;
    int outOfOrder = 0;
    for (const auto& record : sent) {
        DtlsRecordHeader header;
        ASSERT_TRUE(DtlsRecordHeader::Parse(header, ProtocolVersion::UDP, ByteSpan::FromBytes(record)));
        outOfOrder += header.SequenceNumber <= previous ? 1 : 0;
        previous = header.SequenceNumber;
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST_F(GoldenListener, AClientStartsOverAfterAMonthWithAFreshCookie) {
    for (const char* name : {"c1_client_hello", "c2_client_hello", "c3_client_flight"}) {
        listener->Feed(Golden(name), client);
    }
    listener->Take();
    // Longer than the half of the cookie's 32-bit clock after the session's own cookie.
    clock->Advance(std::chrono::hours(24 * 30));
    listener->Feed(Golden("c1_client_hello"), client);
    const auto verify = listener->Take();
    ASSERT_EQ(verify.size(), 1U);
    // The session's hello with the new cookie and another random: a client that started over.
    auto hello = Golden("c2_client_hello");
    constexpr std::size_t RandomAt = 13 + 12 + 2;
    constexpr std::size_t CookieAt = RandomAt + 32 + 2 + 1;
    std::copy(verify[0].begin() + 13 + 12 + 3, verify[0].end(), hello.begin() + CookieAt);
    hello[RandomAt] ^= 0x01;
    random->Append(Golden("client_scalar"));
    random->Append(Golden("client_random_1"));
    listener->Feed(hello, client);
    EXPECT_EQ(listener->Take().size(), 3U);
    EXPECT_FALSE(logger.Contains("its cookie is older than the session"));
}

TEST_F(GoldenListener, RepeatsItsFlightsForRepeatedClientFlights) {
    listener->Feed(Golden("c1_client_hello"), client);
    listener->Take();
    listener->Feed(Golden("c2_client_hello"), client);
    const auto first = listener->Take();
    // A repeated hello: the same messages in records with higher sequence numbers, the transcript
    // unchanged (the Finished below still matches the reference).
    listener->Feed(Golden("c2_client_hello"), client);
    const auto again = listener->Take();
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(std::vector<std::uint8_t>(again[i].begin() + 11, again[i].end()),
                  std::vector<std::uint8_t>(first[i].begin() + 11, first[i].end()));
        EXPECT_EQ(again[i][10], first[i][10] + 3);
    }
    listener->Feed(Golden("c3_client_flight"), client);
    auto finished = listener->Take();
    ASSERT_EQ(finished.size(), 1U);
    // Sequence numbers moved on by the repeat: compare the epoch-1 Finished record only.
    const auto& expected = Golden("s3_server_finished");
    EXPECT_EQ(ToHex(std::vector<std::uint8_t>(finished[0].begin() + 14, finished[0].end())),
              ToHex(std::vector<std::uint8_t>(expected.begin() + 14, expected.end())));
}

TEST_F(GoldenListener, RemovesThePeerOnAWrongButAuthenticFinished) {
    listener->Feed(Golden("c1_client_hello"), client);
    listener->Feed(Golden("c2_client_hello"), client);
    listener->Take();
    ASSERT_EQ(listener->PeerCount(), 1);
    // The reference's key exchange and ChangeCipherSpec, then a Finished with the right keys and the
    // wrong verify data.
    const auto& flight = Golden("c3_client_flight");
    std::vector<std::uint8_t> datagram(flight.begin(), flight.begin() + 72);
    AesGcmRecordProtection keys(ByteSpan::FromBytes(Golden("master_secret")),
                                ByteSpan::FromBytes(Golden("server_random")),
                                ByteSpan::FromBytes(Golden("client_random_2")));
    ByteSpan record = ByteSpan::Allocate(RecordWriter::RecordSize(keys, 24));
    HandshakeHeader{HandshakeType::Finished, 12, 6, 0, 12}.Encode(record.Slice(DtlsRecordHeader::Size));
    RecordWriter::SealRecord(record, 0, RecordContentType::Handshake, ProtocolVersion::UDP, 1, 1, keys, 24,
                             false);
    const auto forged = record.ToArray();
    datagram.insert(datagram.end(), forged.begin(), forged.end());
    listener->Feed(datagram, client);
    EXPECT_TRUE(logger.Contains("Dropping non-verified Finished Handshake from `127.0.0.1:40000`"));
    EXPECT_EQ(listener->PeerCount(), 0);
    EXPECT_TRUE(listener->Take().empty());
}

TEST_F(GoldenClient, ReassemblesCertificateFragmentsInAnyOrderAndIgnoresOverlaps) {
    ThroughCookie();

    // The reference flight re-cut: the ServerHello alone, then the certificate in other fragments.
    const auto& first = Golden("s2_flight_0");
    const std::vector<std::uint8_t> serverHello(first.begin() + 13, first.begin() + 63);
    const std::vector<std::uint8_t> certificate = CertificateBody();
    const auto total = static_cast<std::uint32_t>(certificate.size());
    auto send = [&](const std::vector<std::uint8_t>& messages) { SendHandshake(messages); };
    auto fragment = [&](std::uint32_t offset, std::uint32_t length) {
        ByteSpan message = ByteSpan::Allocate(HandshakeHeader::Size + static_cast<int>(length));
        HandshakeHeader{HandshakeType::Certificate, total, 2, offset, length}.Encode(message);
        ByteSpan::FromBytes(certificate)
            .Slice(static_cast<int>(offset), static_cast<int>(length))
            .CopyTo(message.Slice(HandshakeHeader::Size));
        return message.ToArray();
    };
    send(serverHello);
    send(fragment(0, 300));
    send(fragment(total - 319, 319));
    send(fragment(250, 100)); // overlaps the first: ignored
    send(fragment(300, total - 619));
    const auto& last = Golden("s2_flight_2");
    send(std::vector<std::uint8_t>(last.begin() + 13, last.end()));
    auto flight = ReceiveFrom(server, 2000);
    ASSERT_TRUE(flight);
    EXPECT_EQ(ToHex(*flight), ToHex(Golden("c3_client_flight")));
}

TEST_F(GoldenClient, HostileCertificateFragmentsAreBoundedAndTheGenuineOnesStillComplete) {
    ThroughCookie();
    const auto& first = Golden("s2_flight_0");
    const std::vector<std::uint8_t> certificate = CertificateBody();
    const auto total = static_cast<std::uint32_t>(certificate.size());
    auto send = [&](const std::vector<std::uint8_t>& messages) { SendHandshake(messages); };
    auto fragment = [&](std::uint32_t length, std::uint32_t offset, std::uint32_t size) {
        ByteSpan message = ByteSpan::Allocate(HandshakeHeader::Size + static_cast<int>(size));
        HandshakeHeader{HandshakeType::Certificate, length, 2, offset, size}.Encode(message);
        if (length == total) {
            ByteSpan::FromBytes(certificate)
                .Slice(static_cast<int>(offset), static_cast<int>(size))
                .CopyTo(message.Slice(HandshakeHeader::Size));
        }
        return message.ToArray();
    };
    send(std::vector<std::uint8_t>(first.begin() + 13, first.begin() + 63));
    // Empty fragments, 1,000 to a datagram, at every offset.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::uint8_t> empties;
        for (std::uint32_t i = 0; i < 1000; ++i) {
            const auto one = fragment(total, (i * 7 + static_cast<std::uint32_t>(round)) % total, 0);
            empties.insert(empties.end(), one.begin(), one.end());
        }
        send(empties);
    }
    // A header announcing 16 MiB, and one byte-sized piece more than the reassembly takes.
    send(fragment((16u << 20) - 1, 0, 100));
    std::vector<std::uint8_t> pieces;
    for (std::uint32_t i = 0; i <= DtlsClientConnection::MaxCertificateFragments; ++i) {
        const auto one = fragment(total, i, 1);
        pieces.insert(pieces.end(), one.begin(), one.end());
    }
    send(pieces);
    // The genuine fragments, out of order.
    send(fragment(total, 300, total - 300));
    send(fragment(total, 0, 300));
    const auto& last = Golden("s2_flight_2");
    send(std::vector<std::uint8_t>(last.begin() + 13, last.end()));
    auto flight = ReceiveFrom(server, 60000);
    ASSERT_TRUE(flight);
    EXPECT_EQ(ToHex(*flight), ToHex(Golden("c3_client_flight")));
    EXPECT_EQ(logger.Count("Dropping empty Certificate fragment"), 4000);
    EXPECT_EQ(logger.Count("Dropping Certificate fragment: Length(16777215) exceeds 8192"), 1);
    EXPECT_EQ(logger.Count("Dropping Certificate fragments: more than 64 fragments"), 1);
}

TEST_F(GoldenClient, ResendsOnlyItsFinishedOnceTheServersChangeCipherSpecCame) {
    ThroughCookie();
    for (const char* name : {"s2_flight_0", "s2_flight_1", "s2_flight_2"}) {
        SendTo(server, Golden(name), clientPort);
    }
    ASSERT_TRUE(ReceiveFrom(server, 2000));
    // Only the server's ChangeCipherSpec arrives; its Finished is lost.
    const auto& answer = Golden("s3_server_finished");
    SendTo(server, std::vector<std::uint8_t>(answer.begin(), answer.begin() + 14), clientPort);
    ASSERT_TRUE(TickUntil(
        *client, [&] { return client->HandshakeState() == DtlsClientHandshakeState::ExpectingFinished; },
        2000));
    clock->Advance(std::chrono::milliseconds(250));
    client->Tick();
    const auto resent = ReceiveFrom(server, 2000);
    ASSERT_TRUE(resent);
    // One Handshake record of epoch 1 with a fresh sequence number, holding the same Finished.
    DtlsRecordHeader header;
    ASSERT_TRUE(DtlsRecordHeader::Parse(header, ProtocolVersion::UDP, ByteSpan::FromBytes(*resent)));
    EXPECT_EQ(header.ContentType, RecordContentType::Handshake);
    EXPECT_EQ(header.Epoch, 1);
    EXPECT_EQ(header.SequenceNumber, 2U);
    ASSERT_EQ(resent->size(), DtlsRecordHeader::Size + header.Length);
    AesGcmRecordProtection keys(ByteSpan::FromBytes(Golden("master_secret")),
                                ByteSpan::FromBytes(Golden("server_random")),
                                ByteSpan::FromBytes(Golden("client_random_2")));
    const ByteSpan body = ByteSpan::FromBytes(*resent).Slice(DtlsRecordHeader::Size);
    ByteSpan plain = ByteSpan::Allocate(keys.GetDecryptedSize(body.Length()));
    ASSERT_TRUE(keys.DecryptCiphertextFromClient(plain, body, header));
    std::vector<std::uint8_t> expected = {20, 0, 0, 12, 0, 6, 0, 0, 0, 0, 0, 12};
    const auto& verify = Golden("client_verify");
    expected.insert(expected.end(), verify.begin(), verify.end());
    EXPECT_EQ(ToHex(plain.ToArray()), ToHex(expected));
    // The server's repeated answer completes the handshake.
    SendTo(server, answer, clientPort);
    EXPECT_TRUE(TickUntil(
        *client, [&] { return client->HandshakeState() == DtlsClientHandshakeState::Established; }, 2000));
}

TEST_F(GoldenListener, RenegotiationInTheEstablishedEpoch) {
    for (const char* name : {"c1_client_hello", "c2_client_hello", "c3_client_flight"}) {
        listener->Feed(Golden(name), client);
    }
    listener->Take();
    // An established peer that negotiates nothing is never swept.
    clock->Advance(std::chrono::milliseconds(3000));
    listener->CheckForStaleConnections();
    ASSERT_EQ(listener->PeerCount(), 1);

    AesGcmRecordProtection keys(Span(Golden("master_secret")), Span(Golden("server_random")),
                                Span(Golden("client_random_2")));
    std::uint64_t sequence = 2;
    auto hello = [&](const ByteSpan& cookie) {
        ClientHello message;
        message.ClientProtocolVersion = ProtocolVersion::UDP;
        message.Random = ByteSpan::Allocate(32);
        message.Cookie = cookie;
        message.Session = DtlsSessionInfo(1);
        message.CipherSuites = Span({0xC0, 0x2F});
        message.SupportedCurves = Span({0, 29});
        const int body = message.CalculateSize();
        const int plaintext = HandshakeHeader::Size + body;
        ByteSpan record = ByteSpan::Allocate(RecordWriter::RecordSize(keys, plaintext));
        HandshakeHeader{HandshakeType::ClientHello, static_cast<std::uint32_t>(body), 0, 0,
                        static_cast<std::uint32_t>(body)}
            .Encode(record.Slice(DtlsRecordHeader::Size));
        message.Encode(record.Slice(DtlsRecordHeader::Size + HandshakeHeader::Size, body));
        RecordWriter::SealRecord(record, 0, RecordContentType::Handshake, ProtocolVersion::UDP, 1, sequence++,
                                 keys, plaintext, false);
        listener->Feed(record.ToArray(), client);
    };
    // Opens one record from the listener, checking its epoch-1 sequence number.
    auto open = [&](const std::vector<std::uint8_t>& datagram, std::uint64_t expectedSequence) {
        DtlsRecordHeader header;
        EXPECT_TRUE(DtlsRecordHeader::Parse(header, ProtocolVersion::UDP, Span(datagram)));
        EXPECT_EQ(header.Epoch, 1);
        EXPECT_EQ(header.SequenceNumber, expectedSequence);
        const ByteSpan body = Span(datagram).Slice(DtlsRecordHeader::Size, header.Length);
        ByteSpan plain = ByteSpan::Allocate(std::max(0, keys.GetDecryptedSize(body.Length())));
        EXPECT_TRUE(keys.DecryptCiphertextFromServer(plain, body, header));
        return plain;
    };
    // Without a cookie: a HelloVerifyRequest in the epoch, each with a sequence number of its own.
    hello(ByteSpan());
    auto sent = listener->Take();
    ASSERT_EQ(sent.size(), 1U);
    const ByteSpan verify = open(sent[0], 2);
    hello(ByteSpan());
    sent = listener->Take();
    ASSERT_EQ(sent.size(), 1U);
    open(sent[0], 3);
    // With the cookie: a new negotiation, whose 2.5 s count from now, not from the first handshake.
    random->Append(Golden("client_scalar"));
    random->Append(Golden("client_random_1"));
    hello(verify.Slice(HandshakeHeader::Size + 3, HelloVerifyRequest::CookieSize));
    EXPECT_EQ(listener->Take().size(), 3U);
    listener->CheckForStaleConnections();
    EXPECT_EQ(listener->PeerCount(), 1);
    clock->Advance(std::chrono::milliseconds(2600));
    listener->CheckForStaleConnections();
    EXPECT_EQ(listener->PeerCount(), 0);
}

} // namespace
