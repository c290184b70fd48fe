// What strangers can do to the listener and what the handshake refuses: cookie-taking floods, a
// stock DTLS client, the listener's refusal table, and the client's resend timing on a manual clock.
#include "tests/secure_transport/secure_pair.h"
#include "tests/support/network_thread_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using namespace secure_transport;
using namespace secure_transport_test;

// A handshake record of epoch 0 holding one unfragmented message.
std::vector<std::uint8_t> HandshakeRecord(HandshakeType type, std::uint16_t messageSequence,
                                          const std::vector<std::uint8_t>& body, std::uint64_t recordSequence,
                                          std::uint16_t epoch = 0) {
    ByteSpan datagram =
        ByteSpan::Allocate(DtlsRecordHeader::Size + HandshakeHeader::Size + static_cast<int>(body.size()));
    DtlsRecordHeader{RecordContentType::Handshake, ProtocolVersion::UDP, epoch, recordSequence,
                     static_cast<std::uint16_t>(HandshakeHeader::Size + body.size())}
        .Encode(datagram);
    const auto length = static_cast<std::uint32_t>(body.size());
    HandshakeHeader{type, length, messageSequence, 0, length}.Encode(datagram.Slice(DtlsRecordHeader::Size));
    ByteSpan::FromBytes(body).CopyTo(datagram.Slice(DtlsRecordHeader::Size + HandshakeHeader::Size));
    return datagram.ToArray();
}

std::vector<std::uint8_t> HelloBody(const std::vector<std::uint8_t>& cookie, std::uint16_t curve = 29,
                                    std::uint8_t random = 0) {
    ClientHello hello;
    hello.ClientProtocolVersion = ProtocolVersion::UDP;
    hello.Random = ByteSpan::FromBytes(std::vector<std::uint8_t>(32, random));
    hello.Cookie = ByteSpan::FromBytes(cookie);
    hello.Session = DtlsSessionInfo(1);
    hello.CipherSuites = ByteSpan::FromBytes(std::vector<std::uint8_t>{0xC0, 0x2F});
    hello.SupportedCurves = ByteSpan::FromBytes(
        std::vector<std::uint8_t>{static_cast<std::uint8_t>(curve >> 8), static_cast<std::uint8_t>(curve)});
    ByteSpan body = ByteSpan::Allocate(hello.CalculateSize());
    hello.Encode(body);
    return body.ToArray();
}

std::vector<std::uint8_t> CookieOf(const std::vector<std::uint8_t>& verifyRequest) {
    // Record header, handshake header, version, length byte, cookie.
    const std::size_t at = DtlsRecordHeader::Size + HandshakeHeader::Size + 3;
    return std::vector<std::uint8_t>(verifyRequest.begin() + static_cast<long>(at), verifyRequest.end());
}

TEST(Attacks, CookieTakingFloodFromManyPortsLeavesTheTableBounded) {
    CapturingLogger logger;
    auto clock = std::make_shared<ManualSecureClock>();
    DtlsListenerOptions options;
    options.maxPeers = 40;
    // One address takes every cookie here: only the table's bound is in question.
    options.maxNegotiationsPerAddress = 1000;
    options.negotiationsPerSecondPerAddress = 1000;
    options.clock = clock;
    options.startSweepTimer = false;
    EchoListener server(logger, options);
    std::vector<int> sockets;
    for (int i = 0; i < 100; ++i) {
        const int fd = OpenLoopbackSocket();
        sockets.push_back(fd);
        SendTo(fd, HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody({}), 1), server.Port());
    }
    for (const int fd : sockets) {
        const auto verify = ReceiveFrom(fd, 2000);
        ASSERT_TRUE(verify);
        SendTo(fd, HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody(CookieOf(*verify)), 2),
               server.Port());
    }
    // Each proven hello is answered with a flight until the table is full.
    int answered = 0;
    for (const int fd : sockets) {
        answered += ReceiveFrom(fd, answered < 40 ? 2000 : 5) ? 1 : 0;
    }
    EXPECT_EQ(server.listener->PeerCount(), 40);
    EXPECT_EQ(answered, 40);
    EXPECT_TRUE(logger.Contains("the peer table is full (40 peers)"));
    // None of them went on: after 2.5 s of negotiation they are gone.
    clock->Advance(std::chrono::milliseconds(2400));
    server.listener->CheckForStaleConnections();
    EXPECT_EQ(server.listener->PeerCount(), 40);
    clock->Advance(std::chrono::milliseconds(200));
    server.listener->CheckForStaleConnections();
    EXPECT_EQ(server.listener->PeerCount(), 0);
    for (const int fd : sockets) {
        ::close(fd);
    }
}

