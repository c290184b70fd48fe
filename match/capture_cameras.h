#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/platform/input_devices.h"
#include "engine/world/component.h"

#include <deque>
#include <memory>
#include <string_view>

namespace engine {
class Camera;
class CharacterController;
class GameObject;
class Transform;
} // namespace engine

// Camera controllers for recording footage of a map outside any match. They read the keyboard and
// the mouse directly, not the game's input routing, and talk to nothing else. Speeds are per frame
// where the controller moves per frame, as the recordings were made with.
namespace match {

// Where the capture controllers read the keys and axes from; the engine's input by default, a table
// in tests.
class CaptureInput {
public:
    virtual ~CaptureInput() = default;
    virtual float GetAxis(std::string_view axis) const;
    virtual bool GetKey(engine::Key key) const;
    virtual bool GetKeyDown(engine::Key key) const;

    static std::shared_ptr<CaptureInput> Engine();
};

// A walking first-person controller on an object with a character controller: WASD and the mouse,
// Left Shift runs; gravity pulls while in the air (rebuilt every frame, it does not build up).
class SimplePlayerController : public engine::Component {
public:
    engine::Handle<engine::GameObject> playerCamera;
    float walkingSpeed = 1.15f;
    float runningSpeed = 4.0f;
    float lookSpeed = 2.0f;
    float lookXLimit = 60.0f;
    float gravity = 150.0f;
    bool canMove = true;
    std::shared_ptr<CaptureInput> input = CaptureInput::Engine();

    void Start() override;
    void Update() override;

    engine::Vector3 moveDirection() const { return moveDirection_; }
    float rotationX() const { return rotationX_; }

private:
    engine::CharacterController* characterController_ = nullptr;
    engine::Vector3 moveDirection_{};
    float rotationX_ = 0.0f;
};

// A free-flying camera: the axes move it along its own view, Left Shift / Left Alt pick the fast and
// third speeds, space and Left Control rise and sink; e/q and z/x turn the rig, v/b zoom, t resets
// the rig's angles and n the field of view.
class Flythrough : public engine::Component {
public:
    engine::Handle<engine::GameObject> rig;
    engine::Handle<engine::Camera> cam;
    engine::Vector3 resetAngles{};
    float defaultFov = 60.0f;
    float normalSpeed = 0.07f;
    float fastSpeed = 0.3f;
    float thirdSpeed = 2.0f;
    float speed = 0.07f;
    std::shared_ptr<CaptureInput> input = CaptureInput::Engine();

    void Start() override;
    void Update() override;

    engine::Quaternion savedRotation() const { return savedRotation_; }

private:
    engine::Quaternion savedRotation_{};
};

// A mouse-look that averages the accumulated angles of the last frames, so the view glides to a stop.
class SmoothMouseLook : public engine::Component {
public:
    enum class RotationAxes : std::uint8_t { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

    RotationAxes axes = RotationAxes::MouseXAndY;
    float sensitivityX = 15.0f;
    float sensitivityY = 15.0f;
    float minimumX = -360.0f;
    float maximumX = 360.0f;
    float minimumY = -60.0f;
    float maximumY = 60.0f;
    int frameCounter = 20;
    std::shared_ptr<CaptureInput> input = CaptureInput::Engine();

    void Start() override;
    void Update() override;

    // The angle modulo 360 (keeping its sign), clamped to min..max.
    static float ClampAngle(float angle, float min, float max);
    float rotAverageX() const { return rotAverageX_; }
    float rotAverageY() const { return rotAverageY_; }

private:
    float rotationX_ = 0.0f;
    float rotationY_ = 0.0f;
    std::deque<float> rotArrayX_;
    std::deque<float> rotArrayY_;
    float rotAverageX_ = 0.0f;
    float rotAverageY_ = 0.0f;
    engine::Quaternion originalRotation_{};
};

enum class CaptureMode : std::uint8_t { Fly, Walk };

// The scene that sits beside a map scene loaded alone: the flying rig (Flythrough on the camera,
// SmoothMouseLook beside it) and the walker (SimplePlayerController with its camera), of which the
// mode's one is active. Both start above the map's first prisoner start.
inline constexpr const char* kCaptureScene = "Capture";
void RegisterCaptureScene(core::MapId map, CaptureMode mode);

} // namespace match
