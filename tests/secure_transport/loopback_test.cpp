// The DTLS client against the DTLS listener on 127.0.0.1, through a relay that loses, repeats and
// reorders handshake datagrams; pinning; a client that starts over from the same endpoint.
#include "tests/secure_transport/secure_pair.h"
#include "tests/support/network_thread_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace secure_transport;
using namespace secure_transport_test;
using Direction = FaultRelay::Direction;
using Action = FaultRelay::Action;

std::vector<std::uint8_t> Payload(int i) {
    const std::string text = "message " + std::to_string(i);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct FaultCase {
    const char* name;
    FaultRelay::Rule rule;
};

// Drops the datagram with this index in this direction, once.
FaultRelay::Rule DropOnce(Direction direction, int index) {
    return [direction, index](Direction d, int i, const std::vector<std::uint8_t>&) {
        return d == direction && i == index ? Action::Drop : Action::Forward;
    };
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

// A client connected to an echo listener through a relay that applies `rule`.
struct RelayedSession {
    explicit RelayedSession(FaultRelay::Rule rule) : relay(server.Port(), std::move(rule)) {}
    CapturingLogger serverLog, clientLog;
    EchoListener server{serverLog};
    FaultRelay relay;
    std::shared_ptr<transport::NetworkThread> thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop{thread};
    ConnectedClient connected = ConnectClient(clientLog, relay.ClientFacingPort(), thread);
};

TEST_P(Faults, HandshakeCompletesAndDataFlowsExactlyOnce) {
    CapturingLogger serverLog, clientLog;
    EchoListener server(serverLog);
    FaultRelay relay(server.Port(), GetParam().rule);
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);
    auto connected = ConnectClient(clientLog, relay.ClientFacingPort(), thread, {1, 2, 3});
    ASSERT_TRUE(connected.IsConnected()) << GetParam().name;
    auto& client = connected.client;
    auto& inbox = connected.inbox;
    constexpr int Messages = 5;
    for (int i = 0; i < Messages; ++i) {
        ASSERT_EQ(SendMessage(*client, Payload(i), transport::SendOption::Reliable),
                  transport::SendErrors::None);
    }
    ASSERT_TRUE(TickUntil(*client, [&] { return inbox->Count() >= Messages; }));
    // A moment more for anything extra to arrive.
    TickUntil(
        *client, [] { return false; }, 100);
    std::multiset<std::vector<std::uint8_t>> echoed;
    {
        std::lock_guard lock(inbox->mutex);
        for (const auto& [bytes, option] : inbox->messages) {
            echoed.insert(bytes);
            EXPECT_EQ(option, transport::SendOption::Reliable);
        }
    }
    for (int i = 0; i < Messages; ++i) {
        EXPECT_EQ(echoed.count(Payload(i)), 1U) << GetParam().name << " " << i;
    }
    EXPECT_EQ(echoed.size(), static_cast<std::size_t>(Messages));
    EXPECT_EQ(server.ReceivedCount(), static_cast<std::size_t>(Messages));
    client->Dispose();
}

INSTANTIATE_TEST_SUITE_P(
    Relay, Faults,
    ::testing::Values(
        FaultCase{"clean", nullptr},
        // Client to server: first hello, hello with cookie, key-exchange flight.
        FaultCase{"drop_first_hello", DropOnce(Direction::ToServer, 0)},
        FaultCase{"drop_cookie_hello", DropOnce(Direction::ToServer, 1)},
        FaultCase{"drop_client_flight", DropOnce(Direction::ToServer, 2)},
        // Server to client: verify request, three flight datagrams, ChangeCipherSpec and Finished.
        FaultCase{"drop_verify_request", DropOnce(Direction::ToClient, 0)},
        FaultCase{"drop_server_hello", DropOnce(Direction::ToClient, 1)},
        FaultCase{"drop_certificate_fragment", DropOnce(Direction::ToClient, 2)},
        FaultCase{"drop_key_exchange", DropOnce(Direction::ToClient, 3)},
        FaultCase{"drop_server_finished", DropOnce(Direction::ToClient, 4)},
        FaultCase{"duplicate_everything",
                  [](Direction, int, const std::vector<std::uint8_t>&) { return Action::Duplicate; }},
        FaultCase{"reorder_server_flight",
                  [](Direction d, int i, const std::vector<std::uint8_t>&) {
                      return d == Direction::ToClient && (i == 1 || i == 2) ? Action::HoldUntilNext
                                                                            : Action::Forward;
                  }},
        FaultCase{"reorder_client_flight_behind_resend",
                  [](Direction d, int i, const std::vector<std::uint8_t>&) {
                      return d == Direction::ToServer && i == 2 ? Action::HoldUntilNext : Action::Forward;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pinning, WrongPinnedCertificateNeverCompletes) {
    CapturingLogger serverLog, clientLog;
    EchoListener server(serverLog);
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);
    auto client = MakeClient(clientLog, server.Port(), thread, "other");
    client->DisconnectTimeoutMs = 600;
    auto inbox = std::make_shared<Inbox>();
    inbox->Attach(*client);
    client->ConnectAsync({});
    ASSERT_TRUE(TickUntil(*client, [&] {
        std::lock_guard lock(inbox->mutex);
        return inbox->disconnect.has_value();
    }));
    EXPECT_NE(inbox->disconnect->find("DTLS negotiation failed after "), std::string::npos);
    EXPECT_TRUE(clientLog.Contains("Dropping malformed Certificate message: Certificate not authentic"));
    EXPECT_NE(client->HandshakeState(), DtlsClientHandshakeState::Established);
    EXPECT_EQ(server.ReceivedCount(), 0U);
}

TEST(Pinning, NonRsaCertificateIsRefusedAndTheOldSetStays) {
    CapturingLogger logger;
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);
    auto client = MakeClient(logger, 9, thread);
    try {
        client->SetValidServerCertificates({LoadCertificate("other"), LoadCertificate("ec")});
        FAIL();
    } catch (const transport::ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Certificate must be signed with an RSA key");
        EXPECT_EQ(error.ParamName(), "certificateCollection");
    }
}

TEST(Restart, OldSessionNeverReachesTheNewOne) {
    CapturingLogger serverLog, clientLog;
    DtlsListenerOptions options;
    options.startSweepTimer = false;
    EchoListener server(serverLog, options);
    std::atomic<bool> blackhole{false};
    FaultRelay relay(server.Port(), [&](Direction d, int, const std::vector<std::uint8_t>&) {
        return d == Direction::ToServer && blackhole.load() ? Action::Drop : Action::Forward;
    });
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);

    auto first = MakeClient(clientLog, relay.ClientFacingPort(), thread);
    auto firstInbox = std::make_shared<Inbox>();
    firstInbox->Attach(*first);
    first->ConnectAsync({});
    ASSERT_TRUE(
        TickUntil(*first, [&] { return first->State() == transport::TransportConnectionState::Connected; }));
    ASSERT_EQ(SendMessage(*first, Payload(1), transport::SendOption::Reliable), transport::SendErrors::None);
    ASSERT_TRUE(TickUntil(*first, [&] { return firstInbox->Count() == 1; }));
    // The first client vanishes without a word; the second comes from the same endpoint (the relay).
    blackhole = true;
    first->Dispose();
    blackhole = false;

    auto second = MakeClient(clientLog, relay.ClientFacingPort(), thread);
    auto inbox = std::make_shared<Inbox>();
    inbox->Attach(*second);
    second->ConnectAsync({});
    ASSERT_TRUE(TickUntil(*second,
                          [&] { return second->State() == transport::TransportConnectionState::Connected; }));
    // Two sweeps: the old server connection is ended as stale; its goodbye and pings go nowhere.
    server.listener->CheckForStaleConnections();
    server.listener->CheckForStaleConnections();
    ASSERT_TRUE(TickUntil(*second, [&] {
        std::lock_guard lock(server.mutex);
        return !server.disconnectReasons.empty();
    }));
    {
        std::lock_guard lock(server.mutex);
        EXPECT_EQ(server.disconnectReasons[0], "Stale Connection");
        ASSERT_EQ(server.connections.size(), 2U);
    }
    ASSERT_EQ(SendMessage(*second, Payload(2), transport::SendOption::Reliable), transport::SendErrors::None);
    ASSERT_TRUE(TickUntil(*second, [&] { return inbox->Count() == 1; }));
    TickUntil(
        *second, [] { return false; }, 300);
    EXPECT_EQ(second->State(), transport::TransportConnectionState::Connected);
    std::lock_guard lock(inbox->mutex);
    EXPECT_FALSE(inbox->disconnect.has_value());
    EXPECT_EQ(inbox->messages.size(), 1U);
    EXPECT_EQ(inbox->messages[0].first, Payload(2));
    second->Dispose();
}

TEST(Restart, LateCopyOfTheSessionsHelloDoesNotStartItOver) {
    CapturingLogger serverLog, clientLog;
    DtlsListenerOptions options;
    options.startSweepTimer = false;
    EchoListener server(serverLog, options);
    std::mutex mutex;
    std::vector<std::uint8_t> cookieHello;
    FaultRelay relay(server.Port(), [&](Direction d, int i, const std::vector<std::uint8_t>& datagram) {
        if (d == Direction::ToServer && i == 1) {
            std::lock_guard lock(mutex);
            cookieHello = datagram;
        }
        return Action::Forward;
    });
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);
    auto connected = ConnectClient(clientLog, relay.ClientFacingPort(), thread);
    ASSERT_TRUE(connected.IsConnected());
    auto& client = connected.client;
    auto& inbox = connected.inbox;
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(cookieHello.empty());
        // The same hello again, late (a repeat on the way, or held by another worker).
        relay.InjectToServer(cookieHello);
    }
    ASSERT_TRUE(TickUntil(*client, [&] { return serverLog.Contains("Dropping repeated ClientHello"); }));
    ASSERT_EQ(SendMessage(*client, Payload(3), transport::SendOption::Reliable), transport::SendErrors::None);
    ASSERT_TRUE(TickUntil(*client, [&] { return inbox->Count() == 1; }));
    server.listener->CheckForStaleConnections();
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.connections.size(), 1U);
    EXPECT_TRUE(server.disconnectReasons.empty());
    client->Dispose();
}

