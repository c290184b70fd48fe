/*
 * Builds the controller's upright capsule and hands each move to the physics system of its world.
 */
#include "engine/physics/character_controller.h"

#include "engine/base/log.h"
#include "engine/physics/physics_system.h"
#include "engine/world/transform.h"

namespace engine {

WorldShape CharacterController::ComputeShape() const {
    // A controller stays upright whatever its object's rotation.
    Vector3 s = WorldScale();
    // The centre is scaled but not rotated, unlike WorldCenter(), so tilting the object does not
    // swing the capsule sideways.
    Vector3 c = transform()->position() + Vector3::Scale(center, s);
    return CapsuleCollider::Capsule(c, Quaternion::identity(), s, radius, height, 1);
}

CollisionFlags CharacterController::Move(Vector3 motion) {
    PhysicsSystem* system = PhysicsSystemOf(*this);
    // This path leaves flags_ and velocity_ as the last successful Move set them.
    if (system == nullptr || slot_ < 0) {
        Log::Warning("CharacterController.Move called on inactive controller");
        return CollisionFlags::None;
    }
    return system->MoveController(*this, motion);
}

} // namespace engine
