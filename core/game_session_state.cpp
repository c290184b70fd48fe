/*
 * Keeps the client's record of the current game: the local player's own state, and one shared
 * record for each other player. Init fills it on joining, StartMatch adds the role and search
 * budget, ResetMatchState drops what belongs to one match, and Clear leaves the game. The player
 * map is used only under its mutex, and each record guards its movement state with a second one. A
 * valid local player id is what marks the session as being in a game, so Init sets it last and
 * Clear takes it away first.
 */
#include "core/game_session_state.h"

#include "core/game_services.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "engine/base/log.h"

#include <algorithm>
#include <utility>

namespace core {

// Markup brackets are stripped from the name here, so copies of the record carry the cleaned name.
// Role, storage box and ranked data keep their defaults until SetRoleInfo.
SessionPlayerInfo::SessionPlayerInfo(int id, std::string playerName, const MovementState& movement,
                                     const SkinSet& playerSkins, const OptionalPlatformId& platform,
                                     bool host)
    : playerId(id), name(StripMarkupBrackets(std::move(playerName))), skins(playerSkins),
      platformId(platform), isHost(host), movementState_(movement) {}

// Written by hand because a mutex cannot be copied: the new record gets its own, and the movement
// state is read under the other record's lock. A new field has to be added both here and in the
// assignment operator.
SessionPlayerInfo::SessionPlayerInfo(const SessionPlayerInfo& other)
    : playerId(other.playerId), name(other.name), skins(other.skins), platformId(other.platformId),
      isHost(other.isHost), role(other.role), storageBoxIndex(other.storageBoxIndex),
      rankedData(other.rankedData), isWanted(other.isWanted), escaped(other.escaped),
      inSolitary(other.inSolitary), movementState_(other.GetMovementState()) {}

SessionPlayerInfo& SessionPlayerInfo::operator=(const SessionPlayerInfo& other) {
    if (this == &other) {
        return *this;
    }
    playerId = other.playerId;
    name = other.name;
    skins = other.skins;
    platformId = other.platformId;
    isHost = other.isHost;
    role = other.role;
    storageBoxIndex = other.storageBoxIndex;
    rankedData = other.rankedData;
    isWanted = other.isWanted;
    escaped = other.escaped;
    inSolitary = other.inSolitary;
    // The other record's lock is released before this one's is taken. The two are never held
    // together, so two records assigned to each other on different threads cannot deadlock here.
    SetMovementState(other.GetMovementState());
    return *this;
}

MovementState SessionPlayerInfo::GetMovementState() const {
    std::lock_guard lock(movementMutex_);
    return movementState_;
}

void SessionPlayerInfo::SetMovementState(const MovementState& state) {
    std::lock_guard lock(movementMutex_);
    movementState_ = state;
}

// Changes the position under a single lock and keeps the rest of the state. A separate get and set
// could overwrite an update made in between.
void SessionPlayerInfo::SetMovementPosition(const Vector3& position) {
    std::lock_guard lock(movementMutex_);
    movementState_.position = position;
}

// Also clears the wanted, escaped and solitary flags, so a newly assigned role starts without
// marks from an earlier match.
void SessionPlayerInfo::SetRoleInfo(const PlayerRoleInfo& info) {
    role = info.role;
    storageBoxIndex = info.storageBoxIndex;
    rankedData = info.rankedData;
    ResetMatchFlags();
}

void SessionPlayerInfo::ResetMatchFlags() {
    isWanted = false;
    escaped = false;
    inSolitary = false;
}

void GameSessionState::Init(int playerId, const std::string& code, int maximumPlayers, bool privateGame,
                            bool rankedGame, MapId gameMap, bool officialSettings,
                            const GameSettings& settings, LobbyStatus status,
                            const std::vector<SessionPlayerInfo>& otherPlayers, const SkinSet& skins) {
    // A second Init changes nothing; Clear has to run first to make the id invalid.
    if (IsInGame()) {
        engine::Log::Error("trying to init game while already in game");
        return;
    }
    inviteCode = code;
    maxPlayers = maximumPlayers;
    isPrivate = privateGame;
    isRanked = rankedGame;
    map = gameMap;
    hasOfficialSettings = officialSettings;
    gameSettings = settings;
    lobbyStatus = status;
    localSkins = skins;
    {
        // A game always starts from its own player list, never from leftovers of the last one.
        std::lock_guard lock(playersMutex_);
        players_.clear();
    }
    for (const auto& player : otherPlayers) {
        AddPlayer(player);
    }
    // Set last: the receive thread treats a valid id as "the game's records are ready".
    localPlayerId = playerId;
}

bool GameSessionState::IsInGame() {
    return localPlayerId.load() != NoPlayerId;
}

bool GameSessionState::IsInLobby() {
    return IsInGame() && !matchStarted;
}

void GameSessionState::AddPlayer(const SessionPlayerInfo& player) {
    auto record = std::make_shared<SessionPlayerInfo>(player);

    // The record is built before locking, which keeps the copying of its strings out of the locked
    // section.
    std::lock_guard lock(playersMutex_);
    auto [it, inserted] = players_.try_emplace(player.playerId, record);
    if (!inserted) {
        engine::Log::Error(SafeStringFormat::Format("Player {0} is already in the game, replacing its record",
                                                    player.playerId));
        // The map entry is swapped for a new record. Code still holding the old pointer keeps a
        // valid object, but one that no longer receives updates made through the map.
        it->second = std::move(record);
    }
}

void GameSessionState::RemovePlayer(int playerId) {
    std::lock_guard lock(playersMutex_);
    if (players_.erase(playerId) == 0) {
        engine::Log::Error(SafeStringFormat::Format("Couldn't remove player {0}", playerId));
    }
}

// Same lookup as FindPlayer, but a miss is logged; use FindPlayer where absence is normal. Both
// return null for an unknown id.
std::shared_ptr<SessionPlayerInfo> GameSessionState::GetPlayer(int playerId) {
    auto player = FindPlayer(playerId);
    if (!player) {
        engine::Log::Error(SafeStringFormat::Format("Couldn't get this player, {0}", playerId));
    }
    return player;
}

std::shared_ptr<SessionPlayerInfo> GameSessionState::FindPlayer(int playerId) {
    std::lock_guard lock(playersMutex_);
    const auto it = players_.find(playerId);
    return it == players_.end() ? nullptr : it->second;
}

// Copies the pointers, not the records, so callers can loop without holding the lock while players
// join or leave. A player removed meanwhile stays alive until the returned list is gone.
std::vector<std::shared_ptr<SessionPlayerInfo>> GameSessionState::GetOtherPlayers() {
    std::lock_guard lock(playersMutex_);
    std::vector<std::shared_ptr<SessionPlayerInfo>> result;
    result.reserve(players_.size());
    for (const auto& [id, player] : players_) {
        result.push_back(player);
    }
    return result;
}

int GameSessionState::GetPlayerCount() {
    if (!IsInGame()) {
        engine::Log::Error("Not in game!");
    }
    std::lock_guard lock(playersMutex_);
    // The map holds only the others, so the local player is added: three records give 4.
    return static_cast<int>(players_.size()) + 1;
}

int GameSessionState::CountPlayersWithRole(PlayerRole role) {
    int count = localRole == role ? 1 : 0;
    for (const auto& player : GetOtherPlayers()) {
        if (player->role == role) {
            ++count;
        }
    }
    return count;
}

int GameSessionState::CountEscapedPlayers() {
    int count = localEscaped ? 1 : 0;
    for (const auto& player : GetOtherPlayers()) {
        if (player->role == PlayerRole::Prisoner && player->escaped) {
            ++count;
        }
    }
    return count;
}

bool GameSessionState::HasLocalPrisonerEscaped() {
    return matchStarted && localRole == PlayerRole::Prisoner && localEscaped;
}

void GameSessionState::StartMatch(const PlayerRoleInfo& localRoleInfo) {
    matchStarted = true;
    localRole = localRoleInfo.role;
    localStorageBoxIndex = localRoleInfo.storageBoxIndex;
    // A snapshot that does not follow players who leave later.
    playerCountAtStart = GetPlayerCount();
    guardSearchesLeft = GlobalManager::gameConstants.StartGuardSearches;
}

void GameSessionState::SetExploreMode(bool value) {
    if (!matchStarted) {
        engine::Log::Error("Trying to set explore mode when the game didn't start!");
    }
    exploreMode = value;
}

bool GameSessionState::IsExploreMode() {
    if (!matchStarted) {
        engine::Log::Error("Trying to get explore mode when the game didn't start!");
    }
    return exploreMode;
}

// Moves the count by delta within 0 and the maximum. With 3 left, a delta of -5 gives -2 and is
// stored as 0; with 8 left and a maximum of 10, adding 5 stores 10.
void GameSessionState::AddGuardSearches(int delta) {
    // Summed in 64 bits so that a large delta cannot overflow int before the clamp.
    const long long sum = static_cast<long long>(guardSearchesLeft) + delta;
    // std::clamp needs its upper bound to be no lower than the lower one, so a negative maximum is
    // raised to 0.
    const long long maximum = std::max(0, GlobalManager::gameConstants.MaxGuardSearchesLeft);
    guardSearchesLeft = static_cast<int>(std::clamp(sum, 0LL, maximum));
}

bool GameSessionState::HasGuardSearchesLeft() {
    return guardSearchesLeft > 0;
}

// Leaves the id, the player list, the role and the game settings alone, so the session itself goes
// on.
void GameSessionState::ResetMatchState() {
    localStorageBoxIndex = 0;
    isDay = true;
    localInSolitary = false;
    matchStarted = false;
    localInventory.Clear();
    localEscaped = false;
    localHeightLevel = HeightLevel::GroundLevel;
    playerCountAtStart = 0;
    packageDropsLeft = 0;
    guardSearchesLeft = 0;
    buyPoints = 0;
    exploreMode = false;
    for (const auto& player : GetOtherPlayers()) {
        player->ResetMatchFlags();
    }
}

void GameSessionState::Clear() {
    localPlayerId = NoPlayerId;
    {
        std::lock_guard lock(playersMutex_);
        players_.clear();
    }
    inviteCode.clear();
    lobbyStatus = LobbyStatus::NotCreator;
    if (auto* comms = GameServices<ICommsNetwork>::Get()) {
        comms->OnLeftGame();
    } else {
        engine::Log::Verbose("No voice network to tell that the game was left");
    }
    // The list is already empty here, so the flag loop inside finds no records; it matters when
    // the reset runs with players still listed.
    ResetMatchState();
}

// Goes further than Clear, which keeps the local name, skins, ranked data, role and game settings.
void GameSessionState::ResetToDefaults() {
    Clear();
    localPlayerName.clear();
    localSkins = SkinSet{};
    localRankedData = RankedData{};
    maxPlayers = 0;
    isPrivate = false;
    isRanked = false;
    // MapId starts at 1, so 0 matches no map and prints as "0".
    map = static_cast<MapId>(0);
    hasOfficialSettings = false;
    gameSettings = GameSettings{};
    localRole = PlayerRole::Guard;
    mazeSeed = 0;
}

// Walking speed only: a multiplier of 1.5 on a base of 4 gives 6. The base is 0 in default
// constants, and then so is the result.
float PlayerSpeedQuery::GetPlayerSpeed() {
    return GameSessionState::gameSettings.SpeedMultiplier * GlobalManager::gameConstants.PlayerBaseSpeed;
}

// A bare factor, not a speed; it is not included in GetPlayerSpeed.
float PlayerSpeedQuery::GetRunningSpeedMultiplier() {
    return GameSessionState::gameSettings.RunningSpeedMultiplier;
}

} // namespace core
