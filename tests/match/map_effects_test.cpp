// The match's map markers, its post-processing switch and the background click catcher.
#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/screen.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/synthetic_input.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/background_raycaster.h"
#include "match/game_manager.h"
#include "match/game_ui_manager.h"
#include "match/pin_points.h"
#include "match/post_processing.h"
#include "match/status_displays.h"
#include "match/visual_effects.h"
#include "server_client/server_event_applier.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using match::PinPointKind;
using match::PinPointsManager;

// Calls the placement function directly, without a world, so each row is plain arithmetic. The
// margin is the offset times half the shorter side, on both axes: 0.1 * 360 = 36, which leaves 640
// - 36 = 604 across and 360 - 36 = 324 up in landscape. An off-screen point is pulled along its
// line from the centre until it meets the nearer bound. For the landscape diagonal the direction
// is (10000, 10000), the height of 324 is reached first, and the marker lands at (640 + 324, 360 +
// 324) = (964, 684).
TEST(PinPlacement, MarkersSitAtTheTargetOnScreenAndOnTheInnerEdgeTowardsItOffScreen) {
    // Landscape 1280 x 720 and portrait 720 x 1280 with a tenth of the half screen kept free: the
    // inner bounds are 604 x 324 (landscape) or 324 x 604 (portrait) from the centre.
    const struct {
        const char* name;
        float w, h;
        // x and y are screen pixels with y growing upwards; z is the depth, and a negative one
        // means the point lies behind the camera. Such a point counts as off screen even when its
        // x and y fall inside the screen, as in the two "behind" rows.
        engine::Vector3 point;
        float edgeOffset;
        // The rotation is the direction's angle, counted counter-clockwise from straight up, plus
        // the 180 degrees passed below. Right is -90 + 180 = 90, and up-right is -45 + 180 = 135.
        // An on-screen marker is not turned at all.
        float x, y, rotation;
        bool onScreen;
    } rows[] = {
        {"on screen, with the offset", 1280, 720, {100, 200, 5}, 0.1f, 100, 240, 0, true},
        {"right", 1280, 720, {2000, 360, 5}, 0.1f, 1244, 360, 90, false},
        {"left", 1280, 720, {-500, 360, 5}, 0.1f, 36, 360, 270, false},
        {"above", 1280, 720, {640, 2000, 5}, 0.1f, 640, 684, 180, false},
        {"below", 1280, 720, {640, -500, 5}, 0.1f, 640, 36, 0, false},
        // The diagonal meets the top bound in landscape and the side bound in portrait.
        {"up-right, landscape", 1280, 720, {10640, 10360, 5}, 0.1f, 964, 684, 135, false},
        {"up-right, portrait", 720, 1280, {10360, 10640, 5}, 0.1f, 684, 964, 135, false},
        {"down-left, portrait", 720, 1280, {-9640, -9360, 5}, 0.1f, 36, 316, -45, false},
        // Behind the camera the projection comes out mirrored; mirrored back, the marker takes the
        // opposite edge of the projected point.
        {"behind, projected right", 1280, 720, {1000, 360, -5}, 0.1f, 36, 360, 270, false},
        {"behind, projected low", 1280, 720, {640, 100, -5}, 0.1f, 640, 684, 180, false},
        // The screen's own border is off screen.
        {"on the left border", 1280, 720, {0, 360, 5}, 0.1f, 36, 360, 270, false},
        {"on the top border", 1280, 720, {640, 720, 5}, 0.1f, 640, 684, 180, false},
        // A negative margin is none: the marker sits on the screen's edge.
        {"no margin", 1280, 720, {2000, 360, 5}, -1.0f, 1280, 360, 90, false},
        {"a quarter", 1280, 720, {2000, 360, 5}, 0.5f, 1100, 360, 90, false},
    };
    for (const auto& row : rows) {
        // The {0, 40} shift applies to on-screen markers alone: the first row moves from y 200 to
        // 240, while the "right" row keeps its y of 360.
        const match::PinPlacement placed =
            match::PlacePinPoint(row.point, row.w, row.h, {0.0f, 40.0f}, row.edgeOffset, 180.0f);
        EXPECT_EQ(placed.onScreen, row.onScreen) << row.name;
        EXPECT_NEAR(placed.position.x, row.x, 0.01f) << row.name;
        EXPECT_NEAR(placed.position.y, row.y, 0.01f) << row.name;
        // Angles a whole turn apart are equal, so a result of 360 passes for an expected 0 and 315
        // passes for -45. The remainder may also end just under 360 through rounding, which is why
        // both ends of the range are accepted.
        const float turn = std::fmod(std::fabs(placed.rotation - row.rotation), 360.0f);
        EXPECT_TRUE(turn < 0.01f || turn > 359.99f) << row.name << ": " << placed.rotation;
    }
}

