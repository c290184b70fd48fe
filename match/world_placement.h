#pragma once

#include "match/map_layout.h"

#include <memory>

namespace engine {
class GameObject;
}

namespace match {

struct AutomaticDoorAsset;
class AutomaticDoorLogic;
class TeleportArrowLogic;

// The sliding doors of a map file: each a trigger volume at its pose that holds the door logic, with
// the moving part as its child, all sharing one settings asset.
std::vector<AutomaticDoorLogic*> PlaceSlidingDoors(const std::vector<MapSlidingDoor>& doors,
                                                   std::shared_ptr<const AutomaticDoorAsset> settings,
                                                   engine::GameObject* parent);
// The teleport arrows of a map file, each with its destination placed beside it.
std::vector<TeleportArrowLogic*> PlaceTeleportArrows(const std::vector<MapTeleportArrow>& arrows,
                                                     engine::GameObject* parent);

} // namespace match