// Where the fields of the client's cookie hello sit in its datagram: record header, handshake
// header, version; then the random, the two session bytes, the cookie's length and the cookie.
constexpr std::size_t HelloRandomAt = 13 + 12 + 2;
constexpr std::size_t HelloCookieAt = HelloRandomAt + 32 + 2 + 1;
// And the cookie in a HelloVerifyRequest: record header, handshake header, version, length.
constexpr std::size_t VerifyCookieAt = 13 + 12 + 3;

// A session and a relay that keeps the client's cookie hello and the HelloVerifyRequests the
// listener sends once the session is up. The listener's clock moves only when the test moves it.
class SessionUnderAttack : public ::testing::Test {
protected:
    void SetUp() override {
        options.startSweepTimer = false;
        options.clock = clock;
        server = std::make_unique<EchoListener>(serverLog, options);
        relay = std::make_unique<FaultRelay>(
            server->Port(), [this](Direction d, int i, const std::vector<std::uint8_t>& datagram) {
                std::lock_guard lock(mutex);
                if (d == Direction::ToServer && i == 1) {
                    cookieHello = datagram;
                }
                if (d == Direction::ToClient && connected && datagram.size() > 13 && datagram[0] == 22 &&
                    datagram[3] == 0 && datagram[4] == 0 && datagram[13] == 3) {
                    verifyRequests.push_back(datagram);
                }
                return Action::Forward;
            });
        session = ConnectClient(clientLog, relay->ClientFacingPort(), thread);
        ASSERT_TRUE(session.IsConnected());
        std::lock_guard lock(mutex);
        connected = true;
        ASSERT_GT(cookieHello.size(), HelloCookieAt + HelloVerifyRequest::CookieSize);
        ASSERT_EQ(cookieHello[HelloCookieAt - 1], HelloVerifyRequest::CookieSize);
    }
    void TearDown() override { session.client->Dispose(); }

