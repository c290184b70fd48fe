/*
 * Loads a scripted match from JSON and plays the server's side of it. `Parse` turns the text and
 * the map file into a script; the player then answers client requests, in the order join, loaded,
 * start, and sends the scripted lobby and match events either on a timer or one at a time when the
 * test asks. Requests during play are offered to a row of specialised answerers, and the first to
 * claim one ends the search. A generation number, raised on joining, leaving and returning to the
 * lobby, makes work posted for an earlier stage do nothing. The mutable state is guarded by one
 * mutex, normally released before anything is sent.
 */
#include "tests/support/match_script.h"

#include "tests/support/called_vehicle_answers.h"
#include "tests/support/data_files.h"
#include "tests/support/effect_events.h"
#include "tests/support/meta_script.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

using nlohmann::json;

// Client tags.
constexpr std::uint8_t kJoinAnyGame = 5;
constexpr std::uint8_t kJoinRankedGame = 6;
constexpr std::uint8_t kFinishedLoading = 8;
constexpr std::uint8_t kLeaveGame = 9;
constexpr std::uint8_t kStartGame = 11;
constexpr std::uint8_t kOutOfGameEndTransition = 26;
constexpr std::uint8_t kInteract = 12;
constexpr std::uint8_t kTouchedMetalDetector = 23;
constexpr std::uint8_t kPrisonerWitnessedInRestrictedArea = 25;
constexpr std::uint8_t kMovementSample = 10;
constexpr std::uint8_t kUseItem = 28;
constexpr std::uint8_t kRequestCrafting = 27;
constexpr std::uint8_t kDropPackage = 34;
constexpr std::uint8_t kEquipmentShopBuy = 36;
// Server tags.
constexpr std::uint8_t kError = 0;
constexpr std::uint8_t kGameData = 3;
constexpr std::uint8_t kJoinedGame = 5;
constexpr std::uint8_t kPlayerJoined = 6;
constexpr std::uint8_t kPlayerLeft = 7;
constexpr std::uint8_t kPlayerLobbyStatusChange = 9;
constexpr std::uint8_t kPlayerTouchedMetalDetector = 18;
constexpr std::uint8_t kPlayerWantedChange = 19;
constexpr std::uint8_t kAnimationTrigger = 22;
constexpr std::uint8_t kPrisonerSearchResult = 29;
constexpr std::uint8_t kAddBuff = 37;
constexpr std::uint8_t kGameStarted = 10;
constexpr std::uint8_t kForcePosition = 12;
constexpr std::uint8_t kGameSettingsChange = 15;
constexpr std::uint8_t kTimeChanged = 20;
constexpr std::uint8_t kGameEnd = 25;
constexpr std::uint8_t kPrisonerEscaped = 26;
constexpr std::uint8_t kUpdateSearchesLeft = 39;
constexpr std::uint8_t kInventoryData = 23;
constexpr std::uint8_t kUpdateBuyPoints = 42;

// A script served from a folder without the shared constants still plays; its vehicles then leave at once.
InteractablesScript::Departures DeparturesFrom(const std::string& dataDir, double timeScale) {
    try {
        return InteractablesScript::DeparturesOf(ReadSharedConstants(dataDir), timeScale);
    } catch (const std::exception&) {
        // Zero for both kinds is what a default `Departures` holds.
        return {};
    }
}

// Throws on an unknown name, so a misspelt role stops the load instead of playing as some other
// role.
core::PlayerRole RoleNamed(const std::string& name) {
    if (name == "Guard") {
        return core::PlayerRole::Guard;
    }
    if (name == "Prisoner") {
        return core::PlayerRole::Prisoner;
    }
    throw std::runtime_error("no such role: " + name);
}

// Tries the values 0 to 3 and compares their printed names, so scripts use the spelling of
// `core::ToString`. A reason with a higher value would not be found until the bound is raised.
core::GameEndReason ReasonNamed(const std::string& name) {
    for (int value = 0; value < 4; ++value) {
        if (core::ToString(static_cast<core::GameEndReason>(value)) == name) {
            return static_cast<core::GameEndReason>(value);
        }
    }
    throw std::runtime_error("no such game end reason: " + name);
}

