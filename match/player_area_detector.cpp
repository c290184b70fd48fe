#include "match/player_area_detector.h"

#include "core/game_session_state.h"
#include "core/guide_popup_triggers.h"
#include "engine/physics/collider.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/map_objects.h"
#include "match/match_transitions.h"
#include "match/persistent_notifications.h"

namespace match {

void PlayerAreaDetector::Init(bool local) {
    isLocal = local;
}

void PlayerAreaDetector::OnTriggerEnter(engine::Collider* other) {
    if (other == nullptr || !other->gameObject()->CompareTag(AllowedAreaTag)) {
        return;
    }
    ++insideAllowedAreas;
    if (insideAllowedAreas == 1) {
        OnAreaChange();
    }
}

void PlayerAreaDetector::OnTriggerExit(engine::Collider* other) {
    if (other == nullptr || !other->gameObject()->CompareTag(AllowedAreaTag)) {
        return;
    }
    // A recompute zeroes the count while the avatar is still inside; the exits that follow it must
    // not take the count below zero.
    if (insideAllowedAreas <= 0) {
        insideAllowedAreas = 0;
        return;
    }
    --insideAllowedAreas;
    if (insideAllowedAreas == 0) {
        OnAreaChange();
    }
}

void PlayerAreaDetector::ProbeGround() {
    const engine::Ray ray(transform()->position() + engine::Vector3::up(), engine::Vector3::down());
    const bool touching = engine::Physics::Raycast(ray, hitBuffer_.data(), 2.0f, allowedAreaFloorLayer,
                                                   engine::QueryTriggers::Ignore);
    if (touching != touchingAllowedAreaFloor) {
        touchingAllowedAreaFloor = touching;
        OnAreaChange();
    }
}

void PlayerAreaDetector::FixedUpdate() {
    ProbeGround();
    if (positionChangedAndWaitingForPhysics > 0) {
        --positionChangedAndWaitingForPhysics;
        if (positionChangedAndWaitingForPhysics == 0 && isLocal) {
            ShowRestrictedAreaGuideIfNeeded();
        }
    }
}

bool PlayerAreaDetector::InRestrictedArea() const {
    if (!isLocal && IsWaitingForPhysics()) {
        return false;
    }
    if (!core::GameSessionState::isDay) {
        return insideAllowedAreas == 0;
    }
    return insideAllowedAreas == 0 && !touchingAllowedAreaFloor;
}

namespace {

// The role reveal covers the screen at a match's start, when every avatar is placed in its cell
// area; a hint then would be hidden behind it and used up unseen.
bool RoleRevealOnScreen() {
    GameManager* game = GameManager::Instance();
    return game != nullptr && game->roleRevealTransition != nullptr &&
           game->roleRevealTransition->gameObject()->activeInHierarchy();
}

// The allowed areas are where prisoners may be; the guards' own rooms lie outside them, and a
// guard there must not be told it may be arrested.
bool RestrictsLocalPlayer() {
    return core::GameSessionState::localRole == core::PlayerRole::Prisoner;
}

} // namespace

void PlayerAreaDetector::OnAreaChange() {
    if (!isLocal) {
        return;
    }
    if (auto* notices = PresistentNotificationsUIManager::Instance()) {
        notices->SetRestrictedAreaNotification(RestrictsLocalPlayer() && InRestrictedArea());
    }
    if (!IsWaitingForPhysics()) {
        ShowRestrictedAreaGuideIfNeeded();
    }
}

void PlayerAreaDetector::ShowRestrictedAreaGuideIfNeeded() {
    if (RestrictsLocalPlayer() && InRestrictedArea() && !RoleRevealOnScreen()) {
        core::GuidePopupTriggers::Show(core::GuidePopupType::GeneralRestrictedArea);
    }
}

void PlayerAreaDetector::CalculateArea() {
    // Set first: the zeroed count reads as restricted until the physics steps re-enter the volumes
    // the avatar is in, and a one-time hint must not be used up on that passing state.
    positionChangedAndWaitingForPhysics = kPhysicsStepsToWait;
    insideAllowedAreas = 0;
    ProbeGround();
    OnAreaChange();
}

} // namespace match
