// Draws the main menu, the game browser, the settings, the skins inventory and an opened crate in a real
// window under a private Xvfb and writes them as PNG pictures: `menu_screenshots <folder> [WIDTHxHEIGHT]`
// (scripts/make-screenshots.sh). The client talks to an in-process test game server, as `make run` does to
// the standalone one.
#include "core/local_save_storage.h"
#include "engine/assets/preferences.h"
#include "engine/assets/resources.h"
#include "engine/platform/screen.h"
#include "engine/runtime.h"
#include "engine/scene/scene_manager.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/ui/input_field.h"
#include "engine/world/game_object.h"
#include "server_client/network_manager.h"
#include "tests/sdl/x_server.h"
#include "tests/support/client_global.h"
#include "tests/support/economy_script.h"
#include "tests/support/test_game_server.h"
#include "ui/case_opening.h"
#include "ui/game_browser.h"
#include "ui/main_menu_manager.h"
#include "ui/meta_screens.h"
#include "ui/skins_inventory.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

// Steps real frames until `done` holds (at most `seconds`); false when it never did.
bool RunUntil(engine::Runtime& runtime, const std::function<bool()>& done, double seconds = 30.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        runtime.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return true;
}

void RunFrames(engine::Runtime& runtime, int frames) {
    for (int i = 0; i < frames; ++i) {
        runtime.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

bool Capture(engine::Runtime& runtime, const std::filesystem::path& path) {
    RunFrames(runtime, 20);
    const bool ok = engine::Screen::CaptureScreenshot(path.string());
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: menu_screenshots <folder> [WIDTHxHEIGHT]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    int width = 1280;
    int height = 720;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "bad size %s\n", argv[2]);
        return 2;
    }
    sdl_test::XServer& x = sdl_test::XServer::Shared();
    if (!x.available()) {
        std::fprintf(stderr, "no X server: %s\n", x.reason().c_str());
        return 1;
    }
    engine::Preferences::SetStore(std::make_shared<engine::PreferencesStore>());
    engine::Resources::SetDataDirectory(GAME_DATA_DIR);
    engine::SdlWindowOptions window;
    window.width = width;
    window.height = height;
    window.noAudio = true;
    engine::RuntimeOptions options;
    options.screenWidth = width;
    options.screenHeight = height;
    options.backend = engine::SdlBackend::Create(window);
    if (!options.backend) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    engine::Runtime runtime(std::move(options));
    test_support::TestGameServer server;
    server.Start();
    // Not a first start, so the main window opens.
    core::LocalSaveStorage::SaveLastLoginDetails();
    core::LocalSaveStorage::ConsumeOneTimeFlag();
    // The daily quest sits on the global object, as the program has it.
    test_support::MakeClientGlobal(server.Port())->AddComponent<ui::QuestsManager>();
    ui::RegisterMainMenuScene();
    engine::SceneManager::LoadSceneAsync("MainMenu", false);
    const bool connected = RunUntil(runtime, [] {
        auto* panel = ui::ConnectionToServerPanel::Instance();
        return panel != nullptr && !panel->IsShown();
    });
    if (!connected) {
        std::fprintf(stderr, "the client did not connect\n");
        return 1;
    }
    ui::MainMenuManager* menu = ui::MainMenuManager::Instance();
    menu->playerNameInputField->SetText("Tess Wren");
    std::filesystem::create_directories(folder);
    bool ok = Capture(runtime, folder / "main-menu.png");

    auto* navigation = ui::MainMenuNavigation::Instance();
    navigation->OpenWindow(ui::MainMenuWindow::FindAGame);
    ui::GameBrowserManager::Instance()->RequestGameBrowserData();
    ok = RunUntil(runtime, [] { return ui::GameBrowserManager::Instance()->Rows().size() >= 13; }) && ok;
    ok = Capture(runtime, folder / "games-browser.png") && ok;

    navigation->OpenWindow(ui::MainMenuWindow::Main);
    menu->OpenSettings();
    ok = Capture(runtime, folder / "settings.png") && ok;
    menu->CloseSettings();

    navigation->OpenWindow(ui::MainMenuWindow::Inventory);
    ok = Capture(runtime, folder / "skins-inventory.png") && ok;
    // The basic crate's button opens it; the strip is skipped to the server's reward.
    engine::GameObject* canvas = menu->gameObject()->FindChild("MenuCanvas");
    auto* inventory = canvas->FindChild("Inventory")->GetComponent<ui::SkinsInventoryUI>();
    auto* opening = canvas->FindChild("CaseOpening")->GetComponent<ui::CaseOpeningUI>();
    if (auto* crate = inventory->Tile(test_support::EconomyScript::kBasicCrateId)) {
        crate->Equip();
        opening->RequestOpenCase();
        ok = RunUntil(runtime, [opening] { return opening->caseScrollAnimationUI->IsRunning(); }) && ok;
        RunFrames(runtime, 30);
        opening->SkipAnimation();
        ok = Capture(runtime, folder / "case-opening.png") && ok;
    } else {
        ok = false;
    }
    runtime.Shutdown();
    server.Stop();
    return ok ? 0 : 1;
}