// Fills one flat record whatever the type: fields that the entry leaves out get defaults, and
// fields that the type does not use are ignored later. An unknown type, reason or malformed value
// throws, so these mistakes surface while the script is loaded and not in the middle of play.
MatchScript::Event ReadEvent(const json& entry, int localPlayerId) {
    MatchScript::Event event;
    event.type = entry.at("type").get<std::string>();
    event.wait = entry.value("wait", 0.0);
    if (entry.contains("player")) {
        const json& player = entry.at("player");
        // The word "local" stands for the local player's id, so a script can change that id in one
        // place. Any other string makes the conversion to int throw.
        event.player =
            player.is_string() && player.get<std::string>() == "local" ? localPlayerId : player.get<int>();
    }
    event.official = entry.value("official", true);
    event.isDay = entry.value("isDay", true);
    event.secondsLeft = entry.value("secondsLeft", 0);
    event.day = entry.value("day", 1);
    event.searches = entry.value("searches", 0);
    // Each of these names needs its own branch in `EventMessage`, except GameEnd, which is what
    // remains there at the end. A name added here alone would pass the load and go out as a
    // GameEnd.
    static const std::vector<std::string> known{
        "PlayerJoined",       "PlayerLeft",         "PlayerLobbyStatusChange",
        "GameSettingsChange", "TimeChanged",        "ForcePosition",
        "PlayerWantedChange", "AnimationTrigger",   "AddBuff",
        "PrisonerEscaped",    "UpdateSearchesLeft", "GameEnd",
        "UpdateBuyPoints",    "InventoryData",      "TradeRequest"};
    // The whole entry is kept because effect events are later built straight from their JSON and
    // not from the fields read here.
    event.raw = entry;
    if (!IsEffectEvent(event.type) && std::find(known.begin(), known.end(), event.type) == known.end()) {
        throw std::runtime_error("no such event: " + event.type);
    }
    if (event.type == "GameEnd" && entry.contains("reason")) {
        event.reason = ReasonNamed(entry.at("reason").get<std::string>());
    }
    if (entry.contains("newHost")) {
        const json& host = entry.at("newHost");
        event.newHost =
            host.is_string() && host.get<std::string>() == "local" ? localPlayerId : host.get<int>();
    }
    event.showPopup = entry.value("showPopup", true);
    event.status = entry.value("status", 0);
    if (event.type == "ForcePosition") {
        // The position in this list is the number sent on the wire, so the order matters:
        // OutOfSolitary is 1 and ToSolitary is 2, and `EventMessage` tests for exactly those two.
        static const std::vector<std::string> reasons{"NoReason", "OutOfSolitary", "ToSolitary", "Trapped"};
        const std::string reason = entry.value("reason", std::string("NoReason"));
        const auto found = std::find(reasons.begin(), reasons.end(), reason);
        if (found == reasons.end()) {
            throw std::runtime_error("no such force position reason: " + reason);
        }
        event.forceReason = static_cast<int>(found - reasons.begin());
    }
    // Left unset when the entry has no position; for a ForcePosition that lets `EventMessage`
    // choose the place.
    if (entry.contains("at")) {
        const json& at = entry.at("at");
        event.at = engine::Vector3{at.at(0).get<float>(), at.at(1).get<float>(), at.at(2).get<float>()};
    }
    event.heightLevel = entry.value("heightLevel", 0);
    event.wanted = entry.value("wanted", true);
    if (entry.contains("wantedReason")) {
        const std::string name = entry.at("wantedReason").get<std::string>();
        bool found = false;
        // The same search by printed name as for the end reasons, over the values 0 to 3.
        for (int value = 0; value < 4 && !found; ++value) {
            if (core::ToString(static_cast<core::WantedReason>(value)) == name) {
                event.wantedReason = static_cast<core::WantedReason>(value);
                found = true;
            }
        }
        if (!found) {
            throw std::runtime_error("no such wanted reason: " + name);
        }
    }
    event.trigger = entry.value("trigger", 0);
    event.buff = entry.value("buff", 0);
    event.amount = entry.value("amount", 10);
    event.points = entry.value("points", 0);
    if (entry.contains("items")) {
        const json& items = entry.at("items");
        // Each entry is a pair of id and amount, or null for an empty slot: [[1, 7], null, [30,
        // 1]] fills slots 0 and 2. Entries past the collection's slot count are ignored.
        for (std::size_t i = 0; i < items.size() && i < event.items.SlotCount(); ++i) {
            if (!items[i].is_null()) {
                event.items.SetSlot(
                    core::ItemStack(items[i].at(0).get<std::uint8_t>(), items[i].at(1).get<std::uint8_t>()),
                    i);
            }
        }
    }
    return event;
}

// Shared by JoinedGame and GameSettingsChange, which therefore always carry the settings alike.
// The fields have no names on the wire, so the order of these calls is the format.
ByteBuilder& WriteSettings(ByteBuilder& out, const MatchScript::Settings& s) {
    return out.F32(s.speed)
        .F32(s.runningSpeed)
        .F32(s.lootDrop)
        .Packed(s.days)
        .Packed(s.dayDuration)
        .Packed(s.nightDuration)
        .Packed(s.solitary)
        .Bool(s.teleport)
        .Bool(s.showNames)
        .Bool(s.proximity)
        .Bool(s.fog);
}

// Where a lobby avatar stands: in rows in front of the origin, where the lobby is built and the local
// avatar appears, so that no two name tags cover each other.
engine::Vector3 LobbySpot(int playerId) {
    // Four to a row, 2 units apart both ways. Player 5 is in column 1 of row 1 and stands at x =
    // -1, z = 4.5; player 0 stands at x = -3, z = 2.5.
    return {static_cast<float>(playerId % 4) * 2.0f - 3.0f, 0.0f,
            2.5f + static_cast<float>(playerId / 4) * 2.0f};
}

} // namespace

// Reads the game first, because players and events are checked against the local id and the map
// number names the file to open. Optional keys fall back to defaults, while a missing required
// key, a bad name or an unreadable map throws, so a caller never gets a half-filled script.
MatchScript MatchScript::Parse(const std::string& text, const std::string& dataDir) {
    const json root = json::parse(text);
    MatchScript script;
    const json& game = root.at("game");
    const int map = game.at("map").get<int>();
    if (map < 1 || map > 3) {
        throw std::runtime_error("map is not 1..3");
    }
    script.map = static_cast<core::MapId>(map);
    script.ranked = game.value("ranked", false);
    script.maxPlayers = game.value("maxPlayers", 8);
    script.inviteCode = game.value("inviteCode", std::string("MATCH1"));
    script.creator = game.value("creator", true);
    script.localPlayerId = game.value("localPlayerId", 1);
    script.localRole = RoleNamed(game.value("localRole", std::string("Prisoner")));
    script.localRankRating = game.value("localRankRating", std::uint16_t{1000});
    // Falls back to the rating just read, so a script that does not mention it leaves the rating
    // unchanged by the match. The two lines have to stay in this order.
    script.localRankRatingAfter = game.value("localRankRatingAfter", script.localRankRating);
    script.seed = game.value("seed", 1234);
    if (game.contains("rankedQueueError")) {
        script.rankedQueueError = game.at("rankedQueueError").get<int>();
    }
    script.exploreMode = game.value("exploreMode", false);
    // An explicit null counts like a missing key: the match then starts only on the client's
    // StartGame.
    if (game.contains("startAfter") && !game.at("startAfter").is_null()) {
        script.startAfter = game.at("startAfter").get<double>();
    }
    if (game.contains("settings")) {
        const json& s = game.at("settings");
        Settings& out = script.settings;
        // Each fallback is the field's present value, so a script names only the settings that it
        // changes.
        out.speed = s.value("speed", out.speed);
        out.runningSpeed = s.value("runningSpeed", out.runningSpeed);
        out.lootDrop = s.value("lootDrop", out.lootDrop);
        out.days = s.value("days", out.days);
        out.dayDuration = s.value("dayDuration", out.dayDuration);
        out.nightDuration = s.value("nightDuration", out.nightDuration);
        out.solitary = s.value("solitary", out.solitary);
        out.teleport = s.value("teleport", out.teleport);
        out.showNames = s.value("showNames", out.showNames);
        out.proximity = s.value("proximity", out.proximity);
        out.fog = s.value("fog", out.fog);
    }
    for (const json& entry : root.value("players", json::array())) {
        Player player;
        player.id = entry.at("id").get<int>();
        player.name = entry.at("name").get<std::string>();
        player.role = RoleNamed(entry.at("role").get<std::string>());
        player.inLobby = entry.value("inLobby", true);
        player.isHost = entry.value("isHost", false);
        player.rankRating = entry.value("rankRating", std::uint16_t{1000});
        player.gamesToGetRank = entry.value("gamesToGetRank", std::uint8_t{0});
        // As with the local player, an unmentioned rating after the match equals the one before
        // it.
        player.rankRatingAfter = entry.value("rankRatingAfter", player.rankRating);
        for (const json& point : entry.value("path", json::array())) {
            player.path.push_back(
                {point.at(0).get<float>(), point.at(1).get<float>(), point.at(2).get<float>()});
        }
        player.walkSpeed = entry.value("walkSpeed", player.walkSpeed);
        // Written as a negated comparison, which refuses NaN along with zero and negative speeds.
        // `WalkAt` multiplies the elapsed time by this value, so a walker at 0 would never leave
        // its start.
        if (!(player.walkSpeed > 0.0f)) {
            throw std::runtime_error("a walking speed must be above 0");
        }
        // Ids are how events, starts and walks find their player, and the local id is checked
        // first in `StartIndexOf`, so a shared id would hide the scripted player.
        if (player.id == script.localPlayerId) {
            throw std::runtime_error("a scripted player has the local player's id");
        }
        script.players.push_back(player);
    }
    // The added 1 is the local player, who is not in the list: with `maxPlayers` at 8 a script can
    // have 7 entries.
    if (static_cast<int>(script.players.size()) + 1 > script.maxPlayers) {
        throw std::runtime_error("more players than maxPlayers");
    }
    for (const json& entry : root.value("lobby", json::array())) {
        script.lobby.push_back(ReadEvent(entry, script.localPlayerId));
    }
    for (const json& entry : root.value("match", json::array())) {
        script.match.push_back(ReadEvent(entry, script.localPlayerId));
    }
    // The layout is loaded along with the script, as the start positions, the solitary spots and
    // the ids of walls and lootables all come from it while playing.
    const std::string mapFile = dataDir + "/maps/Map" + std::to_string(map) + ".json";
    std::ifstream in(mapFile, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + mapFile);
    }
    std::stringstream mapText;
    mapText << in.rdbuf();
    script.layout = match::MapLayoutReader::Parse(mapFile, mapText.str());
    script.dataDir = dataDir;
    return script;
}

