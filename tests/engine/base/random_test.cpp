#include "engine/base/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Golden draws computed by an independent implementation of the shared seeding and step.
struct GoldenCase {
    std::uint32_t seed;
    std::vector<std::uint32_t> draws;
};

TEST(XorShift128, GoldenDraws) {
    const std::vector<GoldenCase> cases = {
        {0u, {1900725526u, 1900725046u, 559298752u, 107093222u, 556206921u}},
        {1u, {3690984874u, 2346916618u, 2899782266u, 2285563962u, 2890667570u}},
        {12345u, {692788716u, 3673367756u, 558115199u, 1391799970u, 589364589u}},
        {0xFFFFFFFFu, {110471304u, 1451848272u, 305508131u, 3111582328u, 302830646u}},
    };
    for (const auto& c : cases) {
        engine::XorShift128 g(c.seed);
        for (auto expected : c.draws) {
            EXPECT_EQ(g.Next(), expected) << "seed " << c.seed;
        }
    }
}

TEST(XorShift128, RangesAndValues) {
    engine::XorShift128 g(42);
    for (int expected : {14, 5, 8, 6, 5}) {
        EXPECT_EQ(g.RangeInt(3, 17), expected);
    }
    engine::XorShift128 v(42);
    EXPECT_FLOAT_EQ(v.Value(), 0.0008577109405649829f);
    EXPECT_FLOAT_EQ(v.Value(), 0.41775446149760026f);
    EXPECT_FLOAT_EQ(v.RangeFloat(10.0f, 20.0f), 10.0f + 10.0f * 0.6763434024266485f);
}

TEST(XorShift128, EmptyRangeStillConsumesADraw) {
    engine::XorShift128 a(7), b(7);
    EXPECT_EQ(a.RangeInt(5, 5), 5);
    EXPECT_EQ(a.RangeInt(9, 2), 9);
    b.Next();
    b.Next();
    EXPECT_EQ(a.Next(), b.Next());
}

} // namespace
