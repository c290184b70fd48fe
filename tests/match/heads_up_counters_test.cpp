// The guard's counters, the search result and the drop panel on a headless world with its manual
// clock, and the appliers that reach the crafting window and the drop panel through their services.
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/match_panel_services.h"
#include "core/ui_window.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/heads_up_counters.h"
#include "server_client/packet_tags.h"
#include "server_client/server_event_applier.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One step of the manual clock. The waits below end about 0.1 s past a limit, which is six of
// these frames, so rounding to whole frames cannot change a result.
constexpr double kFrame = 1.0 / 60.0;
using engine::GameObject;
using engine::Handle;

// The session state, the constants and the locale are global, so each test begins from known
// values and puts them back. The constants are copied before the first change and restored from
// that copy.
class HeadsUpCountersTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        core::GameSessionState::ResetToDefaults();
        savedConstants_ = core::GlobalManager::gameConstants;
        // This is the number after the slash in the searches counter, as in "2/5".
        core::GlobalManager::gameConstants.MaxGuardSearchesLeft = 5;
    }
    void TearDown() override {
        // The base tear-down comes first, so whatever it does still sees the state and locale of
        // the test; only then are the globals reset.
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
        core::GlobalManager::gameConstants = savedConstants_;
        engine::Locale::Reset();
    }
    // Advances the manual clock in frames, so a wait of several seconds takes no real time.
    void Run(double seconds) { world.StepFor(seconds, kFrame); }
    static engine::Text* MakeText(const std::string& name, GameObject* parent = nullptr) {
        return GameObject::Create(name, parent)->AddComponent<engine::Text>();
    }
    // The text and the component sit on the same object, so deactivating that object hides both;
    // the hidden-panel check relies on this.
    static match::PointsDifferenceUI* MakeDifference() {
        engine::Text* text = MakeText("Difference");
        auto* difference = text->gameObject()->AddComponent<match::PointsDifferenceUI>();
        difference->text = Handle<engine::Text>(text);
        return difference;
    }

private:
    core::GameConstants savedConstants_;
};

