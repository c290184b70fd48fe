// The client against the scripted test game server on 127.0.0.1: connecting, the account token's
// life cycle, losses and reconnects, reasoned disconnects, foreign datagrams and the movement
// sample pace.
#include "client_fixture.h"

#include "core/game_session_state.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "server_client/handshake.h"
#include "transport/connection_statistics.h"
#include "transport/message_writer.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace server_client_tests {
namespace {

using server_client::ForceQuitReason;
using server_client::HandshakeConnectionType;
using test_support::ByteBuilder;
using test_support::TestGameServer;
using namespace std::chrono_literals;

// Each test makes its own client. Most use Connect(), while those that must act before the first
// connection, or make it fail, go through the steps by hand.
class ConnectionTest : public ClientFixture {
protected:
    // Only the server is started here, so that its port is known when a test calls MakeClient.
    void SetUp() override {
        ClientFixture::SetUp();
        server.Start();
    }
    // Returns once both ends of the start are done: the connection is up and, with a global
    // manager, the fake menu has been told. Without a manager the menu's counter is not looked at.
    // A failed ASSERT in here marks the test as failed but returns only from Connect().
    void Connect(bool withGlobalManager = true) {
        MakeClient(server.Port(), withGlobalManager);
        InitClient();
        OpenMenu();
        ASSERT_TRUE(StepUntil([&] {
            return FullyConnected() && connection->IsConnected() &&
                   (!withGlobalManager || FakeMainMenu::connected > 0);
        }));
    }
    // Default options, so this server plays its script: it welcomes the client and issues account
    // tokens.
    TestGameServer server;
};

// Follows one token through two connections. The first handshake has none and goes out as a new
// user, the server issues a token, the client saves it, and the handshake after the loss carries
// it as an existing user.
TEST_F(ConnectionTest, NewUserGetsTokenThenReconnectsAsExistingUserWithIt) {
    // A store on disk, as the program has: only there is the token stored for later runs.
    const auto memory = engine::Preferences::Store();
    // The store in use before is held in memory so that it can be put back at the end.
    const auto folder = test_support::PrivateTempPath("connection_token_store");
    // A folder left by an earlier run could already hold a token, and the first handshake would
    // then not be that of a new user.
    std::filesystem::remove_all(folder);
    engine::Preferences::UseFolder(folder);
    ASSERT_TRUE(engine::Preferences::Store()->IsPersistent());
    engine::LogCapture log;
    bool ranWhenConnected = false;
    Connect();
    server_client::NetworkManager::DoActionWhenConnectionToServer([&] { ranWhenConnected = true; });
    // The token may come after the client counts as connected, so it needs a wait of its own.
    ASSERT_TRUE(StepUntil([] { return core::LocalSaveStorage::LoadAccountToken().has_value(); }));
    EXPECT_TRUE(ranWhenConnected);
    EXPECT_TRUE(StepUntil([] { return FakeMainMenu::connected == 1; }));

    ASSERT_EQ(server.Handshakes().size(), 1u);
    EXPECT_EQ(server.Handshakes()[0].connectionType, HandshakeConnectionType::NewUser);
    const std::string token = *core::LocalSaveStorage::LoadAccountToken();
    EXPECT_EQ(token, server.IssuedTokens().at(0));

    // A bare disconnect is a plain loss: the menu hears of it and the client connects again.
    ASSERT_TRUE(server.Disconnect());
    // ConnectionCount adds up over the server's life. FullyConnected alone could still be true
    // from the old connection, and the count of 2 is what shows a new one.
    ASSERT_TRUE(StepUntil([&] { return server.ConnectionCount() == 2 && FullyConnected(); }));
    EXPECT_EQ(FakeMainMenu::disconnected, 1);
    const auto second = server.Handshakes().at(1);
    EXPECT_EQ(second.connectionType, HandshakeConnectionType::ExistingUser);
    EXPECT_EQ(std::get<std::string>(second.payload), token);
    // Still one token after two connections: an existing user is not issued another.
    EXPECT_EQ(server.IssuedTokens().size(), 1u);

    EXPECT_TRUE(log.Contains("account token stored"));
    EXPECT_FALSE(log.ContainsPart(token)) << "the token is a credential and never logged";
    // The earlier store goes back before the folder is deleted, so no store is left pointing at a
    // missing folder. The next test also expects a store that is not persistent.
    engine::Preferences::SetStore(memory);
    std::filesystem::remove_all(folder);
}

// A store that keeps nothing past the run (it fell back to memory): the log never says "stored", and
// the token still serves this run's reconnects.
TEST_F(ConnectionTest, ATokenTheStoreCannotKeepIsKeptForThisRunOnly) {
    // The precondition of this test: with a store on disk the client would take the other branch
    // and log that the token was stored.
    ASSERT_FALSE(engine::Preferences::Store()->IsPersistent());
    engine::LogCapture log;
    Connect();
    ASSERT_TRUE(StepUntil([] { return core::LocalSaveStorage::LoadAccountToken().has_value(); }));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning,
                     "account token kept for this run only: the preferences store cannot be written"));
    EXPECT_FALSE(log.ContainsPart("account token stored"));
    ASSERT_TRUE(server.Disconnect());
    ASSERT_TRUE(StepUntil([&] { return server.ConnectionCount() == 2 && FullyConnected(); }));
    // The token was read back from memory, so the second handshake is that of an existing user
    // even though nothing was written to disk.
    EXPECT_EQ(server.Handshakes().at(1).connectionType, HandshakeConnectionType::ExistingUser);
    EXPECT_EQ(server.IssuedTokens().size(), 1u);
}

