#pragma once

#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/player_records.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/physics/physics_system.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"
#include "server_client/client_requests_sender.h"

#include <array>
#include <memory>
#include <vector>

namespace engine {
class CharacterController;
class Collider;
class Transform;
} // namespace engine

namespace match {

class PlayerAnimationController;
class RunStaminaLogic;

// Moves the local avatar from the movement input (first-person or top-down), takes the positions
// the server forces, freezes movement for a trap and reports touched metal detectors. It is what the
// movement sampler reads while it exists. Movement runs in the physics step.
class LocalPlayerLogic : public engine::Component, public server_client::ILocalPlayerSampler {
public:
    static LocalPlayerLogic* Instance() { return instance_.Get(); }

    float characterControllerDownForce = -1.0f;
    float rotationInterpolationSpeed = 1.0f;

    engine::Transform* root = nullptr;
    engine::Handle<engine::CharacterController> characterController;
    engine::Handle<PlayerAnimationController> animationController;
    engine::Handle<RunStaminaLogic> runStamina;
    engine::Quaternion targetRotation = engine::Quaternion::identity();

    // Once, when the avatar becomes the local player; a second logic replaces the first.
    void Init(engine::Transform* rootTransform, engine::CharacterController* controller,
              PlayerAnimationController* animation);
    void ForcePosition(engine::Vector3 position, core::HeightLevel level);
    // Blocks movement for that many seconds of game time; freezes overlap, each ends on its own.
    void FreezePosition(float seconds);
    void CalculateArea();
    void TriggerEnter(engine::Collider* other);
    bool IsRunning() const;
    void SetCharacterControllerActive(bool active);

    void FixedUpdate() override;
    void OnDestroy() override;

    // server_client::ILocalPlayerSampler
    core::MovementState SampleMovement() override;

    // The first-person step's displacement: input (x sideways, y forward) along the root's axes.
    static engine::Vector3 FirstPersonDisplacement(engine::Vector2 input, engine::Vector3 forward,
                                                   engine::Vector3 right, float speed, float dt,
                                                   float downForce, bool running, float runMultiplier);
    // The top-down step's displacement: input on the world's x and z.
    static engine::Vector3 TopDownDisplacement(engine::Vector3 input, float speed, float dt, float downForce,
                                               bool running, float runMultiplier);

    // Freezes still running (their blocks are held).
    int ActiveFreezes() const { return activeFreezes_; }

private:
    void MoveFirstPerson(float dt);
    void MoveTopDown(float dt);
    static engine::Vector2 MovementInput();

    static inline engine::Handle<LocalPlayerLogic> instance_;
    std::unique_ptr<core::ScopedGameService<server_client::ILocalPlayerSampler>> samplerRegistration_;
    int activeFreezes_ = 0;
};

// On a guard's client: notices prisoners standing in restricted areas in plain view and reports them
// once each as witnessed.
class LocalPlayerOtherPlayersDetection : public engine::Singleton<LocalPlayerOtherPlayersDetection> {
public:
    float checkInterval = 0.1f;
    double nextCheckTime = 0.0;

    void Start() override;
    void FixedUpdate() override;
    // One check over every remote player (does nothing unless the local guard's match runs).
    void CheckForPrisonersInRestrictedArea();

private:
    std::array<engine::RaycastHit, 4>
        hitBuffer_{}; // the nearest hits: the guard's own colliders are passed over
};

// Receives the avatar animation's end-of-interaction event.
class LocalPlayerAnimationEvents : public engine::Component {
public:
    // Takes the animation's event message.
    void Awake() override;
    void InteractionAnimationFinished();
};

} // namespace match
