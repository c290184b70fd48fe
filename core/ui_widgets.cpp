/*
 * Drives small interface parts: settings rows, an on/off button, an arrow selector, double clicks,
 * platform fitting and tween restarts. A settings row is filled by Init, which hooks the engine
 * control once and sets its state silently; later changes go from the control's event to the row's
 * handler and out through `changed`, together with the stored context. The selector sends arrow
 * clicks through Change, which clamps, redraws and then notifies. Linked elements such as icons,
 * titles and arrows are tested before use, so a layout may leave them out.
 */
#include "core/ui_widgets.h"

#include <algorithm>

#include "core/decimal_rounding.h"
#include "core/game_services.h"
#include "core/text_localizer.h"
#include "engine/platform/platform.h"
#include "engine/platform/time.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

namespace core {

namespace {

void SetTitle(engine::Text* title, const std::string& text, bool format) {
    if (title == nullptr) {
        return;
    }
    // With `format` the text is handed to TextLocalizer; without it the string is shown exactly as
    // given.
    if (format) {
        TextLocalizer::SetText(title, text);
    } else {
        title->text = text;
    }
}

void SetIcon(engine::Image* icon, const std::string& sprite) {
    if (icon != nullptr) {
        icon->sprite = sprite;
    }
}

void Show(engine::Button* button, bool shown) {
    if (button != nullptr) {
        button->gameObject()->SetActive(shown);
    }
}

} // namespace

void UIToggle::Init(std::any context, Listener listener, bool isOn, const std::string& titleText,
                    bool formatTitle, const std::string& iconSprite) {
    context_ = std::move(context);
    changed.AddListener(this, std::move(listener));
    SetTitle(title.Get(), titleText, formatTitle);
    SetIcon(icon.Get(), iconSprite);
    if (toggle) {
        // Init may run again on the same row, for example to refill it. bound_ keeps the toggle's
        // handler from being added a second time.
        if (!bound_) {
            toggle->onValueChanged.AddListener(this, [this](bool) { OnToggleChange(); });
            bound_ = true;
        }
        toggle->SetIsOnWithoutNotify(isOn);
    }
    // Set last: OnToggleChange drops whatever the toggle raises before this point, so the listener
    // does not hear of a half-filled row.
    initialized_ = true;
}

void UIToggle::OnToggleChange() {
    if (initialized_) {
        changed.Invoke(context_, toggle.Get());
    }
}

void UISlider::Init(std::any context, Listener listener, const std::string& titleText, bool formatTitle,
                    const std::string& iconSprite, const std::string& suffix, bool wholeNumbers, float value,
                    float min, float max, int decimals) {
    context_ = std::move(context);
    changed.AddListener(this, std::move(listener));
    SetTitle(title.Get(), titleText, formatTitle);
    SetIcon(icon.Get(), iconSprite);
    suffix_ = suffix;
    decimals_ = decimals;
    if (slider) {
        if (!bound_) {
            slider->onValueChanged.AddListener(this, [this](float) { OnSliderUpdate(); });
            bound_ = true;
        }
        // The range and whole-number mode first: the value is clamped to them when it is set.
        slider->minValue = min;
        slider->maxValue = max;
        slider->wholeNumbers = wholeNumbers;
        slider->SetValueWithoutNotify(value);
    }
    // The silent set above does not reach OnSliderUpdate, so the first value text has to be
    // written here.
    UpdateValueText();
    initialized_ = true;
}

void UISlider::OnSliderUpdate() {
    if (!initialized_) {
        return;
    }
    // The text is renewed before the listener runs, so a listener that reads the row sees the new
    // value.
    UpdateValueText();
    changed.Invoke(context_, slider.Get());
}

std::string UISlider::ValueText() const {
    // A row without a slider is formatted as zero rather than failing.
    const float value = slider ? slider->value() : 0.0f;
    return DecimalRounding::Format(value, decimals_) + suffix_;
}

void UISlider::UpdateValueText() {
    if (valueText) {
        valueText->text = ValueText();
    }
}

void UIToggleWithText::Awake() {
    button = engine::Handle<engine::Button>(GetComponent<engine::Button>());
}

void UIToggleWithText::SetState(bool on) {
    IsOn = on;
    if (text) {
        text->text = on ? onText : offText;
    }
    if (image) {
        image->color = on ? onColor : offColor;
    }
}

void UIArrowsButton::Awake() {
    if (prevButton) {
        prevButton->onClick.AddListener(this, [this] { Previous(); });
    }
    if (nextButton) {
        nextButton->onClick.AddListener(this, [this] { Next(); });
    }
    // Shows the first option and the right arrows at once, without raising onChange.
    Refresh();
}

void UIArrowsButton::Next() {
    Change(index_ + 1);
}

void UIArrowsButton::Previous() {
    Change(index_ - 1);
}

void UIArrowsButton::Change(int index) {
    // The buttons are hidden at the ends; a call past them stays on the end option.
    const int last = std::max(0, static_cast<int>(options.size()) - 1);
    index_ = std::clamp(index, 0, last);
    Refresh();
    // Raised after the redraw, and also when clamping left the index where it was.
    onChange.Invoke(index_);
}

void UIArrowsButton::ChangeIndexWithoutNotify(int index) {
    const int last = std::max(0, static_cast<int>(options.size()) - 1);
    index_ = std::clamp(index, 0, last);
    Refresh();
}

void UIArrowsButton::Refresh() {
    // Here `last` may be -1. With no options and index 0, both arrows are hidden and the text is
    // empty. The same test protects the look-up when `options` was shortened after a choice: index
    // 4 with two options left gives an empty text instead of a read past the end.
    const int last = static_cast<int>(options.size()) - 1;
    Show(prevButton.Get(), index_ > 0);
    Show(nextButton.Get(), index_ < last);
    if (text) {
        text->text = index_ <= last ? options[static_cast<std::size_t>(index_)] : std::string();
    }
}

void UIDoubleClickDetector::Update() {
    // This is where a lone tap is forgotten; OnPointerClick does not compare with expiry_ itself,
    // so the detector relies on Update running between taps.
    if (tapCount_ > 0 && engine::Time::realtimeSinceStartup() > expiry_) {
        tapCount_ = 0;
    }
}

void UIDoubleClickDetector::OnPointerClick(engine::PointerEventData& data) {
    if (engine::Platform::IsMobile()) {
        ++tapCount_;
        // A tap at 10.00 s sets the expiry to 10.35 s. A second one at 10.30 s brings the count to
        // 2, sends the message and clears the count, so a third tap starts a new pair.
        expiry_ = engine::Time::realtimeSinceStartup() + TapWindow;
        if (tapCount_ >= 2) {
            tapCount_ = 0;
            SendDoubleClick();
        }
        return;
    }
    // Exactly 2, so a third quick click, counted as 3, does not send the message again.
    if (data.clickCount == 2) {
        SendDoubleClick();
    }
}

void UIDoubleClickDetector::SendDoubleClick() {
    for (auto* component : gameObject()->GetComponents<engine::Component>()) {
        // Handlers are found by a cast because IDoubleClickHandler is not a component type;
        // several handlers on one object are all told.
        if (auto* handler = dynamic_cast<IDoubleClickHandler*>(component)) {
            handler->OnDoubleClick();
        }
    }
}

void UIPlatformAdjuster::Awake() {
    const bool mobile = engine::Platform::IsMobile();
    if (mobile && mobileScale != 1.0f) {
        transform()->SetLocalScale({mobileScale, mobileScale, mobileScale});
    }
    // Destruction is decided before hiding, and each destroy branch returns, so the disable flags
    // matter just for an object that stays.
    if (!mobile && destroyOnNonMobile) {
        engine::Object::Destroy(gameObject());
        return;
    }
    if (mobile && destoryOnMobile) {
        engine::Object::Destroy(gameObject());
        return;
    }
    // The main menu service is looked up last, when disableOnNonMainMenu is set and no platform
    // flag has already decided; a null service counts as being outside the main menu.
    if ((!mobile && disableOnNonMobile) || (mobile && disableOnMobile) ||
        (disableOnNonMainMenu && GameServices<IMainMenuService>::Get() == nullptr)) {
        gameObject()->SetActive(false);
    }
}

void TweenRestarter::OnEnable() {
    if (auto* tweens = engine::TweenSystem::Current()) {
        tweens->Restart(tweenId);
    }
}

} // namespace core