// Builds the smallest scene the pin manager needs: a tagged main camera, a stretched canvas with a
// stretched parent for the markers, and the manager itself. The tests add pins, step the world and
// then read marker positions back in screen pixels.
class PinPointsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // The resolution must match the 1280 x 720 written into Expected and the literal pixel
        // values in the tests; change them together.
        engine::Screen::SetResolution(1280, 720, engine::FullScreenMode::Windowed);
        match::RegisterPinPointTemplate();
        engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        camera = cameraObject->AddComponent<engine::Camera>();
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        engine::RectOf(canvas)->Stretch();
        canvas->AddComponent<engine::Canvas>();
        parent = engine::GameObject::Create("PinPoints", canvas);
        engine::RectOf(parent)->Stretch();
        pins = engine::GameObject::Create("Managers")->AddComponent<PinPointsManager>();
        pins->pinPointsParent = engine::Handle<engine::GameObject>(parent);
        pins->pinPointTemplate = engine::Template{match::kPinPointTemplate};
        // The colours are indexed by kind: the tests expect red for GuardTask and green for
        // RadioOtherPrisoners, so the order here matters.
        pins->pinPointArtstyleColors = {engine::Color::red(), engine::Color::green()};
        world.Step();
    }
    engine::GameObject* Target(const char* name, engine::Vector3 position) {
        engine::GameObject* target = engine::GameObject::Create(name);
        target->transform()->SetPosition(position);
        return target;
    }
    engine::Vector2 MarkerAt(const engine::GameObject* target) {
        engine::GameObject* marker = pins->MarkerOf(target);
        // A target without a marker gives a point off the screen, so a position check fails with
        // readable numbers instead of dereferencing null.
        if (marker == nullptr) {
            return {-1.0f, -1.0f};
        }
        const engine::Rect r = engine::RectOf(marker)->worldRect();
        return {r.x + r.width / 2.0f, r.y + r.height / 2.0f};
    }
    // Where the pass must put a target's marker for the camera as it stands.
    engine::Vector2 Expected(const engine::GameObject* target) {
        // Uses the same placement function as the expected result and reads the manager's current
        // settings. Comparing against it therefore shows that the frame pass ran with the present
        // camera and target positions; the arithmetic is proved by the PinPlacement rows.
        return match::PlacePinPoint(camera->WorldToScreenPoint(target->transform()->position()), 1280, 720,
                                    pins->onScreenOffset, pins->offScreenPinPointsOffset,
                                    pins->rotationOffset)
            .position;
    }
    // Counts the objects under the parent, not the manager's list. The tests step a frame between
    // removing a pin and counting, so that the marker object has had time to go.
    int Markers() { return static_cast<int>(parent->children().size()); }

    engine::Camera* camera = nullptr;
    engine::GameObject* parent = nullptr;
    PinPointsManager* pins = nullptr;
};

// Fixed pixel values check the first frame, and after the camera turns the values come from
// Expected. The literals also hold the manager's default settings in place: 360 for the centred
// target leaves no room for an on-screen shift, and 1244 = 1280 - 36 needs an edge offset of a
// tenth.
TEST_F(PinPointsTest, MarkersFollowTheirTargetsAfterEachFrameInTheirKindsColour) {
    engine::GameObject* ahead = Target("Ahead", {0.0f, 0.0f, 10.0f});
    engine::GameObject* behind = Target("Behind", {3.0f, 0.0f, -10.0f});
    pins->AddPinPoint(ahead, PinPointKind::GuardTask, 0.0f);
    pins->AddPinPoint(behind, PinPointKind::RadioOtherPrisoners, 0.0f);
    world.Step();
    EXPECT_EQ(pins->MarkerOf(ahead)->GetComponent<engine::Image>()->color, engine::Color::red());
    EXPECT_EQ(pins->MarkerOf(behind)->GetComponent<engine::Image>()->color, engine::Color::green());
    EXPECT_NEAR(MarkerAt(ahead).x, 640.0f, 0.5f);
    EXPECT_NEAR(MarkerAt(ahead).y, 360.0f, 0.5f);
    // Behind and to the right: on the right edge, not where the flipped projection falls.
    EXPECT_NEAR(MarkerAt(behind).x, 1244.0f, 0.5f);
    EXPECT_NEAR(MarkerAt(behind).y, 360.0f, 0.5f);

    // The camera turns round: the two swap sides, with no call but the frame.
    camera->transform()->SetEulerAngles({0.0f, 180.0f, 0.0f});
    world.Step();
    // This target now lies on the camera's axis behind it, so its direction from the screen centre
    // has almost no length and no obvious edge to write down. The expected position is computed
    // instead.
    EXPECT_NEAR(MarkerAt(ahead).x, Expected(ahead).x, 0.01f);
    EXPECT_NEAR(MarkerAt(ahead).y, Expected(ahead).y, 0.01f);
    EXPECT_NEAR(MarkerAt(behind).x, Expected(behind).x, 0.01f);
    EXPECT_LT(MarkerAt(behind).x, 640.0f); // now in view, left of the centre
}

