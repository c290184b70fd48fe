#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/event.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"

namespace engine {
class Button;
class Image;
class Slider;
class Text;
class Toggle;
} // namespace engine

namespace core {

// A settings row with a toggle. The context and listener let one window build many rows with one
// handler; no change is raised while Init sets the state, only the user's changes after it.
class UIToggle : public engine::Component {
public:
    using Listener = std::function<void(const std::any& context, engine::Toggle* toggle)>;

    engine::Handle<engine::Image> icon;
    engine::Handle<engine::Text> title;
    engine::Handle<engine::Toggle> toggle;
    engine::Event<const std::any&, engine::Toggle*> changed;

    void Init(std::any context, Listener listener, bool isOn, const std::string& titleText, bool formatTitle,
              const std::string& iconSprite);
    void OnToggleChange();
    bool initialized() const { return initialized_; }

private:
    std::any context_;
    bool initialized_ = false;
    bool bound_ = false;
};

// A settings row with a slider and its value shown with a number of decimals and a suffix.
class UISlider : public engine::Component {
public:
    using Listener = std::function<void(const std::any& context, engine::Slider* slider)>;

    engine::Handle<engine::Image> icon;
    engine::Handle<engine::Text> title;
    engine::Handle<engine::Slider> slider;
    engine::Handle<engine::Text> valueText;
    engine::Event<const std::any&, engine::Slider*> changed;

    void Init(std::any context, Listener listener, const std::string& titleText, bool formatTitle,
              const std::string& iconSprite, const std::string& suffix, bool wholeNumbers, float value,
              float min, float max, int decimals);
    void OnSliderUpdate();
    // The slider's value with the row's decimals (ties to even on the decimal text), then the suffix.
    std::string ValueText() const;

private:
    void UpdateValueText();

    std::any context_;
    std::string suffix_;
    int decimals_ = 0;
    bool initialized_ = false;
    bool bound_ = false;
};

// An on/off button that shows a text and a colour for each state.
class UIToggleWithText : public engine::Component {
public:
    engine::Handle<engine::Text> text;
    engine::Handle<engine::Image> image;
    std::string onText;
    std::string offText;
    engine::Color onColor = engine::Color::green();
    engine::Color offColor = engine::Color::red();
    bool IsOn = false;
    engine::Handle<engine::Button> button;

    void Awake() override;
    void SetState(bool on);
    void Toggle() { SetState(!IsOn); }
};

// A previous/next selector over option texts.
class UIArrowsButton : public engine::Component {
public:
    engine::Handle<engine::Button> prevButton;
    engine::Handle<engine::Button> nextButton;
    engine::Handle<engine::Text> text;
    engine::Event<int> onChange;
    std::vector<std::string> options;

    void Awake() override;
    void Next();
    void Previous();
    void ChangeIndexWithoutNotify(int index);
    int index() const { return index_; }

private:
    void Refresh();
    void Change(int index);

    int index_ = 0;
};

// Receives the double click of its object (the item slots).
class IDoubleClickHandler {
public:
    virtual ~IDoubleClickHandler() = default;
    virtual void OnDoubleClick() = 0;
};

// Turns two clicks into a double-click message to the components of its object: the input system's
// click count on a desktop, two taps within 0.35 s of real time on a phone.
class UIDoubleClickDetector : public engine::Component, public engine::IPointerClickHandler {
public:
    static constexpr float TapWindow = 0.35f;

    void Update() override;
    void OnPointerClick(engine::PointerEventData& data) override;

private:
    void SendDoubleClick();

    int tapCount_ = 0;
    float expiry_ = 0.0f;
};

// Fits an interface object to the platform when it is created: scaled on phones, removed or hidden
// where it does not belong.
class UIPlatformAdjuster : public engine::Component {
public:
    bool destroyOnNonMobile = false;
    bool destoryOnMobile = false;
    bool disableOnNonMobile = false;
    bool disableOnMobile = false;
    bool disableOnNonMainMenu = false;
    float mobileScale = 1.0f;

    void Awake() override;
};

// Restarts every tween with its id whenever it is enabled.
class TweenRestarter : public engine::Component {
public:
    std::string tweenId;
    void OnEnable() override;
};

// Raises its event once, before the object's first frame.
class SceneStartEvent : public engine::Component {
public:
    engine::Event<> startEvent;
    void Start() override { startEvent.Invoke(); }
};

} // namespace core
