#include "tests/support/match_script.h"

#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using test_support::MatchScript;
using test_support::MatchScriptPlayer;

std::string ScriptText() {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/tests/support/scripts/match.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

MatchScript Script(const std::function<void(nlohmann::json&)>& change = {}) {
    nlohmann::json root = nlohmann::json::parse(ScriptText());
    if (change) {
        change(root);
    }
    return MatchScript::Parse(root.dump(), test_support::DataDir());
}

struct Message {
    std::uint8_t tag;
    std::vector<std::uint8_t> payload;
};

// Plays requests against a script with a clock of its own: posted events run when the test
// advances past their time.
class ScriptRun {
public:
    explicit ScriptRun(MatchScript script, bool hold = false)
        : player(std::move(script), 1.0, hold, [this](const std::string& line) { log.push_back(line); }) {}

    void Request(std::uint8_t tag) {
        player.OnRequest(
            tag, [this](const std::vector<std::uint8_t>& bytes) { Received(bytes); },
            [this](int delayMs, std::function<void()> action) {
                timers.emplace(now + delayMs, std::move(action));
            });
    }
    // Runs every timer due within `ms`, in time order.
    void Advance(int ms) {
        const int until = now + ms;
        while (!timers.empty() && timers.begin()->first <= until) {
            auto node = timers.extract(timers.begin());
            now = node.key();
            node.mapped()();
        }
        now = until;
    }
    std::vector<std::uint8_t> Tags() const {
        std::vector<std::uint8_t> out;
        for (const auto& m : messages) {
            out.push_back(m.tag);
        }
        return out;
    }
    const Message& Last(std::uint8_t tag) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->tag == tag) {
                return *it;
            }
        }
        throw std::runtime_error("no message with that tag");
    }

    MatchScriptPlayer player;
    std::vector<Message> messages;
    std::vector<std::string> log;

private:
    // One send may carry several messages, each whole.
    void Received(const std::vector<std::uint8_t>& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            ASSERT_GE(bytes.size() - at, 3u);
            const std::size_t size = bytes[at] | (bytes[at + 1] << 8);
            ASSERT_GE(bytes.size() - at, size + 3);
            messages.push_back(
                {bytes[at + 2], std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at) + 3,
                                                          bytes.begin() + static_cast<long>(at + 3 + size))});
            at += size + 3;
        }
    }
    std::multimap<int, std::function<void()>> timers;
    int now = 0;
};

// Client tags.
constexpr std::uint8_t kJoinAnyGame = 5, kJoinRankedGame = 6, kFinishedLoading = 8, kLeaveGame = 9,
                       kStartGame = 11, kOutOfGameEndTransition = 26;
// Server tags.
constexpr std::uint8_t kJoinedGame = 5, kPlayerJoined = 6, kGameStarted = 10, kForcePosition = 12,
                       kGameSettingsChange = 15, kTimeChanged = 20, kGameEnd = 25, kPrisonerEscaped = 26,
                       kUpdateSearchesLeft = 39, kAddStat = 43;

