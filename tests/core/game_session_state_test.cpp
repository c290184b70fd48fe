/*
 * Exercises the session state that the whole process shares through static members: joining a
 * game, the map of other players, starting and resetting a match, and leaving. Because that state
 * outlives a test, the fixture resets it before and after each one. Most tests first join as local
 * player 7 and, where a match matters, start it afterwards. Misuse is expected to log an error and
 * still give an answer, so these tests check both the log and the result. The last test reads and
 * writes one player's record from two threads.
 */
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using core::GameSessionState;
using core::PlayerRole;
using core::SessionPlayerInfo;

// Stands in for the comms service and counts how often it is told that the game was left.
struct RecordingComms : core::ICommsNetwork {
    int leftGameCalls = 0;
    void OnLeftGame() override { ++leftGameCalls; }
};

// The test players differ only in id and name; role, escape flag and the like are set by the tests
// that need them.
SessionPlayerInfo MakePlayer(int id, const std::string& name = "p") {
    return SessionPlayerInfo(id, name, core::MovementState{}, core::SkinSet{}, core::OptionalPlatformId{},
                             false);
}

class GameSessionStateTest : public ::testing::Test {
protected:
    // The constants are fixed here, so expected numbers do not depend on the shipped data: 3
    // searches at the start, at most 5, and a base speed of 4.
    void SetUp() override {
        GameSessionState::ResetToDefaults();
        core::GlobalManager::gameConstants = core::GameConstants{};
        core::GlobalManager::gameConstants.StartGuardSearches = 3;
        core::GlobalManager::gameConstants.MaxGuardSearchesLeft = 5;
        core::GlobalManager::gameConstants.PlayerBaseSpeed = 4.0f;
    }
    void TearDown() override {
        // The recorder is a member of the fixture and dies with it, so the service registry must
        // not keep its address. This also runs for tests that never registered it.
        core::GameServices<core::ICommsNetwork>::Unregister(&comms);
        GameSessionState::ResetToDefaults();
    }

    // Joins as local player 7. The list holds only the other players, so two entries mean three
    // people in the game.
    void Join(std::vector<SessionPlayerInfo> players = {}) {
        core::GameSettings settings;
        settings.SpeedMultiplier = 1.5f;
        GameSessionState::Init(7, "ABCD", 8, true, false, core::MapId::Map2, true, settings,
                               core::LobbyStatus::CreatorCanStart, players, core::SkinSet{});
    }

    RecordingComms comms;
};

TEST_F(GameSessionStateTest, InitStoresTheGameAndIgnoresASecondInit) {
    Join({MakePlayer(1), MakePlayer(2)});
    EXPECT_TRUE(GameSessionState::IsInGame());
    EXPECT_TRUE(GameSessionState::IsInLobby());
    EXPECT_EQ(GameSessionState::localPlayerId, 7);
    EXPECT_EQ(GameSessionState::inviteCode, "ABCD");
    EXPECT_EQ(GameSessionState::maxPlayers, 8);
    EXPECT_TRUE(GameSessionState::isPrivate);
    EXPECT_EQ(GameSessionState::map, core::MapId::Map2);
    EXPECT_EQ(GameSessionState::lobbyStatus, core::LobbyStatus::CreatorCanStart);
    EXPECT_EQ(GameSessionState::GetOtherPlayers().size(), 2u);

    engine::LogCapture log;
    // These arguments differ from those in Join, so a second Init that stored part of them would
    // show up in the checks below.
    GameSessionState::Init(9, "ZZZZ", 2, false, true, core::MapId::Map1, false, core::GameSettings{},
                           core::LobbyStatus::NotCreator, {MakePlayer(3)}, core::SkinSet{});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "trying to init game while already in game"));
    EXPECT_EQ(GameSessionState::localPlayerId, 7);
    EXPECT_EQ(GameSessionState::inviteCode, "ABCD");
    EXPECT_FALSE(GameSessionState::isRanked);
    EXPECT_EQ(GameSessionState::GetOtherPlayers().size(), 2u);
}

