/*
 * Runs the input manager, UI windows, touch pinch and fade component in a headless world and
 * checks the resulting movement state, block counts, delivered actions and calls on a fake match.
 * The fixture puts the manager and its handlers on one object and a window for each type on
 * others. Tests mostly inject a key, step the world once so that it is processed, and then read
 * the result. Input blocks and movement blocks are separate counters, and much of the checking is
 * that whatever takes a block gives back exactly one. Session state is static, so it is reset
 * around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/base/object.h"
#include "engine/input/input.h"
#include "engine/input/input_actions.h"
#include "engine/platform/input_devices.h"
#include "engine/platform/screen.h"
#include "engine/tween/tween.h"
#include "engine/ui/input_field.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"
#include "tests/support/headless_world.h"

namespace {

using core::InputManager;
using core::WindowType;

// Records every action that reaches the input manager's object.
struct RecordingReceiver : engine::Component, core::IInputActionReceiver {
    // Keeps the order of arrival. Tests clear it before a tap so that a search finds only what
    // that tap sent.
    std::vector<std::string> received;
    bool OnInputAction(std::string_view action, const engine::CallbackContext& context) override {
        // Later phases of the same key are left out, so a press and its release do not add a
        // second entry.
        if (context.started()) {
            received.emplace_back(action);
        }
        return true;
    }
};

// Stands in for the match. Key-driven calls are stored as short texts, so comparing one vector
// checks the calls, their arguments and their order together.
struct FakeMatch : core::IMatchInputService {
    std::vector<std::string> calls;
    // A state rather than an entry in calls: opening a window clears it and closing the window
    // sets it again.
    bool buttons = true;
    void SetActiveGeneralActionButtons(bool active) override { buttons = active; }
    void OnInteractionButtonPressed(int slot) override {
        calls.push_back("interact " + std::to_string(slot));
    }
    void OnItemUsePressed() override { calls.push_back("use"); }
    void SelectInventorySlot(int slot) override { calls.push_back("slot " + std::to_string(slot)); }
    void OnPauseGameKey() override { calls.push_back("pause"); }
    void HandleChatTogglePressed() override { calls.push_back("chat"); }
    void SwitchChatChannels() override { calls.push_back("channel"); }
    // For example (true, true) is stored as "all on" and (false, false) as "team off".
    void SetTalking(bool toAll, bool talking) override {
        calls.push_back(std::string(toAll ? "all " : "team ") + (talking ? "on" : "off"));
    }
    void RotateCamera(float, float) override {}
};

// The raw pointers below are owned by the world's objects, so they are valid only while the test's
// world lives.
class InputWindowsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // The session state is static, so a match started by an earlier test would otherwise still
        // be running here.
        core::GameSessionState::ResetToDefaults();
        auto* object = engine::GameObject::Create("Input");
        input_ = object->AddComponent<InputManager>();
        ui_ = object->AddComponent<core::UIInputManager>();
        // Ties the on-screen buttons to the manager, so a run button held on ui_ can show up in
        // input_->GetRunningInput().
        input_->uiInputManager = engine::Handle<core::UIInputManager>(ui_);
        object->AddComponent<core::KeyEventsHandler>();
        object->AddComponent<core::TouchManager>();
        windows_ = engine::GameObject::Create("Windows")->AddComponent<core::UIWindowsManager>();
        // The enum values serve as indexes from 0 to WindowTypeCount - 1, so each type gets a
        // window of its own.
        for (int i = 0; i < core::WindowTypeCount; ++i) {
            auto* window =
                engine::GameObject::Create("Window " + std::to_string(i))->AddComponent<core::UIWindow>();
            // Hidden before it is handed over, so tests begin with no window on screen.
            window->gameObject()->SetActive(false);
            windows_->SetWindow(static_cast<WindowType>(i), window);
        }
        world.Step();
    }
    void TearDown() override {
        core::GameSessionState::ResetToDefaults();
        HeadlessWorldTest::TearDown();
    }
    // The key stays held after this returns, which the tests of held Tab, V and LeftShift need.
    // Nothing sees the injected key until the step.
    void Press(engine::Key key) {
        engine::Input::InjectKey(key, true);
        world.Step();
    }
    void Release(engine::Key key) {
        engine::Input::InjectKey(key, false);
        world.Step();
    }
    // Press and release fall in separate steps, so both edges are seen: a tap of V gives "all on"
    // and then "all off".
    void Tap(engine::Key key) {
        Press(key);
        Release(key);
    }
    // For keys that act only in a running match, such as Tab. Init fills the session before
    // StartMatch sets it going.
    static void StartMatch() {
        core::GameSessionState::Init(3, "C", 8, false, false, core::MapId::Map1, true, core::GameSettings{},
                                     core::LobbyStatus::NotCreator, {}, core::SkinSet{});
        core::GameSessionState::StartMatch(core::PlayerRoleInfo{});
    }
    core::UIWindow* Window(WindowType type) { return windows_->GetWindow(type); }
    // Calls the handler directly with a Performed context, so a test can pass a partial stick
    // value such as 0.1, which a key cannot produce.
    void Move(engine::Vector2 value) {
        auto* move = input_->inputControls->FindAction("Player/Move");
        input_->gameObject()->GetComponent<core::KeyEventsHandler>()->OnMove(
            engine::CallbackContext(move, engine::InputActionPhase::Performed, value));
    }

    InputManager* input_ = nullptr;
    core::UIInputManager* ui_ = nullptr;
    core::UIWindowsManager* windows_ = nullptr;
};

// Holds a number of input blocks, taps a key and looks for its action. One block is enough to drop
// E, while Escape still gets through because "Pause" is on the list.
TEST_F(InputWindowsTest, BlockedInputIsDroppedSaveForTheBypassList) {
    auto* recorder = input_->gameObject()->AddComponent<RecordingReceiver>();
    input_->inputsThatBypassInputBlock = {"Pause"};
    struct Case {
        int blocks;
        engine::Key key;
        const char* action;
        bool delivered;
    };
    const Case cases[] = {
        {0, engine::Key::E, "Interaction", true}, {1, engine::Key::E, "Interaction", false},
        {1, engine::Key::Escape, "Pause", true},  {2, engine::Key::W, "Move", false},
        {0, engine::Key::W, "Move", true},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.blocks; ++i) {
            input_->AddAllowInputRegister(true);
        }
        // Set after the blocks are taken, so the zeros checked below come from the dropped key and
        // not from adding a block.
        input_->SetRunningInput(true);
        input_->SetDirectionInput({1, 0});
        recorder->received.clear();
        Tap(c.key);
        const bool got = std::find(recorder->received.begin(), recorder->received.end(), c.action) !=
                         recorder->received.end();
        EXPECT_EQ(got, c.delivered) << c.action << " with " << c.blocks << " blocks";
        if (!c.delivered) {
            EXPECT_EQ(input_->GetMovementInput(), (engine::Vector2{0, 0}))
                << "a dropped callback stops the player";
            EXPECT_FALSE(input_->GetRunningInput());
        }
        // Gives back as many as were taken, so the next case starts from zero blocks.
        for (int i = 0; i < c.blocks; ++i) {
            input_->AddAllowInputRegister(false);
        }
    }
    EXPECT_TRUE(input_->InputAllowed());
}

TEST_F(InputWindowsTest, KeysReachTheMatchAndTheMovementState) {
    FakeMatch match;
    // Declared after match and so destroyed before it, which keeps the registration from outliving
    // the object it points to.
    core::ScopedGameService<core::IMatchInputService> registration(&match);
    Press(engine::Key::D);
    EXPECT_EQ(input_->GetMovementInput(), (engine::Vector2{1, 0}));
    Press(engine::Key::W);
    // D and W together make (1, 1) with length 1.414, and 1 / 1.414 = 0.7071 on each axis.
    EXPECT_NEAR(input_->GetMovementInput().x, 0.7071f, 0.001f) << "normalized";
    Release(engine::Key::D);
    Release(engine::Key::W);
    EXPECT_EQ(input_->GetMovementInput(), (engine::Vector2{0, 0}));
    Press(engine::Key::LeftShift);
    EXPECT_TRUE(input_->GetRunningInput());
    Release(engine::Key::LeftShift);
    EXPECT_FALSE(input_->GetRunningInput());
    ui_->OnUIButtonDown(static_cast<int>(core::UIInputButton::WantsToRun));
    EXPECT_TRUE(input_->GetRunningInput()) << "the on-screen run button counts";
    ui_->OnUIButtonUp(static_cast<int>(core::UIInputButton::WantsToRun));

    // Tapped in the order of the expected calls. Alpha3 gives slot 2 because slots count from 0,
    // and V gives two entries, one for each edge. Tab adds nothing yet, as no match is running.
    for (auto key : {engine::Key::E, engine::Key::F, engine::Key::Alpha3, engine::Key::Escape,
                     engine::Key::Return, engine::Key::Tab, engine::Key::V}) {
        Tap(key);
    }
    StartMatch();
    Tap(engine::Key::Tab);
    EXPECT_EQ(match.calls, (std::vector<std::string>{"interact 0", "interact 1", "slot 2", "pause", "chat",
                                                     "all on", "all off", "channel"}))
        << "the channel switch only in a running match";
}

// While a text field has the focus, keys that produce characters must not reach the game, but
// Return, Escape, Tab and Shift still must.
TEST_F(InputWindowsTest, KeysThatTypeIntoAFocusedFieldAreTextNotTheGames) {
    auto* recorder = input_->gameObject()->AddComponent<RecordingReceiver>();
    auto* field = engine::GameObject::Create("Field")->AddComponent<engine::InputField>();
    world.Step();
    struct Case {
        engine::Key key;
        const char* action;
        bool whileTyping;
    };
    const Case cases[] = {
        {engine::Key::W, "Move", false},
        {engine::Key::E, "Interaction", false},
        {engine::Key::Alpha1, "SlotSelection1", false},
        {engine::Key::M, "Map", false},
        {engine::Key::V, "PushToTalkAll", false},
        {engine::Key::Return, "ToggleChat", true},
        {engine::Key::Escape, "Pause", true},
        {engine::Key::Tab, "ChatChannelSwitch", true},
        {engine::Key::LeftShift, "Run", true},
    };
    const auto got = [&](const char* action) {
        return std::find(recorder->received.begin(), recorder->received.end(), action) !=
               recorder->received.end();
    };
    // The second pass, without focus, expects all nine actions to arrive. This shows that a miss
    // in the first pass comes from the focus and not from a missing binding.
    for (const bool typing : {true, false}) {
        for (const auto& c : cases) {
            // Focus is set again for each key, so a tap that ends the editing cannot affect the
            // next case.
            if (typing) {
                field->ActivateInputField();
            } else {
                field->DeactivateInputField();
            }
            world.Step();
            ASSERT_EQ(field->isFocused(), typing);
            recorder->received.clear();
            Tap(c.key);
            EXPECT_EQ(got(c.action), !typing || c.whileTyping) << c.action << (typing ? " while typing" : "");
        }
    }
    // A key the player moved onto a letter types that letter instead.
    auto* channel = input_->inputControls->FindAction("Player/ChatChannelSwitch");
    // Tab got through above. The same action bound to T must now be held back, so the decision has
    // to follow the bound key and not the action's name.
    ASSERT_TRUE(channel->ApplyBindingOverride("<Keyboard>/t"));
    field->ActivateInputField();
    world.Step();
    recorder->received.clear();
    Tap(engine::Key::T);
    EXPECT_FALSE(got("ChatChannelSwitch"));
    channel->RemoveAllBindingOverrides();
}

// A window holds at most one movement block, however often it is opened, closed, refreshed or
// hidden through its parent. An extra block would leave the player stuck after the last window
// closes.
TEST_F(InputWindowsTest, WindowsPairTheirMovementBlocks) {
    FakeMatch match;
    core::ScopedGameService<core::IMatchInputService> registration(&match);
    auto* loot = Window(WindowType::Loot);
    loot->OpenWindow();
    // The second open must not take another block, just as the second close below must not give
    // one back twice.
    loot->OpenWindow();
    EXPECT_EQ(input_->MovementBlockCount(), 1);
    EXPECT_FALSE(match.buttons);
    loot->UpdateWindowIfNeeded();
    EXPECT_EQ(input_->MovementBlockCount(), 1);
    loot->CloseWindow();
    loot->CloseWindow();
    EXPECT_EQ(input_->MovementBlockCount(), 0);
    EXPECT_TRUE(match.buttons);

    // A window under a hidden parent still holds and gives back exactly one block.
    auto* parent = engine::GameObject::Create("Canvas");
    auto* trade = Window(WindowType::Trade);
    trade->gameObject()->SetParent(parent);
    // The window can now be open without being visible, so its block cannot depend on what is on
    // screen.
    parent->SetActive(false);
    trade->OpenWindow();
    EXPECT_EQ(input_->MovementBlockCount(), 1);
    // Toggling has to see the window as open despite the hidden parent. Otherwise it would open it
    // again and the count would stay at 1.
    trade->ToggleWindow();
    EXPECT_EQ(input_->MovementBlockCount(), 0);
    trade->OpenWindow();
    // Opened while hidden, shown through the parent and opened again: still one block.
    parent->SetActive(true);
    trade->OpenWindow();
    EXPECT_EQ(input_->MovementBlockCount(), 1);
    parent->SetActive(false);
    windows_->CloseAllWindows();
    EXPECT_EQ(input_->MovementBlockCount(), 0);

    // Destroyed while open: its block goes with it.
    Window(WindowType::Storage)->OpenWindow();
    // Destroyed at once and with no step before the check, so the block must be released during
    // the destruction itself.
    engine::Object::DestroyImmediate(Window(WindowType::Storage)->gameObject());
    EXPECT_EQ(input_->MovementBlockCount(), 0);

    engine::LogCapture log;
    input_->RemovePreventMovement();
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Something went really wrong with poping allow movement"));
    EXPECT_EQ(input_->MovementBlockCount(), 0) << "a stray remove never goes below zero";
    // Had the stray remove left the count at -1, this add would only bring it to 0 and movement
    // would still be allowed.
    input_->AddPreventMovement();
    EXPECT_FALSE(input_->MovementInputAllowed());
    input_->RemovePreventMovement();
    // Passing false gives a block back. With none held it must log an error and leave the count at
    // 0.
    input_->AddAllowInputRegister(false);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Something went really wrong with poping allow input"));
    EXPECT_EQ(input_->InputBlockCount(), 0);
}

// Loot closes at a stick value of 0.5 but not at 0.1, so a slight drift does not shut it.
// PauseMenu, Report and Chat stay open and keep the player still even at full stick.
TEST_F(InputWindowsTest, MovementClosesOnlyTheWindowsThatAskForIt) {
    struct Case {
        WindowType open;
        engine::Vector2 stick;
        bool closed;
        bool moves;
    };
    const Case cases[] = {
        {WindowType::Chat, {1, 0}, false, false},   {WindowType::Loot, {0.1f, 0}, false, false},
        {WindowType::Loot, {0.5f, 0}, true, true},  {WindowType::PauseMenu, {0, 1}, false, false},
        {WindowType::Report, {0, 1}, false, false},
    };
    for (const auto& c : cases) {
        Window(c.open)->OpenWindow();
        // Chat is opened beside the tested window, so closing Loot must let the player move even
        // then. In the first case this is a second open of the same window.
        Window(WindowType::Chat)->OpenWindow();
        Move(c.stick);
        EXPECT_EQ(!Window(c.open)->IsWindowOpen(), c.closed) << int(c.open);
        EXPECT_EQ(input_->GetMovementInput() != (engine::Vector2{0, 0}), c.moves) << int(c.open);
        windows_->CloseAllWindows();
        EXPECT_EQ(input_->MovementBlockCount(), 0);
    }
    Window(WindowType::Loot)->OpenWindow();
    // The argument names a window to leave out: with only Loot open, nothing else is found.
    EXPECT_FALSE(windows_->AnyWindowOpen(WindowType::Loot));
    EXPECT_TRUE(windows_->AnyWindowOpen());
    windows_->CloseAllWindows();
}

TEST_F(InputWindowsTest, ThePlayersTableShowsWhileHeldAndTheMapToggles) {
    StartMatch();
    Press(engine::Key::Tab);
    EXPECT_TRUE(windows_->IsWindowOpen(WindowType::ActiveGamePlayersTable));
    Release(engine::Key::Tab);
    EXPECT_FALSE(windows_->IsWindowOpen(WindowType::ActiveGamePlayersTable));
    Window(WindowType::Chat)->OpenWindow();
    Press(engine::Key::Tab);
    EXPECT_FALSE(windows_->IsWindowOpen(WindowType::ActiveGamePlayersTable)) << "not over another window";
    Release(engine::Key::Tab);
    // Chat is still open and holds a movement block, so the map must not open.
    Tap(engine::Key::M);
    EXPECT_FALSE(windows_->IsWindowOpen(WindowType::FullMap)) << "a movement block keeps the map shut";
    windows_->CloseAllWindows();
    Tap(engine::Key::M);
    EXPECT_TRUE(windows_->IsWindowOpen(WindowType::FullMap));
    Tap(engine::Key::M);
    EXPECT_FALSE(windows_->IsWindowOpen(WindowType::FullMap));

    Press(engine::Key::Tab);
    // Tab is still held, and its release would be dropped under the block, so the block itself has
    // to close the table.
    input_->AddAllowInputRegister(true);
    EXPECT_FALSE(windows_->IsWindowOpen(WindowType::ActiveGamePlayersTable)) << "an input block closes it";
    input_->AddAllowInputRegister(false);
    EXPECT_EQ(input_->MovementBlockCount(), 0);
}

TEST_F(InputWindowsTest, TwoFingersPinch) {
    auto* touch = core::TouchManager::Instance();
    ASSERT_NE(touch, nullptr);
    auto& screen = engine::World::Current()->state().devices.touchscreen;
    screen.QueueTouch(1, engine::TouchPhase::Began, {100, 100});
    world.Step();
    screen.QueueTouch(2, engine::TouchPhase::Began, {200, 100});
    world.Step();
    // Both fingers are now down and have rested for a step, so the distance of 100 pixels is known
    // and has not changed.
    world.Step();
    EXPECT_EQ(touch->GetPinch(), 0.0f);
    // The distance grows from 100 to 200 pixels, a change of 100.
    screen.QueueTouch(2, engine::TouchPhase::Moved, {300, 100});
    world.Step();
    // Without a reported dpi the expected value is divided by 1, which avoids a division by zero.
    const float dpi = engine::Screen::dpi() > 0.0f ? engine::Screen::dpi() : 1.0f;
    EXPECT_FLOAT_EQ(touch->GetPinch(), 100.0f / dpi) << "the fingers moved 100 pixels apart";
    // The pinch is the change since the last step and not a running total, so resting fingers give
    // 0.
    world.Step();
    EXPECT_EQ(touch->GetPinch(), 0.0f);
    screen.QueueTouch(2, engine::TouchPhase::Ended, {300, 100});
    world.Step();
    EXPECT_EQ(touch->GetPinch(), 0.0f);
}

TEST_F(InputWindowsTest, TheFadeRestartsItsTweens) {
    auto* fade = engine::GameObject::Create("Fade");
    auto* transition = fade->AddComponent<core::TransitionUI>();
    float alphaIn = 0.0f;
    float alphaOut = 1.0f;
    auto& tweens = *engine::TweenSystem::Current();
    // Auto-kill is off so that the finished tweens still exist when Fade has to restart them by
    // id.
    tweens
        .To(
            fade, &alphaIn, [&] { return alphaIn; }, [&](float a) { alphaIn = a; }, 1.0f, 0.5f)
        .SetId("in")
        .SetAutoKill(false);
    tweens
        .To(
            fade, &alphaOut, [&] { return alphaOut; }, [&](float a) { alphaOut = a; }, 0.0f, 0.5f)
        .SetId("out")
        .SetAutoKill(false);
    // 40 steps of 0.02 s make 0.8 s, well past the 0.5 s duration, so both values rest at their
    // ends.
    world.StepFrames(40, 0.02);
    EXPECT_EQ(alphaIn, 1.0f);
    EXPECT_EQ(alphaOut, 0.0f);
    transition->Fade(true);
    world.Step(0.02);
    // One step is 0.02 s of 0.5 s, or 4 percent of the run, so the value must be back near 0. The
    // "out" tween is not restarted and keeps its 0.
    EXPECT_LT(alphaIn, 0.5f) << "the fade in runs again from its start";
    EXPECT_EQ(alphaOut, 0.0f);
}

} // namespace

// A talk key's release that comes while a window holds the input is dropped: it must still end the
// talking, or the microphone keeps sending after the window closes. Losing the focus ends both.
TEST_F(InputWindowsTest, TalkingEndsWhenItsReleaseIsDroppedOrTheFocusGoes) {
    FakeMatch match;
    core::ScopedGameService<core::IMatchInputService> registration(&match);
    Press(engine::Key::V);
    // V is held when the block arrives, so its release is dropped. The list still expects exactly
    // one "all off", so the end of talking must not be reported twice.
    input_->AddAllowInputRegister(true);
    Release(engine::Key::V);
    input_->AddAllowInputRegister(false);
    EXPECT_EQ(match.calls, (std::vector<std::string>{"all on", "all off"}));

    match.calls.clear();
    Press(engine::Key::V);
    // Takes effect at once, with no step before the check. "team off" is expected although team
    // talk was never on, because both channels are ended regardless.
    world.engineWorld().SetFocused(false);
    EXPECT_EQ(match.calls, (std::vector<std::string>{"all on", "all off", "team off"}));
    world.engineWorld().SetFocused(true);
}
