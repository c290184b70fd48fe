/*
 * Builds the match's camera rig and moves it. Three camera logics share one camera object, and
 * CameraManager::SetCameraType switches them all off before it enables one, so that a single logic
 * steers the shared transform. They follow the avatar through the manager's `localPlayer`, or pan
 * freely within the map's box in the overhead view. First person borrows the far clip plane and
 * hides the avatar's visuals, and has to give both back through Disable. The audio listener is a
 * separate object that follows the avatar in every view.
 */
#include "match/cameras.h"

#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "core/settings_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/platform/time.h"
#include "engine/render/camera.h"
#include "engine/render/physics_raycaster.h"
#include "engine/render/render_system.h"
#include "engine/world/game_object.h"
#include "match/map_layout.h"
#include "match/map_references.h"
#include "match/tasks_manager.h"

namespace match {
namespace {

constexpr float kFirstPersonFarClipPlane = 500.0f;

void SetFog(bool on) {
    if (auto* render = engine::RenderSettings::state()) {
        render->fog = on;
    }
}

// Null while there is no manager or no avatar, for instance before the avatar is assigned, so
// callers check the result.
engine::GameObject* LocalPlayer() {
    CameraManager* manager = CameraManager::Instance();
    return manager ? manager->localPlayer.Get() : nullptr;
}

void SetLocalPlayerVisualsActive(bool active) {
    if (CameraManager* manager = CameraManager::Instance(); manager && manager->localPlayerVisuals) {
        manager->localPlayerVisuals->SetActive(active);
    }
}

// Uniform inside the unit sphere by rejection; about two draws of three values on average.
engine::Vector3 InsideUnitSphere() {
    for (;;) {
        // The sphere fills pi / 6, about 0.52, of the cube drawn from. A point such as (0.9, 0.9,
        // 0) has a squared length of 1.62 and is drawn again.
        const engine::Vector3 p{engine::Random::Range(-1.0f, 1.0f), engine::Random::Range(-1.0f, 1.0f),
                                engine::Random::Range(-1.0f, 1.0f)};
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) {
            return p;
        }
    }
}

engine::Vector3 ClampEach(engine::Vector3 v, engine::Vector3 lo, engine::Vector3 hi) {
    return {engine::Mathf::Clamp(v.x, lo.x, hi.x), engine::Mathf::Clamp(v.y, lo.y, hi.y),
            engine::Mathf::Clamp(v.z, lo.z, hi.z)};
}

} // namespace

// --- CameraManager -----------------------------------------------------------------------------

void CameraManager::OnGameLoaded() {
    // Without a PrespectiveManager the third-person view is used.
    const PrespectiveManager* view = PrespectiveManager::Instance();
    SetCameraType(view && view->useFirstPerson ? CameraMode::FirstPersonPlayer
                                               : CameraMode::ThirdPersonPlayer);
}

// Switches everything off first, the chosen view included, so picking the current mode again
// restarts it. First person leaves through its own Disable, which restores the avatar and the far
// clip plane. That has to happen before the next logic is enabled, or the restored distance would
// overwrite the one the overhead view sets.
void CameraManager::SetCameraType(CameraMode mode) {
    if (playerCameraLogic) {
        playerCameraLogic->SetEnabled(false);
    }
    if (escapedPlayerCameraLogic) {
        escapedPlayerCameraLogic->SetEnabled(false);
    }
    if (fppCameraLogic) {
        fppCameraLogic->Disable();
    }
    switch (mode) {
    case CameraMode::ThirdPersonPlayer:
        if (playerCameraLogic) {
            playerCameraLogic->SetEnabled(true);
        }
        return;
    case CameraMode::FirstPersonPlayer:
        if (fppCameraLogic) {
            fppCameraLogic->Enable();
        }
        return;
    case CameraMode::EscapedPlayer:
        if (escapedPlayerCameraLogic) {
            escapedPlayerCameraLogic->SetEnabled(true);
        }
        return;
    }
    // Reached only by a value outside the three modes; by then no camera logic is enabled.
    engine::Log::Error("Missing camera type");
}

float CameraManager::FarClipPlane() const {
    return cameraComp ? cameraComp->farClipPlane : 0.0f;
}

