/*
 * Checks how a keyed curve is evaluated and which JSON it refuses. Curves are built from JSON or
 * directly from keys and then sampled inside, at and beyond their keys; bad input has to throw
 * with an exact message.
 */
#include "engine/tween/curve.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using engine::AnimationCurve;

TEST(AnimationCurveTest, HermiteSegmentsBetweenKeysAndHeldEnds) {
    // A fast start that slows to a stop: the strip's kind of curve.
    const auto curve = AnimationCurve::FromJson(
        R"({"keys": [{"time": 1, "value": 1, "inTangent": 0}, {"time": 0, "value": 0, "outTangent": 3}]})");
    ASSERT_EQ(curve.keys().size(), 2u);
    EXPECT_EQ(curve.keys()[0].time, 0.0f); // sorted
    EXPECT_FLOAT_EQ(curve.Evaluate(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(2.0f), 1.0f);
    // h00*0 + h10*3 + h01*1 at s = 0.5: 0.125*3 + 0.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.875f);

    // Linear tangents give a straight line; no keys give 0; equal times take the later key.
    const AnimationCurve line({{0, 0, 1, 1}, {2, 2, 1, 1}});
    // The segment is 2 long, so s = 0.25 and the tangents are scaled by 2: 0.140625*2 + 0.15625*2
    // - 0.046875*2 = 0.5.
    EXPECT_FLOAT_EQ(line.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(AnimationCurve().Evaluate(0.3f), 0.0f);
    // Two keys share time 0.5. At 0.75 the value comes from the later one, so the segment runs
    // flat from 1 to 1.
    const AnimationCurve step({{0, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}});
    EXPECT_FLOAT_EQ(step.Evaluate(0.75f), 1.0f);
}

TEST(AnimationCurveTest, BadDataIsRefusedByName) {
    // Each pair is a text and its full error message. 1e300 is a valid JSON number but too large
    // for a float.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "a curve needs a keys array"},
        {R"({"keys": 3})", "a curve needs a keys array"},
        {R"({"keys": [{"value": 1}]})", "a curve key needs time"},
        {R"({"keys": [{"time": 0, "value": "1"}]})", "invalid curve value: \"1\""},
        {R"({"keys": [{"time": 0, "value": 1e300}]})", "invalid curve value: 1e+300"},
        {R"({"keys": [1]})", "invalid curve key: 1"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        try {
            AnimationCurve::FromJson(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Other exception types aren't caught here and fail the test as well.
            EXPECT_STREQ(e.what(), error);
        }
    }
}

} // namespace