MatchScript MatchScript::Load(const std::string& path, const std::string& dataDir) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), dataDir);
}

// `script_` is used to build several of the other members, so it has to be declared before them in
// the class: members are initialised in the order of declaration, not in the order of this list.
// The callbacks handed to the shop and the tasks hold `this`, so the object must stay at its
// address for as long as they can be called.
MatchScriptPlayer::MatchScriptPlayer(MatchScript script, double timeScale, bool holdEvents, LogLine log)
    : script_(std::move(script)), interactables_(DeparturesFrom(script_.dataDir, timeScale)),
      timeScale_(timeScale), holdEvents_(holdEvents), log_(std::move(log)),
      worldObjects_(std::make_shared<WorldObjectAnswers>(script_.layout)),
      shop_(std::make_unique<ShopAnswers>(
          loot_,
          [this] {
              // The count is raised and read under one lock, so the shop gets exactly the number
              // that its purchase produced.
              std::lock_guard lock(mutex_);
              return ++searches_;
          },
          script_.dataDir, script_.layout)),
      tasks_(std::make_shared<TasksScript>(
          script_.layout, [this] { return shop_->BuyPoints(); },
          [this](int points) { shop_->SetBuyPoints(points); })) {
    try {
        // A failure here is only logged. `useItems_` then stays empty, and the UseItem case tests
        // it before use; everything else still plays.
        useItems_ = UseItemAnswers::FromDataDir(script_.dataDir, timeScale_);
    } catch (const std::exception& e) {
        Log(std::string("item uses go unanswered: ") + e.what());
    }
}

// Tells a caller whether a tag is worth passing on. The loot, shop and storage classes are asked
// for their own tags. Listing a tag here does not handle it: unless the loot or storage script
// takes it, it also needs a case in the switch of `OnRequest`.
bool MatchScriptPlayer::Answers(std::uint8_t tag) {
    switch (tag) {
    case kJoinAnyGame:
    case kJoinRankedGame:
    case kFinishedLoading:
    case kLeaveGame:
    case kStartGame:
    case kOutOfGameEndTransition:
    case kInteract:
    case kTouchedMetalDetector:
    case kPrisonerWitnessedInRestrictedArea:
    case kMovementSample:
    case kUseItem:
        return true;
    default:
        return LootScript::Handles(tag) || ShopAnswers::Handles(tag) || StorageTradeScript::Handles(tag);
    }
}

