#include "tests/support/network_thread_guard.h"
#include "tests/transport/loopback_listener.h"
#include "transport/connection_statistics.h"
#include "transport/datagram_batch.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/polled_client_connection.h"
#include "transport/threaded_listener.h"
#include "transport/transport_errors.h"
#include "transport/udp_client_connection.h"
#include "transport/udp_connection_listener.h"

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>
#include <asio/post.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace transport;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto Patience = std::chrono::seconds(10);

// Waits for a condition that other threads make true; the timeout only bounds a failing test.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + Patience;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using test_support::StopAtEnd;

struct Received {
    SendOption option;
    Bytes payload;
};
struct Ended {
    std::string reason;
    std::optional<Bytes> message;
};

// Everything one connection raised, safe to fill from the network threads.
class Recorder {
public:
    void Attach(TransportConnection& connection) {
        connection.AddDataReceivedHandler([this](DataReceivedEventArgs e) {
            {
                std::lock_guard lock(mutex_);
                received_.push_back(
                    {e.Option, Bytes(e.Message->Payload().begin(), e.Message->Payload().end())});
            }
            e.Message->Recycle();
        });
        connection.AddDisconnectedHandler([this](TransportConnection*, const DisconnectedEventArgs& e) {
            std::lock_guard lock(mutex_);
            ended_.push_back({e.Reason, e.Message != nullptr
                                            ? std::optional<Bytes>(Bytes(e.Message->Payload().begin(),
                                                                         e.Message->Payload().end()))
                                            : std::nullopt});
        });
    }
    std::vector<Received> ReceivedItems() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<Ended> EndedItems() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::vector<Ended> ended_;
};

// A plain socket on 127.0.0.1 for playing a third party or a silent server.
class RawSocket {
public:
    RawSocket() : socket_(context_, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
    void SendTo(const Bytes& bytes, const asio::ip::udp::endpoint& to) {
        socket_.send_to(asio::buffer(bytes), to);
    }
    // The next datagram, or none within the patience.
    std::optional<Bytes> Receive() {
        pollfd readable{socket_.native_handle(), POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(Patience).count())) <= 0) {
            return std::nullopt;
        }
        Bytes buffer(65535);
        asio::ip::udp::endpoint from;
        const auto n = socket_.receive_from(asio::buffer(buffer), from);
        buffer.resize(n);
        return buffer;
    }
    asio::ip::udp::endpoint EndPoint() const { return socket_.local_endpoint(); }
    int NativeHandle() { return socket_.native_handle(); }

private:
    asio::io_context context_;
    asio::ip::udp::socket socket_;
};

MessageWriter* Message(SendOption option, std::uint8_t tag, const Bytes& payload) {
    MessageWriter* writer = MessageWriter::Get(option);
    writer->StartMessage(tag);
    writer->Write(std::span<const std::uint8_t>(payload));
    writer->EndMessage();
    return writer;
}

SendErrors SendMessage(TransportConnection& connection, SendOption option, std::uint8_t tag,
                       const Bytes& payload) {
    MessageWriter* writer = Message(option, tag, payload);
    const SendErrors result = connection.Send(*writer);
    writer->Recycle();
    return result;
}

Bytes Framed(std::uint8_t tag, const Bytes& payload) {
    Bytes framed;
    framed.reserve(payload.size() + 3);
    framed.push_back(static_cast<std::uint8_t>(payload.size()));
    framed.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    framed.push_back(tag);
    for (auto byte : payload) {
        framed.push_back(byte);
    }
    return framed;
}

using transport_test::ListenerKind;

// A client on one network thread against a listener of either kind on 127.0.0.1.
class SocketTest : public ::testing::TestWithParam<ListenerKind> {
protected:
    void SetUp() override {
        auto made = transport_test::MakeLoopbackListener(GetParam(), thread);
        listener = made.listener;
        localEndPoint = made.localEndPoint;
        listener->AddNewConnectionHandler([this](const NewConnectionEventArgs& e) {
            if (quiet.load()) {
                Quieten(*e.Connection);
            }
            auto recorder = std::make_shared<Recorder>();
            recorder->Attach(*e.Connection);
            std::lock_guard lock(mutex);
            handshakes.emplace_back(e.HandshakeData->Payload().begin(), e.HandshakeData->Payload().end());
            serverConnections.push_back(e.Connection);
            serverRecorders.push_back(recorder);
        });
        listener->Start();
        server = localEndPoint();
    }
    void TearDown() override {
        if (client) {
            client->Dispose();
        }
        listener->Dispose();
        thread->Shutdown();
    }

    void ConnectClient(const Bytes& hello = {0x01, 0x02, 0x03}) {
        client = UdpClientConnection::Create(NullLogger::Instance(), server, IPMode::IPv4, thread);
        if (quiet.load()) {
            Quieten(*client);
        }
        clientRecorder.Attach(*client);
        client->Connect(hello, 5000);
        ASSERT_EQ(client->State(), TransportConnectionState::Connected);
        ASSERT_TRUE(Eventually([this] { return ServerConnectionCount() == 1; }));
    }
    std::size_t ServerConnectionCount() {
        std::lock_guard lock(mutex);
        return serverConnections.size();
    }
    std::shared_ptr<UdpConnection> ServerConnection(std::size_t i = 0) {
        std::lock_guard lock(mutex);
        return serverConnections.at(i);
    }
    std::shared_ptr<Recorder> ServerRecorder(std::size_t i = 0) {
        std::lock_guard lock(mutex);
        return serverRecorders.at(i);
    }

    // No pings and no resends while a test runs, so that it can count every datagram.
    static void Quieten(UdpConnection& connection) {
        connection.SetKeepAliveInterval(60000);
        connection.ResendTimeoutMs = 4000;
    }

    std::atomic<bool> quiet{false};
    std::shared_ptr<NetworkThread> thread = NetworkThread::Create();
    std::shared_ptr<ConnectionListener> listener;
    std::function<asio::ip::udp::endpoint()> localEndPoint;
    asio::ip::udp::endpoint server;
    std::shared_ptr<UdpClientConnection> client;
    Recorder clientRecorder;

    std::mutex mutex;
    std::vector<Bytes> handshakes;
    std::vector<std::shared_ptr<UdpConnection>> serverConnections;
    std::vector<std::shared_ptr<Recorder>> serverRecorders;
};

TEST_P(SocketTest, ConnectExchangeBothKindsAndDisconnectFromTheClient) {
    ConnectClient({0x01, 0x02, 0x03});
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(handshakes.at(0), (Bytes{0x01, 0x02, 0x03}));
    }
    EXPECT_EQ(listener->ConnectionCount(), 1);

    ASSERT_EQ(SendMessage(*client, SendOption::Reliable, 5, {1, 2, 3, 4}), SendErrors::None);
    ASSERT_EQ(SendMessage(*client, SendOption::None, 6, {9, 8}), SendErrors::None);
    auto serverRecorder = ServerRecorder();
    ASSERT_TRUE(Eventually([&] { return serverRecorder->ReceivedItems().size() == 2; }));
    for (const auto& item : serverRecorder->ReceivedItems()) {
        if (item.option == SendOption::Reliable) {
            EXPECT_EQ(item.payload, Framed(5, {1, 2, 3, 4}));
        } else {
            EXPECT_EQ(item.payload, Framed(6, {9, 8}));
        }
    }

    auto serverConnection = ServerConnection();
    ASSERT_EQ(SendMessage(*serverConnection, SendOption::Reliable, 7, {0xAA}), SendErrors::None);
    ASSERT_EQ(SendMessage(*serverConnection, SendOption::None, 8, {0xBB, 0xCC}), SendErrors::None);
    ASSERT_TRUE(Eventually([&] { return clientRecorder.ReceivedItems().size() == 2; }));

    MessageWriter* goodbye = MessageWriter::Get(SendOption::None);
    goodbye->Write(std::uint8_t{0xAB});
    goodbye->Write(std::uint8_t{0xCD});
    client->Disconnect("Application Quit", goodbye);
    goodbye->Recycle();

    ASSERT_EQ(clientRecorder.EndedItems().size(), 1U);
    EXPECT_EQ(clientRecorder.EndedItems()[0].reason, "Application Quit");
    EXPECT_EQ(client->State(), TransportConnectionState::NotConnected);
    ASSERT_TRUE(Eventually([&] { return serverRecorder->EndedItems().size() == 1; }));
    EXPECT_EQ(serverRecorder->EndedItems()[0].reason, "The remote sent a disconnect request");
    EXPECT_EQ(serverRecorder->EndedItems()[0].message, (Bytes{0xAB, 0xCD}));
    EXPECT_TRUE(Eventually([&] { return listener->ConnectionCount() == 0; }));
}

