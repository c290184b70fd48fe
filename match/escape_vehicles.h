#pragma once

#include "engine/base/handle.h"
#include "engine/tween/tween.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"
#include "match/enterable_objects.h"

#include <string>

namespace engine {
class Animator;
class Collider;
class GameObject;
class Renderer;
} // namespace engine

namespace match {

class InteractableLogic;
struct MapInteractable;

// The raft prisoners build on the map over several uses: a see-through preview for prisoners until
// the server says it is built, then a solid raft anyone may use, which sails off with its crew.
class RaftEscapeLogic : public engine::Component,
                        public IEnterableVisuals,
                        public IEscapeAnimation,
                        public IBuildableEscapeVehicle {
public:
    static constexpr float kTravelDistance = 20.0f;

    engine::Handle<engine::Collider> localCollider;
    engine::Handle<engine::Renderer> localRenderer;
    std::string previewMaterial = "RaftPreview";
    std::string builtMaterial = "RaftBuilt";
    engine::Handle<InteractableLogic> interactableLogic;

    void Awake() override;
    void SetBuiltStage(bool built) override;
    void StartAnimation() override;
    engine::GameObject* GetVisuals() override { return gameObject(); }

private:
    engine::Tween departure_;
};

// The wrecked spaceship prisoners repair: smoking while broken, it takes off once built and entered.
class FixableSpaceshipLogic : public engine::Component,
                              public IEnterableVisuals,
                              public IEscapeAnimation,
                              public IBuildableEscapeVehicle {
public:
    engine::Handle<engine::Collider> localCollider;
    engine::Handle<engine::GameObject> visuals;
    engine::Handle<engine::Animator> animator;
    engine::Handle<engine::GameObject> damagedEffects;
    engine::Handle<InteractableLogic> interactableLogic;

    void Awake() override;
    void SetBuiltStage(bool built) override;
    void StartAnimation() override;
    engine::GameObject* GetVisuals() override;

private:
    engine::Routine HideAfter(float seconds);
};

// A one-person vehicle standing ready on the map: it speeds off in a straight line.
class SoloEscapeVehicleLogic : public engine::Component, public IEnterableVisuals, public IEscapeAnimation {
public:
    engine::Handle<engine::Collider> localCollider;
    float forwardTravelDistance = 40.0f;

    void StartAnimation() override;
    engine::GameObject* GetVisuals() override { return gameObject(); }

private:
    engine::Tween departure_;
};

// A vehicle called in from outside with the phone: it arrives, waits on the ground for
// `timeOnTheGround` seconds, while it may be used, and leaves. The spaceship and the ship then remove
// themselves; the helicopter stays, hidden.
class CalledVehicleLogic : public engine::Component, public IEnterableVisuals {
public:
    float timeOnTheGround = 10.0f;
    engine::Handle<engine::GameObject> visuals;
    engine::Handle<engine::Collider> interactableCollider;
    engine::Handle<engine::Animator> animator;

    void Awake() override;
    void Start() override;
    engine::GameObject* GetVisuals() override;
    // Whether a player may use it now: between the end of its arrival and its departure.
    bool IsUsable() const;

protected:
    // The trigger of the departure clip, and what happens once it has played.
    virtual const char* DepartureTrigger() const = 0;
    virtual void AfterDeparture();

private:
    engine::Routine Visit();
    bool onGround_ = false;
};

class CalledSpaceshipLogic : public CalledVehicleLogic {
protected:
    const char* DepartureTrigger() const override { return "TakeOff"; }
};

class HelicopterLogic : public CalledVehicleLogic {
public:
    float bladesSpeed = 10.0f;
    engine::Handle<engine::GameObject> blades;

    void Update() override;

protected:
    const char* DepartureTrigger() const override { return "TakeOff"; }
    void AfterDeparture() override;
};

class ShipLogic : public CalledVehicleLogic {
protected:
    const char* DepartureTrigger() const override { return "LeaveDock"; }
};

// The escape vehicle a map entry's "vehicle" member names ("Raft", "FixableSpaceship", "SoloVehicle"),
// attached to the entry's placed object; null (logged for an unknown name) without one.
engine::Component* AddEscapeVehicle(const MapInteractable& entry, engine::GameObject* object);

// The called vehicles' templates: the animator on the object's looks (`visuals`, the drawn child the
// camera follows while the local player sits inside) and the logic on a server-added object.
enum class CalledVehicleKind : std::uint8_t { Spaceship = 0, Helicopter = 1, Ship = 2 };
void AddCalledVehicle(engine::GameObject* root, engine::GameObject* visuals, CalledVehicleKind kind);

} // namespace match