// The client is made and initialised but has no menu yet, so the connecting routine must stay
// waiting. Opening the menu is what releases it, with nothing else called in between.
TEST_F(ConnectionTest, NothingConnectsUntilTheMainMenuExists) {
    MakeClient(server.Port());
    InitClient();
    // Gives a client that does not wait for the menu enough time to show up as a connection.
    StepFor(100ms);
    EXPECT_EQ(connection->GetConnection(), nullptr);
    EXPECT_EQ(server.ConnectionCount(), 0);
    {
        // The capture lives in its own block, so it sees only what this one request logs.
        engine::LogCapture log;
        server_client::ClientRequestsSender::LeaveGame();
        EXPECT_TRUE(log.ContainsPart("Couldn't sent a message to server!")) << "logged, not raised";
    }
    OpenMenu();
    EXPECT_TRUE(StepUntil([&] { return FullyConnected(); }));
    EXPECT_EQ(server.ConnectionCount(), 1);
}

// The handshake is built from the version text, so a text that cannot be parsed ends the routine
// before it has made a connection.
TEST_F(ConnectionTest, ABadVersionTextStopsConnectingWithoutAConnection) {
    engine::LogCapture log;
    core::ApplicationVersion::Set("1.2.3");
    MakeClient(server.Port());
    InitClient();
    OpenMenu();
    StepFor(150ms);
    // Zero attempts shows that the routine stopped before an attempt was counted. An attempt that
    // fails later, while its socket is set up, does count.
    EXPECT_EQ(connection->ConnectAttempts(), 0);
    EXPECT_EQ(connection->GetConnection(), nullptr);
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_TRUE(log.ContainsPart("Couldn't build the handshake"));
}

// A muted server stands for one that has gone silent: the client has to notice the loss by itself,
// as no disconnect message reaches it.
TEST_F(ConnectionTest, ServerLossReconnectsWithGrowingBackOffResetOnSuccess) {
    Connect();
    server.SetMuted(true);
    ASSERT_TRUE(StepUntil([&] { return !FullyConnected(); }));
    // Attempts against a silent server fail one after another, each waiting longer up to the limit.
    ASSERT_TRUE(
        StepUntil([&] { return connection->NextReconnectDelay() >= connection->reconnectDelayMax; }, 60s));
    // The count includes the first, successful attempt from Connect(). If the delay did not grow,
    // many more attempts would fit in before the limit is reached.
    const int attempts = connection->ConnectAttempts();
    EXPECT_LE(attempts, 6) << "back-off keeps the attempts apart";
    server.SetMuted(false);
    // The longer time limit is needed because the client may be in the middle of its longest delay
    // when the server starts to answer.
    ASSERT_TRUE(StepUntil([&] { return FullyConnected() && connection->IsConnected(); }, 60s));
    world.StepFrames(2);
    EXPECT_GE(server.ConnectionCount(), 2);
    EXPECT_EQ(connection->NextReconnectDelay(), 0.0f);
}

