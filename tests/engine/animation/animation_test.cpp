/*
 * Plays clips through an Animator and watches the outcome from the side: the current clip's name,
 * its normalized time and the events that reach a Listener on the same object. Controllers are
 * found by name ("Player", "Ship") or built in the test. Time mostly moves through world.Step,
 * which also covers enabling and disabling; the clip event test calls Advance directly to land on
 * exact moments. Normalized time is counted in clip lengths, so for a looping clip it grows past
 * 1.
 */
#include "engine/animation/animator.h"
#include "engine/world/dispatch.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorController;
using engine::AnimatorParameterType;
using engine::GameObject;

// Counts the named messages its object receives.
class Listener : public engine::Component {
public:
    std::map<std::string, int> received;
    // Only names registered here are counted. The lambda keeps its own copy of the name, since the
    // reference may be gone by the time a message arrives.
    void Listen(const std::string& name) {
        engine::MessageTable::Of(gameObject())->Register(this, name, [this, name] { ++received[name]; });
    }
};

class AnimatorTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        object = GameObject::Create("Avatar");
        animator = object->AddComponent<Animator>();
        listener = object->AddComponent<Listener>();
    }
    // Gives an empty string when no clip is set, so tests can compare names without a null check.
    std::string Playing() const {
        return animator->currentClip() != nullptr ? animator->currentClip()->name : "";
    }

    GameObject* object = nullptr;
    Animator* animator = nullptr;
    Listener* listener = nullptr;
};

TEST_F(AnimatorTest, TriggerIsUsedOnceAndItsClipGivesWayAtItsEnd) {
    ASSERT_TRUE(animator->SetController("Player"));
    listener->Listen("InteractionAnimationFinished");
    world.Step(0.1);
    EXPECT_EQ(Playing(), "Idle");
    // The next step both starts Dig and moves it on by 0.1 s, so its time is already 0.1 / 1.4 and
    // the trigger is already used up. If the trigger stayed set, the clip would be started again
    // and the 1.1 / 1.4 below would not be reached.
    animator->SetTrigger("Dig");
    world.Step(0.1);
    EXPECT_EQ(Playing(), "Dig");
    EXPECT_FALSE(animator->IsTriggerSet("Dig"));
    EXPECT_NEAR(animator->normalizedTime(), 0.1f / 1.4f, 1e-4f);
    world.StepFrames(10, 0.1); // 1.1 s into the clip: not restarted
    EXPECT_EQ(Playing(), "Dig");
    EXPECT_NEAR(animator->normalizedTime(), 1.1f / 1.4f, 1e-4f);
    EXPECT_EQ(listener->received["InteractionAnimationFinished"], 0);
    world.StepFrames(3, 0.1); // past 1.4 s: the end event, once
    EXPECT_EQ(listener->received["InteractionAnimationFinished"], 1);
    // Dig has ended, so the bool decides the clip again. The second look at the event count makes
    // sure that leaving the clip does not send its end event once more.
    animator->SetBool("Moving", true);
    world.StepFrames(5, 0.1);
    EXPECT_EQ(Playing(), "Run") << "back to what the bool asks for";
    EXPECT_EQ(listener->received["InteractionAnimationFinished"], 1);
}

TEST_F(AnimatorTest, BoolChoosesTheClipAndSpeedScalesTime) {
    ASSERT_TRUE(animator->SetController("Player"));
    animator->SetBool("Moving", true);
    // Speed multiplies the step: 0.2 s at speed 2 moves the clip by 0.4 s, half of Run's 0.8 s.
    animator->speed = 2.0f;
    world.Step(0.2);
    EXPECT_EQ(Playing(), "Run");
    EXPECT_NEAR(animator->normalizedTime(), 0.4f / 0.8f, 1e-4f);
    world.StepFrames(3, 0.2); // 1.6 s of a 0.8 s loop at double speed: two passes
    EXPECT_NEAR(animator->normalizedTime(), 2.0f, 1e-4f);
    animator->speed = 0.0f;
    world.StepFrames(3, 0.2);
    EXPECT_NEAR(animator->normalizedTime(), 2.0f, 1e-4f) << "speed 0 holds the pose";
    // Speed goes back to 1 before the animator is disabled, so that only the disabling can be what
    // holds the time still.
    animator->speed = 1.0f;
    animator->SetEnabled(false);
    world.StepFrames(3, 0.2);
    EXPECT_NEAR(animator->normalizedTime(), 2.0f, 1e-4f) << "a disabled animator does not advance";
    animator->SetEnabled(true);
    animator->SetBool("Moving", false);
    world.Step(0.2);
    EXPECT_EQ(Playing(), "Idle");
    EXPECT_TRUE(animator->GetBool("Moving") == false);
}

