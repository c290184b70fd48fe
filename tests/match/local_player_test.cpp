// The local player's own logic in a headless world: movement through the character controller, the
// freezes, the sample the movement sender reads, stamina and energy over counted frames, the
// interaction animation's continuation, the held-item bob and the interactable's own rules.
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/input_manager.h"
#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/scene/template_registry.h"
#include "engine/world/dispatch.h"
#include "engine/world/game_object.h"
#include "match/cameras.h"
#include "match/interactable_logic.h"
#include "match/local_player_logic.h"
#include "match/map_objects.h"
#include "match/player_animation.h"
#include "match/player_area_detector.h"
#include "match/player_references.h"
#include "match/player_template.h"
#include "match/stamina_and_buffs.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using engine::Vector3;
using match::InteractableRole;

// Frames last 0.02 s, so a stretch of 0.5 s is 25 frames. SetUp gives the fixed time step the same
// length.
constexpr double kFrame = 1.0 / 50.0;

// Holds one input manager for the whole test and the avatar made last. Tests of pure functions or
// of separate components skip MakeAvatar, and the avatar pointers then stay null.
class LocalPlayerTest : public test_support::HeadlessWorldTest {
protected:
    // Session state and game constants are static and outlive a test, so the speeds are pinned
    // here: base 4, walking factor 1, running factor 1.5. The distances expected below rest on
    // these numbers.
    void SetUp() override {
        core::GameSessionState::ResetToDefaults();
        core::GameSessionState::gameSettings.SpeedMultiplier = 1.0f;
        core::GameSessionState::gameSettings.RunningSpeedMultiplier = 1.5f;
        core::GlobalManager::gameConstants.PlayerBaseSpeed = 4.0f;
        engine::Time::SetFixedDeltaTime(static_cast<float>(kFrame));
        input = engine::GameObject::Create("Input")->AddComponent<core::InputManager>();
        // One frame passes with the input manager alone, before an avatar or a test's own input
        // exists.
        world.Step(kFrame);
    }
    // The world goes down first, while the session state still holds the test's values. The reset
    // after it keeps a changed localRole from reaching the next test.
    void TearDown() override {
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
    }

    // A floor and an avatar standing on it: the root with its controller, the local components below.
    void MakeFloor() {
        // A second avatar shares the floor of the first. The box is 1 high and centred at -0.5, so
        // its top lies at y = 0, the height at which avatars are placed.
        if (floor == nullptr) {
            floor = engine::GameObject::Create("Floor");
            floor->transform()->SetPosition({0.0f, -0.5f, 0.0f});
            floor->AddComponent<engine::BoxCollider>()->size = Vector3{200.0f, 1.0f, 200.0f};
        }
    }
    // Points avatar, controller, stamina and logic at the new avatar. An earlier one stays alive
    // in the world, so a test that still needs it must save its pointers before calling this
    // again.
    void MakeAvatar(Vector3 at = {0.0f, 0.0f, 0.0f}) {
        MakeFloor();
        avatar = engine::GameObject::Create("Avatar");
        avatar->transform()->SetPosition(at);
        controller = avatar->AddComponent<engine::CharacterController>();
        // The centre is half of the height, so the capsule reaches from 0.9 - 0.9 = 0 up to 1.8
        // and its bottom sits at the root's own position.
        controller->center = Vector3{0.0f, 0.9f, 0.0f};
        controller->height = 1.8f;
        controller->radius = 0.4f;
        // The stamina and player logic sit on a child of the avatar, so destroying the avatar
        // takes them along. The freeze and sampler tests depend on that.
        auto* components = engine::GameObject::Create("LocalPlayerComponents", avatar);
        stamina = components->AddComponent<match::RunStaminaLogic>();
        logic = components->AddComponent<match::LocalPlayerLogic>();
        logic->Init(avatar->transform(), controller, nullptr);
        world.Step(kFrame);
    }
    // The input stays as set until the next call, over as many frames as are stepped. Hold({}) is
    // therefore the release, and it lets go of run as well.
    void Hold(engine::Vector2 direction, bool run = false) {
        input->SetDirectionInput(direction);
        input->SetRunningInput(run);
    }
    void Run(double seconds) {
        // Rounds instead of truncating, because 0.02 has no exact binary form and a quotient just
        // under a whole number would lose a frame. 2.1 s gives 105 frames.
        const int frames = static_cast<int>(std::lround(seconds / kFrame));
        world.StepFrames(frames, kFrame);
    }

