// The main menu in a real window under the suite's private Xvfb, at the smallest and the largest
// size it is made for: every label inside the window, the play button's tint and the browser's red
// count in the window's pixels, and a resolution chosen in the settings resizing the window.
#include "core/local_save_storage.h"
#include "core/settings_manager.h"
#include "engine/assets/preferences.h"
#include "engine/assets/resources.h"
#include "engine/platform/screen.h"
#include "engine/runtime.h"
#include "engine/scene/scene_manager.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/sdl/x_server.h"
#include "tests/support/client_global.h"
#include "tests/support/headless_world.h"
#include "tests/support/menu_script.h"
#include "tests/support/test_game_server.h"
#include "ui/game_browser.h"
#include "ui/main_menu_manager.h"
#include "ui/menu_widgets.h"
#include "ui/settings_windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Runs a real client runtime against an in-process game server, once for each window size given as
// the test parameter. Two clocks are in play: the menu sees the manual clock, which moves 1/60 s
// per Step, while waits are limited by real time because the server and the X server answer in
// real time.
class MenuWindowTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    // A skip or a failed assertion here leaves the fixture half built. GoogleTest then leaves out
    // the test body but still calls TearDown, which is why that one checks runtime before using
    // it.
    void SetUp() override {
        if (!sdl_test::XServer::Shared().available()) {
            GTEST_SKIP() << "No X server for the window tests: " << sdl_test::XServer::Shared().reason();
        }
        // Has to be set before the backend is created, since SDL picks its audio driver from the
        // environment when audio starts.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::tie(width, height) = GetParam();
        // The preferences store is shared by the whole process, so a fresh one keeps the settings
        // saved at one window size from reaching the next test.
        engine::Preferences::SetStore(std::make_shared<engine::PreferencesStore>());
        engine::Resources::SetDataDirectory(test_support::DataDir());
        engine::SdlWindowOptions window;
        window.width = width;
        window.height = height;
        window.noAudio = true;
        engine::RuntimeOptions options;
        options.screenWidth = width;
        options.screenHeight = height;
        clock = std::make_shared<engine::ManualClock>(10.0);
        options.clock = clock;
        // The fixture keeps its own share of the backend besides the one it gives the runtime,
        // because the tests capture frames and ask for the SDL window directly.
        backend = engine::SdlBackend::Create(window);
        ASSERT_NE(backend, nullptr);
        options.backend = backend;
        runtime = std::make_unique<engine::Runtime>(std::move(options));
        engine::SceneManager::SetOperationFrames(1);
        // The server starts before MakeClientGlobal, which needs its port, and the scene is
        // registered before it is loaded by name.
        server.Start();
        core::LocalSaveStorage::SaveLastLoginDetails();
        core::LocalSaveStorage::ConsumeOneTimeFlag();
        test_support::MakeClientGlobal(server.Port());
        ui::RegisterMainMenuScene();
        engine::SceneManager::LoadSceneAsync("MainMenu", false);
        // The scene loads over several frames, so the panel may not exist yet: null means keep
        // stepping. A hidden panel is the sign that the menu can be used.
        ASSERT_TRUE(StepUntil([] {
            auto* panel = ui::ConnectionToServerPanel::Instance();
            return panel != nullptr && !panel->IsShown();
        }));
        // The stored settings keep the window's own size and a window.
        core::SettingsData settings = core::SettingsManager::Instance()->GetSettings();
        settings.resolutionWidth = width;
        settings.resolutionHeight = height;
        settings.fullscreenMode = static_cast<int>(engine::FullScreenMode::Windowed);
        core::SettingsManager::Instance()->SetNewSettings(settings);
        menu = ui::MainMenuManager::Instance();
        menu->playerNameInputField->SetText("Tess Wren");
        StepFrames(5);
    }
    // The runtime shuts down first, while its window and the server still exist. Dropping the
    // fixture's share of the backend before the runtime is gone would not free the window, as the
    // options passed to the runtime hold another.
    void TearDown() override {
        if (runtime) {
            runtime->Shutdown();
        }
        runtime.reset();
        backend.reset();
        server.Stop();
        engine::Preferences::SetStore(std::make_shared<engine::PreferencesStore>());
    }
    void Step() {
        clock->Advance(1.0 / 60.0);
        runtime->Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void StepFrames(int n) {
        for (int i = 0; i < n; ++i) {
            Step();
        }
    }
    // The condition is tested before the first step, so one that already holds costs no frame. A
    // timeout returns false and records no failure itself, so callers wrap the call in
    // ASSERT_TRUE.
    bool StepUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Step();
        }
        return true;
    }
    // The window's pixel at (x, y) from the bottom-left corner, as the last frame drew it.
    std::array<int, 3> Pixel(const std::vector<std::uint8_t>& rgba, int x, int y) const {
        // The captured rows run from the top down while y counts up, hence the flip. At 800x600,
        // pixel (12, 0) lies in row 599 and starts at byte (599 * 800 + 12) * 4 = 1916848. x and y
        // must lie inside the window.
        const std::size_t at = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2]};
    }
    // Returns four bytes per pixel, the layout Pixel indexes. Step some frames after changing the
    // menu and before calling this, or the picture still shows the old state.
    std::vector<std::uint8_t> Capture() {
        std::vector<std::uint8_t> rgba;
        EXPECT_TRUE(backend->CaptureFrame(width, height, rgba));
        return rgba;
    }
    int width = 0;
    int height = 0;
    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<engine::SdlBackend> backend;
    std::unique_ptr<engine::Runtime> runtime;
    test_support::TestGameServer server;
    // Borrowed from the running scene and set at the end of SetUp; the fixture does not delete it.
    ui::MainMenuManager* menu = nullptr;
};

