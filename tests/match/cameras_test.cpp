/*
 * Builds the match camera rig in a headless world and checks where each view puts the camera, what
 * it changes on the way in and what it gives back on the way out. A test picks a view through
 * SetCameraType, which enables one camera logic and disables the others, then steps the world and
 * reads the camera's transform. A switch takes effect within the call, while following and panning
 * need a step. The map, role and local player id come from static session state, which the fixture
 * resets before and after every test.
 */
#include "match/cameras.h"

#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/render/camera.h"
#include "engine/render/physics_raycaster.h"
#include "engine/render/render_system.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/map_layout.h"
#include "match/map_references.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using match::CameraMode;
using match::EscapedPlayerCameraLogic;

// The bounds themselves count as inside. A miss is recorded without ending the test, so a caller
// that loops has to ask HasFailure() if it wants to stop.
void ExpectInside(engine::Vector3 v, engine::Vector3 lo, engine::Vector3 hi) {
    EXPECT_GE(v.x, lo.x);
    EXPECT_LE(v.x, hi.x);
    EXPECT_GE(v.y, lo.y);
    EXPECT_LE(v.y, hi.y);
    EXPECT_GE(v.z, lo.z);
    EXPECT_LE(v.z, hi.z);
}

// The rig as "InGame" builds it, with a stand-in avatar whose visuals the first-person view hides.
class CamerasTest : public test_support::HeadlessWorldTest {
protected:
    // The avatar exists before its visuals because it is their parent, and both are handed to the
    // rig before the first step, since a view without a local player logs an error. The position
    // (3, 0, -4) and the yaw of 30 are the numbers the first-person tests expect back.
    void SetUp() override {
        core::GameSessionState::ResetToDefaults();
        core::GameSessionState::map = core::MapId::Map1;
        cameras = match::BuildMatchCameras();
        avatar = engine::GameObject::Create("Avatar");
        avatar->transform()->SetPosition({3.0f, 0.0f, -4.0f});
        avatar->transform()->SetEulerAngles({0.0f, 30.0f, 0.0f});
        visuals = engine::GameObject::Create("PlayerVisuals", avatar);
        cameras->localPlayer = avatar;
        cameras->localPlayerVisuals = visuals;
        world.Step();
    }
    void TearDown() override {
        HeadlessWorldTest::TearDown();
        // The session state is static and outlives the world, so a map or role set by one test
        // would otherwise reach the next.
        core::GameSessionState::ResetToDefaults();
    }
    engine::Transform* CameraTransform() const { return cameras->cameraComp->transform(); }

    match::CameraManager* cameras = nullptr;
    engine::GameObject* avatar = nullptr;
    engine::GameObject* visuals = nullptr;
};

TEST_F(CamerasTest, TheRigHoldsBothCamerasTheRaycasterAndOneLogicPerModeAllIdleUntilTheLoadEnds) {
    ASSERT_NE(cameras->cameraComp, nullptr);
    ASSERT_NE(cameras->ignorePostProcessingCamera, nullptr);
    EXPECT_EQ(engine::Camera::main(), cameras->cameraComp);
    ASSERT_NE(cameras->physicsRaycaster, nullptr);
    EXPECT_EQ(cameras->physicsRaycaster->gameObject(), cameras->cameraComp->gameObject());
    EXPECT_FALSE(cameras->playerCameraLogic->enabled());
    EXPECT_FALSE(cameras->fppCameraLogic->enabled());
    EXPECT_FALSE(cameras->escapedPlayerCameraLogic->enabled());
    ASSERT_NE(match::PrespectiveManager::Instance(), nullptr);
    EXPECT_FALSE(match::PrespectiveManager::Instance()->useFirstPerson);

    // Until this call no view is active. It reads useFirstPerson each time it runs, so the second
    // call below switches from the follow camera to the first-person one.
    cameras->OnGameLoaded();
    EXPECT_TRUE(cameras->playerCameraLogic->enabled());
    EXPECT_FALSE(cameras->fppCameraLogic->enabled());

    match::PrespectiveManager::Instance()->useFirstPerson = true;
    cameras->OnGameLoaded();
    EXPECT_FALSE(cameras->playerCameraLogic->enabled());
    EXPECT_TRUE(cameras->fppCameraLogic->enabled());

    engine::LogCapture log;
    // No mode has the value 7. The first-person logic active until now is switched off before the
    // error is logged, so the rig ends with no view running instead of keeping the old one.
    cameras->SetCameraType(static_cast<CameraMode>(7));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing camera type"));
    EXPECT_FALSE(cameras->playerCameraLogic->enabled());
    EXPECT_FALSE(cameras->fppCameraLogic->enabled());
    EXPECT_FALSE(cameras->escapedPlayerCameraLogic->enabled());
}

