#pragma once

#include "engine/base/handle.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physics_system.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"
#include "match/interactable_kinds.h"
#include "match/trigger_reporters.h"

#include <array>
#include <limits>
#include <span>

namespace engine {
class Collider;
}

namespace match {

class InteractableLogic;

// Decides on every physics step which interactable each of the two interaction buttons targets,
// highlights it and tells the interface. The queries use fixed buffers: beyond the tenth collider in
// reach nothing is considered.
class LocalPlayerInteractionDetector : public engine::Singleton<LocalPlayerInteractionDetector> {
public:
    static constexpr std::size_t kSphereBuffer = 10;
    static constexpr std::size_t kSightBuffer = 10;

    float detectionRadius = 2.5f;
    engine::LayerMask interactablesLayer = engine::LayerMask::Layer(3);
    // Walls and floors (0) and the usable objects themselves (3), so an object's own collider ends
    // its sight ray.
    engine::LayerMask raycastChecksLayer = engine::LayerMask::Layer(0) | engine::LayerMask::Layer(3);
    float IgnoreRaycastCheckDistance = 0.75f;

    InteractableLogic* GetCurrentInteractable(InteractionSlot slot) const;
    // With `allowBypass` an object detected without its item passes; else the required-item rule.
    static bool HasRequiredItemPropertiesToInteract(const InteractableLogic& interactable, bool allowBypass);
    // Tells the interface again about every slot that targets it (its icon may have changed).
    void UpdateInteractableIfNeeded(InteractableLogic* interactable);
    void OnInteractableDestroyed(InteractableLogic* interactable);

    void Start() override;
    void FixedUpdate() override;
    // One target selection from the avatar's position and forward direction.
    void SelectTargets(engine::Vector3 position, engine::Vector3 forward);
    bool LineOfSight(engine::Vector3 position, const InteractableLogic& interactable);
    // One usable object in reach and its distance, in the order the sphere returned it.
    struct Candidate {
        InteractableLogic* interactable = nullptr;
        float distance = 0.0f;
    };
    // The best of each slot: a nearer candidate replaces the pick unless the pick has a higher priority,
    // so the result may depend on the order.
    static std::array<InteractableLogic*, 2> PickBest(std::span<const Candidate> candidates);
    // A guard skips a remote prisoner whose area detection still waits for the physics step.
    static bool PassesPrisonerTest(const InteractableLogic& interactable);

private:
    void SetCurrentInteractable(InteractableLogic* interactable, InteractionSlot slot);
    void NotifyInteractableChange(InteractionSlot slot);

    std::array<engine::Handle<InteractableLogic>, 2> currentInteractables_{};
    std::array<engine::RaycastHit, 1> forwardHit_{};
    std::array<engine::Collider*, kSphereBuffer> sphereColliders_{};
    std::array<engine::RaycastHit, kSightBuffer> sightHits_{};
    std::array<Candidate, kSphereBuffer> candidates_{};
};

// Sends the use of objects marked to be used by touch, at most once a second (real time).
class LocalPlayerTouchInteractionDetection : public engine::Component, public ITriggerEventsReceiver {
public:
    static constexpr float kCooldownSeconds = 1.0f;
    static constexpr const char* kTouchTag = "InteractOnTouch";

    bool isCoolingDown = false;

    void TriggerEntered(engine::Collider* other) override;
    void TriggerExited(engine::Collider* other) override;
    void EndCooldown();
    void Update() override;

private:
    void EndCooldownIfDue();

    double cooldownEndsAt_ = 0.0; // real time since start
};

} // namespace match