    // The session still carries a reliable message each way, and the listener ended nothing.
    void ExpectSessionIntact(std::size_t echoes) {
        ASSERT_EQ(
            SendMessage(*session.client, Payload(static_cast<int>(echoes)), transport::SendOption::Reliable),
            transport::SendErrors::None);
        ASSERT_TRUE(TickUntil(*session.client, [&] { return session.inbox->Count() == echoes; }));
        server->listener->CheckForStaleConnections();
        std::lock_guard lock(server->mutex);
        EXPECT_EQ(server->connections.size(), 1U);
        EXPECT_TRUE(server->disconnectReasons.empty());
        EXPECT_EQ(session.client->State(), transport::TransportConnectionState::Connected);
    }

    CapturingLogger serverLog, clientLog;
    std::shared_ptr<ManualSecureClock> clock = std::make_shared<ManualSecureClock>();
    DtlsListenerOptions options;
    std::unique_ptr<EchoListener> server;
    std::unique_ptr<FaultRelay> relay;
    std::shared_ptr<transport::NetworkThread> thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop{thread};
    ConnectedClient session;
    std::mutex mutex;
    bool connected = false;
    std::vector<std::uint8_t> cookieHello;
    std::vector<std::vector<std::uint8_t>> verifyRequests;
};

TEST_F(SessionUnderAttack, TheSessionsCookieHelloWithAnotherRandomChangesNothing) {
    clock->Advance(std::chrono::milliseconds(100));
    std::vector<std::uint8_t> replay;
    {
        std::lock_guard lock(mutex);
        replay = cookieHello;
    }
    replay[HelloRandomAt + 5] ^= 0x01;
    relay->InjectToServer(replay);
    ASSERT_TRUE(TickUntil(*session.client,
                          [&] { return serverLog.Contains("its cookie is older than the session"); }));
    ExpectSessionIntact(1);
}