TEST_P(SocketTest, ServerDisconnectReachesTheClientWithItsMessage) {
    ConnectClient();
    auto serverConnection = ServerConnection();
    MessageWriter* reason = MessageWriter::Get(SendOption::None);
    reason->Write(std::uint8_t{0x01});
    reason->Write(std::uint8_t{0x02});
    serverConnection->Disconnect("Kicked", reason);
    reason->Recycle();
    // The client answers the disconnect at once, so the server's own event races that answer.
    ASSERT_EQ(ServerRecorder()->EndedItems().size(), 1U);
    EXPECT_EQ(ServerRecorder()->EndedItems().at(0).reason, "Kicked");
    ASSERT_TRUE(Eventually([&] { return clientRecorder.EndedItems().size() == 1; }));
    EXPECT_EQ(clientRecorder.EndedItems()[0].reason, "The remote sent a disconnect request");
    EXPECT_EQ(clientRecorder.EndedItems()[0].message, (Bytes{0x01, 0x02}));
    EXPECT_EQ(client->State(), TransportConnectionState::NotConnected);
    EXPECT_EQ(SendMessage(*client, SendOption::Reliable, 1, {}), SendErrors::Disconnected);
}

TEST_P(SocketTest, PingsAreAnsweredAndBringTheRoundTripDown) {
    ConnectClient();
    client->SetKeepAliveInterval(20);
    auto serverConnection = ServerConnection();
    ASSERT_TRUE(Eventually([&] {
        return serverConnection->Statistics().HellosAndPingsReceived() >= 6 &&
               client->AveragePingMs() < 100.0F;
    })) << "average "
        << client->AveragePingMs();
    EXPECT_EQ(client->State(), TransportConnectionState::Connected);
    EXPECT_EQ(client->PingsWithoutAnswer() <= 1, true);
}

TEST_P(SocketTest, DatagramsFromAThirdSocketAreDropped) {
    ConnectClient();
    RawSocket stranger;
    const auto clientEndPoint =
        asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), client->LocalEndPoint().port());
    for (const Bytes& datagram : {Bytes{0x00, 0x01, 0x00, 0x07, 0xAA},
                                  Bytes{0x01, 0x00, 0x05, 0x01, 0x00, 0x07, 0xAA}, Bytes{0x09}, Bytes{}}) {
        stranger.SendTo(datagram, clientEndPoint);
    }
    ASSERT_TRUE(Eventually([&] { return client->ForeignDatagramsDropped() == 4; }));
    EXPECT_EQ(client->State(), TransportConnectionState::Connected);
    EXPECT_TRUE(clientRecorder.ReceivedItems().empty());
    EXPECT_TRUE(clientRecorder.EndedItems().empty());

    // The listener answers an unknown endpoint's data with nothing: the first answer the stranger
    // gets is the acknowledgement of its hello sent afterwards.
    stranger.SendTo({0x01, 0x00, 0x01, 0x00, 0x00, 0x05}, server);
    stranger.SendTo({0x08, 0x00}, server);
    stranger.SendTo({0x08, 0x00, 0x01, 0x00, 0xAA, 0xBB}, server);
    const auto answer = stranger.Receive();
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->size(), 4U);
    EXPECT_EQ((Bytes{(*answer)[0], (*answer)[1], (*answer)[2]}), (Bytes{0x0A, 0x00, 0x01}));
    ASSERT_TRUE(Eventually([&] { return ServerConnectionCount() == 2; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(handshakes.at(1), (Bytes{0xAA, 0xBB}));
}

TEST_P(SocketTest, RefusedHelloGetsTheChecksResponseAndNoConnection) {
    std::vector<std::size_t> seenSizes;
    std::mutex seenMutex;
    listener->SetAcceptConnection(
        [&](const asio::ip::udp::endpoint&, std::span<const std::uint8_t> datagram, Bytes& response) {
            std::lock_guard lock(seenMutex);
            seenSizes.push_back(datagram.size());
            response = {0xEE, 0x01};
            return false;
        });
    RawSocket peer;
    peer.SendTo({0x08, 0x00, 0x01, 0x00, 0x10, 0x20, 0x30}, server);
    const auto answer = peer.Receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, (Bytes{0xEE, 0x01}));
    EXPECT_EQ(listener->ConnectionCount(), 0);
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seenSizes, std::vector<std::size_t>{7});
}

TEST_P(SocketTest, DisposingAConnectedClientTellsTheServerAndRaisesNothingLocally) {
    ConnectClient();
    client->Dispose();
    auto serverRecorder = ServerRecorder();
    ASSERT_TRUE(Eventually([&] { return serverRecorder->EndedItems().size() == 1; }));
    EXPECT_EQ(serverRecorder->EndedItems()[0].reason, "The remote sent a disconnect request");
    EXPECT_FALSE(serverRecorder->EndedItems()[0].message.has_value());
    EXPECT_TRUE(clientRecorder.EndedItems().empty());
}

TEST_P(SocketTest, DisposingTheListenerDisconnectsItsClients) {
    ConnectClient();
    listener->Dispose();
    ASSERT_TRUE(Eventually([&] { return clientRecorder.EndedItems().size() == 1; }));
    EXPECT_EQ(clientRecorder.EndedItems()[0].reason, "The remote sent a disconnect request");
    EXPECT_EQ(listener->ConnectionCount(), 0);
}

TEST_P(SocketTest, PolledClientConnectsByTickingAndExchanges) {
    auto polled = PolledUdpClientConnection::Create(NullLogger::Instance(), server, IPMode::IPv4, thread);
    Recorder polledRecorder;
    polledRecorder.Attach(*polled);
    polled->Connect({0x05}, 5000);
    ASSERT_EQ(polled->State(), TransportConnectionState::Connected);
    ASSERT_TRUE(Eventually([this] { return ServerConnectionCount() == 1; }));
    ASSERT_EQ(SendMessage(*polled, SendOption::Reliable, 3, {4, 5, 6}), SendErrors::None);
    auto serverRecorder = ServerRecorder();
    ASSERT_TRUE(Eventually([&] { return serverRecorder->ReceivedItems().size() == 1; }));
    EXPECT_EQ(serverRecorder->ReceivedItems()[0].payload, Framed(3, {4, 5, 6}));
    ASSERT_TRUE(Eventually([&] {
        polled->Tick();
        return polled->InFlightCount() == 0;
    }));
    polled->Disconnect("done");
    EXPECT_EQ(polledRecorder.EndedItems().at(0).reason, "done");
    ASSERT_TRUE(Eventually([&] { return serverRecorder->EndedItems().size() == 1; }));
}

