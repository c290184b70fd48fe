#pragma once

#include "core/game_enums.h"
#include "engine/base/math.h"
#include "match/interactable_kinds.h"
#include "match/maze_generator.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace match {

// A list the server addresses by index. An entry the map file got wrong stays in the list as an
// empty slot, so that every later entry keeps the index both sides agree on.
template <class T> using IndexList = std::vector<std::optional<T>>;

// A box of the layout: geometry, trigger volume or placed object.
struct MapBox {
    engine::Vector3 center;
    engine::Vector3 size{1.0f, 1.0f, 1.0f};
    // Degrees about the vertical axis.
    float yaw = 0.0f;
    // A name of the materials catalogue.
    std::string material;
    std::optional<int> layer;
    bool solid = true;
};

// A start position or any other placed transform.
struct MapPose {
    engine::Vector3 position;
    float yaw = 0.0f;
};

struct MapInteractable {
    int id = 0;
    core::InteractableType type = core::InteractableType::Lootable;
    InteractableRole role = InteractableRole::Both;
    InteractionSlot slot = InteractionSlot::Primary;
    InteractionPointMode pointMode = InteractionPointMode::Position;
    int priority = 0;
    bool checkLineOfSight = true;
    bool detectWithoutRequiredItem = false;
    MapBox box;
    // The members that the kinds' own components read ("door", "health", "tasks", "vehicle"), kept
    // as written so that those components take them from the same entry.
    nlohmann::json kindMembers = nlohmann::json::object();
};

struct MapRoleBox {
    core::PlayerRole role = core::PlayerRole::Guard;
    MapBox box;
};

struct MapTimeOfDayBox {
    bool day = true;
    MapBox box;
};

struct MapMaze {
    engine::Vector3 origin;
    int columns = 1;
    int rows = 1;
    MazeGenerationAlgorithm algorithm = MazeGenerationAlgorithm::PureRecursive;
    bool fullRandom = false;
    MazePlacementSettings placement;
};

struct MapOverheadCamera {
    engine::Vector3 start;
    engine::Vector3 min;
    engine::Vector3 max;
};

// A light of the map that is on only near the player.
struct MapLight {
    engine::Vector3 position;
    float range = 20.0f;
    float intensity = 1.0f;
    engine::Color color = engine::Color::white();
};

// A piece of self-running scenery: its kind ("GenericLoop", "ColorChanging", "Stream", "Billboard",
// "FrozenAnimator", and in the lobby "ScrollingStrip" and "Wheel"), its box, and the kind's own
// members as written.
struct MapScenery {
    std::string kind;
    MapBox box;
    nlohmann::json members = nlohmann::json::object();
};

// Everything a map file describes: the lobby, the map geometry and every object the server names
// by index. Both the map scene builder and the test game server read it, so they agree on indices.
struct MapLayout {
    core::MapId map = core::MapId::Map1;
    std::vector<MapBox> lobbyGeometry;
    std::vector<MapBox> geometry;
    std::vector<MapBox> dayAllowedAreas;
    std::vector<MapBox> nightAllowedAreas;
    std::vector<MapBox> floors;
    IndexList<MapInteractable> interactables;
    IndexList<int> storageBoxes;
    IndexList<int> cellDoors;
    IndexList<std::vector<int>> tasks;
    IndexList<MapPose> prisonerStarts;
    IndexList<MapPose> guardStarts;
    IndexList<MapBox> metalDetectors;
    IndexList<MapPose> dropPoints;
    IndexList<MapPose> escapeVehicleSpawnPoints;
    std::optional<MapPose> solitaryInside;
    std::optional<MapPose> solitaryOutside;
    IndexList<MapPose> teleportDestinations;
    std::vector<MapRoleBox> byRole;
    std::vector<MapTimeOfDayBox> byTimeOfDay;
    std::optional<MapMaze> maze;
    MapOverheadCamera overheadCamera;
    // Scenery that animates by itself and the lights switched by distance.
    std::vector<MapLight> lights;
    std::vector<MapScenery> scenery;
    std::vector<MapScenery> lobbyScenery;
};

// Reads map files. A file that cannot be read at all gives an empty layout; a bad entry logs one
// error line naming the file and the entry and leaves a hole (index lists) or is left out (the
// rest). The reader never throws.
class MapLayoutReader {
public:
    // "maps/Map<N>" of the data folder.
    static MapLayout Load(core::MapId map);
    // `file` names the source in the log lines.
    static MapLayout Parse(std::string_view file, std::string_view text);
    static std::string ResourceName(core::MapId map);
};

// Entry `index` of an index list, or null with an error log naming the list when the index is out
// of range or names a hole: a server message about such an entry is dropped by the caller.
template <class T> const T* IndexedEntry(const IndexList<T>& list, int index, std::string_view listName);

void LogMissingIndexedEntry(std::string_view listName, int index, std::size_t size);

template <class T> const T* IndexedEntry(const IndexList<T>& list, int index, std::string_view listName) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() ||
        !list[static_cast<std::size_t>(index)]) {
        LogMissingIndexedEntry(listName, index, list.size());
        return nullptr;
    }
    return &*list[static_cast<std::size_t>(index)];
}

} // namespace match
