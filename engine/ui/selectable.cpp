/*
 * Implements the controls on top of Selectable, which tracks the pointer and decides whether a
 * control is usable. Input handlers check the button and usability, then call the same setters
 * that program code uses, so clicks and calls obey the same rules. A Toggle and its ToggleGroup
 * refer to each other by handle: the toggle reports when it turns on, and the group turns the
 * others off. A Slider reduces a pointer position to a 0..1 fraction, maps it to the value range
 * and sets the anchors of its rectangles from the stored value.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <cmath>

namespace engine {

// ------------------------------------------------------------------------------------ Selectable

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::Select() {
    if (EventSystem* events = world() != nullptr ? world()->Get<EventSystem>() : nullptr) {
        events->SetSelectedGameObject(gameObject());
    }
}

void Selectable::OnPointerDown(PointerEventData& data) {
    if (data.button != MouseButton::Left) {
        return;
    }
    // The press is recorded even on an unusable control; only the selection depends on usability.
    pointerDown_ = true;
    if (IsInteractable()) {
        Select();
    }
}

void Selectable::OnPointerUp(PointerEventData& /*data*/) {
    pointerDown_ = false;
}
void Selectable::OnPointerEnter(PointerEventData& /*data*/) {
    pointerInside_ = true;
}
void Selectable::OnPointerExit(PointerEventData& /*data*/) {
    pointerInside_ = false;
}

void Selectable::HashState(StateHasher& hash) const {
    // The pointer flags stay out of the hash, so hovering or pressing does not alter it.
    hash.Add(interactable);
}

void Button::OnPointerClick(PointerEventData& data) {
    if (data.button == MouseButton::Left && IsInteractable()) {
        onClick.Invoke();
    }
}

// ------------------------------------------------------------------------------------ Toggle

void Toggle::Start() {
    UpdateGraphic();
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group_.Get()) {
        g->Unregister(this);
    }
}

ToggleGroup* Toggle::group() const {
    return group_.Get();
}

// Leaves the old group before joining the new one. A toggle that joins while on turns the others
// off and their listeners are told; its own state does not change, so it raises no event itself.
void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.Get()) {
        old->Unregister(this);
    }
    group_ = Handle<ToggleGroup>(group);
    if (group != nullptr) {
        group->Register(this);
        if (isOn_) {
            group->NotifyToggleOn(this, true);
        }
    }
}

void Toggle::SetIsOn(bool on) {
    Set(on, true);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) {
        return;
    }
    ToggleGroup* g = group_.Get();
    // Applies to code as well as clicks, with or without notification. If this is the only toggle
    // on, the call returns with state and graphic unchanged and no event. A disabled or inactive
    // toggle may still be switched off.
    if (!on && g != nullptr && !g->allowSwitchOff && isActiveAndEnabled()) {
        // The last toggle that is on stays on unless the group allows none.
        bool other = false;
        for (Toggle* t : g->ActiveToggles()) {
            other = other || t != this;
        }
        if (!other) {
            return;
        }
    }
    // The state is stored before anyone is told, so listeners of the toggles being turned off
    // already see this one on. Their events come before this toggle's own.
    isOn_ = on;
    UpdateGraphic();
    if (on && g != nullptr) {
        g->NotifyToggleOn(this, notify);
    }
    if (notify) {
        onValueChanged.Invoke(isOn_);
    }
}

void Toggle::UpdateGraphic() {
    if (graphic && graphic->enabled() != isOn_) {
        graphic->SetEnabled(isOn_);
    }
}

void Toggle::OnPointerClick(PointerEventData& data) {
    if (data.button == MouseButton::Left && IsInteractable()) {
        SetIsOn(!isOn_);
    }
}

// Ignores a toggle already present; a duplicate would appear twice in ActiveToggles.
void ToggleGroup::Register(Toggle* toggle) {
    for (const auto& h : toggles_) {
        if (h.Get() == toggle) {
            return;
        }
    }
    toggles_.emplace_back(toggle);
}

