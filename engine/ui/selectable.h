#pragma once

#include "engine/base/event.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_component.h"

#include <string>
#include <vector>

namespace engine {

// Base of the controls: usable only while `interactable`, active and enabled, and while no canvas
// group above forbids interaction. A press on a usable control selects it.
class Selectable : public UiComponent,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool interactable = true;
    // The graphic that shows the control (optional).
    Handle<Graphic> targetGraphic;

    bool IsInteractable() const;
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }
    // Makes this the selected object of the event system.
    void Select();

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;
    void OnSelect() override {}
    void OnDeselect() override {}
    void HashState(StateHasher& hash) const override;

private:
    bool pointerInside_ = false;
    bool pointerDown_ = false;
};

// Raises onClick when clicked with the left button while usable.
class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;
    void OnPointerClick(PointerEventData& data) override;
};

class ToggleGroup;

// An on/off control. A click flips it (a toggle of a group that may not be switched off stays on);
// `graphic` (the check mark) is shown exactly while on.
class Toggle : public Selectable, public IPointerClickHandler {
public:
    Event<bool> onValueChanged;
    Handle<Graphic> graphic;

    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* group() const;
    void SetGroup(ToggleGroup* group);

    void OnPointerClick(PointerEventData& data) override;
    void Start() override;
    void OnDestroy() override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void UpdateGraphic();
    bool isOn_ = false;
    Handle<ToggleGroup> group_;
};

// At most one toggle of the group is on; with allowSwitchOff false, a click cannot switch the one
// that is on off.
class ToggleGroup : public UiComponent {
public:
    bool allowSwitchOff = false;

    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    void SetAllTogglesOff(bool notify = true);

private:
    friend class Toggle;
    void Register(Toggle* toggle);
    void Unregister(Toggle* toggle);
    void NotifyToggleOn(Toggle* toggle, bool notify);
    std::vector<Handle<Toggle>> toggles_;
};

// A value between minValue and maxValue chosen by pressing or dragging along the control. The fill
// rectangle stretches from the start to the value, the handle stands at the value. Set the range and
// whole-number mode before the value: the value is clamped (and rounded) when it is set.
class Slider : public Selectable, public IDragHandler {
public:
    enum class Direction : std::uint8_t {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3
    };
    Event<float> onValueChanged;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    Handle<RectTransform> fillRect;
    Handle<RectTransform> handleRect;

    float value() const { return value_; }
    // Raises onValueChanged when the (clamped) value differs from the current one.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float normalizedValue() const;
    void SetNormalizedValue(float normalized);

    void OnPointerDown(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;

private:
    float Clamp(float value) const;
    void Set(float value, bool notify);
    void UpdateVisuals();
    void SetFromPointer(Vector2 screenPoint);
    float value_ = 0.0f;
};

} // namespace engine
