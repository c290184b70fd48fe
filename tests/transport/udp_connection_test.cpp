/*
 * Drives one connection datagram by datagram on a manual clock and checks the bytes, times and
 * events that come out. The shared fixture stores outgoing datagrams with their time, while
 * handlers record deliveries and disconnect reasons; a test hands raw bytes in as the peer and
 * then reads those records. Resends, pings and time-outs depend on the manual clock, so expected
 * times are exact. Parameterized suites reuse the fixture for tables of receive window,
 * acknowledgement mask, handler, send failure and keep-alive cases. Some tests run a step on a
 * second thread, to check ordering or to bound a step that might not return.
 */
#include "tests/support/lossy_link.h"
#include "transport/connection_statistics.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/transport_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace transport;
using test_support::LinkedConnection;
using test_support::ManualScheduler;
using Bytes = std::vector<std::uint8_t>;

// Keeps every error and warning line, for asserting the exact texts.
class ErrorLog : public ITransportLogger {
public:
    void WriteVerbose(std::string_view) override {}
    // No lock guards these vectors, so this logger suits tests whose log lines come from one
    // thread and are read after the call that wrote them.
    void WriteError(std::string_view message) override { errors.emplace_back(message); }
    void WriteWarning(std::string_view message) override { warnings.emplace_back(message); }
    void WriteInfo(std::string_view) override {}
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// One connection on a manual clock with no peer: the test plays the peer by delivering datagrams
// and reading what the connection put on the wire.
class UdpWireTest : public ::testing::Test {
protected:
    // `recordData` adds the handler that records (and recycles) every delivered message.
    void Make(bool connected, bool recordData = true, ITransportLogger& logger = NullLogger::Instance()) {
        // A second call replaces the connection but clears none of the records, so a test that
        // calls Make again goes on with whatever wire, reasons and delivered already hold.
        connection = LinkedConnection::Create(clock, connected, logger);
        // Copies just the first `length` bytes, stamped with the manual time, so a later change to
        // the connection's buffer cannot alter what the test compares.
        connection->SetOutlet([this](const ByteArrayPtr& bytes, int length) {
            wire.push_back({clock->NowMs(), Bytes(bytes->begin(), bytes->begin() + length)});
        });
        // The payload is copied inside the handler and the message is not recycled here: the
        // remote disconnect test expects the reader to be back in its pool once Deliver returns. A
        // null message resets the payload to empty.
        connection->AddDisconnectedHandler([this](TransportConnection*, const DisconnectedEventArgs& e) {
            reasons.push_back(e.Reason);
            disconnectPayload =
                e.Message != nullptr
                    ? std::optional<Bytes>(Bytes(e.Message->Payload().begin(), e.Message->Payload().end()))
                    : std::nullopt;
        });
        if (recordData) {
            connection->AddDataReceivedHandler([this](DataReceivedEventArgs e) {
                delivered.push_back(
                    {e.Option, Bytes(e.Message->Payload().begin(), e.Message->Payload().end())});
                // The data handler has to give the reader back itself, after copying the payload;
                // the tests that compare the pool's count before and after depend on it.
                e.Message->Recycle();
            });
        }
    }
    void SetUp() override { Make(true); }
    // The outlet and the handlers write into fixture members, and the record lists are destroyed
    // before the connection because they are declared after it. Disposing here ends the connection
    // while those lists still exist.
    void TearDown() override {
        if (connection) {
            connection->Dispose();
        }
    }

    // Sends one reliable message and returns the result of Send. The writer is recycled at once,
    // whatever the result, so datagrams that are queued or resent later must not depend on it; the
    // tests check that their payloads still come out intact.
    SendErrors SendReliable(const Bytes& payload) {
        MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
        writer->Write(std::span<const std::uint8_t>(payload));
        const SendErrors result = connection->Send(*writer);
        writer->Recycle();
        return result;
    }
    // The datagrams on the wire whose first byte is `kind`.
    std::vector<std::pair<std::int64_t, Bytes>> OfKind(std::uint8_t kind) const {
        std::vector<std::pair<std::int64_t, Bytes>> found;
        for (const auto& entry : wire) {
            if (!entry.second.empty() && entry.second[0] == kind) {
                found.push_back(entry);
            }
        }
        return found;
    }
    // Builds a reliable datagram as the peer would send it: kind 1, then the id with its high byte
    // first, then the payload. Id 30000 is 0x7530 and gives 01 75 30.
    static Bytes Reliable(std::uint16_t id, Bytes payload = {}) {
        Bytes datagram;
        datagram.reserve(payload.size() + 3);
        datagram.push_back(1);
        datagram.push_back(static_cast<std::uint8_t>(id >> 8));
        datagram.push_back(static_cast<std::uint8_t>(id & 0xFF));
        for (auto byte : payload) {
            datagram.push_back(byte);
        }
        return datagram;
    }

