#include "tests/support/network_thread_guard.h"
#include "transport/message_reader.h"
#include "transport/threaded_listener.h"
#include "transport/transport_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

#include <string>
#include <vector>

namespace {

using namespace transport;
using Bytes = std::vector<std::uint8_t>;

const asio::ip::udp::endpoint Loopback(asio::ip::make_address("127.0.0.1"), 0);

using test_support::StopAtEnd;

// Keeps every error line, for asserting the exact texts.
class RecordingLogger : public ITransportLogger {
public:
    void WriteVerbose(std::string_view) override {}
    void WriteError(std::string_view message) override {
        std::lock_guard lock(mutex_);
        errors_.emplace_back(message);
    }
    void WriteWarning(std::string_view) override {}
    void WriteInfo(std::string_view) override {}
    std::vector<std::string> Errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> errors_;
};

RecordingLogger& SharedRecordingLogger() {
    static RecordingLogger logger;
    return logger;
}

// Opens the receive path so that a test can hand datagrams in without a socket.
class OpenListener : public ThreadedUdpConnectionListener {
public:
    static std::shared_ptr<OpenListener> Create(std::shared_ptr<TransportScheduler> scheduler) {
        return std::shared_ptr<OpenListener>(new OpenListener(std::move(scheduler)));
    }
    void Feed(const Bytes& datagram, const asio::ip::udp::endpoint& sender) {
        MessageReader* reader = MessageReader::GetSized(static_cast<int>(datagram.size()) + 1);
        std::copy(datagram.begin(), datagram.end(), reader->Buffer());
        reader->SetLength(static_cast<int>(datagram.size()));
        ProcessIncoming(reader, sender, ConnectionId{sender, 0});
    }
    std::vector<ByteArray> queued;
    void QueueSend(const ByteSpan& span, const asio::ip::udp::endpoint& endPoint) override {
        {
            std::lock_guard lock(queuedMutex);
            queued.push_back(span.ToArray());
        }
        ThreadedUdpConnectionListener::QueueSend(span, endPoint);
    }
    std::vector<ByteArray> Queued() {
        std::lock_guard lock(queuedMutex);
        return queued;
    }
    std::mutex queuedMutex;

private:
    explicit OpenListener(std::shared_ptr<TransportScheduler> scheduler)
        : ThreadedUdpConnectionListener(1, Loopback, SharedRecordingLogger(), IPMode::IPv4,
                                        std::move(scheduler)) {}
};

class ThreadedListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener->AddNewConnectionHandler([this](const NewConnectionEventArgs& e) {
            connections.push_back(e.Connection);
            handshakes.emplace_back(e.HandshakeData->Payload().begin(), e.HandshakeData->Payload().end());
        });
    }
    void TearDown() override {
        listener->Dispose();
        thread->Shutdown();
    }

    std::shared_ptr<NetworkThread> thread = NetworkThread::Create();
    std::shared_ptr<OpenListener> listener = OpenListener::Create(thread);
    std::vector<std::shared_ptr<UdpConnection>> connections;
    std::vector<Bytes> handshakes;
    const asio::ip::udp::endpoint peer{asio::ip::make_address("127.0.0.1"), 40001};
};

TEST(ConnectionIdTest, EqualWhenEndPointAndSerialAreEqual) {
    const asio::ip::udp::endpoint a(asio::ip::make_address("127.0.0.1"), 5000);
    const asio::ip::udp::endpoint b(asio::ip::make_address("127.0.0.1"), 5001);
    EXPECT_EQ((ConnectionId{a, 0}), (ConnectionId{a, 0}));
    EXPECT_NE((ConnectionId{a, 0}), (ConnectionId{a, 1}));
    EXPECT_NE((ConnectionId{a, 0}), (ConnectionId{b, 0}));
    EXPECT_EQ(ConnectionIdHash()(ConnectionId{a, 0}), ConnectionIdHash()(ConnectionId{a, 1}));
}

