// The capture cameras: the flying rig, the smoothed mouse-look and the walker, each fed keys and axes
// from a table, and the capture scene beside a map loaded alone.
#include "engine/input/input.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/capture_cameras.h"
#include "match/map_layout.h"
#include "match/map_objects.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using engine::Key;
using engine::Quaternion;
using engine::Vector3;
using match::CaptureInput;

// Keys held, keys pressed this frame and axis values, as the test sets them.
class TableInput : public CaptureInput {
public:
    // An axis missing from the table reads as 0, so a row lists just the axes it moves. The lookup
    // copies the name into a std::string because the map is keyed by one.
    float GetAxis(std::string_view axis) const override {
        auto it = axes.find(std::string(axis));
        return it != axes.end() ? it->second : 0.0f;
    }
    bool GetKey(Key key) const override { return held.count(key) != 0; }
    bool GetKeyDown(Key key) const override { return down.count(key) != 0; }

    // The tests write these three tables directly between frames. What is set stays set until the
    // test clears or replaces it, so a key in `down` counts as newly pressed for as long as it is
    // left there.
    std::map<std::string, float> axes;
    std::set<Key> held;
    std::set<Key> down;
};

// The tolerance has to stay well below the smallest moves compared here: sinking moves 0.0042 in a
// frame and rising 0.0049, which 1e-4 still tells apart.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class CaptureCamerasTest : public test_support::HeadlessWorldTest {
protected:
    // Shared with the camera under test, so a change made here after the camera was wired is what
    // the camera reads in its next frame.
    std::shared_ptr<TableInput> input = std::make_shared<TableInput>();
};

TEST_F(CaptureCamerasTest, TheFlyingCameraMovesTurnsAndZoomsByTheFixedStepsOfItsKeys) {
    // With both axes held, each one gets the plain step divided by 1.5: 0.07 / 1.5 is about
    // 0.0467, not the 0.0495 that a normalised direction would give.
    constexpr float kDiagonal = 0.07f / 1.5f;
    struct Row {
        const char* name;
        std::map<std::string, float> axes;
        std::set<Key> held;
        // The rig and the camera start at the origin, so the move of one frame is also the world
        // position expected after it.
        Vector3 move;
        Quaternion rig; // the rig's rotation after the frame
        float fov;
    };
    const Quaternion none = Quaternion::identity();
    // The keys pick the step: 0.07 plain, 0.3 with shift, 2.0 with alt. Rising and sinking scale
    // that same step by 0.07 and 0.06, so a fast rise is 0.3 × 0.07 = 0.021.
    const Row rows[] = {
        {"forward", {{"Vertical", 1}}, {}, {0, 0, 0.07f}, none, 60},
        {"back and left", {{"Vertical", -1}}, {}, {0, 0, -0.07f}, none, 60},
        {"right", {{"Horizontal", 1}}, {}, {0.07f, 0, 0}, none, 60},
        {"diagonal: two thirds on each axis",
         {{"Vertical", 1}, {"Horizontal", -1}},
         {},
         {-kDiagonal, 0, kDiagonal},
         none,
         60},
        {"fast", {{"Vertical", 1}}, {Key::LeftShift}, {0, 0, 0.3f}, none, 60},
        {"third speed", {{"Horizontal", -1}}, {Key::LeftAlt}, {-2.0f, 0, 0}, none, 60},
        {"shift wins over alt", {{"Vertical", 1}}, {Key::LeftShift, Key::LeftAlt}, {0, 0, 0.3f}, none, 60},
        {"rise", {}, {Key::Space}, {0, 0.07f * 0.07f, 0}, none, 60},
        {"sink", {}, {Key::LeftControl}, {0, -0.07f * 0.06f, 0}, none, 60},
        {"fast rise", {}, {Key::Space, Key::LeftShift}, {0, 0.3f * 0.07f, 0}, none, 60},
        {"e turns about up", {}, {Key::E}, {}, Quaternion::AngleAxis(0.1f, Vector3::up()), 60},
        {"q turns back", {}, {Key::Q}, {}, Quaternion::AngleAxis(-0.1f, Vector3::up()), 60},
        {"z tilts about x", {}, {Key::Z}, {}, Quaternion::AngleAxis(-0.1f, Vector3::right()), 60},
        {"x tilts back", {}, {Key::X}, {}, Quaternion::AngleAxis(0.1f, Vector3::right()), 60},
        {"v narrows", {}, {Key::V}, {}, none, 59.7f},
        {"b widens", {}, {Key::B}, {}, none, 60.3f},
    };
    // A row gets a new rig and camera, so its expected values are those of a single frame and do
    // not add up over the table.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::GameObject* rig = engine::GameObject::Create("Rig");
        engine::GameObject* cameraObject = engine::GameObject::Create("Camera", rig);
        auto* camera = cameraObject->AddComponent<engine::Camera>();
        auto* fly = cameraObject->AddComponent<match::Flythrough>();
        fly->rig = engine::Handle<engine::GameObject>(rig);
        fly->cam = engine::Handle<engine::Camera>(camera);
        fly->input = input;
        // The input outlives the row. Without clearing it, the previous row's keys would already
        // act in the frame that runs Start and spoil the check at rest.
        input->axes.clear();
        input->held.clear();
        world.Step(); // Start
        EXPECT_FLOAT_EQ(camera->fieldOfView, 60.0f);
        EXPECT_EQ(engine::Cursor::lockState(), engine::CursorLockMode::Confined);
        EXPECT_FALSE(engine::Cursor::visible());
        ExpectNear(cameraObject->transform()->position(), {}, "still without input");

        input->axes = row.axes;
        input->held = row.held;
        world.Step();
        ExpectNear(cameraObject->transform()->position(), row.move, row.name);
        // Turning is checked on the rig, the camera's parent, while moving is checked on the
        // camera itself.
        EXPECT_TRUE(Quaternion::ApproxEqual(rig->transform()->rotation(), row.rig, 1e-3f));
        EXPECT_NEAR(camera->fieldOfView, row.fov, 1e-4f);
        // Destroyed at once and not at a later frame's end, so two flying cameras do not read the
        // same input while the next row runs. The camera goes with its parent.
        engine::Object::DestroyImmediate(rig);
    }
}

