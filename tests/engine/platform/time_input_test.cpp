/*
 * Steps a headless world by chosen frame lengths to check the clock and the input state, then
 * checks rotation math that needs no world. Time and Input are read through static calls, so the
 * time and input tests first build a local HeadlessWorld. Order matters in both: a test sets a
 * scale or injects events, a step applies them, and the reads that follow see the state of that
 * frame.
 */
#include "engine/input/input.h"
#include "engine/platform/time.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

namespace {

struct FixedCounter : engine::Component {
    int fixed = 0;
    float fixedDelta = 0.0f;
    void FixedUpdate() override {
        ++fixed;
        // Inside a fixed update deltaTime() reports the fixed step, while after the frame it
        // reports the frame's own delta. The test expects 0.02 here and 0.1 once Step() returns.
        fixedDelta = engine::Time::deltaTime();
    }
};

TEST(TimeTest, FixedStepsCatchUpWithinABoundAndFollowTheTimeScale) {
    test_support::HeadlessWorld world;
    auto* counter = engine::GameObject::Create("C")->AddComponent<FixedCounter>();
    // A frame of 0.1 s holds five fixed steps of 0.02 s.
    world.Step(0.1);
    EXPECT_EQ(counter->fixed, 5);
    EXPECT_FLOAT_EQ(counter->fixedDelta, 0.02f);
    EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.1f);

    counter->fixed = 0;
    world.Step(10.0); // a stall: the scaled delta is capped, and so is the catch-up
    // Without a cap, 10 s at 0.02 s a step would be 500 fixed updates. 17 is an upper bound, not
    // an exact count.
    EXPECT_LE(counter->fixed, 17);
    EXPECT_NEAR(engine::Time::deltaTime(), engine::Time::maximumDeltaTime(), 1e-6);
    EXPECT_NEAR(engine::Time::unscaledDeltaTime(), 10.0, 1e-6);

    engine::Time::SetTimeScale(0.0f);
    counter->fixed = 0;
    // At scale 0 the scaled clock has to stand still exactly, hence the equality check below,
    // while real time gains 5 * 0.1 = 0.5 s.
    const float before = engine::Time::time();
    const float realBefore = engine::Time::realtimeSinceStartup();
    world.StepFrames(5, 0.1);
    EXPECT_EQ(counter->fixed, 0);
    EXPECT_EQ(engine::Time::time(), before);
    EXPECT_NEAR(engine::Time::realtimeSinceStartup() - realBefore, 0.5f, 1e-4);
    // One step, the stalled step and five paused ones: 1 + 1 + 5 = 7. Paused frames count too.
    EXPECT_EQ(engine::Time::frameCount(), 7);

    const auto now = engine::Time::Now();
    // Now() follows the world's wall clock, so the hour shows at once, without a step.
    world.wallClock().Advance(std::chrono::hours(1));
    EXPECT_EQ(engine::Time::Now() - now, std::chrono::hours(1));
}

TEST(InputTest, KeyDownLastsOneFrameEvenForATapBetweenFrames) {
    test_support::HeadlessWorld world;
    engine::Input::InjectKey(engine::Key::W, true);
    EXPECT_FALSE(engine::Input::GetKey(engine::Key::W)) << "events apply when the next frame begins";
    world.Step();
    EXPECT_TRUE(engine::Input::GetKey(engine::Key::W));
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::Key::W));
    EXPECT_TRUE(engine::Input::AnyKeyDown());
    world.Step();
    EXPECT_TRUE(engine::Input::GetKey(engine::Key::W));
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::Key::W));

    // The release of W and a full tap of Space fall into one frame. Space must then report a key
    // down although it is no longer held, or quick taps would be lost.
    engine::Input::InjectKey(engine::Key::W, false);
    engine::Input::InjectKey(engine::Key::Space, true);
    engine::Input::InjectKey(engine::Key::Space, false);
    engine::Input::InjectPointerPosition({100, 50});
    world.Step();
    EXPECT_TRUE(engine::Input::GetKeyUp(engine::Key::W));
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::Key::Space));
    EXPECT_FALSE(engine::Input::GetKey(engine::Key::Space));
    EXPECT_EQ(engine::Input::pointerDelta(), (engine::Vector2{100, 50}));
    engine::Input::InjectPointerPosition({110, 50});
    world.Step();
    EXPECT_EQ(engine::Input::pointerPosition(), (engine::Vector2{110, 50}));
    // The delta is measured against the previous frame's position: 110 - 100 = 10 in x, none in y.
    EXPECT_EQ(engine::Input::pointerDelta(), (engine::Vector2{10, 0}));
    EXPECT_FALSE(engine::Input::AnyKeyDown());
}

TEST(MathTest, EulerRoundTripsAndRotatesLeftHanded) {
    const engine::Vector3 cases[] = {{0, 90, 0}, {30, 45, 10}, {350, 180, 270}, {0, 0, 0}};
    for (engine::Vector3 e : cases) {
        // The rotations are compared, not the angles, because different Euler triples can describe
        // the same rotation.
        engine::Quaternion q = engine::Quaternion::Euler(e);
        EXPECT_TRUE(engine::Quaternion::ApproxEqual(engine::Quaternion::Euler(q.eulerAngles()), q))
            << e.x << "," << e.y << "," << e.z;
    }
    // A 90 degree yaw turns forward (+z) to right (+x).
    EXPECT_TRUE(engine::Vector3::ApproxEqual(engine::Quaternion::Euler(0, 90, 0) * engine::Vector3::forward(),
                                             engine::Vector3::right(), 1e-5f));
    // (1, 0, 1) lies midway between +z and +x, so the yaw is 45 degrees. The vector isn't of unit
    // length.
    engine::Quaternion look = engine::Quaternion::LookRotation({1, 0, 1});
    EXPECT_NEAR(look.eulerAngles().y, 45.0f, 1e-3f);
}

} // namespace
