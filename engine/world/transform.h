#pragma once

#include "engine/base/math.h"

#include <cstdint>

namespace engine {

class GameObject;

// Position, rotation and scale of one GameObject relative to its parent. World values are composed
// through the parent chain each time they are read (scale is composed per axis).
//
// Every set (and every change of parent) gives the transform a new stamp from its world's counter;
// version() is the newest stamp of the transform and its ancestors, so a reader that remembers it
// (layout, physics) knows whether this transform or anything above it moved since.
class Transform {
public:
    explicit Transform(GameObject* owner) : gameObject_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject* gameObject() const { return gameObject_; }
    // The parent's transform, or null for a root object.
    Transform* parent() const;

    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        MarkChanged();
    }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q.normalized();
        MarkChanged();
    }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        MarkChanged();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

    // The stamp of this transform's own last change.
    std::uint64_t localVersion() const { return stamp_; }
    // The newest stamp of this transform and its ancestors.
    std::uint64_t version() const;
    // Takes a new stamp; derived transforms (the UI's) call it when their own values change.
    void MarkChanged();

    Vector3 position() const;
    void SetPosition(Vector3 worldPosition);
    Quaternion rotation() const;
    void SetRotation(Quaternion worldRotation);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    // World scale as the per-axis product of the chain (exact without rotated non-uniform parents).
    Vector3 lossyScale() const;
    void SetPositionAndRotation(Vector3 worldPosition, Quaternion worldRotation) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
    }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(Vector3 localPoint) const;
    Vector3 InverseTransformPoint(Vector3 worldPoint) const;
    Vector3 TransformDirection(Vector3 localDirection) const { return rotation() * localDirection; }
    Vector3 InverseTransformDirection(Vector3 worldDirection) const {
        return Quaternion::Inverse(rotation()) * worldDirection;
    }
    // Moves by `delta` in world space.
    void Translate(Vector3 delta) { SetPosition(position() + delta); }
    // Rotates by Euler degrees about the local axes.
    void Rotate(Vector3 eulerDegrees) { SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDegrees)); }
    void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up());

private:
    GameObject* gameObject_;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1.0f, 1.0f, 1.0f};
    std::uint64_t stamp_ = 0;
};

} // namespace engine
