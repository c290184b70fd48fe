/*
 * Turns the numeric values of the shared enumerations, and of KickReason, into text. Each ToString
 * overload passes its value and a constant name table to one template, which uses the value as a
 * position in that table. The tables carry no numbers of their own, so the order of their entries
 * has to follow the numbering of the enumeration. There is no mutable state, so the overloads can
 * be called in any order.
 */
#include "core/game_enums.h"

#include "core/kick_reason.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace core {
namespace {

// N is deduced from the table, so the range check follows its size. `first` is the enumeration's
// lowest value: with first = 1, value 2 gives index 1, the second name, while value 0 gives index
// -1 and comes back as "0".
template <typename E, std::size_t N>
std::string NameOf(E value, const std::array<std::string_view, N>& names, long long first = 0) {
    const auto number = static_cast<long long>(value);
    // The subtraction is signed, so a value below `first` turns negative and is rejected before
    // the cast to size_t could make it a huge index.
    const long long index = number - first;
    if (index >= 0 && index < static_cast<long long>(N)) {
        return std::string(names[static_cast<std::size_t>(index)]);
    }
    // Prints the original number, not the shifted index, so the text matches what was received.
    return std::to_string(number);
}

// The array sizes are written out: one name too many fails to compile, but one too few leaves an
// empty name at the end. Raise the size and add the string together.
constexpr std::array<std::string_view, 2> kRoleNames{"Guard", "Prisoner"};
// Position 0 stands for value 1 here, unlike in the other tables.
constexpr std::array<std::string_view, 3> kMapNames{"Map1", "Map2", "Map3"};
constexpr std::array<std::string_view, 4> kHeightNames{"GroundLevel", "Underground", "Vents", "Roof"};
constexpr std::array<std::string_view, 3> kLobbyNames{"NotCreator", "CreatorCanNotStart", "CreatorCanStart"};
// Covers values 0 to 21; a new kind has to be appended at the end, since inserting one would shift
// every later name.
constexpr std::array<std::string_view, 22> kInteractableNames{"Lootable",
                                                              "Digable",
                                                              "WithPrisoner",
                                                              "Vent",
                                                              "Teleport",
                                                              "KeypadDoor",
                                                              "DoorToEscape",
                                                              "Escape",
                                                              "Fence",
                                                              "Bomb",
                                                              "ConcreteWall",
                                                              "Storage",
                                                              "Task",
                                                              "PackageDrop",
                                                              "Trap",
                                                              "RemoteCamera",
                                                              "RequestedEscapeVehicle",
                                                              "EscapeRaft",
                                                              "EscapeSoloVehicle",
                                                              "GoldenDoor",
                                                              "EscapeFixableSpaceship",
                                                              "SoundDetector"};
// Reads row by row, so "UndergroundDoorOpened" is position 2. Entries repeat the enumerators'
// exact spelling, and text keys depend on it.
constexpr std::array<std::string_view, 9> kNotificationNames{
    "NoItemsFoundOnSearch",  "NoItemsFoundOnStorageSearch",
    "UndergroundDoorOpened", "EntranceDoorOpened",
    "EntraceDoorClosed",     "InventoryFull",
    "MaxSearches",           "ReachedBuyLimit",
    "MissingItemsToBuild"};
constexpr std::array<std::string_view, 10> kServerErrorNames{
    "AlreadyInGame",          "GameNotFound",       "GameFull",   "GameStarted",
    "NoJoinableGameWasFound", "NotAllowedIntoRoom", "AuthFailed", "NotAllPlayersReadyToStartGame",
    "LootableAlreadyOpen",    "FailToRequestTrade"};
constexpr std::array<std::string_view, 4> kWantedNames{"CarryingIllegalItem", "WitnessedInRestrictedArea",
                                                       "IllegalActivity", "IllegalItemsFoundInStorage"};
constexpr std::array<std::string_view, 4> kGameEndNames{"DaysPassed", "AllEscaped", "AllGuardsLeft",
                                                        "AllPrisonersLeft"};
constexpr std::array<std::string_view, 4> kTaskNames{"DeleteFiles", "Wires", "Soccer", "Plants"};
constexpr std::array<std::string_view, 12> kStatNames{
    "Escapes",      "Arrests",           "SuccessfulSearches",      "FailedSearches",       "Searches",
    "BlocksDigged", "BombsPlanted",      "UnlockedUndergroundDoor", "UnlockedEntranceDoor", "WinsAsGuard",
    "ItemCrafts",   "UnlockedGoldenDoor"};

// With the default `first`, value 0 gives "Requested" and 6 gives "AFK"; 7 would give "7".
constexpr std::array<std::string_view, 7> kKickNames{
    "Requested", "LostConnection", "AlreadyInGame", "GameClosing", "GameFinished", "Kicked", "AFK"};

} // namespace

std::string ToString(KickReason value) {
    return NameOf(value, kKickNames);
}
std::string ToString(PlayerRole value) {
    return NameOf(value, kRoleNames);
}
// Without the 1, Map1 would be printed as "Map2" and Map3 as "3".
std::string ToString(MapId value) {
    return NameOf(value, kMapNames, 1);
}
std::string ToString(HeightLevel value) {
    return NameOf(value, kHeightNames);
}
std::string ToString(LobbyStatus value) {
    return NameOf(value, kLobbyNames);
}
std::string ToString(InteractableType value) {
    return NameOf(value, kInteractableNames);
}
std::string ToString(NetworkedNotification value) {
    return NameOf(value, kNotificationNames);
}
std::string ToString(ServerErrorCode value) {
    return NameOf(value, kServerErrorNames);
}
std::string ToString(WantedReason value) {
    return NameOf(value, kWantedNames);
}
std::string ToString(GameEndReason value) {
    return NameOf(value, kGameEndNames);
}
std::string ToString(TaskType value) {
    return NameOf(value, kTaskNames);
}
std::string ToString(StatType value) {
    return NameOf(value, kStatNames);
}

} // namespace core
