// The program's own start: the scenes it registers and the loader scene staying beside the menu.
#include "app/client.h"
#include "app/options.h"
#include "core/stats_manager.h"
#include "engine/platform/time.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "match/load_manager.h"
#include "match/quick_play.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(ClientScenesTest, AfterStartUpTheLoaderStaysBesideTheActiveMenuAndQuickPlayIsOnlyThereWhenAsked) {
    for (const bool quickPlay : {false, true}) {
        SCOPED_TRACE(quickPlay ? "--quick-play" : "plain");
        const auto prefs =
            test_support::PrivateTempPath(std::string("client-scenes-") + (quickPlay ? "q" : "p"));
        // No server answers on this loopback address of its own: a test server that another suite
        // runs at the game's port on 127.0.0.1 would take the quick play into a match.
        const unsigned pid = static_cast<unsigned>(::getpid());
        const std::string address =
            "127.92." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(1 + pid % 254);
        std::vector<std::string> args{
            "--headless", "--data", test_support::DataDir(), "--prefs", prefs.string(), "--server", address};
        if (quickPlay) {
            args.push_back("--quick-play");
        }
        std::string error;
        const auto options = app::ParseOptions(args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->quickPlay, quickPlay);
        engine::RuntimeOptions runtimeOptions;
        auto clock = std::make_shared<engine::ManualClock>(10.0);
        runtimeOptions.clock = clock;
        auto runtime = app::StartClient(*options, runtimeOptions);
        for (int frame = 0; frame < 120; ++frame) {
            clock->Advance(1.0 / 60.0);
            runtime->Step();
        }
        EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "MainMenu");
        EXPECT_TRUE(engine::SceneManager::GetSceneByName("LoadGame").isLoaded());
        EXPECT_NE(match::LoadManager::Instance(), nullptr);
        EXPECT_FALSE(match::LoadManager::Instance()->IsLoading());
        for (const char* scene : {"InGame", "Map1", "Map2", "Map3", "Map1Lobby", "Map2Lobby", "Map3Lobby"}) {
            EXPECT_TRUE(engine::SceneManager::HasScene(scene)) << scene;
        }
        EXPECT_EQ(engine::GameObject::FindObjectOfType<match::QuickPlayStarter>() != nullptr, quickPlay);
        // The server's statistics and the play time are counted in the menu too.
        EXPECT_NE(core::StatsManager::Instance(), nullptr);
        EXPECT_NE(core::PlayTimeTracker::Instance(), nullptr);
        runtime->Shutdown();
        runtime.reset();
        std::filesystem::remove_all(prefs);
    }
}

} // namespace