    // Plain pointers to objects that live in the world. Once the avatar is destroyed and a frame
    // has passed, the four avatar pointers must not be followed.
    core::InputManager* input = nullptr;
    engine::GameObject* floor = nullptr;
    engine::GameObject* avatar = nullptr;
    engine::CharacterController* controller = nullptr;
    match::RunStaminaLogic* stamina = nullptr;
    match::LocalPlayerLogic* logic = nullptr;
};

// Calls the two displacement functions directly with fixed axes, so no avatar, collision or frame
// timing blurs the numbers.
TEST_F(LocalPlayerTest, DisplacementFollowsTheSchemeTheSpeedAndTheRunFactorDownForceIncluded) {
    using L = match::LocalPlayerLogic;
    struct Row {
        const char* name;
        Vector3 got;
        Vector3 want;
    };
    // Root turned 90 degrees: forward is world +x, right is world -z.
    const Vector3 fwd{1.0f, 0.0f, 0.0f};
    const Vector3 right{0.0f, 0.0f, -1.0f};
    // With speed 4 and a step of 0.5 s, a full input moves 4 * 0.5 = 2, or 3 when running at 1.5.
    // The down force of -1 is not scaled by the step, yet running does multiply it, to -1.5. The
    // tilted axis is not stretched back to length 1 after flattening: 0.6 * 2 = 1.2. Top down, a
    // diagonal keeps 2 on both axes.
    const std::vector<Row> rows{
        {"first person forward",
         L::FirstPersonDisplacement({0, 1}, fwd, right, 4.0f, 0.5f, -1.0f, false, 1.5f),
         {2.0f, -1.0f, 0.0f}},
        {"first person strafe",
         L::FirstPersonDisplacement({1, 0}, fwd, right, 4.0f, 0.5f, -1.0f, false, 1.5f),
         {0.0f, -1.0f, -2.0f}},
        {"first person running",
         L::FirstPersonDisplacement({0, 1}, fwd, right, 4.0f, 0.5f, -1.0f, true, 1.5f),
         {3.0f, -1.5f, 0.0f}},
        // A forward axis tilted up moves no higher: only the flat part counts.
        {"first person tilted",
         L::FirstPersonDisplacement({0, 1}, {0.6f, 0.8f, 0.0f}, right, 4.0f, 0.5f, -1.0f, false, 1.5f),
         {1.2f, -1.0f, 0.0f}},
        {"top down",
         L::TopDownDisplacement({-1.0f, 0.0f, 1.0f}, 4.0f, 0.5f, -1.0f, false, 1.5f),
         {-2.0f, -1.0f, 2.0f}},
        {"top down running",
         L::TopDownDisplacement({0.0f, 0.0f, 1.0f}, 4.0f, 0.5f, -1.0f, true, 1.5f),
         {0.0f, -1.5f, 3.0f}},
        {"idle", L::TopDownDisplacement({}, 4.0f, 0.5f, -1.0f, false, 1.5f), {0.0f, -1.0f, 0.0f}},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(Vector3::ApproxEqual(r.got, r.want, 1e-4f))
            << r.name << ": " << r.got.x << "," << r.got.y << "," << r.got.z;
    }
}

TEST_F(LocalPlayerTest, HoldingForwardOneSecondWalksSpeedTimesOneSecondAndRunningGoesFaster) {
    MakeAvatar();
    // Asks the same query for the speed instead of writing 4 here, so the test follows the
    // constants set in SetUp.
    const float speed = core::PlayerSpeedQuery::GetPlayerSpeed();
    Hold({0.0f, 1.0f});
    Run(1.0);
    Hold({});
    world.Step(kFrame);
    const Vector3 walked = avatar->transform()->position();
    // At speed 4 a frame covers 0.08, so the tolerance of 0.15 allows for less than two frames at
    // the start and end of the walk.
    EXPECT_NEAR(walked.z, speed * 1.0f, 0.15f);
    EXPECT_NEAR(walked.y, 0.0f, 0.1f) << "the down force keeps it on the floor";

    Hold({0.0f, 1.0f}, true);
    Run(1.0);
    Hold({});
    world.Step(kFrame);
    // Measured from where the walk ended. Running for one second uses a third of the default
    // stamina, so the run factor holds for the whole stretch: about 4 * 1.5 = 6.
    EXPECT_NEAR(avatar->transform()->position().z - walked.z, speed * 1.5f, 0.2f);
}