// The timeline is the point here. The first pin starts at 0 s and would end at 2 s; the second
// replaces it at about 1 s and ends at about 4 s. The checks fall at about 2.5 s, when the first
// expiry has passed and must not have removed the newer pin, and at about 4.5 s, when the pin must
// be gone.
TEST_F(PinPointsTest, ASecondPinReplacesTheFirstAndAnOldExpiryLeavesTheNewerPin) {
    engine::GameObject* task = Target("Task", {0.0f, 0.0f, 10.0f});
    pins->AddPinPoint(task, PinPointKind::GuardTask, 2.0f);
    world.StepFor(1.0);
    pins->AddPinPoint(task, PinPointKind::RadioOtherPrisoners, 3.0f);
    world.Step();
    EXPECT_EQ(Markers(), 1);
    ASSERT_EQ(pins->pinsByTarget().size(), 1u);
    EXPECT_EQ(pins->pinsByTarget()[0].kind, PinPointKind::RadioOtherPrisoners);
    EXPECT_EQ(pins->MarkerOf(task)->GetComponent<engine::Image>()->color, engine::Color::green());

    world.StepFor(1.5); // past the first pin's 2 s
    EXPECT_NE(pins->MarkerOf(task), nullptr);
    world.StepFor(2.0); // past the second's 3 s
    EXPECT_EQ(pins->MarkerOf(task), nullptr);
    world.Step();
    EXPECT_EQ(Markers(), 0);

    // Without a time the pin stays.
    pins->AddPinPoint(task, PinPointKind::GuardTask, 0.0f);
    // A duration of zero means no expiry, not an immediate one; thirty seconds is far beyond the
    // times used above.
    world.StepFor(30.0);
    EXPECT_NE(pins->MarkerOf(task), nullptr);
}

// The target that goes was pinned first, so its entry comes before the survivor's. A pass that
// stopped at the dead entry, or skipped the next one after erasing it, would leave the second
// marker at its old place.
TEST_F(PinPointsTest, AGoneTargetTakesItsPinAndTheMarkersAfterItStillMove) {
    engine::GameObject* first = Target("First", {0.0f, 0.0f, 10.0f});
    engine::GameObject* second = Target("Second", {1.0f, 0.0f, 10.0f});
    pins->AddPinPoint(first, PinPointKind::GuardTask, 0.0f);
    pins->AddPinPoint(second, PinPointKind::GuardTask, 0.0f);
    world.Step();
    engine::Object::Destroy(first);
    // Moved in the same frame in which the first target goes, to the left of the centre, so a
    // marker that was not updated would still stand on the right and fail the last check.
    second->transform()->SetPosition({-2.0f, 1.0f, 10.0f});
    world.Step();
    world.Step();
    EXPECT_EQ(pins->pinsByTarget().size(), 1u);
    EXPECT_EQ(Markers(), 1);
    EXPECT_NEAR(MarkerAt(second).x, Expected(second).x, 0.01f);
    EXPECT_NEAR(MarkerAt(second).y, Expected(second).y, 0.01f);
    EXPECT_LT(MarkerAt(second).x, 640.0f);
}