void CameraManager::SetFarClipPlane(float distance) {
    if (cameraComp) {
        cameraComp->farClipPlane = distance;
    }
    // The overlay camera draws the same view, so it ends where the main one does.
    if (ignorePostProcessingCamera) {
        ignorePostProcessingCamera->farClipPlane = distance;
    }
}

// --- PrespectiveManager ------------------------------------------------------------------------

void PrespectiveManager::OnFinishedLoading() {
    if (useFirstPerson) {
        SetFog(false);
    }
}

// --- PlayerCameraLogic ---------------------------------------------------------------------------

void PlayerCameraLogic::OnEnable() {
    // Snaps to the target so that the first frame does not show the previous view's place. The
    // rotation is set only here, since LateUpdate moves the camera without turning it.
    SetPositionToTarget();
    transform()->SetEulerAngles(cameraRotation);
    // Stopping the old routine first keeps a single one choosing shake targets.
    StopRoutine(shakeRoutine_);
    shakeRoutine_ = StartRoutine(ShakeRoutine());
}

void PlayerCameraLogic::OnDisable() {
    StopRoutine(shakeRoutine_);
}

// Keeps running while `shake` is off, so turning it on takes effect at the next interval without
// starting anything. The wait is in real time, whereas the easing in LateUpdate uses the frame's
// delta time.
engine::Routine PlayerCameraLogic::ShakeRoutine() {
    for (;;) {
        if (shake) {
            shakeTarget = InsideUnitSphere() * shakeAmount;
        }
        co_await engine::WaitRealtime(shakeTargetChangeInterval);
    }
}

// The override wins while it exists; when its handle turns empty the camera goes back to the local
// avatar.
engine::GameObject* PlayerCameraLogic::Target() const {
    if (engine::GameObject* target = overrideTarget.Get()) {
        return target;
    }
    return LocalPlayer();
}

void PlayerCameraLogic::LateUpdate() {
    if (shake) {
        // Covers a part of the remaining way each frame: 0.02 s at a speed of 10 moves 0.2 of it.
        // The clamp keeps a long frame from overshooting the target.
        shakeOffset = engine::Vector3::Lerp(shakeOffset, shakeTarget,
                                            engine::Mathf::Clamp01(engine::Time::deltaTime() * shakeSpeed));
    } else {
        shakeOffset = {};
    }
    SetPositionToTarget();
}

void PlayerCameraLogic::SetPositionToTarget() {
    // With no target the camera stays where it is.
    if (engine::GameObject* target = Target()) {
        transform()->SetPosition(target->transform()->position() + positionOffset + shakeOffset);
    }
}

// --- FPPCameraLogic ------------------------------------------------------------------------------

void FPPCameraLogic::LateUpdate() {
    engine::GameObject* avatar = LocalPlayer();
    if (!avatar) {
        engine::Log::Error("Missing local player");
        return;
    }
    transform()->SetPosition(avatar->transform()->position() + engine::Vector3::up() * cameraHeight);
}

// Ignored while another view is active, because the transform is shared with it. The camera takes
// both angles, but the avatar only the heading, so it stays upright when the player looks up or
// down.
void FPPCameraLogic::Rotate(float x, float y) {
    if (!enabled()) {
        return;
    }
    engine::Vector3 angles = transform()->eulerAngles();
    angles.x += cameraRotationMult * x;
    angles.y += cameraRotationMult * y;
    transform()->SetEulerAngles(angles);
    if (engine::GameObject* avatar = LocalPlayer()) {
        avatar->transform()->SetEulerAngles({0.0f, angles.y, 0.0f});
    }
}

// Must be paired with Disable: a second Enable in between would save the 500 set here as the
// distance to restore. The camera takes over the avatar's heading with a level view, and the
// avatar's visuals are hidden because the camera sits at its position.
void FPPCameraLogic::Enable() {
    SetEnabled(true);
    SetLocalPlayerVisualsActive(false);
    if (engine::GameObject* avatar = LocalPlayer()) {
        transform()->SetEulerAngles({0.0f, avatar->transform()->eulerAngles().y, 0.0f});
    }
    if (CameraManager* manager = CameraManager::Instance()) {
        savedFarClipPlane = manager->FarClipPlane();
        manager->SetFarClipPlane(kFirstPersonFarClipPlane);
    }
}

