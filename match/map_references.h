#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/singleton.h"

#include <optional>
#include <string_view>
#include <vector>

namespace match {

class VisibilityForRole;
class VisibilityForTimeOfDay;

using ObjectRef = engine::Handle<engine::GameObject>;
// A list the server addresses by index; an empty handle is an entry the map file got wrong.
using ObjectList = std::vector<ObjectRef>;

// The objects of the loaded map that match code reaches: one per map scene, registered while it
// lives. Every list filled from the map file keeps the file's indices.
class MapReferences : public engine::Component {
public:
    static MapReferences* Instance();

    core::MapId map = core::MapId::Map1;
    ObjectRef mapRoot;
    ObjectRef sun;
    ObjectRef lightForNotGroundLevel;
    ObjectList cellDoors;
    ObjectRef dayAllowedAreas;
    ObjectRef nightAllowedAreas;
    // Shown for one role, and by day or by night.
    std::vector<engine::Handle<VisibilityForRole>> visibilityForRoles;
    std::vector<engine::Handle<VisibilityForTimeOfDay>> visibilityForTimeOfDay;
    std::vector<ObjectList> tasksInteractables;
    // Columns of row markers; the first marker of the first column is the maze origin.
    std::vector<ObjectList> mazeBlocks;
    ObjectList interactables;
    ObjectList storageBoxes;
    ObjectList metalDetectors;
    ObjectList prisonersStartPositions;
    ObjectList guardsStartPositions;
    ObjectRef solitaryInsidePosition;
    ObjectRef solitaryOutsidePosition;
    ObjectList dropPoints;
    ObjectList requestedEscapeVehicleSpawnPoints;
    ObjectList teleportDestinationPositions;
    ObjectRef destroyOnLoad;

    void Awake() override;
    void OnDestroy() override;

    void SetMapVisibility(bool visible);
    // The start entry `index` of the role's list; none (logged) for an index outside it or a hole.
    std::optional<engine::Vector3> GetStartPosition(core::PlayerRole role, std::uint8_t index) const;
    // Entry `index` of a list the server indexes; null (logged, naming the list) when there is none.
    static engine::GameObject* Entry(const ObjectList& list, int index, std::string_view listName);
};

// The lobby scene's root, shown until the match starts.
class LobbyReferences : public engine::Singleton<LobbyReferences> {
public:
    ObjectRef root;
    void SetLobbyVisibility(bool visible);
};

} // namespace match
