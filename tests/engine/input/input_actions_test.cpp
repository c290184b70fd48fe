#include "engine/base/log.h"
#include "engine/input/input.h"
#include "engine/input/input_actions.h"
#include "engine/platform/input_devices.h"
#include "engine/world/world.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::CallbackContext;
using engine::InputAction;
using engine::InputActionAsset;
using engine::Key;
using engine::Vector2;

struct Call {
    std::string action;
    std::string phase;
    Vector2 value;
    float number;
    friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.action << ":" << c.phase << "(" << c.value.x << "," << c.value.y << ";" << c.number << ")";
}

class InputActionsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        asset = engine::InputActionSystem::Current()->LoadAsset("PlayerControls");
        ASSERT_NE(asset, nullptr);
        for (auto* map : asset->actionMaps()) {
            for (InputAction* a : map->actions()) {
                auto note = [this](const CallbackContext& c) {
                    const char* phase = c.started() ? "started" : c.performed() ? "performed" : "cancelled";
                    calls.push_back({c.action()->name(), phase, c.ReadVector2(), c.ReadFloat()});
                };
                a->started.AddListener(note);
                a->performed.AddListener(note);
                a->cancelled.AddListener(note);
            }
        }
        asset->Enable();
    }
    // One frame: the injected events reach the devices, then the runtime evaluates the actions.
    void Frame() { world.Step(); }
    std::vector<Call> TakeCalls() { return std::exchange(calls, {}); }

    InputActionAsset* asset = nullptr;
    std::vector<Call> calls;
};

TEST_F(InputActionsTest, TheSetHoldsEveryActionTheGameRoutes) {
    const char* player[] = {"Move",
                            "Run",
                            "Scroll",
                            "RotateX",
                            "RotateY",
                            "Interaction",
                            "SecondaryInteraction",
                            "UseItem",
                            "SlotSelection1",
                            "SlotSelection2",
                            "SlotSelection3",
                            "SlotSelection4",
                            "Pause",
                            "Map",
                            "OpenPlayersTable",
                            "ToggleChat",
                            "ChatChannelSwitch",
                            "PushToTalkAll",
                            "PushToTalkTeam"};
    const char* touch[] = {"Finger2Start", "Finger1Position", "Finger2Position", "MainFingerDelta"};
    for (const char* name : player) {
        EXPECT_NE(asset->FindAction(std::string("Player/") + name), nullptr) << name;
    }
    for (const char* name : touch) {
        EXPECT_NE(asset->FindAction(std::string("Touch/") + name), nullptr) << name;
    }
    // The stored key settings address the movement composite by these part names.
    InputAction* move = asset->FindAction("Player/Move");
    for (const char* part : {"Up", "Down", "Left", "Right"}) {
        EXPECT_TRUE(move->FindCompositePart("WASD", part).has_value()) << part;
    }
}

TEST_F(InputActionsTest, ButtonStartsAndPerformsOnPressAndCancelsOnRelease) {
    engine::Input::InjectKey(Key::E, true);
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(Call{"Interaction", "started", {1, 0}, 1},
                                                    Call{"Interaction", "performed", {1, 0}, 1}));
    Frame(); // held: nothing new
    EXPECT_TRUE(TakeCalls().empty());
    engine::Input::InjectKey(Key::E, false);
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(Call{"Interaction", "cancelled", {0, 0}, 0}));
}

TEST_F(InputActionsTest, ATapBetweenTwoFramesIsAFullPress) {
    engine::Input::InjectMouseButton(engine::MouseButton::Left, true);
    engine::Input::InjectMouseButton(engine::MouseButton::Left, false);
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(Call{"UseItem", "started", {1, 0}, 1},
                                                    Call{"UseItem", "performed", {1, 0}, 1}));
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(Call{"UseItem", "cancelled", {0, 0}, 0}));
}