TEST_F(ThreadedListenerTest, HelloMakesOneConnectionAndIsAcknowledged) {
    listener->Feed({0x08, 0x00, 0x01, 0x00, 0xAA, 0xBB}, peer);
    ASSERT_EQ(connections.size(), 1U);
    EXPECT_EQ(handshakes[0], (Bytes{0xAA, 0xBB}));
    ASSERT_EQ(listener->queued.size(), 1U);
    EXPECT_EQ(listener->queued[0].size(), 4U);
    EXPECT_EQ((Bytes{listener->queued[0][0], listener->queued[0][1], listener->queued[0][2]}),
              (Bytes{0x0A, 0x00, 0x01}));
    // A second hello from the same peer is only a reliable datagram of that connection.
    listener->Feed({0x08, 0x00, 0x02, 0x00}, peer);
    EXPECT_EQ(connections.size(), 1U);
    EXPECT_EQ(listener->ConnectionCount(), 1);
    EXPECT_EQ(listener->queued.size(), 2U);
}

TEST_F(ThreadedListenerTest, UnknownPeersNeedAWholeHello) {
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    for (const Bytes& datagram : {Bytes{0x00, 0x01}, Bytes{0x01, 0x00, 0x01, 0x00}, Bytes{0x08},
                                  Bytes{0x08, 0x00, 0x01}, Bytes{0x0C, 0x00, 0x01}, Bytes{0x09}}) {
        listener->Feed(datagram, peer);
    }
    EXPECT_TRUE(connections.empty());
    EXPECT_TRUE(listener->queued.empty());
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
}

// Two workers racing on one peer's hello and its resend: the accept check decides the peer once, so
// a check that admits only one peer never refuses the one it has just let in. The check may ask the
// listener for its connections while it decides.
TEST_F(ThreadedListenerTest, RacingHellosFromOnePeerAreDecidedByOneCheck) {
    std::mutex checkMutex;
    std::condition_variable checkCalled;
    int calls = 0;
    std::vector<int> countsSeen;
    listener->SetAcceptConnection(
        [&](const asio::ip::udp::endpoint&, std::span<const std::uint8_t>, Bytes& response) {
            std::unique_lock lock(checkMutex);
            const int call = ++calls;
            countsSeen.push_back(listener->ConnectionCount());
            checkCalled.notify_all();
            if (call == 1) {
                // Leaves the racing hello time to reach the check while this one is still undecided.
                checkCalled.wait_for(lock, std::chrono::milliseconds(200), [&] { return calls > 1; });
                return true;
            }
            response = {0xEE};
            return false;
        });
    std::thread first([this] { listener->Feed({0x08, 0x00, 0x01, 0x00, 0xAA}, peer); });
    {
        std::unique_lock lock(checkMutex);
        checkCalled.wait(lock, [&] { return calls >= 1; });
    }
    listener->Feed({0x08, 0x00, 0x02, 0x00, 0xAA}, peer);
    first.join();

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(listener->ConnectionCount(), 1);
    EXPECT_EQ(connections.size(), 1U);
    std::vector<int> acknowledged;
    for (const auto& datagram : listener->Queued()) {
        ASSERT_EQ(datagram.size(), 4U) << "a refusal went to the admitted peer";
        EXPECT_EQ(datagram[0], 0x0A);
        acknowledged.push_back(datagram[2]);
    }
    std::sort(acknowledged.begin(), acknowledged.end());
    EXPECT_EQ(acknowledged, (std::vector<int>{1, 2}));

    // Another peer is refused with the check's response.
    listener->Feed({0x08, 0x00, 0x01, 0x00}, {asio::ip::make_address("127.0.0.1"), 40002});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(countsSeen, (std::vector<int>{0, 1}));
    const auto queued = listener->Queued();
    ASSERT_EQ(queued.size(), 3U);
    EXPECT_EQ(queued[2], ByteArray{0xEE});
    EXPECT_EQ(listener->ConnectionCount(), 1);
}

