#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/tween/ease.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"
#include "engine/world/singleton.h"

#include <array>
#include <cstdint>
#include <functional>

namespace engine {
class Camera;
class GameObject;
class PhysicsRaycaster;
} // namespace engine

namespace match {

enum class CameraMode : std::uint8_t { ThirdPersonPlayer = 0, FirstPersonPlayer = 1, EscapedPlayer = 2 };

class PlayerCameraLogic;
class EscapedPlayerCameraLogic;
class FPPCameraLogic;

// The match camera and the three logics that drive it; exactly one logic runs at a time.
class CameraManager : public engine::Singleton<CameraManager> {
public:
    PlayerCameraLogic* playerCameraLogic = nullptr;
    EscapedPlayerCameraLogic* escapedPlayerCameraLogic = nullptr;
    FPPCameraLogic* fppCameraLogic = nullptr;
    engine::Camera* cameraComp = nullptr;
    engine::Camera* ignorePostProcessingCamera = nullptr;
    engine::PhysicsRaycaster* physicsRaycaster = nullptr;

    // The local avatar's root and its visuals, set when the avatar is set up; empty before.
    engine::Handle<engine::GameObject> localPlayer;
    engine::Handle<engine::GameObject> localPlayerVisuals;

    void OnGameLoaded();
    void SetCameraType(CameraMode mode);
    // The camera's far clip plane, or 0 without a camera.
    float FarClipPlane() const;
    void SetFarClipPlane(float distance);
};

// The player's choice of first-person view.
class PrespectiveManager : public engine::Singleton<PrespectiveManager> {
public:
    bool useFirstPerson = false;

    void OnFinishedLoading();
};

// Third-person follow camera, with a shake that the lobby turns on.
class PlayerCameraLogic : public engine::Component {
public:
    engine::Vector3 positionOffset{0.0f, 14.0f, -10.0f};
    engine::Vector3 cameraRotation{55.0f, 0.0f, 0.0f};
    engine::Handle<engine::GameObject> overrideTarget;
    bool shake = false;
    float shakeAmount = 2.0f;
    float shakeTargetChangeInterval = 0.016f;
    float shakeSpeed = 1.0f;
    engine::Vector3 shakeOffset{};
    engine::Vector3 shakeTarget{};

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void SetPositionToTarget();

private:
    engine::Routine ShakeRoutine();
    engine::GameObject* Target() const;

    engine::RoutineHandle shakeRoutine_;
};

// First-person camera: it sits at the avatar's eyes, turns with the look input and turns the avatar.
class FPPCameraLogic : public engine::Singleton<FPPCameraLogic> {
public:
    float cameraHeight = 1.6f;
    float cameraRotationMult = 1.0f;
    float savedFarClipPlane = 0.0f;

    void LateUpdate() override;
    void Enable();
    void Disable();
    void Rotate(float x, float y);
};

// Overhead camera of an escaped prisoner, who drops packages from above; it pans and zooms inside
// the current map's box.
class EscapedPlayerCameraLogic : public engine::Component {
public:
    struct PositionRange {
        engine::Vector3 minPosition{};
        engine::Vector3 maxPosition{};
    };
    struct MapPositions {
        engine::Vector3 startPosition{};
        PositionRange range;
    };
    static constexpr float kFarClipPlane = 200.0f;

    // By map id - 1.
    std::array<MapPositions, 3> mapsPositionRange{};
    engine::Vector3 staticRotation{60.0f, 0.0f, 0.0f};
    engine::Ease rotationInterpolationCurve = engine::Ease::Linear;
    float minRotation = 45.0f;
    float maxRotation = 85.0f;
    float dropPackagePositionOffset = 5.0f;
    float interpolationSpeed = 1.0f;
    float xzInputSpeedPC = 1.0f;
    float xzInputSpeedMobile = 1.0f;
    float yInputSpeedPC = 1.0f;
    float yInputSpeedMobile = 1.0f;
    MapPositions currentMapPositions{};
    engine::Vector3 targetPosition{};
    // The package drop window's `OnCameraMovement`: called on every frame the camera pans.
    std::function<void()> onCameraMovement;

    void OnEnable() override;
    void LateUpdate() override;
    void SetCameraOnDropPoint(int dropPointIndex);
};

// Keeps the sound listener on the local player.
class AudioListenerLogic : public engine::Component {
public:
    engine::Handle<engine::GameObject> mainCamera;

    void Start() override;
    void LateUpdate() override;
};

// What a match camera shows where nothing is drawn: the sky.
inline constexpr engine::Color kSkyColor{0.45f, 0.62f, 0.85f, 1.0f};

// The match's camera rig: the main and the overlay camera, the pointer raycaster, the three logics
// with their manager, the view choice and the sound listener. Overhead ranges come from the maps.
CameraManager* BuildMatchCameras();

} // namespace match
