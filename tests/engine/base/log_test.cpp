#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Log, CaptureSeesExactTextsAtEveryLevelAndStopsWhenGone) {
    engine::LogLevel before = engine::Log::MinimumLevel();
    {
        engine::LogCapture capture;
        engine::Log::Verbose("v");
        engine::Log::Error("There are 2 Instances of this");
        EXPECT_TRUE(capture.Contains(engine::LogLevel::Verbose, "v"));
        EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "There are 2 Instances of this"));
        EXPECT_FALSE(capture.Contains(engine::LogLevel::Warning, "There are 2 Instances of this"));
        EXPECT_FALSE(capture.Contains("There are 2 Instances"));
        EXPECT_TRUE(capture.ContainsPart("2 Instances"));
        EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
    }
    EXPECT_EQ(engine::Log::MinimumLevel(), before);
}

TEST(Log, ConcurrentWritersLoseNothing) {
    engine::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                engine::Log::Info("x");
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(capture.Count(engine::LogLevel::Info), 2000u);
}

} // namespace
