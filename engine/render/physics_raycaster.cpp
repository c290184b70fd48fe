/*
 * Turns a screen point into a ray through a camera and tests it against colliders that both the
 * camera's culling mask and the caller's mask allow. The component form first checks that it and
 * the camera beside it are active.
 */
#include "engine/render/physics_raycaster.h"

#include "engine/render/camera.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

namespace engine {

bool RaycastFromScreen(const Camera& camera, Vector2 screenPoint, RaycastHit* hit, LayerMask mask) {
    World* w = camera.world();
    PhysicsSystem* physics = w != nullptr ? w->Get<PhysicsSystem>() : nullptr;
    if (physics == nullptr) {
        return false;
    }
    Rect viewport = camera.pixelRect();
    if (!viewport.Contains(screenPoint)) {
        return false;
    }
    Ray ray = camera.ScreenPointToRay(screenPoint);
    // The ray starts on the near plane; the far plane lies along the view axis.
    float cosine = Vector3::Dot(ray.direction, camera.transform()->forward());
    // A slanted ray must run further to reach the far plane: with planes at 0.3 and 1000 and a
    // cosine of 0.5, the length is 1999.4.
    float length = cosine > 1e-6f ? (camera.farClipPlane - camera.nearClipPlane) / cosine : 0.0f;
    return physics->Raycast(ray, hit, length, mask & camera.cullingMask, QueryTriggers::Collide);
}

bool PhysicsRaycaster::Raycast(Vector2 screenPoint, RaycastHit* hit) const {
    const Camera* camera = GetComponent<Camera>();
    if (!isActiveAndEnabled() || camera == nullptr || !camera->isActiveAndEnabled()) {
        return false;
    }
    return RaycastFromScreen(*camera, screenPoint, hit, eventMask);
}

} // namespace engine
