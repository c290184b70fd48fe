/*
 * Checks easing functions and the tween system that moves transforms, colours and fill amounts
 * over time. Most tests own a TweenSystem and advance it by hand on one clock, so the elapsed time
 * is exact and no frame needs to run; one test lets the stepped world drive the runtime's own
 * system. A tween is set up by chained calls, takes its start value when it begins, and reports
 * its end through OnComplete. The later tests cover kills, destroyed targets and callbacks that
 * throw.
 */
#include "engine/base/log.h"
#include "engine/tween/curve.h"
#include "engine/tween/tween.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using engine::Ease;
using engine::GameObject;
using engine::TweenSystem;
using engine::TweenTime;
using engine::Vector3;

// Stands in for a UI graphic: the tween shortcuts need only `color` and `fillAmount`.
class Swatch : public engine::Component {
public:
    engine::Color color = engine::Color::white();
    float fillAmount = 0.0f;
};

TEST(EaseTest, CurvesAtKnownPoints) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // The expected values come from the usual formulas. InOutQuint at 0.25 is 16 * 0.25^5 =
    // 0.015625, and by symmetry it is 1 - 0.015625 at 0.75; InBounce at 0.5 is 1 - 0.765625. The
    // last two rows check that t is held to 0..1: without that, Linear would give -1 and OutQuad
    // at 2 would give 0.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::InOutQuint, 0.25f, 0.015625f},
        {Ease::InOutQuint, 0.5f, 0.5f},
        {Ease::InOutQuint, 0.75f, 0.984375f},
        {Ease::InSine, 0.5f, 1.0f - std::cos(0.25f * 3.14159265f)},
        {Ease::OutSine, 0.5f, std::sin(0.25f * 3.14159265f)},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InCirc, 0.5f, 1.0f - std::sqrt(0.75f)},
        {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::Linear, -1.0f, 0.0f},
        {Ease::OutQuad, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(engine::EaseValue(c.ease, c.t), c.expected, 1e-5f) << "t=" << c.t;
    }
    // Walks the enum by number, which relies on values without gaps from 0 and on InOutBounce
    // being the last. The ends must be exact so that a finished tween lands on its target; a plain
    // 2^(10(t-1)) for InExpo would leave about 0.001 at t = 0.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_EQ(engine::EaseValue(static_cast<Ease>(e), 0.0f), 0.0f) << e;
        EXPECT_EQ(engine::EaseValue(static_cast<Ease>(e), 1.0f), 1.0f) << e;
    }
}

class TweenTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        object = GameObject::Create("Target");
        swatch = object->AddComponent<Swatch>();
    }
    // Advances scaled tweens by `seconds` in steps of `dt`.
    void Run(float seconds, float dt = 0.05f) {
        // The sum of many float steps can end just short of `seconds`; the margin prevents an
        // extra step then. Run(0.5f) makes ten steps of 0.05.
        for (float done = 0.0f; done < seconds - 1e-6f; done += dt) {
            tweens.Advance(TweenTime::Scaled, dt);
        }
    }
    // Advanced by hand in these tests. TheRuntimeDrivesEachClock uses TweenSystem::Current()
    // instead.
    TweenSystem tweens;
    GameObject* object = nullptr;
    Swatch* swatch = nullptr;
};

