#include "voice/capture.h"

#include "engine/base/log.h"

#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using voice::CaptureRing;
using voice::Frame;
using voice::FrameCutter;
using voice::kFrameSamples;

// Distinct samples within full scale (exact in float), so any lost or repeated one shows.
constexpr float kStep = 1.0f / 262144.0f;
std::vector<float> Ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<float>(i) * kStep;
    }
    return v;
}

// The device delivers in whatever sizes it likes; the main thread reads after every chunk, so
// nothing overflows and every sample comes out, in order, in whole frames.
TEST(FrameCutter, WholeFramesWhateverTheChunkSizes) {
    struct Case {
        const char* name;
        std::vector<std::size_t> chunks; // repeated until the input is used up
    };
    const std::vector<Case> cases = {
        {"one sample at a time", {1}}, {"odd small chunks", {7, 13, 1}}, {"exact frames", {960}},
        {"a frame and one", {961}},    {"more than a frame", {1500, 2}}, {"device-sized", {512, 1024, 480}},
    };
    const std::vector<float> input = Ramp(kFrameSamples * 20 + 123);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRing ring;
        FrameCutter cutter(ring);
        std::vector<float> out;
        std::size_t at = 0;
        for (std::size_t k = 0; at < input.size(); ++k) {
            const std::size_t n = std::min(c.chunks[k % c.chunks.size()], input.size() - at);
            ring.Write(input.data() + at, n);
            at += n;
            Frame f;
            while (cutter.Next(f)) {
                out.insert(out.end(), f.begin(), f.end());
            }
        }
        ASSERT_EQ(out.size(), kFrameSamples * 20);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin()));
        EXPECT_EQ(ring.size(), 0u);
    }
}

TEST(FrameCutter, RandomChunksLoseNoSample) {
    std::mt19937 random(25);
    std::uniform_int_distribution<std::size_t> size(1, 3000);
    const std::vector<float> input = Ramp(kFrameSamples * 200);
    CaptureRing ring;
    FrameCutter cutter(ring);
    std::vector<float> out;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t n = std::min(size(random), input.size() - at);
        ring.Write(input.data() + at, n);
        at += n;
        Frame f;
        while (cutter.Next(f)) {
            out.insert(out.end(), f.begin(), f.end());
        }
    }
    EXPECT_EQ(out, input);
}

TEST(FrameCutter, NonFiniteAndOverloudSamplesAreTamed) {
    CaptureRing ring;
    FrameCutter cutter(ring);
    std::vector<float> input(kFrameSamples, 0.25f);
    input[0] = std::numeric_limits<float>::quiet_NaN();
    input[1] = std::numeric_limits<float>::infinity();
    input[2] = 3.0f;
    input[3] = -3.0f;
    ring.Write(input.data(), input.size());
    Frame f;
    ASSERT_TRUE(cutter.Next(f));
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(f[3], -1.0f);
    EXPECT_EQ(f[4], 0.25f);
}

TEST(CaptureRing, OverflowKeepsTheNewestAndLogsOncePerEpisode) {
    engine::LogCapture log;
    CaptureRing ring(2000);
    FrameCutter cutter(ring);
    const std::vector<float> input = Ramp(5000);
    // Written in pieces with nobody reading: the last 2000 samples survive.
    for (std::size_t at = 0; at < input.size(); at += 700) {
        ring.Write(input.data() + at, std::min<std::size_t>(700, input.size() - at));
    }
    ASSERT_EQ(ring.size(), 2000u);
    Frame f;
    ASSERT_TRUE(cutter.Next(f));
    EXPECT_EQ(f[0], 3000.0f * kStep);
    EXPECT_EQ(f[kFrameSamples - 1], (3000.0f + kFrameSamples - 1) * kStep);
    // One piece larger than the whole ring keeps its own newest samples.
    ring.Write(input.data(), input.size());
    ASSERT_TRUE(cutter.Next(f));
    EXPECT_EQ(f[0], 3000.0f * kStep);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u) << "still the same episode: the ring never emptied";
    // Caught up, then a new overflow: a second line.
    while (cutter.Next(f)) {
    }
    ring.Write(input.data(), input.size());
    cutter.Next(f);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
}

} // namespace
