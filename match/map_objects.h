#pragma once

#include "match/map_layout.h"

#include <string>

namespace engine {
class GameObject;
}

namespace match {

// The tag of the trigger volumes where prisoners may be, and the layer of the floors they stand on.
inline constexpr const char* AllowedAreaTag = "AllowedArea";
inline constexpr int AllowedAreaFloorLayer = 9;

// A box of a layout as an object under `parent`, at the box's centre in the parent's space: drawn
// with its material, solid boxes collide, the others are triggers.
engine::GameObject* CreateBoxObject(const MapBox& box, engine::GameObject* parent, const std::string& name);
// An empty marker object at a pose in the parent's space.
engine::GameObject* CreatePoseObject(const MapPose& pose, engine::GameObject* parent,
                                     const std::string& name);

class InteractableLogic;

// The interactable component of a map file's entry, on its placed object. Its layer follows the
// local role from the match start on.
InteractableLogic* AddInteractableLogic(const MapInteractable& entry, engine::GameObject* object);

// "Map1".."Map3" and "Map1Lobby".."Map3Lobby", each built from its map file.
void RegisterMapScenes();

} // namespace match