TEST_F(TweenTest, ValueFollowsTheEaseAfterTheDelayAndCompletesOnce) {
    object->transform()->SetLocalScale({2, 2, 2});
    int completions = 0;
    tweens.Scale(object->transform(), 0.0f, 1.0f).SetEase(Ease::InQuad).SetDelay(0.5f).OnComplete([&] {
        ++completions;
    });
    Run(0.45f);
    EXPECT_EQ(object->transform()->localScale(), (Vector3{2, 2, 2})) << "nothing moves during the delay";
    object->transform()->SetLocalScale({4, 4, 4}); // the start value is taken when the tween starts
    Run(0.55f);
    // 0.45 + 0.55 = 1.0 s have passed, 0.5 s of them after the delay. InQuad at 0.5 is 0.25, so a
    // quarter of the way from 4 to 0 is done and the scale is 3.
    EXPECT_NEAR(object->transform()->localScale().x, 4.0f - 4.0f * 0.25f, 1e-4f);
    Run(0.5f);
    EXPECT_EQ(object->transform()->localScale(), Vector3::zero());
    EXPECT_EQ(completions, 1);
    Run(0.5f);
    EXPECT_EQ(completions, 1);
    // A finished tween leaves the list by itself unless SetAutoKill(false) keeps it.
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, ADesignersCurveEasesTheTweenAndANamedEaseReplacesIt) {
    // A curve that overshoots to 1.5 at mid-time and comes back: its values are used as they are.
    const engine::AnimationCurve curve(
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
    auto tween = tweens.LocalMoveX(object->transform(), 10.0f, 2.0f).SetEase([curve](float t) {
        return curve.Evaluate(t);
    });
    Run(1.0f);
    // Half of the 2 s is the peak of the curve: 1.5 * 10 = 15, past the end value. The result of a
    // custom ease must not be held to 0..1.
    EXPECT_NEAR(object->transform()->localPosition().x, 15.0f, 1e-3f);
    Run(1.0f);
    EXPECT_NEAR(object->transform()->localPosition().x, 10.0f, 1e-4f);

    object->transform()->SetLocalPosition({0, 0, 0});
    // The function set first returns 0 and would leave x at 0; reaching 5 at half time proves that
    // the named ease took over.
    tweens.LocalMoveX(object->transform(), 10.0f, 1.0f)
        .SetEase([](float) { return 0.0f; })
        .SetEase(Ease::Linear);
    Run(0.5f);
    EXPECT_NEAR(object->transform()->localPosition().x, 5.0f, 1e-4f);
}

TEST_F(TweenTest, RestartAndKillById) {
    swatch->color.a = 0.0f;
    int completions = 0;
    // Without SetAutoKill(false) the tween would be dropped on completion and Restart("in") would
    // find nothing.
    tweens.Fade(swatch, 1.0f, 0.2f).SetEase(Ease::Linear).SetId("in").SetAutoKill(false).OnComplete([&] {
        ++completions;
    });
    // Has the same target but another id, so a count of 1 from Restart() and Kill() shows that
    // they select by id.
    tweens.Fill(swatch, 1.0f, 0.2f).SetId("other");
    Run(0.3f);
    EXPECT_EQ(swatch->color.a, 1.0f);
    EXPECT_EQ(completions, 1);

    EXPECT_EQ(tweens.Restart("in"), 1);
    // The start value is written by Restart() itself, before the next Advance().
    EXPECT_EQ(swatch->color.a, 0.0f) << "a restart goes back to the start value";
    Run(0.1f);
    EXPECT_NEAR(swatch->color.a, 0.5f, 1e-4f);

    EXPECT_EQ(tweens.Kill("in"), 1);
    Run(0.3f);
    EXPECT_NEAR(swatch->color.a, 0.5f, 1e-4f) << "a killed tween changes nothing more";
    EXPECT_EQ(completions, 1);
    // Once killed, the id matches nothing, and both calls report 0 instead of failing.
    EXPECT_EQ(tweens.Restart("in"), 0);
    EXPECT_EQ(tweens.Kill("in"), 0);
}

TEST_F(TweenTest, KillByTargetWithOrWithoutCompleting) {
    bool moved = false;
    bool faded = false;
    auto move = tweens.LocalMoveY(object->transform(), -170.0f, 0.5f).OnComplete([&] { moved = true; });
    tweens.Color(swatch, engine::Color::red(), 0.5f).OnComplete([&] { faded = true; });
    Run(0.1f);
    // Killing with `true` jumps to the end value and runs OnComplete. The tween on the swatch goes
    // on, because the target is the component and not the object that holds both.
    EXPECT_EQ(tweens.KillTarget(object->transform(), true), 1);
    EXPECT_EQ(object->transform()->localPosition().y, -170.0f);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(move.IsActive());
    const engine::Color before = swatch->color;
    // Without the flag the colour stays where it was after 0.1 s and OnComplete is not called.
    EXPECT_EQ(tweens.KillTarget(swatch), 1);
    Run(1.0f);
    EXPECT_EQ(swatch->color, before);
    EXPECT_FALSE(faded);
}

TEST_F(TweenTest, ADestroyedTargetStopsSilently) {
    int completions = 0;
    tweens.Scale(object->transform(), 3.0f, 0.5f).OnComplete([&] { ++completions; });
    tweens.Fill(swatch, 1.0f, 0.5f).OnComplete([&] { ++completions; });
    Run(0.1f);
    // No world step follows, so the object is only marked as destroyed and the pointers can still
    // be read below.
    GameObject::Destroy(object);
    Run(1.0f); // would write to the object's memory, which still lives until the frame ends
    EXPECT_LT(object->transform()->localScale().x, 3.0f);
    EXPECT_LT(swatch->fillAmount, 1.0f);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, RunsOnInactiveTargetsAndOnlyOnItsOwnClock) {
    object->SetActive(false);
    tweens.Fill(swatch, 1.0f, 0.4f).SetEase(Ease::Linear).SetTime(TweenTime::Fixed);
    Run(1.0f);
    EXPECT_EQ(swatch->fillAmount, 0.0f) << "a fixed-step tween ignores frame time";
    tweens.Advance(TweenTime::Fixed, 0.1f);
    // 0.1 s of 0.4 s is a quarter. The full second on the unscaled clock that follows would have
    // finished the tween if it listened to it.
    EXPECT_NEAR(swatch->fillAmount, 0.25f, 1e-5f);
    tweens.Advance(TweenTime::Unscaled, 1.0f);
    EXPECT_NEAR(swatch->fillAmount, 0.25f, 1e-5f);
}

TEST_F(TweenTest, TheRuntimeDrivesEachClock) {
    TweenSystem* system = TweenSystem::Current();
    ASSERT_NE(system, nullptr);
    // One Swatch per clock on the same object, so that the three fill amounts can be told apart.
    auto* unscaled = object->AddComponent<Swatch>();
    auto* fixed = object->AddComponent<Swatch>();
    system->Fill(swatch, 1.0f, 1.0f).SetEase(Ease::Linear);
    system->Fill(unscaled, 1.0f, 1.0f).SetEase(Ease::Linear).SetTime(TweenTime::Unscaled);
    system->Fill(fixed, 1.0f, 1.0f).SetEase(Ease::Linear).SetTime(TweenTime::Fixed);
    engine::Time::SetTimeScale(0.0f);
    // Five frames of 0.1 s at scale 0: the unscaled clock gets 0.5 s, the other two get nothing.
    world.StepFrames(5, 0.1);
    EXPECT_EQ(swatch->fillAmount, 0.0f);
    EXPECT_NEAR(unscaled->fillAmount, 0.5f, 1e-4f);
    EXPECT_EQ(fixed->fillAmount, 0.0f) << "no physics steps run while the game is paused";
    engine::Time::SetTimeScale(1.0f);
    // The frame of 0.2 s adds 0.2 to each. The fixed tween gets it as ten steps of 0.02, and the
    // unscaled one goes from 0.5 to 0.7.
    world.Step(0.2);
    EXPECT_NEAR(swatch->fillAmount, 0.2f, 1e-4f);
    EXPECT_NEAR(unscaled->fillAmount, 0.7f, 1e-4f);
    EXPECT_NEAR(fixed->fillAmount, 0.2f, 1e-4f);
}

TEST_F(TweenTest, RotationTakesTheShortWayOnEachAxis) {
    object->transform()->SetLocalEulerAngles({0, 0, 180.1f});
    tweens.LocalRotate(object->transform(), {0, 0, 0}, 1.0f).SetEase(Ease::Linear);
    Run(0.5f);
    // From 180.1 up to 360 is 179.9 degrees, shorter than 180.1 back down to 0. Halfway is 180.1 +
    // 89.95 = 270.05; the long way would show 90.05.
    EXPECT_NEAR(object->transform()->localEulerAngles().z, 270.05f, 0.01f) << "on through 360, not back";
    Run(0.5f);
    EXPECT_TRUE(engine::Quaternion::ApproxEqual(object->transform()->localRotation(),
                                                engine::Quaternion::identity()));
}

TEST_F(TweenTest, ShakeStaysWithinItsStrengthAndEndsAtItsOrigin) {
    const Vector3 origin{5, 1, -2};
    object->transform()->SetLocalPosition(origin);
    bool done = false;
    tweens.ShakePosition(object->transform(), 0.1f, Vector3{0.1f, 0.1f, 0.1f}, 7, 90.0f, false, true)
        .SetEase(Ease::InCirc)
        .OnComplete([&] { done = true; });
    bool movedAway = false;
    // Nine steps of 0.01 s reach 0.09 s, just before the end at 0.1 s. The strength limits each
    // axis on its own, so the length of the offset may exceed 0.1.
    for (int i = 0; i < 9; ++i) {
        tweens.Advance(TweenTime::Scaled, 0.01f);
        Vector3 offset = object->transform()->localPosition() - origin;
        EXPECT_LE(std::fabs(offset.x), 0.1f + 1e-5f);
        EXPECT_LE(std::fabs(offset.y), 0.1f + 1e-5f);
        EXPECT_LE(std::fabs(offset.z), 0.1f + 1e-5f);
        // One step away from the origin is enough, as a shake may pass through it at others.
        movedAway = movedAway || offset.magnitude() > 1e-3f;
    }
    EXPECT_TRUE(movedAway);
    // Goes past the end to 0.11 s; the position must then equal the origin exactly, with no offset
    // left.
    tweens.Advance(TweenTime::Scaled, 0.02f);
    EXPECT_TRUE(done);
    EXPECT_EQ(object->transform()->localPosition(), origin);
}

TEST_F(TweenTest, ACompletionThatThrowsIsLoggedAndItsTweenStillEnds) {
    engine::LogCapture log;
    tweens.Fill(swatch, 1.0f, 0.1f).OnComplete([] { throw std::runtime_error("late"); });
    bool second = false;
    // Comes after the tween that throws, so it completes only if the exception doesn't leave the
    // loop over the tweens.
    tweens.Fill(swatch, 1.0f, 0.1f).OnComplete([&] { second = true; });
    Run(0.2f);
    EXPECT_TRUE(log.ContainsPart("late"));
    EXPECT_TRUE(second);
    EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(TweenTest, AGetterOrSetterThatThrowsEndsOnlyItsOwnTween) {
    engine::LogCapture log;
    struct Case {
        const char* name;
        bool throwInGet;
    };
    for (const Case& c : {Case{"getter", true}, Case{"setter", false}}) {
        SCOPED_TRACE(c.name);
        // A local copy for the lambdas to capture by value, so they don't depend on the loop's
        // Case.
        const bool throwInGet = c.throwInGet;
        tweens.To(
            swatch, swatch,
            [throwInGet]() -> float {
                if (throwInGet) {
                    throw std::runtime_error("bad get");
                }
                return 0.0f;
            },
            [throwInGet](float) {
                if (!throwInGet) {
                    throw std::runtime_error("bad set");
                }
            },
            1.0f, 0.1f);
        // Captured by reference, so the tween has to be finished before this iteration ends; the
        // count of 0 below confirms it.
        bool later = false;
        tweens.Fill(swatch, 1.0f, 0.1f).OnComplete([&] { later = true; });
        Run(0.2f);
        EXPECT_TRUE(later) << "the tween after the one that threw still ran";
        EXPECT_EQ(tweens.ActiveCount(), 0u) << "the one that threw was killed";
        // Killed tweens are dropped again: the list does not keep growing.
        tweens.Fill(swatch, 0.0f, 0.1f).SetId("next");
        EXPECT_EQ(tweens.Kill("next"), 1);
        EXPECT_EQ(tweens.ActiveCount(), 0u);
    }
    // The log spans both rounds of the loop, so each message is looked for once at the end.
    EXPECT_TRUE(log.ContainsPart("bad get"));
    EXPECT_TRUE(log.ContainsPart("bad set"));
}

} // namespace
