#include "engine/base/hsv.h"

#include <gtest/gtest.h>

namespace {

TEST(HSVToRGB, TheSixSectorsGreysAndTheWrap) {
    const struct {
        float h, s, v;
        engine::Color rgb;
    } rows[] = {
        {0.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},
        {1.0f / 6.0f, 1.0f, 1.0f, {1.0f, 1.0f, 0.0f}},
        {1.0f / 3.0f, 1.0f, 1.0f, {0.0f, 1.0f, 0.0f}},
        {0.5f, 1.0f, 1.0f, {0.0f, 1.0f, 1.0f}},
        {2.0f / 3.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f}},
        {5.0f / 6.0f, 1.0f, 1.0f, {1.0f, 0.0f, 1.0f}},
        // Between the keys, with less saturation and value.
        {0.25f, 0.5f, 0.8f, {0.6f, 0.8f, 0.4f}},
        {0.95f, 1.0f, 1.0f, {1.0f, 0.0f, 0.3f}},
        // No saturation is a grey of the value; no value is black.
        {0.4f, 0.0f, 0.3f, {0.3f, 0.3f, 0.3f}},
        {0.7f, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        // Hue wraps; saturation and value are clamped.
        {1.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},
        {-0.5f, 1.0f, 1.0f, {0.0f, 1.0f, 1.0f}},
        {1.25f, 2.0f, 5.0f, {0.5f, 1.0f, 0.0f}},
    };
    for (const auto& row : rows) {
        const engine::Color c = engine::HSVToRGB(row.h, row.s, row.v);
        EXPECT_NEAR(c.r, row.rgb.r, 1e-5f) << row.h << " " << row.s << " " << row.v;
        EXPECT_NEAR(c.g, row.rgb.g, 1e-5f) << row.h << " " << row.s << " " << row.v;
        EXPECT_NEAR(c.b, row.rgb.b, 1e-5f) << row.h << " " << row.s << " " << row.v;
        EXPECT_EQ(c.a, 1.0f);
    }
}

} // namespace
