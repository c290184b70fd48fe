#include "tests/support/lossy_link.h"
#include "transport/datagram_batch.h"
#include "transport/message_reader.h"
#include "transport/put_off_sends.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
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
    // The buffer may be longer than the datagram, so only the first `length` bytes are kept.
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

    // Only the address of this variable matters: it is the key under which the scope hands out its
    // send batch. Any other pointer, such as the connection's, gets null.
    const int owner = 0;
    SendBatch sends;
    {
        BatchScope scope(&owner, sends);
        EXPECT_EQ(BatchScope::SendsFor(&owner), &sends);
        EXPECT_EQ(BatchScope::SendsFor(connection.get()), nullptr);
        // A datagram starting with 0x01 carries a two-byte id before its payload and is
        // acknowledged with that id; one starting with 0x00 has its payload right behind and gets
        // no acknowledgement. The payload 0x0B later shows up as "data 11".
        connection->Deliver({0x01, 0x00, 0x01, 0x0B});
        connection->Deliver({0x00, 0x0C});
        connection->Deliver({0x01, 0x00, 0x01, 0x0B}); // a duplicate: acknowledged, never delivered
        connection->Deliver({0x01, 0x00, 0x02, 0x0D});
        connection->Deliver({0x09});
        // Five datagrams are in, but no handler has run, while the acknowledgements for ids 1, 1
        // and 2 have already left.
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(acks, (std::vector<Bytes>{
                            {0x0A, 0x00, 0x01, 0xFE}, {0x0A, 0x00, 0x01, 0xFE}, {0x0A, 0x00, 0x02, 0xFD}}));
        // The deliveries have to be run while the scope still exists; its end discards whatever
        // has not been run.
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
        // The connection ends inside its first delivery, while the second message is already
        // waiting in the scope's list.
        connection->Disconnect("handled");
    });
    // The pool is shared by the whole process, so the test compares with the count taken here
    // instead of expecting zero.
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    const int owner = 0;
    SendBatch sends;
    {
        BatchScope scope(&owner, sends);
        // Both messages are queued before either is handled. Had the second one been delivered
        // too, `delivered` would be 1, 2.
        connection->Deliver({0x00, 0x01});
        connection->Deliver({0x01, 0x00, 0x01, 0x02});
        scope.RunDeferred();
    }
    EXPECT_EQ(delivered, std::vector<int>{1});
    // The skipped message never reached the handler that recycles readers, so its reader has to be
    // returned by the code that drops it.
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
        // The scope closes without RunDeferred: the handler must not be called, yet the reader
        // taken for this message must go back to the pool.
        connection->Deliver({0x00, 0x01});
    }
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
    connection->Dispose();
}

// Scopes on one thread reuse the room of the lists earlier scopes left, nested ones included: each
// runs exactly its own deliveries, once, and an ended scope holds no connection alive.
TEST(BatchScopeTest, LaterAndNestedScopesRunOnlyTheirOwnDeliveries) {
    auto clock = ManualScheduler::Create();
    auto first = LinkedConnection::Create(clock, true, NullLogger::Instance());
    auto second = LinkedConnection::Create(clock, true, NullLogger::Instance());
    std::vector<std::string> events;
    for (const auto& [connection, name] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
        connection->SetOutlet([](const ByteArrayPtr&, int) {});
        // The name is captured as a std::string because a C string could not be joined to another
        // with +.
        connection->AddDataReceivedHandler([&events, name = std::string(name)](DataReceivedEventArgs e) {
            events.push_back(name + " " + std::to_string(e.Message->ReadByte()));
            e.Message->Recycle();
        });
    }
    const int owner = 0;
    SendBatch sends;
    for (std::uint8_t round = 1; round <= 3; ++round) {
        BatchScope outer(&owner, sends);
        first->Deliver({0x00, round});
        {
            BatchScope inner(&owner, sends);
            // The outer scope still has a delivery waiting. The inner run must leave it alone, so
            // in round 1 "second 11" comes before "first 1".
            second->Deliver({0x00, static_cast<std::uint8_t>(10 + round)});
            inner.RunDeferred();
        }
        outer.RunDeferred();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"second 11", "first 1", "second 12", "first 2", "second 13",
                                                "first 3"}));
    {
        // A scope that never ran its deliveries leaves none behind for the next one.
        BatchScope left(&owner, sends);
        // This message is dropped with its scope. Were it left in a reused list, the next scope
        // would run it and there would be a seventh event.
        first->Deliver({0x00, 0x07});
    }
    {
        BatchScope next(&owner, sends);
        next.RunDeferred();
    }
    EXPECT_EQ(events.size(), 6U);
    // A weak pointer watches without owning. After the reset the test holds no other owner of this
    // connection, so it expires only if the scopes' lists have let go of it.
    const std::weak_ptr<LinkedConnection> watched = first;
    first->Dispose();
    first.reset();
    EXPECT_TRUE(watched.expired()) << "a list kept for reuse holds the connection";
    second->Dispose();
}

