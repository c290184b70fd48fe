/*
 * Scrolls by moving the content's anchored position and derives the scroll position back from the
 * two world rectangles, so no separate scroll offset is stored. Drags and the wheel go through
 * MoveContent, which shifts the content and then clamps it; the setters go through SetNormalized,
 * which places it directly. Both compare the resulting position with lastNormalized_ before
 * raising onValueChanged, so a position already reported is not reported twice in a row.
 * LateUpdate clamps again when no drag is running, which catches changes in the size of the
 * content or view.
 */
#include "engine/ui/scroll_rect.h"

#include "engine/world/game_object.h"

#include <cmath>

namespace engine {

Rect ScrollRect::ViewBounds() const {
    RectTransform* view = viewport ? viewport.Get() : rectTransform();
    view->SyncLocalPosition();
    return view->worldRect();
}

// Dereferences `content` unchecked; callers test the handle first.
Rect ScrollRect::ContentBounds() const {
    content->SyncLocalPosition();
    return content->worldRect();
}

// Share of the hidden length that lies before the view's left or bottom edge. A view from 0 to 100
// over content from -50 to 250 hides 200, giving 50 / 200 = 0.25.
float ScrollRect::Normalized(int axis) const {
    if (!content) {
        return 0.0f;
    }
    const Rect view = ViewBounds();
    const Rect bounds = ContentBounds();
    const float viewMin = axis == 0 ? view.xMin() : view.yMin();
    const float contentMin = axis == 0 ? bounds.xMin() : bounds.yMin();
    const float hidden = axis == 0 ? bounds.width - view.width : bounds.height - view.height;
    // With nothing hidden the division would be by zero or negative, so the answer is just 0 or 1,
    // depending on whether the content starts before the view.
    if (hidden <= 0.001f) {
        return viewMin > contentMin + 0.001f ? 1.0f : 0.0f;
    }
    return (viewMin - contentMin) / hidden;
}

float ScrollRect::horizontalNormalizedPosition() const {
    return Normalized(0);
}

float ScrollRect::verticalNormalizedPosition() const {
    return Normalized(1);
}

// Inverse of Normalized: finds where the content's low edge has to be and moves it by the
// difference. The value is not limited to 0..1 here, and a disabled axis is moved too.
void ScrollRect::SetNormalized(int axis, float value) {
    if (!content) {
        return;
    }
    const Rect view = ViewBounds();
    const Rect bounds = ContentBounds();
    const float hidden = std::max(0.0f, axis == 0 ? bounds.width - view.width : bounds.height - view.height);
    float offset = 0.0f;
    if (axis == 0) {
        offset = (view.xMin() - value * hidden) - bounds.xMin();
    } else if (hidden > 0.0f) {
        offset = (view.yMin() - value * hidden) - bounds.yMin();
    } else {
        offset = view.yMax() - bounds.yMax(); // too short to scroll: keep its top at the top
    }
    if (std::fabs(offset) < 0.001f) {
        return;
    }
    // The offset was measured between world rectangles, so it is divided by the world scale: 50 at
    // scale 2 moves the anchored position by 25. At zero scale the content stays put.
    const Vector3 scale = content->transform()->lossyScale();
    Vector2 position = content->anchoredPosition();
    if (axis == 0) {
        position.x += scale.x != 0.0f ? offset / scale.x : 0.0f;
    } else {
        position.y += scale.y != 0.0f ? offset / scale.y : 0.0f;
    }
    content->SetAnchoredPosition(position);
    const Vector2 now = normalizedPosition();
    if (now != lastNormalized_) {
        lastNormalized_ = now;
        onValueChanged.Invoke(now);
    }
}

// Each axis may raise its own event, so a listener can first see the new x with the old y.
void ScrollRect::SetNormalizedPosition(Vector2 position) {
    SetNormalized(0, position.x);
    SetNormalized(1, position.y);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) {
    SetNormalized(0, value);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
    SetNormalized(1, value);
}

void ScrollRect::Clamp() {
    if (!content) {
        return;
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) {
            continue;
        }
        const float n = Normalized(axis);
        const float clamped = Mathf::Clamp01(n);
        const Rect view = ViewBounds();
        const Rect bounds = ContentBounds();
        // Short content is pinned to the left or top edge, whatever its current position.
        // Repeating this every frame costs no movement, because SetNormalized ignores offsets
        // under 0.001.
        const bool tooShort = axis == 0 ? bounds.width <= view.width : bounds.height <= view.height;
        if (tooShort) {
            SetNormalized(axis, axis == 0 ? 0.0f : 1.0f);
        } else if (clamped != n) {
            SetNormalized(axis, clamped);
        }
    }
}

void ScrollRect::MoveContent(Vector2 offset) {
    if (!horizontal) {
        offset.x = 0.0f;
    }
    if (!vertical) {
        offset.y = 0.0f;
    }
    content->SetAnchoredPosition(content->anchoredPosition() + offset);
    Clamp();
    // Clamp may already have reported this position through SetNormalized; the comparison then
    // prevents a second event.
    const Vector2 now = normalizedPosition();
    if (now != lastNormalized_) {
        lastNormalized_ = now;
        onValueChanged.Invoke(now);
    }
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
    if (data.button != MouseButton::Left || !content) {
        return;
    }
    dragging_ = true;
    dragStartPointer_ = data.position;
    dragStartContent_ = content->anchoredPosition();
}

void ScrollRect::OnDrag(PointerEventData& data) {
    if (!dragging_ || !content) {
        return;
    }
    // Measured from the start of the drag, not from the last event. Pointer travel beyond an edge
    // is therefore not lost: the content moves again only once the pointer has come back by that
    // much.
    const Vector2 target = dragStartContent_ + (data.position - dragStartPointer_);
    MoveContent(target - content->anchoredPosition());
}

void ScrollRect::OnEndDrag(PointerEventData& /*data*/) {
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& data) {
    if (!content) {
        return;
    }
    Vector2 delta = data.scrollDelta;
    // A list that scrolls only vertically also accepts a sideways wheel, but only when there is no
    // vertical movement.
    if (vertical && !horizontal) {
        delta = {0.0f, delta.y != 0.0f ? delta.y : delta.x};
    }
    // Wheel up shows what is above: the content moves down.
    MoveContent({delta.x * scrollSensitivity, -delta.y * scrollSensitivity});
}

void ScrollRect::LateUpdate() {
    if (!dragging_) {
        Clamp();
    }
}

} // namespace engine