    std::shared_ptr<ManualScheduler> clock = ManualScheduler::Create();
    std::shared_ptr<LinkedConnection> connection;
    // Time and bytes of the outgoing datagrams, in order. The first byte tells the kind: 0x00
    // unreliable, 0x01 reliable, 0x08 hello, 0x09 disconnect, 0x0A acknowledgement, 0x0C ping. All
    // but the unreliable and the disconnect kinds carry an id in the next two bytes.
    std::vector<std::pair<std::int64_t, Bytes>> wire;
    std::vector<std::string> reasons;
    // Empty both before any disconnect and after one without a message, so a test that must tell
    // the two apart sets a value first.
    std::optional<Bytes> disconnectPayload;
    std::vector<std::pair<SendOption, Bytes>> delivered;
};

TEST_F(UdpWireTest, ReliableIdsStartAtOneAreBigEndianAndWrapAfter65535) {
    ASSERT_EQ(SendReliable({0xAA}), SendErrors::None);
    EXPECT_EQ(wire.at(0).second, (Bytes{0x01, 0x00, 0x01, 0xAA}));
    // Ids run from 1 to 65535, then 0, then 1 again, so the send numbered 65537 is the second to
    // carry id 1. The clock stands still, so no ping or resend gets between them and wire[n] is
    // send n + 1.
    for (int i = 2; i <= 65537; ++i) {
        ASSERT_EQ(SendReliable({}), SendErrors::None) << i;
        // The peer acknowledges as it goes, so the bound on datagrams in flight never holds one back.
        const auto& sent = wire.back().second;
        // The mask 0xFF also settles the eight ids before the acknowledged one. That is how id 1,
        // sent before the loop, is settled: by bit 0 of the acknowledgement of id 2.
        connection->Deliver({0x0A, sent.at(1), sent.at(2), 0xFF});
    }
    EXPECT_EQ(wire.at(0x1233).second, (Bytes{0x01, 0x12, 0x34}));
    EXPECT_EQ(wire.at(65535).second, (Bytes{0x01, 0x00, 0x00}));
    EXPECT_EQ(wire.at(65536).second, (Bytes{0x01, 0x00, 0x01}));
    EXPECT_EQ(connection->QueuedReliableCount(), 0U);
}

TEST_F(UdpWireTest, ReliableSendsBeyondTheBoundWaitInOrderAndLeaveAsAcknowledgementsArrive) {
    connection->SetMaxReliableInFlight(3);
    for (std::uint8_t i = 0; i < 8; ++i) {
        ASSERT_EQ(SendReliable({i}), SendErrors::None);
    }
    ASSERT_EQ(wire.size(), 3U);
    EXPECT_EQ(connection->InFlightCount(), 3U);
    EXPECT_EQ(connection->QueuedReliableCount(), 5U);
    // The statistic counts a message when it leaves, not when Send accepts it: 3 of the 8 here,
    // and 8 at the end of the test.
    EXPECT_EQ(connection->Statistics().ReliableMessagesSent(), 3);
    // One acknowledgement that settles two (id 3 and, through its history, id 2) lets two more go.
    connection->Deliver({0x0A, 0x00, 0x03, 0x01});
    ASSERT_EQ(wire.size(), 5U);
    // A duplicate acknowledgement makes no room.
    connection->Deliver({0x0A, 0x00, 0x03, 0x01});
    EXPECT_EQ(wire.size(), 5U);
    // An unreliable send does not queue behind them.
    MessageWriter* writer = MessageWriter::Get(SendOption::None);
    writer->Write(std::uint8_t{0x55});
    ASSERT_EQ(connection->Send(*writer), SendErrors::None);
    writer->Recycle();
    ASSERT_EQ(wire.size(), 6U);
    EXPECT_EQ(wire.back().second, (Bytes{0x00, 0x55}));
    // Takes the unreliable datagram out again, so that wire[i] is the reliable datagram with id i
    // + 1 in the loop at the end.
    wire.pop_back();
    // Ids 1, 4 and 5 are in flight here. Settling one of them lets exactly one waiting send go, so
    // ids 6, 7 and 8 leave one by one and the count in flight stays at 3.
    for (std::uint8_t id : {1, 4, 5}) {
        const std::size_t before = wire.size();
        connection->Deliver({0x0A, 0x00, id});
        ASSERT_EQ(wire.size(), before + 1) << "after the acknowledgement of " << int{id};
        ASSERT_EQ(connection->InFlightCount(), 3U);
    }
    EXPECT_EQ(connection->QueuedReliableCount(), 0U);
    // Ids follow the order of the sends, whenever each one left.
    ASSERT_EQ(wire.size(), 8U);
    for (std::uint8_t i = 0; i < 8; ++i) {
        EXPECT_EQ(wire[i].second, (Bytes{0x01, 0x00, static_cast<std::uint8_t>(i + 1), i}));
    }
    EXPECT_EQ(connection->Statistics().ReliableMessagesSent(), 8);
}

TEST_F(UdpWireTest, OneDatagramLeftUnacknowledgedHoldsTheIdsWithinHalfTheReceiveWindow) {
    // Id 1 stays unacknowledged while every later one is acknowledged as it leaves: few are in
    // flight, but the ids move on.
    ASSERT_EQ(SendReliable({}), SendErrors::None);
    for (int id = 2; id < 1 + UdpConnection::MaxReliableIdSpan; ++id) {
        ASSERT_EQ(SendReliable({}), SendErrors::None);
        const auto& sent = wire.back().second;
        ASSERT_EQ((sent.at(1) << 8) | sent.at(2), id);
        // Without a mask byte the acknowledgement settles this id alone, so id 1 stays out. The
        // argument is built before Deliver runs, so `sent` is read before wire can grow.
        connection->Deliver({0x0A, sent.at(1), sent.at(2)});
    }
    ASSERT_EQ(connection->InFlightCount(), 1U);
    // The next id would be MaxReliableIdSpan ahead of id 1: it waits for id 1.
    ASSERT_EQ(SendReliable({0x77}), SendErrors::None);
    // The wire holds ids 1 to MaxReliableIdSpan and nothing else. The bound on datagrams in flight
    // is not what holds the last send back, since just one is in flight.
    EXPECT_EQ(wire.size(), static_cast<std::size_t>(UdpConnection::MaxReliableIdSpan));
    EXPECT_EQ(connection->QueuedReliableCount(), 1U);
    connection->Deliver({0x0A, 0x00, 0x01});
    ASSERT_EQ(wire.size(), static_cast<std::size_t>(UdpConnection::MaxReliableIdSpan) + 1);
    // The released send gets the id after the last one used, MaxReliableIdSpan + 1, which is the
    // first id that was too far ahead of id 1.
    const auto id = static_cast<std::uint16_t>(UdpConnection::MaxReliableIdSpan + 1);
    EXPECT_EQ(wire.back().second,
              (Bytes{0x01, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x77}));
}

TEST_F(UdpWireTest, TheDatagramThatHoldsTheStretchIsResentWhenSendsWaitForIt) {
    ASSERT_EQ(SendReliable({}), SendErrors::None);
    for (int id = 2; id < 1 + UdpConnection::MaxReliableIdSpan; ++id) {
        ASSERT_EQ(SendReliable({}), SendErrors::None);
        const auto& sent = wire.back().second;
        connection->Deliver({0x0A, sent.at(1), sent.at(2)});
    }
    // Lists when copies of id 1 went out after the first send. That first copy left at time 0 and
    // is filtered out by the time; the exact bytes rule out the other reliable datagrams.
    const auto resendTimes = [this] {
        std::vector<std::int64_t> times;
        for (const auto& [time, bytes] : OfKind(0x01)) {
            if (bytes == Bytes{0x01, 0x00, 0x01} && time > 0) {
                times.push_back(time);
            }
        }
        return times;
    };
    // Just sent: a send held back by it does not send it again.
    ASSERT_EQ(SendReliable({0x77}), SendErrors::None);
    EXPECT_TRUE(resendTimes().empty());
    // The resend pass sends it at 300 ms and next at 900 ms; a send held back at 600 ms sends it at
    // once, and a second one right after does not.
    clock->Advance(600);
    ASSERT_EQ(SendReliable({0x78}), SendErrors::None);
    ASSERT_EQ(SendReliable({0x79}), SendErrors::None);
    EXPECT_EQ(resendTimes(), (std::vector<std::int64_t>{300, 600}));
    // An acknowledgement that releases nothing does the same, at most once per shortest resend delay.
    clock->Advance(UdpConnection::MinResendDelayMs - 10);
    // Id 2 was settled in the loop above, so this acknowledgement frees nothing. It arrives 10 ms
    // too early to cause another copy of id 1; the same bytes 10 ms later do cause one.
    connection->Deliver({0x0A, 0x00, 0x02});
    EXPECT_EQ(resendTimes(), (std::vector<std::int64_t>{300, 600}));
    clock->Advance(10);
    connection->Deliver({0x0A, 0x00, 0x02});
    EXPECT_EQ(resendTimes(), (std::vector<std::int64_t>{300, 600, 600 + UdpConnection::MinResendDelayMs}));
    // Copies sent because a send or an acknowledgement was held up count as resends too: one from
    // the pass at 300 ms, one at 600 ms and one a shortest delay later.
    EXPECT_EQ(connection->Statistics().ResentPackets(), 3);
    connection->Deliver({0x0A, 0x00, 0x01});
    EXPECT_EQ(connection->QueuedReliableCount(), 0U);
    ASSERT_GE(wire.size(), 3U);
    // Settling id 1 lets all three waiting sends go, so they are the last three datagrams. Their
    // payloads 0x77, 0x78 and 0x79 must match ascending ids from MaxReliableIdSpan + 1.
    for (std::size_t i = 0; i < 3; ++i) {
        const Bytes& sent = wire[wire.size() - 3 + i].second;
        ASSERT_EQ(sent.size(), 4U);
        EXPECT_EQ(sent[3], 0x77 + i);
        EXPECT_EQ((sent[1] << 8) | sent[2], UdpConnection::MaxReliableIdSpan + 1 + static_cast<int>(i));
    }
}

// A copy of a reliable datagram on its way to the socket holds back the acknowledgements behind it:
// were the acknowledgement settled first, more sends could move the ids on meanwhile, and a copy
// held up long enough would reach the peer after its window had moved past that id. Another thread
// acknowledges the datagram while its copy is being written, as the peer's answer to an earlier copy.
TEST_F(UdpWireTest, AnAcknowledgementWaitsForTheCopyOnItsWay) {
    struct Case {
        const char* name;
        std::int64_t advanceMs; // the copy: the first send at 0, or the resend pass's at 300 ms
    };
    for (const Case& c : {Case{"first send", 0}, Case{"resend", 300}}) {
        // Each round needs a fresh connection, because the acknowledgement below names id 1, the
        // first id a connection gives out.
        connection->Dispose();
        Make(true);
        std::atomic<bool> delivered{false};
        const auto copyOnItsWay = [&] {
            // This runs inside the outlet, while the copy is still being written. Deliver may wait
            // for that write to end, so joining the thread here could wait for ever; the thread is
            // handed back and joined after the write.
            std::thread peer([&] {
                connection->Deliver({0x0A, 0x00, 0x01, 0x00});
                delivered.store(true);
            });
            // Until the acknowledgement has been settled, waits, or has been put off until the copy is
            // out; a minute bounds a failure.
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (connection->InFlightCount() != 0 && connection->WireWaiters() == 0 && !delivered.load() &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            // Read before the outlet returns, so it shows whether the datagram was settled while
            // its copy was still on the way.
            const std::size_t inFlight = connection->InFlightCount();
            return std::make_pair(std::move(peer), inFlight);
        };
        std::thread peer;
        std::optional<std::size_t> inFlightWhileWriting;
        int copies = 0;
        const auto watch = [&](int copy) {
            // `copy` is captured by value because the outlet runs after watch has returned.
            // Acknowledgements and other kinds are not counted, so the chosen copy is the nth
            // reliable datagram.
            connection->SetOutlet([&, copy](const ByteArrayPtr& bytes, int) {
                if ((*bytes)[0] == 0x01 && ++copies == copy) {
                    auto [thread, inFlight] = copyOnItsWay();
                    peer = std::move(thread);
                    inFlightWhileWriting = inFlight;
                }
            });
        };
        // The first send is copy 1. For the resend case copy 1 passes untouched and the pass at
        // 300 ms writes copy 2, which starts the peer thread.
        watch(c.advanceMs == 0 ? 1 : 2);
        ASSERT_EQ(SendReliable({0x42}), SendErrors::None) << c.name;
        clock->Advance(c.advanceMs);
        // Has to stop the test if the outlet never started the peer: joining a thread object
        // without a thread throws.
        ASSERT_TRUE(inFlightWhileWriting.has_value()) << c.name;
        peer.join();
        EXPECT_EQ(*inFlightWhileWriting, 1U) << c.name << ": acknowledged while its copy was on its way";
        // After the join the acknowledgement has been handled, so the datagram must be settled
        // now: it was held back, not lost.
        EXPECT_EQ(connection->InFlightCount(), 0U) << c.name;
    }
}

TEST_F(UdpWireTest, RaisingTheBoundReleasesWaitingSendsAndItsRangeIsChecked) {
    EXPECT_EQ(connection->MaxReliableInFlight(), UdpConnection::DefaultMaxReliableInFlight);
    // Zero and negative bounds are refused, and so is one more than the span of ids that may be
    // out at a time.
    for (int refused : {0, -1, UdpConnection::MaxReliableIdSpan + 1}) {
        EXPECT_THROW(connection->SetMaxReliableInFlight(refused), ArgumentError) << refused;
    }
    connection->SetMaxReliableInFlight(1);
    for (std::uint8_t i = 0; i < 4; ++i) {
        ASSERT_EQ(SendReliable({i}), SendErrors::None);
    }
    ASSERT_EQ(wire.size(), 1U);
    // No acknowledgement arrives in this test, so the setter itself must send what the new bound
    // allows: two more of the three waiting, which leaves one queued.
    connection->SetMaxReliableInFlight(3);
    EXPECT_EQ(wire.size(), 3U);
    EXPECT_EQ(connection->QueuedReliableCount(), 1U);
}

TEST_F(UdpWireTest, QueuedSendsOfAClosedConnectionAreReportedAsNotSent) {
    ErrorLog log;
    Make(true, true, log);
    connection->SetMaxReliableInFlight(2);
    for (std::uint8_t i = 0; i < 5; ++i) {
        ASSERT_EQ(SendReliable({i}), SendErrors::None);
    }
    connection->Disconnect("bye");
    // With a bound of 2, five sends leave two in flight and three queued. Just the three that
    // never left count as not sent.
    EXPECT_EQ(connection->Statistics().ReliableMessagesNotSent(), 3);
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{"3 queued reliable messages were not sent: the connection closed"}));
    EXPECT_EQ(connection->QueuedReliableCount(), 0U);
    EXPECT_EQ(connection->PacketPoolInUse(), 0);
    // Nothing queued leaves after the end, whatever the peer still acknowledges.
    const std::size_t before = wire.size();
    // Acknowledges id 2 and, through the mask, id 1. On an open connection that would make room
    // for two queued sends; here the count of reliable datagrams must stay at 2.
    connection->Deliver({0x0A, 0x00, 0x02, 0xFF});
    EXPECT_EQ(OfKind(0x01).size(), 2U);
    EXPECT_EQ(wire.size(), before);
}

