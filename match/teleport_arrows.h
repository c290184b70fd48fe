#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"

namespace engine {
class GameObject;
}

namespace match {

// A marker at a teleport naming where it leads and on which level that lies. It carries data only:
// the server moves the player, the client reads nothing of it.
class TeleportArrowLogic : public engine::Component {
public:
    engine::Handle<engine::GameObject> destination;
    core::HeightLevel heightLevel = core::HeightLevel::GroundLevel;
};

} // namespace match