// Stands in for the panel and records each call. Only the last reason and dates are kept, while
// shown counts the calls.
class RecordingForceQuitPanel : public server_client::IForceQuitPanel {
public:
    void ShowPanel(ForceQuitReason r, const std::vector<core::DateTime>& args) override {
        ++shown;
        reason = r;
        arguments = args;
    }
    int shown = 0;
    // Error is also a reason the server can send, so a test must wait for shown before this value
    // means anything.
    ForceQuitReason reason = ForceQuitReason::Error;
    std::vector<core::DateTime> arguments;
};

// A disconnect with a valid reason ends the visit: the panel takes the place of the menu's notice,
// and no reconnect follows.
TEST_F(ConnectionTest, BannedShowsTheDateAndNothingConnectsAgain) {
    RecordingForceQuitPanel panel;
    core::ScopedGameService<server_client::IForceQuitPanel> registration(&panel);
    Connect();
    constexpr std::int64_t kBanEnd = 638'000'000'000'000'000;
    // The payload is a length, a reason byte and the reason's data. The length does not count the
    // reason byte, so it is 8 for the eight bytes of the date; 3 is Banned.
    ASSERT_TRUE(server.Disconnect(ByteBuilder().U16(8).U8(3).I64(kBanEnd)));
    ASSERT_TRUE(StepUntil([&] { return panel.shown == 1; }));
    EXPECT_EQ(panel.reason, ForceQuitReason::Banned);
    ASSERT_EQ(panel.arguments.size(), 1u);
    EXPECT_EQ(panel.arguments[0].ticks, kBanEnd);
    // Time for a reconnect to happen if one were still planned. The count of 1 below is only
    // meaningful after this wait.
    StepFor(400ms);
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_TRUE(connection->IsStopped());
    EXPECT_EQ(connection->GetConnection(), nullptr);
    EXPECT_EQ(FakeMainMenu::disconnected, 0);
    // The persistent object lives on: the global manager is not destroyed with the network side.
    EXPECT_NE(server_client::NetworkManager::Instance(), nullptr);
    EXPECT_NE(core::GlobalManager::Instance(), nullptr);
}

// The panel belongs to the menu, so a reason that arrives during a match has to be held until a
// menu exists again.
TEST_F(ConnectionTest, AReasonedDisconnectDuringAMatchLeavesItAndShowsThePanelInTheNextMenu) {
    RecordingForceQuitPanel panel;
    core::ScopedGameService<server_client::IForceQuitPanel> registration(&panel);
    Connect();
    // Unloading is asynchronous, and the frames stepped after it let it finish before the match is
    // set up.
    engine::SceneManager::UnloadSceneAsync("MainMenu");
    world.StepFrames(3);
    // Puts the client in a game directly, without a join from the server, so that IsInGame()
    // turning false below can be put down to the disconnect.
    core::GameSessionState::Init(1, "CODE", 8, false, false, core::MapId::Map1, true, core::GameSettings(),
                                 core::LobbyStatus::NotCreator, {}, core::SkinSet());
    // No data, so the length is 0; reason 2 is Error.
    ASSERT_TRUE(server.Disconnect(ByteBuilder().U16(0).U8(2)));
    ASSERT_TRUE(StepUntil([] { return !core::GameSessionState::IsInGame(); }));
    StepFor(50ms);
    EXPECT_EQ(panel.shown, 0) << "no menu yet";
    OpenMenu();
    ASSERT_TRUE(StepUntil([&] { return panel.shown == 1; }));
    EXPECT_EQ(panel.reason, ForceQuitReason::Error);
    StepFor(100ms);
    // Opening a menu normally starts a connection. After a reasoned disconnect it must not, so the
    // server still counts only the first one.
    EXPECT_EQ(server.ConnectionCount(), 1);
}

// Both calls come before the menu exists, so two routines would wait side by side if the second
// did not replace the first.
TEST_F(ConnectionTest, StartingToConnectAgainReplacesTheEarlierRoutine) {
    engine::LogCapture log;
    MakeClient(server.Port(), true);
    connection->StartConnecting();
    connection->StartConnecting();
    OpenMenu();
    ASSERT_TRUE(StepUntil([&] { return FullyConnected() && FakeMainMenu::connected >= 1; }));
    StepFor(100ms);
    // A surviving first routine would show in one of three ways: this log line, a second
    // connection at the server, or a second notice to the menu.
    EXPECT_FALSE(log.ContainsPart("trying to connect to the server while already having a connection on"));
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_EQ(FakeMainMenu::connected, 1);
}