void MatchScriptPlayer::Log(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

// Counts the players of the same role who come earlier. With a local Prisoner 1 and the scripted
// players 2 Guard, 3 Prisoner, 4 Guard, the results are 0 for players 1 and 2, and 1 for players 3
// and 4. Players who have left are still counted, so a departure does not shift the others to new
// starts.
int MatchScriptPlayer::StartIndexOf(int playerId) const {
    // Start bytes count up per role, the local player first, then the scripted players in order.
    const auto roleOf = [&](int id) {
        if (id == script_.localPlayerId) {
            return script_.localRole;
        }
        for (const auto& p : script_.players) {
            if (p.id == id) {
                return p.role;
            }
        }
        // An id that the script does not know is treated as a Guard and gets the index after the
        // last one.
        return core::PlayerRole::Guard;
    };
    const core::PlayerRole role = roleOf(playerId);
    int index = 0;
    if (playerId == script_.localPlayerId) {
        return 0;
    }
    // The local player is not in the scripted list, so its place ahead of the others of its role
    // is added separately.
    index += script_.localRole == role ? 1 : 0;
    for (const auto& p : script_.players) {
        if (p.id == playerId) {
            return index;
        }
        index += p.role == role ? 1 : 0;
    }
    return index;
}

ByteBuilder MatchScriptPlayer::JoinedGame(bool ranked) const {
    return JoinedGameAs(script_.localPlayerId, ranked, script_.creator);
}

ByteBuilder MatchScriptPlayer::GuestJoinedGame(int playerId) const {
    // A guest's answer is always that of an unranked game, so it contains the invite code, and it
    // never marks the guest as the creator.
    return JoinedGameAs(playerId, false, false);
}

// Builds the answer to a join as seen by `playerId`. The invite code is present only in an
// unranked game, so a reader must take the ranked flag before it knows what follows. The lobby
// members come last with no count in front: they run to the end of the message.
ByteBuilder MatchScriptPlayer::JoinedGameAs(int playerId, bool ranked, bool creator) const {
    ByteBuilder payload;
    payload.Packed(playerId).NoSkins().Packed(script_.maxPlayers).Bool(false).Bool(ranked);
    if (!ranked) {
        payload.Str(script_.inviteCode);
    }
    payload.U8(static_cast<std::uint8_t>(script_.map)).Bool(true);
    WriteSettings(payload, script_.settings);
    // A ranked game writes 0 here even if the script makes the local player the creator.
    payload.U8(creator && !ranked ? 2 : 0);
    for (const auto& player : script_.players) {
        // These players are not in the lobby yet; a PlayerJoined event in the script can bring
        // them in later.
        if (!player.inLobby) {
            continue;
        }
        const engine::Vector3 spot = LobbySpot(player.id);
        payload.Packed(player.id)
            .Str(player.name)
            .Movement(spot.x, spot.y, spot.z, 180, 0, 0, false)
            .NoSkins()
            .Bool(false)
            .Bool(player.isHost);
    }
    return ByteBuilder().Message(kJoinedGame, payload);
}

// The skins come before the movement here but after it in the member entries of JoinedGame, and
// there is no host flag, so the two cannot share one writer.
ByteBuilder MatchScriptPlayer::PlayerJoined(const MatchScript::Player& player) const {
    const engine::Vector3 spot = LobbySpot(player.id);
    return ByteBuilder().Message(kPlayerJoined, ByteBuilder()
                                                    .Packed(player.id)
                                                    .Str(player.name)
                                                    .NoSkins()
                                                    .Movement(spot.x, spot.y, spot.z, 180, 0, 0, false)
                                                    .Bool(false));
}

ByteBuilder MatchScriptPlayer::GameSettingsChange(bool official) const {
    ByteBuilder payload;
    payload.Bool(official);
    WriteSettings(payload, script_.settings);
    return ByteBuilder().Message(kGameSettingsChange, payload);
}

// Writes the seed, the explore flag, the counted ids of the map's concrete walls, and then a
// record for each player up to the end of the message. The rating and the number of games are
// added only in a ranked game. Anyone who has left gets no record, but the start bytes of the rest
// stay as they were.
ByteBuilder MatchScriptPlayer::GameStarted() const {
    ByteBuilder payload;
    payload.Packed(script_.seed).Bool(script_.exploreMode);
    std::vector<int> walls;
    for (const auto& entry : script_.layout.interactables) {
        if (entry && entry->type == core::InteractableType::ConcreteWall) {
            walls.push_back(entry->id);
        }
    }
    payload.Packed(static_cast<std::int64_t>(walls.size()));
    for (int id : walls) {
        payload.Packed(id);
    }
    const auto player = [&](int id, core::PlayerRole role, std::uint16_t rating, std::uint8_t games) {
        payload.Packed(id)
            .U8(static_cast<std::uint8_t>(role))
            .U8(static_cast<std::uint8_t>(StartIndexOf(id)));
        if (ranked_) {
            payload.U16(rating).U8(games);
        }
    };
    std::vector<int> left;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the loop over the players runs without the lock.
        left = left_;
    }
    player(script_.localPlayerId, script_.localRole, script_.localRankRating, 0);
    for (const auto& p : script_.players) {
        if (std::find(left.begin(), left.end(), p.id) == left.end()) {
            player(p.id, p.role, p.rankRating, p.gamesToGetRank);
        }
    }
    return ByteBuilder().Message(kGameStarted, payload);
}

// Gives nothing if the layout has no start for the local player, and `StartGame` then leaves the
// message out. The local index is always 0, so this is the first start of the role. The last two
// bytes are the reason, 0 for NoReason, and the height level.
std::optional<ByteBuilder> MatchScriptPlayer::ForceLocalToStart() const {
    const auto& starts = script_.localRole == core::PlayerRole::Prisoner ? script_.layout.prisonerStarts
                                                                         : script_.layout.guardStarts;
    const auto index = static_cast<std::size_t>(StartIndexOf(script_.localPlayerId));
    if (index >= starts.size() || !starts[index]) {
        return std::nullopt;
    }
    const engine::Vector3 at = starts[index]->position;
    return ByteBuilder().Message(
        kForcePosition, ByteBuilder().Packed(script_.localPlayerId).Vec3(at.x, at.y, at.z).U8(0).U8(0));
}

