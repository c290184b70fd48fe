/*
 * Runs the escape vehicles: those standing on the map and those called in during a match.
 * AddEscapeVehicle and AddCalledVehicle attach the logic component and fill its handles. Map
 * vehicles then wait for outside calls: SetBuiltStage switches role and looks, and StartAnimation
 * turns the collider off, sends the vehicle away and hides it. Called vehicles need no such call,
 * as Start launches the Visit routine, which times landing, stay and departure and ends in
 * AfterDeparture. Those timings come from the animator's clips by position, so the clip order in a
 * controller matters.
 */
#include "match/escape_vehicles.h"

#include "core/global_manager.h"
#include "engine/animation/animator.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/time.h"
#include "engine/render/renderer.h"
#include "engine/tween/ease.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/dynamic_interactables.h"
#include "match/interactable_logic.h"
#include "match/map_layout.h"

namespace match {
namespace {

// The length of an animator's clip by its place in the list; 0 without one.
float ClipLength(const engine::Animator* animator, std::size_t index) {
    // With a single clip, index 1 gives 0, so a wait built on it ends without a real delay instead
    // of reading past the list.
    if (animator == nullptr || index >= animator->clips().size()) {
        return 0.0f;
    }
    return animator->clips()[index].length;
}

void SetColliderEnabled(const engine::Handle<engine::Collider>& collider, bool enabled) {
    if (collider) {
        collider->SetEnabled(enabled);
    }
}

// A built vehicle is open to both roles; an unbuilt one is limited to the prisoner role.
void SetBuiltRole(const engine::Handle<InteractableLogic>& interactable, bool built) {
    if (interactable) {
        interactable->SetInteractableRole(built ? InteractableRole::Both : InteractableRole::Prisoner);
    }
}

// Moves the object along its forward direction in physics steps, then hides it.
engine::Tween Depart(engine::GameObject* object, float distance, float duration, engine::Ease ease) {
    // Without a tween system the vehicle skips the journey and is hidden at once, so the end state
    // is the same.
    engine::TweenSystem* tweens = engine::TweenSystem::Current();
    if (tweens == nullptr) {
        object->SetActive(false);
        return {};
    }
    engine::Transform* transform = object->transform();
    engine::Handle<engine::GameObject> handle(object);
    // The end point is fixed when the tween starts: from (2, 0, 5) facing (0, 0, 1), a distance of
    // 30 ends at (2, 0, 35). Turning the object later does not bend the path.
    return tweens->Move(transform, transform->position() + transform->forward() * distance, duration)
        .SetEase(ease)
        .SetTime(engine::TweenTime::Fixed)
        .OnComplete([handle] {
            // The object may be destroyed before the tween completes, so the callback holds a
            // handle and tests it.
            if (handle) {
                handle->SetActive(false);
            }
        });
}

} // namespace

void RaftEscapeLogic::Awake() {
    // Starts as unbuilt, so role and material match that stage until a Built event arrives.
    SetBuiltStage(false);
}

void RaftEscapeLogic::SetBuiltStage(bool built) {
    SetBuiltRole(interactableLogic, built);
    if (localRenderer) {
        localRenderer->SetMaterial(built ? builtMaterial : previewMaterial);
    }
}

void RaftEscapeLogic::StartAnimation() {
    // The collider goes off before the move, so it does not travel along with the departing raft.
    SetColliderEnabled(localCollider, false);
    departure_ =
        Depart(gameObject(), kTravelDistance,
               core::GlobalManager::gameConstants.BuildableVehicleAnimationDuration, engine::Ease::Linear);
}

void FixableSpaceshipLogic::Awake() {
    SetBuiltStage(false);
}

void FixableSpaceshipLogic::SetBuiltStage(bool built) {
    SetBuiltRole(interactableLogic, built);
    // The effects mark the unbuilt stage: on while damaged, off once built.
    if (damagedEffects) {
        damagedEffects->SetActive(!built);
    }
}

void FixableSpaceshipLogic::StartAnimation() {
    SetColliderEnabled(localCollider, false);
    if (animator) {
        animator->SetTrigger("TakeOff");
    }
    // The hide is timed by clip 0, which therefore has to be the take-off clip. Without an
    // animator the length is 0 and the ship disappears almost at once.
    StartRoutine(HideAfter(ClipLength(animator.Get(), 0)));
}

engine::Routine FixableSpaceshipLogic::HideAfter(float seconds) {
    co_await engine::WaitSeconds(seconds);
    gameObject()->SetActive(false);
}

engine::GameObject* FixableSpaceshipLogic::GetVisuals() {
    // Falls back to the vehicle's own object, so the camera always gets something to follow.
    return visuals ? visuals.Get() : gameObject();
}

void SoloEscapeVehicleLogic::StartAnimation() {
    SetColliderEnabled(localCollider, false);
    // InQuad starts slowly and speeds up: halfway through the time, a 40 unit trip has covered 10
    // units.
    departure_ =
        Depart(gameObject(), forwardTravelDistance,
               core::GlobalManager::gameConstants.SoloEscapeVehicleAnimationDuration, engine::Ease::InQuad);
}

void CalledVehicleLogic::Awake() {
    // Out of use from the moment it exists, not only once its visit starts.
    SetColliderEnabled(interactableCollider, false);
}

void CalledVehicleLogic::Start() {
    StartRoutine(Visit());
}

engine::GameObject* CalledVehicleLogic::GetVisuals() {
    return visuals ? visuals.Get() : gameObject();
}

// The flag covers only the stay between landing and departure; the collider is tested as well,
// since it can be switched separately.
bool CalledVehicleLogic::IsUsable() const {
    return onGround_ && interactableCollider && interactableCollider->enabled();
}

// With a landing clip of 4 s, 20 s on the ground and a departure clip of 3 s, the vehicle is
// usable from about 4 s to 24 s and AfterDeparture runs at about 27 s. Clip 0 must be the landing
// and clip 1 the departure.
engine::Routine CalledVehicleLogic::Visit() {
    SetColliderEnabled(interactableCollider, false);
    co_await engine::WaitSeconds(ClipLength(animator.Get(), 0));
    SetColliderEnabled(interactableCollider, true);
    onGround_ = true;
    co_await engine::WaitSeconds(timeOnTheGround);
    // Usability ends before the departure trigger is set, so nobody can use a vehicle that is
    // already leaving.
    onGround_ = false;
    if (animator) {
        animator->SetTrigger(DepartureTrigger());
    }
    SetColliderEnabled(interactableCollider, false);
    co_await engine::WaitSeconds(ClipLength(animator.Get(), 1));
    AfterDeparture();
}

void CalledVehicleLogic::AfterDeparture() {
    // Through the dynamic side, so that the local detector lets go of it too.
    if (auto* dynamic = gameObject()->GetComponent<DynamicInteractableLogic>()) {
        dynamic->DestroyInteractable(false);
    } else {
        engine::Object::Destroy(gameObject());
    }
}

void HelicopterLogic::Update() {
    if (blades) {
        // Scaled by the frame time, so the speed is per second and independent of frame rate: 600
        // over a 0.02 s frame turns the blades by 12.
        blades->transform()->Rotate({0.0f, bladesSpeed * engine::Time::deltaTime(), 0.0f});
    }
}

// Replaces the base behaviour: the helicopter is only hidden, so its object continues to exist
// after the visit.
void HelicopterLogic::AfterDeparture() {
    gameObject()->SetActive(false);
}

namespace {

engine::GameObject* Child(const char* name, engine::GameObject* parent) {
    return engine::GameObject::Create(name, parent);
}

engine::Animator* AnimatorOn(engine::GameObject* object, const char* controller) {
    auto* animator = object->AddComponent<engine::Animator>();
    animator->SetController(controller);
    return animator;
}

template <class T> engine::Handle<T> HandleOf(T* component) {
    return engine::Handle<T>(component);
}

} // namespace

// Expects the collider and InteractableLogic to be on the object already. Null means either that
// the entry has no "vehicle" member, which is not logged, or that its kind is unknown, which is.
engine::Component* AddEscapeVehicle(const MapInteractable& entry, engine::GameObject* object) {
    const auto member = entry.kindMembers.find("vehicle");
    if (member == entry.kindMembers.end()) {
        return nullptr;
    }
    // A "vehicle" that is not an object, or a kind that is not a string, leaves `kind` empty and
    // so ends in the error below rather than in a failed conversion.
    const auto kindMember = member->is_object() ? member->find("kind") : member->end();
    const std::string kind =
        kindMember != member->end() && kindMember->is_string() ? kindMember->get<std::string>() : "";
    auto* collider = object->GetComponent<engine::Collider>();
    auto* interactable = object->GetComponent<InteractableLogic>();
    if (kind == "Raft") {
        auto* raft = object->AddComponent<RaftEscapeLogic>();
        raft->localCollider = HandleOf(collider);
        raft->localRenderer = HandleOf(object->GetComponent<engine::Renderer>());
        raft->interactableLogic = HandleOf(interactable);
        return raft;
    }
    if (kind == "FixableSpaceship") {
        auto* ship = object->AddComponent<FixableSpaceshipLogic>();
        ship->localCollider = HandleOf(collider);
        ship->interactableLogic = HandleOf(interactable);
        engine::GameObject* visuals = Child("Visuals", object);
        ship->visuals = HandleOf(visuals);
        ship->animator = HandleOf(AnimatorOn(visuals, "FixableSpaceship"));
        // The smoke is a child of its own beside the visuals, so SetBuiltStage can switch it
        // without touching the ship's looks.
        engine::GameObject* smoke = Child("DamagedEffects", object);
        smoke->AddComponent<engine::ParticleSystem>();
        ship->damagedEffects = HandleOf(smoke);
        return ship;
    }
    if (kind == "SoloVehicle") {
        auto* solo = object->AddComponent<SoloEscapeVehicleLogic>();
        solo->localCollider = HandleOf(collider);
        return solo;
    }
    engine::Log::Error("Unknown escape vehicle \"" + kind + "\" for interactable " +
                       std::to_string(entry.id));
    return nullptr;
}

// The root must already have its collider, and the handles have to be filled before Start runs,
// because Visit reads the animator and collider from them.
void AddCalledVehicle(engine::GameObject* root, engine::GameObject* visuals, CalledVehicleKind kind) {
    CalledVehicleLogic* logic = nullptr;
    switch (kind) {
    case CalledVehicleKind::Spaceship:
        logic = root->AddComponent<CalledSpaceshipLogic>();
        logic->animator = HandleOf(AnimatorOn(visuals, "CalledSpaceship"));
        break;
    case CalledVehicleKind::Helicopter: {
        auto* helicopter = root->AddComponent<HelicopterLogic>();
        helicopter->animator = HandleOf(AnimatorOn(visuals, "Helicopter"));
        helicopter->blades = HandleOf(Child("Blades", visuals));
        logic = helicopter;
        break;
    }
    case CalledVehicleKind::Ship:
        logic = root->AddComponent<ShipLogic>();
        logic->animator = HandleOf(AnimatorOn(visuals, "Ship"));
        break;
    }
    logic->visuals = HandleOf(visuals);
    logic->interactableCollider = HandleOf(root->GetComponent<engine::Collider>());
}

} // namespace match
