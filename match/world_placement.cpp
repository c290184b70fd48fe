/*
 * Turns the door and teleport entries of a map into game objects under a given parent and returns
 * their logic components in the order of the entries. Each entry's index goes into its object's
 * name, so "SlidingDoor 2" is the third door. A door's components are created first and then
 * linked through handles.
 */
#include "match/world_placement.h"

#include "engine/physics/collider.h"
#include "engine/world/game_object.h"
#include "match/doors.h"
#include "match/map_objects.h"
#include "match/teleport_arrows.h"
#include "match/trigger_reporters.h"

#include <string>

namespace match {

std::vector<AutomaticDoorLogic*> PlaceSlidingDoors(const std::vector<MapSlidingDoor>& doors,
                                                   std::shared_ptr<const AutomaticDoorAsset> settings,
                                                   engine::GameObject* parent) {
    std::vector<AutomaticDoorLogic*> placed;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const MapSlidingDoor& entry = doors[i];
        engine::GameObject* root = CreatePoseObject(entry.pose, parent, "SlidingDoor " + std::to_string(i));
        auto* trigger = root->AddComponent<engine::BoxCollider>();
        trigger->size = entry.triggerSize;
        // The volume only detects players; the panel below is a separate box.
        trigger->SetIsTrigger(true);
        // The reporter sits on the same object as the trigger collider, whose stay events it
        // counts.
        auto* reporter = root->AddComponent<TriggerStayReporter>();
        // The moving part sits at the door's own origin, where the settings' local positions start.
        MapBox panel;
        panel.size = entry.doorSize;
        panel.material = entry.material;
        engine::GameObject* door = CreateBoxObject(panel, root, "Door");
        // Without settings the panel stays where CreateBoxObject put it, and the logic gets the
        // same null pointer.
        if (settings) {
            door->transform()->SetLocalPosition(settings->closedPosition);
        }
        auto* logic = root->AddComponent<AutomaticDoorLogic>();
        logic->door = engine::Handle<engine::GameObject>(door);
        logic->settings = settings;
        logic->reporter = engine::Handle<TriggerStayReporter>(reporter);
        placed.push_back(logic);
    }
    return placed;
}

std::vector<TeleportArrowLogic*> PlaceTeleportArrows(const std::vector<MapTeleportArrow>& arrows,
                                                     engine::GameObject* parent) {
    std::vector<TeleportArrowLogic*> placed;
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        // This is a copy, so clearing solid leaves the map entry as it was.
        MapBox box = arrows[i].box;
        box.solid = false;
        engine::GameObject* object = CreateBoxObject(box, parent, "TeleportArrow " + std::to_string(i));
        auto* arrow = object->AddComponent<TeleportArrowLogic>();
        // The destination goes under the shared parent, not under the arrow, so the arrow's own
        // pose doesn't shift it.
        arrow->destination = engine::Handle<engine::GameObject>(
            CreatePoseObject(arrows[i].destination, parent, "TeleportArrowDestination " + std::to_string(i)));
        arrow->heightLevel = arrows[i].heightLevel;
        placed.push_back(arrow);
    }
    return placed;
}

} // namespace match
