#include "tests/support/lossy_link.h"
#include "transport/datagram_batch.h"
#include "transport/message_reader.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace transport;
using test_support::LinkedConnection;
using test_support::ManualScheduler;
using Bytes = std::vector<std::uint8_t>;

// Inside a batch a connection acknowledges at once but delivers only when the batch's owner runs
// the deferred deliveries, and then in arrival order, the disconnect last.
TEST(BatchScopeTest, AcknowledgesAtOnceAndDeliversInArrivalOrderLater) {
    auto clock = ManualScheduler::Create();
    auto connection = LinkedConnection::Create(clock, true, NullLogger::Instance());
    std::vector<Bytes> acks;
    connection->SetOutlet([&](const ByteArrayPtr& bytes, int length) {
        acks.emplace_back(bytes->begin(), bytes->begin() + length);
    });
    std::vector<std::string> events;
    connection->AddDataReceivedHandler([&](DataReceivedEventArgs e) {
        events.push_back("data " + std::to_string(e.Message->ReadByte()));
        e.Message->Recycle();
    });
    connection->AddDisconnectedHandler(
        [&](TransportConnection*, const DisconnectedEventArgs&) { events.push_back("disconnect"); });

    const int owner = 0;
    SendBatch sends;
    {
        BatchScope scope(&owner, sends);
        EXPECT_EQ(BatchScope::SendsFor(&owner), &sends);
        EXPECT_EQ(BatchScope::SendsFor(connection.get()), nullptr);
        connection->Deliver({0x01, 0x00, 0x01, 0x0B});
        connection->Deliver({0x00, 0x0C});
        connection->Deliver({0x01, 0x00, 0x01, 0x0B}); // a duplicate: acknowledged, never delivered
        connection->Deliver({0x01, 0x00, 0x02, 0x0D});
        connection->Deliver({0x09});
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(acks, (std::vector<Bytes>{
                            {0x0A, 0x00, 0x01, 0xFE}, {0x0A, 0x00, 0x01, 0xFE}, {0x0A, 0x00, 0x02, 0xFD}}));
        scope.RunDeferred();
    }
    EXPECT_EQ(BatchScope::Current(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"data 11", "data 12", "data 13", "disconnect"}));
    connection->Dispose();
}

TEST(BatchScopeTest, NothingIsDeliveredAfterAnEarlierDeliveryEndedTheConnection) {
    auto clock = ManualScheduler::Create();
    auto connection = LinkedConnection::Create(clock, true, NullLogger::Instance());
    connection->SetOutlet([](const ByteArrayPtr&, int) {});
    std::vector<int> delivered;
    connection->AddDataReceivedHandler([&](DataReceivedEventArgs e) {
        delivered.push_back(e.Message->ReadByte());
        e.Message->Recycle();
        connection->Disconnect("handled");
    });
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    const int owner = 0;
    SendBatch sends;
    {
        BatchScope scope(&owner, sends);
        connection->Deliver({0x00, 0x01});
        connection->Deliver({0x01, 0x00, 0x01, 0x02});
        scope.RunDeferred();
    }
    EXPECT_EQ(delivered, std::vector<int>{1});
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
}

TEST(BatchScopeTest, DeliveriesNeverRunAreRecycled) {
    auto clock = ManualScheduler::Create();
    auto connection = LinkedConnection::Create(clock, true, NullLogger::Instance());
    connection->SetOutlet([](const ByteArrayPtr&, int) {});
    int delivered = 0;
    connection->AddDataReceivedHandler([&](DataReceivedEventArgs e) {
        ++delivered;
        e.Message->Recycle();
    });
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    const int owner = 0;
    SendBatch sends;
    {
        BatchScope scope(&owner, sends);
        connection->Deliver({0x00, 0x01});
    }
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
    connection->Dispose();
}

