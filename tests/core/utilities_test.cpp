/*
 * Checks the colour, ground-plane and error-logging helpers with direct calls, and the screenshot
 * component in a headless world. Each screenshot test sets the platform flags first, then builds
 * the taker with its own temporary folder, since the flags decide whether the component stays
 * alive. Pictures are asked for by key press or by call, and their names come from a counter that
 * skips files already in the folder.
 */
#include "core/screenshot_taker.h"
#include "core/utilities.h"
#include "engine/base/log.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

TEST(ColorMixingTest, MixesChannels) {
    const engine::Color a{0.1f, 0.2f, 0.3f, 0.4f};
    const engine::Color b{0.5f, 0.6f, 0.7f, 0.8f};
    EXPECT_EQ(core::ColorMixing::WithAlpha(a, 0.9f), (engine::Color{0.1f, 0.2f, 0.3f, 0.9f}));
    // The argument order is easy to misread: the alpha comes from the first colour and red, green
    // and blue from the second, hence 0.4 from a beside 0.5, 0.6, 0.7 from b.
    EXPECT_EQ(core::ColorMixing::RgbWithAlphaOf(a, b), (engine::Color{0.5f, 0.6f, 0.7f, 0.4f}));
}

TEST(GroundVectorTest, ToGroundAndClamp) {
    // The second component of the flat vector becomes z, and the height y is set to 0.
    EXPECT_EQ(core::GroundVector::ToGround({2.0f, -3.0f}), (engine::Vector3{2.0f, 0.0f, -3.0f}));
    struct Case {
        engine::Vector3 value, expected;
    };
    const engine::Vector3 lo{0, 0, 0};
    const engine::Vector3 hi{1, 1, 1};
    const Case cases[] = {
        {{5, -5, 0}, {1, 0, 0}},
        {{0.5f, 0.25f, 1}, {0.5f, 0.25f, 1}},
        {{-1, 2, 0.5f}, {0, 1, 0.5f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::GroundVector::Clamp(c.value, lo, hi), c.expected);
    }
}

TEST(ErrorReporterTest, LogsTheMessageThenTheException) {
    engine::LogCapture log;
    const std::runtime_error error("boom");
    core::ErrorReporter::LogError("first");
    // The exception's text becomes a separate entry right after the message. A null pointer adds
    // no second entry, so "third" is followed directly by "fourth".
    core::ErrorReporter::LogError("second", &error);
    core::ErrorReporter::LogError("third", static_cast<const std::exception*>(nullptr));
    core::ErrorReporter::LogError("fourth", std::make_exception_ptr(std::runtime_error("bang")));
    const std::vector<std::string> expected = {"first", "second", "boom", "third", "fourth", "bang"};
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), expected);
}

class ScreenshotTakerTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Platform::Reset();
        // The random suffix keeps runs that happen at the same time out of each other's folder.
        // The folder is only named here; creating it is left to the component.
        dir_ = fs::temp_directory_path() / ("core_shots_" + std::to_string(std::random_device{}()));
    }
    void TearDown() override {
        engine::Platform::Reset();
        // With an error_code, remove_all reports failure through it instead of throwing out of the
        // teardown. A folder that was never created is not an error.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Built inside a scope so the folder is set before the component wakes.
    engine::Handle<core::ScreenshotTaker> MakeTaker() {
        // Declared outside the block because the handle is made after the scope has closed and the
        // component has woken.
        core::ScreenshotTaker* taker = nullptr;
        {
            engine::BuildScope scope;
            taker = engine::GameObject::Create("Shots")->AddComponent<core::ScreenshotTaker>();
            taker->screenshotsFolder = dir_;
            taker->scaleFactor = 1;
        }
        return taker;
    }

    fs::path dir_;
};

TEST_F(ScreenshotTakerTest, TakesTheFirstFreeNumberAfterTheCounter) {
    engine::Platform::SetDebugBuild(true);
    auto taker = MakeTaker();
    ASSERT_TRUE(taker);
    ASSERT_TRUE(fs::is_directory(dir_));
    // Numbers 1 and 2 are taken, so the taker has to pass over both, and the counter ends at 3,
    // the number it really used.
    std::ofstream(dir_ / "Screenshot.1.png") << "x";
    std::ofstream(dir_ / "Screenshot.2.png") << "x";

    int before = 0;
    taker->actionBeforeScreenshot.AddListener([&] { ++before; });
    engine::Input::InjectKey(engine::Key::E, true);
    world.Step();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(taker->counter, 3);
    const fs::path shot = dir_ / "Screenshot.3.png";
    ASSERT_TRUE(fs::exists(shot));
    std::ifstream in(shot, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file starts with a byte that is not a letter, followed by the letters PNG, so the
    // comparison begins at index 1.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");

    engine::Input::InjectKey(engine::Key::E, false);
    world.Step();
    EXPECT_EQ(taker->counter, 3); // no key press, no picture
    EXPECT_EQ(taker->NextScreenshotPath(), dir_ / "Screenshot.4.png");
}

TEST_F(ScreenshotTakerTest, TheEndOfFrameWriterAlsoWritesTheFile) {
    engine::Platform::SetEditor(true);
    engine::Platform::SetDebugBuild(false);
    auto taker = MakeTaker();
    ASSERT_TRUE(taker);
    taker->captureWithWriter = true;
    // The call returns the path at once, but the file is only looked for after the step, because
    // this mode writes at the end of the frame.
    const auto path = taker->TakeScreenshot();
    EXPECT_EQ(path, dir_ / "Screenshot.1.png");
    world.Step();
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(ScreenshotTakerTest, RemovesItselfOutsideEditorAndDebugBuilds) {
    engine::Platform::SetEditor(false);
    engine::Platform::SetDebugBuild(false);
    auto taker = MakeTaker();
    world.Step();
    // The handle shows that the component has destroyed itself. The missing folder shows that it
    // did so without touching the disk.
    EXPECT_FALSE(taker);
    EXPECT_FALSE(fs::exists(dir_));
}

} // namespace