// Only animators with clips are walked each frame; a controller given or taken away in any state must
// still start or stop the animator at the right time.
TEST_F(AnimatorTest, AControllerGivenOrTakenInAnyStateStartsOrStopsTheAnimator) {
    // Stepping with no controller at all must be harmless and leave the current clip null.
    world.StepFrames(2, 0.2);
    EXPECT_EQ(animator->currentClip(), nullptr) << "nothing to play";
    animator->SetEnabled(false);
    ASSERT_TRUE(animator->SetController("Player"));
    world.Step(0.2);
    EXPECT_EQ(animator->currentClip(), nullptr) << "given while disabled: waits";
    animator->SetEnabled(true);
    animator->SetBool("Moving", true);
    world.Step(0.2);
    EXPECT_EQ(Playing(), "Run");
    // Run starts from zero on the first step after enabling: 0.2 / 0.8 is a quarter of the clip.
    EXPECT_NEAR(animator->normalizedTime(), 0.2f / 0.8f, 1e-4f);
    // The cast selects the overload that takes a controller pointer, not the one that takes a
    // name.
    animator->SetController(static_cast<const AnimatorController*>(nullptr));
    world.Step(0.2);
    EXPECT_EQ(animator->currentClip(), nullptr);
    AnimatorController empty; // a controller without clips is as good as none
    animator->SetController(&empty);
    world.Step(0.2);
    EXPECT_EQ(animator->currentClip(), nullptr);
    ASSERT_TRUE(animator->SetController("Player"));
    world.Step(0.2);
    EXPECT_EQ(Playing(), "Idle") << "taken up again at once";
}

TEST_F(AnimatorTest, ClipEventsFireOncePerPassAtTheirTimes) {
    AnimatorController controller;
    controller.name = "Looping";
    AnimationClip clip;
    clip.name = "Loop";
    clip.length = 1.0f;
    clip.events = {{0.0f, "Start"}, {0.5f, "Middle"}, {1.0f, "End"}};
    controller.clips.push_back(clip);
    animator->SetController(&controller);
    for (const char* name : {"Start", "Middle", "End"}) {
        listener->Listen(name);
    }
    animator->Advance(0.25f);
    // The whole map is compared before any lookup with [], because such a lookup would add the
    // name with a count of 0 and make the maps differ.
    EXPECT_EQ(listener->received, (std::map<std::string, int>{{"Start", 1}}));
    animator->Advance(0.25f); // exactly at the middle
    EXPECT_EQ(listener->received["Middle"], 1);
    // The time goes from 0.5 to 0.75. Middle already fired when its moment was reached exactly, so
    // it must not fire again when the next step begins there.
    animator->Advance(0.25f);
    EXPECT_EQ(listener->received["Middle"], 1);
    // One long step crosses two more pass ends: every pass sends its own events once.
    animator->Advance(2.0f); // now 2.75: passes 0, 1 end; 2 is past its middle
    // Start fires at 0, 1 and 2, Middle at 0.5, 1.5 and 2.5, and End at 1 and 2. The end of one
    // pass and the start of the next fall on the same moment, and both events are sent.
    EXPECT_EQ(listener->received, (std::map<std::string, int>{{"Start", 3}, {"Middle", 3}, {"End", 2}}));
    EXPECT_NEAR(animator->normalizedTime(), 2.75f, 1e-4f);
}

TEST_F(AnimatorTest, TriggerClipThatHoldsStaysOnItsLastFrame) {
    ASSERT_TRUE(animator->SetController("Ship"));
    // 9 s is more than the clip needs. The time stops at exactly 1 and the clip stays current,
    // unlike Dig in the Player controller, which gives way to another clip.
    world.StepFrames(30, 0.3); // the arrival plays once
    EXPECT_EQ(Playing(), "Arrival");
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 1.0f);
    // A held clip can still be left by a trigger, and the departure then holds on its last frame
    // in the same way.
    animator->SetTrigger("LeaveDock");
    world.StepFrames(30, 0.3);
    EXPECT_EQ(Playing(), "LeaveDock");
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 1.0f);
}

TEST_F(AnimatorTest, UnknownNamesAreRefused) {
    EXPECT_FALSE(animator->SetController("NoSuchController"));
    ASSERT_TRUE(animator->SetController("Player"));
    // A bool call on a trigger's name must not set the trigger, and a trigger the controller does
    // not have is ignored, so the step below still finds Idle.
    animator->SetBool("Dig", true); // a trigger, not a bool
    animator->SetTrigger("Jump");
    world.Step(0.1);
    EXPECT_EQ(Playing(), "Idle");
    EXPECT_FALSE(animator->IsTriggerSet("Dig"));
}

} // namespace
