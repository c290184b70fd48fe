#pragma once

#include "engine/base/tracked_field.h"
#include "engine/physics/geometry.h"
#include "engine/physics/shapes.h"
#include "engine/world/component.h"

namespace engine {

class PhysicsSystem;
class Rigidbody;

// A volume the physics system knows about while the component is active and enabled: queries hit it
// and trigger pairs are found with it. Its layer is its object's layer. A trigger is not solid: the
// character controller passes through it, and it reports enter, stay and exit to the components of
// both objects when it meets a collider of which one side has a rigidbody or a character controller.
// The flag may be switched at any time. Changes of the transform or of the shape fields are picked up
// at the next physics step (and by the next query in a new step or frame, see PhysicsSystem).
class Collider : public Component {
public:
    TrackedField<Vector3> center; // in the object's local space

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger) {
        isTrigger_ = trigger;
        FieldEdits::Note();
    }

    // The rigidbody on this object or its nearest ancestor, or null.
    Rigidbody* attachedRigidbody() const;
    // The world-space box around the volume.
    Bounds bounds() const { return ComputeShape().Aabb(); }
    // The nearest point of the volume to `point` (the point itself when inside).
    Vector3 ClosestPoint(Vector3 point) const { return ShapeClosestPoint(ComputeShape(), point); }

    // The volume in world space from the transform as it is now.
    virtual WorldShape ComputeShape() const = 0;

protected:
    Vector3 WorldCenter() const;
    // Per-axis absolute world scale.
    Vector3 WorldScale() const;

private:
    friend class PhysicsSystem;
    friend class CharacterController;
    void EngineOnEnable() override;
    void EngineOnDisable() override;

    bool isTrigger_ = false;
    int slot_ = -1; // the system's entry while registered
};

class BoxCollider : public Collider {
public:
    TrackedField<Vector3> size{Vector3{1.0f, 1.0f, 1.0f}};
    WorldShape ComputeShape() const override;
};

class SphereCollider : public Collider {
public:
    TrackedField<float> radius = 0.5f;
    WorldShape ComputeShape() const override;
};

// A capsule along one local axis (0 x, 1 y, 2 z); the height includes both rounded ends.
class CapsuleCollider : public Collider {
public:
    TrackedField<float> radius = 0.5f;
    TrackedField<float> height = 2.0f;
    TrackedField<int> direction = 1;
    WorldShape ComputeShape() const override;
    // The upright capsule shape shared with the character controller.
    static WorldShape Capsule(Vector3 worldCenter, Quaternion rotation, Vector3 scale, float radius,
                              float height, int direction);
};

} // namespace engine