TEST_F(CaptureCamerasTest, TheFlyingCameraResetsTheRigAndTheFieldOfViewOnTheirKeys) {
    engine::GameObject* rig = engine::GameObject::Create("Rig");
    rig->transform()->SetEulerAngles({0, 30, 0});
    engine::GameObject* cameraObject = engine::GameObject::Create("Camera", rig);
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    auto* fly = cameraObject->AddComponent<match::Flythrough>();
    fly->rig = engine::Handle<engine::GameObject>(rig);
    fly->cam = engine::Handle<engine::Camera>(camera);
    // Chosen to differ from the 30 degree yaw the rig starts with, so the reset at the end shows
    // that it goes to these angles and not back to the saved rotation.
    fly->resetAngles = {10, 90, 0};
    fly->defaultFov = 50.0f;
    fly->input = input;
    world.Step();
    EXPECT_FLOAT_EQ(camera->fieldOfView, 50.0f);
    EXPECT_TRUE(Quaternion::ApproxEqual(fly->savedRotation(), Quaternion::Euler(0, 30, 0)));

    input->held = {Key::E, Key::V};
    // A hundred frames of the fixed steps: the view narrows by 100 × 0.3, from 50 to 20, and the
    // rig turns by 100 × 0.1, from 30 to 40 degrees. The tolerances are wider because rounding
    // adds up over the frames.
    world.StepFrames(100);
    EXPECT_NEAR(camera->fieldOfView, 20.0f, 1e-3f);
    EXPECT_TRUE(Quaternion::ApproxEqual(rig->transform()->rotation(), Quaternion::Euler(0, 40, 0), 1e-2f));
    // E and V are released first, so the frame that resets does not turn and zoom as well. T and N
    // go into `down` alone, which shows that the resets react to the press and not to the key
    // being held.
    input->held.clear();
    input->down = {Key::T, Key::N};
    world.Step();
    EXPECT_FLOAT_EQ(camera->fieldOfView, 50.0f);
    EXPECT_TRUE(Quaternion::ApproxEqual(rig->transform()->rotation(), Quaternion::Euler(10, 90, 0), 1e-3f));
}

