#pragma once

#include "engine/physics/collider.h"

#include <cstdint>

namespace engine {

// Which sides of the controller touched something during the last Move.
enum class CollisionFlags : std::uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool HasFlag(CollisionFlags flags, CollisionFlags flag) {
    return (static_cast<std::uint8_t>(flags) & static_cast<std::uint8_t>(flag)) != 0;
}

// An upright capsule moved by code. Move slides it along the solid colliders that have no body
// (walls, floors), climbs ledges up to `stepOffset` and walkable ground up to `slopeLimit` degrees,
// and treats steeper ground as a wall. Other bodies and controllers do not stop it, triggers never do.
// A disabled controller does not move (logged). It is a collider too: disabling it takes it out of
// the queries and trigger pairs.
class CharacterController : public Collider {
public:
    TrackedField<float> radius = 0.5f;
    TrackedField<float> height = 2.0f;
    float slopeLimit = 45.0f; // degrees
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
    float minMoveDistance = 0.001f;

    CollisionFlags Move(Vector3 motion);
    bool isGrounded() const { return HasFlag(flags_, CollisionFlags::Below); }
    CollisionFlags collisionFlags() const { return flags_; }
    // The displacement of the last Move over the step's time.
    Vector3 velocity() const { return velocity_; }

    WorldShape ComputeShape() const override;

private:
    friend class PhysicsSystem;
    CollisionFlags flags_ = CollisionFlags::None;
    Vector3 velocity_{};
};

} // namespace engine