TEST(Attacks, AGenuineClientConnectsWhileAnotherHostFloodsProvenHellos) {
    CapturingLogger serverLog, clientLog;
    EchoListener server(serverLog);
    // The other host takes a cookie on each of its ports, then sends the proven hellos at about 4,000
    // a second: each one a new negotiation, a signature apiece unless its address is held back
    // (thousands of them outlast the client's 5 s). The pace is the attacker's, not the machine's, so
    // that a slow build (sanitizers, a busy machine) meets the same flood.
    constexpr std::uint32_t OtherHost = 0x7F000002; // 127.0.0.2
    constexpr int Ports = 6000;
    std::vector<int> ports;
    std::vector<std::vector<std::uint8_t>> hellos;
    for (int i = 0; i < Ports; ++i) {
        const int fd = OpenLoopbackSocket(0, OtherHost);
        ports.push_back(fd);
        SendTo(fd, HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody({}), 1), server.Port());
        const auto verify = ReceiveFrom(fd, 60000);
        ASSERT_TRUE(verify);
        hellos.push_back(HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody(CookieOf(*verify)), 2));
    }
    // Two rounds: the genuine hello comes behind the first, the second runs beside the handshake.
    std::atomic<long> sent{0};
    std::thread flood([&] {
        std::vector<std::uint8_t> drain(2048);
        constexpr auto Interval = std::chrono::microseconds(250);
        auto next = std::chrono::steady_clock::now();
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < ports.size(); ++i) {
                std::this_thread::sleep_until(next);
                next += Interval;
                SendTo(ports[i], hellos[i], server.Port());
                while (::recv(ports[i], drain.data(), drain.size(), MSG_DONTWAIT) > 0) {
                }
                sent.fetch_add(1);
            }
        }
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (sent.load() < Ports && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);
    auto connected = ConnectClient(clientLog, server.Port(), thread);
    const bool echoed = connected.IsConnected() &&
                        SendMessage(*connected.client, {1, 2, 3}, transport::SendOption::Reliable) ==
                            transport::SendErrors::None &&
                        TickUntil(*connected.client, [&] { return connected.inbox->Count() == 1; });
    flood.join();
    EXPECT_TRUE(connected.IsConnected());
    EXPECT_TRUE(echoed);
    // The other host got as many negotiations as its address may start, no more.
    EXPECT_TRUE(serverLog.Contains("negotiations of its address are running") ||
                serverLog.Contains("negotiations a second"));
    connected.client->Dispose();
    for (const int fd : ports) {
        ::close(fd);
    }
}

TEST(Attacks, StockDtlsClientGetsAVerifyRequestAndLeavesNoPeer) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the openssl command-line tool is not installed";
    }
    CapturingLogger logger;
    auto clock = std::make_shared<ManualSecureClock>();
    DtlsListenerOptions options;
    options.clock = clock;
    options.startSweepTimer = false;
    EchoListener server(logger, options);
    const std::string command =
        "timeout 1.5 openssl s_client -dtls1_2 -connect 127.0.0.1:" + std::to_string(server.Port()) +
        " </dev/null >/dev/null 2>&1";
    (void)std::system(command.c_str());
    EXPECT_TRUE(logger.Contains("Sending HelloVerifyRequest to non-peer"));
    // Its cookie hello (message sequence 1) proves the address and is then refused.
    EXPECT_TRUE(logger.Contains("Dropping bad-sequence ClientHello from"));
    clock->Advance(std::chrono::milliseconds(3000));
    server.listener->CheckForStaleConnections();
    EXPECT_EQ(server.listener->PeerCount(), 0);
}

class ListenerRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        DtlsListenerOptions options;
        options.startSweepTimer = false;
        listener = CapturingListener::Make(logger, options);
        listener->SetCertificate(LoadCertificate("server"), LoadKey("server"));
    }
    void TearDown() override { listener->Dispose(); }

    // Takes the cookie and proves it; the listener then waits for the client's key exchange.
    void Negotiate(const std::vector<std::uint8_t>& body = {}) {
        listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody({}), 1), peer);
        const auto verify = listener->Take();
        ASSERT_EQ(verify.size(), 1U);
        listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0,
                                       body.empty() ? HelloBody(CookieOf(verify[0])) : body, 2),
                       peer);
    }

    CapturingLogger logger;
    std::shared_ptr<CapturingListener> listener;
    const asio::ip::udp::endpoint peer{asio::ip::make_address("127.0.0.1"), 41000};
};

TEST_F(ListenerRefusals, HelloWithoutX25519EndsItsDatagram) {
    listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody({}), 1), peer);
    const auto cookie = CookieOf(listener->Take().at(0));
    listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody(cookie, 23), 2), peer);
    EXPECT_TRUE(logger.Contains("Dropping ClientHello from `127.0.0.1:41000` No compatible cipher suite"));
    EXPECT_TRUE(listener->Take().empty());
}

TEST_F(ListenerRefusals, BadSequencesAreDroppedAndTheHandshakeWaits) {
    Negotiate();
    EXPECT_EQ(listener->Take().size(), 3U);
    std::vector<std::uint8_t> keyExchange(33, 7);
    keyExchange[0] = 32;
    listener->Feed(HandshakeRecord(HandshakeType::ClientKeyExchange, 2, keyExchange, 3), peer);
    EXPECT_TRUE(logger.Contains(
        "Dropping bad-sequence ClientKeyExchange message from `127.0.0.1:41000` MessageSequence(2)"));
    listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 1, HelloBody({}), 4), peer);
    EXPECT_TRUE(
        logger.Contains("Dropping bad-sequence ClientHello from `127.0.0.1:41000` MessageSequence(1)`"));
    EXPECT_EQ(listener->PeerCount(), 1);
}

TEST_F(ListenerRefusals, FinishedForgedWithoutTheKeysEndsItsDatagram) {
    Negotiate();
    listener->Take();
    // A genuine key exchange, then a ChangeCipherSpec and a Finished that cannot be right.
    X25519EcdheRsaSha256 clientHalf(*SystemRandom::Shared());
    ByteSpan keyExchange = ByteSpan::Allocate(33);
    clientHalf.EncodeClientKeyExchangeMessage(keyExchange);
    auto datagram = HandshakeRecord(HandshakeType::ClientKeyExchange, 5, keyExchange.ToArray(), 3);
    const std::vector<std::uint8_t> cipherSpec = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 1};
    datagram.insert(datagram.end(), cipherSpec.begin(), cipherSpec.end());
    listener->Feed(datagram, peer);
    ASSERT_EQ(listener->PeerCount(), 1);
    // The epoch-1 Finished is forged without the keys: it fails authentication and ends the datagram,
    // and the peer stays; a wrong Finished needs the keys, which the golden handshake has.
    listener->Feed(HandshakeRecord(HandshakeType::Finished, 6, std::vector<std::uint8_t>(12, 0), 1, 1), peer);
    EXPECT_TRUE(logger.Contains("Dropping non-authentic 22 record from `127.0.0.1:41000`"));
    EXPECT_EQ(listener->PeerCount(), 1);
}

// A client on a manual clock whose server never answers: a loopback socket that only listens.
class ClientTiming : public ::testing::Test {
protected:
    ~ClientTiming() override { ::close(silent); }