TEST_F(CaptureCamerasTest, TheMouseLookAveragesItsRecentAnglesAndSettlesAfterTheMouseStops) {
    struct Clamp {
        float angle, min, max, expected;
    };
    // Whole turns are taken off before the limits apply. -725 has to lose two of them to become
    // -5; after a single one it would be -365 and be cut to -360. 100 has no turn to lose and is
    // cut to 60.
    for (const Clamp& c : {Clamp{370, -360, 360, 10}, Clamp{-370, -360, 360, -10}, Clamp{100, -60, 60, 60},
                           Clamp{-725, -360, 360, -5}, Clamp{-30, -60, 60, -30}}) {
        EXPECT_FLOAT_EQ(match::SmoothMouseLook::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
    }

    engine::GameObject* head = engine::GameObject::Create("Head");
    // A start rotation other than identity, so that the final check shows the look being applied
    // on top of it and not in its place.
    head->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    auto* look = head->AddComponent<match::SmoothMouseLook>();
    look->sensitivityX = 1.0f;
    look->sensitivityY = 1.0f;
    look->input = input;
    world.Step(); // Start, and one still frame
    input->axes = {{"Mouse X", 1.0f}, {"Mouse Y", 10.0f}};
    world.StepFrames(10);
    // The yaw accumulated 10 and the pitch 100, so the pitch average is held at its limit once past it.
    input->axes.clear();
    int settledAfter = 0;
    // Whole degrees make the average exact, so comparing with == works. After 17 still frames the
    // window still holds one 9, giving 189 / 19 or about 9.95; one frame later it is 190 / 19 =
    // 10. If it does not settle within 30 frames, settledAfter stays 0 and the check fails.
    for (int frame = 1; frame <= 30 && settledAfter == 0; ++frame) {
        world.Step();
        if (look->rotAverageX() == 10.0f) {
            settledAfter = frame;
        }
    }
    // At most 19 values are kept: the last moving frame's angle and 18 still frames fill them all.
    EXPECT_EQ(settledAfter, 18);
    EXPECT_FLOAT_EQ(look->rotAverageY(), 60.0f);
    // The order matters: start rotation, then yaw about up, then pitch. Pitch turns about left, so
    // a positive angle equals a negative one about right.
    const Quaternion expected = Quaternion::Euler(0, 90, 0) * Quaternion::AngleAxis(10.0f, Vector3::up()) *
                                Quaternion::AngleAxis(60.0f, Vector3::left());
    EXPECT_TRUE(Quaternion::ApproxEqual(head->transform()->localRotation(), expected, 1e-2f));

    // One axis only: the other stays where it started.
    engine::GameObject* yawOnly = engine::GameObject::Create("YawOnly");
    auto* yaw = yawOnly->AddComponent<match::SmoothMouseLook>();
    yaw->axes = match::SmoothMouseLook::RotationAxes::MouseX;
    yaw->input = input;
    // The axes are still empty here, so this frame puts a 0 into the history. The next one adds
    // 15, the default sensitivity times 1, and (0 + 15) / 2 is the 7.5 expected below.
    world.Step();
    input->axes = {{"Mouse X", 1.0f}, {"Mouse Y", 1.0f}};
    world.Step();
    // The average of the still first frame and this one.
    EXPECT_FLOAT_EQ(yaw->rotAverageX(), 7.5f);
    EXPECT_FLOAT_EQ(yaw->rotAverageY(), 0.0f);
    EXPECT_TRUE(Quaternion::ApproxEqual(yawOnly->transform()->localRotation(),
                                        Quaternion::AngleAxis(7.5f, Vector3::up()), 1e-2f));
}

TEST_F(CaptureCamerasTest, TheWalkerMovesAtItsSpeedsLooksWithinItsLimitAndFallsWithoutBuildingUpSpeed) {
    const float dt = static_cast<float>(test_support::HeadlessWorld::kDefaultFrame);
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    // The box is 1 high and centred half a unit down, which puts the floor's top at y = 0.
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<engine::BoxCollider>()->size = Vector3{100, 1, 100};
    engine::GameObject* body = engine::GameObject::Create("Walker");
    body->transform()->SetPosition({0, 3, 0});
    auto* controller = body->AddComponent<engine::CharacterController>();
    engine::GameObject* head = engine::GameObject::Create("Head", body);
    auto* walk = body->AddComponent<match::SimplePlayerController>();
    walk->playerCamera = engine::Handle<engine::GameObject>(head);
    walk->input = input;
    world.Step();
    EXPECT_EQ(engine::Cursor::lockState(), engine::CursorLockMode::Locked);
    EXPECT_FALSE(engine::Cursor::visible());

    // In the air, walking forward: each frame's vertical part is this frame's pull only.
    input->axes = {{"Vertical", 1.0f}};
    // Two frames are needed: if the fall built up speed, the second frame's vertical part would be
    // twice the first's. The start height of 3 leaves room for both before the landing.
    for (int frame = 0; frame < 2; ++frame) {
        const Vector3 before = body->transform()->position();
        world.Step();
        ASSERT_FALSE(controller->isGrounded());
        // moveDirection is a velocity, so the pull of 150 × dt is multiplied by dt once more when
        // it becomes a distance, as the next check does.
        ExpectNear(walk->moveDirection(), {0, -150.0f * dt, 1.15f}, "falling and walking");
        ExpectNear(body->transform()->position() - before, walk->moveDirection() * dt,
                   "moved by the frame's move");
    }
    ASSERT_TRUE(world.StepUntil([&] { return controller->isGrounded(); }, 600));
    input->held = {Key::LeftShift};
    // Running gives the full 4 on both axes at once; unlike the flying camera, the walker does not
    // slow down on a diagonal.
    input->axes = {{"Vertical", -1.0f}, {"Horizontal", 1.0f}};
    world.Step();
    EXPECT_FLOAT_EQ(walk->moveDirection().x, 4.0f) << "running";
    EXPECT_FLOAT_EQ(walk->moveDirection().z, -4.0f);
    world.StepFrames(30);
    EXPECT_GT(body->transform()->position().y, 0.5f) << "held up by the floor";

    input->held.clear();
    // The look turns 2 degrees per unit of mouse. Mouse Y pitches the head alone, with up as
    // negative, and Mouse X turns the whole body: 3 × 2 = 6.
    input->axes = {{"Mouse Y", 1.0f}, {"Mouse X", 3.0f}};
    world.Step();
    EXPECT_FLOAT_EQ(walk->rotationX(), -2.0f);
    EXPECT_TRUE(
        Quaternion::ApproxEqual(head->transform()->localRotation(), Quaternion::Euler(-2, 0, 0), 1e-2f));
    EXPECT_TRUE(Quaternion::ApproxEqual(body->transform()->rotation(), Quaternion::Euler(0, 6, 0), 1e-2f));
    // Forty more frames at 2 degrees would reach -82 without the limit.
    world.StepFrames(40);
    EXPECT_FLOAT_EQ(walk->rotationX(), -60.0f) << "held at the look limit";

    walk->canMove = false;
    // Both inputs would show if they got through: the walker would move forward and the pitch
    // would go from -60 to -58.
    input->axes = {{"Vertical", 1.0f}, {"Mouse Y", -1.0f}};
    world.Step();
    EXPECT_FLOAT_EQ(walk->moveDirection().x, 0.0f);
    EXPECT_FLOAT_EQ(walk->moveDirection().z, 0.0f);
    EXPECT_FLOAT_EQ(walk->rotationX(), -60.0f);
}

TEST_F(CaptureCamerasTest, TheCaptureSceneFliesOrWalksThroughAMapLoadedAlone) {
    engine::SceneManager::SetOperationFrames(1);
    match::RegisterMapScenes();
    const match::MapLayout layout = match::MapLayoutReader::Load(core::MapId::Map2);
    // These stop the test before the first start is read, since the list may be empty and an entry
    // may hold nothing.
    ASSERT_FALSE(layout.prisonerStarts.empty());
    ASSERT_TRUE(layout.prisonerStarts[0]);
    const Vector3 start = layout.prisonerStarts[0]->position;
    for (const auto mode : {match::CaptureMode::Fly, match::CaptureMode::Walk}) {
        const bool fly = mode == match::CaptureMode::Fly;
        SCOPED_TRACE(fly ? "fly" : "walk");
        // The capture scene is registered again for the second mode before it is loaded, so the
        // walk pass has to replace what the fly pass registered.
        match::RegisterCaptureScene(core::MapId::Map2, mode);
        engine::SceneManager::LoadSceneAsync("Map2", false);
        // The map's load replaces the scenes of the pass before, and this one adds to the map: the
        // checks below find the map's object next to the capture camera.
        engine::SceneManager::LoadSceneAsync(match::kCaptureScene, true);
        world.StepFrames(6);
        engine::GameObject* rig = engine::GameObject::Find("FlythroughRig");
        engine::GameObject* walker = engine::GameObject::Find("Walker");
        ASSERT_NE(fly ? rig : walker, nullptr);
        EXPECT_EQ(engine::GameObject::Find(fly ? "Walker" : "FlythroughRig"), nullptr)
            << "the other one is off";
        ASSERT_NE(engine::GameObject::Find("Map"), nullptr);
        engine::Camera* camera = engine::Camera::main();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->gameObject()->name(), fly ? "FlythroughCamera" : "WalkerCamera");

        // The device's own W key, through the engine's input.
        const Vector3 before = camera->transform()->position();
        // Height is left out, because the camera need not stand at the start's own height.
        EXPECT_NEAR(before.x, start.x, 1e-3f);
        EXPECT_NEAR(before.z, start.z, 1e-3f);
        const Vector3 forward = camera->transform()->forward();
        world.devices().keyboard.QueueKey(Key::W, true);
        world.Step();
        // Queued after the step, so W counts as held during the measured frame and its release is
        // there for the next frame to read. Otherwise the key would stay down into the walk pass.
        world.devices().keyboard.QueueKey(Key::W, false);
        const Vector3 moved = camera->transform()->position() - before;
        // The vertical part is dropped from the direction, so a walker that falls in this frame is
        // still judged by its forward motion alone.
        EXPECT_GT(Vector3::Dot(moved, {forward.x, 0, forward.z}), 0.0f);
        if (fly) {
            ExpectNear(moved, forward * 0.07f, "one frame's flight");
        }
    }
}

} // namespace
