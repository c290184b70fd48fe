// The inventory's rewarded advert on the real main menu against the test game server: the button
// against a recorded advert service, and the local test advert end to end with its countdown panel.
#include "menu_fixture.h"

#include "engine/base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "server_client/economy.h"
#include "tests/support/economy_script.h"
#include "tests/support/platform_doubles.h"
#include "ui/rewarded_adverts.h"

#include <gtest/gtest.h>

namespace ui_tests {
namespace {

using core::AdvertShowCompletionState;
using test_support::EconomyScript;
using test_support::TestGameServer;

// A received message counts as a reward request when its tag is 7 and its first payload byte is 8.
// Both are needed, because account linking in the settings tests goes out under tag 7 as well.
constexpr std::uint8_t kAccountRequest = 7;
constexpr std::uint8_t kRewardVideoCompleted = 8;
constexpr const char* kUnit = "Rewarded_Android";

class RewardedAdvertsTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        core::LocalSaveStorage::SaveLastLoginDetails();
        core::LocalSaveStorage::ConsumeOneTimeFlag();
    }
    // Connected on the main window with the scripted inventory, then into the inventory window.
    // `beforeMenu` adds to the persistent object what the menu finds when it wakes.
    void OpenInventory(const std::function<void(engine::GameObject* global)>& beforeMenu = {}) {
        // The client is made from a started server, and the extra components go onto the
        // persistent object before OpenMenu, since the menu looks for its services as it wakes.
        server.Start();
        MakeClient(server);
        if (beforeMenu) {
            beforeMenu(globalManager->gameObject());
        }
        OpenMenu();
        // The click below needs the main window open with no connection panel over it. Waiting for
        // nine items also fixes the starting count, so a later size of 10 means exactly one reward
        // arrived.
        ASSERT_TRUE(StepUntil([&] {
            return Connected() &&
                   ui::MainMenuNavigation::Instance()->openWindow() ==
                       static_cast<int>(ui::MainMenuWindow::Main) &&
                   !ui::ConnectionToServerPanel::Instance()->IsShown() && InventorySize() == 9;
        }));
        Pointer().Click(Find("MenuCanvas/Main/MainButtons/Buttons/Inventory"));
        ASSERT_EQ(ui::MainMenuNavigation::Instance()->openWindow(),
                  static_cast<int>(ui::MainMenuWindow::Inventory));
    }
    static engine::GameObject* Find(const std::string& path) {
        return ui::MainMenuManager::Instance()->gameObject()->FindChild(path);
    }
    static engine::Button* AdvertButton() {
        return Find("MenuCanvas/Inventory/Buttons/RewardedAdvert")->GetComponent<engine::Button>();
    }
    // Gives 0 while there is no inventory manager, so a wait can poll it from the first frame.
    static std::size_t InventorySize() {
        auto* economy = server_client::EconomyInventoryManager::Instance();
        return economy != nullptr ? economy->GetOrderedInventory().size() : 0;
    }
    // Counts over everything the server has received so far, so expectations are running totals:
    // after one reward the count stays at 1. The empty check must come before payload[0] is read.
    int RewardRequests() const {
        int count = 0;
        for (const auto& m : server.ReceivedMessages()) {
            count += m.tag == kAccountRequest && !m.payload.empty() && m.payload[0] == kRewardVideoCompleted;
        }
        return count;
    }
    // Frames enough for a request to reach the server and its answer to come back.
    void Settle() {
        // The condition is never true, so this steps until the 300 ms limit runs out. Use it
        // before checking that something did not happen; for something expected, StepUntil returns
        // as soon as it is there.
        world.StepUntilWithin([] { return false; }, std::chrono::milliseconds(300));
    }

    TestGameServer server;
    engine::LogCapture logs;
};