void FPPCameraLogic::Disable() {
    // SetCameraType calls this at every change. Without the guard, a view that was not active
    // would write back a far clip plane it had not saved for this change.
    if (!enabled()) {
        return;
    }
    SetLocalPlayerVisualsActive(true);
    if (CameraManager* manager = CameraManager::Instance()) {
        manager->SetFarClipPlane(savedFarClipPlane);
    }
    SetEnabled(false);
}

// --- EscapedPlayerCameraLogic --------------------------------------------------------------------

void EscapedPlayerCameraLogic::OnEnable() {
    // Map ids count from 1 and the array from 0, so map 3 reads entry 2. An id outside the array
    // is logged, and the range held so far stays in use.
    const auto map = static_cast<std::size_t>(core::GameSessionState::map);
    if (map >= 1 && map <= mapsPositionRange.size()) {
        currentMapPositions = mapsPositionRange[map - 1];
    } else {
        engine::Log::Error("No overhead camera range for map " + std::to_string(map));
    }
    // Target and position start out equal, so the view does not glide in from the previous
    // camera's place.
    targetPosition = currentMapPositions.startPosition;
    transform()->SetPosition(targetPosition);
    transform()->SetEulerAngles(staticRotation);
    if (CameraManager* manager = CameraManager::Instance()) {
        manager->SetFarClipPlane(kFarClipPlane);
    }
    SetFog(false);
}

void EscapedPlayerCameraLogic::LateUpdate() {
    const float dt = engine::Time::deltaTime();
    engine::Vector3 pan{};
    float height = 0.0f;
    if (core::PlatformInfo::IsMobile()) {
        if (const core::TouchManager* touch = core::TouchManager::Instance()) {
            // Panning is held back during a pinch, so that a two-finger zoom does not also drag
            // the map. The drag is already a distance per frame and is not scaled by delta time,
            // unlike the movement and scroll input below.
            if (!touch->IsPinching()) {
                const engine::Vector2 drag = touch->GetDeltaPosition() * xzInputSpeedMobile;
                pan = {drag.x, 0.0f, drag.y};
            }
            height = touch->GetPinch() * yInputSpeedMobile;
        }
    } else if (const core::InputManager* input = core::InputManager::Instance()) {
        const engine::Vector2 move = input->GetMovementInput() * (dt * xzInputSpeedPC);
        pan = {move.x, 0.0f, move.y};
        height = input->GetScrollInput() * dt * yInputSpeedPC;
    }
    // Reports the pan input itself, before the clamp, so it also fires when the camera is already
    // at the edge. A pure height change does not fire it.
    if ((pan.x != 0.0f || pan.z != 0.0f) && onCameraMovement) {
        onCameraMovement();
    }
    const PositionRange& range = currentMapPositions.range;
    // Positive height input lowers the camera. Clamping the target keeps input from piling up
    // beyond the edge: with a maximum x of 10, a target at 9 panned by 3 stops at 10, and panning
    // back by 1 gives 9 at once.
    targetPosition = ClampEach(targetPosition + pan - engine::Vector3{0.0f, height, 0.0f}, range.minPosition,
                               range.maxPosition);
    // The range is a box, so the step stays inside it; the clamp only catches the rounding of the last
    // bit, which would otherwise leave the camera a hair outside at a wall.
    const engine::Vector3 step = engine::Vector3::Lerp(transform()->position(), targetPosition,
                                                       engine::Mathf::Clamp01(dt * interpolationSpeed));
    transform()->SetPosition(ClampEach(step, range.minPosition, range.maxPosition));

    // The tilt follows the height actually reached, not the target, so it changes along with the
    // glide. With heights from 10 to 30, a camera at 15 gives 0.25, which the curve then maps to a
    // share of the way from `minRotation` to `maxRotation`.
    const float t =
        engine::Mathf::InverseLerp(range.minPosition.y, range.maxPosition.y, transform()->position().y);
    engine::Vector3 angles = transform()->eulerAngles();
    angles.x = minRotation + (maxRotation - minRotation) * engine::EaseValue(rotationInterpolationCurve, t);
    transform()->SetEulerAngles(angles);
}