TEST_F(CamerasTest, LeavingTheFirstPersonViewGivesBackTheFarClipAndTheAvatarsVisuals) {
    // The field farClip is what both cameras must show after leaving first person for next. For
    // the third-person row that is 123, the value planted in the loop; the other two views bring
    // their own.
    struct Row {
        CameraMode next;
        float farClip;
    };
    // The overhead view sets its own far clip after the first-person one gave the old one back.
    const Row rows[] = {{CameraMode::ThirdPersonPlayer, 123.0f},
                        {CameraMode::EscapedPlayer, EscapedPlayerCameraLogic::kFarClipPlane},
                        {CameraMode::FirstPersonPlayer, 500.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.next));
        // Each row begins in third person, so that 123 is set while first person is off. It is
        // then the value that view has to remember on entry and give back on exit.
        cameras->SetCameraType(CameraMode::ThirdPersonPlayer);
        cameras->cameraComp->farClipPlane = 123.0f;
        cameras->SetCameraType(CameraMode::FirstPersonPlayer);
        EXPECT_EQ(cameras->cameraComp->farClipPlane, 500.0f);
        EXPECT_FALSE(visuals->activeSelf());
        // The camera takes over the avatar's yaw of 30 during the switch itself, since no step has
        // run yet.
        EXPECT_NEAR(CameraTransform()->eulerAngles().y, 30.0f, 1e-3f);
        world.Step();
        cameras->SetCameraType(row.next);
        EXPECT_EQ(cameras->cameraComp->farClipPlane, row.farClip);
        EXPECT_EQ(cameras->ignorePostProcessingCamera->farClipPlane, row.farClip);
        // The last row switches from first person to first person, so the visuals must end up
        // hidden again and the far clip must be 500, not the 123 given back in between.
        EXPECT_EQ(visuals->activeSelf(), row.next != CameraMode::FirstPersonPlayer);
    }
    // A second switch away from a view that is already off changes nothing.
    cameras->SetCameraType(CameraMode::ThirdPersonPlayer);
    // 77 differs from every value used before. If leaving were run a second time, the remembered
    // far clip would be written over it.
    cameras->cameraComp->farClipPlane = 77.0f;
    cameras->SetCameraType(CameraMode::ThirdPersonPlayer);
    EXPECT_EQ(cameras->cameraComp->farClipPlane, 77.0f);
    EXPECT_TRUE(visuals->activeSelf());
}

TEST_F(CamerasTest, FirstPersonSitsAtTheAvatarsEyesAndTurnsTheAvatarByYawOnly) {
    auto* fpp = cameras->fppCameraLogic;
    fpp->cameraRotationMult = 2.0f;
    fpp->Rotate(5.0f, 5.0f); // not in first person yet: nothing turns
    EXPECT_NEAR(avatar->transform()->eulerAngles().y, 30.0f, 1e-3f);

    cameras->SetCameraType(CameraMode::FirstPersonPlayer);
    // The first argument is pitch and the second yaw, each multiplied by 2. The pitch becomes 10 x
    // 2 = 20, and the yaw 30 + 15 x 2 = 60.
    fpp->Rotate(10.0f, 15.0f);
    EXPECT_NEAR(CameraTransform()->eulerAngles().x, 20.0f, 1e-3f);
    EXPECT_NEAR(CameraTransform()->eulerAngles().y, 60.0f, 1e-3f);
    const engine::Vector3 avatarAngles = avatar->transform()->eulerAngles();
    // Only the yaw is passed on to the avatar. With the pitch of 20 as well, the whole body would
    // tip forward whenever the player looks down.
    EXPECT_NEAR(avatarAngles.x, 0.0f, 1e-3f);
    EXPECT_NEAR(avatarAngles.y, 60.0f, 1e-3f);
    EXPECT_NEAR(avatarAngles.z, 0.0f, 1e-3f);
    world.Step();
    const engine::Vector3 eyes = CameraTransform()->position();
    EXPECT_FLOAT_EQ(eyes.x, 3.0f);
    // The avatar stands at height 0, so the camera's height after the step is cameraHeight alone.
    EXPECT_FLOAT_EQ(eyes.y, fpp->cameraHeight);
    EXPECT_FLOAT_EQ(eyes.z, -4.0f);

    // With the reference emptied, the next frame must log the missing player instead of reading
    // its position.
    cameras->localPlayer.Reset();
    engine::LogCapture log;
    world.Step();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing local player"));
}