TEST_F(PinPointsTest, RemovingByTargetAndByKindAndShowingOrHidingThem) {
    engine::LogCapture log;
    engine::GameObject* task = Target("Task", {0.0f, 0.0f, 10.0f});
    engine::GameObject* otherTask = Target("OtherTask", {1.0f, 0.0f, 10.0f});
    engine::GameObject* located = Target("Located", {2.0f, 0.0f, 10.0f});
    // The pin made below owns this target and destroys it, so the raw pointer must not be followed
    // afterwards. The handle turns false once the object is gone and can be asked at any time.
    engine::Handle<engine::GameObject> locatedHandle(located);
    pins->AddPinPoint(task, PinPointKind::GuardTask, 0.0f);
    pins->AddPinPoint(otherTask, PinPointKind::GuardTask, 0.0f);
    // A located prisoner's last position exists only for its pin.
    pins->AddPinPoint(located, PinPointKind::RadioOtherPrisoners, 0.0f, true);
    world.Step();

    // Hiding by kind switches the markers themselves, whereas hiding all of them switches their
    // common parent. The two states are separate, so showing everything again does not by itself
    // bring back a kind that was hidden on its own.
    pins->SetPinPointsOfTypeActive(PinPointKind::GuardTask, false);
    EXPECT_FALSE(pins->MarkerOf(task)->activeSelf());
    EXPECT_FALSE(pins->MarkerOf(otherTask)->activeSelf());
    EXPECT_TRUE(pins->MarkerOf(located)->activeSelf());
    pins->SetPinPointsOfTypeActive(PinPointKind::GuardTask, true);
    EXPECT_TRUE(pins->MarkerOf(task)->activeSelf());
    pins->SetAllPinPointsActive(false);
    EXPECT_FALSE(parent->activeSelf());
    pins->SetAllPinPointsActive(true);
    EXPECT_TRUE(parent->activeSelf());

    pins->RemoveAllPinPointsOfType(PinPointKind::RadioOtherPrisoners);
    EXPECT_EQ(pins->MarkerOf(located), nullptr);
    world.Step();
    EXPECT_FALSE(locatedHandle); // its marker object went with the pin
    EXPECT_EQ(Markers(), 2);

    pins->RemovePinPoint(task);
    EXPECT_FALSE(log.Contains("Wasn't able to delete pinpoint"));
    // The second removal finds no pin and logs a warning instead of failing. The check before it
    // shows that the first, successful removal logged nothing of the kind.
    pins->RemovePinPoint(task);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Wasn't able to delete pinpoint"));
    world.Step();
    EXPECT_EQ(Markers(), 1);
    EXPECT_NE(pins->MarkerOf(otherTask), nullptr);
    EXPECT_TRUE(otherTask->IsAlive()); // a target the pin does not own stays
    EXPECT_TRUE(task->IsAlive());
}

// Covers the manager that turns the post-processing volume on by platform and changes its profile
// for the remote camera. The volume is a member because the tests read the resulting profile from
// it.
class PostProcessingTest : public test_support::HeadlessWorldTest {
protected:
    void TearDown() override {
        HeadlessWorldTest::TearDown();
        // The platform flag is static and outlives the world, so it goes back to desktop here;
        // otherwise a test that ended as a phone would change the ones after it.
        engine::Platform::SetMobile(false);
    }
    match::PostProcessingManager* Manager(const engine::PostProcessProfile& profile) {
        volume = engine::GameObject::Create("Volume")->AddComponent<engine::PostProcessVolume>();
        auto* manager = engine::GameObject::Create("Managers")->AddComponent<match::PostProcessingManager>();
        manager->postProcessingData = profile;
        manager->ppVolume = engine::Handle<engine::PostProcessVolume>(volume);
        // The profile and the volume are set before this frame, because the manager's start-up
        // uses them: its error about a missing effect is expected in the log as soon as this
        // helper returns.
        world.Step();
        return manager;
    }
    engine::PostProcessVolume* volume = nullptr;
};

TEST_F(PostProcessingTest, TheVolumeIsOnOnlyOnTheDesktopAndARemoteCameraTurnsItGreyAndGrainy) {
    for (const bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "phone" : "desktop");
        engine::Platform::SetMobile(mobile);
        EXPECT_EQ(match::PostProcessingManager::IsPostProcessingOn(), !mobile);
        engine::PostProcessProfile profile = match::DefaultMatchPostProcessing();
        // A value chosen to differ from the profile's usual one, so that getting 12 back after the
        // remote camera ends shows the profile's own saturation was remembered, not some fixed
        // default.
        profile.colorAdjustments->saturation = 12.0f;
        match::PostProcessingManager* manager = Manager(profile);
        world.Step();
        EXPECT_EQ(volume->enabled(), !mobile);
        EXPECT_EQ(world.lastFrame().postProcessing.size(), mobile ? 0u : 1u);
        EXPECT_EQ(manager->baseSaturation, 12.0f);

        // Switching the mode edits the profile on the phone as well, although the volume is
        // disabled there and adds nothing to the frame.
        manager->HandleRemoteCameraMode(true);
        EXPECT_EQ(volume->profile.colorAdjustments->saturation, -100.0f);
        EXPECT_TRUE(volume->profile.filmGrain->active);
        manager->HandleRemoteCameraMode(false);
        EXPECT_EQ(volume->profile.colorAdjustments->saturation, 12.0f);
        EXPECT_FALSE(volume->profile.filmGrain->active);
        // Both objects must go before the next pass: a desktop volume left over could still show
        // up in the phone's frame, which has to contain none.
        engine::Object::Destroy(manager->gameObject());
        engine::Object::Destroy(volume->gameObject());
        world.Step();
    }
}