TEST_F(RewardedAdvertsTest, TheButtonIsUsableOnlyWithItsAdvertLoadedAndOnlyAWatchedAdvertAsksForTheReward) {
    test_support::RecordingAdvertService service;
    // Registered before the menu opens so that the button's initializer finds this service. Being
    // declared after the service, the registration is destroyed first and does not outlive what it
    // points to.
    core::ScopedGameService<core::IAdvertService> registration(&service);
    OpenInventory();
    ASSERT_EQ(service.initializations.size(), 1u);
    EXPECT_EQ(service.initializations[0].gameId, "test-game-android");
    EXPECT_TRUE(service.initializations[0].testMode);
    EXPECT_FALSE(AdvertButton()->interactable);

    // Initialization ending is what starts the first load. The button still waits for Loaded with
    // its own unit id.
    service.CompleteInitialization();
    EXPECT_TRUE(logs.Contains("Loading Ad: Rewarded_Android"));
    ASSERT_EQ(service.loads, std::vector<std::string>{kUnit});
    service.Loaded("Rewarded_iOS");
    EXPECT_FALSE(AdvertButton()->interactable) << "another unit's advert";
    service.Loaded(kUnit);
    EXPECT_TRUE(logs.Contains("Ad Loaded: Rewarded_Android"));
    EXPECT_TRUE(AdvertButton()->interactable);

    // Endings that give nothing: the button stays unusable and nothing more is loaded.
    const std::pair<std::string, AdvertShowCompletionState> nothing[] = {
        {kUnit, AdvertShowCompletionState::SKIPPED},
        {kUnit, AdvertShowCompletionState::UNKNOWN},
        {"Rewarded_iOS", AdvertShowCompletionState::COMPLETED},
    };
    for (const auto& [unit, state] : nothing) {
        // The test reports the advert as loaded by hand, without a load request from the button,
        // which is why loads stays at 1 through all three rounds.
        service.Loaded(kUnit);
        Pointer().Click(AdvertButton()->gameObject());
        EXPECT_FALSE(AdvertButton()->interactable);
        service.Completed(unit, state);
        // Without this wait a wrongly sent request could still be on its way, and the count of 0
        // would prove nothing.
        Settle();
        EXPECT_FALSE(AdvertButton()->interactable) << unit;
        EXPECT_EQ(RewardRequests(), 0) << unit;
        EXPECT_EQ(service.loads.size(), 1u) << unit;
    }
    EXPECT_EQ(service.shows, std::vector<std::string>(3, kUnit));

    service.Loaded(kUnit);
    Pointer().Click(AdvertButton()->gameObject());
    service.Completed(kUnit, AdvertShowCompletionState::COMPLETED);
    // The reward is the server's to give: the completed advert sends the request, and the item
    // appears when the answer comes back, taking the inventory from 9 to 10.
    ASSERT_TRUE(StepUntil([&] { return InventorySize() == 10; })) << "the server's reward";
    EXPECT_EQ(RewardRequests(), 1);
    EXPECT_EQ(server_client::EconomyInventoryManager::Instance()->GetOrderedInventory().back().defId,
              EconomyScript::kBasicCrateDefId);
    // One load followed initialization and the second follows the completed advert. It has been
    // requested but not reported as loaded, so the button is still unusable.
    EXPECT_EQ(service.loads.size(), 2u) << "the next advert loads";
    EXPECT_FALSE(AdvertButton()->interactable);

    // Each failure is reported straight from the service double, whatever the advert's state. Each
    // must leave its own error in the log, and the load count must stay at 2 after all three.
    service.FailLoad(kUnit, "NO_FILL", "nothing to show");
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "Error loading Ad Unit Rewarded_Android: NO_FILL - nothing to show"));
    service.FailShow(kUnit, "NOT_READY", "gone");
    EXPECT_TRUE(
        logs.Contains(engine::LogLevel::Error, "Error showing Ad Unit Rewarded_Android: NOT_READY - gone"));
    service.FailInitialization("INTERNAL_ERROR", "x");
    EXPECT_TRUE(
        logs.Contains(engine::LogLevel::Error, "Advert service initialization failed: INTERNAL_ERROR - x"));
    EXPECT_EQ(service.loads.size(), 2u) << "no failure retries";
}

