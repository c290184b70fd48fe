/*
 * Turns anchors, pivot, size delta and anchored position into a local rectangle, a local position
 * for the Transform, and bounds on the screen. Setters first take in any outside move of the
 * Transform, then store the new value and finish in Changed(), which bumps the version, marks the
 * Transform changed and writes the local position. Measuring runs the other way: worldRect() needs
 * the local rectangle, which in turn asks the parent for its size. Results are kept under the
 * Transform's version, so a changed stamp is what makes them stale. The list of UI components is
 * cached separately and checked against the object's component list.
 */
#include "engine/ui/rect_transform.h"

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui_component.h"
#include "engine/world/game_object.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace engine {

// Rectangles that merely touch count as not meeting: spans 0..10 and 10..20 give x0 = x1 = 10, so
// the result has zero width and height instead of a negative size.
Rect IntersectRects(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin());
    const float y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax());
    const float y1 = std::min(a.yMax(), b.yMax());
    return x1 > x0 && y1 > y0 ? RectFromMinMax(x0, y0, x1, y1) : Rect{x0, y0, 0.0f, 0.0f};
}

namespace {

// The kinds are bits, so a component matching several of these classes carries several; one
// matching none stays kOtherUi.
std::uint8_t KindOf(const UiComponent* ui) {
    std::uint8_t kind = RectTransform::kOtherUi;
    if (dynamic_cast<const Graphic*>(ui) != nullptr) {
        kind |= RectTransform::kGraphicUi;
    }
    if (dynamic_cast<const CanvasGroup*>(ui) != nullptr) {
        kind |= RectTransform::kCanvasGroupUi;
    }
    if (dynamic_cast<const RectMask2D*>(ui) != nullptr) {
        kind |= RectTransform::kMaskUi;
    }
    if (dynamic_cast<const Canvas*>(ui) != nullptr) {
        kind |= RectTransform::kCanvasUi;
    }
    if (dynamic_cast<const LayoutGroup*>(ui) != nullptr) {
        kind |= RectTransform::kLayoutGroupUi;
    }
    return kind;
}

} // namespace

// A rectangle that is no longer alive is not found, so such an object gets a new one.
RectTransform* RectOf(GameObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    if (auto* rect = RectTransform::Find(object)) {
        return rect;
    }
    return object->AddComponent<RectTransform>();
}

const std::vector<Handle<UiComponent>>& RectTransform::uiComponents() const {
    const auto& all = gameObject()->components();
    // The count covers every component, not just UI ones, because it is compared with the whole
    // list. Its initial value of -1 forces the first collection.
    bool stale = all.size() != uiCacheCount_;
    for (std::size_t i = 0; !stale && i < uiCache_.size(); ++i) {
        // A dead handle also makes the cache stale, which catches a UI component that died while
        // the list kept its length.
        stale = !uiCache_[i];
    }
    if (stale) {
        uiCache_.clear();
        uiKinds_.clear();
        for (const auto& c : all) {
            if (c->IsAlive()) {
                if (auto* ui = dynamic_cast<UiComponent*>(c.get())) {
                    uiCache_.emplace_back(ui);
                    // Pushed in step with uiCache_, so that one index fits both lists.
                    uiKinds_.push_back(KindOf(ui));
                }
            }
        }
        uiCacheCount_ = all.size();
    }
    return uiCache_;
}

RectTransform* RectTransform::Find(const GameObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    // The class is final: its exact type is the only match. Within one program the type's identity
    // is one object, so a comparison of addresses finds it; names are compared only when that fails.
    const std::type_info& wanted = typeid(RectTransform);
    for (const auto& c : object->components()) {
        Component* component = c.get();
        if (component->IsAlive() && &typeid(*component) == &wanted) {
            return static_cast<RectTransform*>(component);
        }
    }
    for (const auto& c : object->components()) {
        Component* component = c.get();
        if (component->IsAlive() && typeid(*component) == wanted) {
            return static_cast<RectTransform*>(component);
        }
    }
    return nullptr;
}

// Looks at the direct parent and no further. A plain object in between ends the chain, and the
// element then measures against a parent of zero size.
RectTransform* RectTransform::parentRect() const {
    GameObject* parent = gameObject() != nullptr ? gameObject()->parent() : nullptr;
    return Find(parent);
}

// No setting changes here, so version_ stays; marking the Transform is enough to make rectangles
// measured against the former parent size stale.
void RectTransform::EngineBeforeAwake() {
    if (Transform* t = transform()) {
        t->MarkChanged();
    }
}

void RectTransform::EngineAfterDestroy() {
    if (Transform* t = transform()) {
        t->MarkChanged();
    }
}

