/*
 * Tests how queued keyboard, mouse and touch events become per-frame state. Events are queued
 * first and take effect at BeginFrame, which also resets what lasts one frame, such as presses,
 * deltas, scroll and typed text. The later tests read the same state through control path strings
 * and through the static input queries of a stepped world, including what a loss of focus does to
 * held keys.
 */
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/platform/input_devices.h"
#include "engine/world/world.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

namespace {

using engine::Key;
using engine::TouchPhase;
using engine::Vector2;

TEST(KeyboardTest, ControlNamesRoundTripForEveryKey) {
    // Starts at 1, so the enum's zero value is not required to have a name.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        const auto key = static_cast<Key>(i);
        const std::string_view name = engine::Keyboard::ControlName(key);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_EQ(engine::Keyboard::KeyFromControlName(name), key) << name;
    }
    struct Case {
        const char* name;
        Key key;
    };
    // The names stored key bindings use.
    for (const Case& c : {Case{"w", Key::W}, Case{"leftShift", Key::LeftShift}, Case{"1", Key::Alpha1},
                          Case{"escape", Key::Escape}, Case{"tab", Key::Tab}, Case{"enter", Key::Return},
                          Case{"numpadEnter", Key::KeypadEnter}, Case{"leftAlt", Key::LeftAlt},
                          Case{"nope", Key::None}, Case{"", Key::None}}) {
        // An unknown name and an empty one both give Key::None instead of failing.
        EXPECT_EQ(engine::Keyboard::KeyFromControlName(c.name), c.key) << c.name;
    }
}