TEST_F(RewardedAdvertsTest, TheLocalTestAdvertCountsDownToItsRewardAndAnEarlyCloseSkipsIt) {
    // The program's own provider on the persistent object, as the shipped configuration picks it.
    ui::LocalAdvertProvider* provider = nullptr;
    OpenInventory(
        [&](engine::GameObject* global) { provider = global->AddComponent<ui::LocalAdvertProvider>(); });
    EXPECT_FALSE(AdvertButton()->interactable);
    // The two steps bracket the one-second load: not ready at 0.9 s, ready at 1.1 s.
    world.StepFor(0.9);
    EXPECT_FALSE(AdvertButton()->interactable) << "loads after a second";
    world.StepFor(0.2);
    ASSERT_TRUE(AdvertButton()->interactable);

    Pointer().Click(AdvertButton()->gameObject());
    ASSERT_TRUE(provider->IsShowing());
    auto countdown = [&] {
        return provider->panel()->FindChild("Advert/Countdown")->GetComponent<engine::Text>()->text;
    };
    EXPECT_EQ(countdown(), "Reward in 5 s");
    // After 2.05 s there are 2.95 s left, shown as 3. The extra 0.05 s keeps the check off the
    // exact second, and the next 3 s bring the total to 5.05 s, just past the end.
    world.StepFor(2.05);
    EXPECT_EQ(countdown(), "Reward in 3 s");
    EXPECT_EQ(RewardRequests(), 0);
    world.StepFor(3.0);
    EXPECT_FALSE(provider->IsShowing());
    ASSERT_TRUE(StepUntil([&] { return InventorySize() == 10; }));
    EXPECT_EQ(RewardRequests(), 1);
    EXPECT_EQ(PopupCount(), 1) << "the new crate's popup";

    // The next advert, closed early: skipped, nothing asked, the button stays unusable.
    world.StepFor(1.1);
    ASSERT_TRUE(AdvertButton()->interactable);
    Pointer().Click(AdvertButton()->gameObject());
    world.StepFor(1.0);
    Pointer().Click(provider->panel()->FindChild("Advert/Close"));
    EXPECT_FALSE(provider->IsShowing());
    Settle();
    // Two seconds is longer than a load takes, so if the skipped advert had started another one,
    // the button would be usable by now.
    world.StepFor(2.0);
    EXPECT_EQ(RewardRequests(), 1);
    EXPECT_FALSE(AdvertButton()->interactable);
}

TEST_F(RewardedAdvertsTest, WithTestModeOffTheLocalProviderRefusesToStartAndTheButtonStaysUnusable) {
    engine::GameObject* holder = engine::GameObject::Create("Adverts");
    holder->AddComponent<ui::LocalAdvertProvider>();
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // The canvas is inactive while the row is built, so testMode can be turned off before the
    // initializer wakes. Activating it afterwards starts initialization with the changed value.
    canvas->SetActive(false);
    engine::GameObject* row = ui::BuildRewardedAdvertButton(canvas, 280);
    row->GetComponent<ui::AdsInitializer>()->testMode = false;
    canvas->SetActive(true);
    world.StepFrames(3);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "Advert service initialization failed: INTERNAL_ERROR - "
                              "real adverts are not available in this build"));
    // Outlasts the provider's one-second load, so a load begun in spite of the failed start would
    // show in both checks below.
    world.StepFor(2.0);
    EXPECT_FALSE(row->GetComponent<engine::Button>()->interactable);
    EXPECT_FALSE(logs.ContainsPart("Loading Ad"));
}

TEST_F(RewardedAdvertsTest, AnAdvertWatchedWhileDisconnectedAsksForItsRewardOnceTheServerIsThere) {
    test_support::RecordingAdvertService service;
    core::ScopedGameService<core::IAdvertService> registration(&service);
    // Started and stopped just to obtain a port number. The client is then pointed at a port where
    // nobody listens, and the real server can take the same port later.
    TestGameServer probe;
    probe.Start();
    const std::uint16_t port = probe.Port();
    probe.Stop();
    engine::GameObject* global = test_support::MakeClientGlobal(port);
    globalManager = global->GetComponent<core::GlobalManager>();
    world.Step();
    OpenMenu();
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* row = ui::BuildRewardedAdvertButton(canvas, 280);
    world.Step();
    service.CompleteInitialization();
    service.Loaded(kUnit);
    row->GetComponent<ui::RewardedAdsButton>()->ShowAd();
    service.Completed(kUnit, AdvertShowCompletionState::COMPLETED);
    world.StepFrames(30);
    // Makes sure the advert really ended while offline; otherwise the test would pass without the
    // request having had to wait.
    ASSERT_FALSE(Connected());

    server.Start("127.0.0.1", port);
    ASSERT_TRUE(StepUntil([&] { return Connected(); }));
    ASSERT_TRUE(StepUntil([&] { return RewardRequests() == 1; }));
    // The wait above ends at the first request. This leaves time for a second one to arrive, so
    // the final check shows the kept reward is asked for once.
    Settle();
    EXPECT_EQ(RewardRequests(), 1);
}

} // namespace
} // namespace ui_tests