TEST_F(HeadsUpCountersTest, TheDifferenceShowsEachSignedChangeUntilItsTimeAndAnUnchangedValueClearsIt) {
    match::PointsDifferenceUI* difference = MakeDifference();
    struct Step {
        int value;
        std::string text;
        // Left empty where the text is empty, as the colour of nothing shown is not part of the
        // rule.
        std::optional<engine::Color> color;
    };
    const std::vector<Step> steps{
        {10, "", std::nullopt}, // the first value only sets the base
        {13, "+3", match::PointsDifferenceUI::kGain},
        {13, "", std::nullopt}, // no change clears at once
        {9, "-4", match::PointsDifferenceUI::kLoss},
        {-2, "-11", match::PointsDifferenceUI::kLoss},
        {0, "+2", match::PointsDifferenceUI::kGain},
    };
    // Each change is counted from the value just before it, not from the first: 13 to 9 gives -4,
    // 9 to -2 gives -11, and -2 to 0 gives +2. Zero and negative values are ordinary values here
    // and do not reset the base.
    for (const Step& step : steps) {
        difference->UpdatePoints(step.value);
        EXPECT_EQ(difference->text->text, step.text) << "after " << step.value;
        if (step.color) {
            EXPECT_EQ(difference->text->color, *step.color) << "after " << step.value;
        }
    }
    // The shown change lasts its 4 s; a new change on the way restarts the wait.
    Run(3.0);
    EXPECT_EQ(difference->text->text, "+2");
    // From 0 to 5 gives +5 at 3 s. The first wait would have ended at 4 s, but the text is still
    // there at 6 s and goes only after 7 s, 4 s after the new change.
    difference->UpdatePoints(5);
    Run(3.0);
    EXPECT_EQ(difference->text->text, "+5") << "the earlier wait no longer clears it";
    Run(1.1);
    EXPECT_EQ(difference->text->text, "");

    // A counter on a hidden panel cannot wait: it keeps no change that would show stale later.
    engine::LogCapture log;
    // From 5 to 8 would read +3, but on an inactive object nothing would clear it later, so the
    // text stays empty and no error is logged.
    difference->gameObject()->SetActive(false);
    difference->UpdatePoints(8);
    EXPECT_EQ(difference->text->text, "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(HeadsUpCountersTest, PointsFromTheServerRefreshTheCounterAndAnOpenShopButNotAClosedOne) {
    auto* windows = GameObject::Create("Windows")->AddComponent<core::UIWindowsManager>();
    // Refreshing the shop means opening it again, so counting the calls shows each refresh. The
    // base call is still needed, or the window would never count as open.
    struct CountingShop : core::UIWindow {
        int opened = 0;
        void OpenWindow() override {
            ++opened;
            UIWindow::OpenWindow();
        }
    };
    GameObject* shopObject = GameObject::Create("Shop");
    auto* shop = shopObject->AddComponent<CountingShop>();
    shopObject->SetActive(false);
    windows->SetWindow(core::WindowType::Shop, shop);

    GameObject* counter = GameObject::Create("BuyPointsUI");
    auto* points = counter->AddComponent<match::BuyPointsUI>();
    points->buyPointsLeftText = Handle<engine::Text>(MakeText("Points", counter));
    match::PointsDifferenceUI* difference = MakeDifference();
    points->buyPointsDifference = Handle<match::PointsDifferenceUI>(difference);
    // Connects the counter to the server's point updates. It comes after the text and the
    // difference are set, since an update writes to both.
    points->RegisterTargets();

    // The first value only sets the base of the difference, which is why the 7 that follows reads
    // as -3.
    server_client::ServerEventApplier::HandleUpdateBuyPoints(10);
    EXPECT_EQ(points->buyPointsLeftText->text, "10");
    EXPECT_EQ(shop->opened, 0) << "a closed shop stays closed";
    // This call is the first of the two opens; the update to 7 makes the second.
    shop->OpenWindow();
    server_client::ServerEventApplier::HandleUpdateBuyPoints(7);
    EXPECT_EQ(points->buyPointsLeftText->text, "7");
    EXPECT_EQ(difference->text->text, "-3");
    EXPECT_EQ(shop->opened, 2) << "the open shop is rebuilt for the new points";

    engine::Object::Destroy(counter);
    // The step lets the destroy take effect. The next update must still store 4 in the session
    // state, but with the counter gone nothing refreshes the open shop, so its count stays at 2.
    world.Step(kFrame);
    server_client::ServerEventApplier::HandleUpdateBuyPoints(4);
    EXPECT_EQ(core::GameSessionState::buyPoints, 4);
    EXPECT_EQ(shop->opened, 2) << "the counter took its target with it";
}

TEST_F(HeadsUpCountersTest, SearchesLeftShowAgainstTheMostAGuardCanHold) {
    GameObject* object = GameObject::Create("SearchesLeftUI");
    auto* searches = object->AddComponent<match::SearchesLeftUI>();
    searches->searchesLeftText = Handle<engine::Text>(MakeText("Text", object));
    match::PointsDifferenceUI* difference = MakeDifference();
    searches->searchesDifference = Handle<match::PointsDifferenceUI>(difference);
    // The rows build on each other: 2 sets the base, 3 is one more, and 0 is three fewer. The
    // count is read from the session state, so it must be set before the refresh.
    for (const auto& [count, text, change] : std::vector<std::tuple<int, std::string, std::string>>{
             {2, "2/5", ""}, {3, "3/5", "+1"}, {0, "0/5", "-3"}}) {
        core::GameSessionState::guardSearchesLeft = count;
        searches->UpdateSearchesLeftText();
        EXPECT_EQ(searches->searchesLeftText->text, text);
        EXPECT_EQ(difference->text->text, change);
    }
}

// Builds the result display by hand. The component sits on the root and only the child panel is
// shown and hidden, so the root stays active while the hiding time runs. The panel starts hidden,
// and three item views are made so that results both smaller and larger than that can be tried.
class SearchResultTest : public HeadsUpCountersTest {
protected:
    void SetUp() override {
        HeadsUpCountersTest::SetUp();
        GameObject* root = GameObject::Create("SearchResultUI");
        result = root->AddComponent<match::SearchResultUI>();
        GameObject* panel = GameObject::Create("Panel", root);
        result->panel = Handle<GameObject>(panel);
        result->messageText = Handle<engine::Text>(MakeText("Message", panel));
        result->secondaryText = Handle<engine::Text>(MakeText("Secondary", panel));
        for (int i = 0; i < 3; ++i) {
            result->itemSlots.emplace_back(GameObject::Create("Item", panel)->AddComponent<engine::Image>());
        }
        panel->SetActive(false);
        result->RegisterTargets();
    }
    // One flag for each item view in slot order. It reads the view's own flag, so the answer does
    // not change when the panel around it is hidden.
    std::vector<bool> Shown() const {
        std::vector<bool> shown;
        for (const auto& slot : result->itemSlots) {
            shown.push_back(slot->gameObject()->activeSelf());
        }
        return shown;
    }
    match::SearchResultUI* result = nullptr;
};

TEST_F(SearchResultTest, AFindShowsTheItemsAndTheWantedPlayerAndNothingFoundShowsGreenThenItHides) {
    // The record carries only a player id, so player 7 must be in the session for the name "Bob"
    // to be found.
    core::GameSessionState::AddPlayer(core::SessionPlayerInfo(
        7, "Bob", core::MovementState{}, core::SkinSet{}, core::OptionalPlatformId{}, false));
    core::ItemCollection found(2);
    found.SetSlot(core::ItemStack(1, 7), 0);
    found.SetSlot(core::ItemStack(6, 1), 1);

    server_client::SearchResultRecord record{true, found, 7};
    // Goes through the target that RegisterTargets set, the route a server result takes; the later
    // results call ShowMessage directly.
    server_client::ServerEventApplier::Call(server_client::ServerEventApplier::Targets().onSearchResult,
                                            "onSearchResult", record);
    EXPECT_TRUE(result->panel->activeSelf());
    EXPECT_EQ(result->messageText->text, "Illegal items found!");
    EXPECT_EQ(result->messageText->color, match::SearchResultUI::kFound);
    EXPECT_EQ(result->secondaryText->text, "Bob is now wanted.");
    // Two slots are filled out of three views, so the third view must be switched off.
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, false}));
    // The icon name ends in the first number of the stack: slot 1 holds ItemStack(6, 1), so it
    // shows icon 6.
    EXPECT_EQ(result->itemSlots[1]->sprite, "ItemIcons/itemIcon.6");

    // A second result restarts the 5 s: nothing found, in green, with no items and no name.
    Run(4.0);
    result->ShowMessage(false, {}, "");
    EXPECT_EQ(result->messageText->text, "No illegal items found.");
    EXPECT_EQ(result->messageText->color, match::SearchResultUI::kNothing);
    EXPECT_EQ(result->secondaryText->text, "");
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));
    // This is 8 s after the first result, well past its 5 s, but only 4 s after the second, so the
    // panel must still be up. Another 1.1 s makes 5.1 s and hides it.
    Run(4.0);
    EXPECT_TRUE(result->panel->activeSelf());
    Run(1.1);
    EXPECT_FALSE(result->panel->activeSelf());

    // On a hidden role panel the result is not seen and hides at once.
    engine::LogCapture log;
    // With the root inactive no wait can run, so the panel must not be left showing for when the
    // role panel comes back.
    result->gameObject()->SetActive(false);
    result->ShowMessage(false, {}, "");
    EXPECT_FALSE(result->panel->activeSelf());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(SearchResultTest, MoreSlotsThanViewsShowWhatFitsAndAnUnknownPlayerIsLogged) {
    engine::LogCapture log;
    // Five slots against three views: the first three are shown and the rest are reported in a
    // warning, not written past the end of the views.
    core::ItemCollection found(5);
    for (std::size_t i = 0; i < 5; ++i) {
        found.SetSlot(core::ItemStack(static_cast<std::uint8_t>(i + 1), 1), i);
    }
    // Player 99 was never added to the session. The message is still shown, with an empty name in
    // front of the fixed words, so the text begins with a space.
    server_client::SearchResultRecord record{true, found, 99};
    server_client::ServerEventApplier::Call(server_client::ServerEventApplier::Targets().onSearchResult,
                                            "onSearchResult", record);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "A search found 5 slots; the result shows the first 3"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Search result for an unknown player 99"));
    EXPECT_EQ(result->secondaryText->text, " is now wanted.");
}

