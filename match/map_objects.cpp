/*
 * Turns a parsed map layout into scene objects. RegisterMapScenes ties each map and lobby scene to
 * a builder that reads the map file when the scene is built. BuildMap hangs its objects under one
 * root and records them in MapReferences, where lists keep the file's indices, so a bad entry
 * becomes an empty handle instead of being skipped. Interactables are placed before storage boxes,
 * cell doors and tasks, because those lists only hold ids that are looked up among the placed
 * objects.
 */
#include "match/map_objects.h"

#include "core/map_scene_names.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "match/breakables.h"
#include "match/doors.h"
#include "match/escape_vehicles.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"
#include "match/maze_spawner.h"
#include "match/metal_detectors.h"
#include "match/role_visibility.h"
#include "match/scenery_animation.h"
#include "match/storage_boxes.h"
#include "match/tasks_manager.h"
#include "match/world_placement.h"

namespace match {
namespace {

// Makes one marker per entry and an empty handle per hole, so the result is as long as the input.
// With entry 1 of three missing, the drop points are "DropPoint 0", an empty handle and "DropPoint
// 2".
ObjectList PlaceIndexed(const IndexList<MapPose>& poses, engine::GameObject* parent,
                        const std::string& name) {
    ObjectList out;
    for (std::size_t i = 0; i < poses.size(); ++i) {
        out.push_back(poses[i]
                          ? ObjectRef(CreatePoseObject(*poses[i], parent, name + " " + std::to_string(i)))
                          : ObjectRef());
    }
    return out;
}

// Entries of an id list point at the interactables placed for those ids; a hole stays a hole.
ObjectRef InteractableAt(const ObjectList& interactables, const std::optional<int>& id) {
    // A hole, a negative id and an id past the end all give an empty handle, with no log line
    // here. With 10 interactables, id 9 is found and id 10 is not. An id in range whose
    // interactable is itself a hole gives that hole's empty handle.
    if (!id || *id < 0 || static_cast<std::size_t>(*id) >= interactables.size()) {
        return {};
    }
    return interactables[static_cast<std::size_t>(*id)];
}

// Map content goes under mapRoot, a child of the object that carries MapReferences.
// SetMapVisibility can then switch the content off without deactivating the object the references
// live on.
void BuildMap(const MapLayout& layout) {
    engine::GameObject* root = engine::GameObject::Create("Map");
    auto* references = root->AddComponent<MapReferences>();
    references->map = layout.map;
    engine::GameObject* mapRoot = engine::GameObject::Create("MapRoot", root);
    references->mapRoot = mapRoot;

    engine::GameObject* geometry = engine::GameObject::Create("Geometry", mapRoot);
    for (std::size_t i = 0; i < layout.geometry.size(); ++i) {
        CreateBoxObject(layout.geometry[i], geometry, "Geometry " + std::to_string(i));
    }

    engine::GameObject* sun = engine::GameObject::Create("Sun", mapRoot);
    sun->transform()->SetEulerAngles({50.0f, -30.0f, 0.0f});
    auto* sunLight = sun->AddComponent<engine::Light>();
    sunLight->type = engine::LightType::Directional;
    sunLight->color = engine::Color{1.0f, 0.96f, 0.88f, 1.0f};
    sunLight->shadows = engine::LightShadows::Soft;
    references->sun = sun;
    // This second directional light points straight down and starts switched off. Its handle in
    // the references lets other code find it and turn it on.
    engine::GameObject* below = engine::GameObject::Create("LightForNotGroundLevel", mapRoot);
    below->transform()->SetEulerAngles({90.0f, 0.0f, 0.0f});
    auto* belowLight = below->AddComponent<engine::Light>();
    belowLight->type = engine::LightType::Directional;
    belowLight->intensity = 0.4f;
    below->SetActive(false);
    references->lightForNotGroundLevel = below;

    const auto areas = [&](const std::vector<MapBox>& boxes, const std::string& name) {
        engine::GameObject* holder = engine::GameObject::Create(name, mapRoot);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // The layout is const, so a copy is changed. Clearing solid makes CreateBoxObject
            // build a trigger whatever the map file says, so an allowed area does not block
            // movement.
            MapBox trigger = boxes[i];
            trigger.solid = false;
            CreateBoxObject(trigger, holder, name + " " + std::to_string(i))->SetTag(AllowedAreaTag);
        }
        return holder;
    };
    references->dayAllowedAreas = areas(layout.dayAllowedAreas, "DayAllowedAreas");
    references->nightAllowedAreas = areas(layout.nightAllowedAreas, "NightAllowedAreas");
    engine::GameObject* floors = engine::GameObject::Create("AllowedAreaFloors", mapRoot);
    for (std::size_t i = 0; i < layout.floors.size(); ++i) {
        MapBox floor = layout.floors[i];
        // A layer given in the map file wins; without one the floor gets AllowedAreaFloorLayer.
        // The solid flag is left as the file has it, unlike that of the area triggers.
        floor.layer = floor.layer.value_or(AllowedAreaFloorLayer);
        CreateBoxObject(floor, floors, "Floor " + std::to_string(i));
    }