TEST_F(InputActionsTest, CompositeGivesTheTwoDimensionalValueOfItsParts) {
    struct Step {
        Key key;
        bool down;
        std::vector<Call> expected;
    };
    const Step steps[] = {
        {Key::W, true, {{"Move", "started", {0, 1}, 1}, {"Move", "performed", {0, 1}, 1}}},
        {Key::D, true, {{"Move", "performed", {1, 1}, std::sqrt(2.0f)}}},
        {Key::A, true, {{"Move", "performed", {0, 1}, 1}}}, // left and right cancel out
        {Key::W, false, {{"Move", "cancelled", {0, 0}, 0}}},
        {Key::S, true, {{"Move", "started", {0, -1}, 1}, {"Move", "performed", {0, -1}, 1}}},
    };
    for (const Step& s : steps) {
        engine::Input::InjectKey(s.key, s.down);
        Frame();
        EXPECT_EQ(TakeCalls(), s.expected);
    }
}

TEST_F(InputActionsTest, PassThroughPerformsEachFrameWhileMovingAndOnceAtRest) {
    engine::Input::InjectPointerPosition({100, 100});
    Frame();
    TakeCalls();
    engine::Input::InjectPointerPosition({103, 98});
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::UnorderedElementsAre(Call{"RotateX", "performed", {3, 0}, 3},
                                                             Call{"RotateY", "performed", {-2, 0}, -2}));
    engine::Input::InjectPointerPosition({106, 96});
    Frame();
    EXPECT_EQ(TakeCalls().size(), 2u) << "the same movement again is delivered again";
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::UnorderedElementsAre(Call{"RotateX", "performed", {0, 0}, 0},
                                                             Call{"RotateY", "performed", {0, 0}, 0}));
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(InputActionsTest, LosingFocusReleasesWhatWasHeld) {
    engine::Input::InjectKey(Key::LeftShift, true);
    Frame();
    TakeCalls();
    world.engineWorld().SetFocused(false);
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(Call{"Run", "cancelled", {0, 0}, 0}));
}

TEST_F(InputActionsTest, TouchGesturesReachTheTouchMap) {
    auto& touch = world.engineWorld().state().devices.touchscreen;
    touch.QueueTouch(7, engine::TouchPhase::Began, {10, 20});
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(
                                 Call{"Finger1Position", "performed", {10, 20}, std::hypot(10.0f, 20.0f)}));
    touch.QueueTouch(9, engine::TouchPhase::Began, {50, 60});
    touch.QueueTouch(7, engine::TouchPhase::Moved, {13, 24});
    Frame();
    auto calls = TakeCalls();
    EXPECT_THAT(calls, ::testing::Contains(Call{"Finger2Start", "started", {1, 0}, 1}));
    EXPECT_THAT(
        calls, ::testing::Contains(Call{"Finger2Position", "performed", {50, 60}, std::hypot(50.0f, 60.0f)}));
    EXPECT_THAT(calls, ::testing::Contains(Call{"MainFingerDelta", "performed", {3, 4}, 5}));
    touch.QueueTouch(9, engine::TouchPhase::Ended, {50, 60});
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::Contains(Call{"Finger2Start", "cancelled", {0, 0}, 0}));
}

TEST_F(InputActionsTest, DisablingCancelsAnActionInProgressAndSilencesIt) {
    engine::Input::InjectKey(Key::LeftShift, true);
    Frame();
    TakeCalls();
    asset->FindActionMap("Player")->Disable();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(Call{"Run", "cancelled", {0, 0}, 0}));
    engine::Input::InjectKey(Key::LeftShift, false);
    engine::Input::InjectKey(Key::E, true);
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
    // Enabled again with the key still held: the press counts from the next evaluation.
    asset->FindActionMap("Player")->Enable();
    Frame();
    EXPECT_THAT(TakeCalls(), ::testing::ElementsAre(Call{"Interaction", "started", {1, 0}, 1},
                                                    Call{"Interaction", "performed", {1, 0}, 1}));
}