TEST_F(UdpWireTest, UnreliableSendGoesOutAsWritten) {
    MessageWriter* writer = MessageWriter::Get(SendOption::None);
    writer->StartMessage(5);
    writer->Write(std::int32_t{1});
    writer->EndMessage();
    EXPECT_EQ(connection->Send(*writer), SendErrors::None);
    writer->Recycle();
    ASSERT_EQ(wire.size(), 1U);
    // After the kind byte come the message length 4 with its low byte first, the tag 5, and the
    // integer 1, also low byte first. There is no id, and nothing is kept in flight.
    EXPECT_EQ(wire[0].second, (Bytes{0x00, 0x04, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(connection->Statistics().UnreliableMessagesSent(), 1);
    // The datagram has 8 bytes, and the kind byte is not counted as data, which leaves 7.
    EXPECT_EQ(connection->Statistics().DataBytesSent(), 7);
    EXPECT_EQ(connection->InFlightCount(), 0U);
}

TEST_F(UdpWireTest, ReliableSendCountsDataWithoutTheHeader) {
    ASSERT_EQ(SendReliable({1, 2, 3, 4, 5, 6, 7}), SendErrors::None);
    EXPECT_EQ(connection->Statistics().ReliableMessagesSent(), 1);
    EXPECT_EQ(connection->Statistics().DataBytesSent(), 7);
    // Seven data bytes and the three header bytes, kind and id, make 10 in total.
    EXPECT_EQ(connection->Statistics().TotalBytesSent(), 10);
}

TEST_F(UdpWireTest, SendWhileNotConnectedPutsNothingOnTheWire) {
    Make(false);
    EXPECT_EQ(SendReliable({1}), SendErrors::Disconnected);
    connection->ConnectAsync({});
    // Drops the hello that ConnectAsync sent. The connection is still waiting for its
    // acknowledgement, and a send in that state must be refused just like one before connecting.
    wire.clear();
    EXPECT_EQ(SendReliable({1}), SendErrors::Disconnected);
    connection->Dispose();
    EXPECT_EQ(SendReliable({1}), SendErrors::Disconnected);
    for (const auto& entry : wire) {
        EXPECT_NE(entry.second.at(0), 1) << "a data datagram left a connection that is not connected";
    }
}

TEST_F(UdpWireTest, HelloCarriesIdZeroByteAndHandshakeAndItsAckConnects) {
    Make(false);
    connection->ConnectAsync({0x01, 0x02});
    EXPECT_EQ(connection->State(), TransportConnectionState::Connecting);
    ASSERT_EQ(wire.size(), 1U);
    EXPECT_EQ(wire[0].second, (Bytes{0x08, 0x00, 0x01, 0x00, 0x01, 0x02}));
    // The hello took id 1 and stays in flight like other reliable datagrams. Its acknowledgement
    // both settles it and moves the state to Connected.
    connection->Deliver({0x0A, 0x00, 0x01, 0xFF});
    EXPECT_EQ(connection->State(), TransportConnectionState::Connected);
    EXPECT_EQ(connection->InFlightCount(), 0U);
}

TEST_F(UdpWireTest, HelloWithoutHandshakeIsTheZeroByteAlone) {
    Make(false);
    connection->ConnectAsync({});
    EXPECT_EQ(wire.at(0).second, (Bytes{0x08, 0x00, 0x01, 0x00}));
}

// Runs `body` on a thread of its own and waits for it a minute at most. A receive step that never
// returns (a missing-id range that does not stop at the wrap loops for ever) ends the run with a
// message instead of hanging the suite.
void WithinAMinute(const char* what, const std::function<void()>& body) {
    std::packaged_task<void()> task(body);
    std::future<void> finished = task.get_future();
    std::thread runner(std::move(task));
    // The future becomes ready when the body returns or throws. While it runs the calling thread
    // just waits, so the body may use the fixture without a lock.
    if (finished.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within a minute: a receive step never returned\n", what);
        std::fflush(stderr);
        // A thread that does not return cannot be stopped, and destroying its joinable std::thread
        // would call std::terminate. _Exit ends the process without destructors, which is why the
        // message is flushed first.
        std::_Exit(1);
    }
    runner.join();
    // Rethrows in the test's own thread whatever the body threw, so the failure belongs to the
    // running test.
    finished.get();
}

// Each step delivers one reliable id and says whether its payload must reach the handler.
struct WindowStep {
    std::uint16_t id;
    bool delivered;
};
struct WindowCase {
    // Becomes part of the test's name, where the test library allows just letters, digits and
    // underscores.
    const char* name;
    // The steps run on one connection in this order, so the result of a step depends on the ids
    // before it.
    std::vector<WindowStep> steps;
};

class ReceiveWindowTest : public UdpWireTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ReceiveWindowTest, DeliversNewAndMissingIdsOnceAndAcknowledgesEveryOne) {
    for (const auto& step : GetParam().steps) {
        const auto before = delivered.size();
        // Leaves just this step's datagrams on the wire, so the check for one datagram below means
        // exactly one acknowledgement per step.
        wire.clear();
        WithinAMinute("a receive window step", [&] { connection->Deliver(Reliable(step.id, {0x42})); });
        EXPECT_EQ(delivered.size() - before, step.delivered ? 1U : 0U) << "id " << step.id;
        // A duplicate is acknowledged too. Its arrival can mean that the first acknowledgement was
        // lost, and without another one the peer would go on resending.
        ASSERT_EQ(wire.size(), 1U) << "id " << step.id;
        EXPECT_EQ(wire[0].second.at(0), 0x0A);
        EXPECT_EQ(wire[0].second.at(1), step.id >> 8);
        EXPECT_EQ(wire[0].second.at(2), step.id & 0xFF);
    }
    for (const auto& entry : delivered) {
        EXPECT_EQ(entry.first, SendOption::Reliable);
        EXPECT_EQ(entry.second, Bytes{0x42});
    }
}

// A connection starts with 65535 as its last id, and an id up to 32768 ahead of the last one is
// new. So on a fresh connection 32767, 32768 ahead, is new and 32768, 32769 ahead, is old. An old
// id is delivered just while it is marked missing. After 30000 and 40000, id 7300 is 32836 ahead
// and so old, but the jump to 30000 marked it missing: it is delivered once. Id 7000 is 32536
// ahead and so new. In the last case 100 follows 62000 as new, 3636 ahead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveWindowTest,
    ::testing::Values(
        WindowCase{"duplicates", {{1, true}, {1, false}, {0, true}, {0, false}}},
        WindowCase{"fresh_window_edges", {{65535, false}, {32768, false}, {32767, true}, {32768, true}}},
        WindowCase{"behind_40000", {{30000, true}, {40000, true}, {7300, true}, {7300, false}, {7000, true}}},
        // Id 0 is never sent before the first wrap; its first real copy is new, a resent one is not.
        WindowCase{"zero_after_wrap", {{1, true}, {30001, true}, {60001, true}, {0, true}, {0, false}}},
        WindowCase{"wrap_forward",
                   {{60000, false}, {30000, true}, {62000, true}, {100, true}, {61999, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UdpWireTest, NewIdAcrossTheWrapMarksEveryIdBetweenAsMissing) {
    WithinAMinute("ids across the wrap", [&] {
        connection->Deliver(Reliable(30000));
        connection->Deliver(Reliable(40000));
        // Last 40000, window edge 7232: 7000 is new and wraps.
        connection->Deliver(Reliable(7000));
    });
    EXPECT_EQ(connection->LastReceivedId(), 7000);
    // Covers both ends and both sides of the wrap: 40001 is the first id skipped and 6999 the
    // last, with 65535 and 0 next to each other in the middle.
    for (std::uint16_t id : {40001, 50000, 65535, 0, 6999}) {
        EXPECT_TRUE(connection->IsMissing(id)) << id;
    }
    EXPECT_FALSE(connection->IsMissing(7000));
    EXPECT_FALSE(connection->IsMissing(40000));
    // 7300 is behind the window: old, and delivered only while missing.
    EXPECT_TRUE(connection->IsMissing(7300));
}

TEST_F(UdpWireTest, MissingSetMatchesTheOneIdAtATimeRuleAfterLongJumps) {
    // Jumps of every length around word boundaries and across the wrap, against a plain model.
    std::vector<bool> model(65536, false);
    // The model has to start from the same last id as a fresh connection, 65535, or its first jump
    // would mark other ids.
    std::uint16_t last = 65535;
    // A fixed seed gives the same jumps on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int step = 0; step < 60; ++step) {
        // Every third jump is 1 to 130 ids long, to hit short ranges; the others reach up to
        // 32767. None passes 32768, so the connection takes each id as new, as the model does.
        const auto jump =
            static_cast<std::uint16_t>(step % 3 == 0 ? 1 + random() % 130 : 1 + random() % 32767);
        const auto id = static_cast<std::uint16_t>(last + jump);
        // The 16-bit counter goes from 65535 to 0 by itself, so the loop compares with != and not
        // <. An id received before the last wrap is marked missing again when a later jump passes
        // it.
        for (auto missing = static_cast<std::uint16_t>(last + 1); missing != id; ++missing) {
            model[missing] = true;
        }
        model[id] = false;
        last = id;
        WithinAMinute("a long jump of ids", [&] { connection->Deliver(Reliable(id)); });
    }
    int differences = 0;
    for (int id = 0; id < 65536; ++id) {
        // Differences are summed and checked once, so a broken range gives one failure instead of
        // up to 65536.
        differences += connection->IsMissing(static_cast<std::uint16_t>(id)) != model[id] ? 1 : 0;
    }
    EXPECT_EQ(differences, 0);
}

struct MaskCase {
    const char* name;
    std::vector<std::uint16_t> received;
    // The mask byte in the acknowledgement of the last id in `received`; the earlier
    // acknowledgements are not checked.
    std::uint8_t lastMask;
};

class AckMaskTest : public UdpWireTest, public ::testing::WithParamInterface<MaskCase> {};

// Bit k of the mask stands for the id k + 1 before the acknowledged one. For 1, 2, 4 the last
// acknowledgement is for 4: bit 0 is id 3 and missing, bits 1 and 2 are ids 2 and 1, bit 3 is id 0
// and missing, and bits 4 to 7 reach back before the first id. That gives 1111 0110, or 0xF6.
TEST_P(AckMaskTest, MaskBitIsSetForEveryEarlierIdNotMissing) {
    for (auto id : GetParam().received) {
        wire.clear();
        connection->Deliver(Reliable(id));
    }
    ASSERT_EQ(wire.size(), 1U);
    EXPECT_EQ(wire[0].second.size(), 4U);
    EXPECT_EQ(wire[0].second[3], GetParam().lastMask);
}

// In the gap case the last id received is 0, and the eight ids before it, 65535 down to 65528,
// were never marked missing, so the mask is full. After 5 alone, ids 0 to 4 are missing, which
// clears the five low bits and leaves 0xE0, also for the repeat.
INSTANTIATE_TEST_SUITE_P(Cases, AckMaskTest,
                         ::testing::Values(MaskCase{"first_id_one", {1}, 0xFE},
                                           MaskCase{"one_two_four", {1, 2, 4}, 0xF6},
                                           MaskCase{"gap_filled", {1, 2, 4, 3, 0}, 0xFF},
                                           MaskCase{"duplicate_reacked", {5, 5}, 0xE0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UdpWireTest, PingAndHelloAreAcknowledgedButNotDelivered) {
    // A ping's id goes through the same receive window as data: id 7 on a fresh connection marks 0
    // to 6 as missing, so pings and data must share one run of ids.
    connection->Deliver({0x0C, 0x00, 0x07});
    connection->Deliver({0x08, 0x00, 0x08, 0x00, 0xAA});
    EXPECT_TRUE(delivered.empty());
    ASSERT_EQ(wire.size(), 2U);
    // Ids 0 to 6 are missing now; only the bit of 65535 is set.
    EXPECT_EQ(wire[0].second, (Bytes{0x0A, 0x00, 0x07, 0x80}));
    EXPECT_EQ(wire[1].second.at(2), 0x08);
    EXPECT_EQ(connection->Statistics().HellosAndPingsReceived(), 2);
}

TEST_F(UdpWireTest, AcknowledgementsWithAndWithoutMask) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(SendReliable({}), SendErrors::None);
    }
    ASSERT_EQ(connection->InFlightCount(), 4U);
    connection->Deliver({0x0A, 0x00, 0x03}); // three bytes: only id 3
    EXPECT_EQ(connection->InFlightCount(), 3U);
    connection->Deliver({0x0A, 0x00, 0x04, 0x02}); // id 4 and, by bit 1, id 2
    EXPECT_EQ(connection->InFlightCount(), 1U);
    connection->Deliver({0x0A, 0x00, 0x09, 0xFF}); // unknown ids are ignored; bit 7 reaches id 1
    EXPECT_EQ(connection->InFlightCount(), 0U);
    // Each of the three acknowledgements counts as a received reliable message, although none of
    // them carries data.
    EXPECT_EQ(connection->Statistics().ReliableMessagesReceived(), 3);
    EXPECT_EQ(connection->PacketPoolInUse(), 0);
}

TEST_F(UdpWireTest, DatagramsTooShortForTheirIdAreDroppedWithoutAnswer) {
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    // These kinds need three bytes, the kind and a two-byte id. The disconnect kind 0x09 is left
    // out of the list because it is complete as a single byte.
    for (const Bytes& datagram : {Bytes{0x01}, Bytes{0x01, 0x00}, Bytes{0x08, 0x00}, Bytes{0x0A},
                                  Bytes{0x0A, 0x00}, Bytes{0x0C}, Bytes{0x0C, 0x00}}) {
        connection->Deliver(datagram);
    }
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(delivered.empty());
    // 65535 is the starting value, so no short datagram has moved the receive window. The reader
    // count then shows that dropping them still gave their buffers back.
    EXPECT_EQ(connection->LastReceivedId(), 65535);
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
}

TEST_F(UdpWireTest, UnusedKindsAreCountedAndDropped) {
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    for (int kind : {2, 7, 11, 13, 255}) {
        connection->Deliver({static_cast<std::uint8_t>(kind), 0x00, 0x01, 0x02});
    }
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(delivered.empty());
    // Kinds that the connection does not know are counted with the unreliable messages, though no
    // handler sees them and no answer is sent.
    EXPECT_EQ(connection->Statistics().UnreliableMessagesReceived(), 5);
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
}

TEST_F(UdpWireTest, UnreliableDatagramIsDeliveredFromItsSecondByte) {
    connection->Deliver({0x00, 0x03, 0x00, 0x07, 0x0A, 0x0B, 0x0C});
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(delivered[0].first, SendOption::None);
    EXPECT_EQ(delivered[0].second, (Bytes{0x03, 0x00, 0x07, 0x0A, 0x0B, 0x0C}));
    EXPECT_TRUE(wire.empty());
}

TEST_F(UdpWireTest, DuplicateReliableIsStillCountedAsReceived) {
    connection->Deliver(Reliable(1, {9}));
    connection->Deliver(Reliable(1, {9}));
    EXPECT_EQ(delivered.size(), 1U);
    // The count goes up before the duplicate is recognized or regardless of it, so it tells how
    // many datagrams arrived, not how many were delivered.
    EXPECT_EQ(connection->Statistics().ReliableMessagesReceived(), 2);
    EXPECT_EQ(OfKind(0x0A).size(), 2U);
}

// Resend schedule: the times are those of the resend passes, 100 ms apart from creation.
TEST_F(UdpWireTest, UnacknowledgedDatagramIsResentOnAGrowingDelayAndEndsTheConnectionAt5000Ms) {
    ASSERT_EQ(SendReliable({1, 2, 3, 4, 5}), SendErrors::None);
    clock->Advance(6000);
    std::vector<std::int64_t> times;
    for (const auto& [time, bytes] : OfKind(0x01)) {
        EXPECT_EQ(bytes, (Bytes{0x01, 0x00, 0x01, 1, 2, 3, 4, 5}));
        times.push_back(time);
    }
    // The gaps are 300 ms, then 600 ms, then 1000 ms for each later copy. The next copy would be
    // due at 5900 ms, but the pass at 5000 ms finds the datagram too old and ends the connection.
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 300, 900, 1900, 2900, 3900, 4900}));
    // The size is that of the whole datagram, 3 header bytes and 5 of payload, and the 6 resends
    // do not include the first send.
    EXPECT_EQ(reasons, (std::vector<std::string>{
                           "Reliable packet 1 (size=8) was not ack'd after 5000ms (6 resends)"}));
    EXPECT_EQ(connection->Statistics().ResentPackets(), 6);
    EXPECT_TRUE(connection->IsDisposed());
    EXPECT_EQ(OfKind(0x09).size(), 1U);
    EXPECT_EQ(connection->PacketPoolInUse(), 0);
}

TEST_F(UdpWireTest, ResendLimitEndsTheConnectionOnTheDueTimeAfterTheLast) {
    // Copies leave at 0, 300 and 900 ms, which uses up the two resends. The next is due at 1900
    // ms, and that pass ends the connection instead of sending. The text says 3 resends because it
    // counts the one that was refused.
    connection->ResendLimit = 2;
    ASSERT_EQ(SendReliable({7}), SendErrors::None);
    clock->Advance(3000);
    EXPECT_EQ(OfKind(0x01).size(), 3U);
    EXPECT_EQ(reasons, (std::vector<std::string>{
                           "Reliable packet 1 (size=4) was not ack'd after 3 resends (1900ms)"}));
}

TEST_F(UdpWireTest, AcknowledgedDatagramIsNotResentAndFeedsTheRoundTrip) {
    ASSERT_EQ(SendReliable({1}), SendErrors::None);
    clock->Advance(100);
    connection->Deliver({0x0A, 0x00, 0x01, 0xFF});
    // The average starts at 500 ms and a sample weighs 0.3: 500 * 0.7 + 100 * 0.3 = 380. The next
    // sample of 100 ms gives 380 * 0.7 + 30 = 296.
    EXPECT_FLOAT_EQ(connection->AveragePingMs(), 380.0F);
    ASSERT_EQ(SendReliable({2}), SendErrors::None);
    clock->Advance(100);
    connection->Deliver({0x0A, 0x00, 0x02, 0xFF});
    EXPECT_FLOAT_EQ(connection->AveragePingMs(), 296.0F);
    clock->Advance(2000);
    EXPECT_EQ(OfKind(0x01).size(), 2U);
    EXPECT_TRUE(reasons.empty());
    // A datagram that had to be resent tells nothing of the round trip: its acknowledgement, 310 ms
    // after the first copy, leaves the average and the next resend delay as they were.
    const float average = connection->AveragePingMs();
    ASSERT_EQ(SendReliable({3}), SendErrors::None);
    clock->Advance(310);
    const auto copies = OfKind(0x01);
    ASSERT_EQ(copies.size(), 4U);
    ASSERT_EQ(copies[2].second, copies[3].second);
    // The id is read from the copy because it is not simply 3: the idle time above let a ping go
    // out, and pings use up ids of the same counter. The mask of 0 settles nothing else.
    connection->Deliver({0x0A, copies[3].second[1], copies[3].second[2], 0x00});
    EXPECT_EQ(connection->InFlightCount(), 0U);
    EXPECT_FLOAT_EQ(connection->AveragePingMs(), average);
}

TEST_F(UdpWireTest, FirstResendDelayComesFromTheRoundTripWithinItsBounds) {
    EXPECT_EQ(connection->FirstResendDelayMs(), 300); // 500 ms average, multiplier 2
    // A time-out above zero replaces the computed delay; setting it back to 0 makes the round trip
    // count again.
    connection->ResendTimeoutMs = 200;
    EXPECT_EQ(connection->FirstResendDelayMs(), 200);
    connection->ResendTimeoutMs = 0;
    // Instant acknowledgements pull the average down by 0.7 each: 5 give 84 ms, 9 give 20 ms.
    const std::vector<std::pair<int, int>> expected{{5, 168}, {9, 50}};
    int acked = 0;
    for (const auto& [samples, delay] : expected) {
        while (acked < samples) {
            ASSERT_EQ(SendReliable({}), SendErrors::None);
            ++acked;
            connection->Deliver(
                {0x0A, static_cast<std::uint8_t>(acked >> 8), static_cast<std::uint8_t>(acked), 0});
        }
        // After 5 samples of 0 ms the average is 500 * 0.7^5, about 84.03, and twice that is cut
        // to 168. After 9 samples it is about 20.2, and 40 is raised to the lower bound of 50.
        EXPECT_EQ(connection->FirstResendDelayMs(), delay) << samples;
    }
    // An infinite product must end at the upper bound, not in a conversion to int that the
    // language leaves undefined.
    connection->ResendPingMultiplier = std::numeric_limits<float>::infinity();
    EXPECT_EQ(connection->FirstResendDelayMs(), 300);
}

// Converting a float that does not fit into an int is undefined, so the bounds have to be applied
// before the conversion. Inside them the fraction is cut off: 120.9 gives 120 and 299.99 gives
// 299. NaN gives the lower bound.
TEST(NetMathTest, ClampTruncatesThenBoundsAndNeverConvertsOutOfRange) {
    const std::vector<std::pair<float, int>> cases{{1000.7F, 300},
                                                   {12.9F, 50},
                                                   {120.9F, 120},
                                                   {50.0F, 50},
                                                   {299.99F, 299},
                                                   {std::numeric_limits<float>::infinity(), 300},
                                                   {-std::numeric_limits<float>::infinity(), 50},
                                                   {std::numeric_limits<float>::quiet_NaN(), 50},
                                                   {3e30F, 300}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(NetMath::Clamp(value, 50, 300), expected) << value;
    }
}

TEST_F(UdpWireTest, IdleConnectionPingsAndGivesUpAfterSixUnansweredPings) {
    // Six pings go out from 1500 to 9000 ms. The tick at 10500 ms finds all six unanswered and
    // ends the connection in place of a seventh ping, so 11000 ms is enough to see it.
    clock->Advance(11000);
    std::vector<std::int64_t> times;
    std::uint16_t lastId = 0;
    for (const auto& [time, bytes] : OfKind(0x0C)) {
        ASSERT_EQ(bytes.size(), 3U);
        const auto id = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
        // Nothing else is sent here, so the ids are 1 to 6 without a gap. A ping sent again with
        // its old id would break this check.
        EXPECT_EQ(id, lastId + 1) << "pings take their ids from the reliable counter";
        lastId = id;
        times.push_back(time);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{1500, 3000, 4500, 6000, 7500, 9000}));
    EXPECT_EQ(reasons, (std::vector<std::string>{"Sent 6 pings that remote has not responded to."}));
    EXPECT_EQ(connection->ActivePingCount(), 0U);
}