// A sender and a receiver on 127.0.0.1.
struct LoopbackPair {
    // The context is declared first because both sockets are built on it and must be destroyed
    // before it.
    asio::io_context context;
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    asio::ip::udp::socket receiver{context, {asio::ip::make_address("127.0.0.1"), 0}};
    asio::ip::udp::socket sender{context, {asio::ip::make_address("127.0.0.1"), 0}};
    // This has to follow the receiver, whose port is known only once it is bound.
    asio::ip::udp::endpoint to = receiver.local_endpoint();
};

// One flush sends every queued datagram in order; a datagram the socket refuses is reported and the
// ones after it still leave.
TEST(SendBatchTest, FlushSendsInOrderAndGoesPastARefusedDatagram) {
    LoopbackPair sockets;
    auto& [context, receiver, sender, to] = sockets;

    SendBatch batch;
    auto bytes = [](Bytes content) { return std::make_shared<ByteArray>(std::move(content)); };
    batch.Add(bytes({1}), 1, to);
    batch.Add(bytes({2, 2}), 2, to);
    // A UDP datagram cannot exceed 65,535 bytes, so the socket is certain to refuse this one.
    batch.Add(std::make_shared<ByteArray>(70000, 3), 70000, to); // larger than any datagram
    batch.Add(bytes({4, 4, 4, 9}), 3, to);                       // only the first 3 bytes

    struct Refused {
        int length = 0;
        std::error_code error;
    } refused;
    // The callback captures nothing and gets its state through the pointer passed last, which it
    // casts back to Refused.
    const std::int64_t sent = batch.Flush(
        sender.native_handle(),
        [](void* context, const SendBatch::Entry& entry, const std::error_code& error) {
            auto& seen = *static_cast<Refused*>(context);
            seen.length = entry.Length;
            seen.error = error;
        },
        &refused);
    // Only bytes that left are counted: the refused 70,000 are missing, and the last entry counts
    // 3 of its 4 bytes.
    EXPECT_EQ(sent, 1 + 2 + 3);
    EXPECT_EQ(refused.length, 70000);
    EXPECT_TRUE(refused.error);
    // The refused datagram is not kept for another try; a flush leaves the batch empty either way.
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

// The next datagram on `socket` and its sender; none within a generous wait, which only bounds a
// failing test.
std::optional<std::pair<Bytes, asio::ip::udp::endpoint>> ReceiveOne(asio::ip::udp::socket& socket) {
    // The wait is at most 10,000 ms. poll returns 0 when the time runs out and a negative value on
    // an error, and both count as no datagram.
    pollfd readable{socket.native_handle(), POLLIN, 0};
    if (::poll(&readable, 1, 10000) <= 0) {
        return std::nullopt;
    }
    // The buffer is larger than any datagram, so nothing is cut off, and the resize afterwards
    // trims it to the bytes received.
    Bytes buffer(70000);
    asio::ip::udp::endpoint from;
    buffer.resize(socket.receive_from(asio::buffer(buffer), from));
    return std::pair{buffer, from};
}

// Entries appended from another owner's list go behind what is queued, in their order, and leave
// that list empty, whether the batch was empty (the lists trade places) or not.
TEST(SendBatchTest, AppendedEntriesLeaveBehindTheQueuedOnesInTheirOrder) {
    // `queued` goes in through Add; each list in `appended` is a separate call of Append.
    struct Case {
        const char* name;
        std::vector<Bytes> queued;
        std::vector<std::vector<Bytes>> appended;
    };
    const std::vector<Case> cases = {
        {"into an empty batch", {}, {{{1}, {2, 2}, {3}}}},
        {"behind queued entries", {{1}, {2}}, {{{3, 3}, {4}}}},
        {"twice, the second time behind the first", {}, {{{1}}, {{2}, {3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPair sockets;
        SendBatch batch;
        std::vector<Bytes> expected;
        for (const Bytes& datagram : c.queued) {
            batch.Add(std::make_shared<ByteArray>(datagram), static_cast<int>(datagram.size()), sockets.to);
            expected.push_back(datagram);
        }
        // In the last case the first list meets an empty batch and the second does not, so the
        // second must go behind the first: 1, 2, 3.
        for (const auto& list : c.appended) {
            std::vector<SendBatch::Entry> entries;
            for (const Bytes& datagram : list) {
                entries.push_back(
                    {std::make_shared<ByteArray>(datagram), static_cast<int>(datagram.size()), sockets.to});
                expected.push_back(datagram);
            }
            batch.Append(entries);
            // The caller's list must come back empty, even when the two lists were swapped.
            EXPECT_TRUE(entries.empty());
        }
        // The size is asserted first, so an entry lost or doubled by Append shows here and not as
        // a datagram missing on the wire.
        ASSERT_EQ(batch.Size(), expected.size());
        batch.Flush(
            sockets.sender.native_handle(), [](void*, const SendBatch::Entry&, const std::error_code&) {},
            nullptr);
        std::vector<Bytes> received;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto datagram = ReceiveOne(sockets.receiver);
            ASSERT_TRUE(datagram.has_value()) << "only " << i << " arrived";
            received.push_back(datagram->first);
        }
        EXPECT_EQ(received, expected);
    }
}

// Only the first datagram put off asks for a wait; while any waits, later ones queue behind it;
// one send empties the queue oldest first (a refused one is dropped with its error) and direct
// sends may resume; closing takes what is left.
TEST(PutOffSendsTest, QueuesBehindTheFirstAndSendsInOrderUntilEmpty) {
    LoopbackPair sockets;
    auto& [context, receiver, sender, to] = sockets;
    auto bytes = [](Bytes content) { return std::make_shared<ByteArray>(std::move(content)); };

    PutOffSends putOff;
    EXPECT_FALSE(putOff.Any());
    // False means the datagram was not taken. The 9 does not turn up among the received datagrams
    // below.
    EXPECT_FALSE(putOff.QueueBehind(bytes({9}), 1, to)) << "nothing waits: the caller sends straight";
    // True tells the caller to ask for a wait on the socket. The next PutOff returns false because
    // that one wait serves the whole queue.
    EXPECT_TRUE(putOff.PutOff(bytes({1}), 1, to));
    EXPECT_TRUE(putOff.Any());
    EXPECT_FALSE(putOff.PutOff(bytes({2, 2}), 2, to)) << "a wait is already asked for";
    // An oversized datagram goes into the middle of the queue to show that it is dropped without
    // blocking the entry behind it.
    EXPECT_TRUE(putOff.QueueBehind(std::make_shared<ByteArray>(70000, 3), 70000, to));
    EXPECT_TRUE(putOff.QueueBehind(bytes({4, 4, 4, 9}), 3, to));

    std::error_code failure;
    std::int64_t sent = 0;
    // One call handles all four entries. The result says that the queue is empty, while the
    // refusal comes back separately in `failure`, so a drained queue can still report an error.
    EXPECT_EQ(putOff.Send(sender.native_handle(), failure, sent), PutOffSends::Drained::Emptied);
    EXPECT_FALSE(putOff.Any());
    EXPECT_EQ(failure, std::errc::message_size);
    // The refused datagram adds nothing, and of the last entry only the 3 bytes it was queued with
    // count.
    EXPECT_EQ(sent, 1 + 2 + 3);
    std::vector<Bytes> received;
    for (int i = 0; i < 3; ++i) {
        const auto datagram = ReceiveOne(receiver);
        ASSERT_TRUE(datagram.has_value());
        received.push_back(datagram->first);
    }
    EXPECT_EQ(received, (std::vector<Bytes>{{1}, {2, 2}, {4, 4, 4}}));

    EXPECT_TRUE(putOff.PutOff(bytes({5}), 1, to)) << "an emptied queue asks for a wait again";
    EXPECT_TRUE(putOff.QueueBehind(bytes({6}), 1, to));
    // The entries come out oldest first and unsent, and the queue is left empty.
    const auto held = putOff.TakeAll();
    ASSERT_EQ(held.size(), 2U);
    EXPECT_EQ(*held[0].Bytes, Bytes{5});
    EXPECT_EQ(*held[1].Bytes, Bytes{6});
    EXPECT_FALSE(putOff.Any());
}

// Segmented sends: for any run of lengths and endpoints the receivers get exactly the datagrams,
// bytes and order that separate sends give, whether the kernel cuts the groups or the socket refuses
// them (a socket without UDP checksums cannot segment) and everything goes one by one.
struct SegmentCase {
    std::string name;
    // One datagram is queued for each length, in this order.
    std::vector<int> lengths;
    std::vector<int> receivers; // for each entry, which of the two receivers; empty: the first
    bool grouped = true;        // some neighbours can be sent as one group
};

// The bool chooses whether the sending socket is made to refuse groups, so each case runs down
// both paths with the same expectations.
class SegmentedSendTest : public ::testing::TestWithParam<std::tuple<SegmentCase, bool>> {};

TEST_P(SegmentedSendTest, ReceiversGetWhatSeparateSendsGive) {
    const auto& [param, refuseGroups] = GetParam();
    asio::io_context context;
    const asio::ip::udp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    asio::ip::udp::socket receivers[2] = {{context, loopback}, {context, loopback}};
    asio::ip::udp::socket sender(context, loopback);
    for (auto& receiver : receivers) {
        // Everything is sent before anything is read, up to 60 * 1200 = 72,000 bytes in one case,
        // so the receivers ask for a buffer of 1 MiB to hold it.
        receiver.set_option(asio::socket_base::receive_buffer_size(1 << 20));
    }
    if (refuseGroups) {
        const int noCheck = 1;
        ASSERT_EQ(::setsockopt(sender.native_handle(), SOL_SOCKET, SO_NO_CHECK, &noCheck, sizeof(noCheck)),
                  0);
    }

    SendBatch batch;
    // Whether groups can be used depends on the kernel, so the answer is read before the flush and
    // the later check is made relative to it.
    const bool segments = batch.Segments(sender.native_handle());
    std::vector<Bytes> expected[2];
    std::int64_t total = 0;
    for (std::size_t i = 0; i < param.lengths.size(); ++i) {
        const int to = param.receivers.empty() ? 0 : param.receivers[i];
        Bytes content(static_cast<std::size_t>(param.lengths[i]));
        for (std::size_t k = 0; k < content.size(); ++k) {
            // Each entry starts 7 higher than the one before: entry 1 with length 4 holds 7, 8, 9,
            // 10. Swapped entries or a cut in the wrong place therefore change the bytes.
            content[k] = static_cast<std::uint8_t>(i * 7 + k);
        }
        expected[to].push_back(content);
        total += param.lengths[i];
        batch.Add(std::make_shared<ByteArray>(content), param.lengths[i], receivers[to].local_endpoint());
    }
    int refused = 0;
    const std::int64_t sent = batch.Flush(
        sender.native_handle(),
        [](void* context, const SendBatch::Entry&, const std::error_code&) { ++*static_cast<int*>(context); },
        &refused);
    // A refused group is not a refused datagram: its entries are sent one by one afterwards and
    // nothing is reported.
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(sent, total);
    // A refused group turns segmentation off for the socket; otherwise it stays on where the kernel has it.
    EXPECT_EQ(batch.Segments(sender.native_handle()), segments && !(refuseGroups && param.grouped));

    for (int r = 0; r < 2; ++r) {
        std::vector<Bytes> received;
        for (std::size_t i = 0; i < expected[r].size(); ++i) {
            const auto datagram = ReceiveOne(receivers[r]);
            ASSERT_TRUE(datagram.has_value()) << "receiver " << r << " datagram " << i;
            EXPECT_EQ(datagram->second, sender.local_endpoint());
            received.push_back(datagram->first);
        }
        EXPECT_EQ(received, expected[r]) << "receiver " << r;
        // Without blocking, a read on an empty socket returns at once with would_block; any other
        // outcome means an extra datagram came.
        receivers[r].non_blocking(true);
        Bytes extra(70000);
        asio::error_code nothing;
        receivers[r].receive(asio::buffer(extra), 0, nothing);
        EXPECT_EQ(nothing, asio::error::would_block) << "receiver " << r << " got more";
    }
}

std::vector<SegmentCase> SegmentCases() {
    // The cases sit at the edges of grouping. A group is cut at one length and only its last piece
    // may be shorter, so 35 cannot follow 4, 4. A new destination ends a group, and 60 * 1200 =
    // 72,000 bytes are more than one UDP send can carry. Datagrams of length 0 must arrive as
    // empty datagrams.
    return {
        {"ThreeEqual", {4, 4, 4}, {}},
        {"TwoEqualThenLonger", {4, 4, 35}, {}},
        {"LongerThenTwoEqual", {35, 4, 4}, {}},
        {"SeventyEqual", std::vector<int>(70, 4), {}},
        {"EqualToTwoEndpoints", {4, 4, 4, 4, 4}, {0, 0, 1, 1, 0}},
        {"GroupsBoundedByBytes", std::vector<int>(60, 1200), {}},
        {"LargerThanOneLinkAndEmpty", {1500, 1500, 0, 0, 4}, {}, false},
    };
}

// Seven cases with two settings each make 14 tests.
INSTANTIATE_TEST_SUITE_P(Cases, SegmentedSendTest,
                         ::testing::Combine(::testing::ValuesIn(SegmentCases()), ::testing::Bool()),
                         [](const auto& info) {
                             // Test names must be unique, so the setting is added to the case
                             // name, as in ThreeEqualOneByOne.
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) ? "OneByOne" : "Segmented");
                         });

// A group refused for its destination is reported once per datagram in it; the datagrams before and
// after it still leave.
TEST(SegmentedSendTest, RefusedGroupReportsEachDatagramOnce) {
    asio::io_context context;
    const asio::ip::udp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    asio::ip::udp::socket receiver(context, loopback);
    asio::ip::udp::socket sender(context, loopback);
    const asio::ip::udp::endpoint elsewhere(asio::ip::make_address("::1"), 9); // not an IPv4 socket's
    SendBatch batch;
    // Four equal bytes make each datagram recognisable by its first byte, and the equal lengths
    // let neighbours with one destination form a group.
    auto bytes = [](std::uint8_t value) { return std::make_shared<ByteArray>(4, value); };
    batch.Add(bytes(1), 4, receiver.local_endpoint());
    // These three share length and destination and so can go as one group, which the IPv4 socket
    // cannot send to an IPv6 address.
    batch.Add(bytes(2), 4, elsewhere);
    batch.Add(bytes(3), 4, elsewhere);
    batch.Add(bytes(4), 4, elsewhere);
    batch.Add(bytes(5), 4, receiver.local_endpoint());
    batch.Add(bytes(6), 4, receiver.local_endpoint());
    std::vector<int> refused;
    const std::int64_t sent = batch.Flush(
        sender.native_handle(),
        [](void* context, const SendBatch::Entry& entry, const std::error_code& error) {
            EXPECT_TRUE(error);
            // The report gets one entry per call, so a group refused as a whole must still lead to
            // three calls, in queue order.
            static_cast<std::vector<int>*>(context)->push_back((*entry.Bytes)[0]);
        },
        &refused);
    EXPECT_EQ(refused, (std::vector<int>{2, 3, 4}));
    // Datagrams 1, 5 and 6 leave with 4 bytes each.
    EXPECT_EQ(sent, 12);
    std::vector<int> received;
    for (int i = 0; i < 3; ++i) {
        const auto datagram = ReceiveOne(receiver);
        ASSERT_TRUE(datagram.has_value());
        received.push_back(datagram->first.at(0));
    }
    EXPECT_EQ(received, (std::vector<int>{1, 5, 6}));
}

TEST(ReceiveBatchTest, TakesWhatIsThereWithSendersAndNeverWaits) {
    asio::io_context context;
    const asio::ip::udp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    asio::ip::udp::socket receiver(context, loopback);
    asio::ip::udp::socket a(context, loopback);
    asio::ip::udp::socket b(context, loopback);
    ReceiveBatch batch(4);
    std::error_code error;
    // With nothing to read the call returns 0 and leaves the error clear: an empty socket is not a
    // failure.
    EXPECT_EQ(batch.Receive(receiver.native_handle(), 4, error), 0);
    EXPECT_FALSE(error);

    a.send_to(asio::buffer(Bytes{1, 2, 3}), receiver.local_endpoint());
    // An empty datagram still counts as one received, with its sender, so a length of 0 must not
    // be taken for the end of the data.
    b.send_to(asio::buffer(Bytes{}), receiver.local_endpoint());
    a.send_to(asio::buffer(Bytes(1500, 7)), receiver.local_endpoint());
    std::vector<std::pair<Bytes, asio::ip::udp::endpoint>> taken;
    // Receive does not wait, so the test asks again until all three are there; the limit on tries
    // keeps a lost datagram from looping forever.
    for (int tries = 0; tries < 1000 && taken.size() < 3; ++tries) {
        const int count = batch.Receive(receiver.native_handle(), 3 - static_cast<int>(taken.size()), error);
        ASSERT_FALSE(error);
        for (int i = 0; i < count; ++i) {
            // The bytes are copied out at once because the next Receive uses the same slots again.
            taken.emplace_back(Bytes(batch.Datagram(i).begin(), batch.Datagram(i).end()), batch.Sender(i));
        }
    }
    ASSERT_EQ(taken.size(), 3U);
    EXPECT_EQ(taken[0].first, (Bytes{1, 2, 3}));
    EXPECT_EQ(taken[0].second, a.local_endpoint());
    EXPECT_TRUE(taken[1].first.empty());
    EXPECT_EQ(taken[1].second, b.local_endpoint());
    EXPECT_EQ(taken[2].first, Bytes(1500, 7));

    // Slots used before are used again: each round reports only its own lengths and senders, never
    // what an earlier datagram left in the slot.
    const std::vector<std::vector<std::pair<asio::ip::udp::socket*, Bytes>>> rounds = {
        {{&b, Bytes(40, 9)}, {&a, Bytes{}}, {&b, Bytes{4}}, {&a, Bytes(2000, 3)}},
        {{&a, Bytes{5, 6}}},
        {{&b, Bytes{}}, {&b, Bytes(1500, 1)}, {&a, Bytes(3, 2)}},
    };
    // The rounds change what the slots hold: 40 bytes are followed by 2 and then by an empty
    // datagram, so a length or sender left from an earlier round would show up.
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        for (const auto& [from, bytes] : rounds[r]) {
            from->send_to(asio::buffer(bytes), receiver.local_endpoint());
        }
        taken.clear();
        for (int tries = 0; tries < 1000 && taken.size() < rounds[r].size(); ++tries) {
            const int count = batch.Receive(receiver.native_handle(), 4, error);
            ASSERT_FALSE(error);
            for (int i = 0; i < count; ++i) {
                taken.emplace_back(Bytes(batch.Datagram(i).begin(), batch.Datagram(i).end()),
                                   batch.Sender(i));
            }
        }
        // This has to stop the test on a mismatch, since the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(taken.size(), rounds[r].size()) << "round " << r;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].first, rounds[r][i].second) << "round " << r << ", datagram " << i;
            EXPECT_EQ(taken[i].second, rounds[r][i].first->local_endpoint())
                << "round " << r << ", datagram " << i;
        }
    }
}

} // namespace

