#include "tests/sdl/sdl_fixture.h"

#include "engine/input/input_actions.h"
#include "engine/platform/application.h"
#include "engine/platform/screen.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/component.h"
#include "engine/world/world.h"

#include <string>
#include <vector>

namespace sdl_test {
namespace {

using engine::GameObject;

class SdlEventsTest : public SdlWorldTest {
protected:
    void SetUp() override {
        SdlWorldTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // What the X server sends about the new window (exposure, entering, focus) arrives here and
        // not in the middle of a test's own events.
        for (int i = 0; i < 5; ++i) {
            SDL_Delay(10);
            Step();
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    engine::InputDevices& devices() { return runtime->world().state().devices; }
};

TEST_F(SdlEventsTest, KeysButtonsWheelAndFingersReachTheDevicesActionsAndEventSystem) {
    auto asset = std::make_unique<engine::InputActionAsset>();
    engine::InputActionMap* map = asset->AddMap("Player");
    engine::InputAction* jump = map->AddAction("Jump", engine::InputActionType::Button, false);
    jump->AddBinding("<Keyboard>/space");
    engine::InputAction* fire = map->AddAction("Fire", engine::InputActionType::Button, false);
    fire->AddBinding("<Mouse>/leftButton");
    engine::InputActionSystem::Current()->Adopt(std::move(asset))->Enable();
    std::vector<std::string> phases;
    jump->performed.AddListener([&](const engine::CallbackContext&) { phases.push_back("jump performed"); });
    jump->cancelled.AddListener([&](const engine::CallbackContext&) { phases.push_back("jump cancelled"); });

    GameObject* button = Place("Button", canvasObject, 40, 40, 80, 40);
    button->AddComponent<engine::Image>();
    int clicks = 0;
    button->AddComponent<engine::Button>()->onClick.AddListener([&] { ++clicks; });

    PushKey(SDL_SCANCODE_SPACE, true);
    Step();
    EXPECT_TRUE(devices().keyboard.key(engine::Key::Space).held);
    PushKey(SDL_SCANCODE_SPACE, false);
    Step();
    EXPECT_EQ(phases, (std::vector<std::string>{"jump performed", "jump cancelled"}));

    PushMouseMove(60, 50);
    Step();
    EXPECT_EQ(devices().mouse.position(), (engine::Vector2{60, 50}));
    PushMouseButton(60, 50, true);
    Step();
    EXPECT_TRUE(fire->inProgress());
    PushMouseButton(60, 50, false);
    Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(fire->inProgress());

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 2.0f;
    wheel.wheel.y = 2;
    Push(wheel);
    Step();
    EXPECT_FLOAT_EQ(devices().mouse.scroll().y, 2.0f);

    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 0; // some drivers number fingers from 0
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.5f;
    Push(finger);
    Step();
    const engine::TouchState& touch = devices().touchscreen.primaryTouch();
    EXPECT_EQ(touch.phase, engine::TouchPhase::Began);
    EXPECT_NEAR(touch.position.x, 80.0f, 0.5f);
    EXPECT_NEAR(touch.position.y, 119.0f, 0.5f);
}

TEST_F(SdlEventsTest, TextEntryTypesDeletesCommitsCompositionAndKeepsTheLimit) {
    GameObject* fieldObject = Place("Field", canvasObject, 20, 100, 200, 30);
    fieldObject->AddComponent<engine::Image>();
    auto* field = fieldObject->AddComponent<engine::InputField>();
    GameObject* label = Place("Label", fieldObject, 0, 0, 200, 30);
    field->textComponent = label->AddComponent<engine::Text>();
    field->characterLimit = 4;
    Step();
    field->ActivateInputField();
    Step();
    ASSERT_TRUE(field->isFocused());

    PushText("hé");
    Step();
    EXPECT_EQ(field->text(), "hé");
    PushKey(SDL_SCANCODE_BACKSPACE, true);
    Step();
    PushKey(SDL_SCANCODE_BACKSPACE, false);
    Step();
    EXPECT_EQ(field->text(), "h");

    // An input method shows what it composes and hands the text over only when committed.
    PushText("ni", true);
    Step();
    EXPECT_EQ(devices().keyboard.composition(), "ni");
    EXPECT_EQ(field->text(), "h");
    EXPECT_EQ(field->textComponent->text, "hni");
    PushText("你");
    Step();
    EXPECT_EQ(devices().keyboard.composition(), "");
    EXPECT_EQ(field->text(), "h你");
    EXPECT_EQ(field->textComponent->text, "h你");

    // Four UTF-16 units: "ab" fits, a character outside the basic plane (two units) no longer does.
    PushText("ab\xF0\x9F\x98\x80");
    Step();
    EXPECT_EQ(field->text(), "h你ab");
}

// The input method's candidate window opens at the edited field, and text input is on only while
// a field is edited. SDL has no getter for the rectangle, so a recorder stands in front of the call.
TEST_F(SdlEventsTest, EditedFieldTurnsTextInputOnAndPlacesTheCandidateWindowAtIt) {
    std::vector<SDL_Rect> given;
    backend->SetTextInputRectCall([&](const SDL_Rect& r) {
        given.push_back(r);
        SDL_SetTextInputRect(&r);
    });
    GameObject* fieldObject = Place("Field", canvasObject, 20, 100, 200, 30);
    fieldObject->AddComponent<engine::Image>();
    auto* field = fieldObject->AddComponent<engine::InputField>();
    auto* button = Place("Button", canvasObject, 20, 20, 80, 30)->AddComponent<engine::Button>();
    Step();
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE) << "no field is edited";
    EXPECT_TRUE(given.empty());

    field->ActivateInputField();
    Step();
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
    ASSERT_EQ(given.size(), 1u);
    // Window coordinates from the top: the field's top edge is 240 - (100 + 30) rows down.
    EXPECT_EQ(given.back().x, 20);
    EXPECT_EQ(given.back().y, 110);
    EXPECT_EQ(given.back().w, 200);
    EXPECT_EQ(given.back().h, 30);
    Step(2);
    EXPECT_EQ(given.size(), 1u) << "an unmoved field is not handed over again";

    engine::RectOf(fieldObject)->SetAnchoredPosition({60, 40});
    Step();
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given.back().x, 60);
    EXPECT_EQ(given.back().y, 170);

