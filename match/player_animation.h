#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"
#include "server_client/packet_tags.h"

#include <functional>
#include <optional>

namespace engine {
class Animator;
}

namespace match {

// Drives an avatar's animator from its moving state.
class PlayerAnimationController : public engine::Component {
public:
    engine::Handle<engine::Animator> playerAnimator;

    // Walking plays at speed 1, running at the match's running factor.
    void SetMovingInAnimator(bool moving, bool running);
};

// The local interaction that waits for its animation: some kinds of objects play a short animation on
// the avatar (and on the other clients), and the request goes out when it ends.
class AnimationsManager : public engine::Singleton<AnimationsManager> {
public:
    // The animation an interaction with that kind plays, if any.
    static std::optional<server_client::PlayerAnimationTrigger> TriggerFor(core::InteractableType kind);

    // Runs `continuation` at once for a kind without animation; otherwise plays the animation and keeps
    // it until the animation ends. A continuation still pending is replaced: its `onReplaced` runs (so
    // its button is free again) and it never runs itself.
    void PlayInteractionAnimationIfNeeded(core::InteractableType kind, std::function<void()> continuation,
                                          std::function<void()> onReplaced = {});
    void OnInteractionAnimationFinished();
    bool HasPendingInteraction() const { return static_cast<bool>(pendingInteraction_); }

private:
    std::function<void()> pendingInteraction_;
    std::function<void()> pendingReplaced_;
};

// Bobs the first-person held-item model while the player moves.
class FirstPersonMovementItemAnimator : public engine::Component {
public:
    engine::Vector3 animationStrength{0.02f, 0.015f, 0.0f};
    float runningStrengthMult = 1.5f;
    float runningSpeedMult = 1.5f;
    float animationSpeed = 8.0f;
    float animationLerpSpeed = 10.0f;

    engine::Vector3 restPosition{};
    float bobValue = 0.0f;
    float moveStartTime = -1.0f;

    // The bob's clock counts from the end of the match load; the game manager marks it.
    static void MarkLevelLoaded();
    static float TimeSinceLevelLoaded();

    void Awake() override;
    void Update() override;
    // One frame: the movement and run inputs, the clock since the level loaded, the frame time.
    void Step(bool moving, bool running, float now, float dt);

private:
    static inline double levelLoadedAt_ = 0.0;
};

} // namespace match
