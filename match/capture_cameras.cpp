/*
 * Moves a flying and a walking capture camera from keyboard and mouse, and registers the scene
 * that holds both. Each controller reads its axes and keys through a shared CaptureInput every
 * frame and writes the result straight to its transforms. In the flying rig the parent object
 * takes the turns of Flythrough while the camera below it takes the mouse look, so neither
 * rotation overwrites the other. The scene callback builds both rigs from one start pose and
 * leaves a single one active.
 */
#include "match/capture_cameras.h"

#include "core/map_scene_names.h"
#include "engine/base/log.h"
#include "engine/input/input.h"
#include "engine/physics/character_controller.h"
#include "engine/platform/backend.h"
#include "engine/platform/screen.h"
#include "engine/platform/time.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/cameras.h"
#include "match/map_layout.h"

#include <cmath>
#include <numeric>

namespace match {

using engine::Key;
using engine::Quaternion;
using engine::Vector3;

float CaptureInput::GetAxis(std::string_view axis) const {
    return engine::Input::GetAxis(axis);
}

bool CaptureInput::GetKey(Key key) const {
    return engine::Input::GetKey(key);
}

bool CaptureInput::GetKeyDown(Key key) const {
    return engine::Input::GetKeyDown(key);
}

// One instance is made on the first call and shared by every controller that keeps the default
// input; it holds no state of its own, so sharing it mixes nothing up.
std::shared_ptr<CaptureInput> CaptureInput::Engine() {
    static const auto engineInput = std::make_shared<CaptureInput>();
    return engineInput;
}

void SimplePlayerController::Start() {
    characterController_ = GetComponent<engine::CharacterController>();
    engine::Cursor::SetLockState(engine::CursorLockMode::Locked);
    engine::Cursor::SetVisible(false);
}

void SimplePlayerController::Update() {
    engine::Transform* body = transform();
    const float speed = input->GetKey(Key::LeftShift) ? runningSpeed : walkingSpeed;
    // Rebuilt every frame: in the air only this frame's pull of gravity is in the vertical part.
    moveDirection_ = Vector3::zero();
    // With canMove off, walking and looking both stop, but the gravity step below still runs.
    if (canMove) {
        moveDirection_ = body->forward() * (speed * input->GetAxis("Vertical")) +
                         body->right() * (speed * input->GetAxis("Horizontal"));
    }
    const float dt = engine::Time::deltaTime();
    // An object without a character controller never counts as grounded, so it is pulled down
    // every frame.
    if (characterController_ == nullptr || !characterController_->isGrounded()) {
        // moveDirection_ is a velocity here and is scaled by dt again when applied: a 0.02 s frame
        // with gravity 150 gives -3 units per second, which is 0.06 units down in that frame.
        moveDirection_.y -= gravity * dt;
    }
    if (characterController_ != nullptr) {
        characterController_->Move(moveDirection_ * dt);
    } else {
        body->Translate(moveDirection_ * dt);
    }
    if (canMove) {
        // Pitch is kept as a number and clamped, not read back from the transform: at 59 degrees a
        // Mouse Y of -1 with lookSpeed 2 gives 61, held at 60. It goes to the camera alone and yaw
        // to the body, so looking up or down does not tilt the walking direction.
        rotationX_ =
            engine::Mathf::Clamp(rotationX_ - input->GetAxis("Mouse Y") * lookSpeed, -lookXLimit, lookXLimit);
        if (playerCamera) {
            playerCamera->transform()->SetLocalRotation(Quaternion::Euler(rotationX_, 0.0f, 0.0f));
        }
        body->SetRotation(body->rotation() *
                          Quaternion::Euler(0.0f, input->GetAxis("Mouse X") * lookSpeed, 0.0f));
    }
}

void Flythrough::Start() {
    if (cam) {
        cam->fieldOfView = defaultFov;
    }
    engine::Cursor::SetLockState(engine::CursorLockMode::Confined);
    engine::Cursor::SetVisible(false);
    if (rig) {
        // Kept for savedRotation() only; the T key returns to resetAngles, not to this rotation.
        savedRotation_ = rig->transform()->rotation();
    }
}

void Flythrough::Update() {
    // Degrees per frame, not per second: at 60 frames a second a held key turns the rig by 6
    // degrees a second.
    constexpr float kTurn = 0.1f;
    constexpr float kZoom = 0.3f;
    if (rig) {
        const auto turn = [&](float degrees, Vector3 worldAxis) {
            // The new turn is multiplied on the left, so it goes about the world's axis whatever
            // way the rig already faces.
            rig->transform()->SetRotation(Quaternion::AngleAxis(degrees, worldAxis) *
                                          rig->transform()->rotation());
        };
        if (input->GetKey(Key::E)) {
            turn(kTurn, Vector3::up());
        }
        if (input->GetKey(Key::Q)) {
            turn(-kTurn, Vector3::up());
        }
        if (input->GetKey(Key::Z)) {
            turn(-kTurn, Vector3::right());
        }
        if (input->GetKey(Key::X)) {
            turn(kTurn, Vector3::right());
        }
        if (input->GetKeyDown(Key::T)) {
            rig->transform()->SetEulerAngles(resetAngles);
        }
    }
    if (cam) {
        if (input->GetKey(Key::V)) {
            cam->fieldOfView -= kZoom;
        }
        if (input->GetKey(Key::B)) {
            cam->fieldOfView += kZoom;
        }
        if (input->GetKeyDown(Key::N)) {
            cam->fieldOfView = defaultFov;
        }
    }
    // Shift wins when both keys are held. The speed is chosen anew every frame, so a value written
    // to it from elsewhere does not last.
    if (input->GetKey(Key::LeftShift)) {
        speed = fastSpeed;
    } else if (input->GetKey(Key::LeftAlt)) {
        speed = thirdSpeed;
    } else {
        speed = normalSpeed;
    }
    // Only this object is moved, not the rig. Where the rig is its parent, as in the capture
    // scene, the camera flies away from the rig's origin, and later rig turns swing it around that
    // origin.
    engine::Transform* self = transform();
    const float vertical = input->GetAxis("Vertical");
    const float horizontal = input->GetAxis("Horizontal");
    // Diagonally each axis moves at two thirds, so the diagonal is not the fastest way to fly.
    const float step = (vertical == 0.0f || horizontal == 0.0f) ? speed : speed / 1.5f;
    // With speed 0.3 and both axes at 1, each step is 0.2 and the diagonal about 0.28.
    self->SetPosition(self->position() + self->forward() * (step * vertical));
    self->SetPosition(self->position() + self->right() * (step * horizontal));
    if (input->GetKey(Key::Space)) {
        self->SetPosition(self->position() + Vector3::up() * (speed * 0.07f));
    }
    if (input->GetKey(Key::LeftControl)) {
        self->SetPosition(self->position() - Vector3::up() * (speed * 0.06f));
    }
}

void SmoothMouseLook::Start() {
    // The engine's bodies never turn by themselves, so there is no rotation to freeze.
    originalRotation_ = transform()->localRotation();
}

float SmoothMouseLook::ClampAngle(float angle, float min, float max) {
    // For example 370 becomes 10 and -400 becomes -40. With the default yaw limits of -360 and 360
    // the clamp changes nothing, and the wrap at a full turn gives the same heading.
    return engine::Mathf::Clamp(std::fmod(angle, 360.0f), min, max);
}

void SmoothMouseLook::Update() {
    // The oldest value is dropped as soon as the window reaches frameCounter, so the default of 20
    // averages at most 19 frames. frameCounter must be 2 or more, so that a value is left to
    // divide by.
    const auto average = [this](std::deque<float>& values, float accumulated) {
        values.push_back(accumulated);
        if (static_cast<int>(values.size()) >= frameCounter) {
            values.pop_front();
        }
        return std::accumulate(values.begin(), values.end(), 0.0f) / static_cast<float>(values.size());
    };
    const bool yaw = axes == RotationAxes::MouseXAndY || axes == RotationAxes::MouseX;
    const bool pitch = axes == RotationAxes::MouseXAndY || axes == RotationAxes::MouseY;
    // Built from the starting rotation each frame, not from the current one, because the averages
    // are total angles and would otherwise be added again every frame.
    Quaternion rotation = originalRotation_;
    if (yaw) {
        rotationX_ += input->GetAxis("Mouse X") * sensitivityX;
        rotAverageX_ = ClampAngle(average(rotArrayX_, rotationX_), minimumX, maximumX);
        rotation = rotation * Quaternion::AngleAxis(rotAverageX_, Vector3::up());
    }
    if (pitch) {
        rotationY_ += input->GetAxis("Mouse Y") * sensitivityY;
        rotAverageY_ = ClampAngle(average(rotArrayY_, rotationY_), minimumY, maximumY);
        // Turning about left makes an upward mouse movement match the walker, which subtracts
        // Mouse Y about the right axis. Pitch comes after yaw, so it tilts about the already
        // turned side axis.
        rotation = rotation * Quaternion::AngleAxis(rotAverageY_, Vector3::left());
    }
    transform()->SetLocalRotation(rotation);
}

void RegisterCaptureScene(core::MapId map, CaptureMode mode) {
    // Map and mode are captured by value, because the callback runs when the scene is loaded,
    // after this function has returned.
    engine::SceneManager::RegisterScene(kCaptureScene, [map, mode](engine::Scene) {
        const MapLayout layout = MapLayoutReader::Load(map);
        Vector3 start = layout.overheadCamera.start;
        float yaw = 0.0f;
        // The first prisoner start that is set wins; without one the overhead camera's start with
        // yaw 0 remains.
        for (const auto& pose : layout.prisonerStarts) {
            if (pose) {
                start = pose->position;
                yaw = pose->yaw;
                break;
            }
        }
        constexpr float kEyeHeight = 1.7f;

        engine::GameObject* flyRig = engine::GameObject::Create("FlythroughRig");
        flyRig->transform()->SetPosition(start);
        flyRig->transform()->SetEulerAngles({0.0f, yaw, 0.0f});
        engine::GameObject* flyCamera = engine::GameObject::Create("FlythroughCamera", flyRig);
        flyCamera->transform()->SetLocalPosition({0.0f, kEyeHeight, 0.0f});
        flyCamera->SetTag("MainCamera");
        auto* camera = flyCamera->AddComponent<engine::Camera>();
        camera->backgroundColor = kSkyColor;
        auto* fly = flyCamera->AddComponent<Flythrough>();
        fly->rig = engine::Handle<engine::GameObject>(flyRig);
        fly->cam = engine::Handle<engine::Camera>(camera);
        fly->resetAngles = {0.0f, yaw, 0.0f};
        // Taken from the camera itself, so that Flythrough::Start leaves the field of view as it
        // was.
        fly->defaultFov = camera->fieldOfView;
        flyCamera->AddComponent<SmoothMouseLook>();

        engine::GameObject* walker = engine::GameObject::Create("Walker");
        walker->transform()->SetPosition(start + Vector3{0.0f, 1.1f, 0.0f});
        walker->transform()->SetEulerAngles({0.0f, yaw, 0.0f});
        auto* controller = walker->AddComponent<engine::CharacterController>();
        controller->radius = 0.4f;
        controller->height = 2.0f;
        engine::GameObject* walkCamera = engine::GameObject::Create("WalkerCamera", walker);
        // The walker's origin is 1.1 above the start and the camera 0.7 above that, so its eyes
        // begin at 1.8, against 1.7 for the flying camera.
        walkCamera->transform()->SetLocalPosition({0.0f, kEyeHeight - 1.0f, 0.0f});
        walkCamera->SetTag("MainCamera");
        walkCamera->AddComponent<engine::Camera>()->backgroundColor = kSkyColor;
        auto* walk = walker->AddComponent<SimplePlayerController>();
        walk->playerCamera = engine::Handle<engine::GameObject>(walkCamera);

        // Both cameras carry the MainCamera tag, so just one of the two rigs may stay active.
        flyRig->SetActive(mode == CaptureMode::Fly);
        walker->SetActive(mode == CaptureMode::Walk);
        engine::Log::Info("Capture camera on " + core::MapSceneNames::GetMapScene(map) + ": " +
                          (mode == CaptureMode::Fly ? "fly" : "walk"));
    });
}

} // namespace match
