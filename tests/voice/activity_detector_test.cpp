/*
 * Feeds frames one at a time to a voice detector and checks its answers, which depend on the
 * frames before, so the order of the calls is part of what is tested and every level case starts
 * with a fresh detector.
 */
#include "voice/activity_detector.h"

#include "tone.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using voice::ActivityDetector;
using voice::Frame;

TEST(ActivityDetector, SpeechTurnsOnAndTheHangoverBridgesPauses) {
    const std::vector<float> tone = voice_test::Tone(0.2);
    const Frame loud = voice_test::FrameAt(tone, 0);
    const Frame quiet{};
    ActivityDetector detector(-45.0f, 3);
    EXPECT_FALSE(detector.Process(quiet));
    EXPECT_TRUE(detector.Process(loud));
    // Three quiet frames of hang-over, off on the fourth.
    EXPECT_TRUE(detector.Process(quiet));
    EXPECT_TRUE(detector.Process(quiet));
    EXPECT_TRUE(detector.Process(quiet));
    EXPECT_FALSE(detector.Process(quiet));
    // A word within the hang-over restarts it.
    EXPECT_TRUE(detector.Process(loud));
    EXPECT_TRUE(detector.Process(quiet));
    EXPECT_TRUE(detector.Process(quiet));
    // Only two of the three hang-over frames are used up here, so without the restart the second
    // quiet frame after this one would already be off.
    EXPECT_TRUE(detector.Process(loud));
    EXPECT_TRUE(detector.Process(quiet));
    EXPECT_TRUE(detector.Process(quiet));
    EXPECT_TRUE(detector.Process(quiet));
    EXPECT_FALSE(detector.Process(quiet));
}

TEST(ActivityDetector, ThresholdAndBadSamples) {
    struct Case {
        const char* name;
        float amplitude;
        bool active;
    };
    // A sine's RMS is its amplitude / sqrt(2): -45 dBFS is an amplitude of about 0.0079.
    const std::vector<Case> cases = {
        {"room noise", 0.002f, false}, {"soft speech", 0.02f, true}, {"loud", 0.9f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityDetector detector;
        // At 300 Hz the 20 ms frame holds six whole cycles, so the RMS rule is exact: 0.002 gives
        // about -57 dBFS and 0.02 about -37 dBFS.
        EXPECT_EQ(detector.Process(voice_test::FrameAt(voice_test::Tone(0.02, 300.0, c.amplitude), 0)),
                  c.active);
    }
    Frame broken{};
    broken.fill(std::numeric_limits<float>::quiet_NaN());
    broken[1] = std::numeric_limits<float>::infinity();
    ActivityDetector detector;
    EXPECT_FALSE(detector.Process(broken));
}

} // namespace