TEST_F(LocalPlayerTest, TopDownTurnsTowardTheInputAndKeepsTurningAfterReleaseWithoutOvershoot) {
    MakeAvatar();
    // A slow turn spreads over many frames, which lets the loop see a step backwards or past the
    // target.
    logic->rotationInterpolationSpeed = 2.0f;
    Hold({1.0f, 0.0f});
    // A single frame of input to the right sets the target yaw of 90 degrees. The loop then runs
    // with no input, so the remaining turn must come from the remembered target.
    world.Step(kFrame);
    Hold({});
    float last = 0.0f;
    // 300 frames are 6 s, time enough to come within half a degree. The small slack in the two
    // asserts only absorbs rounding.
    for (int i = 0; i < 300; ++i) {
        world.Step(kFrame);
        const float yaw = avatar->transform()->eulerAngles().y;
        ASSERT_GE(yaw, last - 1e-3f) << "turned back at step " << i;
        ASSERT_LE(yaw, 90.0f + 1e-2f) << "overshot at step " << i;
        last = yaw;
    }
    EXPECT_NEAR(last, 90.0f, 0.5f);
}

// Blocks are counted, not switched: each freeze adds one and takes back its own. With a plain
// flag, the end of the first freeze would release the second too early.
TEST_F(LocalPlayerTest, FreezesOverlapEachEndsOnItsOwnAndAnAvatarGoneMidFreezeLeavesNoBlock) {
    MakeAvatar();
    logic->FreezePosition(1.0f);
    Run(0.5);
    logic->FreezePosition(1.0f);
    EXPECT_EQ(input->MovementBlockCount(), 2);
    // Now 1.1 s after the first freeze and 0.6 s after the second. The next stretch of 0.5 s
    // brings the second to 1.1 s and past its end.
    Run(0.6);
    EXPECT_EQ(input->MovementBlockCount(), 1) << "the first freeze ended after its own second";
    Run(0.5);
    EXPECT_EQ(input->MovementBlockCount(), 0);

    logic->FreezePosition(5.0f);
    EXPECT_EQ(input->MovementBlockCount(), 1);
    // Destroying the avatar must return the block at once, since the input manager lives on and
    // would otherwise stay blocked.
    engine::Object::Destroy(avatar);
    world.Step(kFrame);
    EXPECT_EQ(input->MovementBlockCount(), 0);
    // Runs past the 5 s of the abandoned freeze. A late second release would move the count away
    // from 0.
    Run(6.0);
    EXPECT_EQ(input->MovementBlockCount(), 0);
}

TEST_F(LocalPlayerTest, TheSamplerIsTheNewestLogicWhileItLivesAndReadsPositionYawInputAndRun) {
    MakeAvatar({2.0f, 0.0f, 3.0f});
    auto* first = logic;
    EXPECT_EQ(core::GameServices<server_client::ILocalPlayerSampler>::Get(), first);
    EXPECT_EQ(match::LocalPlayerLogic::Instance(), first);

    // No frame is stepped between these changes and the sample, so the sampler has to read the
    // transform and the input as they are now.
    avatar->transform()->SetEulerAngles({0.0f, 45.0f, 0.0f});
    Hold({-0.3f, 0.7f}, true);
    const core::MovementState sample = first->SampleMovement();
    EXPECT_TRUE(Vector3::ApproxEqual(sample.position, {2.0f, 0.0f, 3.0f}, 1e-3f));
    EXPECT_NEAR(sample.yaw, 45.0f, 1e-3f);
    // The sample keeps the direction of each axis and not its strength: -0.3 becomes -1 and 0.7
    // becomes 1.
    EXPECT_EQ(sample.input, core::MoveInput(-1, 1));
    EXPECT_TRUE(sample.running);

    // The capture has to exist before the second avatar, because the error is logged while that
    // avatar is being made.
    engine::LogCapture log;
    MakeAvatar({5.0f, 0.0f, 0.0f});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "2 Instances of player logic"));
    EXPECT_EQ(match::LocalPlayerLogic::Instance(), logic);
    EXPECT_EQ(core::GameServices<server_client::ILocalPlayerSampler>::Get(), logic);
    // Removes the newer avatar while the first still lives. The instance and the service become
    // null and do not fall back to the first.
    engine::Object::Destroy(avatar);
    world.Step(kFrame);
    EXPECT_EQ(match::LocalPlayerLogic::Instance(), nullptr);
    EXPECT_EQ(core::GameServices<server_client::ILocalPlayerSampler>::Get(), nullptr);
}

