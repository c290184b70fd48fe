#pragma once

#include <cstdint>
#include <string>

namespace core {

// Enumerations shared by core, the protocol and the match; the numbers are fixed by the wire
// protocol, so every value is spelled out and none may be renumbered.

enum class PlayerRole : std::uint8_t {
    Guard = 0,
    Prisoner = 1,
};

enum class MapId : std::uint8_t {
    Map1 = 1,
    Map2 = 2,
    Map3 = 3,
};

enum class HeightLevel : std::uint8_t {
    GroundLevel = 0,
    Underground = 1,
    Vents = 2,
    Roof = 3,
};

enum class LobbyStatus : std::uint8_t {
    NotCreator = 0,
    CreatorCanNotStart = 1,
    CreatorCanStart = 2,
};

// Kinds of usable map objects (one byte on the wire).
enum class InteractableType : std::uint8_t {
    Lootable = 0,
    Digable = 1,
    WithPrisoner = 2,
    Vent = 3,
    Teleport = 4,
    KeypadDoor = 5,
    DoorToEscape = 6,
    Escape = 7,
    Fence = 8,
    Bomb = 9,
    ConcreteWall = 10,
    Storage = 11,
    Task = 12,
    PackageDrop = 13,
    Trap = 14,
    RemoteCamera = 15,
    RequestedEscapeVehicle = 16,
    EscapeRaft = 17,
    EscapeSoloVehicle = 18,
    GoldenDoor = 19,
    EscapeFixableSpaceship = 20,
    SoundDetector = 21,
};

// Short notices the server asks the client to show (u8 on the wire).
enum class NetworkedNotification : std::uint8_t {
    NoItemsFoundOnSearch = 0,
    NoItemsFoundOnStorageSearch = 1,
    UndergroundDoorOpened = 2,
    EntranceDoorOpened = 3,
    EntraceDoorClosed = 4,
    InventoryFull = 5,
    MaxSearches = 6,
    ReachedBuyLimit = 7,
    MissingItemsToBuild = 8,
};

// Error codes of the server's error message (i32 on the wire).
enum class ServerErrorCode : std::int32_t {
    AlreadyInGame = 0,
    GameNotFound = 1,
    GameFull = 2,
    GameStarted = 3,
    NoJoinableGameWasFound = 4,
    NotAllowedIntoRoom = 5,
    AuthFailed = 6,
    NotAllPlayersReadyToStartGame = 7,
    LootableAlreadyOpen = 8,
    FailToRequestTrade = 9,
};

enum class WantedReason : std::uint8_t {
    CarryingIllegalItem = 0,
    WitnessedInRestrictedArea = 1,
    IllegalActivity = 2,
    IllegalItemsFoundInStorage = 3,
};

enum class GameEndReason : std::uint8_t {
    DaysPassed = 0,
    AllEscaped = 1,
    AllGuardsLeft = 2,
    AllPrisonersLeft = 3,
};

// The guard task mini-games.
enum class TaskType : std::uint8_t {
    DeleteFiles = 0,
    Wires = 1,
    Soccer = 2,
    Plants = 3,
};

// Local statistics counted per player.
enum class StatType : std::uint8_t {
    Escapes = 0,
    Arrests = 1,
    SuccessfulSearches = 2,
    FailedSearches = 3,
    Searches = 4,
    BlocksDigged = 5,
    BombsPlanted = 6,
    UnlockedUndergroundDoor = 7,
    UnlockedEntranceDoor = 8,
    WinsAsGuard = 9,
    ItemCrafts = 10,
    UnlockedGoldenDoor = 11,
};

// Value names as they appear in text keys and logs; the number itself for a value outside the
// enumeration, so a bad value from the server is still visible in the log.
std::string ToString(PlayerRole value);
std::string ToString(MapId value);
std::string ToString(HeightLevel value);
std::string ToString(LobbyStatus value);
std::string ToString(InteractableType value);
std::string ToString(NetworkedNotification value);
std::string ToString(ServerErrorCode value);
std::string ToString(WantedReason value);
std::string ToString(GameEndReason value);
std::string ToString(TaskType value);
std::string ToString(StatType value);

} // namespace core