TEST(KeyboardTest, EventsApplyPerFrameAndTypedTextArrivesInOrder) {
    engine::InputDevices d;
    // One frame: the events queued before it and the state expected after it. The device is shared
    // by all rows, so each row starts from the held state the previous one left, and their order
    // matters.
    struct Step {
        std::vector<std::pair<Key, bool>> events;
        bool held, pressed, released;
    };
    const std::vector<Step> steps = {
        {{{Key::KeypadEnter, true}}, true, true, false},
        {{}, true, false, false},
        {{{Key::KeypadEnter, true}}, true, false, false}, // a repeat while held is not a new press
        {{{Key::KeypadEnter, false}, {Key::KeypadEnter, true}}, true, true, true},
        {{{Key::KeypadEnter, false}}, false, false, true},
        {{{Key::KeypadEnter, true}, {Key::KeypadEnter, false}}, false, true, true}, // a tap between frames
        {{}, false, false, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (auto [key, down] : steps[i].events) {
            d.keyboard.QueueKey(key, down);
        }
        d.BeginFrame();
        // Both edges can be set in one frame. In the fourth row the key is held, goes up and comes
        // down again, so it reads held, pressed and released together.
        const engine::ButtonState& s = d.keyboard.key(Key::KeypadEnter);
        EXPECT_EQ(s.held, steps[i].held) << "step " << i;
        EXPECT_EQ(s.pressedThisFrame, steps[i].pressed) << "step " << i;
        EXPECT_EQ(s.releasedThisFrame, steps[i].released) << "step " << i;
    }

    d.keyboard.QueueText("h\xC3\xA9");
    // Text queued in several calls is joined in call order, and multi-byte UTF-8 characters must
    // come through with their bytes intact.
    d.keyboard.QueueText("\xF0\x9F\x98\x80!");
    EXPECT_EQ(d.keyboard.textThisFrame(), "") << "text applies when the frame begins";
    d.BeginFrame();
    EXPECT_EQ(d.keyboard.textThisFrame(), "h\xC3\xA9\xF0\x9F\x98\x80!");
    d.BeginFrame();
    EXPECT_EQ(d.keyboard.textThisFrame(), "");
}

TEST(MouseTest, DeltaCombinesPositionChangesAndRelativeMotion) {
    engine::InputDevices d;
    d.mouse.QueuePosition({100, 50});
    d.mouse.QueueButton(engine::MouseButton::Right, true);
    d.mouse.QueueScroll({0, 1});
    d.mouse.QueueScroll({0, 2});
    d.BeginFrame();
    // The position starts at (0, 0), so the first move to (100, 50) is also the delta. The two
    // scroll events add up: 1 + 2 = 3.
    EXPECT_EQ(d.mouse.delta(), (Vector2{100, 50}));
    EXPECT_EQ(d.mouse.scroll(), (Vector2{0, 3}));
    EXPECT_TRUE(d.mouse.button(engine::MouseButton::Right).pressedThisFrame);
    d.mouse.QueueMotion({-3, 4}); // a locked cursor moves without changing position
    d.BeginFrame();
    EXPECT_EQ(d.mouse.position(), (Vector2{100, 50}));
    // The position did not change, so the delta is the relative motion alone.
    EXPECT_EQ(d.mouse.delta(), (Vector2{-3, 4}));
    EXPECT_EQ(d.mouse.scroll(), (Vector2{0, 0}));
    d.BeginFrame();
    EXPECT_EQ(d.mouse.delta(), (Vector2{0, 0}));
}

TEST(TouchscreenTest, FingersKeepTheirSlotsAndThePrimaryIsTheFirstDown) {
    engine::Touchscreen t;
    t.QueueTouch(7, TouchPhase::Began, {10, 10});
    t.QueueTouch(9, TouchPhase::Began, {50, 50});
    t.BeginFrame();
    EXPECT_EQ(t.activeTouchCount(), 2u);
    EXPECT_EQ(t.touch(0).touchId, 7);
    EXPECT_EQ(t.touch(1).touchId, 9);
    EXPECT_TRUE(t.touch(1).press.pressedThisFrame);
    EXPECT_EQ(t.primaryTouch().touchId, 7);

    t.QueueTouch(7, TouchPhase::Ended, {12, 10});
    t.QueueTouch(9, TouchPhase::Moved, {55, 40});
    t.BeginFrame();
    // A lifted finger keeps its slot for the frame in which it ended, so readers can still see the
    // release.
    EXPECT_EQ(t.touch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(t.touch(0).press.releasedThisFrame);
    // Measured from the finger's previous position: (55 - 50, 40 - 50) = (5, -10).
    EXPECT_EQ(t.touch(1).delta, (Vector2{5, -10}));
    EXPECT_EQ(t.touch(1).phase, TouchPhase::Moved);

    t.QueueTouch(3, TouchPhase::Began, {0, 0}); // takes the slot the lifted finger freed
    t.QueueTouch(8, TouchPhase::Moved, {1, 1}); // never touched: ignored
    t.BeginFrame();
    EXPECT_EQ(t.touch(0).touchId, 3);
    // Finger 9 is still down but had no event this frame, so it turns Stationary and its delta
    // goes back to zero.
    EXPECT_EQ(t.touch(1).phase, TouchPhase::Stationary);
    EXPECT_EQ(t.touch(1).delta, (Vector2{0, 0}));
    EXPECT_EQ(t.primaryTouch().touchId, 3) << "the primary finger lifted; the next one down takes over";
    // Fingers 3 and 9; the move of the unknown finger 8 must not claim a slot.
    EXPECT_EQ(t.activeTouchCount(), 2u);
}

TEST(InputDevicesTest, ControlPathsReadButtonsAndVectors) {
    engine::InputDevices d;
    d.keyboard.QueueKey(Key::W, true);
    d.keyboard.QueueKey(Key::RightShift, true);
    d.mouse.QueueButton(engine::MouseButton::Left, true);
    d.mouse.QueuePosition({4, 5});
    d.touchscreen.QueueTouch(1, TouchPhase::Began, {7, 8});
    d.touchscreen.QueueTouch(2, TouchPhase::Began, {9, 10});
    d.BeginFrame();

    struct Case {
        const char* path;
        bool found;
        float value;
        Vector2 vector;
    };
    // A button reads as 1 or 0, repeated in the vector's x, and a position gives its x as the
    // value. The shift path is satisfied by the right key alone, and touch1 is the second finger
    // because slots count from zero. With both a mouse and a touch present, the pointer path
    // follows the touch: (7, 8), not (4, 5). Unknown devices, controls and slots, or a device
    // without angle brackets, give no result.
    for (const Case& c :
         {Case{"<Keyboard>/w", true, 1, {1, 0}}, Case{"<Keyboard>/s", true, 0, {0, 0}},
          Case{"<Keyboard>/shift", true, 1, {1, 0}}, Case{"<Mouse>/leftButton", true, 1, {1, 0}},
          Case{"<Mouse>/position", true, 4, {4, 5}}, Case{"<Touchscreen>/touch1/position", true, 9, {9, 10}},
          Case{"<Touchscreen>/primaryTouch/position", true, 7, {7, 8}},
          Case{"<Touchscreen>/touch1/press", true, 1, {1, 0}}, Case{"<Pointer>/position", true, 7, {7, 8}},
          Case{"<Keyboard>/nope", false, 0, {}}, Case{"<Gamepad>/buttonSouth", false, 0, {}},
          Case{"<Touchscreen>/touch10/press", false, 0, {}}, Case{"Keyboard/w", false, 0, {}}}) {
        auto v = d.Read(c.path);
        ASSERT_EQ(v.has_value(), c.found) << c.path;
        // Paths that are not found have no value to compare, so only their absence is checked.
        if (v) {
            EXPECT_EQ(v->value, c.value) << c.path;
            EXPECT_EQ(v->vector, c.vector) << c.path;
        }
    }
    // The result also carries the full button state, not just the number.
    EXPECT_TRUE(d.Read("<Keyboard>/w")->button.pressedThisFrame);
}

TEST(InputFacadeTest, FocusLossReleasesHeldKeysAndTheQueriesReadTheDevices) {
    test_support::HeadlessWorld world;
    // A reference to the world's own devices, so keys queued here are the ones the static queries
    // see after Step.
    engine::InputDevices& d = world.engineWorld().state().devices;
    d.keyboard.QueueKey(Key::LeftShift, true);
    d.keyboard.QueueKey(Key::D, true);
    engine::Input::InjectText("ok");
    world.Step();
    EXPECT_TRUE(engine::Input::GetKey(Key::LeftShift));
    // Holding D alone pushes the horizontal axis to its positive end.
    EXPECT_EQ(engine::Input::GetAxis("Horizontal"), 1.0f);
    EXPECT_EQ(engine::Input::inputString(), "ok");

    engine::Application::SetFocused(false);
    // Checked without a Step in between: losing focus releases the keys at once rather than at the
    // next frame.
    EXPECT_FALSE(engine::Input::GetKey(Key::LeftShift)) << "a key held across a focus change is released";
    engine::Application::SetFocused(true);
    world.Step();
    // Regaining focus must not bring back the earlier keys; they stay up until a new key event
    // arrives.
    EXPECT_FALSE(engine::Input::AnyKey());
    EXPECT_EQ(engine::Input::GetAxis("Horizontal"), 0.0f);
}

} // namespace
