/*
 * Turns a map's JSON text into a MapLayout, keeping as much of a faulty file as it can. Small
 * readers check one value or entry each and throw on the first problem; Parse and Reader catch
 * that per entry, log it with its path and go on. Lists that others refer to by position keep an
 * empty slot for a bad entry, while the rest just drop it. Interactables are read before the
 * storage boxes, cell doors and tasks, because those hold ids that are checked against them.
 */
#include "match/map_layout.h"

#include "engine/assets/resources.h"
#include "engine/base/log.h"

#include <functional>
#include <stdexcept>

namespace match {
namespace {

using nlohmann::json;

// The text is only the end of a message: Reader::Skip puts the file and entry in front, as in
// "entry geometry[3] skipped: 'size' is negative". Calls must therefore sit inside a try block
// that ends in Skip.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// The result refers into the given object, so that object must outlive its use.
const json& Member(const json& object, const char* key) {
    if (!object.is_object()) {
        Fail("is not an object");
    }
    auto it = object.find(key);
    if (it == object.end()) {
        Fail(std::string("'") + key + "' is missing");
    }
    return *it;
}

// Null means the key is absent. A key present with a JSON null still gives a pointer, and the type
// check that follows rejects it.
const json* OptionalMember(const json& object, const char* key) {
    if (!object.is_object()) {
        Fail("is not an object");
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Whole numbers pass too, so 3 and 3.0 are both accepted.
float Number(const json& value, const char* key) {
    if (!value.is_number()) {
        Fail(std::string("'") + key + "' is not a number");
    }
    return value.get<float>();
}

// Goes by how the number is written: 2 passes, 2.0 is a floating-point value in the JSON library
// and fails.
int Integer(const json& value, const char* key) {
    if (!value.is_number_integer()) {
        Fail(std::string("'") + key + "' is not a whole number");
    }
    return value.get<int>();
}

// The fallback covers only an absent key; a value of another type, such as 1 or "true", fails the
// entry.
bool Flag(const json& object, const char* key, bool fallback) {
    const json* value = OptionalMember(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        Fail(std::string("'") + key + "' is not true or false");
    }
    return value->get<bool>();
}

std::string Text(const json& value, const char* key) {
    if (!value.is_string()) {
        Fail(std::string("'") + key + "' is not a text");
    }
    return value.get<std::string>();
}

// The key is passed on to the elements, so a bad component is reported under the vector's name.
engine::Vector3 Vector(const json& value, const char* key) {
    if (!value.is_array() || value.size() != 3) {
        Fail(std::string("'") + key + "' needs 3 numbers");
    }
    return {Number(value[0], key), Number(value[1], key), Number(value[2], key)};
}

// Centre, size and material are required; yaw and layer keep the defaults of MapBox when absent,
// and a box is solid unless the entry says otherwise. Other entry kinds call this on their own
// object, so their box members sit beside their other keys, not in a nested object.
MapBox ReadBox(const json& entry) {
    MapBox box;
    box.center = Vector(Member(entry, "center"), "center");
    box.size = Vector(Member(entry, "size"), "size");
    // Zero is allowed, so a flat box passes.
    if (box.size.x < 0 || box.size.y < 0 || box.size.z < 0) {
        Fail("'size' is negative");
    }
    if (const json* yaw = OptionalMember(entry, "yaw")) {
        box.yaw = Number(*yaw, "yaw");
    }
    box.material = Text(Member(entry, "material"), "material");
    if (const json* layer = OptionalMember(entry, "layer")) {
        const int value = Integer(*layer, "layer");
        if (value < 0 || value > 31) {
            Fail("'layer' is not 0..31");
        }
        box.layer = value;
    }
    box.solid = Flag(entry, "solid", true);
    return box;
}

MapPose ReadPose(const json& entry) {
    MapPose pose;
    pose.position = Vector(Member(entry, "position"), "position");
    if (const json* yaw = OptionalMember(entry, "yaw")) {
        pose.yaw = Number(*yaw, "yaw");
    }
    return pose;
}

// Callers must spell out E: it can't be deduced from a plain function passed where a std::function
// is expected. The parser signals an unknown name with an empty optional, which becomes an error
// quoting the name.
template <class E>
E Named(const json& object, const char* key, const std::function<std::optional<E>(std::string_view)>& parse) {
    const std::string name = Text(Member(object, key), key);
    auto value = parse(name);
    if (!value) {
        Fail(std::string("'") + key + "' names no known value: " + name);
    }
    return *value;
}

// Reverses core::ToString by trying the values 0 to 255 in order, so a new type needs no change
// here as long as its value lies in that range and ToString names it. The match is exact,
// including case, and the lowest matching value wins.
std::optional<core::InteractableType> ParseInteractableType(std::string_view name) {
    for (int value = 0; value < 256; ++value) {
        const auto type = static_cast<core::InteractableType>(value);
        if (core::ToString(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

// Accepts just these two roles; the name of another role fails the entry even if the enum has it.
std::optional<core::PlayerRole> ParsePlayerRole(std::string_view name) {
    for (auto role : {core::PlayerRole::Guard, core::PlayerRole::Prisoner}) {
        if (core::ToString(role) == name) {
            return role;
        }
    }
    return std::nullopt;
}

// Reads one file, logging each bad entry once against the file's name.
class Reader {
public:
    explicit Reader(std::string_view file) : file_(file) {}

    void Skip(const std::string& entry, const std::string& why) const {
        engine::Log::Error("Map file " + file_ + ": entry " + entry + " skipped: " + why);
    }

    // Each element of `list` through `read`; a bad one leaves an empty slot.
    template <class T>
    IndexList<T> Indexed(const std::string& path, const json* list,
                         const std::function<T(const json&, std::size_t)>& read) const {
        IndexList<T> out;
        // An absent list is not an error: it gives an empty result and no log line.
        if (!list) {
            return out;
        }
        if (!list->is_array()) {
            Skip(path, "is not a list");
            return out;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            try {
                out.push_back(read((*list)[i], i));
            } catch (const std::exception& e) {
                // Catches the JSON library's exceptions as well as those from Fail, so one bad
                // entry can't end the whole load.
                Skip(path + "[" + std::to_string(i) + "]", e.what());
                // The throw came before the push above, so each element adds exactly one slot. If
                // the middle one of three entries is bad, the third is still found at index 2.
                out.push_back(std::nullopt);
            }
        }
        return out;
    }

    // A list whose order carries no meaning: bad entries are left out.
    template <class T>
    std::vector<T> Plain(const std::string& path, const json* list,
                         const std::function<T(const json&, std::size_t)>& read) const {
        std::vector<T> out;
        // Goes through Indexed so that a logged index is the entry's place in the file, not its
        // place in the shortened result.
        for (auto& entry : Indexed<T>(path, list, read)) {
            if (entry) {
                out.push_back(std::move(*entry));
            }
        }
        return out;
    }

    // Logs where OptionalMember throws, because Parse calls it outside a try block. The path names
    // the object being searched, not the key.
    const json* Find(const json& object, const char* key, const std::string& path) const {
        if (!object.is_object()) {
            Skip(path, "is not an object");
            return nullptr;
        }
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

private:
    // An owned copy, since the constructor gets only a view.
    std::string file_;
};

MapLight ReadLight(const json& entry) {
    MapLight light;
    light.position = Vector(Member(entry, "position"), "position");
    light.range = Number(Member(entry, "range"), "range");
    if (const json* intensity = OptionalMember(entry, "intensity")) {
        light.intensity = Number(*intensity, "intensity");
    }
    if (const json* color = OptionalMember(entry, "color")) {
        const engine::Vector3 rgb = Vector(*color, "color");
        // The file gives three components; alpha is fixed at 1.
        light.color = {rgb.x, rgb.y, rgb.z, 1.0f};
    }
    return light;
}

MapScenery ReadScenery(const json& entry) {
    MapScenery scenery;
    scenery.kind = Text(Member(entry, "kind"), "kind");
    scenery.box = ReadBox(entry);
    // Keeps the whole entry, including the keys already read above, so members particular to one
    // kind stay available without a change here.
    scenery.members = entry;
    return scenery;
}

// Any failed check drops the whole interactable and leaves its slot empty, after which ids that
// name it fail as well.
MapInteractable ReadInteractable(const json& entry, std::size_t index) {
    MapInteractable out;
    out.id = Integer(Member(entry, "id"), "id");
    // Other lists use the id as a position in this one, so the two must agree. An entry at index 4
    // with id 5 is rejected, which also rules out duplicate ids.
    if (out.id != static_cast<int>(index)) {
        Fail("'id' " + std::to_string(out.id) + " is not its index " + std::to_string(index));
    }
    out.type = Named<core::InteractableType>(entry, "type", ParseInteractableType);
    out.role = Named<InteractableRole>(entry, "role", ParseInteractableRole);
    out.slot = Named<InteractionSlot>(entry, "slot", ParseInteractionSlot);
    out.pointMode = Named<InteractionPointMode>(entry, "pointMode", ParseInteractionPointMode);
    if (out.pointMode == InteractionPointMode::Direction && out.slot != InteractionSlot::Primary) {
        Fail("'pointMode' Direction needs the Primary slot");
    }
    if (const json* priority = OptionalMember(entry, "priority")) {
        out.priority = Integer(*priority, "priority");
    }
    out.checkLineOfSight = Flag(entry, "checkLineOfSight", true);
    out.detectWithoutRequiredItem = Flag(entry, "detectWithoutRequiredItem", false);
    out.box = ReadBox(entry);
    // These members are copied as raw JSON; only their outer shape is checked here. A kind that
    // the entry lacks gets no key in kindMembers.
    for (const char* kind : {"door", "health", "tasks", "vehicle"}) {
        if (const json* member = OptionalMember(entry, kind)) {
            if (!member->is_object() && !member->is_array()) {
                Fail(std::string("'") + kind + "' is not an object or a list");
            }
            out.kindMembers[kind] = *member;
        }
    }
    return out;
}

// Either complete or rejected: one bad excluded cell fails the maze, and Parse then leaves the
// layout's maze as it was.
MapMaze ReadMaze(const json& entry) {
    MapMaze maze;
    maze.origin = Vector(Member(entry, "origin"), "origin");
    maze.columns = Integer(Member(entry, "columns"), "columns");
    maze.rows = Integer(Member(entry, "rows"), "rows");
    if (maze.columns < 1 || maze.rows < 1) {
        Fail("'columns' and 'rows' must be at least 1");
    }
    maze.algorithm = Named<MazeGenerationAlgorithm>(entry, "algorithm", ParseMazeGenerationAlgorithm);
    maze.fullRandom = Flag(entry, "fullRandom", false);
    // The cell sizes are written only when given, so the defaults of the placement hold otherwise.
    if (const json* width = OptionalMember(entry, "cellWidth")) {
        maze.placement.cellWidth = Number(*width, "cellWidth");
    }
    if (const json* height = OptionalMember(entry, "cellHeight")) {
        maze.placement.cellHeight = Number(*height, "cellHeight");
    }
    maze.placement.addGaps = Flag(entry, "addGaps", true);
    if (const json* excluded = OptionalMember(entry, "excludedCells")) {
        if (!excluded->is_array()) {
            Fail("'excludedCells' is not a list");
        }
        for (const json& cell : *excluded) {
            if (!cell.is_array() || cell.size() != 2) {
                Fail("'excludedCells' needs [column, row] pairs");
            }
            maze.placement.excludedCells.emplace_back(Integer(cell[0], "excludedCells"),
                                                      Integer(cell[1], "excludedCells"));
        }
    }
    maze.placement.pillars = Flag(entry, "pillars", false);
    maze.placement.goals = Flag(entry, "goals", false);
    return maze;
}

// An id list that must name interactables the file holds.
std::function<int(const json&, std::size_t)> InteractableId(const IndexList<MapInteractable>& interactables) {
    // Captures the list by reference: it must be filled before the checks run and outlive the
    // returned function. An empty slot counts as missing, so with three entries of which the
    // middle one was skipped, ids 1, 3 and -1 all fail.
    return [&interactables](const json& value, std::size_t) {
        const int id = Integer(value, "id");
        if (id < 0 || static_cast<std::size_t>(id) >= interactables.size() ||
            !interactables[static_cast<std::size_t>(id)]) {
            Fail("names no interactable: " + std::to_string(id));
        }
        return id;
    };
}

} // namespace

// The number is the enum's value, so value 2 gives "maps/Map2"; Load adds the extension only for
// its messages.
std::string MapLayoutReader::ResourceName(core::MapId map) {
    return "maps/Map" + std::to_string(static_cast<int>(map));
}

MapLayout MapLayoutReader::Load(core::MapId map) {
    const std::string name = ResourceName(map);
    auto text = engine::Resources::LoadText(name);
    if (!text) {
        engine::Log::Error("Map file " + name + ".json could not be read");
        MapLayout empty;
        // The caller still gets a layout for the map it asked for, only without content.
        empty.map = map;
        return empty;
    }
    return Parse(name + ".json", *text);
}

MapLayout MapLayoutReader::Parse(std::string_view file, std::string_view text) {
    MapLayout layout;
    const Reader reader(file);
    // The false turns off parse exceptions: broken text comes back as a discarded value and is
    // caught by the next check.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        engine::Log::Error("Map file " + std::string(file) + " is not a JSON object");
        return layout;
    }
    const auto box = [](const json& entry, std::size_t) { return ReadBox(entry); };
    const auto pose = [](const json& entry, std::size_t) { return ReadPose(entry); };
    // A bad map number is only logged; the layout keeps its default map and everything else is
    // still read.
    try {
        const int map = Integer(Member(root, "map"), "map");
        if (map < 1 || map > 3) {
            Fail("is not 1..3");
        }
        layout.map = static_cast<core::MapId>(map);
    } catch (const std::exception& e) {
        reader.Skip("map", e.what());
    }
    const auto scenery = [](const json& entry, std::size_t) { return ReadScenery(entry); };
    // A missing lobby leaves both lobby lists empty without a log line.
    if (const json* lobby = reader.Find(root, "lobby", "lobby")) {
        layout.lobbyGeometry =
            reader.Plain<MapBox>("lobby.geometry", reader.Find(*lobby, "geometry", "lobby"), box);
        layout.lobbyScenery =
            reader.Plain<MapScenery>("lobby.scenery", reader.Find(*lobby, "scenery", "lobby"), scenery);
    }
    layout.geometry = reader.Plain<MapBox>("geometry", reader.Find(root, "geometry", "geometry"), box);
    if (const json* areas = reader.Find(root, "allowedAreas", "allowedAreas")) {
        layout.dayAllowedAreas =
            reader.Plain<MapBox>("allowedAreas.day", reader.Find(*areas, "day", "allowedAreas"), box);
        layout.nightAllowedAreas =
            reader.Plain<MapBox>("allowedAreas.night", reader.Find(*areas, "night", "allowedAreas"), box);
        layout.floors =
            reader.Plain<MapBox>("allowedAreas.floors", reader.Find(*areas, "floors", "allowedAreas"), box);
    }
    // Must come before the id lists below, which are checked against this result.
    layout.interactables = reader.Indexed<MapInteractable>(
        "interactables", reader.Find(root, "interactables", "interactables"), ReadInteractable);
    // Refers to the layout's own list, so that list must not change while the function is in use.
    const auto id = InteractableId(layout.interactables);
    layout.storageBoxes =
        reader.Indexed<int>("storageBoxes", reader.Find(root, "storageBoxes", "storageBoxes"), id);
    layout.cellDoors = reader.Indexed<int>("cellDoors", reader.Find(root, "cellDoors", "cellDoors"), id);
    layout.tasks = reader.Indexed<std::vector<int>>("tasks", reader.Find(root, "tasks", "tasks"),
                                                    [&id](const json& entry, std::size_t i) {
                                                        if (!entry.is_array()) {
                                                            Fail("is not a list of ids");
                                                        }
                                                        std::vector<int> ids;
                                                        for (const json& value : entry) {
                                                            // One bad id throws away the task's whole list and
                                                            // leaves its slot empty, so later tasks keep their
                                                            // numbers. The log names the task, not the id's
                                                            // place in it.
                                                            ids.push_back(id(value, i));
                                                        }
                                                        return ids;
                                                    });
    // From here to the teleport destinations the lists keep a slot for each entry, so an index
    // means the same as in the file even after a skipped one.
    layout.prisonerStarts = reader.Indexed<MapPose>(
        "prisonerStarts", reader.Find(root, "prisonerStarts", "prisonerStarts"), pose);
    layout.guardStarts =
        reader.Indexed<MapPose>("guardStarts", reader.Find(root, "guardStarts", "guardStarts"), pose);
    layout.metalDetectors =
        reader.Indexed<MapBox>("metalDetectors", reader.Find(root, "metalDetectors", "metalDetectors"), box);
    layout.dropPoints =
        reader.Indexed<MapPose>("dropPoints", reader.Find(root, "dropPoints", "dropPoints"), pose);
    layout.escapeVehicleSpawnPoints = reader.Indexed<MapPose>(
        "escapeVehicleSpawnPoints", reader.Find(root, "escapeVehicleSpawnPoints", "escapeVehicleSpawnPoints"),
        pose);
    layout.teleportDestinations = reader.Indexed<MapPose>(
        "teleportDestinations", reader.Find(root, "teleportDestinations", "teleportDestinations"), pose);
    // Both poses are optional: an absent key is passed over silently, and a bad one is logged
    // without touching the target, since ReadPose throws before the assignment.
    for (auto [key, target] : {std::pair{"solitaryInside", &layout.solitaryInside},
                               std::pair{"solitaryOutside", &layout.solitaryOutside}}) {
        if (const json* entry = reader.Find(root, key, key)) {
            try {
                *target = ReadPose(*entry);
            } catch (const std::exception& e) {
                reader.Skip(key, e.what());
            }
        }
    }
    layout.byRole = reader.Plain<MapRoleBox>(
        "byRole", reader.Find(root, "byRole", "byRole"), [](const json& entry, std::size_t) {
            return MapRoleBox{Named<core::PlayerRole>(entry, "role", ParsePlayerRole), ReadBox(entry)};
        });
    layout.byTimeOfDay = reader.Plain<MapTimeOfDayBox>(
        "byTimeOfDay", reader.Find(root, "byTimeOfDay", "byTimeOfDay"), [](const json& entry, std::size_t) {
            const std::string time = Text(Member(entry, "timeOfDay"), "timeOfDay");
            // Exactly these two spellings pass. Without the check the comparison below would take
            // any other text for night.
            if (time != "Day" && time != "Night") {
                Fail("'timeOfDay' is neither Day nor Night: " + time);
            }
            return MapTimeOfDayBox{time == "Day", ReadBox(entry)};
        });
    if (const json* maze = reader.Find(root, "maze", "maze")) {
        try {
            layout.maze = ReadMaze(*maze);
        } catch (const std::exception& e) {
            reader.Skip("maze", e.what());
        }
    }
    if (const json* camera = reader.Find(root, "overheadCamera", "overheadCamera")) {
        try {
            // All three vectors are read before the assignment, so a bad one leaves no half-filled
            // camera behind.
            layout.overheadCamera = {Vector(Member(*camera, "start"), "start"),
                                     Vector(Member(*camera, "min"), "min"),
                                     Vector(Member(*camera, "max"), "max")};
        } catch (const std::exception& e) {
            reader.Skip("overheadCamera", e.what());
        }
    }
    layout.lights = reader.Plain<MapLight>("lights", reader.Find(root, "lights", "lights"),
                                           [](const json& entry, std::size_t) { return ReadLight(entry); });
    layout.scenery = reader.Plain<MapScenery>("scenery", reader.Find(root, "scenery", "scenery"), scenery);
    return layout;
}

// Only logs; dropping the message is up to the caller. The index is signed so that a negative one
// shows as it arrived, and the size beside it tells an index past the end, such as 5 of 4 entries,
// from an empty slot within the list.
void LogMissingIndexedEntry(std::string_view listName, int index, std::size_t size) {
    engine::Log::Error("No entry " + std::to_string(index) + " in " + std::string(listName) + " (" +
                       std::to_string(size) + " entries); the message about it is dropped");
}

} // namespace match