TEST_F(HeadsUpCountersTest, TheDropButtonIsUsableOnlyWithAPointChosenAndDropsLeft) {
    GameObject* root = GameObject::Create("DropPackageUI");
    auto* drops = root->AddComponent<match::DropPackageUI>();
    // A drop point's number is its position in this list, so the order of adding matters. The
    // image on each button is what carries the selection colour.
    for (int i = 0; i < 3; ++i) {
        GameObject* point = GameObject::Create("Point", root);
        point->AddComponent<engine::Image>();
        drops->dropPointsButtons.emplace_back(point->AddComponent<engine::Button>());
    }
    drops->dropPackageButton =
        Handle<engine::Button>(GameObject::Create("Drop", root)->AddComponent<engine::Button>());
    drops->dropsLeftText = Handle<engine::Text>(MakeText("Left", root));
    core::GameSessionState::map = core::MapId::Map1;
    struct Row {
        int dropsLeft;
        int point;
        bool usable;
        engine::Color textColor;
    };
    // The second row chooses point 0, which must count as a real choice, as "none" is -1. The
    // third has a point chosen but no drops left, so the button has to stay off.
    for (const Row row : {Row{2, 1, true, match::DropPackageUI::kDropsLeft},
                          Row{1, 0, true, match::DropPackageUI::kDropsLeft},
                          Row{0, 2, false, match::DropPackageUI::kNoDropsLeft}}) {
        core::GameSessionState::packageDropsLeft = row.dropsLeft;
        // Init reads the drops left from the session state, so that is set first. The same panel
        // serves each row, and the button must be off again after every Init.
        drops->Init();
        EXPECT_FALSE(drops->dropPackageButton->interactable) << "nothing chosen yet";
        EXPECT_EQ(drops->dropsLeftText->text, "Drops left: " + std::to_string(row.dropsLeft));
        EXPECT_EQ(drops->dropsLeftText->color, row.textColor);
        drops->OnSelectedDropPoint(row.point);
        EXPECT_EQ(drops->dropPackageButton->interactable, row.usable) << row.dropsLeft << " left";
        // The chosen point is coloured even with no drops left; only the drop button depends on
        // the count.
        EXPECT_EQ(drops->dropPointsButtons[row.point]->gameObject()->GetComponent<engine::Image>()->color,
                  drops->selectedButtonColor);
        // Moving the camera drops the choice, and the button goes off with it even when drops
        // remain.
        drops->OnCameraMovement();
        EXPECT_EQ(drops->selectedDropPoint, -1);
        EXPECT_FALSE(drops->dropPackageButton->interactable);
    }
    engine::LogCapture log;
    // With three buttons the valid numbers are 0 to 2, so 3 is the first one past the end. It is
    // logged and leaves the choice at none.
    drops->OnSelectedDropPoint(3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing drop point 3"));
    EXPECT_EQ(drops->selectedDropPoint, -1);
}

// --- The appliers' calls -------------------------------------------------------------------------

struct FakeCrafting : core::ICraftingService {
    int cancels = 0;
    bool IsCraftingInProgress() const override { return false; }
    void CancelCrafting() override { ++cancels; }
};

// Counts how often the drop panel is told that the number of drops left has changed.
struct FakeDrops : core::IPackageDropService {
    int changes = 0;
    void OnDropsLeftChanged() override { ++changes; }
};

TEST_F(HeadsUpCountersTest, EveryInventoryReasonButACraftCancelsCraftingAndEveryServerChangeEndsATrade) {
    FakeCrafting crafting;
    core::ScopedGameService<core::ICraftingService> registration(&crafting);
    auto* windows = GameObject::Create("Windows")->AddComponent<core::UIWindowsManager>();
    GameObject* tradeObject = GameObject::Create("Trade");
    auto* trade = tradeObject->AddComponent<core::UIWindow>();
    tradeObject->SetActive(false);
    windows->SetWindow(core::WindowType::Trade, trade);
    using R = server_client::InventoryUpdateReason;
    // The reason travels as a plain byte. 77 is passed as such, without a name, and must be
    // treated like any reason other than Craft: it cancels.
    for (const auto& [reason, cancels] :
         std::vector<std::pair<std::uint8_t, int>>{{static_cast<std::uint8_t>(R::Craft), 0},
                                                   {static_cast<std::uint8_t>(R::NoSpecialReason), 1},
                                                   {static_cast<std::uint8_t>(R::TradeCompleted), 1},
                                                   {static_cast<std::uint8_t>(R::TradeCanceled), 1},
                                                   {static_cast<std::uint8_t>(R::NoSpaceToCompleteTrade), 1},
                                                   {77, 1}}) {
        // Both are set up again for each row: the counter would otherwise add up, and the trade
        // was closed by the row before.
        crafting.cancels = 0;
        trade->OpenWindow();
        core::ItemCollection items(4);
        items.SetSlot(core::ItemStack(5, 1), 2);
        server_client::ServerEventApplier::HandleInventoryData({reason, items});
        EXPECT_EQ(crafting.cancels, cancels) << "reason " << int(reason);
        // The inventory is taken over whatever the reason is, including the craft that leaves
        // crafting alone.
        EXPECT_EQ(core::GameSessionState::localInventory.GetSlot(2), (core::ItemSlot{core::ItemStack(5, 1)}));
        EXPECT_FALSE(trade->IsWindowOpen()) << "reason " << int(reason);
    }
    // One slot changed by the server ends a trade too, and leaves a running craft to its own check.
    crafting.cancels = 0;
    trade->OpenWindow();
    // An empty item clears slot 2, the one filled by the rows above. The trade closes as before,
    // but no cancel is sent for a single slot.
    server_client::ServerEventApplier::HandleItemAdded({2, std::nullopt});
    EXPECT_FALSE(trade->IsWindowOpen());
    EXPECT_EQ(crafting.cancels, 0);
    EXPECT_EQ(core::GameSessionState::localInventory.GetSlot(2), std::nullopt);
}

TEST_F(HeadsUpCountersTest, AnEscapedPrisonersDropsGrowAtEachMorningOnly) {
    FakeDrops drops;
    core::ScopedGameService<core::IPackageDropService> registration(&drops);
    core::GlobalManager::gameConstants.PackageDropsAmountPerDay = 1;
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    core::GameSessionState::matchStarted = true;
    struct Row {
        bool escaped;
        bool isDay;
        int dropsAfter;
        int changes;
    };
    // The rows share one running total. A day without an escape and a night after it add nothing;
    // the next two day changes add one each, 0 + 1 = 1 and 1 + 1 = 2. The last row follows another
    // day, so each day message counts, with no night needed in between.
    for (const Row row :
         {Row{false, true, 0, 0}, Row{true, false, 0, 0}, Row{true, true, 1, 1}, Row{true, true, 2, 2}}) {
        core::GameSessionState::localEscaped = row.escaped;
        server_client::ServerEventApplier::HandleOnTimeChanged({row.isDay, 60, 2});
        EXPECT_EQ(core::GameSessionState::packageDropsLeft, row.dropsAfter);
        // The panel is told only when the number really changed, so the count of notices stays at
        // 0 through the first two rows.
        EXPECT_EQ(drops.changes, row.changes);
    }
}

} // namespace