TEST_F(UdpWireTest, AnyAcknowledgementResetsTheUnansweredPings) {
    clock->Advance(4600);
    EXPECT_EQ(connection->PingsWithoutAnswer(), 3);
    connection->Deliver({0x0A, 0x00, 0x02, 0x00}); // the second ping
    EXPECT_EQ(connection->PingsWithoutAnswer(), 0);
    // The second ping left at 3000 ms and is answered at 4600 ms. That sample of 1600 ms gives
    // 1600 * 0.3 + 350 = 830.
    EXPECT_FLOAT_EQ(connection->AveragePingMs(), (4600 - 3000) * 0.3F + 500.0F * 0.7F);
    // Six more unanswered pings (6000 .. 13500); the give-up is the tick after them.
    clock->Advance(15000 - 4600 - 1);
    // The clock stands at 14999 ms, just before the tick that gives up; the 2 ms below take it
    // past 15000 ms.
    EXPECT_TRUE(reasons.empty());
    clock->Advance(2);
    EXPECT_EQ(reasons.size(), 1U);
}

TEST_F(UdpWireTest, PingsOlderThanTheDisconnectTimeOutAreDroppedAndNeverSampled) {
    clock->Advance(4600); // pings 1, 2, 3 at 1500, 3000, 4500
    connection->Deliver({0x0A, 0x00, 0x03, 0x00});
    EXPECT_FLOAT_EQ(connection->AveragePingMs(), 100 * 0.3F + 500.0F * 0.7F);
    EXPECT_EQ(connection->ActivePingCount(), 2U);
    clock->Advance(3000); // pings 4 and 5; by the second one ping 1 is 6000 ms old
    // Ping 3 was answered, and pings 4 and 5 left at 6000 and 7500 ms. The tick at 7500 ms drops
    // ping 1, so pings 2, 4 and 5 remain.
    EXPECT_EQ(connection->ActivePingCount(), 3U);
    clock->Advance(500);
    connection->Deliver({0x0A, 0x00, 0x02, 0x00}); // ping 2, answered 5100 ms late
    // A sample of 5100 ms would have raised the average to about 1796 ms. Ping 2 is still removed
    // from the list, which leaves pings 4 and 5.
    EXPECT_FLOAT_EQ(connection->AveragePingMs(), 100 * 0.3F + 500.0F * 0.7F);
    EXPECT_EQ(connection->ActivePingCount(), 2U);
    EXPECT_EQ(connection->FirstResendDelayMs(), 300);
}

