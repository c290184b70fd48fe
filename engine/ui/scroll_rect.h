#pragma once

#include "engine/base/event.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_component.h"

namespace engine {

// Shows a part of `content` through `viewport` (the own rectangle when none is set; give it a
// RectMask2D to clip). The wheel and drags move the content on the enabled axes, kept within its
// bounds. Normalised positions run from 0 (left, bottom) to 1 (right, top); a content smaller than
// the viewport stays at the top.
class ScrollRect : public UiComponent,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    Handle<RectTransform> content;
    Handle<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    // Pixels per unit of wheel movement.
    float scrollSensitivity = 20.0f;
    Event<Vector2> onValueChanged;

    Vector2 normalizedPosition() const {
        return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
    }
    void SetNormalizedPosition(Vector2 position);
    float horizontalNormalizedPosition() const;
    float verticalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float value);
    void SetVerticalNormalizedPosition(float value);
    // Shows the end of a vertical list (its bottom), where the newest line of a history stands.
    void ScrollToEnd() { SetVerticalNormalizedPosition(0.0f); }

    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnScroll(PointerEventData& data) override;
    void LateUpdate() override;

private:
    Rect ViewBounds() const;
    Rect ContentBounds() const;
    float Normalized(int axis) const;
    void SetNormalized(int axis, float value);
    // Moves the content by a screen-space offset, then keeps it within bounds.
    void MoveContent(Vector2 offset);
    void Clamp();

    Vector2 dragStartPointer_;
    Vector2 dragStartContent_;
    bool dragging_ = false;
    Vector2 lastNormalized_{-1.0f, -1.0f};
};

} // namespace engine
