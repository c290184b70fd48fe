/*
 * Turns members of a map entry into components on its placed object, and ties the concrete walls
 * to the match start and to the bomb request. AddHealthVisuals binds a vent or a dirt block to the
 * health events; AddConcreteWall looks those visuals up, so it has to run after it for the two to
 * be linked. During the match BreakableWalls serves as both the range query and the target that
 * turns walls breakable, and the `isBreakable` flag of a wall decides whether the query lists it.
 */
#include "match/breakables.h"

#include "core/global_manager.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"
#include "match/interactable_health.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"
#include "match/player_references.h"
#include "match/sound_meters.h"
#include "server_client/server_event_applier.h"

#include <string>

namespace match {
namespace {

// The values accepted for "onNoHealth" and "floatOverride" in a map entry. They are compared
// exactly, so a different letter case counts as unknown and is logged.
constexpr const char* kOnVentBroken = "OnVentBroken";
constexpr const char* kDirtBlock = "DirtBlock";
constexpr const char* kDownArrowMaterial = "Map/Lamp";
// More colliders than any map holds around one spot; a fuller query is cut and logged.
constexpr std::size_t kBombQueryCapacity = 512;

void LogMember(const MapInteractable& entry, const std::string& what) {
    engine::Log::Error("Interactable " + std::to_string(entry.id) + ": " + what);
}

// The entry's kind member `key`; none when absent, and none (logged) when it is not an object.
const nlohmann::json* ObjectMember(const MapInteractable& entry, const char* key) {
    const auto member = entry.kindMembers.find(key);
    if (member == entry.kindMembers.end()) {
        return nullptr;
    }
    if (!member->is_object()) {
        LogMember(entry, std::string("\"") + key + "\" is not an object");
        return nullptr;
    }
    // Points into the entry's own data, so it must not be kept beyond the entry's life.
    return &*member;
}

// The text member `key` of `member`, none when absent; a member that is not a text is logged.
std::optional<std::string> TextMember(const MapInteractable& entry, const nlohmann::json& member,
                                      const char* key) {
    const auto it = member.find(key);
    if (it == member.end()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        LogMember(entry, std::string("\"") + key + "\" is not a text");
        return std::nullopt;
    }
    return it->get<std::string>();
}

// The marker below an opened vent: a small box without a collider beside the vent's own object, so
// that hiding the vent leaves it showing.
engine::GameObject* CreateDownArrow(const MapInteractable& entry, engine::GameObject* parent) {
    engine::GameObject* arrow =
        engine::GameObject::Create("VentDownArrow " + std::to_string(entry.id), parent);
    // The box centre is used as a local position, so `parent` has to be the frame the entry's box
    // is given in.
    arrow->transform()->SetLocalPosition(entry.box.center);
    arrow->transform()->SetLocalScale({0.3f, 0.3f, 0.3f});
    auto* renderer = arrow->AddComponent<engine::Renderer>();
    renderer->localBounds = {engine::Vector3::zero(), {0.5f, 0.5f, 0.5f}};
    renderer->SetMaterial(kDownArrowMaterial);
    arrow->SetActive(false);
    return arrow;
}

} // namespace

void VentLogic::Awake() {
    if (engine::GameObject* arrow = downArrowToEnable.Get()) {
        arrow->SetActive(false);
    }
}

// Called through the listener that AddHealthVisuals adds to `onNoHealth`. The whole object is
// switched off, not just its renderer, which is why the arrow cannot be a child of it.
void VentLogic::OnVentBroken() {
    if (engine::GameObject* arrow = downArrowToEnable.Get()) {
        arrow->SetActive(true);
    }
    gameObject()->SetActive(false);
}

// The flag is set even when the renderer or the visuals are gone, so the bomb query counts the
// wall whatever it looks like. The new material has to be on the renderer before the visuals
// sample it.
void ConcreteWall::MakeBreakable() {
    isBreakable = true;
    if (engine::Renderer* renderer = concreteRenderer.Get()) {
        renderer->SetMaterial(breakableMaterial);
    }
    // Later damage tints, and a restore brings back, the breakable look rather than the plain one.
    if (InteractableHealthVisuals* visuals = healthVisuals.Get()) {
        visuals->SampleOriginalResources();
    }
}

// Turns remaining health into damage: 1.0 gives no cracks, and 25 health arrives as 0.25 and gives
// 0.75. The value is not clamped here.
void DirtBlockVisuals::UpdateVisuals(float value) {
    if (engine::Renderer* live = renderer.Get()) {
        live->material().SetFloat(kCracksAmount, 1.0f - value);
    }
}

void BreakableWalls::Awake() {
    registration_ = std::make_unique<core::ScopedGameService<server_client::IBombRangeQuery>>(this);
    // The target is shared and may be called when this component is gone, so the callback holds a
    // handle and does nothing once that is empty.
    engine::Handle<BreakableWalls> self(this);
    server_client::ServerEventApplier::Targets().makeWallsBreakable = [self](const std::vector<int>& ids) {
        if (self) {
            MakeWallsBreakable(ids);
        }
    };
    // Lets OnDestroy tell whether this component set the shared target; one whose Awake never ran
    // must not clear a target it did not set.
    targetSet_ = true;
}

void BreakableWalls::OnDestroy() {
    // Given up here rather than left to the destructor, so that no bomb request reaches a
    // component already being destroyed.
    registration_.reset();
    if (targetSet_) {
        server_client::ServerEventApplier::Targets().makeWallsBreakable = nullptr;
    }
}

// Works in two passes, first ids to walls, then the change itself. With ids {4, 9, 4}, where 9 is
// a vent, 9 is logged and skipped, and wall 4 is turned twice with the same flag and material.
void BreakableWalls::MakeWallsBreakable(const std::vector<int>& interactableIds) {
    const MapReferences* map = MapReferences::Instance();
    if (map == nullptr) {
        // An empty list has nothing to change, so a missing map is reported only when there are
        // ids.
        if (!interactableIds.empty()) {
            engine::Log::Error("No map to make " + std::to_string(interactableIds.size()) +
                               " concrete walls breakable in");
        }
        return;
    }
    std::vector<ConcreteWall*> walls;
    for (const int id : interactableIds) {
        engine::GameObject* object = MapReferences::Entry(map->interactables, id, "interactables");
        if (object == nullptr) {
            continue;
        }
        auto* wall = object->GetComponentInChildren<ConcreteWall>(true);
        if (wall == nullptr) {
            engine::Log::Error("Interactable " + std::to_string(id) + " is not a concrete wall");
            continue;
        }
        walls.push_back(wall);
    }
    for (ConcreteWall* wall : walls) {
        wall->MakeBreakable();
    }
}

// Collects the ids for a bomb at the local avatar's position; without a local avatar the list is
// empty. Colliders are filtered in three steps: interactable, has health visuals, and not a wall
// that is still solid.
std::vector<std::int32_t> BreakableWalls::WallsInBombRange() {
    std::vector<std::int32_t> ids;
    const PlayerReferences* local = PlayerReferences::LocalPlayer();
    if (local == nullptr) {
        return ids;
    }
    std::vector<engine::Collider*> hits(kBombQueryCapacity, nullptr);
    const float range = static_cast<float>(core::GlobalManager::gameConstants.BombExplosionRange);
    const int found = engine::Physics::OverlapSphereNonAlloc(local->transform()->position(), range, hits);
    // A full buffer cannot tell exactly 512 hits from a cut query, so both cases are logged. The
    // hits that did fit are still used.
    if (static_cast<std::size_t>(found) >= hits.size()) {
        engine::Log::Warning("More than " + std::to_string(hits.size()) +
                             " colliders in bomb range; the rest are not listed");
    }
    for (int i = 0; i < found; ++i) {
        engine::Collider* collider = hits[static_cast<std::size_t>(i)];
        engine::GameObject* object = collider != nullptr ? collider->gameObject() : nullptr;
        // The interactable must sit on the collider's own object, while health visuals and walls
        // may also sit on its children.
        const auto* interactable = object != nullptr ? object->GetComponent<InteractableLogic>() : nullptr;
        if (interactable == nullptr ||
            object->GetComponentInChildren<InteractableHealthVisuals>(true) == nullptr) {
            continue;
        }
        // An object without a wall component passes this test, so vents and dirt blocks are listed
        // from the start.
        if (const auto* wall = object->GetComponentInChildren<ConcreteWall>(true);
            wall && !wall->isBreakable) {
            continue;
        }
        ids.push_back(interactable->interactableId);
    }
    return ids;
}

// Returns null without a usable "health" object. Otherwise the visuals are returned even if a role
// or event name in it is bad. Renderer and colliders are read from the object itself, so they have
// to be added before this call.
InteractableHealthVisuals* AddHealthVisuals(const MapInteractable& entry, engine::GameObject* object,
                                            engine::GameObject* parent) {
    const nlohmann::json* member = ObjectMember(entry, "health");
    if (member == nullptr) {
        return nullptr;
    }
    auto* visuals = object->AddComponent<InteractableHealthVisuals>();
    auto* renderer = object->GetComponent<engine::Renderer>();
    if (renderer != nullptr) {
        visuals->renderers = {engine::Handle<engine::Renderer>(renderer)};
    }
    for (engine::Collider* collider : object->GetComponents<engine::Collider>()) {
        visuals->colliders.emplace_back(collider);
    }
    if (const auto role = TextMember(entry, *member, "hiddenRole")) {
        if (const auto parsed = ParseInteractableRole(*role)) {
            visuals->hiddenInteractableRoles = *parsed;
        } else {
            LogMember(entry, "\"hiddenRole\" names no role: " + *role);
        }
    }
    if (const auto event = TextMember(entry, *member, "onNoHealth")) {
        if (*event == kOnVentBroken) {
            auto* vent = object->AddComponent<VentLogic>();
            vent->downArrowToEnable = engine::Handle<engine::GameObject>(CreateDownArrow(entry, parent));
            engine::Handle<VentLogic> ventHandle(vent);
            // The handle is checked at each call, so an event raised after the vent is gone does
            // nothing.
            visuals->onNoHealth.AddListener(vent, [ventHandle] {
                if (ventHandle) {
                    ventHandle->OnVentBroken();
                }
            });
        } else {
            LogMember(entry, "\"onNoHealth\" names nothing to call: " + *event);
        }
    }
    if (const auto override = TextMember(entry, *member, "floatOverride")) {
        if (*override == kDirtBlock) {
            auto* dirt = object->AddComponent<DirtBlockVisuals>();
            // The object may have no renderer; the handle is then empty and UpdateVisuals has no
            // effect.
            dirt->renderer = engine::Handle<engine::Renderer>(renderer);
            engine::Handle<DirtBlockVisuals> dirtHandle(dirt);
            visuals->interactableEffectOverride.AddListener(dirt, [dirtHandle](float value) {
                if (dirtHandle) {
                    dirtHandle->UpdateVisuals(value);
                }
            });
        } else {
            LogMember(entry, "\"floatOverride\" names nothing to call: " + *override);
        }
    }
    return visuals;
}

// The wall starts solid. If the object has no health visuals yet, their handle stays empty and
// MakeBreakable changes the material without a new sample.
ConcreteWall* AddConcreteWall(const MapInteractable& entry, engine::GameObject* object) {
    const nlohmann::json* member = ObjectMember(entry, "concreteWall");
    if (member == nullptr) {
        return nullptr;
    }
    auto* wall = object->AddComponent<ConcreteWall>();
    wall->concreteRenderer = engine::Handle<engine::Renderer>(object->GetComponent<engine::Renderer>());
    wall->healthVisuals =
        engine::Handle<InteractableHealthVisuals>(object->GetComponent<InteractableHealthVisuals>());
    // When the member is absent or not a text, the component keeps its default material name.
    if (const auto material = TextMember(entry, *member, "breakableMaterial")) {
        wall->breakableMaterial = *material;
    }
    return wall;
}

// Call it once per match scene: a second BreakableWalls would replace the shared wall target, and
// destroying either one would clear it for both.
void AddWorldObjectServices(engine::GameObject* managers, engine::GameObject* metersParent) {
    managers->AddComponent<BreakableWalls>();
    AddSoundMeterManager(managers, metersParent);
}

} // namespace match