TEST_F(ThreadedListenerTest, ThrowingNewConnectionHandlerStillLetsTheHelloBeAcknowledged) {
    listener->AddNewConnectionHandler(
        [](const NewConnectionEventArgs&) { throw std::runtime_error("boom"); });
    listener->Feed({0x08, 0x00, 0x01, 0x00}, peer);
    EXPECT_EQ(listener->ConnectionCount(), 1);
    EXPECT_EQ(listener->queued.size(), 1U);
    const auto errors = SharedRecordingLogger().Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "NewConnection handler threw: boom"), errors.end());
}

TEST_F(ThreadedListenerTest, DisconnectHappensOnceAndRemovesTheConnection) {
    listener->Feed({0x08, 0x00, 0x01, 0x00}, peer);
    ASSERT_EQ(connections.size(), 1U);
    int ended = 0;
    connections[0]->AddDisconnectedHandler(
        [&ended](TransportConnection*, const DisconnectedEventArgs&) { ++ended; });
    listener->queued.clear();
    connections[0]->Disconnect("first");
    connections[0]->Disconnect("second");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(listener->ConnectionCount(), 0);
    ASSERT_EQ(listener->queued.size(), 1U);
    EXPECT_EQ(listener->queued[0], ByteArray{0x09});
    // The endpoint is free again: a new hello makes a new connection.
    listener->Feed({0x08, 0x00, 0x01, 0x00}, peer);
    EXPECT_EQ(connections.size(), 2U);
}

TEST_F(ThreadedListenerTest, NoNewConnectionOnceDisposalHasBegun) {
    listener->Feed({0x08, 0x00, 0x01, 0x00}, peer);
    ASSERT_EQ(connections.size(), 1U);
    listener->Dispose();
    EXPECT_EQ(connections[0]->State(), TransportConnectionState::NotConnected);
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    listener->Feed({0x08, 0x00, 0x01, 0x00}, {asio::ip::make_address("127.0.0.1"), 40002});
    EXPECT_EQ(connections.size(), 1U);
    EXPECT_EQ(listener->ConnectionCount(), 0);
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
}

TEST_F(ThreadedListenerTest, StartedListenerEndsItsThreadsOnDispose) {
    listener->Start();
    EXPECT_TRUE(listener->IsReceiveThreadRunning());
    listener->Dispose();
    EXPECT_FALSE(listener->IsReceiveThreadRunning());
    EXPECT_EQ(listener->SendQueueLength(), 0);
    EXPECT_EQ(listener->ReceiveQueueLength(), 0);
}

// A raw peer socket on loopback that sends exact bytes.
class RawPeer {
public:
    explicit RawPeer(asio::io_context& context) : socket_(context, Loopback) {}
    void Send(const Bytes& datagram, const asio::ip::udp::endpoint& to) {
        socket_.send_to(asio::buffer(datagram), to);
    }

private:
    asio::ip::udp::socket socket_;
};

// With several workers, a peer's later datagrams are picked up while the new-connection handler is
// still attaching its handlers: none of them may reach the connection before it returns.
TEST(ThreadedListenerWorkersTest, NothingReachesAConnectionBeforeItsNewConnectionEventReturns) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    auto listener =
        ThreadedUdpConnectionListener::Create(4, Loopback, NullLogger::Instance(), IPMode::IPv4, thread);
    std::mutex mutex;
    std::condition_variable changed;
    int delivered = 0;
    int disconnects = 0;
    int largestBuffer = 0;
    int announcing = 0;
    std::vector<std::shared_ptr<UdpConnection>> kept;
    listener->AddNewConnectionHandler([&](const NewConnectionEventArgs& e) {
        {
            std::lock_guard lock(mutex);
            ++announcing;
            changed.notify_all();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        e.Connection->AddDataReceivedHandler([&](DataReceivedEventArgs data) {
            const int buffer = data.Message->BufferLength();
            data.Message->Recycle();
            std::lock_guard lock(mutex);
            ++delivered;
            largestBuffer = std::max(largestBuffer, buffer);
            changed.notify_all();
        });
        e.Connection->AddDisconnectedHandler([&](TransportConnection*, const DisconnectedEventArgs&) {
            std::lock_guard lock(mutex);
            ++disconnects;
            changed.notify_all();
        });
        std::lock_guard lock(mutex);
        kept.push_back(e.Connection);
    });
    listener->Start();
    const auto server = listener->LocalEndPoint();

    asio::io_context context;
    RawPeer sender(context);
    RawPeer leaver(context);
    // Each peer's later datagrams go out once its hello is being announced. Sent any earlier, a worker
    // could take one before another worker has even looked at the hello, and a datagram from an
    // unknown peer that is no hello is dropped, as a reordered one would be.
    auto waitUntilAnnouncing = [&](int count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return announcing >= count; }));
    };
    sender.Send({0x08, 0x00, 0x01, 0x00}, server);
    waitUntilAnnouncing(1);
    sender.Send({0x08, 0x00, 0x01, 0x00}, server); // a resent hello
    for (int id = 2; id < 52; ++id) {
        sender.Send({0x01, 0x00, static_cast<std::uint8_t>(id), 0x42}, server);
    }
    leaver.Send({0x08, 0x00, 0x01, 0x00}, server);
    waitUntilAnnouncing(2);
    leaver.Send({0x09}, server);

    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return delivered == 50 && disconnects == 1; });
        EXPECT_EQ(delivered, 50);
        EXPECT_EQ(disconnects, 1);
        // A datagram waiting in the queue holds a buffer of its own size, not a 64 KiB one.
        EXPECT_EQ(largestBuffer, 4);
    }
    EXPECT_EQ(listener->ConnectionCount(), 1);
    listener->Dispose();
}

