/*
 * Picks on each physics step the object behind each interaction button, and separately sends use
 * requests for objects the player touches. SelectTargets casts a forward ray, then gathers nearby
 * objects with a sphere, filters them by item, sight and prisoner state, and hands the rest to
 * PickBest. The results go through SetCurrentInteractable, which switches highlights and tells the
 * interface only when a slot's target changes. The touch class keeps no state in common with the
 * detector and limits its own requests with a cooldown.
 */
#include "match/interaction_detector.h"

#include "core/game_constants.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/items_data_provider.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/game_ui_manager.h"
#include "match/interactable_logic.h"
#include "match/player_area_detector.h"
#include "match/player_references.h"
#include "match/remote_players_registry.h"
#include "server_client/client_requests_sender.h"

#include <limits>

namespace match {

namespace {

constexpr float kRayHeight = 1.0f;
constexpr float kSightRayBackOff = 0.1f;

// Fixes the layout shared by currentInteractables_ and PickBest's result: 0 is Primary, 1 is
// Secondary.
std::size_t SlotIndex(InteractionSlot slot) {
    return slot == InteractionSlot::Secondary ? 1 : 0;
}

// The interactable of a collider: only the collider's own object is looked at.
InteractableLogic* InteractableOf(const engine::Collider* collider) {
    return collider != nullptr ? collider->gameObject()->GetComponent<InteractableLogic>() : nullptr;
}

} // namespace

InteractableLogic* LocalPlayerInteractionDetector::GetCurrentInteractable(InteractionSlot slot) const {
    return currentInteractables_[SlotIndex(slot)].Get();
}

bool LocalPlayerInteractionDetector::HasRequiredItemPropertiesToInteract(
    const InteractableLogic& interactable, bool allowBypass) {
    if (allowBypass && interactable.detectWithoutRequiredItem) {
        return true;
    }
    const std::uint8_t selected = ActiveGameUIManager::SelectedItem();
    // Number 0 skips the lookup and passes a null item, so the rule, not this method, decides what
    // is allowed without one.
    const core::ItemDefinition* item = selected != 0 ? core::ItemsDataProvider::FindItem(selected) : nullptr;
    return core::GlobalManager::gameConstants.HasRequiredItemForInteraction(
        static_cast<std::uint8_t>(interactable.interactableType), item, core::GameSessionState::localRole);
}

void LocalPlayerInteractionDetector::UpdateInteractableIfNeeded(InteractableLogic* interactable) {
    if (interactable == nullptr) {
        return;
    }
    for (InteractionSlot slot : {InteractionSlot::Primary, InteractionSlot::Secondary}) {
        if (GetCurrentInteractable(slot) == interactable) {
            NotifyInteractableChange(slot);
        }
    }
}

// Goes through SetCurrentInteractable, so the slot is emptied and its button updated at once
// instead of on the next physics step.
void LocalPlayerInteractionDetector::OnInteractableDestroyed(InteractableLogic* interactable) {
    if (interactable == nullptr) {
        return;
    }
    for (InteractionSlot slot : {InteractionSlot::Primary, InteractionSlot::Secondary}) {
        if (GetCurrentInteractable(slot) == interactable) {
            SetCurrentInteractable(nullptr, slot);
        }
    }
}

// Both slots begin empty, and SetCurrentInteractable stays silent when empty follows empty, so the
// interface gets its first state from here.
void LocalPlayerInteractionDetector::Start() {
    NotifyInteractableChange(InteractionSlot::Primary);
    NotifyInteractableChange(InteractionSlot::Secondary);
}

void LocalPlayerInteractionDetector::FixedUpdate() {
    SelectTargets(transform()->position(), transform()->forward());
}

void LocalPlayerInteractionDetector::SelectTargets(engine::Vector3 position, engine::Vector3 forward) {
    // The buffers are members reused on each step; clearing them drops the hits and collider
    // pointers of the last one.
    forwardHit_.fill({});
    sphereColliders_.fill(nullptr);

    // A Direction object accepted from the ray takes Primary ahead of any nearby Position object,
    // whatever their priorities. Secondary is still filled from the sphere.
    bool primaryTaken = false;
    const engine::Ray forwardRay{position + engine::Vector3::up() * kRayHeight, forward};
    if (engine::Physics::RaycastNonAlloc(forwardRay, forwardHit_, detectionRadius, interactablesLayer,
                                         engine::QueryTriggers::Collide) > 0) {
        InteractableLogic* ahead = InteractableOf(forwardHit_[0].collider);
        if (ahead != nullptr && ahead->interactionPointMode == InteractionPointMode::Direction &&
            HasRequiredItemPropertiesToInteract(*ahead, true) && LineOfSight(position, *ahead)) {
            SetCurrentInteractable(ahead, InteractionSlot::Primary);
            primaryTaken = true;
        }
    }

    const int found = engine::Physics::OverlapSphereNonAlloc(
        position, detectionRadius, sphereColliders_, interactablesLayer, engine::QueryTriggers::Collide);
    std::size_t count = 0;
    for (int i = 0; i < found; ++i) {
        const engine::Collider* collider = sphereColliders_[static_cast<std::size_t>(i)];
        InteractableLogic* candidate = InteractableOf(collider);
        // Something on the layer that is not usable (a map file's mistake) is passed over.
        if (candidate == nullptr || candidate->interactionPointMode != InteractionPointMode::Position ||
            !HasRequiredItemPropertiesToInteract(*candidate, true) || !LineOfSight(position, *candidate) ||
            !PassesPrisonerTest(*candidate)) {
            continue;
        }
        // The distance runs to the object's own position, not to the collider's surface, so it can
        // exceed detectionRadius for a large object. The count cannot pass kSphereBuffer, because
        // each returned collider adds at most one entry.
        candidates_[count++] = {
            candidate, engine::Vector3::Distance(position, collider->gameObject()->transform()->position())};
    }
    const auto best = PickBest(std::span<const Candidate>(candidates_.data(), count));
    if (!primaryTaken) {
        SetCurrentInteractable(best[0], InteractionSlot::Primary);
    }
    SetCurrentInteractable(best[1], InteractionSlot::Secondary);
}

std::array<InteractableLogic*, 2>
LocalPlayerInteractionDetector::PickBest(std::span<const Candidate> candidates) {
    std::array<InteractableLogic*, 2> best{nullptr, nullptr};
    std::array<float, 2> bestDistance{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    for (const Candidate& c : candidates) {
        const std::size_t s = SlotIndex(c.interactable->interactionSlot);
        // Both tests must hold. Take A at distance 1 with priority 0 and B at distance 2 with
        // priority 5: in the order A, B the pick stays A, as B is not nearer; in the order B, A it
        // stays B, as A's priority is lower. At equal distances the earlier candidate stays.
        if (c.distance < bestDistance[s] &&
            (best[s] == nullptr || c.interactable->priority >= best[s]->priority)) {
            best[s] = c.interactable;
            bestDistance[s] = c.distance;
        }
    }
    return best;
}

bool LocalPlayerInteractionDetector::LineOfSight(engine::Vector3 position,
                                                 const InteractableLogic& interactable) {
    const engine::Vector3 target = interactable.transform()->position();
    // This distance is measured from position itself, while the ray below starts kRayHeight above
    // it. Closer than 0.75 by default, an object counts as seen without a cast.
    if (!interactable.checkLineOfSight ||
        engine::Vector3::Distance(position, target) < IgnoreRaycastCheckDistance) {
        return true;
    }
    const engine::Vector3 origin = position + engine::Vector3::up() * kRayHeight;
    const engine::Vector3 offset = target - origin;
    const float length = offset.magnitude();
    if (length < 1e-5f) {
        return false; // no direction to cast along: nothing can be hit
    }
    const engine::Vector3 direction = offset * (1.0f / length);
    // Starting 0.1 behind the origin keeps a surface right at the origin in front of the ray. The
    // cast is detectionRadius long from there, so with 2.5 it reaches 2.4 past the origin.
    const engine::Vector3 start = origin - direction * kSightRayBackOff;
    const int hits =
        engine::Physics::RaycastNonAlloc(engine::Ray{start, direction}, sightHits_, detectionRadius,
                                         raycastChecksLayer, engine::QueryTriggers::Collide);
    // The hits are not assumed to be sorted, so the nearest is searched for. The object is in
    // sight only if that hit lies on its own game object; a wall in front of it, or no hit, means
    // it is not.
    const engine::RaycastHit* nearest = nullptr;
    for (int i = 0; i < hits; ++i) {
        const engine::RaycastHit& hit = sightHits_[static_cast<std::size_t>(i)];
        if (nearest == nullptr || hit.distance < nearest->distance) {
            nearest = &hit;
        }
    }
    return nearest != nullptr && nearest->collider != nullptr &&
           nearest->collider->gameObject() == interactable.gameObject();
}

bool LocalPlayerInteractionDetector::PassesPrisonerTest(const InteractableLogic& interactable) {
    if (interactable.interactableType != core::InteractableType::WithPrisoner ||
        core::GameSessionState::localRole == core::PlayerRole::Prisoner) {
        return true;
    }
    // Any missing link in this chain leaves area null, and the object then passes; only an area
    // that reports waiting holds it back.
    const NonLocalPlayer* remote = interactable.gameObject()->GetComponentInParent<NonLocalPlayer>();
    const PlayerReferences* avatar = remote != nullptr ? remote->playerReferences.Get() : nullptr;
    const PlayerAreaDetector* area = avatar != nullptr ? avatar->playerAreaDetector.Get() : nullptr;
    return area == nullptr || !area->IsWaitingForPhysics();
}

void LocalPlayerInteractionDetector::SetCurrentInteractable(InteractableLogic* interactable,
                                                            InteractionSlot slot) {
    engine::Handle<InteractableLogic>& current = currentInteractables_[SlotIndex(slot)];
    // Handles, not pointers: a target destroyed since the last step differs from "none" and is
    // reported, so its button does not keep showing a gone object.
    const engine::Handle<InteractableLogic> next(interactable);
    if (current == next) {
        return;
    }
    // Get gives null for a destroyed target, so only a living one has its highlight switched off.
    if (InteractableLogic* old = current.Get()) {
        old->SetInteractionEffect(false);
    }
    if (interactable != nullptr) {
        interactable->SetInteractionEffect(true);
    }
    // Stored before the notice, because NotifyInteractableChange reads the target back from the
    // slot.
    current = next;
    NotifyInteractableChange(slot);
}

void LocalPlayerInteractionDetector::NotifyInteractableChange(InteractionSlot slot) {
    if (GameUIManager* ui = GameUIManager::Instance()) {
        ui->OnInteractableChange(GetCurrentInteractable(slot), slot);
    }
}

void LocalPlayerTouchInteractionDetection::TriggerEntered(engine::Collider* other) {
    if (other == nullptr || !other->gameObject()->CompareTag(kTouchTag)) {
        return;
    }
    const InteractableOnTouch* marker = other->gameObject()->GetComponent<InteractableOnTouch>();
    if (marker == nullptr) {
        engine::Log::Error("Missing interactable on touch componenet");
        return;
    }
    // An elapsed cooldown is ended here as well, since a touch can arrive before Update has had
    // its turn.
    EndCooldownIfDue();
    if (!InteractableLogic::CanInteract(marker->interactableRole) || isCoolingDown) {
        return;
    }
    const InteractableLogic* interactable = other->gameObject()->GetComponent<InteractableLogic>();
    if (interactable == nullptr) {
        engine::Log::Error("Missing interactable logic on touch object " + other->gameObject()->name());
        return;
    }
    server_client::ClientRequestsSender::TouchedInteractable(interactable->interactableId,
                                                             interactable->interactableType);
    // The cooldown starts only once a request is sent, and it covers every touch object, not just
    // this one. A touch at 10.0 sets the end to 11.0: one at 10.6 is dropped, one at 11.0 goes
    // through.
    isCoolingDown = true;
    cooldownEndsAt_ = engine::Time::realtimeSinceStartupAsDouble() + kCooldownSeconds;
}

void LocalPlayerTouchInteractionDetection::TriggerExited(engine::Collider* /*other*/) {}

// Clearing the flag is enough, as cooldownEndsAt_ is read only while the flag is set.
void LocalPlayerTouchInteractionDetection::EndCooldown() {
    isCoolingDown = false;
}

void LocalPlayerTouchInteractionDetection::EndCooldownIfDue() {
    if (isCoolingDown && engine::Time::realtimeSinceStartupAsDouble() >= cooldownEndsAt_) {
        EndCooldown();
    }
}

void LocalPlayerTouchInteractionDetection::Update() {
    EndCooldownIfDue();
}

} // namespace match
