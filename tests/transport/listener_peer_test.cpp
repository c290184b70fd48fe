// The threaded listener against raw sockets playing its peers: a peer that says hello again from the
// same port while its old session is still ending, a new peer whose handler is slow while an
// established one keeps talking, a hello followed at once by a disconnect, connected peers served
// before newcomers, and floods beside an established client.
#include "tests/support/network_thread_guard.h"
#include "transport/connection_map.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/threaded_listener.h"
#include "transport/udp_client_connection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace transport;
using Bytes = std::vector<std::uint8_t>;
using test_support::StopAtEnd;

const asio::ip::udp::endpoint Loopback(asio::ip::make_address("127.0.0.1"), 0);
// Bounds only a failing wait.
constexpr auto Patience = std::chrono::minutes(1);

// A loopback socket that sends exact bytes and reads what comes back.
class PeerSocket {
public:
    explicit PeerSocket(asio::io_context& context) : socket_(context, Loopback) {}
    void Send(const Bytes& datagram, const asio::ip::udp::endpoint& to) {
        socket_.send_to(asio::buffer(datagram), to);
    }
    // The next datagram, or nothing once `Patience` has passed without one.
    std::optional<Bytes> Receive() {
        pollfd readable{socket_.native_handle(), POLLIN, 0};
        const int timeout = static_cast<int>(std::chrono::milliseconds(Patience).count());
        if (::poll(&readable, 1, timeout) <= 0) {
            return std::nullopt;
        }
        Bytes buffer(65536);
        const std::size_t n = socket_.receive(asio::buffer(buffer));
        buffer.resize(n);
        return buffer;
    }
    // Reads until the acknowledgement of `id`; every datagram before it goes to `seen`.
    bool ReceiveAckOf(std::uint16_t id, std::vector<Bytes>* seen = nullptr) {
        while (auto datagram = Receive()) {
            if (datagram->size() >= 3 && (*datagram)[0] == 0x0A && (*datagram)[1] == id >> 8 &&
                (*datagram)[2] == (id & 0xFF)) {
                return true;
            }
            if (seen != nullptr) {
                seen->push_back(*datagram);
            }
        }
        return false;
    }

private:
    asio::ip::udp::socket socket_;
};

Bytes Hello() {
    return {0x08, 0x00, 0x01, 0x00};
}
Bytes Reliable(std::uint16_t id, std::uint8_t payload) {
    return {0x01, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), payload};
}

// Waits on `changed` for `done` under `mutex`; false after `Patience`.
bool WaitFor(std::mutex& mutex, std::condition_variable& changed, const std::function<bool()>& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, Patience, done);
}

// A listener with a few workers; the test decides what its handlers do.
class ListenerPeerTest : public ::testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override { listener->Dispose(); }

    void StartWith(int workers, std::function<void(const NewConnectionEventArgs&)> onNew) {
        listener = ThreadedUdpConnectionListener::Create(workers, Loopback, NullLogger::Instance(),
                                                         IPMode::IPv4, thread);
        listener->AddNewConnectionHandler(std::move(onNew));
        listener->Start();
        server = listener->LocalEndPoint();
    }

    std::shared_ptr<NetworkThread> thread = NetworkThread::Create();
    StopAtEnd stop{thread};
    std::shared_ptr<ThreadedUdpConnectionListener> listener;
    asio::ip::udp::endpoint server;
    asio::io_context context;
    std::mutex mutex;
    std::condition_variable changed;
};

