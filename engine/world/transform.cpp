/*
 * Derives world position, rotation and scale by walking the parent chain on every read, and turns
 * world values back into parent-relative ones when they are set. Only local values are stored, so
 * moving a parent carries its children along without touching them. Setters end in MarkChanged,
 * whose stamps let version reveal a change anywhere up the chain.
 */
#include "engine/world/transform.h"

#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>

namespace engine {

namespace {
// An axis scaled to nearly 0 cannot be inverted; it yields 0 instead of infinity or NaN.
float SafeDiv(float a, float b) {
    return std::fabs(b) < 1e-12f ? 0.0f : a / b;
}
} // namespace

Transform* Transform::parent() const {
    GameObject* p = gameObject_ != nullptr ? gameObject_->parent() : nullptr;
    return p != nullptr ? p->transform() : nullptr;
}

// A parent's move leaves its children's stamps alone, so the ancestors have to be searched too.
std::uint64_t Transform::version() const {
    std::uint64_t newest = stamp_;
    for (const Transform* p = parent(); p != nullptr; p = p->parent()) {
        newest = std::max(newest, p->stamp_);
    }
    return newest;
}

void Transform::MarkChanged() {
    World* w = gameObject_ != nullptr ? gameObject_->world() : nullptr;
    stamp_ = w != nullptr ? w->NextTransformStamp() : stamp_ + 1;
}

Vector3 Transform::position() const {
    const Transform* p = parent();
    return p != nullptr ? p->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 worldPosition) {
    const Transform* p = parent();
    localPosition_ = p != nullptr ? p->InverseTransformPoint(worldPosition) : worldPosition;
    MarkChanged();
}

Quaternion Transform::rotation() const {
    const Transform* p = parent();
    return p != nullptr ? (p->rotation() * localRotation_).normalized() : localRotation_;
}

void Transform::SetRotation(Quaternion worldRotation) {
    const Transform* p = parent();
    // Takes the parent's turn out: under a parent at 90 degrees yaw, a world yaw of 120 is stored
    // as 30.
    localRotation_ = p != nullptr ? (Quaternion::Inverse(p->rotation()) * worldRotation).normalized()
                                  : worldRotation.normalized();
    MarkChanged();
}

Vector3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p != nullptr ? Vector3::Scale(p->lossyScale(), localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(Vector3 localPoint) const {
    // Scale, then rotate, then move: with scale 2, no rotation and position (10, 0, 0), the point
    // (1, 0, 0) becomes (12, 0, 0) in the parent's space.
    Vector3 scaled = Vector3::Scale(localScale_, localPoint);
    // Most transforms (every UI element) never turn: their points need no rotation at each level.
    const bool turned = localRotation_.x != 0.0f || localRotation_.y != 0.0f || localRotation_.z != 0.0f;
    Vector3 inParent = (turned ? localRotation_ * scaled : scaled) + localPosition_;
    const Transform* p = parent();
    return p != nullptr ? p->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(Vector3 worldPoint) const {
    const Transform* p = parent();
    // The ancestors are undone first, from the root down, then this level in reverse order: (12 -
    // 10) / 2 gives back 1.
    Vector3 inParent = p != nullptr ? p->InverseTransformPoint(worldPoint) : worldPoint;
    Vector3 unrotated = Quaternion::Inverse(localRotation_) * (inParent - localPosition_);
    return {SafeDiv(unrotated.x, localScale_.x), SafeDiv(unrotated.y, localScale_.y),
            SafeDiv(unrotated.z, localScale_.z)};
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
    Vector3 dir = worldTarget - position();
    // A target within about 1e-6 units gives no usable direction, so the rotation is kept.
    if (dir.sqrMagnitude() > 1e-12f) {
        SetRotation(Quaternion::LookRotation(dir, worldUp));
    }
}

} // namespace engine
