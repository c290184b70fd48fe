/*
 * Drives the local avatar and watches the other players from a guard's client. Each physics step
 * reads the movement input, turns it into a displacement for the character controller and passes
 * the moving and running flags to the avatar; SampleMovement reads the same input for the server
 * side. Forced positions and area queries switch the controller off while they work, and the step
 * does nothing during that time. The guard's check runs on its own timer and filters the remote
 * players down to those in range before it casts a ray.
 */
#include "match/local_player_logic.h"

#include "core/game_constants.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/input_manager.h"
#include "core/special_events.h"
#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/platform/time.h"
#include "engine/world/dispatch.h"
#include "engine/world/game_object.h"
#include "match/cameras.h"
#include "match/game_manager.h"
#include "match/map_references.h"
#include "match/metal_detectors.h"
#include "match/player_animation.h"
#include "match/player_area_detector.h"
#include "match/player_references.h"
#include "match/remote_players_registry.h"
#include "match/stamina_and_buffs.h"

#include <cmath>

namespace match {

namespace {

// Compared with a squared length, so input shorter than 0.00001 counts as standing still.
constexpr float kZeroInputSqr = 1e-10f;

// Null when there is no root or the root has no PlayerReferences; callers test for both with one
// check.
PlayerReferences* AvatarOf(engine::Transform* root) {
    return root != nullptr ? root->gameObject()->GetComponent<PlayerReferences>() : nullptr;
}

bool IsPartOf(const engine::GameObject* object, const engine::GameObject* root) {
    return object != nullptr && root != nullptr && (object == root || object->IsChildOf(root));
}

} // namespace

void LocalPlayerLogic::Init(engine::Transform* rootTransform, engine::CharacterController* controller,
                            PlayerAnimationController* animation) {
    // The second logic is logged as an error but still takes over as the instance below.
    if (LocalPlayerLogic* current = instance_.Get(); current != nullptr && current != this) {
        engine::Log::Error("2 Instances of player logic");
    }
    instance_ = engine::Handle<LocalPlayerLogic>(this);
    root = rootTransform;
    characterController = controller;
    animationController = animation;
    runStamina = GetComponent<RunStaminaLogic>();
    engine::Handle<LocalPlayerLogic> self(this);
    // The predicate holds a handle instead of the raw pointer, so it can still be asked once this
    // component is gone and then answers false.
    samplerRegistration_ = std::make_unique<core::ScopedGameService<server_client::ILocalPlayerSampler>>(
        this, [self] { return static_cast<bool>(self); });
}

void LocalPlayerLogic::OnDestroy() {
    // A freeze cut short by the avatar's end must not keep movement blocked for the rest of the run.
    if (core::InputManager* input = core::InputManager::Instance()) {
        // Gives back one block for each freeze still running, matching the one AddPreventMovement
        // call each freeze made.
        for (; activeFreezes_ > 0; --activeFreezes_) {
            input->RemovePreventMovement();
        }
    }
    activeFreezes_ = 0;
    samplerRegistration_.reset();
    // A newer logic may have taken the slot in Init; the old one's end must not clear it.
    if (instance_.Get() == this) {
        instance_.Reset();
    }
}

engine::Vector2 LocalPlayerLogic::MovementInput() {
    const core::InputManager* input = core::InputManager::Instance();
    return input != nullptr ? input->GetMovementInput() : engine::Vector2{};
}

bool LocalPlayerLogic::IsRunning() const {
    const RunStaminaLogic* stamina = runStamina.Get();
    return stamina != nullptr && stamina->IsRunning();
}

// The down force is a distance per step, not scaled by dt, and the run multiplier applies to it
// too. With speed 4, dt 0.02, input (0, 1), forward (0, 0, 1) and down force -1 the motion is (0,
// -1, 0.08); running at 1.5 makes it (0, -1.5, 0.12). Any height in the forward and right axes is
// dropped.
engine::Vector3 LocalPlayerLogic::FirstPersonDisplacement(engine::Vector2 input, engine::Vector3 forward,
                                                          engine::Vector3 right, float speed, float dt,
                                                          float downForce, bool running,
                                                          float runMultiplier) {
    const engine::Vector3 planar = speed * dt * (input.y * forward + input.x * right);
    engine::Vector3 motion{planar.x, downForce, planar.z};
    if (running) {
        motion *= runMultiplier;
    }
    return motion;
}

// Same scaling as the first-person step, but along the world's axes, so the avatar's facing has no
// effect on the direction. The input's y is ignored.
engine::Vector3 LocalPlayerLogic::TopDownDisplacement(engine::Vector3 input, float speed, float dt,
                                                      float downForce, bool running, float runMultiplier) {
    engine::Vector3 motion{speed * input.x * dt, downForce, speed * input.z * dt};
    if (running) {
        motion *= runMultiplier;
    }
    return motion;
}

void LocalPlayerLogic::FixedUpdate() {
    if (root == nullptr || !characterController || !characterController->isActiveAndEnabled()) {
        return;
    }
    // Without a perspective manager the movement falls back to top-down.
    const PrespectiveManager* perspective = PrespectiveManager::Instance();
    if (perspective != nullptr && perspective->useFirstPerson) {
        MoveFirstPerson(engine::Time::deltaTime());
    } else {
        MoveTopDown(engine::Time::deltaTime());
    }
}

void LocalPlayerLogic::MoveFirstPerson(float dt) {
    const engine::Vector2 input = MovementInput();
    const bool running = IsRunning();
    if (PlayerReferences* avatar = AvatarOf(root)) {
        avatar->SetMovingState(input.sqrMagnitude() >= kZeroInputSqr, running);
    }
    characterController->Move(FirstPersonDisplacement(
        input, root->forward(), root->right(), core::PlayerSpeedQuery::GetPlayerSpeed(), dt,
        characterControllerDownForce, running, core::PlayerSpeedQuery::GetRunningSpeedMultiplier()));
}

void LocalPlayerLogic::MoveTopDown(float dt) {
    const engine::Vector2 stick = MovementInput();
    // The stick's up axis becomes the world's z.
    const engine::Vector3 input{stick.x, 0.0f, stick.y};
    const bool running = IsRunning();
    const bool moving = input.sqrMagnitude() >= kZeroInputSqr;
    if (PlayerReferences* avatar = AvatarOf(root)) {
        avatar->SetMovingState(moving, running);
    }
    characterController->Move(TopDownDisplacement(input, core::PlayerSpeedQuery::GetPlayerSpeed(), dt,
                                                  characterControllerDownForce, running,
                                                  core::PlayerSpeedQuery::GetRunningSpeedMultiplier()));
    // Standing still keeps the last target: the angle of a zero input would be 0 and turn the
    // avatar towards the world's z. Input (1, 0, 0) gives a yaw of 90 degrees.
    if (moving) {
        targetRotation =
            engine::Quaternion::Euler(0.0f, std::atan2(input.x, input.z) * engine::Mathf::Rad2Deg, 0.0f);
    }
    // Runs without input as well, so a turn goes on after the stick is released. At dt 0.02 and
    // speed 1 each step covers 2% of the remaining turn; the clamp stops a long step from
    // overshooting.
    root->SetRotation(engine::Quaternion::Slerp(root->rotation(), targetRotation,
                                                engine::Mathf::Clamp01(dt * rotationInterpolationSpeed)));
}

void LocalPlayerLogic::ForcePosition(engine::Vector3 position, core::HeightLevel level) {
    if (GameManager* game = GameManager::Instance()) {
        game->OnHeightLevelChange(level);
    }
    core::SpecialEventsHandler::HandleSpeicalEvents(core::SpecialEventType::PositionTeleportation);
    // The controller stays off from here until the area is known, so no movement step runs between
    // the jump and the new area.
    SetCharacterControllerActive(false);
    if (root != nullptr) {
        root->SetPosition(position);
    }
    // The area queries below must see the avatar where it now stands, not where the last step left it.
    engine::Physics::SyncTransforms();
    CalculateArea();
    SetCharacterControllerActive(true);
}

void LocalPlayerLogic::CalculateArea() {
    PlayerReferences* avatar = AvatarOf(root);
    PlayerAreaDetector* detector = avatar != nullptr ? avatar->playerAreaDetector.Get() : nullptr;
    if (detector == nullptr) {
        return;
    }
    engine::CharacterController* controller = characterController.Get();
    // ForcePosition calls this with the controller already off; remembering the state leaves it
    // off until ForcePosition turns it on itself.
    const bool wasEnabled = controller != nullptr && controller->enabled();
    if (controller != nullptr) {
        controller->SetEnabled(false);
    }
    detector->CalculateArea();
    if (controller != nullptr && wasEnabled) {
        controller->SetEnabled(true);
    }
}

// Each call holds one block of its own and counts it, so OnDestroy knows how many to give back.
// Two freezes of 2 and 3 seconds started together leave the counter at 1 after 2 seconds and at 0
// after 3. Without an input manager nothing is blocked and nothing is counted.
void LocalPlayerLogic::FreezePosition(float seconds) {
    core::InputManager* input = core::InputManager::Instance();
    if (input == nullptr) {
        return;
    }
    input->AddPreventMovement();
    ++activeFreezes_;
    Invoke(
        [this] {
            // OnDestroy has already given back the blocks, so there is none left to remove.
            if (activeFreezes_ == 0) {
                return;
            }
            --activeFreezes_;
            // Looked up again because the manager may have gone or changed during the freeze.
            if (core::InputManager* current = core::InputManager::Instance()) {
                current->RemovePreventMovement();
            }
        },
        seconds);
}

void LocalPlayerLogic::TriggerEnter(engine::Collider* other) {
    if (other == nullptr) {
        return;
    }
    const MetalDetectorLogic* detector = MetalDetectorOf(other->gameObject());
    if (detector == nullptr) {
        return;
    }
    // Only a prisoner's touch is reported to the server; the guide is shown for other roles too.
    if (core::GameSessionState::localRole == core::PlayerRole::Prisoner) {
        server_client::ClientRequestsSender::TouchedMetalDetector(detector->detectorId);
    }
    core::GuidePopupTriggers::ShowMetalDetectorGuide();
}

void LocalPlayerLogic::SetCharacterControllerActive(bool active) {
    if (engine::CharacterController* controller = characterController.Get()) {
        controller->SetEnabled(active);
    }
}

// Position and yaw come from this component's own transform, not from root. The input is read
// afresh, so it is the current one and not that of the last physics step.
core::MovementState LocalPlayerLogic::SampleMovement() {
    core::MovementState sample;
    const engine::Transform* own = transform();
    const engine::Vector3 position = own->position();
    sample.position = position;
    sample.yaw = own->eulerAngles().y;
    const engine::Vector2 input = MovementInput();
    sample.input = core::MoveInput::FromVector(input.x, input.y);
    sample.running = IsRunning();
    return sample;
}

void LocalPlayerOtherPlayersDetection::Start() {
    nextCheckTime = engine::Time::realtimeSinceStartupAsDouble() + checkInterval;
}

void LocalPlayerOtherPlayersDetection::FixedUpdate() {
    if (engine::Time::realtimeSinceStartupAsDouble() > nextCheckTime) {
        CheckForPrisonersInRestrictedArea();
        // Not now + interval: after a stall the checks catch up one per step.
        nextCheckTime += checkInterval;
    }
}

void LocalPlayerOtherPlayersDetection::CheckForPrisonersInRestrictedArea() {
    if (!core::GameSessionState::matchStarted ||
        core::GameSessionState::localRole != core::PlayerRole::Guard) {
        return;
    }
    const engine::Vector3 guard = transform()->position();
    // The ray starts at the guard, so hits on anything under this root are passed over below.
    const engine::GameObject* ownAvatar = gameObject()->root();
    const float sightRange = core::GlobalManager::gameConstants.SightRange;
    for (RemotePlayer* player : RemotePlayersRegistry::Players()) {
        if (player == nullptr || !player->info) {
            continue;
        }
        core::SessionPlayerInfo& info = *player->info;
        PlayerReferences* avatar = player->references.Get();
        // Prisoners already wanted are left out, which keeps the next check from reporting them
        // again 0.1 seconds later.
        if (avatar == nullptr || info.role != core::PlayerRole::Prisoner || info.isWanted || info.escaped) {
            continue;
        }
        const PlayerAreaDetector* area = avatar->playerAreaDetector.Get();
        if (area == nullptr || !area->InRestrictedArea()) {
            continue;
        }
        const engine::Vector3 target = avatar->transform()->position();
        const float distance = engine::Vector3::Distance(guard, target);
        if (distance > sightRange) {
            continue;
        }
        engine::Log::Verbose("now checking for raycast");
        engine::Vector3 direction = target - guard;
        // Flattened so the ray runs level, one unit above the guard's position, even when the
        // prisoner stands higher or lower.
        direction.y = 0.0f;
        direction = direction.normalized();
        const engine::Ray ray{guard + engine::Vector3::up(), direction};
        const int hits = engine::Physics::RaycastNonAlloc(
            ray, hitBuffer_, distance, engine::LayerMask::Everything(), engine::QueryTriggers::Ignore);
        // The ray runs the full distance to the prisoner, so it may end on the prisoner's own body:
        // that is seeing them. Only something else in between hides them.
        bool seen = true;
        // The first hit outside the guard's own avatar decides. With hits on the guard, a wall and
        // the prisoner, the wall ends the loop and the prisoner is unseen; with no foreign hit at
        // all, seen stays true.
        for (int i = 0; i < hits; ++i) {
            const engine::GameObject* hitObject =
                hitBuffer_[i].collider != nullptr ? hitBuffer_[i].collider->gameObject() : nullptr;
            if (IsPartOf(hitObject, ownAvatar)) {
                continue;
            }
            seen = IsPartOf(hitObject, avatar->gameObject());
            break;
        }
        if (!seen) {
            continue;
        }
        info.isWanted = true; // reported once until the server clears the flag
        server_client::ClientRequestsSender::PrisonerWitnessedInRestrictedArea(info.playerId);
    }
}

void LocalPlayerAnimationEvents::Awake() {
    // The animation finds the handler by this exact name, so renaming the text breaks the link
    // without a compile error.
    if (engine::MessageTable* table = engine::MessageTable::Of(gameObject())) {
        table->Register(this, "InteractionAnimationFinished",
                        std::function<void()>([this] { InteractionAnimationFinished(); }));
    }
}

void LocalPlayerAnimationEvents::InteractionAnimationFinished() {
    if (AnimationsManager* animations = AnimationsManager::Instance()) {
        animations->OnInteractionAnimationFinished();
    }
}

} // namespace match
