/*
 * Turns forces and gravity into velocity, and velocity into motion of the object's transform.
 * Continuous forces gather in accumulated_ until Integrate spends them, while impulses change the
 * velocity at once. Enabling and disabling adds the body to its world's physics system, or removes
 * it, when there is one.
 */
#include "engine/physics/rigidbody.h"

#include "engine/physics/physics_system.h"
#include "engine/world/transform.h"

namespace engine {

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    // A mass of zero or less gives 0, so Force and Impulse then have no effect.
    float inverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    switch (mode) {
    case ForceMode::Force:
        accumulated_ += force * inverseMass;
        break;
    case ForceMode::Acceleration:
        accumulated_ += force;
        break;
    case ForceMode::Impulse:
        velocity += force * inverseMass;
        break;
    case ForceMode::VelocityChange:
        velocity += force;
        break;
    }
}

void Rigidbody::MovePosition(Vector3 position) {
    transform()->SetPosition(position);
}
void Rigidbody::MoveRotation(Quaternion rotation) {
    transform()->SetRotation(rotation);
}
Vector3 Rigidbody::position() const {
    return transform()->position();
}

void Rigidbody::Integrate(Vector3 gravity, float dt) {
    // Forces gathered while kinematic are dropped, so they cannot burst out once the body turns
    // dynamic.
    if (isKinematic) {
        accumulated_ = Vector3::zero();
        return;
    }
    Vector3 acceleration = accumulated_ + (useGravity ? gravity : Vector3::zero());
    accumulated_ = Vector3::zero();
    // Velocity changes before the move uses it: from rest, -9.81 over 0.02 s gives -0.1962, then a
    // move of -0.003924.
    velocity += acceleration * dt;
    if (velocity.sqrMagnitude() > 0.0f) {
        transform()->Translate(velocity * dt);
    }
}

void Rigidbody::EngineOnEnable() {
    if (PhysicsSystem* system = PhysicsSystemOf(*this)) {
        system->Add(this);
    }
}

void Rigidbody::EngineOnDisable() {
    if (PhysicsSystem* system = PhysicsSystemOf(*this)) {
        system->Remove(this);
    }
}

} // namespace engine
