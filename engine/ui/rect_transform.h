#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"

#include <array>
#include <cstddef>
#include <vector>

namespace engine {

class UiComponent;

// The rectangle with these corners.
constexpr Rect RectFromMinMax(float x0, float y0, float x1, float y1) {
    return {x0, y0, x1 - x0, y1 - y0};
}
// The overlap of both (empty when they do not meet).
Rect IntersectRects(const Rect& a, const Rect& b);

// The transform of a UI element: a rectangle placed inside its parent's rectangle. The anchors are
// fractions of the parent's rectangle (equal anchors pin a point, different ones stretch), the pivot
// is the fraction of the own rectangle that the anchored position places, and sizeDelta is the size
// beyond the anchors' span. World coordinates are screen pixels from the bottom-left corner.
//
// The object's Transform stays the source of the element's position for everything else (moving
// an element with Transform::SetPosition works): the anchored position is kept in step with the
// Transform's local position, and when the parent's rectangle changes the local position follows
// at the next canvas update.
class RectTransform final : public Component {
public:
    enum class Axis : std::uint8_t { Horizontal = 0, Vertical = 1 };
    enum class Edge : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 anchoredPosition() const;
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    // Sets the size on one axis keeping the anchors (sizeDelta absorbs the difference).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors to one parent edge, `inset` pixels inside it, with the given size on that axis.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // Fills the parent: anchors 0..1, no size delta, centred.
    void Stretch();

    // The rectangle in local coordinates (relative to the pivot), before scale.
    Rect rect() const;
    // The screen-space bounds of the rectangle (scale and parents applied).
    Rect worldRect() const;
    // Whether the element is turned on the screen (its rectangle is no longer upright); then
    // `corners` gets its rectangle's bottom-left, bottom-right, top-right and top-left corners there.
    bool WorldQuad(std::array<Vector2, 4>& corners) const;
    // Both are kept until the transform's version moves: every setting of a rectangle stamps its
    // transform, so a change of this element or of any above it is seen by one walk of stamps.
    RectTransform* parentRect() const;

    // Writes the anchored position into the Transform's local position for the parent's current
    // rectangle; the canvas calls it for every element before it draws.
    void SyncLocalPosition();
    // Bumped by every change of the rectangle's own settings; the canvas compares it to decide
    // whether anything moved.
    std::uint64_t version() const { return version_; }
    // The toolkit components on this object, recollected when the object's components change.
    const std::vector<Handle<UiComponent>>& uiComponents() const;
    // What the canvas walks need to know of each of uiComponents(), found once per recollection
    // instead of a cast per component per walk.
    enum UiKind : std::uint8_t {
        kOtherUi = 0,
        kGraphicUi = 1,
        kCanvasGroupUi = 2,
        kMaskUi = 4,
        kCanvasUi = 8,
        kLayoutGroupUi = 16,
    };
    // The kinds of uiComponents(), in the same order; valid after a call of uiComponents().
    const std::vector<std::uint8_t>& uiKinds() const { return uiKinds_; }
    // The object's rectangle, or null: GetComponent without a cast per component.
    static RectTransform* Find(const GameObject* object);

protected:
    // Children of an element that gains or loses its rectangle measure against another parent.
    void EngineBeforeAwake() override;
    void EngineAfterDestroy() override;

private:
    friend class UiSystem;
    // What the canvas drew for this element at its last build: the commands [first, first + count)
    // of that build, made from the state with this digest. A build that finds the same digest keeps
    // those commands instead of drawing again.
    struct Drawn {
        std::uint64_t build = 0;
        std::uint64_t digest = 0;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    Drawn drawn_;
    // This element's layout values (its own settings and shown children; its whole subtree) as last
    // hashed, and as of the canvas's last layout (build `layoutBuiltIn_`).
    struct LayoutValues {
        std::uint64_t own = 0;
        std::uint64_t subtree = 0;
    };
    LayoutValues layoutNow_;
    LayoutValues layoutBuilt_;
    std::uint64_t layoutBuiltIn_ = 0;

    // The transform's version, which the measures are kept under, or kNotMeasured to keep none.
    std::uint64_t MeasureStamp() const;
    // rect() for the transform's version `stamp`.
    Rect RectAt(std::uint64_t stamp) const;
    Vector2 AnchorReference() const;
    void AdoptMovedTransform() const;
    void Changed();

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    mutable Vector2 anchoredPosition_{};
    // The local position this element last wrote; a different one means the Transform was moved.
    mutable Vector3 syncedLocal_{};
    mutable bool synced_ = false;
    std::uint64_t version_ = 1;
    static constexpr std::uint64_t kNotMeasured = ~std::uint64_t{0};
    mutable Rect rect_{};
    mutable std::uint64_t rectStamp_ = kNotMeasured;
    mutable Rect worldRect_{};
    mutable std::array<Vector2, 4> worldCorners_{};
    mutable bool worldTurned_ = false;
    mutable std::uint64_t worldRectStamp_ = kNotMeasured;
    mutable std::vector<Handle<UiComponent>> uiCache_;
    mutable std::vector<std::uint8_t> uiKinds_;
    mutable std::size_t uiCacheCount_ = static_cast<std::size_t>(-1);
};

// The element's RectTransform, added when the object has none yet.
RectTransform* RectOf(GameObject* object);

} // namespace engine