TEST_F(LocalPlayerTest, AForcedPositionMovesTheAvatarAndLeavesTheControllerOn) {
    MakeAvatar();
    logic->ForcePosition({10.0f, 0.0f, -4.0f}, core::HeightLevel::GroundLevel);
    // Read without stepping a frame: the position has to be in place when ForcePosition returns.
    EXPECT_TRUE(Vector3::ApproxEqual(avatar->transform()->position(), {10.0f, 0.0f, -4.0f}, 1e-4f));
    EXPECT_TRUE(controller->enabled());
    Hold({0.0f, 1.0f});
    Run(0.5);
    // Half a second at speed 4 covers about 2 units, so getting beyond -3 leaves room for lost
    // frames and still proves that the controller moves the avatar.
    EXPECT_GT(avatar->transform()->position().z, -4.0f + 1.0f) << "walks on from the forced spot";
}

TEST_F(LocalPlayerTest, TheAvatarsForcedPositionAndRecomputeCountEachOverlappingVolumeOnce) {
    MakeFloor(); // without one the down force takes the avatar out of the volumes
    // The boxes are 6 wide around x = 0 and x = 1, covering -3 to 3 and -2 to 4. The spot at x =
    // 0.5 lies in both, and x = 30 in neither.
    for (float x : {0.0f, 1.0f}) {
        auto* volume = engine::GameObject::Create("AllowedArea");
        volume->SetTag(match::AllowedAreaTag);
        volume->transform()->SetPosition({x, 1.0f, 0.0f});
        auto* box = volume->AddComponent<engine::BoxCollider>();
        box->size = Vector3{6.0f, 4.0f, 6.0f};
        box->SetIsTrigger(true);
    }
    // The template has to be registered before it is instantiated below. This test uses the full
    // player from the template, so the fixture's own avatar pointers stay null.
    match::RegisterPlayerTemplates();
    engine::GameObject* root =
        engine::Instantiate(match::PlayerTemplate(), {30.0f, 0.0f, 0.0f}, engine::Quaternion{});
    root->transform()->SetPosition({30.0f, 0.0f, 0.0f});
    auto* references = root->GetComponent<match::PlayerReferences>();
    references->Init(true, 1, "Me", core::SkinSet{});
    // Volumes are counted as frames pass, so three frames go by before each reading of the count.
    world.StepFrames(3, kFrame);
    match::LocalPlayerLogic* local = match::LocalPlayerLogic::Instance();
    ASSERT_NE(local, nullptr);
    match::PlayerAreaDetector* area = references->playerAreaDetector.Get();
    // Starting from 0 outside the volumes makes the later 2 the result of the forced move alone.
    ASSERT_EQ(area->insideAllowedAreas, 0);

    local->ForcePosition({0.5f, 0.0f, 0.0f}, core::HeightLevel::GroundLevel);
    EXPECT_TRUE(Vector3::ApproxEqual(root->transform()->position(), {0.5f, 0.0f, 0.0f}, 1e-4f));
    world.StepFrames(3, kFrame);
    EXPECT_EQ(area->insideAllowedAreas, 2);
    local->CalculateArea();
    EXPECT_TRUE(references->characterController->enabled());
    world.StepFrames(3, kFrame);
    EXPECT_EQ(area->insideAllowedAreas, 2) << "a recompute inside counts the two volumes again, not four";
    // Leaving takes the count back down. Had the recompute counted twice, two exits from 4 would
    // leave 2 here.
    local->ForcePosition({30.0f, 0.0f, 0.0f}, core::HeightLevel::GroundLevel);
    world.StepFrames(3, kFrame);
    EXPECT_EQ(area->insideAllowedAreas, 0);
}