    // One placed object per entry; the components of each kind attach to these from the same entry.
    engine::GameObject* interactables = engine::GameObject::Create("Interactables", mapRoot);
    for (std::size_t i = 0; i < layout.interactables.size(); ++i) {
        const auto& entry = layout.interactables[i];
        if (!entry) {
            // The hole takes its place in the list, so entry 5 is still found at index 5 when
            // entry 4 is bad. The id lookups further down depend on this.
            references->interactables.emplace_back();
            continue;
        }
        engine::GameObject* object =
            CreateBoxObject(entry->box, interactables,
                            "Interactable " + std::to_string(i) + " " + core::ToString(entry->type));
        // These run for every placed entry whatever its type; what applies to the entry is left to
        // each helper.
        AddInteractableLogic(*entry, object);
        AddDoorLogic(*entry, object);
        AddHealthVisuals(*entry, object, interactables);
        AddConcreteWall(*entry, object);
        AddEscapeVehicle(*entry, object);
        references->interactables.emplace_back(object);
    }
    const auto boxColors = StorageBoxLogic::LoadColors();
    for (const auto& id : layout.storageBoxes) {
        references->storageBoxes.push_back(InteractableAt(references->interactables, id));
        // The element just added is empty when the id was bad. It stays in the list to hold its
        // index, and only the storage box component is left out.
        if (engine::GameObject* box = references->storageBoxes.back().Get()) {
            AddStorageBoxLogic(box, boxColors);
        }
    }
    for (const auto& id : layout.cellDoors) {
        references->cellDoors.push_back(InteractableAt(references->interactables, id));
    }
    for (const auto& group : layout.tasks) {
        ObjectList list;
        // A group that is a hole becomes an empty list, and a bad id inside a group becomes an
        // empty handle. Both the group's index and the positions within it therefore stay as in
        // the file.
        for (int id : group.value_or(std::vector<int>{})) {
            list.push_back(InteractableAt(references->interactables, id));
        }
        references->tasksInteractables.push_back(std::move(list));
    }
    engine::GameObject* detectors = engine::GameObject::Create("MetalDetectors", mapRoot);
    for (std::size_t i = 0; i < layout.metalDetectors.size(); ++i) {
        const auto& box = layout.metalDetectors[i];
        if (!box) {
            references->metalDetectors.emplace_back();
            continue;
        }
        MapBox trigger = *box;
        trigger.solid = false;
        engine::GameObject* detector =
            CreateBoxObject(trigger, detectors, "MetalDetector " + std::to_string(i));
        auto* alarm = detector->AddComponent<MetalDetectorLogic>();
        // The detector's id is its position in the list with holes counted: if entry 0 is a hole,
        // the next detector has id 1.
        alarm->detectorId = static_cast<std::uint8_t>(i);
        // CreateBoxObject has already added the renderer, so this finds the one that draws the
        // detector's box.
        alarm->alarmRenderer = engine::Handle<engine::Renderer>(detector->GetComponent<engine::Renderer>());
        references->metalDetectors.push_back(detector);
    }
    engine::GameObject* points = engine::GameObject::Create("Points", mapRoot);
    references->prisonersStartPositions = PlaceIndexed(layout.prisonerStarts, points, "PrisonerStart");
    references->guardsStartPositions = PlaceIndexed(layout.guardStarts, points, "GuardStart");
    references->dropPoints = PlaceIndexed(layout.dropPoints, points, "DropPoint");
    references->requestedEscapeVehicleSpawnPoints =
        PlaceIndexed(layout.escapeVehicleSpawnPoints, points, "EscapeVehicleSpawnPoint");
    references->teleportDestinationPositions =
        PlaceIndexed(layout.teleportDestinations, points, "TeleportDestination");
    // Both solitary poses are optional. One that the file lacks leaves its handle in the
    // references empty, so code that uses it has to check first.
    if (layout.solitaryInside) {
        references->solitaryInsidePosition =
            CreatePoseObject(*layout.solitaryInside, points, "SolitaryInside");
    }
    if (layout.solitaryOutside) {
        references->solitaryOutsidePosition =
            CreatePoseObject(*layout.solitaryOutside, points, "SolitaryOutside");
    }
    engine::GameObject* scenery = engine::GameObject::Create("Scenery", mapRoot);
    PlaceScenery(layout.scenery, scenery);
    PlaceLights(layout.lights, scenery);
    engine::GameObject* shown = engine::GameObject::Create("ShownByRoleOrTime", mapRoot);
    for (std::size_t i = 0; i < layout.byRole.size(); ++i) {
        auto* byRole = CreateBoxObject(layout.byRole[i].box, shown, "ByRole " + std::to_string(i))
                           ->AddComponent<VisibilityForRole>();
        byRole->role = layout.byRole[i].role;
        references->visibilityForRoles.emplace_back(byRole);
    }
    for (std::size_t i = 0; i < layout.byTimeOfDay.size(); ++i) {
        auto* byTime = CreateBoxObject(layout.byTimeOfDay[i].box, shown, "ByTimeOfDay " + std::to_string(i))
                           ->AddComponent<VisibilityForTimeOfDay>();
        byTime->timeToDisplay = layout.byTimeOfDay[i].day ? TimeOfDay::Day : TimeOfDay::Night;
        references->visibilityForTimeOfDay.emplace_back(byTime);
    }
    if (!layout.slidingDoors.empty()) {
        PlaceSlidingDoors(layout.slidingDoors, AutomaticDoorAsset::Load(),
                          engine::GameObject::Create("SlidingDoors", mapRoot));
    }
    PlaceTeleportArrows(layout.teleportArrows, engine::GameObject::Create("TeleportArrows", mapRoot));
    if (layout.maze) {
        const MapMaze& maze = *layout.maze;
        engine::GameObject* blocks = engine::GameObject::Create("MazeBlocks", mapRoot);
        // Columns run along x and rows along z, and the gap is added to the cell size. With a
        // cellWidth of 4 and gaps, column 2 lies at origin.x + 2 * 4.2 = origin.x + 8.4; without
        // gaps it lies at origin.x + 8.
        const float gap = maze.placement.addGaps ? 0.2f : 0.0f;
        for (int column = 0; column < maze.columns; ++column) {
            ObjectList markers;
            for (int row = 0; row < maze.rows; ++row) {
                MapPose at;
                at.position = {maze.origin.x + static_cast<float>(column) * (maze.placement.cellWidth + gap),
                               maze.origin.y,
                               maze.origin.z + static_cast<float>(row) * (maze.placement.cellHeight + gap)};
                markers.push_back(CreatePoseObject(
                    at, blocks, "MazeBlock " + std::to_string(column) + " " + std::to_string(row)));
            }
            // One list per column, so a marker is reached as mazeBlocks[column][row]. Swapping the
            // loops would transpose the grid for every reader.
            references->mazeBlocks.push_back(std::move(markers));
        }
        engine::GameObject* spawnerObject = engine::GameObject::Create("MazeSpawner", mapRoot);
        auto* spawner = spawnerObject->AddComponent<MazeSpawner>();
        spawner->algorithm = maze.algorithm;
        spawner->fullRandom = maze.fullRandom;
        // The spawner gets the same placement settings that spaced the markers, so cell size and
        // gaps agree between the two.
        spawner->placement = maze.placement;
    }
}

// Builds the lobby under a root of its own with its own references component. Its boxes are not
// kept in an indexed list, so no holes have to be preserved. Map1 has a separate routine for its
// lobby art; the other maps place lobby scenery the way BuildMap places the map's.
void BuildLobby(const MapLayout& layout) {
    engine::GameObject* root = engine::GameObject::Create("Lobby");
    auto* references = root->AddComponent<LobbyReferences>();
    references->root = root;
    for (std::size_t i = 0; i < layout.lobbyGeometry.size(); ++i) {
        CreateBoxObject(layout.lobbyGeometry[i], root, "LobbyGeometry " + std::to_string(i));
    }
    if (layout.map == core::MapId::Map1) {
        PlaceMap1LobbyArt(layout.lobbyScenery, root);
    } else {
        PlaceScenery(layout.lobbyScenery, root);
    }
}

} // namespace