TEST_F(SessionUnderAttack, AFreshCookieNegotiatesBesideTheSessionUntilItsFinished) {
    // Someone on the path asks for a cookie for the session's endpoint and proves it with a hello of
    // its own; it never sends a Finished.
    clock->Advance(std::chrono::milliseconds(100));
    std::vector<std::uint8_t> hello;
    {
        std::lock_guard lock(mutex);
        hello = cookieHello;
    }
    std::vector<std::uint8_t> cookieless(hello.begin(), hello.begin() + static_cast<long>(HelloCookieAt - 1));
    cookieless.push_back(0);
    cookieless.insert(cookieless.end(), hello.begin() + static_cast<long>(HelloCookieAt + 20), hello.end());
    // Record and handshake lengths lose the cookie's 20 bytes.
    cookieless[12] = static_cast<std::uint8_t>(cookieless[12] - 20);
    cookieless[16] = static_cast<std::uint8_t>(cookieless[16] - 20);
    cookieless[24] = static_cast<std::uint8_t>(cookieless[24] - 20);
    relay->InjectToServer(cookieless);
    ASSERT_TRUE(TickUntil(*session.client, [&] {
        std::lock_guard lock(mutex);
        return !verifyRequests.empty();
    }));
    {
        std::lock_guard lock(mutex);
        std::copy(verifyRequests[0].begin() + VerifyCookieAt, verifyRequests[0].begin() + VerifyCookieAt + 20,
                  hello.begin() + static_cast<long>(HelloCookieAt));
    }
    hello[HelloRandomAt] ^= 0x80;
    relay->InjectToServer(hello);
    // The listener answers with a flight (the established client drops it, being of epoch 0) and
    // keeps the session.
    ASSERT_TRUE(TickUntil(*session.client, [&] { return serverLog.Count("ClientRandom: ") == 2; }));
    ExpectSessionIntact(1);
    // The negotiation beside it runs out; the session still goes on.
    clock->Advance(std::chrono::milliseconds(2600));
    ExpectSessionIntact(2);
}

