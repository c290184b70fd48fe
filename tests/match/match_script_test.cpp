#include "tests/support/match_script.h"

#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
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

constexpr std::uint8_t kGameData = 3;
// Client tags.
constexpr std::uint8_t kJoinAnyGame = 5, kJoinRankedGame = 6, kFinishedLoading = 8, kLeaveGame = 9,
                       kStartGame = 11, kOutOfGameEndTransition = 26, kInteract = 12,
                       kTouchedMetalDetector = 23, kWitnessed = 25;
// Server tags.
constexpr std::uint8_t kJoinedGame = 5, kPlayerJoined = 6, kGameStarted = 10, kForcePosition = 12,
                       kGameSettingsChange = 15, kTimeChanged = 20, kGameEnd = 25, kPrisonerEscaped = 26,
                       kUpdateSearchesLeft = 39, kPlayerLeft = 7, kPlayerLobbyStatusChange = 9,
                       kPlayerTouchedMetalDetector = 18, kPlayerWantedChange = 19, kAnimationTrigger = 22,
                       kPrisonerSearchResult = 29, kAddBuff = 37, kAddStat = 43, kShowNotification = 14,
                       kDynamicInteractableAdded = 27, kEntranceDoorCodeReveal = 40, kPlayerUsedFlash = 45,
                       kPlayerGotIntoObject = 46, kPlayerGotOutOfObject = 47, kRadioUsed = 50;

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

    void Request(std::uint8_t tag, const std::vector<std::uint8_t>& payload = {}) {
        player.OnRequest(
            tag, payload, [this](const std::vector<std::uint8_t>& bytes) { Received(bytes); },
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
    // The walkers' samples, kept apart from the events.
    std::vector<Message> walks;
    std::vector<std::string> log;

private:
    // One send may carry several messages, each whole.
    void Received(const std::vector<std::uint8_t>& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            ASSERT_GE(bytes.size() - at, 3u);
            const std::size_t size = bytes[at] | (bytes[at + 1] << 8);
            ASSERT_GE(bytes.size() - at, size + 3);
            auto& into = bytes[at + 2] == kGameData ? walks : messages;
            into.push_back(
                {bytes[at + 2], std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at) + 3,
                                                          bytes.begin() + static_cast<long>(at + 3 + size))});
            at += size + 3;
        }
    }
    std::multimap<int, std::function<void()>> timers;
    int now = 0;
};