// Only builds the bytes; what an event changes in the player's own state is attached by
// `TimedEvent`. It is called when events are scheduled, not when they are sent, so a message
// reflects the ranked flag and the settings of that earlier moment.
ByteBuilder MatchScriptPlayer::EventMessage(const MatchScript::Event& event) const {
    if (IsEffectEvent(event.type)) {
        return EffectEventMessage(event.raw, script_.localPlayerId);
    }
    if (event.type == "GameSettingsChange") {
        return GameSettingsChange(event.official);
    }
    if (event.type == "PlayerJoined") {
        for (const auto& player : script_.players) {
            if (player.id == event.player) {
                return PlayerJoined(player);
            }
        }
        // The script is not checked for this while loading; it shows up when the events are
        // scheduled.
        throw std::runtime_error("PlayerJoined of a player the script lacks: " +
                                 std::to_string(event.player));
    }
    if (event.type == "TimeChanged") {
        return ByteBuilder().Message(kTimeChanged, ByteBuilder()
                                                       .Bool(event.isDay)
                                                       .Packed(event.secondsLeft)
                                                       .U8(static_cast<std::uint8_t>(event.day)));
    }
    if (event.type == "PrisonerEscaped") {
        return ByteBuilder().Message(kPrisonerEscaped, ByteBuilder().Packed(event.player));
    }
    if (event.type == "PlayerLeft") {
        ByteBuilder payload;
        payload.Packed(event.player).Bool(event.showPopup);
        // No flag announces the new host: the id is simply there or the message ends before it.
        if (event.newHost) {
            payload.Packed(*event.newHost);
        }
        return ByteBuilder().Message(kPlayerLeft, payload);
    }
    if (event.type == "PlayerLobbyStatusChange") {
        return ByteBuilder().Message(
            kPlayerLobbyStatusChange,
            ByteBuilder().Packed(event.player).U8(static_cast<std::uint8_t>(event.status)));
    }
    if (event.type == "ForcePosition") {
        // The place is chosen in steps: the event's own position, then the solitary spot that fits
        // the reason (outside for 1, inside for 2), then the player's start. A ToSolitary without
        // a position on a map without an inside spot therefore goes to the start, and only when
        // that is missing too does it throw.
        std::optional<engine::Vector3> at = event.at;
        if (!at && event.forceReason == 1 && script_.layout.solitaryOutside) {
            at = script_.layout.solitaryOutside->position;
        }
        if (!at && event.forceReason == 2 && script_.layout.solitaryInside) {
            at = script_.layout.solitaryInside->position;
        }
        if (!at) {
            at = StartPose(event.player);
        }
        if (!at) {
            throw std::runtime_error("a ForcePosition with nowhere to go");
        }
        return ByteBuilder().Message(kForcePosition, ByteBuilder()
                                                         .Packed(event.player)
                                                         .Vec3(at->x, at->y, at->z)
                                                         .U8(static_cast<std::uint8_t>(event.forceReason))
                                                         .U8(static_cast<std::uint8_t>(event.heightLevel)));
    }
    if (event.type == "PlayerWantedChange") {
        ByteBuilder payload;
        payload.Packed(event.player).Bool(event.wanted);
        // A reason is written only for a player who becomes wanted; clearing the state ends after
        // the flag.
        if (event.wanted) {
            payload.U8(static_cast<std::uint8_t>(event.wantedReason));
        }
        return ByteBuilder().Message(kPlayerWantedChange, payload);
    }
    if (event.type == "AnimationTrigger") {
        return ByteBuilder().Message(
            kAnimationTrigger,
            ByteBuilder().Packed(event.player).U8(static_cast<std::uint8_t>(event.trigger)));
    }
    if (event.type == "AddBuff") {
        return ByteBuilder().Message(kAddBuff, ByteBuilder()
                                                   .U8(static_cast<std::uint8_t>(event.buff))
                                                   .U8(static_cast<std::uint8_t>(event.amount)));
    }
    if (event.type == "UpdateSearchesLeft") {
        return ByteBuilder().Message(kUpdateSearchesLeft, ByteBuilder().Packed(event.searches));
    }
    if (event.type == "UpdateBuyPoints") {
        return ByteBuilder().Message(kUpdateBuyPoints, ByteBuilder().Packed(event.points));
    }
    if (event.type == "InventoryData") {
        // The leading 0 takes the place of the reason byte that `LootScript` puts before its own
        // inventory messages.
        return ByteBuilder().Message(kInventoryData,
                                     ByteBuilder().U8(0).Raw(LootScript::CollectionBytes(event.items)));
    }
    if (event.type == "TradeRequest") {
        return ByteBuilder().Raw(StorageTradeScript::TradeRequestMessage(event.player));
    }
    // GameEnd: the escaped count is what the script let escape before it.
    int escaped = 0;
    for (const auto& earlier : script_.match) {
        // Compared by address, so `event` must be the element in `script_.match` itself. A copy
        // would match nothing, and the escapes scripted after the end would be counted too. With
        // two PrisonerEscaped entries before it, the count is 2.
        if (&earlier == &event) {
            break;
        }
        escaped += earlier.type == "PrisonerEscaped" ? 1 : 0;
    }
    ByteBuilder payload;
    payload.U8(static_cast<std::uint8_t>(event.reason)).U8(static_cast<std::uint8_t>(escaped));
    // The ranked results start with the local player. Ids are written here as full 32-bit
    // integers, not packed as in GameStarted.
    if (ranked_) {
        payload.I32(script_.localPlayerId).U16(script_.localRankRatingAfter).U8(0);
        for (const auto& p : script_.players) {
            payload.I32(p.id).U16(p.rankRatingAfter).U8(p.gamesToGetRank);
        }
    }
    return ByteBuilder().Message(kGameEnd, payload);
}

std::vector<MatchScriptPlayer::Timed> MatchScriptPlayer::LobbyEvents() const {
    std::vector<Timed> out;
    for (const auto& event : script_.lobby) {
        // Back in the lobby after a match, those who joined are still there.
        if (replay_ && event.type == "PlayerJoined") {
            // The event's wait goes with it, so the later ones move up: with waits of 2 for the
            // join and 3 for the next event, that next event comes after 3 seconds and not 5.
            continue;
        }
        out.push_back(TimedEvent(event));
    }
    return out;
}

// Pairs the message with the change it makes on the server's side. The bytes are fixed now, while
// `sent` runs after the message has gone out, so the stored state does not run ahead of what the
// client was told.
MatchScriptPlayer::Timed MatchScriptPlayer::TimedEvent(const MatchScript::Event& event) const {
    Timed timed{event.wait, EventMessage(event).Bytes(), event.type, {}};
    // The callbacks run after this const method has returned and then change the player, so it
    // must still exist and must not have been created const.
    auto* self = const_cast<MatchScriptPlayer*>(this);
    if (event.type == "ForcePosition") {
        // The server holds a placed player where it put it: a walker stops.
        timed.sent = [self, id = event.player] {
            std::lock_guard lock(self->mutex_);
            self->stoppedWalkers_.push_back(id);
        };
    } else if (event.type == "PlayerLeft") {
        timed.sent = [self, id = event.player] {
            std::lock_guard lock(self->mutex_);
            self->left_.push_back(id);
        };
    } else if (event.type == "TradeRequest") {
        // The storage script has to know of the open request before it can make sense of the
        // client's answer to it.
        timed.sent = [self, id = event.player] { self->storageTrade_.RequestTrade(id); };
    } else if (event.type == "UpdateSearchesLeft") {
        timed.sent = [self, searches = event.searches] {
            std::lock_guard lock(self->mutex_);
            // From here on this is the number that a guard's search lowers and reports.
            self->searches_ = searches;
        };
    } else if (event.type == "UpdateBuyPoints") {
        timed.sent = [self, points = event.points] { self->shop_->SetBuyPoints(points); };
    } else if (event.type == "InventoryData") {
        // Later takes and item uses work on this copy, so it has to equal what the client was just
        // shown.
        timed.sent = [self, items = event.items] { self->loot_.SetInventory(items); };
    }
    return timed;
}

