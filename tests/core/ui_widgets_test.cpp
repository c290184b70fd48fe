/*
 * Runs the UI widgets as a player would meet them: each test places objects under the fixture's
 * canvas, steps the world, clicks with the fixture's pointer and then reads labels, active flags
 * and recorded callbacks. Components that must see their fields or siblings when they wake are put
 * together inside a BuildScope, which delays waking until the block closes. The platform flag and
 * the locale are process-wide, so the fixture resets both around every test. A click or a state
 * change that should raise nothing is checked by comparing the recorded calls with an expected
 * list or total.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/audio_manager.h"
#include "core/game_services.h"
#include "core/ui_widgets.h"
#include "engine/assets/locale.h"
#include "engine/audio/audio_system.h"
#include "engine/platform/platform.h"
#include "engine/tween/tween.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::GameObject;

// Sits on the same object as UIDoubleClickDetector and counts the calls it gets through
// IDoubleClickHandler. Each case adds a new one, so the count starts from zero.
struct DoubleClicks : engine::Component, core::IDoubleClickHandler {
    int count = 0;
    void OnDoubleClick() override { ++count; }
};

class WidgetsTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        engine::Platform::Reset();
        engine::Locale::Reset();
        // Initialize comes after Reset because loading alone keeps the language chosen before; the
        // reset is what brings back the first language.
        engine::Locale::Initialize();
    }
    void TearDown() override {
        // The base fixture goes first, so its objects are torn down while the test's platform and
        // locale are still set.
        UiTest::TearDown();
        engine::Platform::Reset();
        engine::Locale::Reset();
    }
    engine::Text* Label(GameObject* parent) {
        return Place("Label", parent, 0, 0, 100, 20)->AddComponent<engine::Text>();
    }
};

TEST_F(WidgetsTest, AToggleRowRaisesOnlyTheUsersChanges) {
    GameObject* row = Place("Row", canvasObject, 0, 0, 300, 40);
    auto* toggleRow = row->AddComponent<core::UIToggle>();
    GameObject* control = Box("Toggle", row, 200, 0, 40, 40);
    toggleRow->toggle = control->AddComponent<engine::Toggle>();
    toggleRow->title = Label(row);
    std::vector<std::pair<int, bool>> changes;
    // The std::any context is handed back unchanged to the callback, which is how one callback
    // could serve several rows: the 7 given here must come out as the first half of the recorded
    // pair.
    toggleRow->Init(
        std::any(7),
        [&](const std::any& context, engine::Toggle* t) {
            changes.emplace_back(std::any_cast<int>(context), t->isOn());
        },
        true, "Streamer mode", false, "icon.streamer");
    world.Step();
    EXPECT_TRUE(changes.empty()) << "Init sets the state without a change";
    EXPECT_TRUE(toggleRow->toggle->isOn());
    EXPECT_EQ(toggleRow->title->text, "Streamer mode");
    // The row starts on, so one click turns it off. The list holding just {7, false} also proves
    // that Init's own assignment was not reported.
    pointer.Click(control);
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{7, false}}));
}

TEST_F(WidgetsTest, ASliderRowShowsItsValueWithItsDecimals) {
    GameObject* row = Place("Row", canvasObject, 0, 0, 400, 40);
    auto* sliderRow = row->AddComponent<core::UISlider>();
    GameObject* control = Box("Slider", row, 0, 0, 200, 40);
    sliderRow->slider = control->AddComponent<engine::Slider>();
    sliderRow->valueText = Label(row);
    std::vector<float> changes;
    // The callback reads the value from the slider it is given, not from a captured row. The range
    // is 0 to 1 and the last argument is the number of decimals in the label.
    sliderRow->Init(
        std::string("sensitivity"),
        [&](const std::any&, engine::Slider* s) { changes.push_back(s->value()); }, "Sensitivity", false, "",
        " x", false, 0.25f, 0.0f, 1.0f, 1);
    world.Step();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(sliderRow->valueText->text, "0.2 x") << "0.25 to one decimal, half to even";
    pointer.Click(control); // the middle of the track
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0], 0.5f, 0.02f);
    // A click gives only roughly 0.5, so the label is compared with ValueText() instead of a fixed
    // text. The next check is needed too: it shows that the label has moved on from its starting
    // value.
    EXPECT_EQ(sliderRow->valueText->text, sliderRow->ValueText());
    EXPECT_NE(sliderRow->valueText->text, "0.2 x");
}

TEST_F(WidgetsTest, ArrowsHideAtTheEnds) {
    GameObject* prev;
    GameObject* next;
    core::UIArrowsButton* arrows;
    {
        engine::BuildScope scope; // wired as the scene wires it, before it wakes
        GameObject* selector = Place("Selector", canvasObject, 0, 0, 300, 40);
        prev = Box("Prev", selector, 0, 0, 40, 40);
        next = Box("Next", selector, 260, 0, 40, 40);
        arrows = selector->AddComponent<core::UIArrowsButton>();
        arrows->prevButton = prev->AddComponent<engine::Button>();
        arrows->nextButton = next->AddComponent<engine::Button>();
        arrows->text = Label(selector);
        arrows->options = {"Low", "Medium", "High"};
    }
    std::vector<int> changes;
    arrows->onChange.AddListener([&](int index) { changes.push_back(index); });
    // Sets the first option and refreshes the label and arrows without calling onChange, so the
    // list of changes begins with the first click.
    arrows->ChangeIndexWithoutNotify(0);
    world.Step();
    EXPECT_FALSE(prev->activeSelf());
    EXPECT_TRUE(next->activeSelf());
    EXPECT_EQ(arrows->text->text, "Low");
    // Two clicks go from index 0 to 1 and then 2, the last of three options. Each one raises
    // onChange with the new index, and reaching 2 hides the next arrow and shows the previous one
    // again.
    pointer.Click(next);
    pointer.Click(next);
    EXPECT_EQ(changes, (std::vector<int>{1, 2}));
    EXPECT_EQ(arrows->text->text, "High");
    EXPECT_TRUE(prev->activeSelf());
    EXPECT_FALSE(next->activeSelf());
    pointer.Click(prev);
    EXPECT_EQ(arrows->index(), 1);
    // Index 1 has no entry in the new list, so the index is set again straight away. With one
    // option, 0 is both the first and the last, which hides both arrows, and the total stays at
    // the three clicks made above.
    arrows->options = {"Only"};
    arrows->ChangeIndexWithoutNotify(0);
    EXPECT_FALSE(prev->activeSelf());
    EXPECT_FALSE(next->activeSelf());
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(WidgetsTest, DoubleClicksOnEachPlatform) {
    struct Case {
        bool mobile;
        double gap; // seconds between the two clicks; 0: the pointer's own double click
        int expected;
    };
    // On a phone the detector pairs single clicks by the time between them, and a gap of 0.4 is
    // too long. On a desktop it takes the pointer's own double click, and two single clicks 0.4
    // apart count for nothing.
    const Case cases[] = {{true, 0.3, 1}, {true, 0.4, 0}, {false, 0.0, 1}, {false, 0.4, 0}};
    for (const auto& c : cases) {
        engine::Platform::SetMobile(c.mobile);
        GameObject* slot = Box("Slot", canvasObject, 0, 0, 80, 80);
        slot->AddComponent<core::UIDoubleClickDetector>();
        auto* handler = slot->AddComponent<DoubleClicks>();
        world.Step();
        if (c.gap == 0.0) {
            pointer.DoubleClick(slot);
        } else {
            pointer.Click(slot);
            world.StepFrames(static_cast<int>(c.gap / 0.05), 0.05);
            pointer.Click(slot);
        }
        EXPECT_EQ(handler->count, c.expected) << (c.mobile ? "phone " : "desktop ") << c.gap;
        // Every case places its slot at the same spot on the canvas, so the old one is removed
        // before the next is built.
        engine::Object::DestroyImmediate(slot);
    }
}

TEST_F(WidgetsTest, OnOffButtonsAndPlatformAdjusters) {
    GameObject* object = Box("OnOff", canvasObject, 0, 0, 80, 30);
    object->AddComponent<engine::Button>();
    auto* onOff = object->AddComponent<core::UIToggleWithText>();
    onOff->text = Label(object);
    onOff->image = object->GetComponent<engine::Image>();
    onOff->onText = "On";
    onOff->offText = "Off";
    // The test never assigns button: the widget has picked up the Button of its own object. The
    // Button is therefore added before the widget.
    EXPECT_EQ(onOff->button.Get(), object->GetComponent<engine::Button>());
    // IsOn starts as false, so the first call turns it on. Each call must update the text and the
    // image colour together, green for on and red for off.
    onOff->Toggle();
    EXPECT_TRUE(onOff->IsOn);
    EXPECT_EQ(onOff->text->text, "On");
    EXPECT_EQ(onOff->image->color, engine::Color::green());
    onOff->Toggle();
    EXPECT_EQ(onOff->text->text, "Off");
    EXPECT_EQ(onOff->image->color, engine::Color::red());

    // One setup of the adjuster and what is left of its element afterwards. When exists is false,
    // active and scale are not looked at, so their values in those rows carry no meaning.
    struct Case {
        const char* name;
        bool mobile;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*configure)(core::UIPlatformAdjuster&);
        bool menu;
        bool exists, active;
        float scale;
    };
    const Case cases[] = {
        {"destroy off phones", false, [](core::UIPlatformAdjuster& a) { a.destroyOnNonMobile = true; }, false,
         false, false, 1},
        {"kept on phones, scaled", true,
         [](core::UIPlatformAdjuster& a) {
             a.destroyOnNonMobile = true;
             a.mobileScale = 0.8f;
         },
         false, true, true, 0.8f},
        {"destroy on phones", true, [](core::UIPlatformAdjuster& a) { a.destoryOnMobile = true; }, false,
         false, false, 1},
        {"hidden on phones", true, [](core::UIPlatformAdjuster& a) { a.disableOnMobile = true; }, false, true,
         false, 1},
        {"hidden off the menu", false, [](core::UIPlatformAdjuster& a) { a.disableOnNonMainMenu = true; },
         false, true, false, 1},
        {"shown in the menu", false, [](core::UIPlatformAdjuster& a) { a.disableOnNonMainMenu = true; }, true,
         true, true, 1},
    };
    // Does nothing by itself. The adjuster tells the main menu from other scenes by whether such a
    // service is registered, so registering this one stands for being in the menu. It is declared
    // outside the loop so that it outlives each registration.
    struct Menu : core::IMainMenuService {
        void OnConnectedToServer() override {}
        void OnDisconnectedFromServer() override {}
    } menu;
    for (const auto& c : cases) {
        engine::Platform::SetMobile(c.mobile);
        // Filled before the element is built, so the service is already there when the adjuster
        // wakes. It ends with the loop body, which leaves the next case without a menu unless it
        // asks for one.
        std::optional<core::ScopedGameService<core::IMainMenuService>> registration;
        if (c.menu) {
            registration.emplace(&menu);
        }
        GameObject* element;
        {
            engine::BuildScope scope; // set up as the scene sets it, before it wakes
            element = GameObject::Create("Element", canvasObject);
            c.configure(*element->AddComponent<core::UIPlatformAdjuster>());
        }
        // The adjuster may destroy its own object, so after the step only the handle is used: it
        // turns false once the object is gone, while the raw pointer would dangle.
        engine::Handle<GameObject> handle(element);
        world.Step();
        EXPECT_EQ(static_cast<bool>(handle), c.exists) << c.name;
        if (handle) {
            EXPECT_EQ(handle->activeSelf(), c.active) << c.name;
            EXPECT_FLOAT_EQ(handle->transform()->localScale().x, c.scale) << c.name;
            engine::Object::DestroyImmediate(handle.Get());
        }
    }
}

TEST_F(WidgetsTest, ButtonsSoundOnThePrimaryClickWhileUsable) {
    auto& mixer = engine::AudioSystem::Current()->mixer();
    auto* audio = GameObject::Create("Audio")->AddComponent<core::AudioManager>();
    // The UI layer is tied to the mixer group of the same name, and the effects manager below gets
    // the catalogue's clips, so that a button press has both a clip and a layer to play through.
    audio->audioLayersData = {{core::AudioLayer::UI, mixer.FindGroup("UI"), 1.0f}};
    GameObject* effectsObject = GameObject::Create("Effects");
    auto* effects = effectsObject->AddComponent<core::AudioEffectsManager>();
    effects->audioClips = core::AudioEffectsManager::CatalogueClips();
    GameObject* object;
    {
        // The scope lets the trigger wake with the Button already beside it.
        engine::BuildScope scope;
        object = Box("Button", canvasObject, 0, 0, 100, 40);
        object->AddComponent<engine::Button>();
        object->AddComponent<core::UIButtonPressAudioTrigger>();
    }
    world.Step();
    // Counts over the whole log, which is never cleared here, so the expected numbers are running
    // totals: 1 after the first click, still 1 after the desktop right click, 2 after the phone
    // tap and still 2 at the end.
    auto presses = [&] {
        int n = 0;
        for (const auto& played : world.audioLog().played()) {
            n += played.request.clip == "ButtonPress" ? 1 : 0;
        }
        return n;
    };
    pointer.Click(object);
    EXPECT_EQ(presses(), 1);
    engine::PointerEventData right;
    right.button = engine::MouseButton::Right;
    // The handler is called directly because the event has to carry the right button.
    object->GetComponent<core::UIButtonPressAudioTrigger>()->OnPointerClick(right);
    world.Step();
    EXPECT_EQ(presses(), 1) << "a right click on a desktop is silent";
    engine::Platform::SetMobile(true);
    object->GetComponent<core::UIButtonPressAudioTrigger>()->OnPointerClick(right);
    world.Step();
    EXPECT_EQ(presses(), 2) << "any tap on a phone";
    // The platform is still set to mobile, where any button sounds, so the silence that follows
    // can only come from the button not being interactable.
    object->GetComponent<engine::Button>()->interactable = false;
    pointer.Click(object);
    EXPECT_EQ(presses(), 2);
}

TEST_F(WidgetsTest, TweenRestarterAndSceneStartEvent) {
    float value = 0.0f;
    GameObject* owner = Place("Pulse", canvasObject, 0, 0, 10, 10);
    // SetAutoKill(false) keeps the tween after it has finished. Without it there would be nothing
    // left under the id "pulse" for the restarter to find.
    engine::TweenSystem::Current()
        ->To(
            owner, &value, [&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.2f)
        .SetId("pulse")
        .SetAutoKill(false);
    // 20 frames of 0.02 s make 0.4 s, twice the tween's length of 0.2 s, so it has surely ended at
    // exactly 1.
    world.StepFrames(20, 0.02);
    EXPECT_EQ(value, 1.0f);
    GameObject* restarter;
    {
        engine::BuildScope scope;
        restarter = GameObject::Create("Restarter", canvasObject);
        restarter->AddComponent<core::TweenRestarter>()->tweenId = "pulse";
    }
    // One frame after the restart only a tenth of the 0.2 s has passed. A value under 0.5 shows
    // that the tween went back to its start, and the wide bound leaves room for the easing curve.
    world.Step(0.02);
    EXPECT_LT(value, 0.5f);

    int started = 0;
    auto* start = GameObject::Create("Start", canvasObject)->AddComponent<core::SceneStartEvent>();
    // The listener is added after the component exists, so the event must come in a later frame,
    // and over three frames it must come just once.
    start->startEvent.AddListener([&] { ++started; });
    world.StepFrames(3);
    EXPECT_EQ(started, 1);
}

} // namespace