// Each connection counts the datagrams it hands to its socket side; the disconnect datagram that a
// client or an asynchronous server connection sends synchronously is not one of them, while the
// threaded server connection queues its own like any other. The listener counts what its socket sent.
TEST_P(SocketTest, StatisticsCountWhatEachSideHandsToItsSocket) {
    quiet = true;
    ConnectClient({0x01, 0x02, 0x03}); // hello: 7 bytes
    ASSERT_EQ(SendMessage(*client, SendOption::Reliable, 5, {1, 2, 3, 4}), SendErrors::None); // 10
    auto serverRecorder = ServerRecorder();
    ASSERT_TRUE(Eventually([&] { return serverRecorder->ReceivedItems().size() == 1; }));
    auto serverConnection = ServerConnection();
    ASSERT_EQ(SendMessage(*serverConnection, SendOption::Reliable, 7, {0xAA}), SendErrors::None); // 7
    ASSERT_TRUE(Eventually([&] { return clientRecorder.ReceivedItems().size() == 1; }));
    ASSERT_TRUE(
        Eventually([&] { return client->InFlightCount() == 0 && serverConnection->InFlightCount() == 0; }));
    client->Disconnect("bye");
    ASSERT_TRUE(Eventually([&] { return serverRecorder->EndedItems().size() == 1; }));

    // Client: the hello, its data, the acknowledgement of the server's data.
    EXPECT_EQ(client->Statistics().DatagramsSent(), 3);
    EXPECT_EQ(client->Statistics().TotalBytesSent(), 7 + 10 + 4);
    EXPECT_EQ(client->Statistics().ResentPackets(), 0);
    // Server: two acknowledgements and its data, plus the queued disconnect answer when threaded.
    const bool threaded = GetParam() == ListenerKind::Threaded;
    const int serverDatagrams = threaded ? 4 : 3;
    Eventually([&] { return serverConnection->Statistics().DatagramsSent() == serverDatagrams; });
    EXPECT_EQ(serverConnection->Statistics().DatagramsSent(), serverDatagrams);
    EXPECT_EQ(serverConnection->Statistics().TotalBytesSent(), 4 + 4 + 7 + (threaded ? 1 : 0));
    // Every one of them left the listener's socket, the disconnect answer too.
    Eventually([&] { return listener->Statistics().BytesSent() == 16; });
    EXPECT_EQ(listener->Statistics().BytesSent(), 4 + 4 + 7 + 1);
}

INSTANTIATE_TEST_SUITE_P(Listeners, SocketTest,
                         ::testing::Values(ListenerKind::Asynchronous, ListenerKind::Threaded),
                         [](const auto& info) {
                             return info.param == ListenerKind::Asynchronous ? std::string("Asynchronous")
                                                                             : std::string("Threaded");
                         });

TEST(ClientSocketTest, ConnectToASilentServerTimesOutAndLeavesTheConnectionDisposed) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    RawSocket silent;
    auto client =
        UdpClientConnection::Create(NullLogger::Instance(), silent.EndPoint(), IPMode::IPv4, thread);
    Recorder recorder;
    recorder.Attach(*client);
    try {
        client->Connect({0x01, 0x02}, 100);
        ADD_FAILURE() << "connect did not time out";
    } catch (const OrvaneException& error) {
        EXPECT_STREQ(error.what(), "Connection attempt timed out.");
    }
    EXPECT_TRUE(client->IsDisposed());
    EXPECT_EQ(client->State(), TransportConnectionState::NotConnected);
    EXPECT_TRUE(recorder.EndedItems().empty());
    // The hello, perhaps resent once, then the disconnect of the disposal.
    std::vector<Bytes> seen;
    while (seen.empty() || seen.back() != Bytes{0x09}) {
        auto datagram = silent.Receive();
        ASSERT_TRUE(datagram.has_value());
        seen.push_back(*datagram);
    }
    EXPECT_EQ(seen.front(), (Bytes{0x08, 0x00, 0x01, 0x00, 0x01, 0x02}));
}

TEST(ClientSocketTest, ZeroByteDatagramFromTheServerEndsTheConnection) {
    RawSocket fakeServer;
    // On the process-wide network thread.
    auto client = UdpClientConnection::Create(NullLogger::Instance(), fakeServer.EndPoint());
    Recorder recorder;
    recorder.Attach(*client);
    client->ConnectAsync({});
    auto hello = fakeServer.Receive();
    ASSERT_TRUE(hello.has_value());
    const asio::ip::udp::endpoint clientEndPoint(asio::ip::make_address("127.0.0.1"),
                                                 client->LocalEndPoint().port());
    fakeServer.SendTo({0x0A, (*hello)[1], (*hello)[2], 0xFF}, clientEndPoint);
    ASSERT_TRUE(client->WaitOnConnect(10000));
    ASSERT_EQ(client->State(), TransportConnectionState::Connected);
    fakeServer.SendTo({}, clientEndPoint);
    ASSERT_TRUE(Eventually([&] { return recorder.EndedItems().size() == 1; }));
    EXPECT_EQ(recorder.EndedItems()[0].reason, "Received 0 bytes");
    client->Dispose();
}

TEST(ClientSocketTest, SendRefusedByTheSystemEndsTheConnectionWithTheSocketError) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    // Broadcast without permission: the system refuses the send itself.
    auto client = UdpClientConnection::Create(
        NullLogger::Instance(), {asio::ip::make_address("255.255.255.255"), 23456}, IPMode::IPv4, thread);
    std::atomic<int> kind{-1};
    client->SetInternalDisconnectHook([&kind](InternalErrors error) -> MessageWriter* {
        kind = static_cast<int>(error);
        return nullptr;
    });
    Recorder recorder;
    recorder.Attach(*client);
    client->ConnectAsync({0x01});
    ASSERT_TRUE(Eventually([&] { return recorder.EndedItems().size() == 1; }));
    const std::string prefix = "Could not send data as a SocketException occurred: ";
    const std::string reason = recorder.EndedItems()[0].reason;
    EXPECT_EQ(reason.substr(0, prefix.size()), prefix);
    EXPECT_GT(reason.size(), prefix.size()) << "the socket error's message is missing";
    EXPECT_EQ(kind.load(), static_cast<int>(InternalErrors::SocketExceptionSend));
    EXPECT_EQ(client->State(), TransportConnectionState::NotConnected);
    client->Dispose();
    EXPECT_EQ(recorder.EndedItems().size(), 1U);
}

struct SocketOption {
    int level;
    int name;
    int expected;
};

TEST(ClientSocketTest, SocketsOfBothFamiliesLetLargeDatagramsBeFragmented) {
    struct Case {
        IPMode mode;
        std::vector<SocketOption> options;
    };
    const std::vector<Case> cases{
        {IPMode::IPv4, {{IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT}}},
        {IPMode::IPv6,
         {{IPPROTO_IPV6, IPV6_MTU_DISCOVER, IPV6_PMTUDISC_DONT},
          {IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT}}},
    };
    asio::io_context context;
    for (const auto& c : cases) {
        std::optional<asio::ip::udp::socket> socket;
        try {
            socket.emplace(UdpConnection::CreateSocket(context, c.mode));
        } catch (const InvalidOperationError&) {
            ASSERT_EQ(c.mode, IPMode::IPv6);
            continue; // no IPv6 on this system
        }
        for (const auto& option : c.options) {
            int value = -1;
            socklen_t length = sizeof(value);
            ASSERT_EQ(::getsockopt(socket->native_handle(), option.level, option.name, &value, &length), 0);
            EXPECT_EQ(value, option.expected)
                << "mode " << static_cast<int>(c.mode) << " option " << option.name;
        }
    }
}