// One flush sends every queued datagram in order; a datagram the socket refuses is reported and the
// ones after it still leave.
TEST(SendBatchTest, FlushSendsInOrderAndGoesPastARefusedDatagram) {
    asio::io_context context;
    const asio::ip::udp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    asio::ip::udp::socket receiver(context, loopback);
    asio::ip::udp::socket sender(context, loopback);
    const auto to = receiver.local_endpoint();

    SendBatch batch;
    auto bytes = [](Bytes content) { return std::make_shared<ByteArray>(std::move(content)); };
    batch.Add(bytes({1}), 1, to);
    batch.Add(bytes({2, 2}), 2, to);
    batch.Add(std::make_shared<ByteArray>(70000, 3), 70000, to); // larger than any datagram
    batch.Add(bytes({4, 4, 4, 9}), 3, to);                       // only the first 3 bytes

    struct Refused {
        int length = 0;
        std::error_code error;
    } refused;
    const std::int64_t sent = batch.Flush(
        sender.native_handle(),
        [](void* context, const SendBatch::Entry& entry, const std::error_code& error) {
            auto& seen = *static_cast<Refused*>(context);
            seen.length = entry.Length;
            seen.error = error;
        },
        &refused);
    EXPECT_EQ(sent, 1 + 2 + 3);
    EXPECT_EQ(refused.length, 70000);
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(batch.Empty());

    std::vector<Bytes> received;
    for (int i = 0; i < 3; ++i) {
        Bytes buffer(100);
        asio::ip::udp::endpoint from;
        buffer.resize(receiver.receive_from(asio::buffer(buffer), from));
        EXPECT_EQ(from, sender.local_endpoint());
        received.push_back(buffer);
    }
    EXPECT_EQ(received, (std::vector<Bytes>{{1}, {2, 2}, {4, 4, 4}}));
}

TEST(ReceiveBatchTest, TakesWhatIsThereWithSendersAndNeverWaits) {
    asio::io_context context;
    const asio::ip::udp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    asio::ip::udp::socket receiver(context, loopback);
    asio::ip::udp::socket a(context, loopback);
    asio::ip::udp::socket b(context, loopback);
    ReceiveBatch batch(4);
    std::error_code error;
    EXPECT_EQ(batch.Receive(receiver.native_handle(), 4, error), 0);
    EXPECT_FALSE(error);

    a.send_to(asio::buffer(Bytes{1, 2, 3}), receiver.local_endpoint());
    b.send_to(asio::buffer(Bytes{}), receiver.local_endpoint());
    a.send_to(asio::buffer(Bytes(1500, 7)), receiver.local_endpoint());
    std::vector<std::pair<Bytes, asio::ip::udp::endpoint>> taken;
    for (int tries = 0; tries < 1000 && taken.size() < 3; ++tries) {
        const int count = batch.Receive(receiver.native_handle(), 3 - static_cast<int>(taken.size()), error);
        ASSERT_FALSE(error);
        for (int i = 0; i < count; ++i) {
            taken.emplace_back(Bytes(batch.Datagram(i).begin(), batch.Datagram(i).end()), batch.Sender(i));
        }
    }
    ASSERT_EQ(taken.size(), 3U);
    EXPECT_EQ(taken[0].first, (Bytes{1, 2, 3}));
    EXPECT_EQ(taken[0].second, a.local_endpoint());
    EXPECT_TRUE(taken[1].first.empty());
    EXPECT_EQ(taken[1].second, b.local_endpoint());
    EXPECT_EQ(taken[2].first, Bytes(1500, 7));
}

} // namespace

namespace {

// The poll reads until its owner's quiet rule holds, stops at once on a socket that can be read no
// more, and never runs past its slice when traffic keeps coming.
TEST(BusyPollTest, EndsOnQuietOnStopAndWithTheSlice) {
    int reads = 0;
    auto quietAfterTwo = [&](BusyPoll::Clock::duration) { return reads >= 2; };
    EXPECT_EQ(BusyPoll::Run([&] { return ++reads == 1 ? 3 : 0; }, quietAfterTwo), BusyPoll::End::Quiet);
    EXPECT_EQ(reads, 2);

    reads = 0;
    auto never = [](BusyPoll::Clock::duration) { return false; };
    EXPECT_EQ(BusyPoll::Run([&] { return ++reads == 3 ? -1 : 1; }, never), BusyPoll::End::Stopped);
    EXPECT_EQ(reads, 3);

    // Traffic on every read: only the slice ends it, and the time since the last datagram stays 0.
    BusyPoll::Clock::duration longestQuiet{};
    const auto start = BusyPoll::Clock::now();
    EXPECT_EQ(BusyPoll::Run([] { return 1; },
                            [&](BusyPoll::Clock::duration quiet) {
                                longestQuiet = std::max(longestQuiet, quiet);
                                return false;
                            }),
              BusyPoll::End::SliceUsed);
    EXPECT_GE(BusyPoll::Clock::now() - start, BusyPoll::Slice);
    EXPECT_EQ(longestQuiet, BusyPoll::Clock::duration::zero());
}

} // namespace
