#pragma once

#include "engine/base/math.h"
#include "engine/world/component.h"

namespace engine {

class PhysicsSystem;

enum class ForceMode : unsigned char {
    Force = 0,          // mass-scaled, over the step
    Acceleration = 1,   // over the step, mass ignored
    Impulse = 2,        // mass-scaled, at once
    VelocityChange = 3, // at once, mass ignored
};

// A body that moves its object. A kinematic body is moved only by code (MovePosition, the transform)
// and never by the physics step; a dynamic one moves by its velocity, which gravity (when used) and
// the forces added change on every physics step. There is no collision response: a body passes
// through other colliders. Its colliders take part in trigger pairs.
class Rigidbody : public Component {
public:
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1.0f;
    Vector3 velocity{};

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);
    Vector3 position() const;

private:
    friend class PhysicsSystem;
    void EngineOnEnable() override;
    void EngineOnDisable() override;
    void Integrate(Vector3 gravity, float dt);

    Vector3 accumulated_{}; // acceleration to apply over the next step
    bool registered_ = false;
};

} // namespace engine