TEST_F(CamerasTest, EscapingLandsAtTheMapsStartWithAFarClipOf200WhateverTheViewWas) {
    for (int map = 1; map <= 3; ++map) {
        const auto id = static_cast<core::MapId>(map);
        // The expected start is read from the map's own layout, so the test holds when a layout is
        // edited.
        const engine::Vector3 start = match::MapLayoutReader::Load(id).overheadCamera.start;
        for (CameraMode before : {CameraMode::ThirdPersonPlayer, CameraMode::FirstPersonPlayer}) {
            SCOPED_TRACE("map " + std::to_string(map) + " from mode " +
                         std::to_string(static_cast<int>(before)));
            core::GameSessionState::map = id;
            cameras->SetCameraType(before);
            // The far clip is set to 61, 62 or 63 depending on the map, so finding 200 afterwards
            // proves that the switch wrote it. Coming from first person, the old value is given
            // back first and has to be overwritten as well.
            cameras->cameraComp->farClipPlane = 60.0f + static_cast<float>(map);
            if (auto* render = engine::RenderSettings::state()) {
                // Fog is turned on before each switch, because otherwise the check that the
                // overhead view turns it off could pass without the switch doing anything.
                render->fog = true;
            }
            cameras->SetCameraType(CameraMode::EscapedPlayer);
            const engine::Vector3 at = CameraTransform()->position();
            // Exact comparison with no step in between: the camera is placed on the start point
            // within the switch and does not glide there.
            EXPECT_EQ(at.x, start.x);
            EXPECT_EQ(at.y, start.y);
            EXPECT_EQ(at.z, start.z);
            EXPECT_EQ(cameras->cameraComp->farClipPlane, 200.0f);
            EXPECT_TRUE(visuals->activeSelf());
            EXPECT_FALSE(cameras->playerCameraLogic->enabled());
            EXPECT_FALSE(cameras->fppCameraLogic->enabled());
            ASSERT_NE(engine::RenderSettings::state(), nullptr);
            EXPECT_FALSE(engine::RenderSettings::state()->fog);
        }
    }
}

TEST_F(CamerasTest, TheGameManagerTurnsTheFirstPersonCameraAndSwitchesToOverheadOnlyForTheLocalEscape) {
    auto* game = engine::GameObject::Create("GameManager")->AddComponent<match::GameManager>();
    world.Step();
    core::GameSessionState::localPlayerId = 4;
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    core::GameSessionState::map = core::MapId::Map2;
    cameras->SetCameraType(CameraMode::FirstPersonPlayer);
    // The call goes through the input interface, as input code would make it. The avatar turns
    // from 30 to 40, so the manager passes the angle on and the multiplier is 1 when nobody sets
    // it.
    static_cast<core::IMatchInputService*>(game)->RotateCamera(0.0f, 10.0f);
    EXPECT_NEAR(avatar->transform()->eulerAngles().y, 40.0f, 1e-3f);

    // Player 9 is not the local player 4, so this escape must leave the view alone. Only the next
    // call, with 4, moves the camera overhead.
    game->OnEscaped(9);
    EXPECT_TRUE(cameras->fppCameraLogic->enabled());
    game->OnEscaped(4);
    EXPECT_TRUE(cameras->escapedPlayerCameraLogic->enabled());
    EXPECT_FALSE(cameras->fppCameraLogic->enabled());
    EXPECT_TRUE(visuals->activeSelf());
    EXPECT_EQ(cameras->cameraComp->farClipPlane, 200.0f);
    const engine::Vector3 start = match::MapLayoutReader::Load(core::MapId::Map2).overheadCamera.start;
    EXPECT_EQ(CameraTransform()->position().y, start.y);
    EXPECT_EQ(CameraTransform()->position().x, start.x);
}

