#pragma once

#include "core/game_enums.h"
#include "core/game_settings.h"
#include "core/items.h"
#include "core/player_records.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace core {

// One item of the role assignment the server sends when a match starts.
struct PlayerRoleInfo {
    int playerId = 0;
    PlayerRole role = PlayerRole::Guard;
    std::uint8_t storageBoxIndex = 0;
    std::optional<RankedData> rankedData;
};

// Another player of the current game. Owned by GameSessionState through a shared pointer, because
// the receive thread writes the movement sample while the main thread may remove the player: a
// record removed on one thread is never freed under the other. Everything except the movement
// sample is main-thread only.
class SessionPlayerInfo {
public:
    SessionPlayerInfo(int playerId, std::string name, const MovementState& movementState,
                      const SkinSet& skins, const OptionalPlatformId& platformId, bool isHost);
    // Copies take the other record's sample under its lock.
    SessionPlayerInfo(const SessionPlayerInfo& other);
    SessionPlayerInfo& operator=(const SessionPlayerInfo& other);

    int playerId = 0;
    std::string name;
    SkinSet skins;
    OptionalPlatformId platformId;
    bool isHost = false;
    PlayerRole role = PlayerRole::Guard;
    std::uint8_t storageBoxIndex = 0;
    std::optional<RankedData> rankedData;
    bool isWanted = false;
    bool escaped = false;
    bool inSolitary = false;

    // The latest sample, published whole: a reader never sees half of one sample and half of the
    // next. Safe from any thread.
    MovementState GetMovementState() const;
    void SetMovementState(const MovementState& state);
    // Only the position of the sample, in the same step as any sample written meanwhile: a sample
    // from the receive thread between a read and a write of the whole is never lost.
    void SetMovementPosition(const Vector3& position);

    void SetRoleInfo(const PlayerRoleInfo& info);
    void ResetMatchFlags();

private:
    mutable std::mutex movementMutex_;
    MovementState movementState_;
};

// The record of the game the client is in: not in a game (localPlayerId -1), in the lobby, or in a
// running match. Main thread only, except the fields marked atomic, which the receive thread
// touches (the maze seed from the game-start handler; the player lookup for movement samples).
class GameSessionState {
public:
    static constexpr int NoPlayerId = -1;

    static inline std::atomic<int> localPlayerId{NoPlayerId};
    static inline std::string localPlayerName;
    static inline SkinSet localSkins;
    static inline RankedData localRankedData;
    static inline int maxPlayers = 0;
    static inline bool isPrivate = false;
    static inline std::atomic<bool> isRanked{false};
    static inline MapId map = static_cast<MapId>(0);
    static inline bool hasOfficialSettings = false;
    static inline GameSettings gameSettings;
    static inline std::string inviteCode;
    static inline LobbyStatus lobbyStatus = LobbyStatus::NotCreator;
    static inline bool matchStarted = false;
    static inline PlayerRole localRole = PlayerRole::Guard;
    static inline std::uint8_t localStorageBoxIndex = 0;
    static inline bool isDay = true;
    static inline std::atomic<int> mazeSeed{0};
    static inline bool exploreMode = false;
    static inline PlayerInventory localInventory;
    static inline HeightLevel localHeightLevel = HeightLevel::GroundLevel;
    static inline int playerCountAtStart = 0;
    static inline bool localInSolitary = false;
    static inline bool localEscaped = false;
    static inline int packageDropsLeft = 0;
    static inline int guardSearchesLeft = 0;
    static inline int buyPoints = 0;

    static void Init(int playerId, const std::string& inviteCode, int maxPlayers, bool isPrivate,
                     bool isRanked, MapId map, bool hasOfficialSettings, const GameSettings& gameSettings,
                     LobbyStatus lobbyStatus, const std::vector<SessionPlayerInfo>& players,
                     const SkinSet& skins);

    static bool IsInGame();
    static bool IsInLobby();

    // A second record under an id already present is logged and replaces the first.
    static void AddPlayer(const SessionPlayerInfo& player);
    static void RemovePlayer(int playerId);
    // Null (and an error log) for an id that is not in the game. Safe from any thread.
    static std::shared_ptr<SessionPlayerInfo> GetPlayer(int playerId);
    // Null without a log: for the receive thread, which may see samples of players just removed.
    static std::shared_ptr<SessionPlayerInfo> FindPlayer(int playerId);
    // The other players in id order.
    static std::vector<std::shared_ptr<SessionPlayerInfo>> GetOtherPlayers();
    static int GetPlayerCount();
    static int CountPlayersWithRole(PlayerRole role);
    static int CountEscapedPlayers();
    static bool HasLocalPrisonerEscaped();

    static void StartMatch(const PlayerRoleInfo& localRoleInfo);
    static void SetExploreMode(bool value);
    static bool IsExploreMode();
    static void AddGuardSearches(int delta);
    static bool HasGuardSearchesLeft();

    static void ResetMatchState();
    static void Clear();

    // Back to the values of program start (a fresh run, or between tests).
    static void ResetToDefaults();

private:
    static inline std::mutex playersMutex_;
    static inline std::map<int, std::shared_ptr<SessionPlayerInfo>> players_;
};

// The walking speed of the running match and its running factor.
class PlayerSpeedQuery {
public:
    static float GetPlayerSpeed();
    static float GetRunningSpeedMultiplier();
};

} // namespace core