// Stamina over counted frames: the inputs held, the values after each stretch.
TEST_F(LocalPlayerTest, StaminaRunsDownToEmptyAndComesBackOnlyAfterThePause) {
    MakeAvatar();
    Hold({0.0f, 1.0f}, true);
    Run(1.0);
    EXPECT_TRUE(stamina->IsRunning());
    // The default tank of 3 drains by one per second, so one second of running leaves 2.
    EXPECT_NEAR(stamina->stamina, 2.0f, 0.05f);
    // 3.1 s of running in total, just past empty. The exact 0 below shows that the value stops
    // there and does not go negative.
    Run(2.1);
    EXPECT_EQ(stamina->stamina, 0.0f);
    EXPECT_FALSE(stamina->IsRunning()) << "a run lasts 3 s with the defaults";
    Hold({0.0f, 1.0f}, false);
    Run(0.9);
    EXPECT_EQ(stamina->stamina, 0.0f) << "no recovery during the pause";
    // 1.9 s after the release, a pause of about one second leaves some 0.9 s of recovery, within
    // the tolerance around 0.95.
    Run(1.0);
    EXPECT_NEAR(stamina->stamina, 0.95f, 0.1f) << "then one second back per second";
    // Five more seconds would bring the value to nearly 6 if the tank did not cap it at 3.
    Run(5.0);
    EXPECT_FLOAT_EQ(stamina->stamina, 3.0f) << "never past the tank";
}

TEST_F(LocalPlayerTest, ARunNeedsMoreThanTheThresholdToStartAndOnceStartedLastsToEmpty) {
    MakeAvatar();
    struct Row {
        float stamina;
        bool wasRunning;
        engine::Vector2 move;
        bool run;
        bool running;
    };
    // The threshold is strict: 0.3 does not start a run and 0.31 does. A run already going ignores
    // it and continues at 0.1, ending only at 0. Without movement or without the run input there
    // is no run, whatever the tank holds, and moving left counts as movement.
    const std::vector<Row> rows{
        {0.3f, false, {0, 1}, true, false}, {0.31f, false, {0, 1}, true, true},
        {0.1f, true, {0, 1}, true, true},   {0.0f, true, {0, 1}, true, false},
        {3.0f, false, {0, 0}, true, false}, {3.0f, false, {0, 1}, false, false},
        {3.0f, false, {-1, 0}, true, true},
    };
    for (const auto& r : rows) {
        // Both fields are overwritten for each row and no frame is stepped, so nothing drains in
        // between and the rows do not depend on each other.
        stamina->stamina = r.stamina;
        stamina->wasRunning = r.wasRunning;
        Hold(r.move, r.run);
        EXPECT_EQ(stamina->IsRunning(), r.running) << r.stamina << " " << r.wasRunning;
        EXPECT_EQ(logic->IsRunning(), r.running);
    }
}

TEST_F(LocalPlayerTest, ReleasingAndPressingRunWithinTheDelayResumesDrainingWithoutRecovery) {
    MakeAvatar();
    Hold({0.0f, 1.0f}, true);
    Run(1.0);
    const float afterRun = stamina->stamina;
    Hold({0.0f, 1.0f}, false);
    // 0.8 s is shorter than the recovery pause, so the value must stand still: neither drain nor
    // gain.
    Run(0.8);
    EXPECT_NEAR(stamina->stamina, afterRun, 1e-4f);
    Hold({0.0f, 1.0f}, true);
    Run(0.5);
    EXPECT_NEAR(stamina->stamina, afterRun - 0.5f, 0.05f);
    // The pause the first release started was cancelled by the new run: a release now waits a
    // whole delay again.
    Hold({0.0f, 1.0f}, false);
    Run(0.5);
    EXPECT_NEAR(stamina->stamina, afterRun - 0.5f, 0.05f);
    // 1.5 s after the second release, roughly half a second of recovery has passed, so a gain of
    // more than 0.3 is a cautious bound.
    Run(1.0);
    EXPECT_GT(stamina->stamina, afterRun - 0.5f + 0.3f);
}

