#pragma once

#include "engine/base/math.h"
#include "engine/physics/geometry.h"
#include "engine/platform/frame_record.h"
#include "engine/world/component.h"

#include <string>
#include <vector>

namespace engine {

// A view into the world from its object's transform, looking along the object's forward (+z) with
// its up (+y). Screen points are pixels with the origin at the bottom-left corner and, as the third
// value, the distance in front of the camera along its forward axis. The viewport `rect` is the
// normalised part of the screen it draws to. The rendering system records every active and enabled
// camera each frame; nothing is drawn headless.
class Camera : public Component {
public:
    bool orthographic = false;
    float fieldOfView = 60.0f;     // vertical, degrees
    float orthographicSize = 5.0f; // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f; // cameras draw in increasing depth
    LayerMask cullingMask = LayerMask::Everything();
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    std::string targetTexture; // empty: the screen
    Color backgroundColor = Color::black();
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    // Off for a camera whose layers must not take the screen effects of the cameras below it.
    bool renderPostProcessing = true;

    // The first active and enabled camera tagged "MainCamera", in creation order, or null.
    static Camera* main();
    // Every active and enabled camera by depth, then creation.
    static std::vector<Camera*> allCameras();

    Rect pixelRect() const;
    float aspect() const;

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The world point at the screen point's third value in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Ray ViewportPointToRay(Vector2 viewport) const;
    // The ray from the near plane through the screen point.
    Ray ScreenPointToRay(Vector2 screen) const;
    Ray ScreenPointToRay(Vector3 screen) const { return ScreenPointToRay(Vector2{screen.x, screen.y}); }

private:
    void EngineOnEnable() override;
    void EngineOnDisable() override;
    Vector2 HalfExtentAt(float distance) const;
};

} // namespace engine