std::uint64_t RectTransform::MeasureStamp() const {
    const Transform* t = transform();
    // Only stamps from a world's counter grow past every earlier one along a chain of parents.
    const bool counted = t != nullptr && gameObject() != nullptr && gameObject()->world() != nullptr;
    return counted ? t->version() : kNotMeasured;
}

Rect RectTransform::rect() const {
    return RectAt(MeasureStamp());
}

Rect RectTransform::RectAt(std::uint64_t stamp) const {
    // kNotMeasured is also the initial rectStamp_, so it must be ruled out first or an unmeasured
    // rectangle would pass as cached.
    if (stamp != kNotMeasured && stamp == rectStamp_) {
        return rect_;
    }
    Vector2 parentSize{};
    if (const RectTransform* parent = parentRect()) {
        Rect pr = parent->rect();
        parentSize = {pr.width, pr.height};
    }
    // With anchors 0..1, a parent 200 wide and a size delta of -20, the width is 180; a pivot of
    // 0.5 then puts the left edge at -90.
    const float w = (anchorMax_.x - anchorMin_.x) * parentSize.x + sizeDelta_.x;
    const float h = (anchorMax_.y - anchorMin_.y) * parentSize.y + sizeDelta_.y;
    rect_ = {-pivot_.x * w, -pivot_.y * h, w, h};
    rectStamp_ = stamp;
    return rect_;
}

Vector2 RectTransform::AnchorReference() const {
    const RectTransform* parent = parentRect();
    if (parent == nullptr) {
        return {};
    }
    const Rect pr = parent->rect();
    const float ax = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
    const float ay = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
    return {pr.x + pr.width * ax, pr.y + pr.height * ay};
}

// Must run before anchors or pivot change, since an outside move is converted with the reference
// they define. If the reference is 100 and the Transform was moved to 70, the anchored position
// becomes -30.
void RectTransform::AdoptMovedTransform() const {
    const Transform* t = transform();
    if (t == nullptr) {
        return;
    }
    const Vector3 local = t->localPosition();
    if (synced_ && local == syncedLocal_) {
        return;
    }
    // Before the first sync, a local position of zero means nobody has placed the Transform, so
    // the stored anchored position is kept.
    if (synced_ || local != Vector3::zero()) {
        const Vector2 ref = AnchorReference();
        anchoredPosition_ = {local.x - ref.x, local.y - ref.y};
    }
    syncedLocal_ = local;
    synced_ = true;
}

Vector2 RectTransform::anchoredPosition() const {
    AdoptMovedTransform();
    return anchoredPosition_;
}

void RectTransform::SyncLocalPosition() {
    AdoptMovedTransform();
    Transform* t = transform();
    if (t == nullptr) {
        return;
    }
    const Vector2 ref = AnchorReference();
    // The z of the Transform is carried over, as the rectangle has no say in depth.
    const Vector3 local{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, t->localPosition().z};
    if (local != t->localPosition()) {
        t->SetLocalPosition(local);
    }
    // Remembering the written value keeps the next AdoptMovedTransform() from taking it for an
    // outside move.
    syncedLocal_ = local;
    synced_ = true;
}

// Callers must have run AdoptMovedTransform() before storing new values; otherwise the sync below
// could overwrite a new anchored position with one derived from the old local position. The
// explicit mark matters for a size change, which leaves the local position as it was.
void RectTransform::Changed() {
    ++version_;
    if (Transform* t = transform()) {
        t->MarkChanged(); // what is measured from this rectangle, here and below, is measured again
    }
    SyncLocalPosition();
}

