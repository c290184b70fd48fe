/*
 * Finds the cameras of the current render system and converts between world, viewport and screen
 * coordinates. The conversions build on each other: the normalised rect becomes pixels, the aspect
 * ratio comes from those pixels, and HalfExtentAt gives half the view's size at a distance for
 * projecting in either direction. Enabling a camera enrols it in its world's render system, whose
 * list the static lookups read.
 */
#include "engine/render/camera.h"

#include "engine/render/render_system.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The render system the static entry points of this file act on.
RenderSystem* CurrentRenderSystem() {
    return RenderSystem::Current();
}
} // namespace

Camera* Camera::main() {
    RenderSystem* system = CurrentRenderSystem();
    if (system == nullptr) {
        return nullptr;
    }
    for (const Handle<Camera>& h : system->cameras()) {
        Camera* c = h.Get();
        if (c != nullptr && c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) {
            return c;
        }
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    if (RenderSystem* system = CurrentRenderSystem()) {
        for (const Handle<Camera>& h : system->cameras()) {
            if (Camera* c = h.Get(); c != nullptr && c->isActiveAndEnabled()) {
                out.push_back(c);
            }
        }
    }
    // The list arrives in creation order, and the stable sort keeps that order among equal depths:
    // depths 1, 0, 0 come out as second, third, first.
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

Rect Camera::pixelRect() const {
    World* w = world();
    // Without a world the screen counts as 1 by 1, so the result equals the normalised rect.
    float width = w != nullptr ? static_cast<float>(w->state().screen.width) : 1.0f;
    float height = w != nullptr ? static_cast<float>(w->state().screen.height) : 1.0f;
    return {rect.x * width, rect.y * height, rect.width * width, rect.height * height};
}

float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

Vector2 Camera::HalfExtentAt(float distance) const {
    // Only a perspective view widens with distance: at 60 degrees and distance 10, half the height
    // is tan(30°) * 10, about 5.77. An orthographic view ignores the distance.
    float halfHeight =
        orthographic ? orthographicSize : std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad) * distance;
    return {halfHeight * aspect(), halfHeight};
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Transform* t = transform();
    Vector3 local = Quaternion::Inverse(t->rotation()) * (world - t->position());
    float z = local.z;
    // A point on the camera's plane has no projection; keep it finite.
    float along = orthographic || std::fabs(z) > 1e-6f ? z : 1e-6f;
    Vector2 half = HalfExtentAt(along);
    // The third value is the true z, not the substitute used for dividing, so callers can tell a
    // point behind the camera by its negative sign. In perspective such a point also has x and y
    // mirrored, since the half extents turn negative.
    return {0.5f + local.x / (2.0f * half.x), 0.5f + local.y / (2.0f * half.y), z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Rect r = pixelRect();
    // An empty viewport has no scale to divide by, so the centre is used.
    float vx = r.width > 0.0f ? (screen.x - r.x) / r.width : 0.5f;
    float vy = r.height > 0.0f ? (screen.y - r.y) / r.height : 0.5f;
    Vector2 half = HalfExtentAt(screen.z);
    Vector3 local{(vx - 0.5f) * 2.0f * half.x, (vy - 0.5f) * 2.0f * half.y, screen.z};
    return transform()->position() + transform()->rotation() * local;
}

Ray Camera::ViewportPointToRay(Vector2 viewport) const {
    const Transform* t = transform();
    Vector2 half = HalfExtentAt(nearClipPlane);
    Vector3 local{(viewport.x - 0.5f) * 2.0f * half.x, (viewport.y - 0.5f) * 2.0f * half.y, nearClipPlane};
    Vector3 origin = t->position() + t->rotation() * local;
    // Perspective rays fan out from the camera's position through the near-plane point;
    // orthographic rays all run parallel to forward.
    Vector3 direction = orthographic ? t->forward() : t->rotation() * local;
    return Ray(origin, direction);
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    Rect r = pixelRect();
    float vx = r.width > 0.0f ? (screen.x - r.x) / r.width : 0.5f;
    float vy = r.height > 0.0f ? (screen.y - r.y) / r.height : 0.5f;
    return ViewportPointToRay({vx, vy});
}

void Camera::EngineOnEnable() {
    RenderSystem::Enroll(this, true);
}
void Camera::EngineOnDisable() {
    RenderSystem::Enroll(this, false);
}

} // namespace engine
