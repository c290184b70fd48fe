/*
 * Plays an avatar's movement and interaction animations and bobs the held item. An interaction
 * goes through one pending slot: PlayInteractionAnimationIfNeeded fills it and sends the trigger,
 * and OnInteractionAnimationFinished empties it and runs what it held. The bob is separate: Awake
 * stores the rest position, and Update passes the inputs and the time since MarkLevelLoaded to
 * Step, which works from its arguments and the component's own state.
 */
#include "match/player_animation.h"

#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "engine/animation/animator.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "match/player_references.h"
#include "match/player_visuals.h"
#include "server_client/client_requests_sender.h"

#include <cmath>
#include <utility>

namespace match {

void PlayerAnimationController::SetMovingInAnimator(bool moving, bool running) {
    engine::Animator* animator = playerAnimator.Get();
    if (animator == nullptr) {
        return;
    }
    animator->speed = running ? core::PlayerSpeedQuery::GetRunningSpeedMultiplier() : 1.0f;
    animator->SetBool("Moving", moving);
}

std::optional<server_client::PlayerAnimationTrigger>
AnimationsManager::TriggerFor(core::InteractableType kind) {
    using core::InteractableType;
    using server_client::PlayerAnimationTrigger;
    switch (kind) {
    case InteractableType::Digable:
        return PlayerAnimationTrigger::Dig;
    case InteractableType::Vent:
    case InteractableType::Fence:
        return PlayerAnimationTrigger::CutFence;
    case InteractableType::Bomb:
        return PlayerAnimationTrigger::DiffuseBomb;
    default:
        return std::nullopt;
    }
}

void AnimationsManager::PlayInteractionAnimationIfNeeded(core::InteractableType kind,
                                                         std::function<void()> continuation,
                                                         std::function<void()> onReplaced) {
    // A kind without a trigger leaves the slot untouched, so an interaction already waiting there
    // stays pending.
    const auto trigger = TriggerFor(kind);
    if (!trigger) {
        if (continuation) {
            continuation();
        }
        return;
    }
    if (pendingInteraction_) {
        engine::Log::Warning("trying to do another interaction while current one hasn't been done yet");
        // The replaced interaction is never sent: whoever waits for it is freed now.
        auto replaced = std::exchange(pendingReplaced_, {});
        // Emptied before the callback runs, so HasPendingInteraction already reads false inside
        // it.
        pendingInteraction_ = {};
        if (replaced) {
            replaced();
        }
    }
    if (PlayerReferences* local = PlayerReferences::LocalPlayer()) {
        if (PlayerVisuals* visuals = local->playerVisuals.Get()) {
            visuals->TriggerAnimationSound(*trigger);
        }
    }
    // Stored before the trigger is sent, so the slot is filled by the time any finish can arrive.
    pendingInteraction_ = std::move(continuation);
    pendingReplaced_ = std::move(onReplaced);
    server_client::ClientRequestsSender::AnimationTrigger(*trigger);
}

void AnimationsManager::OnInteractionAnimationFinished() {
    if (!pendingInteraction_) {
        engine::Log::Warning("Something went wrong with the interaction animation");
        return;
    }
    // Moved out before the call, so the continuation may start another interaction without
    // replacing itself.
    auto run = std::exchange(pendingInteraction_, {});
    pendingReplaced_ = {};
    run();
}

void FirstPersonMovementItemAnimator::MarkLevelLoaded() {
    levelLoadedAt_ = engine::Time::timeAsDouble();
}

float FirstPersonMovementItemAnimator::TimeSinceLevelLoaded() {
    // Subtracted as doubles and narrowed afterwards, which keeps small differences exact late in a
    // long session.
    return static_cast<float>(engine::Time::timeAsDouble() - levelLoadedAt_);
}

void FirstPersonMovementItemAnimator::Awake() {
    restPosition = transform()->localPosition();
}

void FirstPersonMovementItemAnimator::Update() {
    const core::InputManager* input = core::InputManager::Instance();
    const bool moving = input != nullptr && input->GetMovementInput().sqrMagnitude() >= 1e-10f;
    const bool running = input != nullptr && input->GetRunningInput();
    Step(moving, running, TimeSinceLevelLoaded(), engine::Time::deltaTime());
}

void FirstPersonMovementItemAnimator::Step(bool moving, bool running, float now, float dt) {
    float factor = 0.0f;
    if (!moving) {
        bobValue = 0.0f;
        moveStartTime = -1.0f;
    } else {
        // -1 marks standing still; each new walk starts at phase 0, so the bob leaves from rest.
        if (moveStartTime == -1.0f) {
            moveStartTime = now;
        }
        // With the defaults, 0.1 s into a walk the phase is 0.8 and the factor about 0.72; running
        // gives 1.2 and about 0.93 * 1.5 = 1.40.
        float phase = (now - moveStartTime) * animationSpeed;
        if (running) {
            phase *= runningSpeedMult;
        }
        factor = std::sin(phase);
        if (running) {
            factor *= runningStrengthMult;
        }
        bobValue = factor;
    }
    // Built from the rest position, not the current one, so offsets never add up. The clamp
    // prevents overshoot: at the default speed, a frame of 0.1 s or longer lands on the target.
    const engine::Vector3 target = restPosition + animationStrength * factor;
    transform()->SetLocalPosition(engine::Vector3::Lerp(transform()->localPosition(), target,
                                                        engine::Mathf::Clamp01(dt * animationLerpSpeed)));
}

} // namespace match
