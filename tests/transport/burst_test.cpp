// A burst of reliable messages far larger than the 16-bit id space, sent all at once from a client to a
// listener of either kind on 127.0.0.1 and echoed back: every message must arrive exactly once each
// way. Without a bound on the datagrams in flight, ids come round again while their first use is
// still unacknowledged and the receiver takes a resend for a new message.
#include "tests/support/network_thread_guard.h"
#include "tests/transport/loopback_listener.h"
#include "transport/client_socket_connection.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/udp_client_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace transport;
using Clock = std::chrono::steady_clock;

constexpr int BurstMessages = 200'000;
// The burst overruns the receiving sockets now and then, and on a loaded machine (or under a
// sanitizer) a datagram may be lost several times over; the default 5 s reliable time-out would then
// end the connection by its own rule, which is not what this checks.
constexpr int PatientTimeoutMs = 60'000;

// How often each sequence number arrived; shared by several handler threads.
class Tally {
public:
    explicit Tally(int count) : seen_(static_cast<std::size_t>(count), 0) {}

    // Takes one message: a 4-byte sequence number as its whole payload.
    void Take(std::span<const std::uint8_t> payload) {
        std::lock_guard lock(mutex_);
        if (payload.size() != 4) {
            ++malformed_;
            return;
        }
        const std::uint32_t sequence =
            payload[0] | payload[1] << 8 | payload[2] << 16 | static_cast<std::uint32_t>(payload[3]) << 24;
        if (sequence >= seen_.size()) {
            ++malformed_;
            return;
        }
        if (seen_[sequence]++ == 0) {
            ++distinct_;
        } else {
            ++repeated_;
        }
    }
    int Distinct() const {
        std::lock_guard lock(mutex_);
        return distinct_;
    }
    // Every number exactly once, or the first faults found.
    std::string Faults() const {
        std::lock_guard lock(mutex_);
        std::string faults;
        int listed = 0;
        for (std::size_t i = 0; i < seen_.size() && listed < 5; ++i) {
            if (seen_[i] != 1) {
                faults += " #" + std::to_string(i) + " x" + std::to_string(seen_[i]);
                ++listed;
            }
        }
        if (malformed_ > 0 || repeated_ > 0) {
            faults +=
                " (" + std::to_string(repeated_) + " repeated, " + std::to_string(malformed_) + " malformed)";
        }
        return faults;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> seen_;
    int distinct_ = 0;
    int repeated_ = 0;
    int malformed_ = 0;
};

SendErrors SendSequence(TransportConnection& connection, std::uint32_t sequence) {
    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(sequence), static_cast<std::uint8_t>(sequence >> 8),
        static_cast<std::uint8_t>(sequence >> 16), static_cast<std::uint8_t>(sequence >> 24)};
    writer->Write(std::span<const std::uint8_t>(bytes));
    const SendErrors result = connection.Send(*writer);
    writer->Recycle();
    return result;
}

// Waits while `count()` keeps moving toward `target`; fails only after a minute without progress.
bool ProgressesTo(const std::function<int()>& count, int target) {
    int last = -1;
    auto lastMove = Clock::now();
    for (;;) {
        const int now = count();
        if (now >= target) {
            return true;
        }
        if (now != last) {
            last = now;
            lastMove = Clock::now();
        } else if (Clock::now() - lastMove > std::chrono::minutes(1)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

using transport_test::ListenerKind;

class BurstTest : public ::testing::TestWithParam<ListenerKind> {
protected:
    void SetUp() override {
        auto made = transport_test::MakeLoopbackListener(GetParam(), thread);
        listener = made.listener;
        localEndPoint = made.localEndPoint;
        listener->AddNewConnectionHandler([this](const NewConnectionEventArgs& e) {
            e.Connection->DisconnectTimeoutMs = PatientTimeoutMs;
            std::weak_ptr<UdpConnection> weak = e.Connection;
            e.Connection->AddDataReceivedHandler([this, weak](DataReceivedEventArgs args) {
                const auto payload = args.Message->Payload();
                serverTally.Take(payload);
                if (auto connection = weak.lock()) {
                    MessageWriter* writer = MessageWriter::Get(args.Option);
                    writer->Write(payload);
                    connection->Send(*writer);
                    writer->Recycle();
                }
                args.Message->Recycle();
            });
            e.Connection->AddDisconnectedHandler(
                [this](TransportConnection*, const DisconnectedEventArgs& d) {
                    std::lock_guard lock(mutex);
                    ended.push_back("server: " + d.Reason);
                });
        });
        listener->Start();
        client = UdpClientConnection::Create(NullLogger::Instance(), localEndPoint(), IPMode::IPv4, thread);
        client->AddDataReceivedHandler([this](DataReceivedEventArgs args) {
            clientTally.Take(args.Message->Payload());
            args.Message->Recycle();
        });
        client->AddDisconnectedHandler([this](TransportConnection*, const DisconnectedEventArgs& d) {
            std::lock_guard lock(mutex);
            ended.push_back("client: " + d.Reason);
        });
        client->DisconnectTimeoutMs = PatientTimeoutMs;
        client->Connect({}, 5000);
    }
    void TearDown() override {
        client->Dispose();
        listener->Dispose();
    }

    std::string Ended() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const auto& reason : ended) {
            text += reason + "; ";
        }
        return text;
    }

    std::shared_ptr<NetworkThread> thread = NetworkThread::Create();
    test_support::StopAtEnd stop{thread};
    std::shared_ptr<ConnectionListener> listener;
    std::function<asio::ip::udp::endpoint()> localEndPoint;
    std::shared_ptr<UdpClientConnection> client;
    Tally serverTally{BurstMessages};
    Tally clientTally{BurstMessages};
    std::mutex mutex;
    std::vector<std::string> ended;
};

TEST_P(BurstTest, EveryMessageOfABurstArrivesExactlyOnceEachWay) {
    ASSERT_EQ(client->State(), TransportConnectionState::Connected);
    for (int i = 0; i < BurstMessages; ++i) {
        ASSERT_EQ(SendSequence(*client, static_cast<std::uint32_t>(i)), SendErrors::None) << i;
    }
    EXPECT_TRUE(ProgressesTo([this] { return serverTally.Distinct(); }, BurstMessages))
        << serverTally.Distinct() << " reached the server; " << Ended();
    EXPECT_TRUE(ProgressesTo([this] { return clientTally.Distinct(); }, BurstMessages))
        << clientTally.Distinct() << " came back; " << Ended();
    // Late copies would arrive right behind the last new one; the in-flight sets say they are done.
    EXPECT_TRUE(ProgressesTo([this] { return client->InFlightCount() == 0 ? 1 : 0; }, 1));
    EXPECT_EQ(serverTally.Faults(), "");
    EXPECT_EQ(clientTally.Faults(), "");
    EXPECT_EQ(Ended(), "");
}

INSTANTIATE_TEST_SUITE_P(Listeners, BurstTest,
                         ::testing::Values(ListenerKind::Asynchronous, ListenerKind::Threaded),
                         [](const auto& info) {
                             return std::string(info.param == ListenerKind::Asynchronous ? "asynchronous"
                                                                                         : "threaded");
                         });

} // namespace