// The asynchronous listener's own send-side test drop counts sends from 1: with a rate of 3 the 3rd,
// 6th ... datagrams are lost (the receive side of a client counts from 0 instead). The connection
// still counts what it handed over; only what the socket sent counts for the listener.
TEST(UdpListenerTest, SendTestDropRateDropsEveryNthSendCountingFromOne) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    auto listener = UdpConnectionListener::Create({asio::ip::make_address("127.0.0.1"), 0}, IPMode::IPv4,
                                                  NullLogger::Instance(), thread);
    listener->SendTestDropRate = 3;
    std::mutex mutex;
    std::shared_ptr<UdpConnection> connection;
    listener->AddNewConnectionHandler([&](const NewConnectionEventArgs& e) {
        e.Connection->SetKeepAliveInterval(60000);
        std::lock_guard lock(mutex);
        connection = e.Connection;
    });
    listener->Start();
    const auto server = listener->LocalEndPoint();
    RawSocket peer;
    peer.SendTo({0x08, 0x00, 0x01, 0x00}, server);
    for (std::uint8_t id = 2; id <= 7; ++id) {
        peer.SendTo({0x01, 0x00, id}, server);
    }
    std::vector<int> acknowledged;
    while (acknowledged.empty() || acknowledged.back() != 7) {
        const auto datagram = peer.Receive();
        ASSERT_TRUE(datagram.has_value()) << "acknowledged so far: " << acknowledged.size();
        ASSERT_EQ(datagram->size(), 4U);
        ASSERT_EQ((*datagram)[0], 0x0A);
        acknowledged.push_back((*datagram)[2]);
    }
    EXPECT_EQ(acknowledged, (std::vector<int>{1, 2, 4, 5, 7}));
    // The counters move just after the send itself returns, so the last one may trail the datagram.
    EXPECT_TRUE(Eventually([&] { return listener->Statistics().BytesSent() == 5 * 4; }))
        << "listener bytes sent: " << listener->Statistics().BytesSent();
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(Eventually([&] { return connection->Statistics().DatagramsSent() == 7; }))
            << "connection datagrams sent: " << connection->Statistics().DatagramsSent();
    }
    listener->Dispose();
}

// The listener remembers the last sender's connection; each datagram must still reach the session of
// its own sender: peers taking turns, a peer that leaves and says hello again from the same port, and
// one whose connection the server ends from another thread.
TEST(UdpListenerTest, EveryDatagramReachesTheCurrentSessionOfItsSender) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    auto listener = UdpConnectionListener::Create({asio::ip::make_address("127.0.0.1"), 0}, IPMode::IPv4,
                                                  NullLogger::Instance(), thread);
    std::mutex mutex;
    // Per session, in the order they were made: its peer's port and the bytes delivered to it.
    std::vector<std::pair<std::shared_ptr<UdpConnection>, std::vector<int>>> sessions;
    listener->AddNewConnectionHandler([&](const NewConnectionEventArgs& e) {
        e.Connection->SetKeepAliveInterval(60000);
        std::lock_guard lock(mutex);
        const std::size_t index = sessions.size();
        sessions.push_back({e.Connection, {}});
        e.Connection->AddDataReceivedHandler([&, index](DataReceivedEventArgs args) {
            const int value = args.Message->ReadByte();
            args.Message->Recycle();
            std::lock_guard inner(mutex);
            sessions[index].second.push_back(value);
        });
    });
    listener->Start();
    const auto server = listener->LocalEndPoint();
    const auto acknowledged = [](RawSocket& peer, std::uint8_t id) {
        while (const auto datagram = peer.Receive()) {
            if (datagram->size() == 4 && (*datagram)[0] == 0x0A && (*datagram)[2] == id) {
                return true;
            }
        }
        return false;
    };
    const auto delivered = [&](std::size_t session) {
        std::lock_guard lock(mutex);
        return session < sessions.size() ? sessions[session].second : std::vector<int>{};
    };
    RawSocket a;
    RawSocket b;
    a.SendTo({0x08, 0x00, 0x01, 0x00}, server);
    ASSERT_TRUE(acknowledged(a, 1));
    b.SendTo({0x08, 0x00, 0x01, 0x00}, server);
    ASSERT_TRUE(acknowledged(b, 1));
    for (std::uint8_t id = 2; id <= 5; ++id) {
        a.SendTo({0x01, 0x00, id, static_cast<std::uint8_t>(10 + id)}, server);
        b.SendTo({0x01, 0x00, id, static_cast<std::uint8_t>(20 + id)}, server);
        ASSERT_TRUE(acknowledged(a, id));
        ASSERT_TRUE(acknowledged(b, id));
    }
    ASSERT_TRUE(Eventually([&] { return delivered(1).size() == 4; }));
    EXPECT_EQ(delivered(0), (std::vector<int>{12, 13, 14, 15}));
    EXPECT_EQ(delivered(1), (std::vector<int>{22, 23, 24, 25}));

    // A leaves and comes back from the same port: its next datagram belongs to the new session.
    a.SendTo({0x09}, server);
    ASSERT_TRUE(Eventually([&] { return listener->ConnectionCount() == 1; }));
    a.SendTo({0x08, 0x00, 0x01, 0x00}, server);
    ASSERT_TRUE(acknowledged(a, 1));
    a.SendTo({0x01, 0x00, 0x02, 0x21}, server);
    ASSERT_TRUE(acknowledged(a, 2));
    ASSERT_TRUE(Eventually([&] { return delivered(2).size() == 1; }));
    EXPECT_EQ(delivered(2), (std::vector<int>{0x21}));
    EXPECT_EQ(delivered(0).size(), 4U);

    // The server ends B's session from this thread: what B sends next reaches no session at all.
    std::shared_ptr<UdpConnection> sessionOfB;
    {
        std::lock_guard lock(mutex);
        sessionOfB = sessions[1].first;
    }
    sessionOfB->Dispose();
    ASSERT_EQ(listener->ConnectionCount(), 1);
    b.SendTo({0x01, 0x00, 0x06, 0x26}, server);
    // A's datagram after it shows that the listener has handled B's.
    a.SendTo({0x01, 0x00, 0x03, 0x22}, server);
    ASSERT_TRUE(acknowledged(a, 3));
    ASSERT_TRUE(Eventually([&] { return delivered(2).size() == 2; }));
    EXPECT_EQ(delivered(1).size(), 4U);
    EXPECT_EQ(listener->ConnectionCount(), 1);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(sessions.size(), 3U);
    }
    listener->Dispose();
}