TEST_F(ConnectionTest, OnlyAWholeValidReasonEndsTheVisit) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool stops;
    };
    const Case cases[] = {
        {"wrong version", ByteBuilder().U16(0).U8(0), true},
        {"unknown reason", ByteBuilder().U16(0).U8(9), false},
        {"banned without a whole date", ByteBuilder().U16(4).U8(3).U32(7), false},
        {"banned with an impossible date", ByteBuilder().U16(8).U8(3).I64(-5), false},
        {"one byte", ByteBuilder().U8(0), false},
        {"length beyond the payload", ByteBuilder().U16(40).U8(0), false},
    };
    RecordingForceQuitPanel panel;
    core::ScopedGameService<server_client::IForceQuitPanel> registration(&panel);
    Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.ConnectionCount();
        ASSERT_TRUE(server.Disconnect(c.payload));
        if (c.stops) {
            ASSERT_TRUE(StepUntil([&] { return panel.shown == 1; }));
            EXPECT_EQ(panel.reason, ForceQuitReason::WrongVersion);
            EXPECT_TRUE(panel.arguments.empty());
            EXPECT_TRUE(connection->IsStopped());
            break; // nothing connects after this one
        }
        ASSERT_TRUE(StepUntil([&] { return server.ConnectionCount() == before + 1 && FullyConnected(); }));
        EXPECT_EQ(panel.shown, 0);
    }
}

// A fixture of its own, because the server takes its options when it is constructed.
class ScriptedLobbyTest : public ClientFixture {
protected:
    static TestGameServer::Options WithTimeline() {
        TestGameServer::Options options;
        options.timelineAfterJoin = true;
        // Short steps, so that a whole scripted match passes within the test's waiting time.
        options.timelineIntervalMs = 5;
        return options;
    }
    TestGameServer server{WithTimeline()};
};

// The three ways in differ only in the request sent. The server answers each with the same
// scripted game, which is why even the game created as "Mine" has the invite code "SCRIPT".
TEST_F(ScriptedLobbyTest, QuickPlayJoinByCodeAndCreateEachLandInTheScriptedLobbyAndItsTimeline) {
    server.Start();
    MakeClient(server.Port(), true);
    OpenMenu();
    ASSERT_TRUE(StepUntil([&] { return FullyConnected() && FakeMainMenu::connected > 0; }));
    core::GameSessionState::localPlayerName = "Tess";
    const std::pair<const char*, std::function<void()>> joins[] = {
        {"quick play", [] { server_client::ClientRequestsSender::JoinAnyGame(true); }},
        {"join by code", [] { server_client::ClientRequestsSender::JoinGameWithCode("SCRIPT"); }},
        {"create",
         [] { server_client::ClientRequestsSender::CreateGame("Mine", false, false, 0, core::MapId::Map1); }},
    };
    // All three rounds use one connection. Each ends with the client out of the game again;
    // otherwise the next round's wait for IsInGame() would succeed at once.
    for (const auto& [name, join] : joins) {
        SCOPED_TRACE(name);
        // A new capture for each round, so the line logged on leaving the previous game cannot
        // satisfy this round's wait.
        engine::LogCapture log;
        join();
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::IsInGame(); }));
        EXPECT_EQ(core::GameSessionState::inviteCode, "SCRIPT");
        EXPECT_EQ(core::GameSessionState::GetPlayerCount(), 3);
        // An ASSERT, because the next line dereferences the result.
        ASSERT_NE(core::GameSessionState::FindPlayer(3), nullptr);
        EXPECT_EQ(core::GameSessionState::FindPlayer(3)->name, "Scripted Prisoner");
        // The timeline: the match starts, day and night pass, the game ends, the server kicks.
        ASSERT_TRUE(StepUntil([&] { return log.Contains("leaving a game with reason: GameFinished"); }));
        EXPECT_FALSE(core::GameSessionState::IsInGame());
        // The seed is still readable after the game has been left.
        EXPECT_EQ(core::GameSessionState::mazeSeed.load(), 1234);
    }
}