TEST_F(GameSessionStateTest, InitStartsFromAnEmptyPlayerMap) {
    // A player can be added before a game is joined. Init must drop such leftovers, or player 42
    // would appear in the new game.
    GameSessionState::AddPlayer(MakePlayer(42));
    Join({MakePlayer(1)});
    EXPECT_EQ(GameSessionState::FindPlayer(42), nullptr);
    ASSERT_NE(GameSessionState::FindPlayer(1), nullptr);
}

TEST_F(GameSessionStateTest, PlayerMisuseIsLoggedAndCarriesOn) {
    Join({MakePlayer(1, "first")});
    engine::LogCapture log;

    // A repeated id logs one error and the newer record wins, so the map still holds a single
    // entry.
    GameSessionState::AddPlayer(MakePlayer(1, "second"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    EXPECT_EQ(GameSessionState::GetPlayer(1)->name, "second");
    EXPECT_EQ(GameSessionState::GetOtherPlayers().size(), 1u);

    log.Clear();
    GameSessionState::RemovePlayer(9);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't remove player 9"));
    // Both lookups give null for an unknown id, but GetPlayer also logs an error. FindPlayer suits
    // callers for whom a missing player is normal.
    EXPECT_EQ(GameSessionState::GetPlayer(9), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't get this player, 9"));

    GameSessionState::RemovePlayer(1);
    EXPECT_TRUE(GameSessionState::GetOtherPlayers().empty());
}

TEST_F(GameSessionStateTest, PlayerCountOutsideAGameLogsAndStillAnswers) {
    GameSessionState::AddPlayer(MakePlayer(1));
    GameSessionState::AddPlayer(MakePlayer(2));
    engine::LogCapture log;
    // The local player is always added to the others, even outside a game: 2 + 1 = 3. After
    // joining with one other player the same sum gives 2, without an error.
    EXPECT_EQ(GameSessionState::GetPlayerCount(), 3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Not in game!"));

    Join({MakePlayer(1)});
    log.Clear();
    EXPECT_EQ(GameSessionState::GetPlayerCount(), 2);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(GameSessionStateTest, NamesLoseMarkupBrackets) {
    Join({MakePlayer(1, "<color=red>Bob</color>")});
    // Only the angle brackets are taken out; the text between them stays, which is enough to stop
    // it from working as markup.
    EXPECT_EQ(GameSessionState::GetPlayer(1)->name, "color=redBob/color");
}

TEST_F(GameSessionStateTest, MatchLifecycleFromLobbyToMatchAndBack) {
    Join({MakePlayer(1), MakePlayer(2)});
    core::PlayerRoleInfo other{1, PlayerRole::Prisoner, 4, core::RankedData{1200, 0}};
    // The handle is kept for the whole test, so the later checks see what starting and resetting
    // the match do to this very record.
    auto player = GameSessionState::GetPlayer(1);
    player->SetRoleInfo(other);
    player->isWanted = true;
    player->escaped = true;

    // The local player's own role info: id 7, storage box 2 and no ranked data.
    GameSessionState::StartMatch({7, PlayerRole::Prisoner, 2, std::nullopt});
    EXPECT_TRUE(GameSessionState::matchStarted);
    EXPECT_FALSE(GameSessionState::IsInLobby());
    EXPECT_EQ(GameSessionState::localRole, PlayerRole::Prisoner);
    EXPECT_EQ(GameSessionState::localStorageBoxIndex, 2);
    // The two other players plus the local one, recorded at the start of the match.
    EXPECT_EQ(GameSessionState::playerCountAtStart, 3);
    EXPECT_EQ(GameSessionState::guardSearchesLeft, 3);
    // Starting the match sets the local box to 2 and must leave the box 4 that this player was
    // given earlier.
    EXPECT_EQ(player->storageBoxIndex, 4);

    // Each value is moved away from what the reset restores; otherwise the checks after
    // ResetMatchState would pass even if it did nothing.
    GameSessionState::isDay = false;
    GameSessionState::localEscaped = true;
    GameSessionState::localInSolitary = true;
    GameSessionState::packageDropsLeft = 2;
    GameSessionState::buyPoints = 10;
    GameSessionState::localHeightLevel = core::HeightLevel::Roof;
    GameSessionState::SetExploreMode(true);
    EXPECT_TRUE(GameSessionState::HasLocalPrisonerEscaped());

    GameSessionState::ResetMatchState();
    EXPECT_TRUE(GameSessionState::IsInLobby());
    // The role is still Prisoner at this point, so the answer turns false only because the escape
    // flag was cleared.
    EXPECT_FALSE(GameSessionState::HasLocalPrisonerEscaped());
    EXPECT_TRUE(GameSessionState::isDay);
    EXPECT_FALSE(GameSessionState::localEscaped);
    EXPECT_FALSE(GameSessionState::localInSolitary);
    EXPECT_EQ(GameSessionState::localStorageBoxIndex, 0);
    EXPECT_EQ(GameSessionState::playerCountAtStart, 0);
    EXPECT_EQ(GameSessionState::packageDropsLeft, 0);
    // The reset empties the searches instead of refilling them to 3; StartMatch does the
    // refilling.
    EXPECT_EQ(GameSessionState::guardSearchesLeft, 0);
    EXPECT_EQ(GameSessionState::buyPoints, 0);
    EXPECT_EQ(GameSessionState::localHeightLevel, core::HeightLevel::GroundLevel);
    EXPECT_EQ(GameSessionState::localRole, PlayerRole::Prisoner); // kept until the next match
    EXPECT_FALSE(player->isWanted);
    EXPECT_FALSE(player->escaped);
    EXPECT_EQ(GameSessionState::GetOtherPlayers().size(), 2u); // players stay between matches
}

TEST_F(GameSessionStateTest, ClearLeavesTheGameButKeepsThePlayersOwnRecord) {
    // The service has to be registered before Clear for the notification to reach it, and the
    // count at the end requires exactly one call.
    core::GameServices<core::ICommsNetwork>::Register(&comms);
    GameSessionState::localPlayerName = "Me";
    Join({MakePlayer(1)});
    GameSessionState::StartMatch({7, PlayerRole::Guard, 0, std::nullopt});

    GameSessionState::Clear();
    EXPECT_FALSE(GameSessionState::IsInGame());
    EXPECT_FALSE(GameSessionState::IsInLobby());
    EXPECT_FALSE(GameSessionState::matchStarted);
    EXPECT_TRUE(GameSessionState::GetOtherPlayers().empty());
    EXPECT_EQ(GameSessionState::lobbyStatus, core::LobbyStatus::NotCreator);
    EXPECT_EQ(GameSessionState::inviteCode, "");
    EXPECT_EQ(GameSessionState::localPlayerName, "Me");
    // The last map survives leaving the game, while the invite code, the lobby status and the
    // player list are reset.
    EXPECT_EQ(GameSessionState::map, core::MapId::Map2);
    EXPECT_EQ(comms.leftGameCalls, 1);
}

TEST_F(GameSessionStateTest, ExploreModeOutsideAMatchLogsButStillWorks) {
    engine::LogCapture log;
    GameSessionState::SetExploreMode(true);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Trying to set explore mode when the game didn't start!"));
    // The value was stored in spite of the error, and reading it outside a match logs an error of
    // its own.
    EXPECT_TRUE(GameSessionState::IsExploreMode());
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Trying to get explore mode when the game didn't start!"));

    Join();
    // Once a match is running the same calls log nothing.
    GameSessionState::StartMatch({7, PlayerRole::Guard, 0, std::nullopt});
    log.Clear();
    GameSessionState::SetExploreMode(false);
    EXPECT_FALSE(GameSessionState::IsExploreMode());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(GameSessionStateTest, GuardSearchesAreClampedToTheirRange) {
    struct Case {
        int start;
        int delta;
        int expected;
    };
    // Sums are held between 0 and the maximum of 5 set in the fixture: 3 - 5 = -2 becomes 0, 3 +
    // 10 = 13 becomes 5, and 2 + 3 reaches 5 exactly.
    const Case cases[] = {{3, 1, 4}, {3, -5, 0}, {3, 10, 5}, {5, 0, 5}, {0, -1, 0}, {2, 3, 5}};
    for (const auto& c : cases) {
        // Written directly, so each row begins at its own value whatever the previous row left
        // behind.
        GameSessionState::guardSearchesLeft = c.start;
        GameSessionState::AddGuardSearches(c.delta);
        EXPECT_EQ(GameSessionState::guardSearchesLeft, c.expected) << c.start << " + " << c.delta;
        EXPECT_EQ(GameSessionState::HasGuardSearchesLeft(), c.expected > 0);
    }
}

TEST_F(GameSessionStateTest, CountsRolesAndEscapes) {
    Join({MakePlayer(1), MakePlayer(2), MakePlayer(3)});
    GameSessionState::StartMatch({7, PlayerRole::Guard, 0, std::nullopt});
    GameSessionState::GetPlayer(1)->role = PlayerRole::Prisoner;
    GameSessionState::GetPlayer(1)->escaped = true;
    GameSessionState::GetPlayer(2)->role = PlayerRole::Prisoner;
    GameSessionState::GetPlayer(3)->role = PlayerRole::Guard;
    GameSessionState::GetPlayer(3)->escaped = true; // a guard's flag never counts

    EXPECT_EQ(GameSessionState::CountPlayersWithRole(PlayerRole::Prisoner), 2);
    // The guards are player 3 and the local player, who took that role in StartMatch; the local
    // role is part of the count.
    EXPECT_EQ(GameSessionState::CountPlayersWithRole(PlayerRole::Guard), 2);
    EXPECT_EQ(GameSessionState::CountEscapedPlayers(), 1);

    GameSessionState::localEscaped = true; // counted whatever the local role
    // The total is now player 1 plus the local player. HasLocalPrisonerEscaped still says no,
    // because it also asks for the prisoner role and the local player is a guard.
    EXPECT_EQ(GameSessionState::CountEscapedPlayers(), 2);
    EXPECT_FALSE(GameSessionState::HasLocalPrisonerEscaped());
}

TEST_F(GameSessionStateTest, SpeedComesFromSettingsAndConstants) {
    Join();
    // The base speed of 4.0 from the constants times the multiplier of 1.5 from Join gives 6.0.
    EXPECT_FLOAT_EQ(core::PlayerSpeedQuery::GetPlayerSpeed(), 6.0f);
    EXPECT_FLOAT_EQ(core::PlayerSpeedQuery::GetRunningSpeedMultiplier(),
                    GameSessionState::gameSettings.RunningSpeedMultiplier);
}

// The receive thread writes samples into records the main thread may drop at the same time; a
// reader must only ever see whole samples, and a dropped record must stay valid for its writer.
TEST_F(GameSessionStateTest, MovementSamplesArePublishedWholeAcrossThreads) {
    Join({MakePlayer(1)});
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        for (int k = 0; !stop.load(); ++k) {
            // The lookup comes back empty while the main thread is between removing and adding the
            // player, and that round is skipped. Otherwise the handle keeps the record alive, even
            // if it is dropped from the map before the write.
            if (auto player = GameSessionState::FindPlayer(1)) {
                // The same number goes into all four fields, so a mix of two samples shows up as
                // unequal values. Whole numbers below 1000 are exact in a float, which allows a
                // plain comparison.
                const float v = static_cast<float>(k % 1000);
                core::MovementState sample;
                sample.position = {v, v, v};
                sample.yaw = v;
                player->SetMovementState(sample);
            }
        }
    });
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
        if (auto player = GameSessionState::FindPlayer(1)) {
            // The sample is copied out in one call and the copy is compared; reading the fields
            // through separate calls could mix two samples even if each call were correct.
            const auto s = player->GetMovementState();
            if (s.position.x != s.position.y || s.position.y != s.position.z || s.position.z != s.yaw) {
                ++torn;
            }
        }
        // Replaces the player 20 times in the 2000 rounds, starting with the first. A new record
        // may be read before the receiver writes to it, so the four values of a default sample
        // must be equal too.
        if (i % 100 == 0) {
            GameSessionState::RemovePlayer(1);
            GameSessionState::AddPlayer(MakePlayer(1));
        }
    }
    // The thread must be joined before the function ends, since it uses local variables by
    // reference and destroying a joinable std::thread terminates the program. A fatal assertion
    // between its start and this point would return too early.
    stop = true;
    receiver.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