TEST_F(LocalPlayerTest, AGuardsTankIsSixSecondsOnceAndEnergyRefillsAndStopsTheDrainWhileItLasts) {
    MakeAvatar();
    auto* buffs = engine::GameObject::Create("Buffs")->AddComponent<match::PlayerBuffsManager>();
    core::GameSessionState::localRole = core::PlayerRole::Guard;
    stamina->OnGameStart();
    // The second call must change nothing: the guard's tank is 6 and not doubled again to 12.
    stamina->OnGameStart();
    EXPECT_FLOAT_EQ(stamina->secondsOfStamina, 6.0f);
    EXPECT_FLOAT_EQ(stamina->stamina, 6.0f);

    Hold({0.0f, 1.0f}, true);
    Run(5.0);
    EXPECT_NEAR(stamina->stamina, 1.0f, 0.05f);
    // Two seconds of energy. The refill is checked before the next frame, so it has to happen
    // inside AddEnergy.
    buffs->AddEnergy(2);
    EXPECT_TRUE(buffs->HasEnergyLeft());
    EXPECT_FLOAT_EQ(stamina->stamina, 6.0f) << "a buff refills at once";
    Run(1.5);
    EXPECT_FLOAT_EQ(stamina->stamina, 6.0f) << "no drain while energized";
    EXPECT_TRUE(stamina->IsRunning());
    // 2.5 s after the buff began, it has been over for about half a second. Run was held
    // throughout, so draining resumes without a new press.
    Run(1.0);
    EXPECT_FALSE(buffs->HasEnergyLeft());
    EXPECT_EQ(buffs->GetEnergyLeft(), 0.0f);
    EXPECT_LT(stamina->stamina, 6.0f) << "drains again once the buff is over";
}

TEST_F(LocalPlayerTest, AnInteractionWaitsForItsAnimationAndAReplacedOneGivesItsButtonBack) {
    auto* animations = engine::GameObject::Create("Animations")->AddComponent<match::AnimationsManager>();
    world.Step(kFrame);
    std::vector<std::string> calls;
    // The inner lambda outlives this call, so it copies the pointer to the literal and refers only
    // to calls, which lasts for the whole test.
    auto note = [&calls](const char* what) { return [&calls, what] { calls.emplace_back(what); }; };

    animations->PlayInteractionAnimationIfNeeded(core::InteractableType::Lootable, note("loot"),
                                                 note("loot freed"));
    EXPECT_EQ(calls, std::vector<std::string>{"loot"}) << "no animation: at once";

    calls.clear();
    animations->PlayInteractionAnimationIfNeeded(core::InteractableType::Vent, note("vent"),
                                                 note("vent freed"));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(animations->HasPendingInteraction());
    engine::LogCapture log;
    // Starting to dig while the vent is pending drops the vent's action for good and calls its
    // second callback at once. Finishing then runs the dig action, and "dig freed" is never
    // called.
    animations->PlayInteractionAnimationIfNeeded(core::InteractableType::Digable, note("dig"),
                                                 note("dig freed"));
    EXPECT_TRUE(log.Contains("trying to do another interaction while current one hasn't been done yet"));
    EXPECT_EQ(calls, std::vector<std::string>{"vent freed"});
    animations->OnInteractionAnimationFinished();
    EXPECT_EQ(calls, (std::vector<std::string>{"vent freed", "dig"}));
    EXPECT_FALSE(animations->HasPendingInteraction());
    // With nothing pending, a finish is logged and calls nothing, so the list keeps its two
    // entries.
    animations->OnInteractionAnimationFinished();
    EXPECT_TRUE(log.Contains("Something went wrong with the interaction animation"));
    EXPECT_EQ(calls.size(), 2u);

    using T = server_client::PlayerAnimationTrigger;
    EXPECT_EQ(match::AnimationsManager::TriggerFor(core::InteractableType::Digable), T::Dig);
    EXPECT_EQ(match::AnimationsManager::TriggerFor(core::InteractableType::Vent), T::CutFence);
    EXPECT_EQ(match::AnimationsManager::TriggerFor(core::InteractableType::Fence), T::CutFence);
    EXPECT_EQ(match::AnimationsManager::TriggerFor(core::InteractableType::Bomb), T::DiffuseBomb);
    // A type without an animation gives an empty optional, which a caller has to check before
    // using the trigger.
    EXPECT_FALSE(match::AnimationsManager::TriggerFor(core::InteractableType::Storage).has_value());
}

