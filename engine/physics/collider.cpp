/*
 * Turns collider fields and the object's transform into the world-space shapes the physics system
 * tests. Enabling a collider registers it with its world's system, which computes the shape then
 * and again after changes, until disabling removes it. Spheres and capsules both become a segment
 * swept by a radius.
 */
#include "engine/physics/collider.h"

#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

float AxisOf(Vector3 v, int axis) {
    return axis == 0 ? v.x : (axis == 2 ? v.z : v.y);
}

} // namespace

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject() != nullptr ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
}

Vector3 Collider::WorldCenter() const {
    return transform()->TransformPoint(center);
}

Vector3 Collider::WorldScale() const {
    Vector3 s = transform()->lossyScale();
    // Mirrored objects have negative scale, which would otherwise give negative box sizes and
    // sphere radii.
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

void Collider::EngineOnEnable() {
    if (PhysicsSystem* system = PhysicsSystemOf(*this)) {
        system->Add(this);
    }
}

void Collider::EngineOnDisable() {
    if (PhysicsSystem* system = PhysicsSystemOf(*this)) {
        system->Remove(this);
    }
}

WorldShape BoxCollider::ComputeShape() const {
    return WorldShape::Box(WorldCenter(), transform()->rotation(), Vector3::Scale(size, WorldScale()) * 0.5f);
}

WorldShape SphereCollider::ComputeShape() const {
    Vector3 s = WorldScale();
    Vector3 c = WorldCenter();
    // The largest axis wins, so the shape stays round: radius 0.5 at scale (1, 3, 2) gives 1.5.
    return WorldShape::Swept(c, c, radius * std::max(s.x, std::max(s.y, s.z)));
}

WorldShape CapsuleCollider::Capsule(Vector3 worldCenter, Quaternion rotation, Vector3 scale, float radius,
                                    float height, int direction) {
    direction = std::clamp(direction, 0, 2);
    float across = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (i != direction) {
            across = std::max(across, AxisOf(scale, i));
        }
    }
    float r = std::fabs(radius) * across;
    float h = std::fabs(height) * AxisOf(scale, direction);
    // The rounded ends take r from each side: height 2 and radius 0.5 at scale 1 leave half = 0.5.
    // Height 0.8 would give -0.1, so it clamps to 0 and the capsule becomes a sphere.
    float half = std::max(0.0f, h * 0.5f - r);
    Vector3 local = direction == 0 ? Vector3::right() : (direction == 2 ? Vector3::forward() : Vector3::up());
    Vector3 axis = rotation * local;
    return WorldShape::Swept(worldCenter - axis * half, worldCenter + axis * half, r);
}

WorldShape CapsuleCollider::ComputeShape() const {
    return Capsule(WorldCenter(), transform()->rotation(), WorldScale(), radius, height, direction);
}

} // namespace engine