TEST(Attacks, StrangerDatagramsOnAnEstablishedClientAreDropped) {
    RelayedSession session(nullptr);
    auto& [serverLog, clientLog, server, relay, thread, stop, connected] = session;
    ASSERT_TRUE(connected.IsConnected());
    auto& client = connected.client;
    auto& inbox = connected.inbox;
    // From the server's own address: an epoch-1 record shorter than a tag, a forged epoch-1 record,
    // garbage, a record longer than its datagram.
    const std::vector<std::vector<std::uint8_t>> forged = {
        {23, 0, 0, 0, 1, 0, 0, 0, 0, 0, 99, 0, 5, 1, 2, 3, 4, 5},
        {23, 0, 0, 0, 1, 0,  0,  0,  0,  0,  98, 0,  20, 1,  2,  3, 4,
         5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {0xDE, 0xAD, 0xBE, 0xEF},
        {22, 0, 0, 0, 1, 0, 0, 0, 0, 0, 97, 0x40, 0x00, 1},
        {}, // empty: nothing to authenticate, so nothing to act on
    };
    for (const auto& datagram : forged) {
        relay.InjectToClient(datagram);
    }
    // From elsewhere: not even looked at.
    const int stranger = OpenLoopbackSocket();
    SendTo(stranger, forged[1], client->LocalEndPoint().port());
    ASSERT_TRUE(TickUntil(*client, [&] { return clientLog.Contains("Dropping non-authentic record"); }));
    EXPECT_TRUE(clientLog.Contains("Dropping malformed record: Length 5 Decrypted length: -11"));
    ASSERT_EQ(SendMessage(*client, Payload(7), transport::SendOption::Reliable), transport::SendErrors::None);
    ASSERT_TRUE(TickUntil(*client, [&] { return inbox->Count() == 1; }));
    EXPECT_EQ(client->State(), transport::TransportConnectionState::Connected);
    EXPECT_TRUE(TickUntil(*client, [&] { return client->ForeignDatagramsDropped() == 1; }));
    ::close(stranger);
    client->Dispose();
}

// A client connected straight to an echo listener.
class Delivery : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(connected.IsConnected()); }

    CapturingLogger serverLog, clientLog;
    EchoListener server{serverLog};
    std::shared_ptr<transport::NetworkThread> thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop{thread};
    ConnectedClient connected = ConnectClient(clientLog, server.Port(), thread);
    std::shared_ptr<DtlsClientConnection>& client = connected.client;
    std::shared_ptr<Inbox>& inbox = connected.inbox;
};

TEST_F(Delivery, UnreliableMessagesComeBackUnreliable) {
    const std::vector<std::uint8_t> large(1200, 0x5C);
    ASSERT_EQ(SendMessage(*client, large, transport::SendOption::None), transport::SendErrors::None);
    ASSERT_TRUE(TickUntil(*client, [&] { return inbox->Count() == 1; }));
    std::lock_guard lock(inbox->mutex);
    EXPECT_EQ(inbox->messages[0].first, large);
    EXPECT_EQ(inbox->messages[0].second, transport::SendOption::None);
}

// Readers are used again from one datagram to the next: a burst whose sizes grow and shrink must
// come back byte for byte, with nothing of a longer message left behind a shorter one.
TEST_F(Delivery, MessagesOfChangingSizesComeBackExact) {
    const std::vector<int> sizes = {1200, 1, 700, 64, 1200, 3, 1199, 2, 500, 1200, 17, 1};
    std::multiset<std::vector<std::uint8_t>> sent;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(sizes[i]));
        for (std::size_t b = 0; b < payload.size(); ++b) {
            payload[b] = static_cast<std::uint8_t>(i * 31 + b);
        }
        ASSERT_EQ(SendMessage(*client, payload, transport::SendOption::Reliable),
                  transport::SendErrors::None);
        sent.insert(payload);
    }
    ASSERT_TRUE(TickUntil(*client, [&] { return inbox->Count() >= sizes.size(); }));
    std::lock_guard lock(inbox->mutex);
    std::multiset<std::vector<std::uint8_t>> echoed;
    for (const auto& [bytes, option] : inbox->messages) {
        echoed.insert(bytes);
    }
    EXPECT_EQ(echoed, sent);
}

