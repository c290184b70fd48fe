#pragma once

#include "engine/physics/physics_system.h"
#include "engine/world/component.h"

namespace engine {

class Camera;

// The ray from `camera` through a screen point into the 3D colliders that the camera sees (its
// culling mask and `mask`), triggers included, between its near and far planes. False when the
// point lies outside the camera's viewport or nothing is hit.
bool RaycastFromScreen(const Camera& camera, Vector2 screenPoint, RaycastHit* hit,
                       LayerMask mask = LayerMask::Everything());

// Put beside a camera, it lets the UI's event system point at 3D colliders (drag and drop in the
// world). A disabled raycaster, or one without an active and enabled camera, hits nothing.
class PhysicsRaycaster : public Component {
public:
    LayerMask eventMask = LayerMask::Everything();

    bool Raycast(Vector2 screenPoint, RaycastHit* hit) const;
};

} // namespace engine