TEST(ClientSocketTest, ServerConnectionsCannotBeConnectedByHand) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    auto listener = UdpConnectionListener::Create({asio::ip::make_address("127.0.0.1"), 0}, IPMode::IPv4,
                                                  NullLogger::Instance(), thread);
    auto connection = UdpServerConnection::Create(listener, {asio::ip::make_address("127.0.0.1"), 1},
                                                  IPMode::IPv4, NullLogger::Instance(), thread);
    try {
        connection->Connect({}, 10);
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

namespace {

// A client whose server is a raw socket the test drives byte by byte.
class RawServerTest : public ::testing::Test {
protected:
    void ConnectTo(std::shared_ptr<UdpClientConnection> made) {
        client = std::move(made);
        recorder.Attach(*client);
        client->ConnectAsync({});
        const auto hello = server.Receive();
        ASSERT_TRUE(hello.has_value());
        clientEndPoint =
            asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), client->LocalEndPoint().port());
        server.SendTo({0x0A, (*hello)[1], (*hello)[2], 0xFF}, clientEndPoint);
        ASSERT_TRUE(client->WaitOnConnect(10000));
        ASSERT_EQ(client->State(), TransportConnectionState::Connected);
    }
    void TearDown() override {
        if (client) {
            client->Dispose();
        }
        thread->Shutdown();
    }

    std::shared_ptr<NetworkThread> thread = NetworkThread::Create();
    RawSocket server;
    std::shared_ptr<UdpClientConnection> client;
    asio::ip::udp::endpoint clientEndPoint;
    Recorder recorder;
};

TEST_F(RawServerTest, TestDropRateDropsEveryNthDatagramCountingFromTheFirst) {
    ConnectTo(UdpClientConnection::Create(NullLogger::Instance(), server.EndPoint(), IPMode::IPv4, thread));
    client->TestDropRate = 3;
    for (std::uint8_t sequence = 0; sequence < 7; ++sequence) {
        server.SendTo({0x00, sequence}, clientEndPoint);
    }
    // A reliable datagram last (counter value 7, so kept) shows the drops stop at the rate.
    server.SendTo({0x01, 0x00, 0x01, 0xEE}, clientEndPoint); // counter 7: kept
    ASSERT_TRUE(Eventually([&] { return recorder.ReceivedItems().size() == 5; }));
    std::vector<Bytes> payloads;
    for (const auto& item : recorder.ReceivedItems()) {
        payloads.push_back(item.payload);
    }
    EXPECT_EQ(payloads, (std::vector<Bytes>{{0x01}, {0x02}, {0x04}, {0x05}, {0xEE}}));
}

TEST_F(RawServerTest, RawHandlersSeeEveryDatagramBothWays) {
    ConnectTo(UdpClientConnection::Create(NullLogger::Instance(), server.EndPoint(), IPMode::IPv4, thread));
    std::mutex rawMutex;
    std::vector<Bytes> sent;
    std::vector<Bytes> received;
    client->AddDataSentRawHandler([&](const std::uint8_t* bytes, int length) {
        std::lock_guard lock(rawMutex);
        sent.emplace_back(bytes, bytes + length);
    });
    client->AddDataReceivedRawHandler([&](const std::uint8_t* bytes, int length) {
        std::lock_guard lock(rawMutex);
        received.emplace_back(bytes, bytes + length);
    });
    ASSERT_EQ(SendMessage(*client, SendOption::None, 4, {0x33}), SendErrors::None);
    server.SendTo({0x00, 0x44}, clientEndPoint);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(rawMutex);
        return !received.empty();
    }));
    std::lock_guard lock(rawMutex);
    EXPECT_EQ(sent.at(0), (Bytes{0x00, 0x01, 0x00, 0x04, 0x33}));
    EXPECT_EQ(received.at(0), (Bytes{0x00, 0x44}));
}

// Sends the send buffer refuses wait in order behind one another: two threads send numbered
// datagrams while every few sends (or every one) find the buffer "full", and the server must see
// each thread's datagrams exactly once and in the order that thread sent them.
TEST_F(RawServerTest, DatagramsPutOffByAFullSendBufferAreNotOvertaken) {
    const int bigBuffer = 4 * 1048576;
    ASSERT_EQ(::setsockopt(server.NativeHandle(), SOL_SOCKET, SO_RCVBUF, &bigBuffer, sizeof bigBuffer), 0);
    ConnectTo(UdpClientConnection::Create(NullLogger::Instance(), server.EndPoint(), IPMode::IPv4, thread));
    constexpr int Threads = 2;
    constexpr int PerThread = 400;
    constexpr std::uint8_t Tag = 9;
    for (const int refusalRate : {4, 1}) {
        SCOPED_TRACE("refusal rate " + std::to_string(refusalRate));
        client->TestSendRefusalRate = refusalRate;
        std::vector<std::thread> senders;
        for (int t = 0; t < Threads; ++t) {
            senders.emplace_back([this, t] {
                for (int sequence = 0; sequence < PerThread; ++sequence) {
                    SendMessage(*client, SendOption::None, Tag,
                                {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(sequence),
                                 static_cast<std::uint8_t>(sequence >> 8)});
                }
            });
        }
        for (auto& sender : senders) {
            sender.join();
        }
        std::vector<int> next(Threads, 0);
        std::vector<std::string> faults;
        for (int seen = 0; seen < Threads * PerThread;) {
            const auto datagram = server.Receive();
            ASSERT_TRUE(datagram.has_value()) << "only " << seen << " datagrams arrived";
            if (datagram->size() != 7 || (*datagram)[0] != 0x00 || (*datagram)[3] != Tag) {
                continue; // keep-alives and the like
            }
            ++seen;
            const int t = (*datagram)[4];
            const int sequence = (*datagram)[5] | ((*datagram)[6] << 8);
            ASSERT_LT(t, Threads);
            if (sequence != next[t] && faults.size() < 5) {
                faults.push_back("thread " + std::to_string(t) + ": " + std::to_string(sequence) + " where " +
                                 std::to_string(next[t]) + " was due");
            }
            next[t] = sequence + 1;
        }
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        EXPECT_EQ(next, std::vector<int>(Threads, PerThread));
        client->TestSendRefusalRate = 0;
    }
    EXPECT_EQ(client->State(), TransportConnectionState::Connected);
}

// The datagrams of the test's own messages, told apart from keep-alives and acknowledgements by
// their tag: unreliable ones carry it at byte 3, reliable ones behind their id at byte 5.
bool IsTagged(const Bytes& datagram, std::uint8_t tag) {
    return (datagram.size() > 3 && datagram[0] == 0x00 && datagram[3] == tag) ||
           (datagram.size() > 5 && datagram[0] == 0x01 && datagram[5] == tag);
}

// Reads what `server` gets, keeping the datagrams with `tag` in arrival order, until a datagram
// from `marker` (sent after everything else had left) shows that nothing more is on its way. The
// disconnect datagram's place among them is kept as an empty entry.
std::optional<std::vector<Bytes>> ReceiveUntilMarker(RawSocket& server, RawSocket& marker, std::uint8_t tag) {
    marker.SendTo({0xEE, 0xEE}, server.EndPoint());
    std::vector<Bytes> kept;
    for (;;) {
        auto datagram = server.Receive();
        if (!datagram) {
            return std::nullopt;
        }
        if (*datagram == Bytes{0xEE, 0xEE}) {
            return kept;
        }
        if (IsTagged(*datagram, tag)) {
            kept.push_back(std::move(*datagram));
        } else if (*datagram == Bytes{0x09}) {
            kept.emplace_back();
        }
    }
}

// Where `got` first departs from `want` (empty when they are equal), short enough to read.
std::string FirstDifference(const std::vector<Bytes>& got, const std::vector<Bytes>& want) {
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        if (i >= got.size() || i >= want.size() || got[i] != want[i]) {
            return "datagram " + std::to_string(i) + " of " + std::to_string(got.size()) + " (" +
                   std::to_string(want.size()) + " due) differs";
        }
    }
    return {};
}

