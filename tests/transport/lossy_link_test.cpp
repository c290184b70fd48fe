/*
 * Runs two connections against each other over a simulated bad link and checks what arrives. The
 * fixture joins a client and a server to one LossyLink, attaches an Inbox to each and connects
 * them; the tests then send numbered messages and move the shared ManualScheduler forward. A
 * message's content follows from its number, so an Inbox can verify it without being told what was
 * sent, and count how often that number came. Handlers are attached before the connect, and both
 * connections are disposed while the inboxes they write to still exist.
 */
#include "tests/support/lossy_link.h"
#include "transport/connection_statistics.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace transport;
using test_support::LinkConditions;
using test_support::LinkedConnection;
using test_support::LossyLink;
using test_support::ManualScheduler;

// How many reliable messages each side sends; TRANSPORT_SOAK_MESSAGES raises it for a soak run.
int MessagesPerSide() {
    // atoi gives 0 for text that is no number, so "abc", "0" and "-5" all fall through to the
    // default of 400.
    if (const char* value = std::getenv("TRANSPORT_SOAK_MESSAGES")) {
        const int parsed = std::atoi(value);
        if (parsed > 0) {
            return parsed;
        }
    }
    return 400;
}

constexpr std::uint8_t DataTag = 7;

// A message whose every byte follows from its sequence number, so a receiver can check it whole.
std::uint8_t PayloadByte(std::uint32_t sequence, int index) {
    // Unsigned arithmetic wraps and the cast keeps the low 8 bits: sequence 2 at index 3 gives 62
    // + 21 + 3 = 86, and sequence 10 at index 0 gives 313, kept as 57.
    return static_cast<std::uint8_t>(sequence * 31U + static_cast<std::uint32_t>(index) * 7U + 3U);
}
int PayloadLength(std::uint32_t sequence) {
    // Lengths run from 0 to 96: sequence 100 gives 3, while 0 and 97 give an empty payload, so
    // messages with nothing but a number are covered too.
    return static_cast<int>(sequence % 97U);
}

// Writes the 4-byte sequence number and then its payload bytes. Inbox::Take expects exactly this
// layout, so the two must change together.
SendErrors SendNumbered(LinkedConnection& connection, std::uint32_t sequence, SendOption option) {
    MessageWriter* writer = MessageWriter::Get(option);
    writer->StartMessage(DataTag);
    writer->Write(sequence);
    for (int i = 0; i < PayloadLength(sequence); ++i) {
        writer->Write(PayloadByte(sequence, i));
    }
    writer->EndMessage();
    // The result is kept so that the writer can go back to its pool whatever Send answered.
    const SendErrors result = connection.Send(*writer);
    writer->Recycle();
    return result;
}

// What one side received, checked byte by byte as it arrives.
struct Inbox {
    // Maps a sequence number to its count of arrivals; a value above 1 means a repeated delivery.
    std::map<std::uint32_t, int> reliable;
    std::map<std::uint32_t, int> unreliable;
    int corrupt = 0;
    // One entry per event, so the size also shows whether a connection reported its end more than
    // once.
    std::vector<std::string> disconnects;

    // The handlers keep a raw pointer to this Inbox, so it must not move and must outlive the
    // connection's last event.
    void Attach(LinkedConnection& connection) {
        connection.AddDataReceivedHandler([this](DataReceivedEventArgs e) {
            Take(*e.Message, e.Option);
            // Reached for malformed messages as well, because Take turns the reader's exceptions
            // into a corrupt count.
            e.Message->Recycle();
        });
        connection.AddDisconnectedHandler([this](TransportConnection*, const DisconnectedEventArgs& e) {
            disconnects.push_back(e.Reason);
        });
    }
    void Take(MessageReader& reader, SendOption option) {
        try {
            MessageReader message = reader.ReadMessage();
            const std::uint32_t sequence = message.ReadUInt32();
            // Sequence 100 must come as 4 + 3 = 7 bytes, with nothing after the message in the
            // datagram. Since the length is settled first, the loop below does not read past the
            // message.
            bool intact = message.Tag() == DataTag && message.Length() == 4 + PayloadLength(sequence) &&
                          reader.BytesRemaining() == 0;
            for (int i = 0; intact && i < PayloadLength(sequence); ++i) {
                intact = message.ReadByte() == PayloadByte(sequence, i);
            }
            if (!intact) {
                ++corrupt;
                return;
            }
            // operator[] starts a new entry at 0, so the first arrival makes it 1. An option other
            // than Reliable is counted as unreliable.
            ++(option == SendOption::Reliable ? reliable : unreliable)[sequence];
        } catch (const std::exception&) {
            ++corrupt;
        }
    }
};