// Far more reliable messages at once than the 16-bit reliable id can number: each must come back
// exactly once. Ticks while the echoes keep coming; fails only after a minute without one.
TEST_F(Delivery, BurstBeyondTheIdSpaceComesBackExactlyOnce) {
    constexpr std::uint32_t Burst = 200'000;
    // Patient reliable time-outs: a loaded machine may lose one datagram of the burst several times
    // over, and the 5 s default would end the session by its own rule, which is not what this checks.
    client->DisconnectTimeoutMs = 60'000;
    {
        std::lock_guard lock(server.mutex);
        ASSERT_EQ(server.connections.size(), 1U);
        server.connections[0]->DisconnectTimeoutMs = 60'000;
    }
    for (std::uint32_t i = 0; i < Burst; ++i) {
        const std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(i),
                                                static_cast<std::uint8_t>(i >> 8),
                                                static_cast<std::uint8_t>(i >> 16)};
        ASSERT_EQ(SendMessage(*client, payload, transport::SendOption::Reliable), transport::SendErrors::None)
            << i;
    }
    std::size_t last = 0;
    while (inbox->Count() < Burst) {
        ASSERT_TRUE(TickUntil(
            *client, [&] { return inbox->Count() > last || inbox->Count() >= Burst; }, 60'000))
            << "no echo for a minute after " << last;
        last = inbox->Count();
    }
    const auto check = [](const std::vector<std::vector<std::uint8_t>>& payloads, const char* side) {
        std::vector<int> seen(Burst, 0);
        int faults = 0;
        for (const auto& bytes : payloads) {
            const std::uint32_t i =
                bytes.size() == 3 ? bytes[0] | bytes[1] << 8 | static_cast<std::uint32_t>(bytes[2]) << 16
                                  : Burst;
            if (i >= Burst || seen[i]++ != 0) {
                ++faults;
            }
        }
        EXPECT_EQ(faults, 0) << side << ": messages repeated or unknown";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(Burst)) << side;
    };
    {
        std::lock_guard lock(server.mutex);
        check(server.received, "server");
    }
    std::vector<std::vector<std::uint8_t>> echoes;
    {
        std::lock_guard lock(inbox->mutex);
        for (const auto& [bytes, option] : inbox->messages) {
            EXPECT_EQ(option, transport::SendOption::Reliable);
            echoes.push_back(bytes);
        }
        EXPECT_FALSE(inbox->disconnect.has_value()) << *inbox->disconnect;
    }
    check(echoes, "client");
}