TEST_F(CamerasTest, RandomPanAndZoomNeverLeaveTheMapsRangeAndThePitchStaysInItsBounds) {
    auto* input = engine::GameObject::Create("Input")->AddComponent<core::InputManager>();
    auto* overhead = cameras->escapedPlayerCameraLogic;
    // Fast enough to push into every wall of the box many times over.
    overhead->xzInputSpeedPC = 400.0f;
    overhead->yInputSpeedPC = 300.0f;
    overhead->interpolationSpeed = 20.0f;
    overhead->rotationInterpolationCurve = engine::Ease::InOutSine;
    int pans = 0;
    overhead->onCameraMovement = [&pans] { ++pans; };
    // The fixed seed repeats the same inputs on every run with a given standard library, so a
    // failing frame can be found again.
    std::mt19937 random(20261230u);
    std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
    // Frames last from 5 to 200 milliseconds. Multiplied by the interpolation speed of 20 that
    // gives 0.1 to 4, and above 1 a blend without a limit would carry the camera past its target
    // and out of the box.
    std::uniform_real_distribution<float> frame(0.005f, 0.2f);
    for (int map = 1; map <= 3; ++map) {
        SCOPED_TRACE("map " + std::to_string(map));
        core::GameSessionState::map = static_cast<core::MapId>(map);
        cameras->SetCameraType(CameraMode::EscapedPlayer);
        // The range is read after the switch, since entering the overhead view is what loads the
        // positions of the current map.
        const auto range = overhead->currentMapPositions.range;
        // In a box without height the lowest and highest points are the same, and the check that
        // both ends were reached would mean nothing.
        ASSERT_LT(range.minPosition.y, range.maxPosition.y);
        bool reachedLow = false;
        bool reachedHigh = false;
        for (int i = 0; i < 400; ++i) {
            input->SetDirectionInput({axis(random), axis(random)});
            input->SetScrollInput(axis(random) * 3.0f);
            world.Step(frame(random));
            // The target and the camera are checked separately, because the camera trails behind
            // the target and could leave the box on its own path.
            ExpectInside(overhead->targetPosition, range.minPosition, range.maxPosition);
            const engine::Vector3 at = CameraTransform()->position();
            ExpectInside(at, range.minPosition, range.maxPosition);
            const float pitch = CameraTransform()->eulerAngles().x;
            EXPECT_GE(pitch, overhead->minRotation - 1e-3f);
            EXPECT_LE(pitch, overhead->maxRotation + 1e-3f);
            // Comparing floats exactly works here because a target pushed past an end is set to
            // the bound itself, not to a value near it.
            reachedLow = reachedLow || overhead->targetPosition.y == range.minPosition.y;
            reachedHigh = reachedHigh || overhead->targetPosition.y == range.maxPosition.y;
            // Stops at the first bad frame. Otherwise one error could be repeated over the rest of
            // the 1200 frames.
            if (HasFailure()) {
                return;
            }
        }
        // Staying inside proves little if the walls were never touched, so each map must have been
        // zoomed to both its lowest and its highest point.
        EXPECT_TRUE(reachedLow && reachedHigh) << "the zoom never reached both ends";
    }
    EXPECT_GT(pans, 0);

    // Still input reports no pan.
    pans = 0;
    // The input manager keeps the last values it was given, so both are cleared explicitly. The
    // counter must then stay at 0 even if the camera is still gliding to its target.
    input->SetDirectionInput({});
    input->SetScrollInput(0.0f);
    world.StepFrames(5);
    EXPECT_EQ(pans, 0);
}