std::vector<MatchScriptPlayer::Timed> MatchScriptPlayer::MatchEvents() const {
    std::vector<Timed> out;
    for (const auto& event : script_.match) {
        // Searches are a guard's: a prisoner's client never gets them.
        if ((event.type == "UpdateSearchesLeft" || event.type == "UpdateBuyPoints") &&
            script_.localRole != core::PlayerRole::Guard) {
            continue;
        }
        Timed timed = TimedEvent(event);
        if (event.type == "TimeChanged" && script_.localRole == core::PlayerRole::Guard) {
            // Gets the bytes and the callback by name, not a finished event, so it has to run
            // after `TimedEvent` has filled both and before the event is stored.
            tasks_->AttachDailyTasks(event.isDay, timed.bytes, timed.sent);
        }
        if (event.type == "GameEnd") {
            // The match's statistics come in the end's datagram, right before it, while the match's
            // start count still holds.
            ByteBuilder bytes;
            for (const auto& stat : MetaScript::AddStats()) {
                bytes.Raw(stat);
            }
            bytes.Raw(timed.bytes);
            // The statistics and the end now form one event, so one send, or one `SendNext`,
            // delivers both together.
            timed.bytes = bytes.Bytes();
        }
        out.push_back(std::move(timed));
    }
    return out;
}

// Either queues the events for `SendNext` or posts them on the clock. A posted event remembers the
// generation it was made in and does nothing if that has changed by the time it is due. Held
// events need no such check, since each place that raises the generation also empties the queue.
void MatchScriptPlayer::Schedule(std::vector<Timed> events, const Send& send, const Post& post) {
    int generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        if (holdEvents_) {
            for (auto& event : events) {
                held_.push_back({event.name, [send, bytes = std::move(event.bytes), sent = event.sent] {
                                     send(bytes);
                                     if (sent) {
                                         sent();
                                     }
                                 }});
            }
            return;
        }
    }
    double at = 0.0;
    for (auto& event : events) {
        // Each wait counts from the event before it. Waits of 1, 2 and 3 seconds at a time scale
        // of 0.5 are sent after 0.5, 1.5 and 3 seconds.
        at += event.wait * timeScale_;
        post(static_cast<int>(at * 1000.0), [this, generation, event, send] {
            {
                std::lock_guard lock(mutex_);
                // The lock covers only this comparison, because several of the `sent` callbacks
                // lock the same mutex.
                if (generation != generation_) {
                    return;
                }
            }
            send(event.bytes);
            if (event.sent) {
                event.sent();
            }
            Log("sent " + event.name);
        });
    }
}

bool MatchScriptPlayer::SendNext() {
    Held next;
    {
        std::lock_guard lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        // Taken out under the lock but run outside it: the action may lock the mutex itself, as
        // the held start does through `StartGame`.
        next = std::move(held_.front());
        held_.erase(held_.begin());
    }
    next.action();
    Log("sent " + next.name);
    return true;
}

// Gives other answerers a `post` that fits the mode. When events are held, the delay is dropped
// and the action waits its turn behind whatever is already queued, so the test decides when it
// happens.
MatchScriptPlayer::Post MatchScriptPlayer::HeldOr(const std::string& name, const Post& post) {
    if (!holdEvents_) {
        return post;
    }
    return [this, name](int, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        held_.push_back({name, std::move(action)});
    };
}

std::optional<std::string> MatchScriptPlayer::NextHeld() const {
    std::lock_guard lock(mutex_);
    if (held_.empty()) {
        return std::nullopt;
    }
    return held_.front().name;
}

std::size_t MatchScriptPlayer::Waiting() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

// Starts the match once per stay in a game. The flag is set before anything is sent, so a
// StartGame from the client and the script's automatic start cannot both get through. The client
// first learns of the match, then of its place, and only then are the match events scheduled.
void MatchScriptPlayer::StartGame(const Send& send, const Post& post) {
    {
        std::lock_guard lock(mutex_);
        if (!inGame_ || started_) {
            return;
        }
        started_ = true;
        // Whatever of the lobby still waits would arrive after the start.
        held_.clear();
    }
    send(GameStarted().Bytes());
    Log("sent GameStarted");
    if (auto force = ForceLocalToStart()) {
        send(force->Bytes());
        Log("sent ForcePosition to the local start");
    }
    Schedule(MatchEvents(), send, post);
    int generation = 0;
    {
        std::lock_guard lock(mutex_);
        // The walkers begin again from their starts, and nobody counts as stopped. Keeping `send`
        // lets `SendWalkStep` and `GiveItem` reach the client without a request to answer.
        walked_ = 0.0;
        stoppedWalkers_.clear();
        matchSend_ = send;
        generation = generation_;
    }
    const bool anyPath = std::any_of(script_.players.begin(), script_.players.end(),
                                     [](const MatchScript::Player& p) { return !p.path.empty(); });
    // With held events the test moves the walkers itself through `SendWalkStep`, and without a
    // path there is nobody to move.
    if (!holdEvents_ && anyPath) {
        StartWalking(send, post, generation);
    }
}

// Posts a single step, and that step posts the next. The chain ends by itself once the match is
// over or the generation has changed. Walking time grows by 0.1 seconds a step whatever the scale,
// only the delay is scaled: at 0.5 a step comes every 50 ms. A scale of 0 is replaced by 1, so the
// chain never posts itself without a delay.
void MatchScriptPlayer::StartWalking(const Send& send, const Post& post, int generation) {
    constexpr double kStep = 0.1;
    post(static_cast<int>(kStep * 1000.0 * (timeScale_ > 0.0 ? timeScale_ : 1.0)),
         [this, send, post, generation] {
             double at = 0.0;
             {
                 std::lock_guard lock(mutex_);
                 if (generation != generation_ || !started_) {
                     return;
                 }
                 walked_ += kStep;
                 at = walked_;
             }
             send(WalkStep(at).Bytes());
             StartWalking(send, post, generation);
         });
}

// Moves the walkers by one step of 0.1 seconds on the same walking clock as `StartWalking`. It
// returns false and sends nothing when no match is running.
bool MatchScriptPlayer::SendWalkStep() {
    Send send;
    double at = 0.0;
    {
        std::lock_guard lock(mutex_);
        if (!started_ || !matchSend_) {
            return false;
        }
        walked_ += 0.1;
        at = walked_;
        send = matchSend_;
    }
    send(WalkStep(at).Bytes());
    return true;
}

bool MatchScriptPlayer::GiveItem(std::uint8_t itemId) {
    Send send;
    {
        std::lock_guard lock(mutex_);
        if (!started_ || !matchSend_) {
            // There is no match, so no client to tell, and the inventory stays as it was.
            return false;
        }
        send = matchSend_;
    }
    send(loot_.Give(itemId));
    Log("gave item " + std::to_string(itemId));
    return true;
}

const MatchScript::Player* MatchScriptPlayer::ScriptedPlayer(int id) const {
    for (const auto& player : script_.players) {
        if (player.id == id) {
            return &player;
        }
    }
    return nullptr;
}