TEST_F(UdpWireTest, AcknowledgementMaskLeavesExactlyTheUnmarkedIdsInFlight) {
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(SendReliable({static_cast<std::uint8_t>(i)}), SendErrors::None);
    }
    // Id 10, and by bits 0, 1, 4 and 6 the ids 9, 8, 5 and 3; ids 1, 2, 4, 6 and 7 stay out.
    connection->Deliver({0x0A, 0x00, 0x0A, 0b0101'0011});
    // Clears the ten first copies, so the reliable datagrams found after the advance are resends,
    // and their ids show which ones the mask left in flight.
    wire.clear();
    clock->Advance(400); // past the first resend delay of 300 ms
    std::vector<int> resent;
    for (const auto& [time, bytes] : OfKind(0x01)) {
        resent.push_back((bytes.at(1) << 8) | bytes.at(2));
    }
    std::sort(resent.begin(), resent.end());
    EXPECT_EQ(resent, (std::vector<int>{1, 2, 4, 6, 7}));
    EXPECT_EQ(connection->InFlightCount(), 5U);
}

TEST_F(UdpWireTest, InFlightDatagramsAreFoundAfterTheirRingGrowsAndShrinks) {
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(SendReliable({}), SendErrors::None);
    }
    for (int id = 1; id <= 300; ++id) {
        if (id != 5 && id != 200 && id != 299) {
            // Sent without a mask byte, so each acknowledgement settles one id. A mask from the
            // ids just after 5, 200 or 299 could settle those three as well.
            connection->Deliver(
                {0x0A, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)});
        }
    }
    EXPECT_EQ(connection->InFlightCount(), 3U);
    wire.clear();
    clock->Advance(400); // resend passes: the three are resent, and the ring gets smaller
    std::vector<int> resent;
    for (const auto& [time, bytes] : OfKind(0x01)) {
        resent.push_back((bytes.at(1) << 8) | bytes.at(2));
    }
    std::sort(resent.begin(), resent.end());
    EXPECT_EQ(resent, (std::vector<int>{5, 200, 299}));
    for (std::uint8_t low : {5, 200, 43}) { // 299 is 0x012B
        // The low byte 43 is 0x2B, so it gets the high byte 1 to make 299; the other two ids fit
        // in the low byte.
        connection->Deliver({0x0A, static_cast<std::uint8_t>(low == 43 ? 1 : 0), low});
    }
    EXPECT_EQ(connection->InFlightCount(), 0U);
    EXPECT_EQ(connection->PacketPoolInUse(), 0);
}

