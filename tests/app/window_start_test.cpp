/*
 * Checks when the client opens a window and which size and mode that window gets. One test calls
 * app::ChooseBackend under different display variables; the others start the client several times
 * on one preferences folder, so that what an earlier start stored meets the options of a later
 * one. The engine runs on a manual clock, and results are read both from SDL's window and from
 * engine::Screen.
 */
#include "app/backend_choice.h"
#include "app/client.h"
#include "app/options.h"
#include "core/settings_manager.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "engine/platform/screen.h"
#include "engine/platform/time.h"
#include "engine/sdl/sdl_backend.h"
#include "tests/sdl/x_server.h"
#include "tests/support/headless_world.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Sets (or with null clears) an environment variable until the end of the scope.
class ScopedEnv {
public:
    // A null value clears the variable, while an empty string sets it to empty; the display cases
    // need both. The old value is copied into a string because the pointer from getenv may not
    // outlive the setenv below.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // An empty old_ means the variable did not exist, so it is removed again instead of being set
    // to an empty string.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

class WindowStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdl_test::XServer& x = sdl_test::XServer::Shared();
        if (!x.available()) {
            GTEST_SKIP() << "No X server for the window tests: " << x.reason();
        }
        display_ = std::getenv("DISPLAY");
        // The test's name is part of the folder's name, so the tests of this class don't read each
        // other's stored settings. Clearing the folder makes the first Start of a test a true
        // first start.
        prefsDir_ = test_support::PrivateTempPath(
            "window_start_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(prefsDir_);
    }
    // The client stops before its store is replaced and its folder deleted, so that nothing
    // running still uses them.
    void TearDown() override {
        Stop();
        engine::Preferences::SetStore(std::make_shared<engine::PreferencesStore>());
        std::filesystem::remove_all(prefsDir_);
    }

    // A refused line records a failure and yields default options, so the caller carries on and
    // its own checks report as well.
    static app::Options Parse(const Args& args) {
        std::string error;
        auto options = app::ParseOptions(args, error);
        EXPECT_TRUE(options) << error;
        return options.value_or(app::Options{});
    }