    CapturingLogger logger;
    std::shared_ptr<transport::NetworkThread> thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop{thread};
    std::shared_ptr<ManualSecureClock> clock = std::make_shared<ManualSecureClock>();
    const int silent = OpenLoopbackSocket();
    DtlsClientOptions options = [this] {
        DtlsClientOptions o;
        o.clock = clock;
        return o;
    }();
};

TEST_F(ClientTiming, HellosEvery200MsAndFailureAtTheFirstDueTickAfter5000) {
    auto client = MakeClient(logger, LocalPort(silent), thread, "server", options);
    auto inbox = std::make_shared<Inbox>();
    inbox->Attach(*client);
    client->ConnectAsync({});
    int hellos = ReceiveFrom(silent, 1000) ? 1 : 0;
    int elapsed = 0;
    while (elapsed < 6000) {
        clock->Advance(std::chrono::milliseconds(50));
        elapsed += 50;
        client->Tick();
        {
            std::lock_guard lock(inbox->mutex);
            if (inbox->disconnect) {
                break;
            }
        }
        if (elapsed % 200 == 0) {
            hellos += ReceiveFrom(silent, 1000) ? 1 : 0;
        }
        EXPECT_FALSE(ReceiveFrom(silent, 0)) << "an extra hello at " << elapsed;
    }
    std::lock_guard lock(inbox->mutex);
    ASSERT_TRUE(inbox->disconnect);
    // Due at 200, 400, ... 5000 (resent), then 5200: more than 5000 ms have passed.
    EXPECT_EQ(elapsed, 5200);
    EXPECT_EQ(hellos, 26);
    EXPECT_EQ(*inbox->disconnect, "DTLS negotiation failed after 26 resends (5200 ms).");
}

TEST_F(ClientTiming, ResendLimitAndATickBeforeConnecting) {
    auto limited = MakeClient(logger, LocalPort(silent), thread, "server", options);
    limited->ResendLimit = 3;
    auto inbox = std::make_shared<Inbox>();
    inbox->Attach(*limited);
    limited->ConnectAsync({});
    int ticks = 0;
    for (; ticks < 10; ++ticks) {
        clock->Advance(std::chrono::milliseconds(200));
        limited->Tick();
        std::lock_guard lock(inbox->mutex);
        if (inbox->disconnect) {
            break;
        }
    }
    EXPECT_EQ(ticks, 3); // the 4th due resend
    {
        std::lock_guard lock(inbox->mutex);
        ASSERT_TRUE(inbox->disconnect);
        EXPECT_EQ(*inbox->disconnect, "DTLS negotiation failed after 4 resends (800 ms).");
    }

    auto early = MakeClient(logger, LocalPort(silent), thread, "server", options);
    std::optional<transport::InternalErrors> reported;
    early->SetInternalDisconnectHook([&](transport::InternalErrors error) -> transport::MessageWriter* {
        reported = error;
        return nullptr;
    });
    early->Tick();
    EXPECT_EQ(reported, transport::InternalErrors::DtlsNegotiationFailed);
    EXPECT_TRUE(early->IsDisposed());
}

TEST(ListenerCertificate, SetCertificateRefusals) {
    CapturingLogger logger;
    DtlsListenerOptions options;
    options.startSweepTimer = false;
    auto listener = CapturingListener::Make(logger, options);
    struct Case {
        const char* certificate;
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {"server", "ec", "Certificate must be signed by an RSA key"},
        {"server", "other", "The private key does not belong to the certificate"},
        {"large", "large",
         "The RSA key is too large: its key-exchange datagram of 589 bytes exceeds the 543-byte datagram "
         "limit of "
         "session version 1"},
    };
    for (const auto& c : cases) {
        try {
            listener->SetCertificate(LoadCertificate(c.certificate), LoadKey(c.key));
            ADD_FAILURE() << c.message;
        } catch (const transport::ArgumentError& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(error.ParamName(), "certificate");
        }
    }
    try {
        listener->SetCertificate(LoadCertificate("server"), nullptr);
        ADD_FAILURE();
    } catch (const transport::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Certificate must have a private key attached");
    }
    listener->Dispose();
}