// The local player is not in the scripted list, so a failed lookup falls back to the local role.
// Nothing is returned if the layout has no start at the player's index.
std::optional<engine::Vector3> MatchScriptPlayer::StartPose(int playerId) const {
    const MatchScript::Player* player = ScriptedPlayer(playerId);
    const core::PlayerRole role = player ? player->role : script_.localRole;
    const auto& starts =
        role == core::PlayerRole::Prisoner ? script_.layout.prisonerStarts : script_.layout.guardStarts;
    const auto index = static_cast<std::size_t>(StartIndexOf(playerId));
    if (index >= starts.size() || !starts[index]) {
        return std::nullopt;
    }
    return starts[index]->position;
}

// Finds the place on the path by using up the distance walked, leg by leg. From a start at (0, 0,
// 0) through (4, 0, 0) to (4, 0, 3) at speed 2, three seconds make 6 units: the first leg takes 4,
// and the other 2 lead to (4, 0, 2), heading along z. The second value is the direction of travel,
// zero once the end is reached.
std::optional<std::pair<engine::Vector3, engine::Vector3>> MatchScriptPlayer::WalkAt(int playerId,
                                                                                     double seconds) const {
    const MatchScript::Player* player = ScriptedPlayer(playerId);
    const auto start = StartPose(playerId);
    if (!player || player->path.empty() || !start) {
        return std::nullopt;
    }
    double left = seconds * player->walkSpeed;
    engine::Vector3 from = *start;
    for (const engine::Vector3& to : player->path) {
        const engine::Vector3 offset = to - from;
        const double length = offset.magnitude();
        // A leg of almost no length is passed over, as its direction could not be computed by
        // dividing by the length.
        if (length > 1e-6 && left < length) {
            const engine::Vector3 direction = offset / static_cast<float>(length);
            return std::make_pair(from + direction * static_cast<float>(left), direction);
        }
        left -= length;
        from = to;
    }
    return std::make_pair(from, engine::Vector3::zero());
}

// Puts all the walkers into one GameData message. A player without a path, or one that a
// ForcePosition has stopped, is left out, so the client gets no new position that would move it
// away.
ByteBuilder MatchScriptPlayer::WalkStep(double seconds) const {
    std::vector<int> stopped;
    {
        std::lock_guard lock(mutex_);
        stopped = stoppedWalkers_;
    }
    // Each axis of the input is the sign of the travel along it, as the client packs its stick.
    const auto sign = [](float value) -> std::int8_t { return value > 0.3f ? 1 : value < -0.3f ? -1 : 0; };
    ByteBuilder payload;
    for (const auto& player : script_.players) {
        if (std::find(stopped.begin(), stopped.end(), player.id) != stopped.end()) {
            continue;
        }
        const auto walk = WalkAt(player.id, seconds);
        if (!walk) {
            continue;
        }
        const auto [at, direction] = *walk;
        const bool moving = direction.sqrMagnitude() > 0.0f;
        // Measured from the z axis towards x: walking along +z gives 0 degrees and along +x gives
        // 90. A walker at the end of its path gets 0.
        const float yaw =
            moving ? static_cast<float>(std::atan2(direction.x, direction.z) * 180.0 / M_PI) : 0.0f;
        // The input bytes ignore a small sideways part: a direction of (0.2, 0, 0.98) is sent as 0
        // and 1.
        payload.Packed(player.id).Movement(at.x, at.y, at.z, yaw, sign(direction.x), sign(direction.z),
                                           false);
    }
    return ByteBuilder().Message(kGameData, payload);
}

int MatchScriptPlayer::SearchesLeft() const {
    std::lock_guard lock(mutex_);
    return searches_;
}

// Answers what the earlier handlers in `OnRequest` left over, and ignores everything until the
// match has started. The requests are checked one kind at a time, and one that nobody recognises
// gets no answer.
void MatchScriptPlayer::OnMatchRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload,
                                       const Send& send) {
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            return;
        }
    }
    ByteReader in(payload);
    switch (tag) {
    case kPrisonerWitnessedInRestrictedArea: {
        const int id = static_cast<int>(in.Packed());
        // The change is sent back for the prisoner named in the request; no wanted state is kept
        // here.
        send(ByteBuilder()
                 .Message(kPlayerWantedChange,
                          ByteBuilder().Packed(id).Bool(true).U8(
                              static_cast<std::uint8_t>(core::WantedReason::WitnessedInRestrictedArea)))
                 .Bytes());
        Log("sent PlayerWantedChange for a witnessed prisoner");
        break;
    }
    case kInteract: {
        // The tasks get the raw payload and not the reader, so the id and the kind can still be
        // read from the beginning if they decline.
        if (tasks_->OnInteract(payload, send, [this](const std::string& line) { Log(line); })) {
            break;
        }
        const int id = static_cast<int>(in.Packed());
        const auto kind = static_cast<core::InteractableType>(in.U8());
        if (worldObjects_->AnswerInteract(id, kind, send, [this](const std::string& line) { Log(line); })) {
            break;
        }
        // For a search the id is that of a player, not of an object on the map.
        const MatchScript::Player* player = ScriptedPlayer(id);
        // A guard searching a scripted prisoner finds nothing; the search costs one.
        if (script_.localRole != core::PlayerRole::Guard || kind != core::InteractableType::WithPrisoner ||
            !player || player->role != core::PlayerRole::Prisoner) {
            break;
        }
        int searches = 0;
        {
            std::lock_guard lock(mutex_);
            // Stops at 0, so a search made with none left reports 0 again. The value is copied for
            // sending after the lock is released.
            searches_ = std::max(0, searches_ - 1);
            searches = searches_;
        }
        // The result first: the client takes one search off for a search that found nothing, and the
        // count that follows then agrees with it.
        send(ByteBuilder().Message(kPrisonerSearchResult, ByteBuilder().Bool(false)).Bytes());
        send(ByteBuilder().Message(kUpdateSearchesLeft, ByteBuilder().Packed(searches)).Bytes());
        Log("sent PrisonerSearchResult and UpdateSearchesLeft for a search");
        break;
    }
    case kTouchedMetalDetector: {
        worldObjects_->AnswerMetalDetector(in.U8(), send, [this](const std::string& line) { Log(line); });
        break;
    }
    default:
        break;
    }
}

bool MatchScriptPlayer::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