float F32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t bits = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(MatchScriptTest, QuickPlayPlaysTheWholeMatchInTheScriptsOrderWithTheMapFilesStarts) {
    ScriptRun run(Script());
    run.Request(kJoinAnyGame);
    ASSERT_EQ(run.Tags(), std::vector<std::uint8_t>{kJoinedGame});
    // Nothing of the lobby before the client has loaded.
    run.Advance(60'000);
    ASSERT_EQ(run.messages.size(), 1u);
    // Invite code "MATCH1" after the local id, the skins, max players and the two flags; then map 1.
    const auto& joined = run.messages[0].payload;
    ASSERT_GT(joined.size(), 17u);
    EXPECT_EQ(joined[8], 0); // not ranked
    EXPECT_EQ(std::string(joined.begin() + 10, joined.begin() + 16), "MATCH1");
    EXPECT_EQ(joined[16], 1);

    run.Request(kFinishedLoading);
    run.Advance(2'000);
    EXPECT_EQ(run.Tags(), (std::vector<std::uint8_t>{kJoinedGame, kPlayerJoined, kGameSettingsChange}));
    run.Advance(4'000); // the script starts by itself 4 s after its lobby events
    ASSERT_EQ(run.messages.size(), 5u);
    EXPECT_EQ(run.messages[3].tag, kGameStarted);
    ASSERT_EQ(run.messages[4].tag, kForcePosition);
    // The local prisoner goes to the first prisoner start of the map file.
    const auto& start = run.player.script().layout.prisonerStarts.at(0);
    ASSERT_TRUE(start);
    const auto& force = run.messages[4].payload;
    EXPECT_EQ(force[0], 1);
    EXPECT_FLOAT_EQ(F32At(force, 1), start->position.x);
    EXPECT_FLOAT_EQ(F32At(force, 9), start->position.z);

    run.Advance(60'000);
    // A prisoner's client gets no searches; the statistics, one per kind in order, come right before
    // the end.
    std::vector<std::uint8_t> expected{kJoinedGame,    kPlayerJoined, kGameSettingsChange, kGameStarted,
                                       kForcePosition, kTimeChanged,  kTimeChanged,        kPrisonerEscaped,
                                       kTimeChanged,   kTimeChanged};
    expected.insert(expected.end(), 12, kAddStat);
    expected.push_back(kGameEnd);
    EXPECT_EQ(run.Tags(), expected);
    for (std::uint8_t stat = 0; stat < 12; ++stat) {
        EXPECT_EQ(run.messages[10 + stat].payload, std::vector<std::uint8_t>{stat});
    }
    // Days passed, one prisoner escaped; a casual game carries no ranked list.
    EXPECT_EQ(run.Last(kGameEnd).payload, (std::vector<std::uint8_t>{0, 1}));
}

TEST(MatchScriptTest, GameStartedNamesTheConcreteWallsAndGivesEachRoleItsOwnStartBytes) {
    ScriptRun run(Script([](nlohmann::json& s) { s["game"]["startAfter"] = nullptr; }));
    run.Request(kJoinAnyGame);
    run.Request(kFinishedLoading);
    run.Advance(60'000);
    EXPECT_EQ(run.Tags().back(), kGameSettingsChange); // no start without the request
    run.Request(kStartGame);
    const auto& started = run.Last(kGameStarted).payload;
    std::vector<std::uint8_t> expected{0xD2, 0x09, 0}; // seed 1234, no explore mode
    std::vector<std::uint8_t> walls;
    for (const auto& entry : run.player.script().layout.interactables) {
        if (entry && entry->type == core::InteractableType::ConcreteWall) {
            walls.push_back(static_cast<std::uint8_t>(entry->id));
        }
    }
    ASSERT_FALSE(walls.empty());
    expected.push_back(static_cast<std::uint8_t>(walls.size()));
    expected.insert(expected.end(), walls.begin(), walls.end());
    // Local prisoner first, then guard 2, prisoners 3 and 4: start bytes count per role.
    for (std::uint8_t b : {1, 1, 0, 2, 0, 0, 3, 1, 1, 4, 1, 2}) {
        expected.push_back(b);
    }
    EXPECT_EQ(started, expected);
    // A second start request changes nothing.
    const std::size_t count = run.messages.size();
    run.Request(kStartGame);
    EXPECT_EQ(run.messages.size(), count);
}

TEST(MatchScriptTest, BackToTheLobbyReplaysFromTheLobbyAndLeavingDropsWhatWasStillToCome) {
    ScriptRun run(Script());
    run.Request(kJoinAnyGame);
    run.Request(kFinishedLoading);
    run.Advance(60'000);
    ASSERT_EQ(run.Tags().back(), kGameEnd);
    run.Request(kOutOfGameEndTransition);
    run.messages.clear();
    run.Request(kFinishedLoading);
    run.Advance(60'000);
    // The same match again, without a second JoinedGame, and the player who joined is still there;
    // its end brings the twelve statistics again.
    EXPECT_EQ(run.messages.size(), 11u - 2u + 12u);
    EXPECT_EQ(run.Tags().front(), kGameSettingsChange);

    run.Request(kOutOfGameEndTransition);
    run.Request(kFinishedLoading);
    run.Advance(7'000); // into the match
    run.Request(kLeaveGame);
    run.messages.clear();
    run.Advance(60'000);
    EXPECT_TRUE(run.messages.empty());
    run.Request(kFinishedLoading); // not in a game any more
    run.Advance(60'000);
    EXPECT_TRUE(run.messages.empty());
}

TEST(MatchScriptTest, RankedQueueingJoinsWithoutAnInviteCodeAndTheRatingsTravelWithStartAndEnd) {
    ScriptRun run(Script([](nlohmann::json& s) { s["game"]["localRole"] = "Guard"; }));
    run.Request(kJoinRankedGame);
    const auto& joined = run.messages.at(0).payload;
    EXPECT_EQ(joined[8], 1);  // ranked
    EXPECT_EQ(joined[9], 1);  // the map byte follows at once
    EXPECT_EQ(joined[10], 1); // official settings
    run.Request(kFinishedLoading);
    run.Advance(60'000);
    // The local guard now gets its searches.
    EXPECT_EQ(run.Last(kUpdateSearchesLeft).payload, std::vector<std::uint8_t>{2});
    // Each player's id, role, start byte and rating (u16) with games to rank.
    const auto& started = run.Last(kGameStarted).payload;
    const std::size_t walls = started[3];
    const std::vector<std::uint8_t> players(started.begin() + 4 + static_cast<long>(walls), started.end());
    EXPECT_EQ(players, (std::vector<std::uint8_t>{1, 0, 0, 0xF4, 0x03, 0, 2, 0, 1, 0x4C, 0x04, 0,
                                                  3, 1, 0, 0xDE, 0x03, 0, 4, 1, 1, 0xB6, 0x03, 0}));
    // Reason, escaped count, then i32 id and the new rating of every player.
    const auto& end = run.Last(kGameEnd).payload;
    ASSERT_EQ(end.size(), 2u + 4u * 7u);
    EXPECT_EQ(std::vector<std::uint8_t>(end.begin(), end.begin() + 9),
              (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0, 0xE8, 0x03, 0}));
}

TEST(MatchScriptTest, HeldEventsGoOneAtATimeWhenTheTestSendsThem) {
    ScriptRun run(Script(), true);
    run.Request(kJoinAnyGame);
    run.Request(kFinishedLoading);
    run.Advance(60'000);
    EXPECT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.player.Waiting(), 3u); // two lobby events and the start
    ASSERT_TRUE(run.player.SendNext());
    EXPECT_EQ(run.Tags().back(), kPlayerJoined);
    ASSERT_TRUE(run.player.SendNext());
    ASSERT_TRUE(run.player.SendNext());
    EXPECT_EQ(run.Tags().back(), kForcePosition);
    int sent = 0;
    while (run.player.SendNext()) {
        ++sent;
    }
    EXPECT_EQ(sent, 6);
    EXPECT_EQ(run.Tags().back(), kGameEnd);
}

TEST(MatchScriptTest, AScriptThatNamesWhatDoesNotExistIsRefused) {
    const std::vector<std::function<void(nlohmann::json&)>> broken{
        [](nlohmann::json& s) { s["game"]["map"] = 4; },
        [](nlohmann::json& s) { s["game"]["localRole"] = "Warden"; },
        [](nlohmann::json& s) { s["match"][0]["type"] = "Earthquake"; },
        [](nlohmann::json& s) { s["game"]["maxPlayers"] = 3; },
        [](nlohmann::json& s) { s["players"][0]["id"] = 1; },
    };
    for (const auto& change : broken) {
        EXPECT_THROW(Script(change), std::exception);
    }
}

} // namespace