void RectTransform::SetAnchorMin(Vector2 v) {
    SetAnchors(v, anchorMax_);
}
void RectTransform::SetAnchorMax(Vector2 v) {
    SetAnchors(anchorMin_, v);
}
// Size delta and anchored position are kept, so the element may resize: with a delta of 100 in a
// parent 200 wide, going from anchors 0.5..0.5 to 0..1 widens it from 100 to 300.
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    AdoptMovedTransform();
    if (min == anchorMin_ && max == anchorMax_) {
        return;
    }
    anchorMin_ = min;
    anchorMax_ = max;
    Changed();
}
void RectTransform::SetPivot(Vector2 v) {
    AdoptMovedTransform();
    if (v == pivot_) {
        return;
    }
    pivot_ = v;
    Changed();
}
void RectTransform::SetSizeDelta(Vector2 v) {
    AdoptMovedTransform();
    if (v == sizeDelta_) {
        return;
    }
    sizeDelta_ = v;
    Changed();
}
void RectTransform::SetAnchoredPosition(Vector2 v) {
    // Adopting first makes the comparison use the real position. An element at 0 that was moved to
    // 30 through its Transform would otherwise ignore a request to return to 0.
    AdoptMovedTransform();
    if (v == anchoredPosition_) {
        return;
    }
    anchoredPosition_ = v;
    Changed();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Vector2 parentSize{};
    if (const RectTransform* parent = parentRect()) {
        parentSize = Vector2{parent->rect().width, parent->rect().height};
    }
    Vector2 delta = sizeDelta_;
    if (axis == Axis::Horizontal) {
        // Inverts the width formula of RectAt(): for a size of 150 with anchors 0..1 in a parent
        // 200 wide, the delta is -50. A later resize of the parent still changes a stretched
        // element.
        delta.x = size - (anchorMax_.x - anchorMin_.x) * parentSize.x;
    } else {
        delta.y = size - (anchorMax_.y - anchorMin_.y) * parentSize.y;
    }
    SetSizeDelta(delta);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    AdoptMovedTransform();
    const bool horizontal = edge == Edge::Left || edge == Edge::Right;
    // Right and top are the far edges because y grows upwards; there the inset counts in the
    // negative direction.
    const bool far = edge == Edge::Right || edge == Edge::Top;
    const float anchor = far ? 1.0f : 0.0f;
    Vector2 position = anchoredPosition_;
    Vector2 min = anchorMin_;
    Vector2 max = anchorMax_;
    Vector2 delta = sizeDelta_;
    if (horizontal) {
        min.x = max.x = anchor;
        delta.x = size;
        // For the right edge with inset 10, size 100 and pivot 0.5, the position is -60, which
        // leaves the element's right side 10 inside the parent's.
        position.x = far ? -inset - size * (1.0f - pivot_.x) : inset + size * pivot_.x;
    } else {
        min.y = max.y = anchor;
        delta.y = size;
        position.y = far ? -inset - size * (1.0f - pivot_.y) : inset + size * pivot_.y;
    }
    if (min == anchorMin_ && max == anchorMax_ && delta == sizeDelta_ && position == anchoredPosition_) {
        return;
    }
    anchorMin_ = min;
    anchorMax_ = max;
    sizeDelta_ = delta;
    anchoredPosition_ = position;
    Changed();
}

void RectTransform::Stretch() {
    AdoptMovedTransform();
    if (anchorMin_ == Vector2{0.0f, 0.0f} && anchorMax_ == Vector2{1.0f, 1.0f} && sizeDelta_ == Vector2{} &&
        anchoredPosition_ == Vector2{}) {
        return;
    }
    anchorMin_ = {0.0f, 0.0f};
    anchorMax_ = {1.0f, 1.0f};
    sizeDelta_ = {};
    anchoredPosition_ = {};
    Changed();
}

Rect RectTransform::worldRect() const {
    const Transform* t = transform();
    if (t == nullptr) {
        return rect();
    }
    const std::uint64_t stamp = MeasureStamp();
    if (stamp != kNotMeasured && stamp == worldRectStamp_) {
        return worldRect_;
    }
    // Reuses the stamp already read, so both cached rectangles belong to the same version.
    const Rect r = RectAt(stamp);
    const Vector3 corners[4] = {
        t->TransformPoint({r.xMin(), r.yMin(), 0.0f}), t->TransformPoint({r.xMax(), r.yMin(), 0.0f}),
        t->TransformPoint({r.xMin(), r.yMax(), 0.0f}), t->TransformPoint({r.xMax(), r.yMax(), 0.0f})};
    float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    // The bounds enclose the turned shape: a square of side 100 turned by 45 degrees gets bounds
    // about 141 wide.
    for (const Vector3& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    worldRect_ = RectFromMinMax(x0, y0, x1, y1);
    // Corner order: bottom-left, bottom-right, top-right, top-left of the own rectangle.
    worldCorners_ = {Vector2{corners[0].x, corners[0].y}, Vector2{corners[1].x, corners[1].y},
                     Vector2{corners[3].x, corners[3].y}, Vector2{corners[2].x, corners[2].y}};
    // Upright when the bottom edge is level and the left edge plumb (a pixel's thousandth allowed).
    constexpr float kUpright = 1e-3f;
    // A half turn still counts as upright, since its edges stay level and plumb and the bounds
    // describe it fully; a quarter turn does not.
    worldTurned_ = std::fabs(corners[0].y - corners[1].y) > kUpright ||
                   std::fabs(corners[0].x - corners[2].x) > kUpright;
    worldRectStamp_ = stamp;
    return worldRect_;
}

bool RectTransform::WorldQuad(std::array<Vector2, 4>& corners) const {
    if (transform() == nullptr) {
        return false;
    }
    // Called for its effect: it refreshes worldTurned_ and worldCorners_ when they are stale. For
    // an upright element the caller's corners stay untouched.
    worldRect();
    if (worldTurned_) {
        corners = worldCorners_;
    }
    return worldTurned_;
}

} // namespace engine