namespace {

// The poll reads until its owner's quiet rule holds, stops at once on a socket that can be read no
// more, and never runs past its slice when traffic keeps coming.
TEST(BusyPollTest, EndsOnQuietOnStopAndWithTheSlice) {
    int reads = 0;
    // The rule ignores the quiet time it is given and goes by the number of reads, which makes the
    // end independent of the clock.
    auto quietAfterTwo = [&](BusyPoll::Clock::duration) { return reads >= 2; };
    // A read returns how many datagrams it took. The first returns 3 and the second 0, after which
    // the rule holds and no third read follows.
    EXPECT_EQ(BusyPoll::Run([&] { return ++reads == 1 ? 3 : 0; }, quietAfterTwo), BusyPoll::End::Quiet);
    EXPECT_EQ(reads, 2);

    reads = 0;
    auto never = [](BusyPoll::Clock::duration) { return false; };
    // A negative result means the socket can be read no more. It ends the poll on the third read,
    // although the quiet rule never holds.
    EXPECT_EQ(BusyPoll::Run([&] { return ++reads == 3 ? -1 : 1; }, never), BusyPoll::End::Stopped);
    EXPECT_EQ(reads, 3);

    // Traffic on every read: only the slice ends it, and the time since the last datagram stays 0.
    BusyPoll::Clock::duration longestQuiet{};
    const auto start = BusyPoll::Clock::now();
    EXPECT_EQ(BusyPoll::Run([] { return 1; },
                            [&](BusyPoll::Clock::duration quiet) {
                                // The greatest quiet time handed to the rule is kept, so a single
                                // nonzero value among all the calls would fail the check below.
                                longestQuiet = std::max(longestQuiet, quiet);
                                return false;
                            }),
              BusyPoll::End::SliceUsed);
    // The start was taken before the poll began, so the measured time can be longer than the slice
    // but not shorter.
    EXPECT_GE(BusyPoll::Clock::now() - start, BusyPoll::Slice);
    EXPECT_EQ(longestQuiet, BusyPoll::Clock::duration::zero());
}

} // namespace