TEST_F(ListenerRefusals, SessionVersionZeroGetsTheWholeCertificateInTheFirstDatagram) {
    listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody({}), 1), peer);
    const auto cookie = CookieOf(listener->Take().at(0));
    auto body = HelloBody(cookie);
    // Session field 00 instead of 01 01.
    body.erase(body.begin() + 34, body.begin() + 36);
    body.insert(body.begin() + 34, 0);
    listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0, body, 2), peer);
    const auto flight = listener->Take();
    ASSERT_EQ(flight.size(), 2U);
    const int certificate = static_cast<int>(LoadCertificate("server")->Der().size()) + 6;
    EXPECT_EQ(static_cast<int>(flight[0].size()), 13 + 12 + 38 + 12 + certificate);
    EXPECT_LE(flight[0].size(), 1200U);
    EXPECT_EQ(flight[1].size(), 13U + 12 + 296 + 12);
}

// The listener fed by hand on a manual clock, for what one source may start and how long a cookie
// lasts.
class NegotiationBounds : public ::testing::Test {
protected:
    void Make(DtlsListenerOptions options) {
        options.startSweepTimer = false;
        options.clock = clock;
        listener = CapturingListener::Make(logger, options);
        listener->SetCertificate(LoadCertificate("server"), LoadKey("server"));
    }
    void TearDown() override { listener->Dispose(); }

    std::vector<std::uint8_t> TakeCookie(const asio::ip::udp::endpoint& from) {
        listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody({}), 1), from);
        const auto verify = listener->Take();
        EXPECT_EQ(verify.size(), 1U);
        return verify.empty() ? std::vector<std::uint8_t>{} : CookieOf(verify[0]);
    }
    // The datagrams the listener answers a proven hello with: 3 for a flight, 1 for a new cookie.
    std::vector<std::vector<std::uint8_t>> Prove(const asio::ip::udp::endpoint& from,
                                                 const std::vector<std::uint8_t>& cookie) {
        listener->Feed(HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody(cookie), 2), from);
        return listener->Take();
    }
    static asio::ip::udp::endpoint From(const char* address, unsigned short port) {
        return asio::ip::udp::endpoint(asio::ip::make_address(address), port);
    }

    CapturingLogger logger;
    std::shared_ptr<ManualSecureClock> clock = std::make_shared<ManualSecureClock>();
    std::shared_ptr<CapturingListener> listener;
};

TEST_F(NegotiationBounds, ACookieExpires) {
    Make({});
    const auto early = From("127.0.0.1", 41001);
    const auto late = From("127.0.0.1", 41002);
    const auto earlyCookie = TakeCookie(early);
    const auto lateCookie = TakeCookie(late);
    clock->Advance(std::chrono::milliseconds(10000));
    EXPECT_EQ(Prove(early, earlyCookie).size(), 3U);
    clock->Advance(std::chrono::milliseconds(1));
    const auto answer = Prove(late, lateCookie);
    ASSERT_EQ(answer.size(), 1U);
    EXPECT_EQ(answer[0].size(), 13U + 12 + HelloVerifyRequest::Size);
    EXPECT_EQ(listener->PeerCount(), 1);
    // Across the wrap of the cookie's 32-bit clock a cookie keeps its age.
    clock->Advance(std::chrono::milliseconds((1LL << 32) - 10000 - 3000));
    const auto across = From("127.0.0.1", 41003);
    const auto acrossCookie = TakeCookie(across);
    clock->Advance(std::chrono::milliseconds(6000));
    EXPECT_EQ(Prove(across, acrossCookie).size(), 3U);
}