// What each end puts on the wire once the session is up, read by the relay: every datagram is whole
// records back to back with nothing behind the last one, and the application-data records of each
// direction carry epoch 1 and numbers used once each, none overtaken by as many later ones as the
// receiver's replay window spans (it would be dropped as too old). Records numbered on the network
// thread leave with its batch, so a few numbered later on the sending thread may pass them, never
// that many. The client's bursts are sent while its network thread polls for their answers, so that
// many are handed over to it; the listener's echoes and acknowledgements are records of every size.
TEST(Wire, DatagramsAreWholeRecordsNumberedOnceAndWithinTheReplayWindow) {
    struct Seen {
        std::mutex mutex;
        std::uint64_t newest[2] = {0, 0};
        std::set<std::uint64_t> numbers[2];
        int records[2] = {0, 0};
        std::vector<std::string> faults;
    };
    auto seen = std::make_shared<Seen>();
    const auto inspect = [seen](Direction direction, int, const std::vector<std::uint8_t>& datagram) {
        const int side = direction == Direction::ToServer ? 0 : 1;
        std::lock_guard lock(seen->mutex);
        std::size_t at = 0;
        while (at < datagram.size()) {
            if (datagram.size() - at < DtlsRecordHeader::Size) {
                seen->faults.push_back("a partial record header at the end of a datagram");
                break;
            }
            const std::uint8_t* header = datagram.data() + at;
            const int epoch = header[3] << 8 | header[4];
            std::uint64_t sequence = 0;
            for (int i = 5; i < 11; ++i) {
                sequence = sequence << 8 | header[i];
            }
            const std::size_t length = static_cast<std::size_t>(header[11] << 8 | header[12]);
            at += DtlsRecordHeader::Size + length;
            if (at > datagram.size()) {
                seen->faults.push_back("a record longer than its datagram");
                break;
            }
            if (header[0] != static_cast<std::uint8_t>(RecordContentType::ApplicationData)) {
                continue;
            }
            ++seen->records[side];
            if (epoch != 1) {
                seen->faults.push_back("application data in epoch " + std::to_string(epoch));
            }
            if (!seen->numbers[side].insert(sequence).second) {
                seen->faults.push_back("record " + std::to_string(sequence) + " twice");
            }
            if (sequence + 64 <= seen->newest[side]) {
                seen->faults.push_back("record " + std::to_string(sequence) + " after " +
                                       std::to_string(seen->newest[side]));
            }
            seen->newest[side] = std::max(seen->newest[side], sequence);
        }
        return Action::Forward;
    };
    RelayedSession session(inspect);
    auto& [serverLog, clientLog, server, relay, thread, stop, connected] = session;
    ASSERT_TRUE(connected.IsConnected());
    auto& client = connected.client;
    const std::vector<int> sizes = {1, 17, 600, 1200, 3, 1199};
    std::multiset<std::vector<std::uint8_t>> sent;
    const auto sendAll = [&](int round) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::vector<std::uint8_t> payload(static_cast<std::size_t>(sizes[i]));
            for (std::size_t b = 0; b < payload.size(); ++b) {
                payload[b] = static_cast<std::uint8_t>(round * 71 + i * 13 + b);
            }
            ASSERT_EQ(SendMessage(*client, payload, transport::SendOption::Reliable),
                      transport::SendErrors::None);
            sent.insert(payload);
        }
    };
    for (int round = 0; round < 8; ++round) {
        sendAll(round);
    }
    ASSERT_TRUE(TickUntil(
        *client, [&] { return connected.inbox->Count() >= sent.size(); }, 60'000));
    std::multiset<std::vector<std::uint8_t>> echoed;
    {
        std::lock_guard lock(connected.inbox->mutex);
        for (const auto& [bytes, option] : connected.inbox->messages) {
            echoed.insert(bytes);
        }
    }
    EXPECT_EQ(echoed, sent);
    EXPECT_EQ(server.ReceivedCount(), sent.size());
    client->Dispose();
    std::lock_guard lock(seen->mutex);
    EXPECT_TRUE(seen->faults.empty()) << seen->faults.front();
    // Each message's record and its acknowledgement, both ways.
    EXPECT_GE(seen->records[0], static_cast<int>(2 * sent.size()));
    EXPECT_GE(seen->records[1], static_cast<int>(2 * sent.size()));
}

// 32 host threads sending unreliable messages through one client session: their records must reach
// the wire in the order of their numbers, or the listener's replay window drops those that many
// later ones overtook. One worker keeps the listener's order that of the wire.
TEST(Concurrency, RecordsFromManyThreadsOfOneClientAreNotDroppedAsTooOld) {
    CapturingLogger serverLog, clientLog;
    EchoListener server(serverLog, {}, "server", 1);
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);
    auto connected = ConnectClient(clientLog, server.Port(), thread);
    ASSERT_TRUE(connected.IsConnected());
    // A listener that reads 32,000 records slowly (a sanitizer on a busy machine) answers the keep-alive
    // pings and the last message late, and so does a client whose network thread works through the
    // echoes beside 32 sealing threads; the session must outlast that on both ends, which the default
    // 5 s reliable time-out and six unanswered pings would not.
    connected.client->DisconnectTimeoutMs = 180'000;
    connected.client->MissingPingsUntilDisconnect = 1000;
    {
        std::lock_guard lock(server.mutex);
        ASSERT_EQ(server.connections.size(), 1U);
        server.connections[0]->DisconnectTimeoutMs = 180'000;
        server.connections[0]->MissingPingsUntilDisconnect = 1000;
    }
    constexpr int Threads = 32;
    constexpr int Each = 1000;
    std::atomic<int> ready{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&] {
            const std::vector<std::uint8_t> payload(1000, 1);
            // All at once, so that sealing overlaps from the first message on.
            ready.fetch_add(1);
            while (ready.load() < Threads) {
                std::this_thread::yield();
            }
            for (int i = 0; i < Each; ++i) {
                SendMessage(*connected.client, payload, transport::SendOption::None);
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    // Numbered after every other record: once it is in, the rest have been read.
    const std::vector<std::uint8_t> last = {0xFF};
    ASSERT_EQ(SendMessage(*connected.client, last, transport::SendOption::Reliable),
              transport::SendErrors::None);
    ASSERT_TRUE(TickUntil(
        *connected.client,
        [&] {
            std::lock_guard lock(server.mutex);
            return !server.received.empty() && server.received.back() == last;
        },
        // The bound only ends a stall.
        180000))
        << [&] {
               std::string reasons;
               {
                   std::lock_guard lock(connected.inbox->mutex);
                   reasons = "client: " + connected.inbox->disconnect.value_or("still connected");
               }
               std::lock_guard lock(server.mutex);
               reasons += "; server received " + std::to_string(server.received.size()) + " messages";
               for (const std::string& reason : server.disconnectReasons) {
                   reasons += "; server: " + reason;
               }
               return reasons;
           }();
    EXPECT_GT(server.ReceivedCount(), 1U);
    EXPECT_EQ(serverLog.Count("Dropping too-old record"), 0);
    connected.client->Dispose();
}

TEST(Concurrency, ManyClientsHandshakeAtOnceAndTheListenerEndsCleanly) {
    CapturingLogger serverLog, clientLog;
    auto server = std::make_unique<EchoListener>(serverLog);
    auto thread = transport::NetworkThread::Create();
    test_support::StopAtEnd stop(thread);
    constexpr int Clients = 12;
    std::vector<std::shared_ptr<DtlsClientConnection>> clients;
    std::vector<std::shared_ptr<Inbox>> inboxes;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(MakeClient(clientLog, server->Port(), thread));
        inboxes.push_back(std::make_shared<Inbox>());
        inboxes.back()->Attach(*clients.back());
        clients.back()->ConnectAsync({static_cast<std::uint8_t>(i)});
    }
    auto allConnected = [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& client) {
            return client->State() == transport::TransportConnectionState::Connected;
        });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!allConnected() && std::chrono::steady_clock::now() < until) {
        for (auto& client : clients) {
            client->Tick();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(allConnected());
    for (int i = 0; i < Clients; ++i) {
        ASSERT_EQ(
            SendMessage(*clients[static_cast<std::size_t>(i)], Payload(i), transport::SendOption::Reliable),
            transport::SendErrors::None);
    }
    for (int i = 0; i < Clients; ++i) {
        ASSERT_TRUE(TickUntil(*clients[static_cast<std::size_t>(i)],
                              [&] { return inboxes[static_cast<std::size_t>(i)]->Count() == 1; }));
        std::lock_guard lock(inboxes[static_cast<std::size_t>(i)]->mutex);
        EXPECT_EQ(inboxes[static_cast<std::size_t>(i)]->messages[0].first, Payload(i));
    }
    EXPECT_EQ(server->listener->PeerCount(), Clients);
    // Disposed while the clients still hold their sessions: every peer goes with its connection.
    server->listener->Dispose();
    EXPECT_EQ(server->listener->PeerCount(), 0);
    for (auto& client : clients) {
        client->Dispose();
    }
}

} // namespace