// The peer leaves and, while the listener's disconnected handler for the old session still runs,
// says hello again from the same port. The old session's disposal must neither take the new one out
// of the map nor send the peer a second disconnect. The handler returns once the listener holds the
// new hello (queued behind the ending session, or already made into a session).
TEST_F(ListenerPeerTest, HelloFromTheSamePortWhileTheOldSessionEndsKeepsTheNewSession) {
    std::vector<std::shared_ptr<UdpConnection>> sessions;
    std::vector<Bytes> delivered;
    int ended = 0;
    bool release = false;
    StartWith(2, [&](const NewConnectionEventArgs& e) {
        std::weak_ptr<UdpConnection> weak = e.Connection;
        e.Connection->AddDataReceivedHandler([&](DataReceivedEventArgs args) {
            const auto payload = args.Message->Payload();
            std::lock_guard lock(mutex);
            delivered.emplace_back(payload.begin(), payload.end());
            args.Message->Recycle();
            changed.notify_all();
        });
        e.Connection->AddDisconnectedHandler([&](TransportConnection*, const DisconnectedEventArgs&) {
            std::unique_lock lock(mutex);
            ++ended;
            changed.notify_all();
            // The first session's handler is slow: it returns once the listener has the new hello.
            if (ended == 1) {
                changed.wait_for(lock, Patience, [&] { return release; });
            }
        });
        std::lock_guard lock(mutex);
        sessions.push_back(e.Connection);
        changed.notify_all();
    });
    PeerSocket peer(context);
    peer.Send(Hello(), server);
    ASSERT_TRUE(peer.ReceiveAckOf(1));
    peer.Send({0x09}, server);
    ASSERT_TRUE(WaitFor(mutex, changed, [&] { return ended == 1; }));
    peer.Send(Hello(), server);
    const auto held = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < held) {
        {
            std::lock_guard lock(mutex);
            if (listener->ReceiveQueueLength() > 0 || sessions.size() == 2) {
                break;
            }
        }
        std::this_thread::yield();
    }
    std::shared_ptr<UdpConnection> old;
    {
        std::lock_guard lock(mutex);
        old = sessions[0];
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(peer.ReceiveAckOf(1));
    ASSERT_TRUE(WaitFor(mutex, changed, [&] { return sessions.size() == 2; }));
    // Once the old session is disposed, the new one still answers and delivers.
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!old->IsDisposed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(old->IsDisposed());
    std::vector<Bytes> seen;
    peer.Send(Reliable(2, 0x42), server);
    ASSERT_TRUE(peer.ReceiveAckOf(2, &seen)) << "the new session no longer answers";
    for (const auto& datagram : seen) {
        EXPECT_NE(datagram.at(0), 0x09) << "the new session was sent a disconnect";
    }
    ASSERT_TRUE(WaitFor(mutex, changed, [&] { return delivered.size() == 1; }));
    EXPECT_EQ(listener->ConnectionCount(), 1);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(sessions[1]->State(), TransportConnectionState::Connected);
    }
    // And the new session ends with its own event when the peer leaves again.
    peer.Send({0x09}, server);
    EXPECT_TRUE(WaitFor(mutex, changed, [&] { return ended == 2; }));
    EXPECT_EQ(listener->ConnectionCount(), 0);
}