// One set-up of the link. The name becomes the test's suffix, so it must be unique within its
// instantiation and hold only letters, digits and underscores.
struct LinkCase {
    const char* name;
    std::uint32_t seed;
    LinkConditions conditions;
    // GoogleTest finds this by its name and signature and prints the parameter with it, so a
    // failure shows the seed.
    friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name << " seed " << c.seed; }
};

class LossyLinkTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        link = std::make_unique<LossyLink>(clock, GetParam().seed, GetParam().conditions);
        client = LinkedConnection::Create(clock, false, NullLogger::Instance());
        server = LinkedConnection::Create(clock, true, NullLogger::Instance());
        link->Join(client, server);
        clientInbox.Attach(*client);
        serverInbox.Attach(*server);
        client->ConnectAsync({0x01, 0x02, 0x03});
        // The 5000 ms are simulated time. If this assertion fails, GoogleTest skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(clock->AdvanceUntil(
            [this] { return client->State() == TransportConnectionState::Connected; }, 5000));
    }
    void TearDown() override {
        client->Dispose();
        server->Dispose();
    }

    std::shared_ptr<ManualScheduler> clock = ManualScheduler::Create();
    std::unique_ptr<LossyLink> link;
    std::shared_ptr<LinkedConnection> client;
    std::shared_ptr<LinkedConnection> server;
    Inbox clientInbox;
    Inbox serverInbox;
};

TEST_P(LossyLinkTest, EveryReliableMessageArrivesExactlyOnceAndIntact) {
    const int count = MessagesPerSide();
    // Patient time-outs: with the default 5 s, a link this bad ends a connection now and then by
    // the rule itself (about once in 30 000 packets at 12 % loss), which is not what this checks.
    // Giving up on a dead link has its own test.
    for (LinkedConnection* side : {client.get(), server.get()}) {
        side->DisconnectTimeoutMs = 3'600'000;
        side->MissingPingsUntilDisconnect = 1'000'000;
    }
    for (int sequence = 0; sequence < count; ++sequence) {
        const auto number = static_cast<std::uint32_t>(sequence);
        ASSERT_EQ(SendNumbered(*client, number, SendOption::Reliable), SendErrors::None);
        ASSERT_EQ(SendNumbered(*server, number, SendOption::Reliable), SendErrors::None);
        ASSERT_EQ(SendNumbered(*client, number, SendOption::None), SendErrors::None);
        // Moving the clock only after each fourth round sends 12 messages at the same instant. 400
        // rounds make 100 steps of 5 ms, 500 ms in all.
        if (sequence % 4 == 3) {
            clock->Advance(5);
        }
    }
    // The map sizes count distinct numbers, so duplicates cannot make up for a missing message.
    // Unreliable messages are not waited for, as they may never come.
    const bool settled = clock->AdvanceUntil(
        [&] {
            return client->InFlightCount() == 0 && server->InFlightCount() == 0 &&
                   static_cast<int>(serverInbox.reliable.size()) == count &&
                   static_cast<int>(clientInbox.reliable.size()) == count;
        },
        600000);
    ASSERT_TRUE(settled) << "in flight " << client->InFlightCount() << "/" << server->InFlightCount();

    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(clientInbox.disconnects.empty()) << clientInbox.disconnects.front();
    EXPECT_TRUE(serverInbox.disconnects.empty()) << serverInbox.disconnects.front();
    EXPECT_EQ(clientInbox.corrupt + serverInbox.corrupt, 0);
    for (const Inbox* inbox : {&clientInbox, &serverInbox}) {
        for (int sequence = 0; sequence < count; ++sequence) {
            const auto found = inbox->reliable.find(static_cast<std::uint32_t>(sequence));
            ASSERT_NE(found, inbox->reliable.end()) << sequence;
            EXPECT_EQ(found->second, 1) << "message " << sequence << " delivered more than once";
        }
    }
    // Unreliable messages may be lost or doubled by the link, never altered.
    for (const auto& [sequence, times] : serverInbox.unreliable) {
        EXPECT_LT(sequence, static_cast<std::uint32_t>(count));
        EXPECT_LE(times, 2);
    }
    // With nothing left in flight, a packet still counted as in use would be one that was never
    // given back.
    EXPECT_EQ(client->PacketPoolInUse(), 0);
    EXPECT_EQ(server->PacketPoolInUse(), 0);
    // The link really was lossy: something had to be resent.
    if (GetParam().conditions.loss > 0) {
        EXPECT_GT(client->Statistics().ResentPackets(), 0);
    }
}

// More reliable messages at once than the receiver's window of 32768 ids can tell apart, over a
// link that loses, repeats and reorders. A datagram lost several times over stays unacknowledged for
// seconds while the others move on: only a bound on how far the ids in flight spread keeps its
// resends inside the receiver's window, so that each message still arrives once.
class LossyBurstTest : public LossyLinkTest {};

