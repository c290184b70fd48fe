/*
 * Tests a UDP announcement listener and sender over real sockets. An announcement is the two bytes
 * 04 02 followed by its text. The loopback tests send hand-made datagrams from raw sockets, then
 * send a marker text and gather the listener's packets until the marker turns up. The namespace
 * tests create their sockets inside a network namespace and skip themselves where none can be
 * made. A socket keeps the namespace it was made in, so the two-host tests go on using theirs from
 * the ordinary test thread.
 */
#include "secure_transport/lan/broadcast_listener.h"
#include "secure_transport/lan/broadcast_sender.h"
#include "tests/secure_transport/lan_namespace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace secure_transport {
namespace {

using namespace std::chrono_literals;
using testing::NamespaceSupportProblem;
using testing::TestNamespace;

using Bytes = std::vector<std::uint8_t>;

// Frames a text as a datagram: "abc" becomes 04 02 61 62 63, and an empty text leaves the two
// header bytes alone.
Bytes Announcement(const std::string& text) {
    Bytes bytes(text.size() + 2);
    bytes[0] = 0x04;
    bytes[1] = 0x02;
    std::copy(text.begin(), text.end(), bytes.begin() + 2);
    return bytes;
}

// A plain UDP socket bound to the loopback address: one distinct sender, or a raw receiver.
class RawSocket {
public:
    explicit RawSocket(std::uint16_t port = 0, bool loopback = true) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("raw socket");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RawSocket() { close(fd_); }
    std::uint16_t Port() const { return port_; }

    // The fatal assertion needs a function returning void, and a failure leaves only this method:
    // the calling test runs on, marked as failed.
    void SendTo(std::uint16_t port, const Bytes& bytes) const {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(port);
        ASSERT_EQ(
            sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target),
            static_cast<ssize_t>(bytes.size()));
    }