// Also sweeps out handles that no longer point to a toggle.
void ToggleGroup::Unregister(Toggle* toggle) {
    std::erase_if(toggles_, [&](const Handle<Toggle>& h) { return !h || h.Get() == toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool notify) {
    // Walks a copy, because a listener may register or unregister toggles and so change toggles_
    // during the loop.
    for (const auto& h : std::vector<Handle<Toggle>>(toggles_)) {
        Toggle* t = h.Get();
        if (t != nullptr && t != toggle && t->isOn()) {
            // Writes the field directly instead of calling Set, so the rule about the last toggle
            // is not consulted and the group is not notified again.
            t->isOn_ = false;
            t->UpdateGraphic();
            if (notify) {
                t->onValueChanged.Invoke(false);
            }
        }
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return !ActiveToggles().empty();
}

// "Active" here means switched on; whether the toggle's object is active or enabled is not
// checked.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (const auto& h : toggles_) {
        if (Toggle* t = h.Get(); t != nullptr && t->isOn()) {
            out.push_back(t);
        }
    }
    return out;
}

// Works regardless of allowSwitchOff, so afterwards a group can have no toggle on even where a
// click could not bring that about.
void ToggleGroup::SetAllTogglesOff(bool notify) {
    for (Toggle* t : ActiveToggles()) {
        t->isOn_ = false;
        t->UpdateGraphic();
        if (notify) {
            t->onValueChanged.Invoke(false);
        }
    }
}

// ------------------------------------------------------------------------------------ Slider

float Slider::Clamp(float value) const {
    // The limits may be given in reverse, such as 10 to 0; std::clamp needs them in ascending
    // order.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    float v = std::clamp(value, lo, hi);
    if (wholeNumbers) {
        v = std::round(v);
    }
    return v;
}

void Slider::SetValue(float value) {
    Set(value, true);
}

void Slider::SetValueWithoutNotify(float value) {
    Set(value, false);
}

void Slider::Set(float value, bool notify) {
    const float v = Clamp(value);
    const bool changed = v != value_;
    value_ = v;
    // Runs even when the value is the same, so setting it again refreshes the rectangles after a
    // change of range or direction. The event needs a real change and comes last, when value()
    // already returns the new number.
    UpdateVisuals();
    if (changed && notify) {
        onValueChanged.Invoke(value_);
    }
}

float Slider::normalizedValue() const {
    // An empty range has no fraction to compute, so it counts as 0.
    return minValue == maxValue ? 0.0f : Mathf::InverseLerp(minValue, maxValue, value_);
}

void Slider::SetNormalizedValue(float normalized) {
    // With a range from 10 to 0, a fraction of 0.25 gives 7.5, which whole-number mode rounds to
    // 8.
    SetValue(minValue + (maxValue - minValue) * Mathf::Clamp01(normalized));
}

void Slider::UpdateVisuals() {
    const float n = normalizedValue();
    const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
    auto along = [&](Vector2 v, float value) {
        (axis == 0 ? v.x : v.y) = value;
        return v;
    };
    if (fillRect) {
        Vector2 min{0.0f, 0.0f};
        Vector2 max{1.0f, 1.0f};
        // At 0.25 a left-to-right fill covers 0 to 0.25 of its parent, a right-to-left one 0.75 to
        // 1. Only the anchors along the slider's axis change; across it the fill spans the full
        // extent.
        if (reverse) {
            min = along(min, 1.0f - n);
        } else {
            max = along(max, n);
        }
        fillRect->SetAnchors(min, max);
    }
    if (handleRect) {
        const float at = reverse ? 1.0f - n : n;
        // Both anchors get the same place along the axis, so the handle sits at a point there
        // while its anchors span the other axis.
        handleRect->SetAnchors(along({0.0f, 0.0f}, at), along({1.0f, 1.0f}, at));
    }
}

void Slider::SetFromPointer(Vector2 screenPoint) {
    // Anchors are relative to the parent, so the handle's parent is the area to measure against;
    // without one the slider's own rectangle serves.
    RectTransform* area =
        handleRect && handleRect->parentRect() != nullptr ? handleRect->parentRect() : rectTransform();
    const Rect r = area->worldRect();
    const bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    // In an area starting at 100 and 200 wide, a pointer at 150 gives 0.25, or 0.75 when reversed.
    // An area without extent gives 0 before the reversal. Points outside are limited by
    // SetNormalizedValue.
    float n = horizontal ? (r.width > 0 ? (screenPoint.x - r.x) / r.width : 0.0f)
                         : (r.height > 0 ? (screenPoint.y - r.y) / r.height : 0.0f);
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) {
        n = 1.0f - n;
    }
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& data) {
    // The base handler still has to run, since it records the press and selects the control.
    Selectable::OnPointerDown(data);
    if (data.button == MouseButton::Left && IsInteractable()) {
        SetFromPointer(data.position);
    }
}

// The pointer may leave the control during a drag; the value then stays at the nearer end of the
// range.
void Slider::OnDrag(PointerEventData& data) {
    if (data.button == MouseButton::Left && IsInteractable()) {
        SetFromPointer(data.position);
    }
}

} // namespace engine
