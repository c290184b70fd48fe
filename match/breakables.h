#pragma once

#include "core/game_services.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "match/map_layout.h"
#include "server_client/client_requests_sender.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Renderer;
} // namespace engine

namespace match {

class InteractableHealthVisuals;

// A vent that breaks open: once its health is gone the grate vanishes and the arrow down into it shows.
class VentLogic : public engine::Component {
public:
    // The marker shown once the vent is open.
    engine::Handle<engine::GameObject> downArrowToEnable;

    void Awake() override;
    // Bound by the level to the vent's health visuals' no-health event.
    void OnVentBroken();
};

// A concrete wall, solid until the match start names it breakable; only then does it take the
// breakable look, count for a bomb and show damage in that look.
class ConcreteWall : public engine::Component {
public:
    engine::Handle<InteractableHealthVisuals> healthVisuals;
    engine::Handle<engine::Renderer> concreteRenderer;
    // A name of the materials catalogue.
    std::string breakableMaterial = "ConcreteBreakable";
    bool isBreakable = false;

    void MakeBreakable();
};

// A dirt block whose cracks deepen as it loses health.
class DirtBlockVisuals : public engine::Component {
public:
    static constexpr const char* kCracksAmount = "_CracksAmount";

    engine::Handle<engine::Renderer> renderer;

    // Bound by the level to the block's float health event; value is health / 100.
    void UpdateVisuals(float value);
};

// The world side of the walls: it makes the walls the match start lists breakable, and tells the bomb
// request which breakable objects lie in range of the local avatar. One in the match scene.
class BreakableWalls : public engine::Component, public server_client::IBombRangeQuery {
public:
    void Awake() override;
    void OnDestroy() override;

    // The map interactables of these ids become breakable. Every id is resolved first: an id that
    // names no concrete wall is logged and skipped, the others still turn.
    static void MakeWallsBreakable(const std::vector<int>& interactableIds);
    // The interactables with health visuals whose colliders lie within the bomb's range of the local
    // avatar, once per collider, in the physics query's order; walls only once breakable.
    std::vector<std::int32_t> WallsInBombRange() override;

private:
    std::unique_ptr<core::ScopedGameService<server_client::IBombRangeQuery>> registration_;
    bool targetSet_ = false;
};

// The health visuals of a map file entry's "health" member on its placed object: "hiddenRole" (who may
// use it while destroyed, default None), "onNoHealth" ("OnVentBroken" binds a vent) and
// "floatOverride" ("DirtBlock" shows the health as cracks). A "concreteWall" member adds the wall, with
// an optional "breakableMaterial". A bad member is logged and leaves that part out.
InteractableHealthVisuals* AddHealthVisuals(const MapInteractable& entry, engine::GameObject* object,
                                            engine::GameObject* parent);
ConcreteWall* AddConcreteWall(const MapInteractable& entry, engine::GameObject* object);

// The match scene's world services beside its managers: the walls, and the guards' sound meters under
// `metersParent` of the heads-up display.
void AddWorldObjectServices(engine::GameObject* managers, engine::GameObject* metersParent);

} // namespace match
