/*
 * Checks the counters kept for a connection and for a listener. Messages and datagrams are logged
 * through separate calls, and the tests pin down which call moves which total, that byte totals
 * outgrow 32 bits, and that updates from several threads all count.
 */
#include "transport/connection_statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace transport {
namespace {

TEST(ConnectionStatisticsTest, DatagramsAboveTheThreshold) {
    ConnectionStatistics stats;
    EXPECT_EQ(stats.SizeThreshold(), 1200);
    // The threshold is exclusive: 1300 counts as above 1200, while 1200 itself does not.
    stats.LogDatagramSent(1300);
    stats.LogDatagramSent(1200);
    stats.LogDatagramSent(600);
    EXPECT_EQ(stats.DatagramsAboveThreshold(), 1);
    // A new threshold applies to later datagrams only. The count goes from 1 to 2 with the next
    // 600; the 1200 and 600 logged before are not judged again.
    stats.SetSizeThreshold(576);
    stats.LogDatagramSent(600);
    EXPECT_EQ(stats.DatagramsAboveThreshold(), 2);
    EXPECT_EQ(stats.DatagramsSent(), 4);
    EXPECT_EQ(stats.TotalBytesSent(), 1300 + 1200 + 600 + 600);
}

TEST(ConnectionStatisticsTest, SendAndReceiveCountersAreSeparate) {
    ConnectionStatistics stats;
    stats.LogReliableSent(7);
    stats.LogUnreliableSent(9);
    stats.LogReliableSent(0);
    // The first number is the payload and the second goes into the byte total: data is 5 + 0 + 3 =
    // 8, the total 8 + 4 + 4 + 3 = 19. The hello or ping adds to the total but not to the data.
    stats.LogReliableReceived(5, 8);
    stats.LogReliableReceived(0, 4);
    stats.LogUnreliableReceived(3, 4);
    stats.LogHelloOrPingReceived(3);
    stats.LogPacketResent();

    EXPECT_EQ(stats.ReliableMessagesSent(), 2);
    EXPECT_EQ(stats.UnreliableMessagesSent(), 1);
    EXPECT_EQ(stats.DataBytesSent(), 16);
    // Logging a message as sent adds to the data bytes only; the sent byte total and datagram
    // count move with LogDatagramSent.
    EXPECT_EQ(stats.TotalBytesSent(), 0);
    EXPECT_EQ(stats.ReliableMessagesReceived(), 2);
    EXPECT_EQ(stats.UnreliableMessagesReceived(), 1);
    EXPECT_EQ(stats.HellosAndPingsReceived(), 1);
    EXPECT_EQ(stats.DataBytesReceived(), 8);
    EXPECT_EQ(stats.TotalBytesReceived(), 8 + 4 + 4 + 3);
    EXPECT_EQ(stats.ResentPackets(), 1);
    EXPECT_EQ(stats.DatagramsSent(), 0);
    // Nothing in this transport fragments, so the further counters stay at 0 whatever is logged.
    EXPECT_EQ(stats.FurtherSendCounters(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(stats.FurtherReceiveCounters(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(stats.FragmentedMessagesSent() + stats.FragmentedMessagesReceived(), 0);
}

TEST(ConnectionStatisticsTest, ByteTotalsPass32Bits) {
    ConnectionStatistics stats;
    for (int i = 0; i < 3; ++i) {
        // Three rounds reach 3,000,000,000, past 2,147,483,647, the largest signed 32-bit value,
        // though each single length still fits an int.
        stats.LogDatagramSent(1'000'000'000);
        stats.LogUnreliableReceived(1'000'000'000, 1'000'000'000);
    }
    EXPECT_EQ(stats.TotalBytesSent(), 3'000'000'000LL);
    EXPECT_EQ(stats.DataBytesReceived(), 3'000'000'000LL);
}

TEST(ConnectionStatisticsTest, ConcurrentUpdatesAreNotLost) {
    ConnectionStatistics stats;
    ListenerStatistics listener;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads use both objects by reference, which holds because they are joined before
        // the objects go out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                stats.LogDatagramSent(10);
                stats.LogReliableReceived(1, 4);
                listener.AddBytesSent(3);
                listener.LogReceiveQueueOverflow();
            }
        });
    }
    // Joining comes before the reads so that the totals are final: 4 threads of 10,000 rounds give
    // 40,000 calls to each method.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(stats.DatagramsSent(), 40000);
    EXPECT_EQ(stats.TotalBytesSent(), 400000);
    EXPECT_EQ(stats.ReliableMessagesReceived(), 40000);
    EXPECT_EQ(stats.TotalBytesReceived(), 160000);
    EXPECT_EQ(listener.BytesSent(), 120000);
    EXPECT_EQ(listener.ReceiveQueueOverflows(), 40000);
}

} // namespace
} // namespace transport