// One peer's datagrams go to the workers one at a time and in their order: while a handler of the
// peer's first message waits, the others stay queued rather than run beside it on other workers. A
// worker that stalls would otherwise let the peer's later datagrams overtake the one it holds by any
// number, past what the receive window can tell from a new datagram.
TEST(ThreadedListenerWorkersTest, OnePeersDatagramsAreHandledOneAtATimeInTheirOrder) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    auto listener =
        ThreadedUdpConnectionListener::Create(4, Loopback, NullLogger::Instance(), IPMode::IPv4, thread);
    constexpr int Messages = 50;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    int running = 0;
    int overlaps = 0;
    std::vector<std::shared_ptr<UdpConnection>> kept;
    listener->AddNewConnectionHandler([&](const NewConnectionEventArgs& e) {
        e.Connection->AddDataReceivedHandler([&](DataReceivedEventArgs data) {
            const int number = data.Message->Payload()[0];
            data.Message->Recycle();
            {
                std::lock_guard lock(mutex);
                overlaps += running > 0 ? 1 : 0;
                ++running;
            }
            if (number == 0) {
                // Until another of the peer's messages runs beside this one, or all the others wait.
                // The queue's length is looked at every few milliseconds; a minute bounds a failure.
                const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                std::unique_lock lock(mutex);
                while (overlaps == 0 && listener->ReceiveQueueLength() < Messages - 1 &&
                       std::chrono::steady_clock::now() < until) {
                    changed.wait_for(lock, std::chrono::milliseconds(5));
                }
            }
            std::lock_guard lock(mutex);
            --running;
            order.push_back(number);
            changed.notify_all();
        });
        std::lock_guard lock(mutex);
        kept.push_back(e.Connection);
    });
    listener->Start();
    const auto server = listener->LocalEndPoint();

    asio::io_context context;
    RawPeer peer(context);
    peer.Send({0x08, 0x00, 0x01, 0x00}, server);
    for (int i = 0; i < Messages; ++i) {
        peer.Send({0x01, 0x00, static_cast<std::uint8_t>(i + 2), static_cast<std::uint8_t>(i)}, server);
    }
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::minutes(1),
                     [&] { return static_cast<int>(order.size()) == Messages; });
    EXPECT_EQ(overlaps, 0);
    std::vector<int> expected(Messages);
    for (int i = 0; i < Messages; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(order, expected);
    lock.unlock();
    listener->Dispose();
}