TEST_F(InputActionsTest, OverridesRebindAndRoundTripThroughJson) {
    InputAction* move = asset->FindAction("Player/Move");
    InputAction* run = asset->FindAction("Player/Run");
    ASSERT_TRUE(move->ApplyBindingOverride(*move->FindCompositePart("WASD", "Up"), "<Keyboard>/i"));
    ASSERT_TRUE(run->ApplyBindingOverride("<Keyboard>/space"));
    EXPECT_FALSE(move->ApplyBindingOverride(0, "<Keyboard>/x")) << "a composite head has no control";

    const std::string saved = asset->SaveBindingOverridesAsJson();
    InputActionAsset* fresh =
        engine::InputActionSystem::Current()->Adopt(InputActionAsset::Load("PlayerControls"));
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->LoadBindingOverridesFromJson(saved));
    EXPECT_EQ(fresh->SaveBindingOverridesAsJson(), saved);

    std::vector<std::string> seen;
    fresh->FindAction("Player/Move")->performed.AddListener([&](const CallbackContext& c) {
        seen.push_back("move " + std::to_string(c.ReadVector2().y));
    });
    fresh->FindAction("Player/Run")->started.AddListener([&](const CallbackContext&) {
        seen.push_back("run");
    });
    fresh->Enable();
    asset->Disable();
    engine::Input::InjectKey(Key::W, true); // the old key no longer moves
    engine::Input::InjectKey(Key::LeftShift, true);
    world.Step();
    EXPECT_TRUE(seen.empty());
    engine::Input::InjectKey(Key::I, true);
    engine::Input::InjectKey(Key::Space, true);
    world.Step();
    EXPECT_THAT(seen, ::testing::UnorderedElementsAre("move 1.000000", "run"));
}

TEST_F(InputActionsTest, BadOverrideDocumentsAreRefusedAndBadEntriesSkipped) {
    engine::LogCapture log;
    ASSERT_TRUE(asset->FindAction("Player/Run")->ApplyBindingOverride("<Keyboard>/space"));
    const std::string before = asset->SaveBindingOverridesAsJson();
    for (const char* text : {"", "[]", "{\"bindings\": 3}", "{not json"}) {
        EXPECT_FALSE(asset->LoadBindingOverridesFromJson(text)) << text;
        EXPECT_EQ(asset->SaveBindingOverridesAsJson(), before) << "a refused document changes nothing";
    }
    ASSERT_TRUE(asset->LoadBindingOverridesFromJson(
        R"({"bindings": [{"action": "Player/Nope", "index": 0, "path": "<Keyboard>/x"},
                         {"action": "Player/Run", "index": 7, "path": "<Keyboard>/x"},
                         {"action": "Player/Run", "index": -1, "path": "<Keyboard>/x"},
                         {"action": "Player/Run", "index": 0},
                         {"action": "Player/Map", "index": 0, "path": "<Keyboard>/x"}]})"));
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 4u);
    EXPECT_EQ(asset->FindAction("Player/Map")->bindings()[0].effectivePath(), "<Keyboard>/x");
    EXPECT_EQ(asset->FindAction("Player/Run")->bindings()[0].effectivePath(), "<Keyboard>/leftShift")
        << "loading replaces the earlier overrides";
}

TEST_F(InputActionsTest, AnUnknownOverridePathLeavesTheBindingSilent) {
    engine::LogCapture log;
    InputAction* pause = asset->FindAction("Player/Pause");
    pause->ApplyBindingOverride("<Keyboard>/notAKey");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Unknown control path: <Keyboard>/notAKey"));
    engine::Input::InjectKey(Key::Escape, true);
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
    pause->RemoveAllBindingOverrides();
    Frame();
    EXPECT_EQ(TakeCalls().size(), 2u);
}

TEST(InputActionAssetTest, MalformedDescriptionsAreRefused) {
    engine::LogCapture log;
    for (const char* text : {"", "[]", R"({"maps": 1})", R"({"maps": [{"actions": []}]})",
                             R"({"maps": [{"name": "P", "actions": [{"name": "A", "type": "Hold"}]}]})",
                             R"({"maps": [{"name": "P", "actions": [{"name": "A"}, {"name": "A"}]}]})",
                             R"({"maps": [{"name": "P", "actions": [{"name": "A", "bindings": [{}]}]}]})"}) {
        EXPECT_EQ(InputActionAsset::FromJson(text, "T"), nullptr) << text;
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 7u);
}

} // namespace