TEST_F(UdpWireTest, ReliableSendsPostponeTheNextPing) {
    clock->Advance(1000);
    ASSERT_EQ(SendReliable({}), SendErrors::None);
    connection->Deliver({0x0A, 0x00, 0x01, 0xFF});
    clock->Advance(2000);
    ASSERT_EQ(OfKind(0x0C).size(), 1U);
    // The send at 1000 ms restarts the interval of 1500 ms, so the ping that would have left at
    // 1500 ms moves to 2500 ms.
    EXPECT_EQ(OfKind(0x0C)[0].first, 2500);
}

TEST_F(UdpWireTest, ChangingTheKeepAliveIntervalRestartsTheTimer) {
    clock->Advance(1000);
    connection->SetKeepAliveInterval(500);
    clock->Advance(1200);
    std::vector<std::int64_t> times;
    for (const auto& [time, bytes] : OfKind(0x0C)) {
        times.push_back(time);
    }
    // Counted from the change at 1000 ms with the new interval of 500 ms. The next ping would be
    // at 2500 ms, after the clock stops at 2200 ms.
    EXPECT_EQ(times, (std::vector<std::int64_t>{1500, 2000}));
}

TEST_F(UdpWireTest, DisconnectSendsOneDatagramAndRaisesTheEventOnce) {
    connection->Disconnect("bye");
    connection->Disconnect("again");
    EXPECT_EQ(reasons, (std::vector<std::string>{"bye"}));
    ASSERT_EQ(OfKind(0x09).size(), 1U);
    EXPECT_EQ(OfKind(0x09)[0].second, Bytes{0x09});
    EXPECT_TRUE(connection->IsDisposed());
    EXPECT_EQ(connection->State(), TransportConnectionState::NotConnected);
}

TEST_F(UdpWireTest, PeerAnsweringTheDisconnectAtOnceDoesNotSwallowTheEvent) {
    // The answer disposes the connection on its way in, before this side has raised its event.
    connection->SetOutlet([this](const ByteArrayPtr& bytes, int length) {
        // Deliver is called from inside Disconnect's own write, on the same thread, so the
        // connection must allow that nested call. The reason stays the local one, and the remote
        // request does not raise a second event.
        if (length >= 1 && (*bytes)[0] == 0x09) {
            connection->Deliver({0x09});
        }
    });
    connection->Disconnect("leaving");
    EXPECT_EQ(reasons, (std::vector<std::string>{"leaving"}));
    EXPECT_TRUE(connection->IsDisposed());
}

TEST_F(UdpWireTest, DisconnectCarriesTheUnreliableWritersPayload) {
    MessageWriter* writer = MessageWriter::Get(SendOption::None);
    writer->Write(std::uint8_t{0xAB});
    writer->Write(std::uint8_t{0xCD});
    connection->Disconnect("with payload", writer);
    writer->Recycle();
    ASSERT_EQ(OfKind(0x09).size(), 1U);
    // The writer's own kind byte 0x00 is replaced by 0x09 and the payload follows it. The writer
    // still belongs to the caller, who recycles it above.
    EXPECT_EQ(OfKind(0x09)[0].second, (Bytes{0x09, 0xAB, 0xCD}));
}