// The client must accept datagrams only from the exact endpoint it is connected to. The sender
// here shares the server's address and differs only in its port.
TEST_F(ConnectionTest, ADatagramFromAnotherPortIsDropped) {
    Connect();
    const auto client = connection->GetConnection();
    asio::io_context io;
    // Port 0 lets the system pick a free port, which cannot be the one the server already holds.
    asio::ip::udp::socket intruder(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // An unreliable datagram carrying a join: taken, it would put the client in a game.
    const auto datagram =
        ByteBuilder().U8(0).Raw(TestGameServer::JoinedGameMessage(1, false, "EVIL")).Bytes();
    intruder.send_to(asio::buffer(datagram), client->LocalEndPoint());
    // Waiting for the counter proves that the datagram arrived and was dropped. Without it, the
    // check below could pass simply because the datagram was still on its way.
    ASSERT_TRUE(StepUntil([&] { return client->ForeignDatagramsDropped() == 1; }));
    StepFor(50ms);
    EXPECT_FALSE(core::GameSessionState::IsInGame());
    // The same bytes from the server are taken.
    ASSERT_TRUE(
        server.SendRaw(TestGameServer::JoinedGameMessage(1, false, "GOOD"), transport::SendOption::None));
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::IsInGame(); }));
    EXPECT_EQ(core::GameSessionState::inviteCode, "GOOD");
}

// Moves on by half a unit each time it is sampled, so no two samples are equal and none is left
// out as unchanged.
class WalkingPlayer : public server_client::ILocalPlayerSampler {
public:
    core::MovementState SampleMovement() override {
        core::MovementState state;
        // The position advances before it is returned, so the first sample has x = 0.5 and not 0.
        state.position = {x += 0.5f, 0.0f, 2.0f};
        state.yaw = 90.0f;
        state.input = core::MoveInput(1, 0);
        state.running = true;
        return state;
    }
    float x = 0.0f;
};

TEST_F(ConnectionTest, MovementSamplesAtMostEveryTenthOfASecondAndNoneForAnEscapedPrisoner) {
    WalkingPlayer player;
    Connect();
    // The local player appears once connected, so its first sample is the first one sent.
    core::ScopedGameService<server_client::ILocalPlayerSampler> registration(&player);
    const auto client = connection->GetConnection();
    // Movement samples are sent unreliably, so this counter follows them. Counting on the client's
    // side keeps the result independent of when the server receives them.
    auto unreliableSent = [&] { return client->Statistics().UnreliableMessagesSent(); };

    int before = unreliableSent();
    // Six frames of 1/60 s make a tenth of a second, which gives at most 10 samples. If rounding
    // leaves the sixth frame just short, a sample takes seven frames and 60 / 7 gives 8, hence the
    // range below.
    for (int i = 0; i < 60; ++i) { // one second of frames
        world.Step(1.0 / 60.0);
    }
    const int inOneSecond = unreliableSent() - before;
    EXPECT_GE(inOneSecond, 8);
    EXPECT_LE(inOneSecond, 10);

    // One long frame sends one sample, not several.
    before = unreliableSent();
    // Half a second spans five intervals, but the timer restarts from zero after a send, so the
    // excess is not made up.
    world.Step(0.5);
    EXPECT_EQ(unreliableSent() - before, 1);

    // The sample on the wire, against bytes written by hand.
    ASSERT_TRUE(server.WaitFor([&] { return server.CountReceived(10) >= 1; }, 60s));
    // The copy has to outlive the iterator found in it, which is used in the checks that follow.
    const auto first = server.ReceivedMessages();
    const auto sample = std::find_if(first.begin(), first.end(), [](const auto& m) { return m.tag == 10; });
    // The first sample of the walk: x 0.5, z 2, yaw 90, input (1, 0), running. There is no
    // trailing byte, as no forced position is waiting for an acknowledgement.
    EXPECT_EQ(sample->payload, ByteBuilder().Movement(0.5f, 0, 2, 90, 1, 0, true).Bytes());
    EXPECT_EQ(sample->option, transport::SendOption::None);

    // Escaped in the lobby (no match running) still sends.
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    // Being an escaped prisoner is not enough to stop the samples; the match must be running as
    // well.
    core::GameSessionState::localEscaped = true;
    EXPECT_FALSE(core::GameSessionState::HasLocalPrisonerEscaped());
    before = unreliableSent();
    world.StepFrames(12);
    EXPECT_GT(unreliableSent() - before, 0);

    // An escaped prisoner in a running match sends nothing.
    core::GameSessionState::matchStarted = true;
    before = unreliableSent();
    world.StepFrames(60);
    EXPECT_EQ(unreliableSent() - before, 0);
}