TEST_P(LossyBurstTest, BurstBeyondTheIdWindowArrivesExactlyOnce) {
    constexpr int Burst = 50'000;
    for (LinkedConnection* side : {client.get(), server.get()}) {
        side->DisconnectTimeoutMs = 3'600'000;
        side->MissingPingsUntilDisconnect = 1'000'000;
    }
    // The clock is not advanced in this loop, so messages beyond the in-flight limit have to wait
    // in the queue, and Send must still answer None for them.
    for (int sequence = 0; sequence < Burst; ++sequence) {
        ASSERT_EQ(SendNumbered(*client, static_cast<std::uint32_t>(sequence), SendOption::Reliable),
                  SendErrors::None);
    }
    EXPECT_LE(client->InFlightCount(), static_cast<std::size_t>(client->MaxReliableInFlight()));
    // Nothing in flight is not enough here, since messages may still be queued; hence the extra
    // check. The limit is one hour of simulated time.
    const bool settled = clock->AdvanceUntil(
        [&] {
            return client->InFlightCount() == 0 && client->QueuedReliableCount() == 0 &&
                   static_cast<int>(serverInbox.reliable.size()) == Burst;
        },
        3'600'000);
    ASSERT_TRUE(settled) << serverInbox.reliable.size() << " arrived, in flight " << client->InFlightCount()
                         << ", queued " << client->QueuedReliableCount();
    EXPECT_TRUE(serverInbox.disconnects.empty()) << serverInbox.disconnects.front();
    EXPECT_EQ(serverInbox.corrupt, 0);
    int repeated = 0;
    for (const auto& [sequence, times] : serverInbox.reliable) {
        EXPECT_LT(sequence, static_cast<std::uint32_t>(Burst));
        // A number that arrived three times adds 2, one that arrived once adds nothing.
        repeated += times - 1;
    }
    EXPECT_EQ(repeated, 0) << "messages delivered more than once";
    EXPECT_EQ(client->PacketPoolInUse(), 0);
}

// A TEST_P body belongs to the suite it names, so these links run the burst test alone and not the
// tests of the base fixture.
INSTANTIATE_TEST_SUITE_P(Links, LossyBurstTest,
                         ::testing::Values(LinkCase{"lossy_reordering_duplicates", 23, {0.12, 0.08, 1, 60}},
                                           LinkCase{"heavy_loss_duplicates", 31, {0.30, 0.30, 1, 60}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LossyLinkTest, DeadLinkEndsEachSideOnceWithItsReason) {
    // With the link cut, neither side can tell the other that it is closing, so each has to notice
    // by its own rule. The step that follows is 70 ms at time 230 and a full 100 ms at time 300.
    link->SetCut(true);
    // Send right after a resend pass (they run every 100 ms), so that each due time meets a pass.
    clock->Advance(100 - clock->NowMs() % 100);
    // Drops the record of earlier datagrams, so that entry 0 below is the first transmission of
    // this message.
    client->ClearSent();
    ASSERT_EQ(SendNumbered(*client, 5, SendOption::Reliable), SendErrors::None);
    const auto sent = client->Sent().at(0);
    // The packet id is in bytes 1 and 2, high byte first: 0x01 and 0x2C make 300.
    const int id = (sent[1] << 8) | sent[2];
    clock->Advance(30000);
    // The client has a reliable message waiting, so the acknowledgement time-out ends it; the
    // server has sent none and goes by its unanswered pings. Comparing with a list of one string
    // also proves that neither event came twice.
    EXPECT_EQ(clientInbox.disconnects,
              (std::vector<std::string>{"Reliable packet " + std::to_string(id) +
                                        " (size=" + std::to_string(sent.size()) +
                                        ") was not ack'd after 5000ms (6 resends)"}));
    EXPECT_EQ(serverInbox.disconnects,
              (std::vector<std::string>{"Sent 6 pings that remote has not responded to."}));
    EXPECT_TRUE(client->IsDisposed());
    EXPECT_TRUE(server->IsDisposed());
}

// The dead-link test runs on these links too and expects the same resend count on each, because
// the link is cut before its message is sent.
INSTANTIATE_TEST_SUITE_P(Links, LossyLinkTest,
                         ::testing::Values(LinkCase{"clean", 1, {0.0, 0.0, 1, 1}},
                                           LinkCase{"lossy", 7, {0.10, 0.0, 2, 10}},
                                           LinkCase{"reordering_duplicates", 11, {0.0, 0.15, 1, 40}},
                                           LinkCase{"lossy_reordering_duplicates", 23, {0.12, 0.08, 1, 60}},
                                           LinkCase{"lossy_slow", 99, {0.08, 0.05, 40, 120}},
                                           LinkCase{"heavy_loss_duplicates", 31, {0.30, 0.30, 1, 60}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