TEST_F(UdpWireTest, ReliableDisconnectWriterIsRefusedAndTheConnectionStaysUp) {
    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
    writer->Write(std::uint8_t{1});
    try {
        // The writer must be refused before anything changes: no datagram, no event and the state
        // still Connected. The plain disconnect at the end shows that the failed call has not used
        // up the one event.
        connection->Disconnect("reliable", writer);
        ADD_FAILURE() << "a reliable disconnect writer was accepted";
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "Disconnect messages can only be unreliable.");
    }
    writer->Recycle();
    EXPECT_EQ(connection->State(), TransportConnectionState::Connected);
    EXPECT_FALSE(connection->IsDisposed());
    EXPECT_TRUE(OfKind(0x09).empty());
    connection->Disconnect("plain");
    EXPECT_EQ(reasons, (std::vector<std::string>{"plain"}));
}

TEST_F(UdpWireTest, RemoteDisconnectHandsThePayloadToTheHandlerAndAnswersOnce) {
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    connection->Deliver({0x09, 0xAB, 0xCD});
    EXPECT_EQ(reasons, (std::vector<std::string>{"The remote sent a disconnect request"}));
    ASSERT_TRUE(disconnectPayload.has_value());
    EXPECT_EQ(*disconnectPayload, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(OfKind(0x09).size(), 1U);
    // The handler copies the payload and does not recycle the message, so the connection has to
    // return the reader after the event has been raised.
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
    connection->Deliver({0x09});
    EXPECT_EQ(reasons.size(), 1U);
}

TEST_F(UdpWireTest, BareRemoteDisconnectHasNoMessage) {
    // Set beforehand so that the final check proves the handler ran and cleared it; an untouched
    // optional would be empty anyway.
    disconnectPayload = Bytes{0xEE};
    connection->Deliver({0x09});
    EXPECT_EQ(reasons, (std::vector<std::string>{"The remote sent a disconnect request"}));
    EXPECT_FALSE(disconnectPayload.has_value());
}

TEST_F(UdpWireTest, InternalDisconnectSendsTheHooksWriterAndRecyclesIt) {
    const int writersOut = MessageWriter::WriterPool().NumberInUse();
    std::optional<InternalErrors> seen;
    connection->SetInternalDisconnectHook([&seen](InternalErrors error) {
        seen = error;
        MessageWriter* writer = MessageWriter::Get(SendOption::None);
        writer->Write(std::uint8_t{0x42});
        // Ownership of the writer passes to the connection, which sends its payload after 0x09 and
        // recycles it; the pool count at the end checks that.
        return writer;
    });
    connection->DisconnectInternal(InternalErrors::PingsWithoutResponse, "gone");
    EXPECT_EQ(seen, InternalErrors::PingsWithoutResponse);
    ASSERT_EQ(OfKind(0x09).size(), 1U);
    EXPECT_EQ(OfKind(0x09)[0].second, (Bytes{0x09, 0x42}));
    EXPECT_EQ(reasons, (std::vector<std::string>{"gone"}));
    EXPECT_EQ(MessageWriter::WriterPool().NumberInUse(), writersOut);
}

TEST_F(UdpWireTest, InternalDisconnectWithAnUnsendableHookWriterStillEndsTheConnection) {
    const int writersOut = MessageWriter::WriterPool().NumberInUse();
    connection->SetInternalDisconnectHook([](InternalErrors) {
        // A reliable writer makes Disconnect throw, but an internal disconnect has no caller to
        // tell. The payload is dropped, a bare 0x09 goes out, the event is raised and the writer
        // is still recycled.
        MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
        writer->Write(std::uint8_t{0x42});
        return writer;
    });
    connection->DisconnectInternal(InternalErrors::ReliablePacketWithoutResponse, "lost");
    EXPECT_EQ(reasons, (std::vector<std::string>{"lost"}));
    EXPECT_TRUE(connection->IsDisposed());
    ASSERT_EQ(OfKind(0x09).size(), 1U);
    EXPECT_EQ(OfKind(0x09)[0].second, Bytes{0x09});
    EXPECT_EQ(MessageWriter::WriterPool().NumberInUse(), writersOut);
}

TEST_F(UdpWireTest, DisposeRecyclesEverythingInFlightAndRaisesNothing) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(SendReliable({}), SendErrors::None);
    }
    clock->Advance(1600); // past the first resends and the first ping
    connection->Dispose();
    EXPECT_EQ(connection->InFlightCount(), 0U);
    EXPECT_EQ(connection->PacketPoolInUse(), 0);
    EXPECT_EQ(connection->ActivePingCount(), 0U);
    EXPECT_TRUE(reasons.empty());
    // Counted after Dispose. Resends and pings were due many times in the 20 seconds that follow,
    // so one timer left running would add to the wire.
    const auto sentBefore = wire.size();
    clock->Advance(20000);
    EXPECT_EQ(wire.size(), sentBefore) << "a disposed connection kept sending";
}

TEST_F(UdpWireTest, WithoutDataHandlerReadersGoBackToThePool) {
    // Created directly because Make would add handlers and an outlet. With no data handler to
    // recycle the readers, the connection has to do it for reliable and unreliable datagrams
    // alike.
    connection = LinkedConnection::Create(clock, true, NullLogger::Instance());
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    for (std::uint16_t id = 1; id <= 20; ++id) {
        connection->Deliver(Reliable(id, {1, 2}));
        connection->Deliver({0x00, 0x05});
    }
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
}

TEST_F(UdpWireTest, ThrowingDataHandlerDoesNotStopLaterDeliveries) {
    connection = LinkedConnection::Create(clock, true, NullLogger::Instance());
    int calls = 0;
    connection->AddDataReceivedHandler([&calls](DataReceivedEventArgs e) {
        ++calls;
        // Recycled before the throw, since the handler owns the reader. The exception must not
        // come out of Deliver, or the test would end at the first datagram.
        e.Message->Recycle();
        throw std::runtime_error("handler failure");
    });
    connection->Deliver(Reliable(1));
    connection->Deliver(Reliable(2));
    connection->Deliver({0x00});
    EXPECT_EQ(calls, 3);
}

TEST_F(UdpWireTest, RemovedDisconnectHandlerIsNotCalled) {
    connection = LinkedConnection::Create(clock, true, NullLogger::Instance());
    int kept = 0;
    int removed = 0;
    connection->AddDisconnectedHandler(
        [&kept](TransportConnection*, const DisconnectedEventArgs&) { ++kept; });
    const int id = connection->AddDisconnectedHandler(
        [&removed](TransportConnection*, const DisconnectedEventArgs&) { ++removed; });
    // The id returned by AddDisconnectedHandler names the handler to remove; the one added before
    // it must stay.
    EXPECT_TRUE(connection->RemoveDisconnectedHandler(id));
    connection->Disconnect("x");
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(removed, 0);
}

TEST(AddressKeyTest, PacksTheAddressBytesLittleEndian) {
    auto clock = ManualScheduler::Create();
    auto connection = LinkedConnection::Create(clock, true, NullLogger::Instance());
    connection->SetEndPoint({asio::ip::make_address("10.1.2.3"), 23456});
    // The first address byte, 10, ends up lowest, and the port does not appear in the key.
    EXPECT_EQ(connection->AddressKey(), 0x0302010AULL);
    connection->SetEndPoint({asio::ip::make_address("fe80::1:2:3:4"), 23456});
    // An IPv6 key is made from the last eight address bytes, 00 01 00 02 00 03 00 04, with the
    // first of them lowest. The fe80 prefix is not in it, so addresses that differ just in the
    // first half share a key.
    EXPECT_EQ(connection->AddressKey(), 0x0400030002000100ULL);
}

} // namespace