// The remote mode needs both effects and is all or nothing. With the grain missing the saturation
// stays as it was, and with the colour adjustments missing the grain stays off.
TEST_F(PostProcessingTest, AProfileWithoutTheEffectsLogsAndChangesNothing) {
    engine::LogCapture log;
    engine::PostProcessProfile noGrain = match::DefaultMatchPostProcessing();
    noGrain.filmGrain.reset();
    match::PostProcessingManager* manager = Manager(noGrain);
    EXPECT_FALSE(log.Contains("Couldn't get color adjustments"));
    manager->HandleRemoteCameraMode(true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Failed remote camera mode"));
    EXPECT_EQ(volume->profile.colorAdjustments->saturation, noGrain.colorAdjustments->saturation);

    engine::Object::Destroy(manager->gameObject());
    world.Step();
    // The first half already logged "Failed remote camera mode"; without clearing, that old line
    // would satisfy the same check at the end.
    log.Clear();
    engine::PostProcessProfile noColour = match::DefaultMatchPostProcessing();
    noColour.colorAdjustments.reset();
    manager = Manager(noColour);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't get color adjustments"));
    manager->HandleRemoteCameraMode(true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Failed remote camera mode"));
    EXPECT_FALSE(volume->profile.filmGrain->active);
}

// Borrows the pin fixture for its canvas alone. A click on empty background reaches the catcher, a
// click on the button reaches just the button, and a hidden catcher takes nothing.
TEST_F(PinPointsTest, TheBackgroundCatcherTakesClicksThatHitNothingElseWhileShown) {
    engine::GameObject* canvas = parent->parent();
    engine::GameObject* buttonObject = engine::GameObject::Create("Button", canvas);
    engine::RectTransform* rect = engine::RectOf(buttonObject);
    // With no extra size the button fills exactly the anchored area, from (512, 288) to (768,
    // 432), so the clicks at (100, 100) miss it clearly.
    rect->SetAnchors({0.4f, 0.4f}, {0.6f, 0.6f});
    rect->SetSizeDelta({0.0f, 0.0f});
    buttonObject->AddComponent<engine::Image>();
    int pressed = 0;
    buttonObject->AddComponent<engine::Button>()->onClick.AddListener([&] { ++pressed; });
    // Made last, yet drawn first: it must stay under the button.
    match::BackgroundRaycasterLogic* catcher = match::AddBackgroundRaycaster(canvas);
    int caught = 0;
    catcher->onClick.AddListener([&] { ++caught; });
    world.Step();

    // The pointer is given the world's step, so a click can run the frames it needs and the
    // counters can be read straight after it.
    engine::SyntheticPointer pointer([this] { world.Step(); });
    pointer.Click(engine::Vector2{100.0f, 100.0f});
    EXPECT_EQ(caught, 1);
    pointer.Click(buttonObject);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(caught, 1);
    catcher->gameObject()->SetActive(false);
    pointer.Click(engine::Vector2{100.0f, 100.0f});
    EXPECT_EQ(caught, 1);
}

class InGameEffectsTest : public test_support::HeadlessWorldTest {};

// Checks the wiring of the real scene instead of a hand-built one: the managers exist, their
// references are set and the server's callbacks lead to them. The ASSERT checks come before the
// uses that would otherwise dereference an empty reference.
TEST_F(InGameEffectsTest, TheMatchSceneHasTheMarkersThePostProcessingAndTheCatcherUnderItsButtons) {
    match::RegisterInGameScene();
    engine::SceneManager::LoadSceneAsync("InGame", true);
    world.StepFrames(6);
    PinPointsManager* pins = PinPointsManager::Instance();
    ASSERT_NE(pins, nullptr);
    ASSERT_TRUE(pins->pinPointsParent);
    EXPECT_NE(pins->pinPointsParent->GetComponentInParent<engine::Canvas>(), nullptr);
    match::PostProcessingManager* post = match::PostProcessingManager::Instance();
    ASSERT_NE(post, nullptr);
    ASSERT_TRUE(post->ppVolume);
    EXPECT_TRUE(post->ppVolume->profile.colorAdjustments.has_value());
    EXPECT_TRUE(post->ppVolume->profile.filmGrain.has_value());
    match::GameUIManager* buttons = match::GameUIManager::Instance();
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(buttons->backgroundRaycaster);
    EXPECT_NE(buttons->backgroundRaycaster->GetComponent<match::BackgroundRaycasterLogic>(), nullptr);
    // Index 0 puts the catcher beneath its siblings, so it cannot cover the buttons.
    EXPECT_EQ(buttons->backgroundRaycaster->siblingIndex(), 0u);

    // The flash and the radio answer the server from the scene.
    ASSERT_NE(match::VisualEffectsManager::Instance(), nullptr);
    ASSERT_NE(match::RadioUseEffectManager::Instance(), nullptr);
    auto& targets = server_client::ServerEventApplier::Targets();
    ASSERT_TRUE(targets.onPlayerUsedFlash);
    ASSERT_TRUE(targets.onRadioUsed);
    ASSERT_TRUE(match::VisualEffectsManager::Instance()->flashEffect);
    engine::GameObject* flash = match::VisualEffectsManager::Instance()->flashEffect->gameObject();
    EXPECT_FALSE(flash->activeSelf());
    // Plays the server's message with the local player's own id. The flash object is inactive
    // before the call and must still be active half a second later.
    targets.onPlayerUsedFlash(core::GameSessionState::localPlayerId.load());
    world.StepFor(0.5);
    EXPECT_TRUE(flash->activeSelf());
    EXPECT_NE(flash->GetComponentInParent<engine::Canvas>(), nullptr);

    // A marker made in the scene lands under the scene's parent.
    engine::GameObject* target = engine::GameObject::Create("Target");
    pins->AddPinPoint(target, PinPointKind::GuardTask, 0.0f);
    // Asked without stepping a frame: the marker is made inside AddPinPoint itself, not by a later
    // pass.
    ASSERT_NE(pins->MarkerOf(target), nullptr);
    EXPECT_EQ(pins->MarkerOf(target)->parent(), pins->pinPointsParent.Get());
}

// The on-screen stick: drawn on phones only, and kept in place but not drawn while the action buttons hide.
class TouchStickTest : public test_support::HeadlessWorldTest {
protected:
    void TearDown() override {
        HeadlessWorldTest::TearDown();
        engine::Platform::SetMobile(false);
    }
    // Runs the same steps for both platforms. The platform is set before the scene loads, since
    // the stick object's active state must already match it once the loading frames have run.
    void Check(bool mobile) {
        engine::Platform::SetMobile(mobile);
        match::RegisterInGameScene();
        engine::SceneManager::LoadSceneAsync("InGame", true);
        world.StepFrames(6);
        match::GameUIManager* buttons = match::GameUIManager::Instance();
        ASSERT_NE(buttons, nullptr);
        ASSERT_TRUE(buttons->joystickEnabler);
        auto* stick = buttons->joystickEnabler->GetComponent<match::TouchJoystickEnabler>();
        ASSERT_NE(stick, nullptr);
        ASSERT_TRUE(stick->backgroundImage);
        ASSERT_TRUE(stick->joystickImage);
        EXPECT_EQ(stick->gameObject()->activeSelf(), mobile);
        EXPECT_FALSE(stick->backgroundImage->raycastTarget) << "the stick never takes the buttons' clicks";

        // Hiding disables the two images and leaves the object's active state alone, so on the
        // desktop the images switch as well while the object stays inactive throughout.
        buttons->SetActiveGeneralActionButtons(false);
        EXPECT_FALSE(stick->backgroundImage->enabled());
        EXPECT_FALSE(stick->joystickImage->enabled());
        EXPECT_EQ(stick->gameObject()->activeSelf(), mobile) << "kept in place, only not drawn";
        buttons->SetActiveGeneralActionButtons(true);
        EXPECT_TRUE(stick->backgroundImage->enabled());
        EXPECT_TRUE(stick->joystickImage->enabled());
    }
};

TEST_F(TouchStickTest, OnAPhoneTheStickIsDrawnWhileTheActionButtonsShow) {
    Check(true);
}
TEST_F(TouchStickTest, OnTheDesktopTheStickStaysOff) {
    Check(false);
}

} // namespace