// Moves only the target, and LateUpdate clamps it and glides there at the current height. A point
// at z 20 with an offset of 5 gives a target z of 15. OnEnable resets the target, so the call has
// an effect only after the overhead view is enabled.
void EscapedPlayerCameraLogic::SetCameraOnDropPoint(int dropPointIndex) {
    MapReferences* map = MapReferences::Instance();
    if (!map) {
        return;
    }
    if (engine::GameObject* point = MapReferences::Entry(map->dropPoints, dropPointIndex, "dropPoints")) {
        const engine::Vector3 at = point->transform()->position();
        targetPosition.x = at.x;
        targetPosition.z = at.z - dropPackagePositionOffset;
    }
}

// --- AudioListenerLogic --------------------------------------------------------------------------

void AudioListenerLogic::Start() {
    // Taken once, so the listener keeps the direction the camera has at this moment.
    if (mainCamera) {
        transform()->SetRotation(mainCamera->transform()->rotation());
    }
}

void AudioListenerLogic::LateUpdate() {
    // Sounds are heard from one unit above the avatar's position, not from the camera; without an
    // avatar the listener stays put.
    if (engine::GameObject* player = LocalPlayer()) {
        transform()->SetPosition(player->transform()->position() + engine::Vector3::up());
    }
}

// --- The rig -------------------------------------------------------------------------------------

CameraManager* BuildMatchCameras() {
    engine::GameObject* cameraObject = engine::GameObject::Create("MainCamera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->farClipPlane = EscapedPlayerCameraLogic::kFarClipPlane;
    camera->backgroundColor = kSkyColor;
    // Points at the guard tasks' mini-games alone, and only while one runs.
    auto* raycaster = cameraObject->AddComponent<engine::PhysicsRaycaster>();
    raycaster->eventMask = engine::LayerMask::Layer(kTaskLayer);
    raycaster->SetEnabled(false);

    // Draws what skips the post-processing: the task mini-games, while one runs, over the main
    // camera's view and what belongs to it (the world's labels), untinted.
    engine::GameObject* overlayObject =
        engine::GameObject::Create("IgnorePostProcessingCamera", cameraObject);
    auto* overlay = overlayObject->AddComponent<engine::Camera>();
    overlay->farClipPlane = camera->farClipPlane;
    // Task layer only, drawn after the main camera because of the higher depth. Clearing just the
    // depth buffer keeps the picture below and lets the mini-game cover objects that are nearer to
    // the camera.
    overlay->cullingMask = engine::LayerMask::Layer(kTaskLayer);
    overlay->depth = camera->depth + 1.0f;
    overlay->clearFlags = engine::CameraClearFlags::Depth;
    overlay->renderPostProcessing = false;
    overlay->SetEnabled(false);

    // Every logic starts disabled: the load picks one when it ends.
    auto* follow = cameraObject->AddComponent<PlayerCameraLogic>();
    follow->SetEnabled(false);
    auto* overhead = cameraObject->AddComponent<EscapedPlayerCameraLogic>();
    overhead->SetEnabled(false);
    for (std::size_t i = 0; i < overhead->mapsPositionRange.size(); ++i) {
        // Slot i holds map i + 1, the counterpart of the `map - 1` lookup in
        // EscapedPlayerCameraLogic::OnEnable. All layouts are read here, so that view needs no
        // loading when it is enabled.
        const MapOverheadCamera range = MapLayoutReader::Load(static_cast<core::MapId>(i + 1)).overheadCamera;
        overhead->mapsPositionRange[i] = {range.start, {range.min, range.max}};
    }
    auto* firstPerson = cameraObject->AddComponent<FPPCameraLogic>();
    firstPerson->SetEnabled(false);

    engine::GameObject* managerObject = engine::GameObject::Create("CameraManager");
    // The logics reach the avatar and the far clip plane through this manager, so none of them may
    // be enabled before it exists and is filled in.
    auto* manager = managerObject->AddComponent<CameraManager>();
    manager->cameraComp = camera;
    manager->ignorePostProcessingCamera = overlay;
    manager->physicsRaycaster = raycaster;
    manager->playerCameraLogic = follow;
    manager->escapedPlayerCameraLogic = overhead;
    manager->fppCameraLogic = firstPerson;
    managerObject->AddComponent<PrespectiveManager>()->useFirstPerson = false;

    engine::GameObject* listenerObject = engine::GameObject::Create("AudioListener");
    listenerObject->AddComponent<engine::AudioListener>();
    listenerObject->AddComponent<AudioListenerLogic>()->mainCamera = cameraObject;
    return manager;
}

} // namespace match