// Moving to another server must look like a fresh start there: no token, no queued work and no
// notice of a lost connection.
TEST_F(ConnectionTest, ChangingTheAddressDropsTheOldServerQuietlyAndSendsNoTokenToTheNewOne) {
    TestGameServer other;
    Connect();
    ASSERT_TRUE(StepUntil([] { return core::LocalSaveStorage::LoadAccountToken().has_value(); }));
    // The same port on another loopback address, because UpdateServerAddress changes only the
    // address and the client keeps its port.
    other.Start("127.0.0.2", server.Port());

    engine::LogCapture log;
    // A text that is not an address is refused before anything changes, so the client keeps its
    // old address.
    EXPECT_FALSE(connection->UpdateServerAddress("not an address"));
    EXPECT_EQ(connection->serverAddress, "127.0.0.1");
    EXPECT_TRUE(log.ContainsPart("is not an IPv4 address"));

    bool staleActionRan = false;
    // No frame is stepped between this and the address change, so the action is still in the queue
    // when the queue is dropped.
    connection->GetEventQueue()->Enqueue([&] { staleActionRan = true; });
    other.SetMuted(true); // holds the new server's welcome back while the flag is read
    ASSERT_TRUE(connection->UpdateServerAddress("127.0.0.2"));
    // The flag must fall within the call itself, as no frame has run since.
    EXPECT_FALSE(FullyConnected());
    other.SetMuted(false);
    ASSERT_TRUE(StepUntil([&] { return other.ConnectionCount() == 1 && FullyConnected(); }));
    EXPECT_EQ(FakeMainMenu::disconnected, 0) << "an address change is not a lost connection";
    // The client does hold a saved token at this point, but it came from the old server and is not
    // shown to the new one.
    EXPECT_EQ(other.Handshakes().at(0).connectionType, HandshakeConnectionType::NewUser);
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_FALSE(staleActionRan) << "actions of the old server are dropped";
}

// The first connection of the client fails as a socket that cannot bind does; `setups` counts them.
void FailFirstSetup(server_client::OrvaneNetworkManager* connection, int& setups) {
    // The hook runs for each attempt, and only the first one throws. The counter is captured by
    // reference, so it must live as long as attempts can still be made.
    connection->connectionSetup = [&setups](transport::UdpClientConnection&) {
        if (++setups == 1) {
            throw transport::OrvaneException("A SocketException occurred while binding to the port.");
        }
    };
}

// The exception comes before there is a connection that could report its loss, so the reconnect
// has to be started by the failure itself and not by a disconnect event.
TEST_F(ConnectionTest, AnAttemptThatFailsBeforeAnyDisconnectEventStillReconnects) {
    MakeClient(server.Port());
    int setups = 0;
    // The hook must be in place before InitClient and the menu start the first attempt.
    FailFirstSetup(connection, setups);
    InitClient();
    OpenMenu();
    ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }));
    EXPECT_EQ(setups, 2);
    // The failed attempt counts too, although the server saw only the second one.
    EXPECT_EQ(connection->ConnectAttempts(), 2);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(ConnectionTest, AnAddressChangeWhileAFailedAttemptWaitsForItsReconnectStillConnects) {
    MakeClient(server.Port());
    int setups = 0;
    FailFirstSetup(connection, setups);
    InitClient();
    engine::SceneManager::LoadSceneAsync("MainMenu", false);
    // Stops as soon as the first attempt has failed, while its reconnect is still waiting in the
    // queue. Running on would let that reconnect go ahead and leave nothing to test.
    ASSERT_TRUE(StepUntil([&] { return setups == 1; }));
    // The failed attempt's reconnect is queued; the new address drops the queue and must connect itself.
    ASSERT_EQ(connection->GetEventQueue()->Count(), 1u);
    // This is the address the client already has. The call still drops the queue and starts over,
    // so the connection below can only come from the call itself.
    ASSERT_TRUE(connection->UpdateServerAddress("127.0.0.1"));
    ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }));
    EXPECT_EQ(server.ConnectionCount(), 1);
}

} // namespace
} // namespace server_client_tests