    // The selection moves to a button: the edit ends and so does text input.
    button->Select();
    Step();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);

    // Back in the field after the stop: the rectangle is handed over again before input restarts.
    field->ActivateInputField();
    Step();
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
    ASSERT_EQ(given.size(), 3u);
    EXPECT_EQ(given.back().y, 170);
}

TEST_F(SdlEventsTest, ResizeAndScreenModeChangesReachTheScreenState) {
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
    Step();
    EXPECT_EQ(engine::Screen::width(), 400);
    EXPECT_EQ(engine::Screen::height(), 300);

    const auto modes = engine::Screen::resolutions();
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back().width, 1280); // the X server's screen
    EXPECT_EQ(modes.back().height, 720);

    engine::Screen::SetFullScreenMode(engine::FullScreenMode::FullScreenWindow);
    EXPECT_EQ(engine::Screen::fullScreenMode(), engine::FullScreenMode::FullScreenWindow);
    EXPECT_NE(SDL_GetWindowFlags(backend->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

    engine::Screen::SetResolution(360, 260, engine::FullScreenMode::Windowed);
    EXPECT_EQ(engine::Screen::fullScreenMode(), engine::FullScreenMode::Windowed);
    EXPECT_EQ(SDL_GetWindowFlags(backend->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(backend->window(), &w, &h);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 260);
}

class AppEvents : public engine::Component {
public:
    std::vector<std::string> seen;
    void OnApplicationFocus(bool focus) override { seen.push_back(focus ? "focus" : "blur"); }
    void OnApplicationPause(bool paused) override { seen.push_back(paused ? "pause" : "resume"); }
};

TEST_F(SdlEventsTest, FocusMinimiseAndCloseBecomeApplicationCallbacksAndQuit) {
    auto* app = GameObject::Create("App")->AddComponent<AppEvents>();
    Step();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Step();
    EXPECT_FALSE(engine::Application::isFocused());
    EXPECT_TRUE(engine::Application::isPaused());
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Step();
    EXPECT_EQ(app->seen, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    EXPECT_FALSE(engine::Application::isQuitRequested());

    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Step();
    EXPECT_TRUE(engine::Application::isQuitRequested());
}

TEST_F(SdlEventsTest, LockedCursorReportsMovementNotPosition) {
    engine::Cursor::SetLockState(engine::CursorLockMode::Locked);
    engine::Cursor::SetVisible(false);
    Step();
    const engine::Vector2 before = devices().mouse.position();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 5;
    e.motion.y = 5;
    e.motion.xrel = 7;
    e.motion.yrel = 3;
    Push(e);
    Step();
    EXPECT_EQ(devices().mouse.delta(), (engine::Vector2{7, -3}));
    EXPECT_EQ(devices().mouse.position(), before);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

} // namespace
} // namespace sdl_test