// While the network thread takes the callers' sends, they wait on it and leave together: whatever
// the pattern, the server gets exactly the datagrams the client wrote, with the same bytes, once
// each and in the order of the sends, behind any that a full send buffer put off.
TEST_F(RawServerTest, SendsHandedOverToTheNetworkThreadLeaveOnceEachInTheirOrder) {
    const int bigBuffer = 4 * 1048576;
    ASSERT_EQ(::setsockopt(server.NativeHandle(), SOL_SOCKET, SO_RCVBUF, &bigBuffer, sizeof bigBuffer), 0);
    ConnectTo(UdpClientConnection::Create(NullLogger::Instance(), server.EndPoint(), IPMode::IPv4, thread));
    // The server never acknowledges: no resend and no time-out may add datagrams of their own.
    client->ResendTimeoutMs = 600000;
    client->DisconnectTimeoutMs = 600000;
    constexpr std::uint8_t Tag = 7;
    std::mutex sentMutex;
    std::vector<Bytes> sent;
    client->AddDataSentRawHandler([&](const std::uint8_t* bytes, int length) {
        Bytes datagram(bytes, bytes + length);
        if (IsTagged(datagram, Tag)) {
            std::lock_guard lock(sentMutex);
            sent.push_back(std::move(datagram));
        }
    });
    struct Pattern {
        const char* name;
        std::vector<int> sizes;
        bool alternateReliable;
        // Sends before the hand-over starts, every refusalRate-th of them refused as if the send
        // buffer were full (0: none sent first).
        int directFirst;
        int refusalRate;
    };
    std::vector<int> mixed;
    for (int i = 0; i < 60; ++i) {
        mixed.push_back(std::vector<int>{1, 40, 1200, 4, 4, 4, 300, 1200, 1200, 0}[i % 10]);
    }
    const std::vector<Pattern> patterns = {
        {"one send", {5}, false, 0, 0},
        {"a burst of 200 of one size", std::vector<int>(200, 1200), true, 0, 0},
        {"mixed sizes and kinds", mixed, true, 0, 0},
        {"behind datagrams a full send buffer put off", std::vector<int>(120, 64), true, 40, 3},
    };
    RawSocket marker;
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        {
            std::lock_guard lock(sentMutex);
            sent.clear();
        }
        const std::uint64_t handedOverBefore = client->DatagramsHandedOver();
        client->TestSendRefusalRate = pattern.refusalRate;
        for (std::size_t i = 0; i < pattern.sizes.size(); ++i) {
            if (static_cast<int>(i) == pattern.directFirst) {
                client->TestHoldHandOver(true);
            }
            Bytes payload(static_cast<std::size_t>(pattern.sizes[i]) + 2);
            payload[0] = static_cast<std::uint8_t>(i);
            payload[1] = static_cast<std::uint8_t>(i >> 8);
            for (std::size_t k = 2; k < payload.size(); ++k) {
                payload[k] = static_cast<std::uint8_t>(i * 31 + k);
            }
            const SendOption option =
                pattern.alternateReliable && i % 2 == 0 ? SendOption::Reliable : SendOption::None;
            ASSERT_EQ(SendMessage(*client, option, Tag, payload), SendErrors::None);
        }
        const auto handedOver = pattern.sizes.size() - static_cast<std::size_t>(pattern.directFirst);
        EXPECT_EQ(client->DatagramsHandedOver() - handedOverBefore, handedOver);
        // Letting go sends what waits, and what the full buffer put off ahead of it.
        client->TestHoldHandOver(false);
        client->TestSendRefusalRate = 0;
        const auto received = ReceiveUntilMarker(server, marker, Tag);
        ASSERT_TRUE(received.has_value());
        std::lock_guard lock(sentMutex);
        ASSERT_EQ(sent.size(), pattern.sizes.size());
        EXPECT_EQ(FirstDifference(*received, sent), "");
    }
    EXPECT_EQ(client->State(), TransportConnectionState::Connected);
}

// A disconnect from another thread while sends are handed over: every send that was taken (None)
// reaches the server exactly once and in order, those before the disconnect ahead of its datagram,
// and none that was refused does.
TEST_F(RawServerTest, SendsHandedOverWhileAnotherThreadDisconnectsLeaveOnceEachInTheirOrder) {
    const int bigBuffer = 4 * 1048576;
    ASSERT_EQ(::setsockopt(server.NativeHandle(), SOL_SOCKET, SO_RCVBUF, &bigBuffer, sizeof bigBuffer), 0);
    ConnectTo(UdpClientConnection::Create(NullLogger::Instance(), server.EndPoint(), IPMode::IPv4, thread));
    constexpr std::uint8_t Tag = 7;
    // Sends that surely returned before the disconnect began; the sender goes on until a few have
    // been refused, so that sends race the disconnect from both sides.
    constexpr int BeforeDisconnect = 150;
    constexpr int RefusedToStop = 20;
    constexpr int MaxSends = 60000;
    client->TestHoldHandOver(true);
    std::atomic<int> done{0};
    std::vector<SendErrors> results;
    std::thread sender([&] {
        int refused = 0;
        for (int i = 0; i < MaxSends && refused < RefusedToStop; ++i) {
            results.push_back(SendMessage(*client, SendOption::None, Tag,
                                          {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)}));
            refused += results.back() == SendErrors::None ? 0 : 1;
            done.store(i + 1);
        }
    });
    std::thread disconnecter([&] {
        while (done.load() < BeforeDisconnect) {
            std::this_thread::yield();
        }
        client->Disconnect("Leaving");
    });
    sender.join();
    disconnecter.join();
    client->TestHoldHandOver(false);
    ASSERT_LT(results.size(), static_cast<std::size_t>(MaxSends)) << "the disconnect never refused a send";
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i < BeforeDisconnect) {
            ASSERT_EQ(results[i], SendErrors::None) << i;
        }
        if (results[i] == SendErrors::None) {
            expected.push_back(Bytes{0x00, 0x02, 0x00, Tag, static_cast<std::uint8_t>(i),
                                     static_cast<std::uint8_t>(i >> 8)});
        }
    }
    RawSocket marker;
    auto received = ReceiveUntilMarker(server, marker, Tag);
    ASSERT_TRUE(received.has_value());
    const auto disconnect = std::find(received->begin(), received->end(), Bytes{});
    ASSERT_NE(disconnect, received->end()) << "no disconnect datagram";
    EXPECT_GE(disconnect - received->begin(), BeforeDisconnect);
    received->erase(disconnect);
    EXPECT_EQ(FirstDifference(*received, expected), "");
}

// A connection let go by its owner while sends wait to be handed on still puts them on the wire
// before its socket closes.
TEST_F(RawServerTest, SendsHandedOverLeaveWhenTheConnectionIsLetGo) {
    ConnectTo(UdpClientConnection::Create(NullLogger::Instance(), server.EndPoint(), IPMode::IPv4, thread));
    constexpr std::uint8_t Tag = 7;
    client->TestHoldHandOver(true);
    std::vector<Bytes> expected;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(SendMessage(*client, SendOption::None, Tag, {static_cast<std::uint8_t>(i)}),
                  SendErrors::None);
        expected.push_back(Bytes{0x00, 0x01, 0x00, Tag, static_cast<std::uint8_t>(i)});
    }
    std::weak_ptr<UdpClientConnection> weak = client;
    client.reset();
    ASSERT_TRUE(Eventually([&] { return weak.expired(); }));
    // When the network thread held the last reference, the connection's end runs there: a handler
    // posted now runs once it has finished.
    std::promise<void> ended;
    asio::post(thread->Context(), [&] { ended.set_value(); });
    ASSERT_EQ(ended.get_future().wait_for(Patience), std::future_status::ready);
    RawSocket marker;
    const auto received = ReceiveUntilMarker(server, marker, Tag);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(FirstDifference(*received, expected), "");
}