// Hellos keep arriving while the listener is being disposed: no connection is announced once
// Dispose has returned, none is left behind in the map, and every received reader goes back.
TEST(ThreadedListenerWorkersTest, HellosDuringDisposalLeaveNothingBehind) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    const int readersOut = MessageReader::ReaderPool().NumberInUse();
    auto listener =
        ThreadedUdpConnectionListener::Create(3, Loopback, NullLogger::Instance(), IPMode::IPv4, thread);
    std::mutex mutex;
    std::vector<std::shared_ptr<UdpConnection>> announced;
    std::atomic<bool> disposed{false};
    std::atomic<int> lateAnnouncements{0};
    listener->AddNewConnectionHandler([&](const NewConnectionEventArgs& e) {
        if (disposed.load()) {
            lateAnnouncements.fetch_add(1);
        }
        std::lock_guard lock(mutex);
        announced.push_back(e.Connection);
    });
    listener->Start();
    const auto server = listener->LocalEndPoint();

    std::atomic<bool> sending{true};
    std::thread peers([&] {
        asio::io_context context;
        std::vector<std::unique_ptr<RawPeer>> sockets;
        for (int i = 0; i < 16; ++i) {
            sockets.push_back(std::make_unique<RawPeer>(context));
        }
        for (int round = 0; sending.load(); ++round) {
            sockets[static_cast<std::size_t>(round) % sockets.size()]->Send({0x08, 0x00, 0x01, 0x00, 0x07},
                                                                            server);
            if (round % 16 == 15) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    // Dispose once hellos are being taken (a loaded machine may need a while for the first), while
    // the peers keep sending.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (!announced.empty()) {
                break;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    listener->Dispose();
    disposed.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sending.store(false);
    peers.join();

    EXPECT_EQ(lateAnnouncements.load(), 0);
    EXPECT_EQ(listener->ConnectionCount(), 0);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(announced.empty());
    for (const auto& connection : announced) {
        EXPECT_EQ(connection->State(), TransportConnectionState::NotConnected);
    }
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersOut);
}

TEST_F(ThreadedListenerTest, StartOnATakenPortFails) {
    listener->Start();
    auto second = ThreadedUdpConnectionListener::Create(1, listener->LocalEndPoint(), NullLogger::Instance(),
                                                        IPMode::IPv4, thread);
    try {
        second->Start();
        ADD_FAILURE() << "two listeners bound one port";
    } catch (const OrvaneException& error) {
        EXPECT_STREQ(error.what(), "Could not start listening as a SocketException occurred");
        EXPECT_TRUE(error.Inner() != nullptr);
    }
    second->Dispose();
}

} // namespace

namespace {

using namespace transport;

// Opens the write path of a threaded server connection.
class OpenThreadedConnection : public ThreadedUdpServerConnection {
public:
    OpenThreadedConnection(const std::shared_ptr<ThreadedUdpConnectionListener>& listener,
                           std::shared_ptr<TransportScheduler> scheduler)
        : ThreadedUdpServerConnection(listener, ConnectionId{{asio::ip::make_address("127.0.0.1"), 1}, 0},
                                      {asio::ip::make_address("127.0.0.1"), 1}, IPMode::IPv4,
                                      NullLogger::Instance(), std::move(scheduler)) {}
    using ThreadedUdpServerConnection::WriteBytesToConnection;
};

TEST(ThreadedServerConnectionTest, WritesOnlyWholeArrays) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    auto listener = ThreadedUdpConnectionListener::Create(1, {asio::ip::make_address("127.0.0.1"), 0},
                                                          NullLogger::Instance(), IPMode::IPv4, thread);
    auto connection = std::make_shared<OpenThreadedConnection>(listener, thread);
    auto bytes = std::make_shared<ByteArray>(ByteArray{1, 2, 3});
    try {
        connection->WriteBytesToConnection(bytes, 2);
        ADD_FAILURE() << "a partial array was queued";
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "I made an assumption here. I hope you see this error.");
    }
    connection->WriteBytesToConnection(bytes, 3);
    EXPECT_EQ(listener->SendQueueLength(), 1);
    try {
        connection->Connect({}, 1);
        ADD_FAILURE();
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(
            error.what(),
            "Cannot manually connect a UdpServerConnection, did you mean to use UdpClientConnection?");
    }
    connection->Dispose();
    listener->Dispose();
}

} // namespace