    // The next datagram and its source address, or none within `wait`.
    std::optional<std::pair<Bytes, std::string>> Receive(std::chrono::milliseconds wait) const {
        pollfd ready{fd_, POLLIN, 0};
        // A timeout gives 0 and an error a negative value; both count as no datagram.
        if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
            return std::nullopt;
        }
        Bytes buffer(2048);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n =
            recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return std::nullopt;
        }
        // A datagram without payload has n = 0 and comes back as an empty vector, which stays
        // distinct from nullopt.
        buffer.resize(static_cast<std::size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        return std::make_pair(buffer, std::string(text));
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Bytes waiting in the receive queue of the UDP socket bound to `port`, in this thread's namespace.
long QueuedBytes(std::uint16_t port) {
    // The path goes through thread-self because /proc/self/net shows the namespace of the main
    // thread, which can differ from that of the calling one.
    std::ifstream table("/proc/thread-self/net/udp");
    std::string line;
    // The table writes ports as four upper-case hex digits, so 47777 is looked for as ":BAA1".
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() > 5 && local.ends_with(wanted)) {
            // The fifth column is the send and receive queues in hex, split by a colon:
            // "00000000:00000300" gives 768. Callers only ask whether the value is above zero.
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    // With no such socket the -1 also ends the callers' "greater than zero" loops at once.
    return -1;
}

// Sends a marker after everything else and collects what the listener heard until the marker shows.
// Packets are first drained only once the listener has read its whole queue: everything but the
// marker has then been handled, so no drain splits a pair that deduplication should merge.
std::vector<BroadcastPacket> Collect(BroadcastListener& listener) {
    // The marker comes from a socket of its own, so it counts as a further sender. No test may
    // announce the text "marker" itself, since that would end the collection early.
    RawSocket marker;
    marker.SendTo(listener.LocalPort(), Announcement("marker"));
    // One deadline covers both loops: time spent waiting for the queue to empty is taken from the
    // time left for the marker.
    auto giveUp = std::chrono::steady_clock::now() + 3s;
    while (QueuedBytes(listener.LocalPort()) > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    std::vector<BroadcastPacket> heard;
    while (std::chrono::steady_clock::now() < giveUp) {
        // An emptied queue does not prove that the last datagram read, the marker, has been
        // handled yet. A drain without it is therefore kept and the listener is asked again.
        for (BroadcastPacket& packet : listener.GetPackets()) {
            if (packet.Data == "marker") {
                return heard;
            }
            heard.push_back(std::move(packet));
        }
        std::this_thread::sleep_for(1ms);
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the partial result handed back.
    ADD_FAILURE() << "the listener never handled the marker";
    return heard;
}

// Four datagrams must give three packets. The repeated "lobby one" from the first sender merges,
// while the same text from the second stays separate because the sender is part of what identifies
// a packet. The merged packet keeps its first place in the order but takes the later time.
TEST(LanBroadcastListener, KeepsEachTextOncePerSenderWithItsLastReceipt) {
    BroadcastListener listener(0);
    listener.StartListen();
    RawSocket first;
    RawSocket second;
    first.SendTo(listener.LocalPort(), Announcement("lobby one"));
    while (QueuedBytes(listener.LocalPort()) > 0) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(20ms); // lets the first receipt be stamped before the mark below
    // The first receipt lies before this moment and the second after it, so a time that was not
    // refreshed fails the comparison below. It is read from the system clock to be comparable with
    // ReceiveTime.
    auto betweenReceipts = std::chrono::system_clock::now();
    first.SendTo(listener.LocalPort(), Announcement("lobby one"));
    second.SendTo(listener.LocalPort(), Announcement("lobby one"));
    first.SendTo(listener.LocalPort(), Announcement("lobby two"));

    std::vector<BroadcastPacket> packets = Collect(listener);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].Data, "lobby one");
    EXPECT_EQ(packets[0].Sender.port(), first.Port());
    EXPECT_GE(packets[0].ReceiveTime, betweenReceipts) << "the second receipt did not refresh the time";
    EXPECT_EQ(packets[1].Data, "lobby one");
    EXPECT_EQ(packets[1].Sender.port(), second.Port());
    EXPECT_EQ(packets[2].Data, "lobby two");
    EXPECT_EQ(packets[2].Sender.port(), first.Port());
    EXPECT_EQ(packets[2].GetAddress(), "127.0.0.1");
    EXPECT_TRUE(listener.GetPackets().empty()) << "packets are handed out once";
}

// The host and strangers 0 to 6 fill the eight places. Stranger 7 then pushes out stranger 0, not
// the host, whose repeats keep it recently heard. After the loop the host and strangers 13 to 19
// remain, and the marker pushes out 13. The host still comes first, as a repeat does not move it.
TEST(LanBroadcastListener, KeepsABoundedNumberAndPushesOutTheOneHeardLongestAgo) {
    // Room for eight: a host that keeps announcing stays, strangers' texts come and go.
    BroadcastListener listener(0, {}, 8);
    listener.StartListen();
    RawSocket host;
    RawSocket stranger;
    host.SendTo(listener.LocalPort(), Announcement("host"));
    for (int i = 0; i < 20; ++i) {
        stranger.SendTo(listener.LocalPort(), Announcement("stranger " + std::to_string(i)));
        host.SendTo(listener.LocalPort(), Announcement("host"));
    }
    // The marker takes the eighth place: the host and the six strangers heard last remain, in the
    // order they were first heard.
    std::vector<BroadcastPacket> packets = Collect(listener);
    std::vector<std::string> texts;
    for (const auto& packet : packets) {
        texts.push_back(packet.Data);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"host", "stranger 14", "stranger 15", "stranger 16",
                                               "stranger 17", "stranger 18", "stranger 19"}));
}

// Only the last two datagrams count as announcements. Those before them have a wrong or swapped
// header, a header without text, less than a header, nothing at all, or too many bytes. With the
// good ones sent last, the test also shows that the bad ones did not stop the listener.
TEST(LanBroadcastListener, IgnoresWhatIsNoWholeAnnouncementAndListensOn) {
    BroadcastListener listener(0);
    listener.StartListen();
    RawSocket sender;
    // With the header these make 1500 and 1024 bytes: the first must be dropped whole, not cut
    // short, and the second must arrive complete.
    Bytes oversized = Announcement(std::string(1498, 'x'));
    Bytes fullBuffer = Announcement(std::string(1022, 'y'));
    for (const Bytes& datagram : {Bytes{0x04, 0x03, 0x61}, Bytes{0x04, 0x02}, Bytes{0x04}, Bytes{}, oversized,
                                  Bytes{0x02, 0x04, 0x61}, fullBuffer, Bytes{0x04, 0x02, 0xff}}) {
        sender.SendTo(listener.LocalPort(), datagram);
    }
    std::vector<BroadcastPacket> packets = Collect(listener);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].Data, std::string(1022, 'y'));
    EXPECT_EQ(packets[1].Data, "\xEF\xBF\xBD") << "ill-formed UTF-8 becomes U+FFFD";
    EXPECT_TRUE(listener.Running());
}

// The port is held from construction on, before StartListen, which is why a second listener on it
// already fails in its constructor. The last check runs while the disposed listener still exists,
// so it is Dispose and not the destructor that has to release the port.
TEST(LanBroadcastListener, BindErrorRaisesAndDisposeFreesThePort) {
    auto listener = std::make_unique<BroadcastListener>(0);
    std::uint16_t port = listener->LocalPort();
    EXPECT_THROW(BroadcastListener second(port), std::system_error);
    listener->StartListen();
    EXPECT_TRUE(listener->Running());
    listener->Dispose();
    EXPECT_FALSE(listener->Running());
    listener->StartListen();
    EXPECT_FALSE(listener->Running()) << "a disposed listener does not start again";
    EXPECT_NO_THROW(BroadcastListener again(port));
}

