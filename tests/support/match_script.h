#pragma once

#include "match/map_layout.h"
#include "tests/support/byte_builder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A whole match for the test game server, read from a JSON script (tests/support/scripts/match.json):
// the game, the scripted players, and the events with their waits. The start positions, storage boxes
// and concrete walls come from the map's layout file, the one the client's map scene is built from.
struct MatchScript {
    struct Player {
        int id = 0;
        std::string name;
        core::PlayerRole role = core::PlayerRole::Guard;
        // In the lobby the join message lists; the others come with a PlayerJoined event.
        bool inLobby = true;
        bool isHost = false;
        std::uint16_t rankRating = 1000;
        std::uint8_t gamesToGetRank = 0;
        std::uint16_t rankRatingAfter = 1000;
    };
    struct Event {
        // "PlayerJoined", "GameSettingsChange", "TimeChanged", "PrisonerEscaped", "UpdateSearchesLeft",
        // "GameEnd".
        std::string type;
        double wait = 0.0;
        int player = 0; // PlayerJoined, PrisonerEscaped ("local" reads as the local player's id)
        bool official = true;
        bool isDay = true;
        int secondsLeft = 0;
        int day = 1;
        int searches = 0;
        core::GameEndReason reason = core::GameEndReason::DaysPassed;
    };
    struct Settings {
        float speed = 1.0f, runningSpeed = 1.5f, lootDrop = 1.0f;
        std::uint32_t days = 2, dayDuration = 120, nightDuration = 60, solitary = 30;
        bool teleport = true, showNames = true, proximity = true, fog = false;
    };

    core::MapId map = core::MapId::Map1;
    bool ranked = false;
    int maxPlayers = 8;
    std::string inviteCode = "MATCH1";
    bool creator = true;
    int localPlayerId = 1;
    std::string localName = "YOU";
    core::PlayerRole localRole = core::PlayerRole::Prisoner;
    std::uint16_t localRankRating = 1000;
    std::uint16_t localRankRatingAfter = 1000;
    int seed = 1234;
    // The ranked queue answers with this server error code instead of a game.
    std::optional<int> rankedQueueError;
    bool exploreMode = false;
    Settings settings;
    // Seconds after the lobby events until the game starts by itself; none: only on StartGame.
    std::optional<double> startAfter;
    std::vector<Player> players;
    std::vector<Event> lobby;
    std::vector<Event> match;
    match::MapLayout layout;

    // Throws std::runtime_error naming what is wrong. `dataDir` holds maps/MapN.json.
    static MatchScript Parse(const std::string& text, const std::string& dataDir);
    static MatchScript Load(const std::string& path, const std::string& dataDir);
};

// Plays a script against one client: answers the match requests and sends the timed events. The
// server gives it a sender and a timer; everything it sends goes through them. Thread-safe.
class MatchScriptPlayer {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    // Runs `action` after `delayMs` on the server's network thread.
    using Post = std::function<void(int delayMs, std::function<void()> action)>;
    using LogLine = std::function<void(const std::string&)>;

    // `timeScale` multiplies every wait (0: none). With `holdEvents` nothing timed is sent until the
    // test asks for it with SendNext.
    MatchScriptPlayer(MatchScript script, double timeScale, bool holdEvents, LogLine log);

    // The client tags it answers.
    static bool Answers(std::uint8_t tag);
    // Answers one request (a tag `Answers` accepts).
    void OnRequest(std::uint8_t tag, const Send& send, const Post& post);
    // In hold mode: sends the next waiting event; false when none waits.
    bool SendNext();
    // Events waiting in hold mode.
    std::size_t Waiting() const;
    const MatchScript& script() const { return script_; }

    // The messages it sends, built by hand.
    ByteBuilder JoinedGame(bool ranked) const;
    ByteBuilder PlayerJoined(const MatchScript::Player& player) const;
    ByteBuilder GameSettingsChange(bool official) const;
    ByteBuilder GameStarted() const;
    // The local player to its start pose, or nothing when the map file lacks that start.
    std::optional<ByteBuilder> ForceLocalToStart() const;
    ByteBuilder EventMessage(const MatchScript::Event& event) const;

private:
    struct Timed {
        double wait;
        std::vector<std::uint8_t> bytes;
        std::string name;
    };
    void Schedule(std::vector<Timed> events, const Send& send, const Post& post);
    void StartGame(const Send& send, const Post& post);
    std::vector<Timed> LobbyEvents() const;
    std::vector<Timed> MatchEvents() const;
    int StartIndexOf(int playerId) const;
    void Log(const std::string& line) const;

    MatchScript script_;
    double timeScale_;
    bool holdEvents_;
    LogLine log_;
    mutable std::mutex mutex_;
    // Each game the client is in gets a new number; events of an earlier one are dropped.
    int generation_ = 0;
    bool ranked_ = false;
    bool inGame_ = false;
    bool started_ = false;
    bool replay_ = false;
    struct Held {
        std::string name;
        std::function<void()> action;
    };
    std::vector<Held> held_;
};

} // namespace test_support