// Every label that is drawn stands inside the window.
void ExpectTextsInside(engine::GameObject* canvas, int width, int height) {
    int checked = 0;
    for (auto* localized : canvas->GetComponentsInChildren<ui::LocalizedText>()) {
        const engine::Rect r = engine::RectOf(localized->gameObject())->worldRect();
        SCOPED_TRACE(localized->term);
        // Half a pixel of slack absorbs fractional layout positions: at width 800 a right edge of
        // 800.5 still passes and 801 fails.
        EXPECT_GE(r.x, -0.5f);
        EXPECT_GE(r.y, -0.5f);
        EXPECT_LE(r.x + r.width, width + 0.5f);
        EXPECT_LE(r.y + r.height, height + 0.5f);
        ++checked;
    }
    // Without this count a canvas with no labels would pass, as the loop would check nothing.
    EXPECT_GT(checked, 5);
}

TEST_P(MenuWindowTest, TheMainMenuBrowserAndSettingsFitTheWindowAndDrawTheirColours) {
    engine::GameObject* canvas = menu->gameObject()->FindChild("MenuCanvas");
    ExpectTextsInside(canvas, width, height);
    // The play button's green, beside its label.
    engine::GameObject* play = canvas->FindChild("Main/MainButtons/PlayButton");
    const engine::Rect playRect = engine::RectOf(play)->worldRect();
    auto rgba = Capture();
    const auto green =
        Pixel(rgba, static_cast<int>(playRect.x + 12), static_cast<int>(playRect.y + playRect.height / 2));
    // The style's colour parts are fractions of 1, so they are scaled to bytes; each channel may
    // be off by 30.
    EXPECT_NEAR(green[0], static_cast<int>(ui::MenuStyle::PlayColor.r * 255), 30);
    EXPECT_NEAR(green[1], static_cast<int>(ui::MenuStyle::PlayColor.g * 255), 30);
    EXPECT_NEAR(green[2], static_cast<int>(ui::MenuStyle::PlayColor.b * 255), 30);

    ui::MainMenuNavigation::Instance()->OpenWindow(ui::MainMenuWindow::FindAGame);
    ui::GameBrowserManager::Instance()->RequestGameBrowserData();
    // The rows come with the server's answer, some frames after the request. The three frames that
    // follow let the new rows be laid out and drawn before the capture.
    ASSERT_TRUE(StepUntil([] { return ui::GameBrowserManager::Instance()->Rows().size() == 13; }));
    StepFrames(3);
    ExpectTextsInside(canvas, width, height);
    rgba = Capture();
    // Holds rgba by reference and so reads the second capture, taken just above. A missing row
    // gives -1 instead of 0, so the checks for zero red pixels below also prove that their rows
    // were found.
    const auto redPixels = [&](std::int32_t gameId) {
        for (auto* row : ui::GameBrowserManager::Instance()->Rows()) {
            if (row->gameId() != gameId) {
                continue;
            }
            const engine::Rect r = engine::RectOf(row->playerCountText->gameObject())->worldRect();
            int red = 0;
            for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
                for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
                    const auto p = Pixel(rgba, x, y);
                    // Red must be strong and the other two weak: (200, 40, 40) counts, while white
                    // text at (255, 255, 255) does not.
                    red += p[0] > 180 && p[1] < 80 && p[2] < 80 ? 1 : 0;
                }
            }
            return red;
        }
        return -1;
    };
    EXPECT_GT(redPixels(test_support::MenuScript::kFullLobby), 10);
    EXPECT_EQ(redPixels(test_support::MenuScript::kFullRunning), 0);
    EXPECT_EQ(redPixels(test_support::MenuScript::kLobbyA), 0);

    ui::MainMenuNavigation::Instance()->OpenWindow(ui::MainMenuWindow::Main);
    menu->OpenSettings();
    StepFrames(3);
    ExpectTextsInside(canvas, width, height);
}

TEST_P(MenuWindowTest, AResolutionChosenInTheSettingsResizesTheWindow) {
    menu->OpenSettings();
    // The true argument lets the search find the video window while it is still inactive; it is
    // switched on below.
    auto* video = menu->settings->GetComponentInChildren<ui::SettingsVideoWindow>(true);
    // The fixed list replaces the real screen's modes, so that the dropdown indexes used below
    // have known meanings. It is put in place before the window is activated.
    video->screenResolutions = [] {
        return std::vector<ui::SettingsVideoWindow::Resolution>{
            {800, 600, 60}, {1024, 768, 60}, {1920, 1080, 60}};
    };
    video->gameObject()->SetActive(true);
    StepFrames(2);
    // The choice must differ from the starting width, or the wait below would succeed with no
    // resize at all. Both 800 and 1920 take option 1, which is 1024x768.
    const int option = width == 1024 ? 0 : 1;
    video->resolutionDropDown->SetValue(option);
    const int wanted = option == 1 ? 1024 : 800;
    // The X server resizes the window in its own time, so SDL is asked after each frame until the
    // new width shows.
    ASSERT_TRUE(StepUntil([&] {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(backend->window(), &w, &h);
        return w == wanted;
    }));
    EXPECT_EQ(engine::Screen::width(), wanted);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MenuWindowTest,
                         ::testing::Values(std::pair<int, int>{800, 600}, std::pair<int, int>{1920, 1080}));

} // namespace
