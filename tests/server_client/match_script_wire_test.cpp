/*
 * Plays a scripted match from a test server into the client and checks the client's session state
 * after the main steps. The server is started with its script events held back, so the test joins,
 * reports that loading is finished and then releases the events with SendNext. StepUntil runs the
 * client until an expected effect shows, for at most 60 seconds per wait. Two event targets write
 * into local variables, which are compared once the game has ended.
 */
#include "tests/server_client/client_fixture.h"

#include "engine/base/log.h"

namespace {

using namespace std::chrono_literals;
using server_client::ClientRequestsSender;
using test_support::TestGameServer;

TestGameServer::Options HeldMatch() {
    TestGameServer::Options options;
    options.matchScript = test_support::MatchScript::Load(
        std::string(GAME_SOURCE_DIR) + "/tests/support/scripts/match.json", test_support::DataDir());
    options.holdScriptEvents = true;
    return options;
}

class MatchScriptWireTest : public server_client_tests::ClientFixture {
protected:
    TestGameServer server{HeldMatch()};
};

// The client's own reader and appliers take every message of the script as the server sends it.
TEST_F(MatchScriptWireTest, TheClientTakesTheScriptedMatchEventByEvent) {
    server.Start();
    MakeClient(server.Port(), true);
    OpenMenu();
    ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }, 60s));
    engine::LogCapture log;
    std::vector<int> escaped;
    std::optional<server_client::GameEndRecord> end;
    auto& targets = server_client::ServerEventApplier::Targets();
    targets.onPrisonerEscaped = [&](int id) { escaped.push_back(id); };
    targets.onGameEnd = [&](const server_client::GameEndRecord& record, auto, auto) { end = record; };
    ClientRequestsSender::JoinAnyGame(true);
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::IsInGame(); }, 60s));
    EXPECT_EQ(core::GameSessionState::map, core::MapId::Map1);
    EXPECT_EQ(core::GameSessionState::inviteCode, "MATCH1");
    EXPECT_EQ(core::GameSessionState::GetPlayerCount(), 3); // the local player and the two in the lobby

    ClientRequestsSender::FinishedLoading();
    // Three events must be waiting before the first release, because the three asserted SendNext
    // calls below do not wait for the server again.
    ASSERT_TRUE(server.WaitFor([&] { return server.matchScript()->Waiting() == 3; }, 60s));
    ASSERT_TRUE(server.matchScript()->SendNext()); // PlayerJoined
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::FindPlayer(3) != nullptr; }, 60s));
    EXPECT_EQ(core::GameSessionState::FindPlayer(3)->name, "Scripted Prisoner");
    // The settings change gets no wait of its own; the next wait is for matchStarted, after the
    // start has been released too.
    ASSERT_TRUE(server.matchScript()->SendNext()); // GameSettingsChange
    ASSERT_TRUE(server.matchScript()->SendNext()); // the start
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }, 60s));
    EXPECT_EQ(core::GameSessionState::mazeSeed.load(), 1234);
    EXPECT_EQ(core::GameSessionState::localRole, core::PlayerRole::Prisoner);
    EXPECT_EQ(core::GameSessionState::FindPlayer(2)->role, core::PlayerRole::Guard);
    EXPECT_EQ(core::GameSessionState::FindPlayer(4)->storageBoxIndex, 2);
    // Releases whatever is left until SendNext returns false; the game end is among these events.
    while (server.matchScript()->SendNext()) {
    }
    ASSERT_TRUE(StepUntil([&] { return end.has_value(); }, 60s));
    EXPECT_EQ(escaped, std::vector<int>{3});
    EXPECT_EQ(end->reason, core::GameEndReason::DaysPassed);
    EXPECT_EQ(end->escapedPrisoners, 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

} // namespace
