#pragma once

#include "tests/support/loot_script.h"
#include "tests/support/storage_trade_script.h"
#include "tests/support/use_item_answers.h"

#include "match/map_layout.h"
#include "tests/support/byte_builder.h"
#include "tests/support/interactables_script.h"
#include "tests/support/last_movement_sample.h"
#include "tests/support/remote_camera_answers.h"
#include "tests/support/shop_answers.h"
#include "tests/support/tasks_script.h"
#include "tests/support/world_object_answers.h"

#include <nlohmann/json.hpp>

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
        // Once the match starts it walks from its start pose through these points (units per second),
        // one GameData sample every 0.1 s, and stands at the last one.
        std::vector<engine::Vector3> path;
        float walkSpeed = 4.0f;
    };
    struct Event {
        // "PlayerJoined", "PlayerLeft", "PlayerLobbyStatusChange", "GameSettingsChange", "TimeChanged",
        // "ForcePosition", "PlayerWantedChange", "AnimationTrigger", "AddBuff", "PrisonerEscaped",
        // "UpdateSearchesLeft", "TradeRequest" (from `player`), "GameEnd".
        std::string type;
        double wait = 0.0;
        // The entry as written, for the events of the world's effects (effect_events.h).
        nlohmann::json raw;
        // The player the event is about ("local" reads as the local player's id).
        int player = 0;
        bool official = true;
        bool isDay = true;
        int secondsLeft = 0;
        int day = 1;
        int searches = 0;
        core::GameEndReason reason = core::GameEndReason::DaysPassed;
        // PlayerLeft: the new host, and whether the client shows a popup.
        std::optional<int> newHost;
        bool showPopup = true;
        // PlayerLobbyStatusChange: 0 not the creator, 1 creator who cannot start, 2 creator who can.
        int status = 0;
        // ForcePosition: 0 no reason, 1 out of solitary (to the map's solitaryOutside), 2 to solitary
        // (solitaryInside), 3 trapped; `at` places it elsewhere (no reason and trapped need it).
        int forceReason = 0;
        std::optional<engine::Vector3> at;
        int heightLevel = 0;
        // PlayerWantedChange.
        bool wanted = true;
        core::WantedReason wantedReason = core::WantedReason::IllegalActivity;
        // AnimationTrigger.
        int trigger = 0;
        // AddBuff: the buff's byte (0 energy) and its seconds.
        int buff = 0;
        int amount = 10;
        // UpdateBuyPoints (a guard's only).
        int points = 0;
        // InventoryData: the local player's inventory, slot by slot ([item, amount] or null).
        core::ItemCollection items{core::PlayerInventory::InventorySlots};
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
    // Where the layout came from (maps/MapN.json); the item answers read the same folder's data assets.
    std::string dataDir;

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
    // Answers one request (a tag `Answers` accepts); `payload` is the request's, for those that name
    // a player or an object.
    void OnRequest(std::uint8_t tag, const Send& send, const Post& post);
    void OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload, const Send& send,
                   const Post& post);
    // In hold mode: the walkers' next 0.1 s, as one GameData; false when the match has not started.
    bool SendWalkStep();
    // Where a scripted player walking its path stands `seconds` after the start, with its direction
    // of travel (zero once it stands at the end). None for a player without a path.
    std::optional<std::pair<engine::Vector3, engine::Vector3>> WalkAt(int playerId, double seconds) const;
    // The guard's searches as the server counts them (the last UpdateSearchesLeft sent).
    int SearchesLeft() const;
    // In hold mode: sends the next waiting event; false when none waits.
    bool SendNext();
    // Events waiting in hold mode.
    std::size_t Waiting() const;
    // The name of the event SendNext would send (a script event's type, "the start", ...), if any.
    std::optional<std::string> NextHeld() const;
    const MatchScript& script() const { return script_; }
    const WorldObjectAnswers& worldObjects() const { return *worldObjects_; }
    // The containers and the inventory the server keeps for the local player.
    const LootScript& loot() const { return loot_; }
    const RemoteCameraAnswers& remoteCameras() const { return remoteCameras_; }
    // Puts the item into the local player's first free inventory slot and sends the inventory; false
    // before the match started.
    bool GiveItem(std::uint8_t itemId);
    // Crafting, the guard's shop and package drops.
    const ShopAnswers& shop() const { return *shop_; }
    // The guard's daily tasks.
    const TasksScript& tasks() const { return *tasks_; }
    // The storage box and the trades.
    StorageTradeScript& storageTrade() { return storageTrade_; }

    // The messages it sends, built by hand.
    ByteBuilder JoinedGame(bool ranked) const;
    // The same unranked game as seen by another client sharing its lobby as `playerId`: not its creator.
    ByteBuilder GuestJoinedGame(int playerId) const;
    ByteBuilder PlayerJoined(const MatchScript::Player& player) const;
    ByteBuilder GameSettingsChange(bool official) const;
    ByteBuilder GameStarted() const;
    // The local player to its start pose, or nothing when the map file lacks that start.
    std::optional<ByteBuilder> ForceLocalToStart() const;
    ByteBuilder EventMessage(const MatchScript::Event& event) const;
    ByteBuilder WalkStep(double seconds) const;

private:
    struct Timed {
        double wait;
        std::vector<std::uint8_t> bytes;
        std::string name;
        // What the server keeps of it once sent (a placed player, the searches count).
        std::function<void()> sent;
    };
    ByteBuilder JoinedGameAs(int playerId, bool ranked, bool creator) const;
    Timed TimedEvent(const MatchScript::Event& event) const;
    void Schedule(std::vector<Timed> events, const Send& send, const Post& post);
    // In hold mode a later answer waits for SendNext like the script's events (the server's clock
    // stands still between them); otherwise it is posted.
    Post HeldOr(const std::string& name, const Post& post);
    void StartGame(const Send& send, const Post& post);
    std::vector<Timed> LobbyEvents() const;
    std::vector<Timed> MatchEvents() const;
    int StartIndexOf(int playerId) const;
    void Log(const std::string& line) const;
    void StartWalking(const Send& send, const Post& post, int generation);
    // Answers to what the local player did in the match.
    // Whether an Interact names one of the map's lootables while the match runs.
    bool SearchesLootable(const std::vector<std::uint8_t>& payload) const;
    bool Started() const;
    void OnMatchRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload, const Send& send);
    std::optional<engine::Vector3> StartPose(int playerId) const;
    const MatchScript::Player* ScriptedPlayer(int id) const;

    MatchScript script_;
    InteractablesScript interactables_;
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
    // Seconds walked since the start; players the server placed stop walking.
    double walked_ = 0.0;
    std::vector<int> stoppedWalkers_;
    // Players a PlayerLeft took out of the game: the start leaves them out.
    std::vector<int> left_;
    int searches_ = 0;
    Send matchSend_;
    std::shared_ptr<WorldObjectAnswers> worldObjects_;
    LootScript loot_;
    // None when the data folder's items cannot be read: item uses then go unanswered.
    std::shared_ptr<UseItemAnswers> useItems_;
    RemoteCameraAnswers remoteCameras_;
    // Where the placed items and cameras go.
    LastMovementSample lastSample_;
    std::unique_ptr<ShopAnswers> shop_;
    // Pays into the shop's buy points: one count of them on the server.
    std::shared_ptr<TasksScript> tasks_;
    StorageTradeScript storageTrade_{script_.localPlayerId,
                                     [this](const auto& edit) { loot_.EditInventory(edit); }};
};

} // namespace test_support