float F32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t bits = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// `make run` takes any of these with RUN_SCRIPT; one the server cannot read stops the run before the
// client starts.
TEST(MatchScriptTest, EveryShippedScriptLoads) {
    int scripts = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(GAME_SOURCE_DIR) + "/tests/support/scripts")) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        ++scripts;
        EXPECT_NO_THROW(MatchScript::Load(entry.path().string(), test_support::DataDir())) << entry.path();
    }
    EXPECT_GT(scripts, 0);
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
    // A prisoner's client gets no searches; between the days and nights the world's effects (the
    // entrance code and its closing, a flash, a radio, a called vehicle a scripted prisoner gets into
    // and out of); the statistics, one per kind in order, come right before the end.
    std::vector<std::uint8_t> expected{kJoinedGame,
                                       kPlayerJoined,
                                       kGameSettingsChange,
                                       kGameStarted,
                                       kForcePosition,
                                       kTimeChanged,
                                       kForcePosition,
                                       kEntranceDoorCodeReveal,
                                       kPlayerUsedFlash,
                                       kTimeChanged,
                                       kRadioUsed,
                                       kShowNotification,
                                       kDynamicInteractableAdded,
                                       kPrisonerEscaped,
                                       kPlayerGotIntoObject,
                                       kTimeChanged,
                                       kPlayerGotOutOfObject,
                                       kTimeChanged};
    const std::size_t firstStat = expected.size();
    expected.insert(expected.end(), 12, kAddStat);
    expected.push_back(kGameEnd);
    EXPECT_EQ(run.Tags(), expected);
    for (std::uint8_t stat = 0; stat < 12; ++stat) {
        EXPECT_EQ(run.messages[firstStat + stat].payload, std::vector<std::uint8_t>{stat});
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
    const std::vector<std::uint8_t> firstPlay = run.Tags();
    ASSERT_EQ(firstPlay[0], kJoinedGame);
    ASSERT_EQ(firstPlay[1], kPlayerJoined);
    run.Request(kOutOfGameEndTransition);
    run.messages.clear();
    run.Request(kFinishedLoading);
    run.Advance(60'000);
    // The same match again, without a second JoinedGame, and the player who joined is still there;
    // its end brings the twelve statistics again.
    std::vector<std::uint8_t> replay = firstPlay;
    replay.erase(replay.begin(), replay.begin() + 2);
    EXPECT_EQ(run.Tags(), replay);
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
    std::size_t sent = 0;
    while (run.player.SendNext()) {
        ++sent;
    }
    // Every match event of the script but the searches, which a prisoner's client does not get.
    const auto& events = run.player.script().match;
    const auto searches = std::count_if(events.begin(), events.end(), [](const MatchScript::Event& event) {
        return event.type == "UpdateSearchesLeft";
    });
    EXPECT_EQ(sent, events.size() - static_cast<std::size_t>(searches));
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

// One walker's sample read by hand: id (one byte here), position, yaw, the two input signs, running.
struct Walk {
    int id;
    engine::Vector3 at;
    float yaw;
    int inputX, inputY;
};
std::vector<Walk> ReadWalks(const std::vector<std::uint8_t>& payload) {
    std::vector<Walk> out;
    for (std::size_t at = 0; at + 19 <= payload.size(); at += 19) {
        out.push_back({payload[at],
                       {F32At(payload, at + 1), F32At(payload, at + 5), F32At(payload, at + 9)},
                       F32At(payload, at + 13),
                       static_cast<std::int8_t>(payload[at + 17]),
                       static_cast<std::int8_t>(payload[at + 18])});
    }
    return out;
}

TEST(MatchScriptTest, AScriptedPlayerWalksItsPathFromItsStartASampleEveryTenthOfASecondAndStandsAtTheEnd) {
    // Player 2 is the first guard: it starts at the map's first guard start.
    const auto start = match::MapLayoutReader::Load(core::MapId::Map1).guardStarts.at(0);
    ASSERT_TRUE(start);
    const engine::Vector3 from = start->position;
    ScriptRun walking(Script([&](nlohmann::json& s) {
        s["game"]["startAfter"] = nullptr;
        s["players"][0]["path"] = {{from.x + 3.0f, from.y, from.z}, {from.x + 3.0f, from.y, from.z - 2.0f}};
        s["players"][0]["walkSpeed"] = 2.0;
        s["players"][2].erase("path");
    }));
    walking.Request(kJoinAnyGame);
    walking.Request(kFinishedLoading);
    walking.Advance(60'000);
    EXPECT_TRUE(walking.walks.empty()) << "nobody walks in the lobby";
    walking.Request(kStartGame);
    walking.Advance(1'000);
    ASSERT_EQ(walking.walks.size(), 10u);
    // After 1 s at 2 units a second: two units along +x, facing +x (yaw 90), input (1, 0).
    auto walks = ReadWalks(walking.walks.back().payload);
    ASSERT_EQ(walks.size(), 1u) << "only players with a path walk";
    EXPECT_EQ(walks[0].id, 2);
    EXPECT_NEAR(walks[0].at.x, from.x + 2.0f, 1e-4f);
    EXPECT_NEAR(walks[0].at.z, from.z, 1e-4f);
    EXPECT_NEAR(walks[0].yaw, 90.0f, 1e-3f);
    EXPECT_EQ(walks[0].inputX, 1);
    EXPECT_EQ(walks[0].inputY, 0);
    // Round the corner: 3 units along x, then toward -z (yaw 180, input (0, -1)).
    walking.Advance(1'000);
    walks = ReadWalks(walking.walks.back().payload);
    EXPECT_NEAR(walks[0].at.x, from.x + 3.0f, 1e-4f);
    EXPECT_NEAR(walks[0].at.z, from.z - 1.0f, 1e-4f);
    EXPECT_NEAR(std::abs(walks[0].yaw), 180.0f, 1e-3f);
    EXPECT_EQ(walks[0].inputY, -1);
    // Past the end it stands at the last point with no input.
    walking.Advance(2'000);
    walks = ReadWalks(walking.walks.back().payload);
    EXPECT_NEAR(walks[0].at.z, from.z - 2.0f, 1e-4f);
    EXPECT_EQ(walks[0].inputX, 0);
    EXPECT_EQ(walks[0].inputY, 0);
    // Leaving ends the walk.
    walking.Request(kLeaveGame);
    const std::size_t count = walking.walks.size();
    walking.Advance(5'000);
    EXPECT_EQ(walking.walks.size(), count);
}

TEST(MatchScriptTest, EachNewEventTypeIsWrittenAsTheClientReadsIt) {
    struct Case {
        nlohmann::json event;
        std::uint8_t tag;
        std::vector<std::uint8_t> payload;
    };
    const auto layout = match::MapLayoutReader::Load(core::MapId::Map1);
    ASSERT_TRUE(layout.solitaryInside);
    const engine::Vector3 inside = layout.solitaryInside->position;
    std::vector<std::uint8_t> toSolitary{3};
    for (float v : {inside.x, inside.y, inside.z}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) {
            toSolitary.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    toSolitary.push_back(2); // ToSolitary
    toSolitary.push_back(0); // ground level
    const std::vector<Case> cases{
        {{{"type", "PlayerLeft"}, {"player", 2}, {"newHost", "local"}}, kPlayerLeft, {2, 1, 1}},
        {{{"type", "PlayerLeft"}, {"player", 4}, {"showPopup", false}}, kPlayerLeft, {4, 0}},
        {{{"type", "PlayerLobbyStatusChange"}, {"player", "local"}, {"status", 2}},
         kPlayerLobbyStatusChange,
         {1, 2}},
        {{{"type", "ForcePosition"}, {"player", 3}, {"reason", "ToSolitary"}}, kForcePosition, toSolitary},
        {{{"type", "PlayerWantedChange"}, {"player", 3}, {"wantedReason", "WitnessedInRestrictedArea"}},
         kPlayerWantedChange,
         {3, 1, 1}},
        {{{"type", "PlayerWantedChange"}, {"player", 3}, {"wanted", false}}, kPlayerWantedChange, {3, 0}},
        {{{"type", "AnimationTrigger"}, {"player", 4}, {"trigger", 2}}, kAnimationTrigger, {4, 2}},
        {{{"type", "AddBuff"}, {"amount", 12}}, kAddBuff, {0, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.dump());
        ScriptRun run(Script([&](nlohmann::json& s) { s["match"] = nlohmann::json::array({c.event}); }),
                      true);
        run.Request(kJoinAnyGame);
        run.Request(kFinishedLoading);
        run.Request(kStartGame);
        ASSERT_TRUE(run.player.SendNext());
        EXPECT_EQ(run.messages.back().tag, c.tag);
        EXPECT_EQ(run.messages.back().payload, c.payload);
    }
    EXPECT_THROW(Script([](nlohmann::json& s) {
                     s["match"][0] = {{"type", "ForcePosition"}, {"player", 3}, {"reason", "Teleported"}};
                 }),
                 std::exception);
}

TEST(MatchScriptTest, TheServerAnswersAWitnessASearchAndAMetalDetectorOnlyOnceTheMatchRuns) {
    ScriptRun run(Script([](nlohmann::json& s) {
                      s["game"]["localRole"] = "Guard";
                      s["game"]["startAfter"] = nullptr;
                  }),
                  true);
    run.Request(kJoinAnyGame);
    run.Request(kFinishedLoading);
    run.Request(kWitnessed, {3});
    EXPECT_EQ(run.messages.size(), 1u) << "nothing is answered in the lobby";
    run.Request(kStartGame);
    while (run.player.SendNext()) {
        if (run.messages.back().tag == kUpdateSearchesLeft) {
            break; // the guard has 2 searches now
        }
    }
    ASSERT_EQ(run.player.SearchesLeft(), 2);
    run.messages.clear();
    run.Request(kWitnessed, {3});
    run.Request(kInteract, {3, 2, 255}); // a search of prisoner 3
    run.Request(kInteract, {2, 2, 255}); // player 2 is a guard: no search
    run.Request(kInteract, {3, 0, 255}); // not a prisoner's avatar
    run.Request(kTouchedMetalDetector, {1});
    ASSERT_EQ(run.Tags(), (std::vector<std::uint8_t>{kPlayerWantedChange, kPrisonerSearchResult,
                                                     kUpdateSearchesLeft, kPlayerTouchedMetalDetector}));
    EXPECT_EQ(run.messages[0].payload, (std::vector<std::uint8_t>{3, 1, 1}));
    // The failed search first: the client takes one off for it, then the count agrees.
    EXPECT_EQ(run.messages[1].payload, std::vector<std::uint8_t>{0});
    EXPECT_EQ(run.messages[2].payload, std::vector<std::uint8_t>{1});
    EXPECT_EQ(run.messages[3].payload, (std::vector<std::uint8_t>{1, 0})) << "no metal at an odd index";
    run.Request(kInteract, {3, 2, 255});
    run.Request(kInteract, {3, 2, 255});
    EXPECT_EQ(run.Last(kUpdateSearchesLeft).payload, std::vector<std::uint8_t>{0}) << "never below 0";
}

} // namespace