// Counts ticks and sees the blocking sends a subclass takes over.
class CountingPolledClient : public PolledUdpClientConnection {
public:
    static std::shared_ptr<CountingPolledClient> Create(const asio::ip::udp::endpoint& server,
                                                        std::shared_ptr<NetworkThread> thread) {
        return std::shared_ptr<CountingPolledClient>(new CountingPolledClient(server, std::move(thread)));
    }
    std::atomic<int> ticks{0};
    std::mutex mutex;
    std::vector<Bytes> syncSent;

protected:
    CountingPolledClient(const asio::ip::udp::endpoint& server, std::shared_ptr<NetworkThread> thread)
        : PolledUdpClientConnection(NullLogger::Instance(), server, IPMode::IPv4, std::move(thread)) {}
    void OnTick() override { ++ticks; }
    void WriteBytesToConnectionSync(const ByteArrayPtr& bytes, int length) override {
        std::lock_guard lock(mutex);
        syncSent.emplace_back(bytes->begin(), bytes->begin() + length);
    }
};

TEST(PolledClientTest, ConnectAgainstASilentServerTicksOncePerStepAndStaysConnecting) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    RawSocket silent;
    auto client = CountingPolledClient::Create(silent.EndPoint(), thread);
    client->Connect({0x07}, 250);
    EXPECT_EQ(client->ticks.load(), 3);
    EXPECT_EQ(client->State(), TransportConnectionState::Connecting);
    const auto hello = silent.Receive();
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(*hello, (Bytes{0x08, 0x00, 0x01, 0x00, 0x07}));
    client->Dispose();
    std::lock_guard lock(client->mutex);
    EXPECT_EQ(client->syncSent, std::vector<Bytes>{Bytes{0x09}});
}

TEST(ListenerQueriesTest, AsynchronousListenerHasNoQueuesAndNoAverageWithoutConnections) {
    auto thread = NetworkThread::Create();
    const StopAtEnd stop{thread};
    auto listener = UdpConnectionListener::Create({asio::ip::make_address("127.0.0.1"), 0}, IPMode::IPv4,
                                                  NullLogger::Instance(), thread);
    EXPECT_THROW(listener->SendQueueLength(), NotImplementedError);
    EXPECT_THROW(listener->ReceiveQueueLength(), NotImplementedError);
    EXPECT_TRUE(std::isnan(listener->AveragePing()));
    EXPECT_EQ(listener->ConnectionCount(), 0);
    listener->Dispose();
}

} // namespace

namespace {

// Acknowledgements inside a batch: queued as each datagram is taken, they leave with what the
// handlers send after them, unless the handlers take long or many datagrams wait. A raw socket plays
// the peer of either side, so that every byte and the order of arrival can be checked.
enum class Subject { Listener, Client };

// The batch's clock for these tests: it stands still except where a handler moves it on by the time
// that handler is meant to take, so how long the handlers take is exact on any machine.
std::atomic<std::int64_t> manualNanoseconds{0};

BatchScope::Clock::time_point ManualNow() {
    return BatchScope::Clock::time_point(std::chrono::nanoseconds(manualNanoseconds.load()));
}

class ManualBatchClock {
public:
    ManualBatchClock() : replaced_(BatchScope::UseClock(&ManualNow)) {}
    ~ManualBatchClock() { BatchScope::UseClock(replaced_); }
    ManualBatchClock(const ManualBatchClock&) = delete;
    ManualBatchClock& operator=(const ManualBatchClock&) = delete;

    static void Spend(std::chrono::nanoseconds duration) { manualNanoseconds.fetch_add(duration.count()); }

private:
    BatchScope::ClockSource replaced_;
};

struct AckOrderCase {
    std::string name;
    Subject subject;
    std::chrono::microseconds handler;
    int datagrams;
};

class AckOrderTest : public ::testing::TestWithParam<AckOrderCase> {
protected:
    void TearDown() override {
        if (client) {
            client->Dispose();
        }
        if (listener) {
            listener->Dispose();
        }
        thread->Shutdown();
    }

    // The connection under test, echoing every delivery reliably after `handler` of work, and the
    // first reliable id each side sends from now on.
    void Connect(Subject subject) {
        if (subject == Subject::Listener) {
            listener = UdpConnectionListener::Create({asio::ip::make_address("127.0.0.1"), 0}, IPMode::IPv4,
                                                     NullLogger::Instance(), thread);
            listener->AddNewConnectionHandler(
                [this](const NewConnectionEventArgs& e) { Attach(e.Connection); });
            listener->Start();
            const asio::ip::udp::endpoint server(asio::ip::make_address("127.0.0.1"),
                                                 listener->LocalEndPoint().port());
            subjectEndPoint = server;
            peer.SendTo({0x08, 0x00, 0x01, 0x00}, server);
            ASSERT_EQ(peer.Receive(), (Bytes{0x0A, 0x00, 0x01, 0xFE}));
            firstPeerId = 2;
            firstSubjectId = 1;
        } else {
            client =
                UdpClientConnection::Create(NullLogger::Instance(), peer.EndPoint(), IPMode::IPv4, thread);
            Attach(client);
            client->ConnectAsync({});
            const auto hello = peer.Receive();
            ASSERT_TRUE(hello.has_value());
            subjectEndPoint = {asio::ip::make_address("127.0.0.1"), client->LocalEndPoint().port()};
            peer.SendTo({0x0A, (*hello)[1], (*hello)[2], 0xFF}, subjectEndPoint);
            ASSERT_TRUE(client->WaitOnConnect(10000));
            firstPeerId = 1;
            firstSubjectId = 2;
        }
        ASSERT_TRUE(Eventually([this] { return connection.load() != nullptr; }));
    }

    void Attach(const std::shared_ptr<UdpConnection>& made) {
        made->SetKeepAliveInterval(60000);
        made->ResendTimeoutMs = 4000;
        std::weak_ptr<UdpConnection> weak = made;
        made->AddDataReceivedHandler([this, weak](DataReceivedEventArgs e) {
            {
                std::lock_guard lock(mutex);
                peerHadDatagram.push_back(PeerHasDatagram(SentBefore(peerHadDatagram.size())));
            }
            ManualBatchClock::Spend(GetParam().handler);
            const auto payload = e.Message->Payload();
            MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
            writer->Write(payload);
            if (auto self = weak.lock()) {
                self->Send(*writer);
            }
            writer->Recycle();
            e.Message->Recycle();
        });
        keep = made;
        connection.store(made.get());
    }

    // Whether the bound sends the acknowledgements before handler `index` starts.
    static bool SentBefore(std::size_t index) {
        return (GetParam().handler >= BatchScope::AcknowledgementDelay && index >= 1) ||
               index >= static_cast<std::size_t>(BatchScope::AcknowledgementDeliveries);
    }

    // Whether a datagram has reached the peer. Loopback may hand it over a moment after the send
    // returns, so where one is due the check waits for it (this thread is the only one that could
    // send it, and it is in the handler meanwhile); where none is due, anything there is a fault.
    bool PeerHasDatagram(bool due) {
        pollfd readable{peerFd, POLLIN, 0};
        const auto wait = due ? std::chrono::milliseconds(Patience) : std::chrono::milliseconds(0);
        return ::poll(&readable, 1, static_cast<int>(wait.count())) > 0;
    }