// A new peer's handler takes its time, and the peer has sent more behind its hello. Workers must not
// wait for the handler: an established peer's round trip goes on meanwhile, and the new peer's
// datagrams reach its connection after the handler returns, each once.
TEST_F(ListenerPeerTest, SlowNewConnectionHandlerHoldsNoWorker) {
    bool slowStarted = false;
    bool release = false;
    int slowDelivered = 0;
    std::vector<std::uint8_t> slowOrder;
    std::shared_ptr<UdpConnection> slow;
    int handlers = 0;
    StartWith(2, [&](const NewConnectionEventArgs& e) {
        std::unique_lock lock(mutex);
        const bool isSlow = ++handlers == 2;
        if (isSlow) {
            slowStarted = true;
            changed.notify_all();
            changed.wait_for(lock, Patience, [&] { return release; });
            slow = e.Connection;
            e.Connection->AddDataReceivedHandler([&](DataReceivedEventArgs args) {
                std::lock_guard inner(mutex);
                ++slowDelivered;
                slowOrder.push_back(args.Message->Payload()[0]);
                args.Message->Recycle();
                changed.notify_all();
            });
        }
    });
    PeerSocket established(context);
    established.Send(Hello(), server);
    ASSERT_TRUE(established.ReceiveAckOf(1));

    PeerSocket newcomer(context);
    newcomer.Send(Hello(), server);
    ASSERT_TRUE(WaitFor(mutex, changed, [&] { return slowStarted; }));
    // More datagrams than workers behind the hello: under a latch every worker would wait on it.
    for (std::uint8_t id = 2; id < 10; ++id) {
        newcomer.Send(Reliable(id, id), server);
    }
    for (std::uint16_t id = 2; id < 6; ++id) {
        established.Send(Reliable(id, 0x11), server);
        ASSERT_TRUE(established.ReceiveAckOf(id)) << "the established peer waited for another's handler";
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(slowDelivered, 0) << "a datagram reached the connection before its handler returned";
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitFor(mutex, changed, [&] { return slowDelivered == 8; }));
    std::lock_guard lock(mutex);
    std::sort(slowOrder.begin(), slowOrder.end());
    EXPECT_EQ(slowOrder, (std::vector<std::uint8_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(listener->ConnectionCount(), 2);
}

// Hello and a one-shot disconnect back to back from many peers: each disconnect must end its
// session, whichever worker takes it first.
TEST_F(ListenerPeerTest, HelloAndDisconnectBackToBackEndEverySession) {
    constexpr int Peers = 300;
    int announced = 0;
    int ended = 0;
    int endedOtherwise = 0;
    StartWith(4, [&](const NewConnectionEventArgs& e) {
        e.Connection->AddDisconnectedHandler([&](TransportConnection*, const DisconnectedEventArgs& d) {
            std::lock_guard lock(mutex);
            // A dropped disconnect would still end the session, by its unanswered pings.
            ++(d.Reason == "The remote sent a disconnect request" ? ended : endedOtherwise);
            changed.notify_all();
        });
        std::lock_guard lock(mutex);
        ++announced;
    });
    std::vector<std::unique_ptr<PeerSocket>> peers;
    for (int i = 0; i < Peers; ++i) {
        peers.push_back(std::make_unique<PeerSocket>(context));
        peers.back()->Send(Hello(), server);
        peers.back()->Send({0x09}, server);
    }
    EXPECT_TRUE(WaitFor(mutex, changed, [&] { return ended + endedOtherwise == Peers; }))
        << ended + endedOtherwise << " of " << Peers << " sessions ended";
    std::lock_guard lock(mutex);
    EXPECT_EQ(endedOtherwise, 0) << "disconnects dropped";
    EXPECT_EQ(announced, Peers);
    EXPECT_EQ(listener->ConnectionCount(), 0);
}

// One worker, held by a new peer's handler, while another newcomer's hello and a connected peer's
// datagram wait: the connected peer's goes first.
TEST_F(ListenerPeerTest, ConnectedPeersAreServedBeforeNewcomers) {
    bool holding = false;
    bool release = false;
    std::vector<std::string> order;
    int handlers = 0;
    StartWith(1, [&](const NewConnectionEventArgs& e) {
        std::unique_lock lock(mutex);
        const int index = ++handlers;
        if (index == 1) {
            e.Connection->AddDataReceivedHandler([&](DataReceivedEventArgs args) {
                std::lock_guard inner(mutex);
                order.push_back("data");
                args.Message->Recycle();
                changed.notify_all();
            });
        } else if (index == 2) {
            holding = true;
            changed.notify_all();
            changed.wait_for(lock, Patience, [&] { return release; });
        } else {
            order.push_back("newcomer");
            changed.notify_all();
        }
    });
    PeerSocket connected(context);
    connected.Send(Hello(), server);
    ASSERT_TRUE(connected.ReceiveAckOf(1));
    PeerSocket holder(context);
    holder.Send(Hello(), server);
    ASSERT_TRUE(WaitFor(mutex, changed, [&] { return holding; }));
    PeerSocket newcomer(context);
    newcomer.Send(Hello(), server);
    connected.Send(Reliable(2, 0x42), server);
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (listener->ReceiveQueueLength() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(listener->ReceiveQueueLength(), 2);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitFor(mutex, changed, [&] { return order.size() == 2; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"data", "newcomer"}));
}

// A client of the listener keeps its echo going, each echo back exactly once, while a flood hits the
// same listener: random datagrams from one source, or hellos from 20,000 addresses. Every session
// the flood opened has its end reported or is still in the map.
enum class Flood { RandomFromOneSource, HellosFromManyAddresses };

class FloodTest : public ListenerPeerTest, public ::testing::WithParamInterface<Flood> {};

void RunFlood(Flood flood, const asio::ip::udp::endpoint& server, std::atomic<bool>& done) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(server.port());
    std::mt19937 random(26);
    std::vector<std::uint8_t> datagram;
    const int count = flood == Flood::RandomFromOneSource ? 50000 : 20000;
    for (int i = 0; i < count; ++i) {
        alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof(to);
        if (flood == Flood::RandomFromOneSource) {
            datagram.resize(1 + random() % 40);
            for (auto& byte : datagram) {
                byte = static_cast<std::uint8_t>(random());
            }
        } else {
            datagram = Hello();
            // From 127.1.0.0 on, one address each: the source is chosen per datagram.
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = IPPROTO_IP;
            header->cmsg_type = IP_PKTINFO;
            header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_spec_dst.s_addr = htonl(0x7F010000U + static_cast<std::uint32_t>(i));
            std::memcpy(CMSG_DATA(header), &info, sizeof(info));
        }
        iovec bytes{datagram.data(), datagram.size()};
        message.msg_iov = &bytes;
        message.msg_iovlen = 1;
        ::sendmsg(fd, &message, 0);
    }
    ::close(fd);
    done.store(true);
}

TEST_P(FloodTest, AnEstablishedClientKeepsItsEchoGoing) {
    int announced = 0;
    int ended = 0;
    StartWith(4, [&](const NewConnectionEventArgs& e) {
        std::weak_ptr<UdpConnection> weak = e.Connection;
        e.Connection->AddDataReceivedHandler([weak](DataReceivedEventArgs args) {
            const auto payload = args.Message->Payload();
            // Only the client's echo requests: what a random datagram carries is not answered.
            if (payload.size() == 5 && payload[0] == 0xEC) {
                if (auto connection = weak.lock()) {
                    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
                    writer->Write(payload);
                    connection->Send(*writer);
                    writer->Recycle();
                }
            }
            args.Message->Recycle();
        });
        e.Connection->AddDisconnectedHandler([&](TransportConnection*, const DisconnectedEventArgs&) {
            std::lock_guard lock(mutex);
            ++ended;
            changed.notify_all();
        });
        std::lock_guard lock(mutex);
        ++announced;
    });
    auto client = UdpClientConnection::Create(NullLogger::Instance(), server, IPMode::IPv4, thread);
    std::vector<std::uint32_t> echoes;
    client->AddDataReceivedHandler([&](DataReceivedEventArgs args) {
        const auto payload = args.Message->Payload();
        std::lock_guard lock(mutex);
        echoes.push_back(
            static_cast<std::uint32_t>(payload[1] << 24 | payload[2] << 16 | payload[3] << 8 | payload[4]));
        args.Message->Recycle();
        changed.notify_all();
    });
    client->Connect({}, 5000);
    ASSERT_EQ(client->State(), TransportConnectionState::Connected);

    std::atomic<bool> flooded{false};
    std::thread flood([&] { RunFlood(GetParam(), server, flooded); });
    std::uint32_t sent = 0;
    // Through the whole flood, one echo at a time.
    while (sent < 50 || !flooded.load()) {
        ++sent;
        MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
        writer->Write(Bytes{0xEC, static_cast<std::uint8_t>(sent >> 24),
                            static_cast<std::uint8_t>(sent >> 16), static_cast<std::uint8_t>(sent >> 8),
                            static_cast<std::uint8_t>(sent)});
        ASSERT_EQ(client->Send(*writer), SendErrors::None) << "echo " << sent;
        writer->Recycle();
        ASSERT_TRUE(WaitFor(mutex, changed, [&] { return echoes.size() >= sent; })) << "echo " << sent;
    }
    flood.join();
    EXPECT_EQ(client->State(), TransportConnectionState::Connected);
    {
        std::lock_guard lock(mutex);
        std::vector<std::uint32_t> expected(sent);
        std::iota(expected.begin(), expected.end(), 1U);
        EXPECT_EQ(echoes, expected);
    }
    client->Dispose();
    const auto balanced = [&] {
        std::lock_guard lock(mutex);
        return announced - ended == listener->ConnectionCount();
    };
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!balanced() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(balanced()) << announced << " sessions opened, " << ended << " ended, "
                            << listener->ConnectionCount() << " left";
    // Its handlers count into this test's variables: the sessions still open end here.
    listener->Dispose();
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodTest,
                         ::testing::Values(Flood::RandomFromOneSource, Flood::HellosFromManyAddresses),
                         [](const auto& info) {
                             return std::string(info.param == Flood::RandomFromOneSource
                                                    ? "RandomFromOneSource"
                                                    : "HellosFromManyAddresses");
                         });

// The map itself: removal only of the value it was asked for, a disposal's list that holds every
// insert let through before it, and look-ups beside adds and removes on other threads (the
// ThreadSanitizer run checks these).
struct Item {
    int value = 0;
};
struct IntHash {
    std::size_t operator()(int key) const { return std::hash<int>()(key); }
};

TEST(ConnectionMapTest, RemovesOnlyTheValueItWasAskedFor) {
    ConnectionMap<int, Item, IntHash> map;
    auto first = std::make_shared<Item>(Item{1});
    auto second = std::make_shared<Item>(Item{2});
    ASSERT_TRUE(map.InsertIf(7, first, [] { return true; }));
    EXPECT_FALSE(map.InsertIf(7, second, [] { return true; }));
    EXPECT_FALSE(map.InsertIf(8, second, [] { return false; }));
    EXPECT_EQ(map.Remove(7, second.get()), nullptr);
    EXPECT_EQ(map.Find(7), first);
    EXPECT_EQ(map.Remove(7, first.get()), first);
    EXPECT_EQ(map.Find(7), nullptr);
    EXPECT_EQ(map.Remove(7, first.get()), nullptr);
    EXPECT_EQ(map.Size(), 0U);
}

TEST(ConnectionMapTest, ReadersAndWritersOnManyThreads) {
    ConnectionMap<int, Item, IntHash> map;
    constexpr int PerWriter = 2000;
    std::atomic<bool> stopReaders{false};
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stopReaders.load()) {
                for (int key = 0; key < 4 * PerWriter; key += 97) {
                    if (auto item = map.Find(key)) {
                        found.fetch_add(item->value == key ? 1 : 0);
                    }
                }
                const auto all = map.Load();
                for (const auto& [key, item] : *all) {
                    EXPECT_EQ(item->value, key);
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&map, w] {
            std::vector<std::shared_ptr<Item>> mine;
            for (int i = 0; i < PerWriter; ++i) {
                const int key = w * PerWriter + i;
                mine.push_back(std::make_shared<Item>(Item{key}));
                EXPECT_TRUE(map.InsertIf(key, mine.back(), [] { return true; }));
            }
            // Every other one leaves again.
            for (int i = 0; i < PerWriter; i += 2) {
                EXPECT_NE(map.Remove(w * PerWriter + i, mine[static_cast<std::size_t>(i)].get()), nullptr);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    stopReaders.store(true);
    for (auto& reader : threads) {
        reader.join();
    }
    EXPECT_EQ(map.Size(), static_cast<std::size_t>(2 * PerWriter));
    EXPECT_EQ(map.LoadAfterChanges()->size(), static_cast<std::size_t>(2 * PerWriter));
    EXPECT_EQ(map.Find(1)->value, 1);
    EXPECT_EQ(map.Find(0), nullptr);
}

} // namespace