// Goes by the map's own entry for the id and not by the kind in the request, which `LootScript`
// checks separately. Before the match starts the result is false, so no container opens in the
// lobby.
bool MatchScriptPlayer::SearchesLootable(const std::vector<std::uint8_t>& payload) const {
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            return false;
        }
    }
    ByteReader in(payload);
    const int id = static_cast<int>(in.Packed());
    for (const auto& entry : script_.layout.interactables) {
        if (entry && entry->id == id && entry->type == core::InteractableType::Lootable) {
            return true;
        }
    }
    return false;
}

void MatchScriptPlayer::OnRequest(std::uint8_t tag, const Send& send, const Post& post) {
    OnRequest(tag, {}, send, post);
}

// Offers the request to the loot, then to the storage and trade script, and last to the switch.
// The first one that claims it ends the search, so the order decides who answers when two of them
// know the same tag.
void MatchScriptPlayer::OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload,
                                  const Send& send, const Post& post) {
    // An Interact gets to the loot only when its id is a lootable on the map. Other tags are
    // offered at once, even in the lobby.
    if ((tag != kInteract || SearchesLootable(payload)) && loot_.OnRequest(tag, payload, send)) {
        return;
    }
    // Storage and trading belong to a running match; before it their requests fall through to the
    // switch.
    if (Started() && storageTrade_.OnRequest(tag, payload, send)) {
        return;
    }
    switch (tag) {
    case kInteract:
        // The chain stops at the first true: breakable objects and vehicles, then called vehicles,
        // then the shop. What none of them takes goes on to the match's own answers, so a handler
        // that returns false must not have sent anything.
        if (interactables_.OnInteract(script_.localPlayerId, script_.localRole, payload, send,
                                      HeldOr("a vehicle's departure", post),
                                      [this](const std::string& line) { Log(line); }) ||
            CalledVehicleAnswers::AnswerInteract(script_.localPlayerId, payload, send,
                                                 [this](const std::string& line) { Log(line); }) ||
            shop_->OnInteract(payload, send, [this](const std::string& line) { Log(line); })) {
            break;
        }
        OnMatchRequest(tag, payload, send);
        break;
    case kTouchedMetalDetector:
    case kPrisonerWitnessedInRestrictedArea:
        OnMatchRequest(tag, payload, send);
        break;
    case kMovementSample:
        // Recorded at any stage; the item uses below take the player's position from it.
        lastSample_.Record(payload);
        break;
    case kUseItem:
        // Asked first and given the loot script itself, so it can change the inventory. The
        // general item answers after it only get a copy of the inventory.
        if (remoteCameras_.OnUseItem(payload, lastSample_.Position(), loot_, send,
                                     [this](const std::string& line) { Log(line); })) {
            break;
        }
        if (useItems_) {
            useItems_->OnUseItem(payload, lastSample_.Position(), loot_.Inventory(), send, post,
                                 [this](const std::string& line) { Log(line); });
        }
        break;
    case kRequestCrafting:
    case kEquipmentShopBuy:
    case kDropPackage:
        shop_->OnRequest(tag, payload, send, [this](const std::string& line) { Log(line); });
        break;
    case kJoinAnyGame:
    case kJoinRankedGame: {
        // The refusal changes no state: neither the generation nor the flags of an earlier game
        // are touched.
        if (tag == kJoinRankedGame && script_.rankedQueueError) {
            send(ByteBuilder().Message(kError, ByteBuilder().I32(*script_.rankedQueueError)).Bytes());
            Log("sent Error to the ranked queue");
            break;
        }
        // A script marked as ranked stays ranked even when the client came through the ordinary
        // join.
        const bool ranked = tag == kJoinRankedGame || script_.ranked;
        {
            std::lock_guard lock(mutex_);
            // Disarms whatever an earlier game still has posted, such as its events, its automatic
            // start and its walking steps.
            ++generation_;
            held_.clear();
            ranked_ = ranked;
            // Cleared only on a new join, so after a return to the lobby those who left are still
            // missing from the next GameStarted.
            left_.clear();
            inGame_ = true;
            started_ = false;
            replay_ = false;
        }
        send(JoinedGame(ranked).Bytes());
        Log(ranked ? "sent a ranked JoinedGame" : "sent JoinedGame");
        break;
    }
    case kFinishedLoading: {
        int generation = 0;
        {
            std::lock_guard lock(mutex_);
            if (!inGame_) {
                return;
            }
            // Opens the way for `StartGame`, which refuses while a match counts as started.
            started_ = false;
            generation = generation_;
        }
        Log("FinishedLoading: playing the lobby");
        Schedule(LobbyEvents(), send, post);
        if (script_.startAfter) {
            double at = *script_.startAfter;
            for (const auto& event : script_.lobby) {
                // The automatic start is counted from the last lobby event: with lobby waits of 1
                // and 2 and a `startAfter` of 3 it comes after 6 seconds, times the scale. The
                // waits of joins skipped on a replay are included.
                at += event.wait;
            }
            if (holdEvents_) {
                std::lock_guard lock(mutex_);
                // Queued behind the lobby events, so the test reaches the start by calling
                // `SendNext` once more after the last of them.
                held_.push_back({"the start", [this, send, post] { StartGame(send, post); }});
                break;
            }
            post(static_cast<int>(at * timeScale_ * 1000.0), [this, generation, send, post] {
                {
                    std::lock_guard lock(mutex_);
                    // The client has left, joined again or gone back to the lobby since, so this
                    // start is no longer wanted.
                    if (generation != generation_) {
                        return;
                    }
                }
                StartGame(send, post);
            });
        }
        break;
    }
    case kStartGame:
        StartGame(send, post);
        break;
    case kOutOfGameEndTransition: {
        // Back to the lobby of the same game: the client reloads and says so with FinishedLoading.
        std::lock_guard lock(mutex_);
        // Stops the match's posted events and walking steps. `inGame_` stays true, so the
        // FinishedLoading that follows plays the lobby again, this time without the joins.
        ++generation_;
        held_.clear();
        started_ = false;
        replay_ = true;
        // The mutex is still held here, and in LeaveGame as well, so the log callback must not
        // call a method of this class that locks.
        Log("OutOfGameEndTransition: back to the lobby");
        break;
    }
    case kLeaveGame: {
        std::lock_guard lock(mutex_);
        ++generation_;
        held_.clear();
        // Until the next join, FinishedLoading and StartGame now do nothing.
        inGame_ = false;
        started_ = false;
        Log("LeaveGame: the game is dropped");
        break;
    }
    default:
        break;
    }
}

} // namespace test_support