// Copies the entry's settings onto a new component and derives the task types from the whole
// entry. The id is the entry's own, not its position in the list, while InteractableAt looks ids
// up by position, so the two have to agree for storage boxes, cell doors and tasks to find their
// objects.
InteractableLogic* AddInteractableLogic(const MapInteractable& entry, engine::GameObject* object) {
    auto* logic = object->AddComponent<InteractableLogic>();
    logic->interactableId = entry.id;
    logic->interactableType = entry.type;
    logic->interactableRole = entry.role;
    logic->interactionSlot = entry.slot;
    logic->interactionPointMode = entry.pointMode;
    logic->priority = entry.priority;
    logic->checkLineOfSight = entry.checkLineOfSight;
    logic->detectWithoutRequiredItem = entry.detectWithoutRequiredItem;
    logic->taskTypes = TaskTypesOf(entry);
    return logic;
}

// The size goes into the local scale, so a box of size 4, 3, 0.2 is a unit box stretched to those
// lengths. Anything parented to the returned object is stretched with it, which is why the
// builders above use separate, unscaled holder objects as parents.
engine::GameObject* CreateBoxObject(const MapBox& box, engine::GameObject* parent, const std::string& name) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    object->transform()->SetLocalPosition(box.center);
    object->transform()->SetLocalRotation(engine::Quaternion::Euler(0.0f, box.yaw, 0.0f));
    object->transform()->SetLocalScale(box.size);
    // Without a layer in the box the object keeps the one it was created with.
    if (box.layer) {
        object->SetLayer(*box.layer);
    }
    auto* renderer = object->AddComponent<engine::Renderer>();
    renderer->localBounds = {engine::Vector3::zero(), {0.5f, 0.5f, 0.5f}};
    renderer->SetMaterial(box.material);
    auto* collider = object->AddComponent<engine::BoxCollider>();
    // A box that is not solid still gets a collider, as a trigger, so that it can report overlaps
    // without blocking anything.
    collider->SetIsTrigger(!box.solid);
    return object;
}

// Adds no renderer or collider and leaves the scale alone; the marker carries only a position and
// a heading.
engine::GameObject* CreatePoseObject(const MapPose& pose, engine::GameObject* parent,
                                     const std::string& name) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    object->transform()->SetLocalPosition(pose.position);
    object->transform()->SetLocalRotation(engine::Quaternion::Euler(0.0f, pose.yaw, 0.0f));
    return object;
}

// Has to run before any of these scenes is loaded by name. Nothing is read here: the map file is
// loaded inside the callbacks, once for each scene that is built. The callbacks capture the map by
// value because the loop variable is gone by the time they run.
void RegisterMapScenes() {
    for (const core::MapId map : {core::MapId::Map1, core::MapId::Map2, core::MapId::Map3}) {
        engine::SceneManager::RegisterScene(core::MapSceneNames::GetMapScene(map),
                                            [map](engine::Scene) { BuildMap(MapLayoutReader::Load(map)); });
        engine::SceneManager::RegisterScene(core::MapSceneNames::GetLobbyScene(map),
                                            [map](engine::Scene) { BuildLobby(MapLayoutReader::Load(map)); });
    }
}

} // namespace match