namespace {

// What the data handler does with a new reliable datagram; the acknowledgement must be on the wire
// before it runs, whatever it does.
struct HandlerCase {
    const char* name;
    // Takes the base fixture because the test class below needs this type as its parameter and so
    // cannot be declared earlier; the handlers cast to the class that opens the members they use.
    std::function<void(UdpWireTest&, DataReceivedEventArgs&)> act;
    Bytes afterAck; // what the handler itself put on the wire, after the acknowledgement
};

class AckBeforeDeliveryTest : public UdpWireTest, public ::testing::WithParamInterface<HandlerCase> {
public:
    using UdpWireTest::SendReliable;
    // The case handlers are free lambdas outside the fixture, so they reach its protected members
    // through this and the using line above.
    std::shared_ptr<LinkedConnection>& Connection() { return connection; }
};

TEST_P(AckBeforeDeliveryTest, AcknowledgementLeavesBeforeTheHandlerRunsAndDuplicatesAreOnlyAcknowledged) {
    // Leaves out the recording handler, which would recycle each message; the handler added below
    // recycles it instead, and two owners would return one reader twice.
    Make(true, false);
    const Bytes ack{0x0A, 0x00, 0x01, 0xFE};
    std::vector<Bytes> wireWhenHandled;
    int calls = 0;
    // Copies the wire as it is when the handler starts. It must hold the acknowledgement and
    // nothing else, before the case's own action can add to it.
    connection->AddDataReceivedHandler([&](DataReceivedEventArgs e) {
        ++calls;
        for (const auto& entry : wire) {
            wireWhenHandled.push_back(entry.second);
        }
        // Recycled before the case acts, so the reader is returned even when the action throws.
        e.Message->Recycle();
        GetParam().act(*this, e);
    });
    connection->Deliver(Reliable(1, {0x01, 0x00, 0x09, 0x2A}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(wireWhenHandled, std::vector<Bytes>{ack});
    ASSERT_GE(wire.size(), 1U);
    EXPECT_EQ(wire[0].second, ack);
    if (GetParam().afterAck.empty()) {
        EXPECT_EQ(wire.size(), 1U);
    } else {
        ASSERT_EQ(wire.size(), 2U);
        EXPECT_EQ(wire[1].second, GetParam().afterAck);
    }

    // A copy of the same datagram: acknowledged again (while the connection is up), never delivered.
    wire.clear();
    connection->Deliver(Reliable(1, {0x01, 0x00, 0x09, 0x2A}));
    EXPECT_EQ(calls, 1);
    // The handler that disconnects has closed the connection by now, so no second acknowledgement
    // is required. The copy still counts as received below.
    if (!connection->IsDisposed()) {
        ASSERT_EQ(wire.size(), 1U);
        EXPECT_EQ(wire[0].second, ack);
    }
    EXPECT_EQ(connection->Statistics().ReliableMessagesReceived(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, AckBeforeDeliveryTest,
    ::testing::Values(
        HandlerCase{"answers",
                    [](UdpWireTest& test, DataReceivedEventArgs&) {
                        // The answer leaves with id 1, the same number as the received datagram,
                        // because ids sent and ids received are counted separately.
                        static_cast<AckBeforeDeliveryTest&>(test).SendReliable({0x55});
                    },
                    Bytes{0x01, 0x00, 0x01, 0x55}},
        HandlerCase{"throws",
                    [](UdpWireTest&, DataReceivedEventArgs&) { throw std::runtime_error("handler failure"); },
                    Bytes{}},
        HandlerCase{"kicks",
                    [](UdpWireTest& test, DataReceivedEventArgs&) {
                        static_cast<AckBeforeDeliveryTest&>(test).Connection()->Disconnect("kicked");
                    },
                    Bytes{0x09}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UdpWireTest, DataIsStillDeliveredWhenItsAcknowledgementCannotBeSent) {
    // The id is recorded before the acknowledgement goes out, so the peer's resend would only be a
    // duplicate: losing the data here would lose it for good.
    connection->SetOutlet([](const ByteArrayPtr& bytes, int) {
        if ((*bytes)[0] == 0x0A) {
            throw std::runtime_error("no route");
        }
    });
    // The failed write must not be hidden: the data is delivered first, and then the exception
    // still reaches the caller of Deliver.
    EXPECT_THROW(connection->Deliver(Reliable(1, {0x42})), std::runtime_error);
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(delivered[0].second, Bytes{0x42});
    EXPECT_EQ(connection->Statistics().ReliableMessagesReceived(), 1);
    // Takes the throwing outlet away, so that disposing the connection afterwards cannot run into
    // it.
    connection->SetOutlet({});
}

TEST_F(UdpWireTest, ResendAfterTheSocketSideClosedEndsTheConnectionOnce) {
    std::vector<InternalErrors> kinds;
    connection->SetInternalDisconnectHook([&kinds](InternalErrors error) -> MessageWriter* {
        // Returning null means that the hook has no writer to send; the recorded kinds show that
        // it was asked exactly once.
        kinds.push_back(error);
        return nullptr;
    });
    int writes = 0;
    connection->SetOutlet([&writes](const ByteArrayPtr&, int) {
        // The first send passes and later writes throw, so the resend at 300 ms is the first to
        // find the socket side closed.
        if (++writes > 1) {
            throw ConnectionClosedError();
        }
    });
    ASSERT_EQ(SendReliable({0x01}), SendErrors::None);
    clock->Advance(300);
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"Could not resend data as connection is no longer connected"}));
    EXPECT_EQ(kinds, std::vector<InternalErrors>{InternalErrors::ConnectionDisconnected});
    EXPECT_TRUE(connection->IsDisposed());
    // A resend is counted once its write has succeeded, so the failed one leaves the count at 0.
    EXPECT_EQ(connection->Statistics().ResentPackets(), 0);
    clock->Advance(6000);
    EXPECT_EQ(reasons.size(), 1U);
    EXPECT_EQ(connection->PacketPoolInUse(), 0);
}

struct SendFailureCase {
    const char* name;
    SendOption option;
    bool closed; // the socket side is closed, rather than failing some other way
    SendErrors result;
    // A closed socket side is an expected end and gives Disconnected without a log line. Any other
    // exception gives Unknown and one error line with the exception's text.
    std::vector<std::string> errors;
};

class SendFailureTest : public UdpWireTest, public ::testing::WithParamInterface<SendFailureCase> {};

TEST_P(SendFailureTest, FailureOfTheSocketSideIsReportedByTheResult) {
    ErrorLog log;
    Make(true, true, log);
    const bool closed = GetParam().closed;
    connection->SetOutlet([closed](const ByteArrayPtr&, int) {
        if (closed) {
            throw ConnectionClosedError();
        }
        throw std::runtime_error("socket broke");
    });
    MessageWriter* writer = MessageWriter::Get(GetParam().option);
    writer->Write(std::uint8_t{7});
    EXPECT_EQ(connection->Send(*writer), GetParam().result);
    writer->Recycle();
    EXPECT_EQ(log.errors, GetParam().errors);
    // A failed send is reported by its result alone: it does not end the connection or raise the
    // disconnect event.
    EXPECT_TRUE(reasons.empty());
    connection->SetOutlet({});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendFailureTest,
    ::testing::Values(
        SendFailureCase{"reliable_error",
                        SendOption::Reliable,
                        false,
                        SendErrors::Unknown,
                        {"Unknown exception while sending: socket broke"}},
        SendFailureCase{"unreliable_error",
                        SendOption::None,
                        false,
                        SendErrors::Unknown,
                        {"Unknown exception while sending: socket broke"}},
        SendFailureCase{"reliable_closed", SendOption::Reliable, true, SendErrors::Disconnected, {}},
        SendFailureCase{"unreliable_closed", SendOption::None, true, SendErrors::Disconnected, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reliable sends, each acknowledged at once; the keep-alive counts from the last of them.
struct KeepAliveCase {
    const char* name;
    // Times in ascending order, since the clock moves forward by the difference to each one.
    std::vector<std::int64_t> sends;
    std::int64_t until;
    std::vector<std::int64_t> pings;
};

class KeepAliveAfterSendsTest : public UdpWireTest, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(KeepAliveAfterSendsTest, FirstPingIsOneIntervalAfterTheLastReliableSend) {
    std::uint16_t id = 0;
    for (const std::int64_t at : GetParam().sends) {
        clock->Advance(at - clock->NowMs());
        ASSERT_EQ(SendReliable({}), SendErrors::None);
        ++id;
        // The id can be counted here because no ping comes between the sends: the gaps are shorter
        // than the 1500 ms interval, so no ping takes an id.
        connection->Deliver({0x0A, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0xFF});
    }
    clock->Advance(GetParam().until - clock->NowMs());
    std::vector<std::int64_t> times;
    for (const auto& [time, bytes] : OfKind(0x0C)) {
        times.push_back(time);
    }
    EXPECT_EQ(times, GetParam().pings);
    EXPECT_TRUE(reasons.empty());
}

// Pings follow the last send at steps of 1500 ms: after 1800 they come at 3300 and 4800, and after
// 5000 at 6500 and 8000. Earlier sends leave no ping of their own, such as one at 2500 for the
// send at 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAliveAfterSendsTest,
    ::testing::Values(
        KeepAliveCase{"bursts_within_one_interval", {1000, 1400, 1800}, 5000, {3300, 4800}},
        KeepAliveCase{"every_second_for_five_seconds", {1000, 2000, 3000, 4000, 5000}, 8100, {6500, 8000}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