TEST_F(CamerasTest, WithoutShakeTheFollowCameraSitsExactlyAtTargetPlusOffset) {
    auto* follow = cameras->playerCameraLogic;
    // These offsets and all the positions below are sums of powers of two, so adding them loses
    // nothing and the results can be compared exactly.
    follow->positionOffset = {0.5f, 14.25f, -10.75f};
    auto* other = engine::GameObject::Create("Vehicle");
    other->transform()->SetPosition({-20.0f, 2.0f, 7.5f});
    cameras->SetCameraType(CameraMode::ThirdPersonPlayer);

    // Shaking in the lobby: the offset wanders but stays inside the shake's sphere.
    follow->shake = true;
    // Seeds the engine's own generator so that the shake takes the same path on every run.
    engine::Random::InitState(5);
    float largest = 0.0f;
    for (int i = 0; i < 120; ++i) {
        world.Step();
        const engine::Vector3 o = follow->shakeOffset;
        largest = std::max(largest, std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z));
    }
    // The largest offset over 120 frames must be above zero, or the upper limit would also hold
    // for a shake that never ran.
    EXPECT_GT(largest, 0.0f);
    EXPECT_LE(largest, follow->shakeAmount + 1e-4f);

    follow->shake = false;
    struct Row {
        engine::GameObject* overrideTarget;
        engine::GameObject* followed;
        engine::Vector3 moveTo;
    };
    // The first row expects x 1.25 + 0.5 = 1.75, y 14.25 and z -3.5 - 10.75 = -14.25. The third
    // row leaves the vehicle where it is and changes only the target, so the camera has to cross
    // from the avatar to the vehicle within a single step.
    const Row rows[] = {{nullptr, avatar, {1.25f, 0.0f, -3.5f}},
                        {nullptr, avatar, {100.0f, 4.0f, 250.0f}},
                        {other, other, {-20.0f, 2.0f, 7.5f}},
                        {other, other, {-33.0f, 0.0f, 1.0f}}};
    for (const Row& row : rows) {
        follow->overrideTarget = row.overrideTarget;
        row.followed->transform()->SetPosition(row.moveTo);
        world.Step();
        const engine::Vector3 expected = row.moveTo + follow->positionOffset;
        const engine::Vector3 at = CameraTransform()->position();
        EXPECT_EQ(at.x, expected.x);
        EXPECT_EQ(at.y, expected.y);
        EXPECT_EQ(at.z, expected.z);
    }
    follow->overrideTarget.Reset();
    avatar->transform()->SetPosition({9.0f, 0.0f, 9.0f});
    // Places the camera without waiting for a step. With the override cleared it goes back to the
    // avatar, so x becomes 9.5 and z -1.75.
    follow->SetPositionToTarget();
    EXPECT_EQ(CameraTransform()->position().x, 9.0f + follow->positionOffset.x);
    EXPECT_EQ(CameraTransform()->position().z, 9.0f + follow->positionOffset.z);
}

TEST_F(CamerasTest, SettingTheCameraOnADropPointLooksAtItFromItsSideAndKeepsTheHeight) {
    auto* references = engine::GameObject::Create("Map")->AddComponent<match::MapReferences>();
    auto* point = engine::GameObject::Create("DropPoint");
    point->transform()->SetPosition({12.0f, 1.0f, 30.0f});
    // Entry 0 is an empty reference and entry 1 the real point, so the list has two entries of
    // which only index 1 can be used.
    references->dropPoints = {match::ObjectRef(), match::ObjectRef(point)};
    auto* overhead = cameras->escapedPlayerCameraLogic;
    cameras->SetCameraType(CameraMode::EscapedPlayer);
    const float height = overhead->targetPosition.y;

    overhead->SetCameraOnDropPoint(1);
    EXPECT_EQ(overhead->targetPosition.x, 12.0f);
    EXPECT_EQ(overhead->targetPosition.y, height);
    // The camera stands back from the point along z only, by the configured offset, while x
    // matches the point and the height stays as the player had it.
    EXPECT_EQ(overhead->targetPosition.z, 30.0f - overhead->dropPackagePositionOffset);

    // A hole and an index past the end are logged and leave the target alone.
    for (int index : {0, 2, -1}) {
        engine::LogCapture log;
        overhead->SetCameraOnDropPoint(index);
        EXPECT_GT(log.Count(engine::LogLevel::Error), 0u) << index;
        EXPECT_EQ(overhead->targetPosition.x, 12.0f) << index;
    }
}

TEST_F(CamerasTest, TheSoundListenerFollowsTheLocalPlayerOneUnitUp) {
    // The listener is an object of its own, found by name, so its position must be carried over
    // from the avatar. Standing at height 2, the avatar gives a listener height of 3 after one
    // step.
    auto* listener = engine::GameObject::Find("AudioListener");
    ASSERT_NE(listener, nullptr);
    avatar->transform()->SetPosition({4.0f, 2.0f, 6.0f});
    world.Step();
    const engine::Vector3 at = listener->transform()->position();
    EXPECT_FLOAT_EQ(at.x, 4.0f);
    EXPECT_FLOAT_EQ(at.y, 3.0f);
    EXPECT_FLOAT_EQ(at.z, 6.0f);
}

} // namespace