TEST_F(NegotiationBounds, OneAddressStartsOnlySoManyAtOnceAndPerSecond) {
    struct Case {
        const char* name;
        int atOnce;
        int perSecond;
        // Flights answered to 10 proven hellos, then to 10 more once a second has passed and the
        // sweep has ended the first ones.
        int first;
        int second;
        const char* refusal;
    };
    const Case cases[] = {
        {"at once", 4, 100, 4, 4, "4 negotiations of its address are running"},
        {"per second", 100, 3, 3, 3, "its address starts more than 3 negotiations a second"},
    };
    for (const auto& c : cases) {
        DtlsListenerOptions options;
        options.maxNegotiationsPerAddress = c.atOnce;
        options.negotiationsPerSecondPerAddress = c.perSecond;
        Make(options);
        unsigned short port = 42000;
        auto round = [&] {
            std::vector<std::vector<std::uint8_t>> cookies;
            for (int i = 0; i < 10; ++i) {
                cookies.push_back(TakeCookie(From("127.0.0.2", static_cast<unsigned short>(port + i))));
            }
            int flights = 0;
            for (int i = 0; i < 10; ++i) {
                flights +=
                    Prove(From("127.0.0.2", static_cast<unsigned short>(port + i)), cookies[i]).size() == 3;
            }
            port = static_cast<unsigned short>(port + 10);
            return flights;
        };
        EXPECT_EQ(round(), c.first) << c.name;
        EXPECT_TRUE(logger.Contains(c.refusal)) << c.name;
        // Another address is not held back by the first.
        const auto other = From("127.0.0.1", 41000);
        EXPECT_EQ(Prove(other, TakeCookie(other)).size(), 3U) << c.name;
        clock->Advance(std::chrono::milliseconds(2600));
        listener->CheckForStaleConnections();
        EXPECT_EQ(listener->PeerCount(), 0) << c.name;
        EXPECT_EQ(round(), c.second) << c.name;
        listener->Dispose();
    }
}

TEST_F(NegotiationBounds, TheSignedKeyIsReusedForAShortWhile) {
    Make({});
    auto keyExchangeOf = [&](unsigned short port) {
        const auto from = From("127.0.0.1", port);
        const auto flight = Prove(from, TakeCookie(from));
        EXPECT_EQ(flight.size(), 3U);
        return flight.size() == 3 ? flight[2] : std::vector<std::uint8_t>{};
    };
    const auto first = keyExchangeOf(41000);
    clock->Advance(std::chrono::milliseconds(999));
    EXPECT_EQ(keyExchangeOf(41001), first);
    clock->Advance(std::chrono::milliseconds(1));
    EXPECT_NE(keyExchangeOf(41002), first);
}

TEST_F(NegotiationBounds, ADatagramOfManyHellosIsAnsweredOnce) {
    Make({});
    const auto from = From("127.0.0.1", 41000);
    const auto cookie = TakeCookie(from);
    ASSERT_EQ(Prove(from, cookie).size(), 3U);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> cookie;
        std::size_t answers;
    };
    const Case cases[] = {
        {"proven hellos", cookie, 3},
        {"hellos without a cookie", {}, 1},
    };
    std::uint64_t sequence = 3;
    for (const auto& c : cases) {
        // 600 records of one hello each (as many as a datagram holds), then one record of 700 hellos.
        std::vector<std::uint8_t> records;
        std::vector<std::uint8_t> messages;
        for (int i = 0; i < 700; ++i) {
            const auto one = HandshakeRecord(HandshakeType::ClientHello, 0, HelloBody(c.cookie), sequence++);
            if (i < 600) {
                records.insert(records.end(), one.begin(), one.end());
            }
            messages.insert(messages.end(), one.begin() + DtlsRecordHeader::Size, one.end());
        }
        listener->Feed(records, from);
        EXPECT_EQ(listener->Take().size(), c.answers) << c.name;
        ByteSpan single = ByteSpan::Allocate(DtlsRecordHeader::Size + static_cast<int>(messages.size()));
        DtlsRecordHeader{RecordContentType::Handshake, ProtocolVersion::UDP, 0, sequence++,
                         static_cast<std::uint16_t>(messages.size())}
            .Encode(single);
        ByteSpan::FromBytes(messages).CopyTo(single.Slice(DtlsRecordHeader::Size));
        listener->Feed(single.ToArray(), from);
        EXPECT_EQ(listener->Take().size(), c.answers) << c.name;
    }
}

} // namespace