// Gives each test two fresh namespaces joined by one link. They outlive the sockets in the test
// body, whose locals are destroyed before the fixture is.
class LanBroadcastBetweenNamespaces : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so the bodies can use both pointers
        // unchecked.
        if (std::string problem = NamespaceSupportProblem(); !problem.empty()) {
            GTEST_SKIP() << problem;
        }
        sender_ = std::make_unique<TestNamespace>("lansend");
        receiver_ = std::make_unique<TestNamespace>("lanrecv");
        testing::Link(*sender_, "lan0", "10.200.0.1/24", *receiver_, "lan0", "10.200.0.2/24");
        // The limited broadcast needs a route; this one only leads to the receiving namespace.
        ASSERT_EQ(
            testing::RunProgram({"ip", "-n", sender_->Name(), "route", "add", "default", "dev", "lan0"}), 0);
    }

    std::unique_ptr<TestNamespace> sender_;
    std::unique_ptr<TestNamespace> receiver_;
};

TEST_F(LanBroadcastBetweenNamespaces, SenderPutsTheAnnouncementBytesOnTheWire) {
    constexpr std::uint16_t kPort = 47777;
    std::unique_ptr<RawSocket> wire;
    // Bound to every address, because the datagram is addressed to the broadcast address.
    receiver_->Enter([&] { wire = std::make_unique<RawSocket>(kPort, false); });
    std::unique_ptr<BroadcastSender> sender;
    std::vector<std::string> logged;
    sender_->Enter([&] {
        sender = std::make_unique<BroadcastSender>(kPort,
                                                   [&](const std::string& line) { logged.push_back(line); });
    });

    sender->Broadcast(); // nothing set yet: nothing is sent
    sender->SetData("abc");
    sender->Broadcast();
    // Had the first Broadcast sent anything, it would be queued ahead of "abc" and be read here
    // instead.
    auto datagram = wire->Receive(2000ms);
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->first, (Bytes{0x04, 0x02, 0x61, 0x62, 0x63}));
    EXPECT_EQ(datagram->second, "10.200.0.1");

    // An empty text differs from no text: it is sent as a bare header, which the listener for its
    // part ignores.
    sender->SetData("");
    sender->Broadcast();
    datagram = wire->Receive(2000ms);
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->first, (Bytes{0x04, 0x02}));
    EXPECT_FALSE(wire->Receive(50ms).has_value());
    EXPECT_TRUE(logged.empty());
}

TEST_F(LanBroadcastBetweenNamespaces, ListenerHearsTheOtherHost) {
    std::unique_ptr<BroadcastListener> listener;
    receiver_->Enter([&] { listener = std::make_unique<BroadcastListener>(0); });
    listener->StartListen();
    std::unique_ptr<BroadcastSender> sender;
    sender_->Enter([&] { sender = std::make_unique<BroadcastSender>(listener->LocalPort()); });
    sender->SetData("Prison lobby 7");
    std::vector<BroadcastPacket> packets;
    // Broadcasting repeats every 20 ms until a drain brings something or three seconds pass.
    // Several copies may arrive before one drain, so the single packet expected below also relies
    // on their being merged.
    for (auto giveUp = std::chrono::steady_clock::now() + 3s;
         packets.empty() && std::chrono::steady_clock::now() < giveUp;) {
        sender->Broadcast();
        std::this_thread::sleep_for(20ms);
        packets = listener->GetPackets();
    }
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].Data, "Prison lobby 7");
    EXPECT_EQ(packets[0].GetAddress(), "10.200.0.1");
}

TEST(LanBroadcastSender, SendErrorsGoToTheLogger) {
    if (std::string problem = NamespaceSupportProblem(); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    TestNamespace isolated("lanlo"); // only lo: the limited broadcast has no route
    // The lock allows for the logger running on another thread. The checks below need none: the
    // sender is destroyed inside Enter, which has joined its thread by then.
    std::mutex mutex;
    std::vector<std::string> logged;
    isolated.Enter([&] {
        BroadcastSender sender(47778, [&](const std::string& line) {
            std::lock_guard lock(mutex);
            logged.push_back(line);
        });
        sender.SetData("abc");
        sender.Broadcast();
    });
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], ::testing::StartsWith("BroadcastListener: "));
    EXPECT_THAT(logged[0], ::testing::HasSubstr("unreachable"));
}

} // namespace
} // namespace secure_transport