// The model and the manager are separate objects with no link set between them. The event arrives
// as a message by name, so renaming its handler on one side breaks the chain without a compile
// error.
TEST_F(LocalPlayerTest, TheAnimationEventOfTheAvatarEndsThePendingInteraction) {
    auto* animations = engine::GameObject::Create("Animations")->AddComponent<match::AnimationsManager>();
    auto* model = engine::GameObject::Create("Model");
    model->AddComponent<match::LocalPlayerAnimationEvents>();
    world.Step(kFrame);
    bool sent = false;
    animations->PlayInteractionAnimationIfNeeded(core::InteractableType::Bomb, [&] { sent = true; });
    ASSERT_TRUE(engine::MessageTable::Of(model)->Send(model, "InteractionAnimationFinished"));
    EXPECT_TRUE(sent);
}

TEST_F(LocalPlayerTest, TheHeldItemBobsWhileMovingFasterAndStrongerRunningAndSettlesAtRest) {
    auto* model = engine::GameObject::Create("Item");
    // Placed before the component is added, since the animator takes its rest position from the
    // model and bobs around that point.
    model->transform()->SetLocalPosition({0.1f, -0.2f, 0.3f});
    auto* bob = model->AddComponent<match::FirstPersonMovementItemAnimator>();
    bob->animationStrength = Vector3{0.0f, 1.0f, 0.0f};
    bob->animationSpeed = 2.0f;
    bob->runningSpeedMult = 2.0f;
    bob->runningStrengthMult = 3.0f;
    bob->animationLerpSpeed = 1000.0f; // reach the target in one frame, to read the factor
    world.Step(kFrame);
    const Vector3 rest{0.1f, -0.2f, 0.3f};
    EXPECT_TRUE(Vector3::ApproxEqual(bob->restPosition, rest));

    struct Row {
        bool moving;
        bool running;
        float now;
        float wantFactor;
    };
    // Order matters here, because each row continues from the state the last one left. Half a
    // second into the move at speed 2 the phase is 1. Running doubles it to 2 and triples the
    // strength, giving 3 * sin(2), about 2.73. The stop in the fourth row is what makes the fifth
    // start a new phase at 20.
    const std::vector<Row> rows{
        {true, false, 10.0f, 0.0f}, // the move starts: phase 0
        {true, false, 10.5f, std::sin(1.0f)}, {true, true, 10.5f, 3.0f * std::sin(2.0f)},
        {false, false, 11.0f, 0.0f},          {true, false, 20.0f, 0.0f}, // a new move starts its own phase
    };
    for (const auto& r : rows) {
        bob->Step(r.moving, r.running, r.now, 0.02f);
        EXPECT_NEAR(model->transform()->localPosition().y, rest.y + r.wantFactor, 1e-4f) << r.now;
        EXPECT_NEAR(model->transform()->localPosition().x, rest.x, 1e-5f);
    }
    EXPECT_FLOAT_EQ(bob->moveStartTime, 20.0f);
}

TEST_F(LocalPlayerTest, WhoMayUseWhatByLocalRoleAndTheLayerThatFollows) {
    struct Row {
        InteractableRole role;
        core::PlayerRole local;
        bool can;
    };
    const std::vector<Row> rows{
        {InteractableRole::Guard, core::PlayerRole::Guard, true},
        {InteractableRole::Guard, core::PlayerRole::Prisoner, false},
        {InteractableRole::Prisoner, core::PlayerRole::Prisoner, true},
        {InteractableRole::Prisoner, core::PlayerRole::Guard, false},
        {InteractableRole::Both, core::PlayerRole::Guard, true},
        {InteractableRole::Both, core::PlayerRole::Prisoner, true},
        {InteractableRole::None, core::PlayerRole::Guard, false},
        {InteractableRole::None, core::PlayerRole::Prisoner, false},
    };
    auto* object = engine::GameObject::Create("Door");
    auto* interactable = object->AddComponent<match::InteractableLogic>();
    for (const auto& r : rows) {
        // Set before the role, because SetInteractableRole picks the layer from the local role at
        // that moment: 3 when this player may use the object, otherwise 0.
        core::GameSessionState::localRole = r.local;
        EXPECT_EQ(match::InteractableLogic::CanInteract(r.role), r.can);
        interactable->SetInteractableRole(r.role);
        EXPECT_EQ(object->layer(), r.can ? 3 : 0);
    }
    engine::LogCapture log;
    // A value outside the enum is refused and logged as an error, not treated as one of the known
    // roles.
    EXPECT_FALSE(match::InteractableLogic::CanInteract(static_cast<InteractableRole>(7)));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing Interactable Role"));
}

