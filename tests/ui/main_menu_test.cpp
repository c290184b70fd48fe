// The "MainMenu" scene's manager and its answers to the server connection coming and going.
#include "core/game_services.h"
#include "engine/scene/scene_manager.h"
#include "server_client/client_requests_sender.h"
#include "tests/support/headless_world.h"
#include "ui/main_menu_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MainMenuTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // Shortens scene loading and unloading so that the three frames stepped in these tests are
        // enough for either to finish.
        engine::SceneManager::SetOperationFrames(1);
        ui::RegisterMainMenuScene();
    }
    void Open() {
        engine::SceneManager::LoadSceneAsync("MainMenu", false);
        world.StepFrames(3);
    }
};

TEST_F(MainMenuTest, TheMenuIsWhatLetsTheClientConnectAndShowsTheConnectingPanelUntilConnected) {
    // An empty sample is planted so that its removal can be seen: opening the menu has to clear
    // it.
    server_client::PlayerStateSender::lastSample = core::MovementState();
    EXPECT_EQ(core::GameServices<core::IMainMenuService>::Get(), nullptr);
    Open();
    auto* menu = ui::MainMenuManager::Instance();
    ASSERT_NE(menu, nullptr);
    // The manager registers itself as the service while its scene is loaded. Code that asks for
    // the service gets null before that.
    EXPECT_EQ(core::GameServices<core::IMainMenuService>::Get(), menu);
    EXPECT_FALSE(server_client::PlayerStateSender::lastSample.has_value()) << "movement-sample state reset";
    auto* panel = ui::ConnectionToServerPanel::Instance();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsShown());

    std::vector<ui::MainMenuWindow> opened;
    menu->openWindow = [&](ui::MainMenuWindow w) { opened.push_back(w); };
    menu->OnConnectedToServer();
    EXPECT_FALSE(panel->IsShown());
    menu->OnDisconnectedFromServer();
    EXPECT_TRUE(panel->IsShown());
    menu->OnConnectedToServer();
    menu->OnConnectedToServer();
    using W = ui::MainMenuWindow;
    // The recorded windows cover all three connects and the disconnect, so both the order and the
    // absence of further openings are checked.
    EXPECT_EQ(opened, (std::vector<W>{W::NewPlayer, W::Main, W::DE2Virar, W::Main}));

    engine::SceneManager::UnloadSceneAsync("MainMenu");
    world.StepFrames(3);
    // Unloading has to withdraw the service, or callers would keep a pointer to a destroyed
    // manager.
    EXPECT_EQ(core::GameServices<core::IMainMenuService>::Get(), nullptr);
}

} // namespace