    // Starts the client as `prison_client <args>` would, on this test's own preferences folder, and
    // runs frames until the stored settings have been applied to the screen.
    engine::SdlBackend* Start(const Args& extra) {
        // Ends the previous client but leaves its preferences folder, which is what lets a second
        // Start see the stored settings. The window pointer from an earlier Start must not be used
        // after this.
        Stop();
        Args args{"--data", test_support::DataDir(), "--prefs", prefsDir_.string(), "--server", "127.0.0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        engine::RuntimeOptions runtimeOptions;
        clock_ = std::make_shared<engine::ManualClock>(100.0);
        runtimeOptions.clock = clock_;
        runtime_ = app::StartClient(Parse(args), runtimeOptions);
        // Null when the client came up without an SDL window. The runtime owns the backend, so the
        // pointer is good until the next Start or Stop.
        auto* window = dynamic_cast<engine::SdlBackend*>(&runtime_->backend());
        // Gives up after 300 frames, which is 5 seconds on the manual clock, so a client whose
        // settings don't appear fails the check below instead of hanging.
        for (int frame = 0; frame < 300 && core::SettingsManager::Instance() == nullptr; ++frame) {
            Step();
        }
        EXPECT_NE(core::SettingsManager::Instance(), nullptr) << "the client's settings never started";
        // The settings object exists by now, but its values still have to reach the screen, hence
        // two more frames.
        Step();
        Step();
        return window;
    }
    void Step() {
        clock_->Advance(1.0 / 60.0);
        runtime_->Step();
        SDL_Delay(1);
    }
    // May be called with nothing running: Start calls it before the first client exists, and
    // TearDown calls it after a skip.
    void Stop() {
        if (runtime_) {
            runtime_->Shutdown();
            runtime_.reset();
        }
    }

    static std::pair<int, int> Size(engine::SdlBackend* window) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window->window(), &w, &h);
        return {w, h};
    }
    // SDL's desktop full-screen flag is made of two bits, one of them the plain full-screen flag.
    // Callers therefore compare with the whole value, as a nonzero result alone could also mean
    // the other full-screen mode.
    static Uint32 FullScreenFlags(engine::SdlBackend* window) {
        return SDL_GetWindowFlags(window->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    const char* display_ = nullptr;
    std::filesystem::path prefsDir_;
    // As a member it takes effect before SetUp runs, and so before SDL starts. It is declared
    // ahead of runtime_, so it is destroyed later and the variable outlasts the client.
    ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
    std::shared_ptr<engine::ManualClock> clock_;
    std::unique_ptr<engine::Runtime> runtime_;
};

TEST_F(WindowStartTest, AWindowOnlyWhereADisplayServesAndHeadlessWasNotAsked) {
    struct Case {
        const char* what;
        const char* display;
        const char* wayland;
        Args args;
        bool window;
        const char* log; // the line that says why there is no window, if any
    };
    // Copied because the loop below changes DISPLAY, and display_ points into the environment. The
    // cases keep pointers into this string, so it must outlive them.
    const std::string served = display_;
    const Case cases[] = {
        {"a display", served.c_str(), nullptr, {}, true, nullptr},
        {"a display and --headless", served.c_str(), nullptr, {"--headless"}, false, nullptr},
        {"no display named", nullptr, nullptr, {}, false, "No display, running headless"},
        {"empty display names", "", "", {}, false, "No display, running headless"},
        {"an X display nobody serves", ":987", nullptr, {}, false, "No display, running headless"},
        {"a Wayland name nobody serves",
         nullptr,
         "window-start-test-none",
         {},
         false,
         "No display, running headless"},
        {"no display and --headless", nullptr, nullptr, {"--headless"}, false, nullptr},
    };
    for (const Case& c : cases) {
        // Both variables are set for one case and restored at the end of its turn. The backend is
        // declared after them and so is destroyed first, while its own display is still named.
        ScopedEnv x("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        engine::LogCapture logs;
        const std::shared_ptr<engine::Backend> backend = app::ChooseBackend(Parse(c.args));
        auto* window = dynamic_cast<engine::SdlBackend*>(backend.get());
        // The two checks together say that a backend, when there is one, is an SDL window. Running
        // headless is expressed as a null backend, not as another kind.
        EXPECT_EQ(window != nullptr, c.window) << c.what;
        EXPECT_EQ(backend != nullptr, c.window) << c.what << ": no window runs the headless default";
        if (window != nullptr) {
            EXPECT_EQ(Size(window), (std::pair{1280, 720})) << c.what;
            EXPECT_EQ(FullScreenFlags(window), 0u) << c.what;
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, c.log)) << c.what;
        } else {
            // Being asked to run headless, or getting a window, is no surprise and must leave no
            // such message in the log.
            EXPECT_FALSE(logs.ContainsPart("running headless")) << c.what;
        }
    }
}

TEST_F(WindowStartTest, WindowSizeAppliesAtTheFirstStartThenTheStoredSettingsRule) {
    engine::SdlBackend* window = Start({"--window", "800x600"});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Size(window), (std::pair{800, 600}));
    EXPECT_EQ(FullScreenFlags(window), 0u);
    EXPECT_EQ(engine::Screen::width(), 800);
    EXPECT_EQ(engine::Screen::height(), 600);

    // No size is given here, so 800x600 can only come from the folder; the options' default would
    // be 1280x720.
    window = Start({});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Size(window), (std::pair{800, 600})) << "the stored size, not the default";
    EXPECT_EQ(FullScreenFlags(window), 0u);

    // The engine's own width is checked too, so that the ignored option does not leave the screen
    // and the window disagreeing.
    window = Start({"--window", "1024x768"});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Size(window), (std::pair{800, 600})) << "only a first start takes --window";
    EXPECT_EQ(engine::Screen::width(), 800);
}

TEST_F(WindowStartTest, FullScreenAppliesAtTheFirstStartThenTheStoredSettingsRule) {
    engine::SdlBackend* window = Start({"--fullscreen"});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FullScreenFlags(window), static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_EQ(engine::Screen::fullScreenMode(), engine::FullScreenMode::FullScreenWindow);
    EXPECT_EQ(engine::Screen::width(), 1280) << "the X server's whole screen";
    EXPECT_EQ(engine::Screen::height(), 720);

    // Asks for a plain window by size, with no --fullscreen, so the full-screen mode seen here has
    // to come from the first start's stored settings.
    window = Start({"--window", "800x600"});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FullScreenFlags(window), static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP))
        << "the stored full-screen mode, not the options' window";
    EXPECT_EQ(engine::Screen::fullScreenMode(), engine::FullScreenMode::FullScreenWindow);
}

} // namespace