TEST_F(LocalPlayerTest, TheHighlightIsTheOverrideWhenBoundElseTheOutline) {
    auto* object = engine::GameObject::Create("Box");
    auto* outline = object->AddComponent<engine::BoxCollider>(); // any component stands for the outline
    // Switched off before the interactable is added, because an outline that is on when the object
    // wakes gets logged as a mistake.
    outline->SetEnabled(false);
    auto* interactable = object->AddComponent<match::InteractableLogic>();
    interactable->outline = outline;
    world.Step(kFrame);
    interactable->SetInteractionEffect(true);
    EXPECT_TRUE(outline->enabled());
    interactable->SetInteractionEffect(false);
    EXPECT_FALSE(outline->enabled());

    std::vector<bool> seen;
    // From the first listener on, the override replaces the outline: the listener receives true
    // and the outline stays off.
    interactable->interactableEffectOverride.AddListener([&](bool on) { seen.push_back(on); });
    interactable->SetInteractionEffect(true);
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_FALSE(outline->enabled());
}

TEST_F(LocalPlayerTest, TheDesignersMistakesAreLoggedWhenTheObjectWakes) {
    struct Row {
        const char* name;
        core::InteractableType kind;
        InteractableRole role;
        match::InteractionSlot slot;
        match::InteractionPointMode mode;
        bool outlineOn;
        const char* log; // null: nothing logged
    };
    using M = match::InteractionPointMode;
    using S = match::InteractionSlot;
    // Each faulty row has one mistake. The two Task rows differ only in role, and the last row
    // shows an enabled outline passing in silence where the Crate's is reported with its name.
    const std::vector<Row> rows{
        {"Task", core::InteractableType::Task, InteractableRole::Guard, S::Primary, M::Position, false,
         "Task interactables must start as interactable by no one and it will be activated by script"},
        {"Task", core::InteractableType::Task, InteractableRole::None, S::Primary, M::Position, false,
         nullptr},
        {"Vent", core::InteractableType::Vent, InteractableRole::Prisoner, S::Secondary, M::Direction, false,
         "This is not supported."},
        {"Crate", core::InteractableType::Lootable, InteractableRole::Both, S::Primary, M::Position, true,
         "outline shouldn't be enabled at start - Crate"},
        {"NonLocalPlayerComponents", core::InteractableType::WithPrisoner, InteractableRole::Both, S::Primary,
         M::Position, true, nullptr},
    };
    for (const auto& r : rows) {
        // A fresh capture for each row, so a message from one object cannot satisfy or spoil the
        // check of the next.
        engine::LogCapture log;
        auto* object = engine::GameObject::Create(r.name);
        // Inactive while it is put together, so that its wake-up waits until the fields are filled
        // in. On an active object the checks would see the defaults instead.
        object->SetActive(false);
        auto* outline = object->AddComponent<engine::BoxCollider>();
        outline->SetEnabled(r.outlineOn);
        auto* interactable = object->AddComponent<match::InteractableLogic>();
        interactable->interactableType = r.kind;
        interactable->interactableRole = r.role;
        interactable->interactionSlot = r.slot;
        interactable->interactionPointMode = r.mode;
        interactable->outline = outline;
        object->SetActive(true);
        if (r.log != nullptr) {
            EXPECT_TRUE(log.Contains(r.log)) << r.name;
        } else {
            // Errors and infos are both counted, so a quiet row fails on a message of either
            // level.
            EXPECT_EQ(log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Info), 0u) << r.name;
        }
    }
}

} // namespace