    // Holds the network thread until the returned promise is set, so that what the peer sends
    // meanwhile is taken in one batch.
    std::shared_ptr<std::promise<void>> HoldNetworkThread() {
        auto release = std::make_shared<std::promise<void>>();
        auto held = std::make_shared<std::atomic<bool>>(false);
        asio::post(thread->Context(), [held, wait = release->get_future().share()] {
            held->store(true);
            wait.wait_for(std::chrono::minutes(1));
        });
        EXPECT_TRUE(Eventually([&] { return held->load(); }));
        return release;
    }

    static Bytes Acknowledgement(std::uint16_t id) {
        // Only id 0, below the first id either side sends, is missing from the history.
        const auto mask = static_cast<std::uint8_t>(id - 1 < 8 ? 0xFF & ~(1U << (id - 1)) : 0xFF);
        return {0x0A, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), mask};
    }

    std::shared_ptr<NetworkThread> thread = NetworkThread::Create();
    RawSocket peer;
    int peerFd = peer.NativeHandle();
    std::shared_ptr<UdpConnectionListener> listener;
    std::shared_ptr<UdpClientConnection> client;
    std::shared_ptr<UdpConnection> keep;
    std::atomic<UdpConnection*> connection{nullptr};
    asio::ip::udp::endpoint subjectEndPoint;
    std::uint16_t firstPeerId = 0;
    std::uint16_t firstSubjectId = 0;
    std::mutex mutex;
    std::vector<bool> peerHadDatagram; // at the start of each handler
    ManualBatchClock clock;
};

TEST_P(AckOrderTest, AcknowledgementsLeaveWithTheRepliesBeforeThemAndBoundedByTheHandlers) {
    const AckOrderCase& param = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect(param.subject));

    std::vector<Bytes> acknowledgements;
    std::vector<Bytes> replies;
    {
        const auto release = HoldNetworkThread();
        for (int i = 0; i < param.datagrams; ++i) {
            const auto id = static_cast<std::uint16_t>(firstPeerId + i);
            const auto replyId = static_cast<std::uint16_t>(firstSubjectId + i);
            const auto payload = static_cast<std::uint8_t>(0x40 + i);
            peer.SendTo(
                {0x01, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), payload},
                subjectEndPoint);
            acknowledgements.push_back(Acknowledgement(id));
            replies.push_back({0x01, static_cast<std::uint8_t>(replyId >> 8),
                               static_cast<std::uint8_t>(replyId & 0xFF), payload});
        }
        release->set_value();
    }
    // The handlers look at the peer's socket: it is read only once they have all run.
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return peerHadDatagram.size() == static_cast<std::size_t>(param.datagrams);
    }));

    std::vector<Bytes> receivedAcknowledgements;
    std::vector<Bytes> receivedReplies;
    for (int i = 0; i < 2 * param.datagrams; ++i) {
        auto datagram = peer.Receive();
        ASSERT_TRUE(datagram.has_value()) << "datagram " << i;
        if (datagram->at(0) == 0x0A) {
            receivedAcknowledgements.push_back(*datagram);
        } else {
            // Its own acknowledgement came first.
            EXPECT_GT(receivedAcknowledgements.size(), receivedReplies.size())
                << "reply " << receivedReplies.size();
            receivedReplies.push_back(*datagram);
        }
    }
    // The bytes and order they have when each is sent on its own.
    EXPECT_EQ(receivedAcknowledgements, acknowledgements);
    EXPECT_EQ(receivedReplies, replies);

    std::lock_guard lock(mutex);
    ASSERT_EQ(peerHadDatagram.size(), static_cast<std::size_t>(param.datagrams));
    // Nothing leaves before the first handler has run, nor while quick handlers are fewer than the
    // bound; a slow handler, or more waiting deliveries than the bound, sends the acknowledgements on
    // before the next delivery.
    for (std::size_t i = 0; i < peerHadDatagram.size(); ++i) {
        EXPECT_EQ(peerHadDatagram[i], SentBefore(i)) << "handler " << i;
    }
}

std::vector<AckOrderCase> AckOrderCases() {
    std::vector<AckOrderCase> cases;
    for (const auto& [subject, side] :
         {std::pair{Subject::Listener, "Listener"}, std::pair{Subject::Client, "Client"}}) {
        for (const int micros : {0, 200}) {
            for (const int datagrams : {1, 4, 8}) {
                cases.push_back({std::string(side) + "Handler" + std::to_string(micros) + "usBatch" +
                                     std::to_string(datagrams),
                                 subject, std::chrono::microseconds(micros), datagrams});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, AckOrderTest, ::testing::ValuesIn(AckOrderCases()),
                         [](const ::testing::TestParamInfo<AckOrderCase>& info) { return info.param.name; });

// A handler that blocks past the first resend delay holds its datagram's acknowledgement back: the
// peer resends it, the copy is acknowledged once the handler returns, it is never delivered, and it
// costs that one resend only. The handler blocks until the resend has left (the client has a network
// thread of its own for it), so the case happens on any machine.
TEST(AckAfterHandlerTest, BlockingHandlerCostsAtMostOneResendAndNoSecondDelivery) {
    auto serverThread = NetworkThread::Create();
    auto clientThread = NetworkThread::Create();
    const StopAtEnd stopServer{serverThread};
    const StopAtEnd stopClient{clientThread};
    auto listener = UdpConnectionListener::Create({asio::ip::make_address("127.0.0.1"), 0}, IPMode::IPv4,
                                                  NullLogger::Instance(), serverThread);
    std::atomic<int> serverDeliveries{0};
    std::atomic<UdpClientConnection*> sender{nullptr};
    std::atomic<bool> resendSeenInHandler{false};
    listener->AddNewConnectionHandler([&](const NewConnectionEventArgs& e) {
        e.Connection->SetKeepAliveInterval(60000);
        e.Connection->AddDataReceivedHandler([&](DataReceivedEventArgs data) {
            if (serverDeliveries.fetch_add(1) == 0) {
                resendSeenInHandler.store(
                    Eventually([&] { return sender.load()->Statistics().ResentPackets() >= 1; }));
            }
            data.Message->Recycle();
        });
    });
    listener->Start();
    auto client = UdpClientConnection::Create(
        NullLogger::Instance(), {asio::ip::make_address("127.0.0.1"), listener->LocalEndPoint().port()},
        IPMode::IPv4, clientThread);
    client->SetKeepAliveInterval(60000);
    client->Connect({}, 5000);
    ASSERT_EQ(client->State(), TransportConnectionState::Connected);
    sender.store(client.get());
    // The shortest first resend delay, so that the blocked handler outlasts it.
    client->ResendTimeoutMs = UdpConnection::MinResendDelayMs;

    ASSERT_EQ(SendMessage(*client, SendOption::Reliable, 1, {0x2A}), SendErrors::None);
    ASSERT_TRUE(Eventually([&] { return serverDeliveries.load() == 1 && client->InFlightCount() == 0; }));
    EXPECT_TRUE(resendSeenInHandler.load());
    // Acknowledged: no further resend of it can start.
    const int resent = client->Statistics().ResentPackets();
    EXPECT_EQ(resent, 1);
    // A resend already on its way is read before a later datagram from the same socket.
    ASSERT_EQ(SendMessage(*client, SendOption::Reliable, 1, {0x2B}), SendErrors::None);
    ASSERT_TRUE(Eventually([&] { return serverDeliveries.load() >= 2 && client->InFlightCount() == 0; }));
    EXPECT_EQ(serverDeliveries.load(), 2);
    client->Dispose();
    listener->Dispose();
}

} // namespace
