// Spending in a match on the real "InGame" interface against the scripted test game server: a
// prisoner crafts through the crafting window with the synthetic pointer (and a craft is cancelled or
// comes to nothing when the inventory changes under it), a guard buys searches and items in the shop
// with its points, limits, full inventory and the server's correction, and an escaped prisoner drops
// packages that another prisoner picks up.
#include "tests/match/scripted_match_fixture.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/popup_message.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/platform/input_devices.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "match/active_game_ui_manager.h"
#include "match/cameras.h"
#include "match/dynamic_interactables.h"
#include "match/heads_up_counters.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "tests/support/headless_world.h"
#include "ui/crafting_ui.h"
#include "ui/equipment_shop_window.h"
#include "ui/inventory_windows.h"
#include "ui/lobby_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kRequestCrafting = 27, kDropPackage = 34, kEquipmentShopBuy = 36;
constexpr double kFrame = 1.0 / 60.0;

// Recipes of the shipped crafting table (their index is what the server is asked for).
constexpr int kShovel = 0, kPickaxe = 1, kWireCutters = 2, kScrewdriver = 3, kSpaceshipPart = 9;
constexpr std::uint8_t kScrap = 11, kTape = 23, kWood = 21, kRope = 12, kScrewdriverItem = 5;

nlohmann::json Event(nlohmann::json fields) {
    return fields;
}

nlohmann::json Inventory(std::vector<nlohmann::json> items) {
    return Event({{"type", "InventoryData"}, {"items", items}});
}

// Records what the windows ask of the guide popups.
struct GuideCalls : core::IGuidePopupsService {
    std::vector<std::string> calls;
    void ShowGuidePopupIfNeeded(core::GuidePopupType type, bool) override {
        calls.push_back("show " + std::to_string(static_cast<int>(type)));
    }
    void ClosePopupIfOpen(core::GuidePopupType type) override {
        calls.push_back("close " + std::to_string(static_cast<int>(type)));
    }
    void CloseCurrentPopupIfNeeded() override {}
    void RunAfterRealtime(float, std::function<void()>) override {}
    // The calls about one popup (the match's start guide comes a second after the role reveal).
    std::vector<std::string> Of(core::GuidePopupType type) const {
        const std::string suffix = " " + std::to_string(static_cast<int>(type));
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.ends_with(suffix)) {
                out.push_back(call);
            }
        }
        return out;
    }
    static std::string Show(core::GuidePopupType type) {
        return "show " + std::to_string(static_cast<int>(type));
    }
    static std::string Close(core::GuidePopupType type) {
        return "close " + std::to_string(static_cast<int>(type));
    }
};

class ShopFlowTest : public match_tests::ScriptedMatchFixture {
protected:
    ShopFlowTest() : ScriptedMatchFixture(ui::PlaceLobbyPanels) {}

    // The shipped match for the role with only `events` (held), started and past the role reveal.
    void StartMatch(const std::string& role, std::vector<nlohmann::json> events) {
        OpenScriptedLobby([&](nlohmann::json& script) {
            script["game"]["localRole"] = role;
            script["match"] = events;
        });
        StartGamePastRoleReveal();
        hud = match::ActiveGameUIManager::Instance();
        ASSERT_NE(hud, nullptr);
    }
    void Run(double seconds) { world.StepFor(seconds, kFrame); }
    void SendNext() { ASSERT_TRUE(server->matchScript()->SendNext()); }
    engine::SyntheticPointer Pointer() {
        return engine::SyntheticPointer([this] { world.Step(kFrame); });
    }
    void Click(engine::GameObject* object) {
        ASSERT_NE(object, nullptr);
        Pointer().Click(object);
    }
    std::string PopupText() {
        const auto* popup = core::GlobalManager::Instance()->GetPopupMessage();
        return popup != nullptr ? popup->shownText() : "";
    }
    static std::uint8_t ItemAt(std::size_t slot) {
        const core::ItemSlot stack = core::GameSessionState::localInventory.GetSlot(slot);
        return stack && !stack->IsEmpty() ? stack->itemId : 0;
    }

    match::ActiveGameUIManager* hud = nullptr;
};

// --- Crafting ------------------------------------------------------------------------------------

class CraftingFlowTest : public ShopFlowTest {
protected:
    // A prisoner holding the screwdriver's and the shovel's ingredients, with the window open.
    void OpenWithIngredients(std::vector<nlohmann::json> laterEvents = {}) {
        std::vector<nlohmann::json> events{Inventory({{kScrap, 1}, {kTape, 1}, {kWood, 1}, {kRope, 1}})};
        events.insert(events.end(), laterEvents.begin(), laterEvents.end());
        StartMatch("Prisoner", events);
        SendNext();
        ASSERT_TRUE(StepUntil([] { return ItemAt(3) == kRope; }));
        crafting = ui::CraftingUI::Instance();
        ASSERT_NE(crafting, nullptr);
        guideRegistration = std::make_unique<core::ScopedGameService<core::IGuidePopupsService>>(&guide);
        Click(hud->prisonerUI->FindChild("OpenCraftingButton"));
        ASSERT_TRUE(crafting->IsWindowOpen());
    }
    engine::GameObject* RecipeButton(int index) { return crafting->RecipeButtons()[index]->gameObject(); }
    std::string CraftText() { return crafting->craftButtonText->text; }

    ui::CraftingUI* crafting = nullptr;
    GuideCalls guide;
    std::unique_ptr<core::ScopedGameService<core::IGuidePopupsService>> guideRegistration;
};

TEST_F(CraftingFlowTest, APrisonerCraftsTheSelectedRecipeAfterItsTimeAndTheServerAnswersWithTheProduct) {
    OpenWithIngredients();
    const auto& buttons = crafting->RecipeButtons();
    ASSERT_EQ(buttons.size(), 12u) << "one button per recipe of the table, in its order";
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(buttons[i]->gameObject()->activeSelf(), i != kSpaceshipPart)
            << "recipe " << i << ": only the spaceship part is another map's";
        EXPECT_EQ(buttons[i]->recipeIndex, i);
    }
    // What the inventory can make now: the shovel (wood, scrap, rope) and the screwdriver (scrap, tape);
    // not the pickaxe (no metal, no stone) nor the wire cutters (two scraps, one held).
    struct Row {
        int recipe;
        bool canCraft;
    };
    for (const Row row :
         {Row{kShovel, true}, Row{kPickaxe, false}, Row{kWireCutters, false}, Row{kScrewdriver, true}}) {
        const auto* button = buttons[row.recipe].Get();
        EXPECT_EQ(button->backgroundImage->color,
                  row.canCraft ? button->canCraftColor : button->cantCraftColor)
            << "recipe " << row.recipe;
    }
    EXPECT_EQ(crafting->SelectedRecipe(), kShovel) << "a fresh opening starts at the first recipe";
    EXPECT_TRUE(buttons[kShovel]->selectedMark->activeSelf());
    ASSERT_EQ(crafting->IngredientIcons().size(), 3u);
    EXPECT_EQ(crafting->IngredientIcons()[0]->sprite, "ItemIcons/itemIcon.21");
    EXPECT_EQ(CraftText(), "Craft");

    Click(RecipeButton(kPickaxe));
    EXPECT_EQ(crafting->SelectedRecipe(), kPickaxe);
    EXPECT_FALSE(crafting->craftButton->interactable) << "nothing to craft it from";
    EXPECT_EQ(crafting->craftArrow->color, crafting->cantCraftArrowColor);
    EXPECT_FALSE(buttons[kShovel]->selectedMark->activeSelf());

    Click(RecipeButton(kScrewdriver));
    EXPECT_EQ(crafting->SelectedRecipe(), kScrewdriver);
    EXPECT_TRUE(buttons[kScrewdriver]->selectedMark->activeSelf());
    ASSERT_EQ(crafting->IngredientIcons().size(), 2u);
    EXPECT_EQ(crafting->IngredientIcons()[1]->sprite, "ItemIcons/itemIcon.23");
    EXPECT_EQ(crafting->productImage->sprite, "ItemIcons/itemIcon.5");
    ASSERT_TRUE(crafting->craftButton->interactable);

    Click(crafting->craftButton->gameObject());
    EXPECT_TRUE(crafting->IsCraftingInProgress());
    EXPECT_EQ(CraftText(), "Crafting...");
    EXPECT_FALSE(crafting->craftButton->interactable);
    EXPECT_EQ(crafting->craftArrow->color, crafting->craftingArrowColor);
    // The screwdriver takes 3 s: half of it fills half of the arrow, and another recipe cannot be
    // chosen meanwhile.
    Run(1.5);
    EXPECT_NEAR(crafting->craftArrowFill->fillAmount, 0.5f, 0.03f);
    Click(RecipeButton(kShovel));
    EXPECT_EQ(crafting->SelectedRecipe(), kScrewdriver);
    EXPECT_EQ(server->CountReceived(kRequestCrafting), 0) << "not before the time is up";

    ASSERT_TRUE(StepUntil([&] { return server->CountReceived(kRequestCrafting) == 1; }));
    EXPECT_EQ(server->ReceivedPayloads(kRequestCrafting)[0], (Bytes{kScrewdriver}));
    // The server's craft: scrap and tape out, the screwdriver into the first free slot.
    ASSERT_TRUE(StepUntil([] { return ItemAt(0) == kScrewdriverItem; }));
    EXPECT_EQ(ItemAt(1), 0);
    EXPECT_EQ(ItemAt(2), kWood);
    EXPECT_FALSE(crafting->IsCraftingInProgress()) << "a craft's own result ends nothing";
    EXPECT_EQ(CraftText(), "Craft");
    EXPECT_FLOAT_EQ(crafting->craftArrowFill->fillAmount, 0.0f);
    EXPECT_FALSE(crafting->craftButton->interactable) << "the open window shows the new inventory";
    EXPECT_EQ(buttons[kShovel]->backgroundImage->color, buttons[kShovel]->cantCraftColor);

    // Only one window at a time: with the pause menu up the crafting window does not open.
    crafting->CloseWindow();
    const std::string show = GuideCalls::Show(core::GuidePopupType::PrisonerCraft);
    EXPECT_EQ(guide.Of(core::GuidePopupType::PrisonerCraft),
              (std::vector<std::string>{show, show, GuideCalls::Close(core::GuidePopupType::PrisonerCraft)}))
        << "the window's hint is asked for on opening and on the refresh after the craft (the popups show it "
           "once), and goes with the window";
    auto* windows = core::UIWindowsManager::Instance();
    windows->OpenWindow(core::WindowType::PauseMenu);
    hud->OpenCraftingWindow();
    EXPECT_FALSE(crafting->IsWindowOpen());
}

TEST_F(CraftingFlowTest, ACraftEndsWithoutARequestWhenTheInventoryChangesUnderIt) {
    // The server's own inventory update (here after a trade of nothing) cancels a running craft.
    OpenWithIngredients({Inventory({{kScrap, 1}, {kTape, 1}, {kWood, 1}, {kRope, 1}})});
    Click(RecipeButton(kScrewdriver));
    Click(crafting->craftButton->gameObject());
    Run(1.0);
    ASSERT_TRUE(crafting->IsCraftingInProgress());
    SendNext();
    ASSERT_TRUE(StepUntil([&] { return !crafting->IsCraftingInProgress(); }));
    EXPECT_EQ(CraftText(), "Craft");
    EXPECT_FLOAT_EQ(crafting->craftArrowFill->fillAmount, 0.0f);
    EXPECT_TRUE(crafting->craftButton->interactable) << "it can be started again";
    Run(3.0);
    EXPECT_EQ(server->CountReceived(kRequestCrafting), 0) << "a cancelled craft asks for nothing";

    // A slot emptied by the server on its own does not cancel; the craft then finds its tape gone.
    Click(crafting->craftButton->gameObject());
    Run(1.0);
    engine::LogCapture log;
    server_client::ServerEventApplier::HandleItemAdded({1, std::nullopt});
    EXPECT_TRUE(crafting->IsCraftingInProgress());
    Run(2.2);
    EXPECT_FALSE(crafting->IsCraftingInProgress());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "craft finished but are no resources to craft"));
    Run(0.5);
    EXPECT_EQ(server->CountReceived(kRequestCrafting), 0);
}

// --- The guard's shop ----------------------------------------------------------------------------

class GuardShopFlowTest : public ShopFlowTest {
protected:
    void OpenShop(int points) {
        StartMatch("Guard", {Event({{"type", "UpdateSearchesLeft"}, {"searches", 2}}),
                             Event({{"type", "UpdateBuyPoints"}, {"points", points}})});
        SendNext();
        SendNext();
        ASSERT_TRUE(StepUntil([&] { return core::GameSessionState::buyPoints == points; }));
        shop = dynamic_cast<ui::InGameEquipmentShopWindow*>(
            core::UIWindowsManager::Instance()->GetWindow(core::WindowType::Shop));
        ASSERT_NE(shop, nullptr);
        guideRegistration = std::make_unique<core::ScopedGameService<core::IGuidePopupsService>>(&guide);
        Click(hud->guardUI->FindChild("OpenShopButton"));
        ASSERT_TRUE(shop->IsWindowOpen());
        points_ = hud->buyPointsUI->GetComponent<match::BuyPointsUI>();
        searches_ = hud->searchesLeftUI->GetComponent<match::SearchesLeftUI>();
    }
    // Presses the entry, then buy, and waits for the server's points when it should answer.
    void Buy(std::uint8_t item, std::optional<int> pointsAfter) {
        Click(shop->Entry(item)->gameObject());
        ASSERT_EQ(shop->SelectedItem(), item);
        Click(shop->buyButton->gameObject());
        if (pointsAfter) {
            ASSERT_TRUE(StepUntil([&] { return core::GameSessionState::buyPoints == *pointsAfter; }));
            world.StepFrames(3);
        }
    }
    std::string Limit(std::uint8_t item) { return shop->Entry(item)->buyLimitText->text; }
    std::string PointsText() { return points_->buyPointsLeftText->text; }
    std::string PointsDifference() { return points_->buyPointsDifference->text->text; }

    ui::InGameEquipmentShopWindow* shop = nullptr;
    GuideCalls guide;
    std::unique_ptr<core::ScopedGameService<core::IGuidePopupsService>> guideRegistration;
    match::BuyPointsUI* points_ = nullptr;
    match::SearchesLeftUI* searches_ = nullptr;
};

TEST_F(GuardShopFlowTest, AGuardBuysSearchesAndItemsWithinPointsAndLimitsAndTheServerCorrectsACount) {
    OpenShop(30);
    // The search first, then the table's items.
    std::vector<std::uint8_t> ids;
    for (const auto& [id, entry] : shop->Entries()) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{0, 18, 25, 26, 27, 42}));
    auto* search = shop->Entry(0);
    EXPECT_EQ(search->nameText->text, "One search");
    EXPECT_EQ(search->costText->text, "3");
    EXPECT_FALSE(search->tooltip->enabled());
    EXPECT_EQ(Limit(25), "0/3");
    EXPECT_EQ(Limit(18), "") << "no limit, no limit text";
    EXPECT_FALSE(shop->buyButton->interactable) << "nothing selected yet";
    EXPECT_EQ(PointsText(), "30");
    EXPECT_EQ(PointsDifference(), "") << "the first value only sets the base";

    // A search: points down by its cost, one more search; both counters show the change.
    Buy(0, 27);
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::guardSearchesLeft == 3; }));
    EXPECT_EQ(server->ReceivedPayloads(kEquipmentShopBuy).back(), (Bytes{0}));
    EXPECT_EQ(PointsText(), "27");
    EXPECT_EQ(PointsDifference(), "-3");
    EXPECT_EQ(points_->buyPointsDifference->text->color, match::PointsDifferenceUI::kLoss);
    EXPECT_EQ(searches_->searchesLeftText->text, "3/5");
    EXPECT_EQ(searches_->searchesDifference->text->text, "+1");
    EXPECT_EQ(searches_->searchesDifference->text->color, match::PointsDifferenceUI::kGain);
    EXPECT_FALSE(shop->buyButton->interactable) << "the search is not kept selected";

    // The first purchase of item 25 is refused: the server takes the count back down.
    // (The press is made directly here: the server's answer may come within the frames of a click.)
    Click(shop->Entry(25)->gameObject());
    shop->BuyButtonPressed();
    EXPECT_EQ(Limit(25), "1/3") << "counted when sent";
    ASSERT_TRUE(StepUntil([&] { return shop->BoughtCount(25) == 0; }));
    EXPECT_EQ(Limit(25), "0/3");
    EXPECT_EQ(core::GameSessionState::buyPoints, 27);
    EXPECT_EQ(ItemAt(0), 0);
    Buy(25, 23);
    ASSERT_TRUE(StepUntil([] { return ItemAt(0) == 25; }));
    EXPECT_EQ(Limit(25), "1/3");
    EXPECT_EQ(shop->SelectedItem(), 25) << "an item still buyable stays selected";
    EXPECT_TRUE(shop->buyButton->interactable);

    // Item 26 is limited to two: the second fills the limit in red, a third is refused here.
    Buy(26, 17);
    Buy(26, 11);
    EXPECT_EQ(Limit(26), "2/2");
    EXPECT_EQ(shop->Entry(26)->buyLimitText->color, ui::InGameEquipmentShopItemUI::kRed);
    EXPECT_FALSE(shop->buyButton->interactable) << "a full limit clears the selection";
    const int sent = server->CountReceived(kEquipmentShopBuy);
    Buy(26, std::nullopt);
    EXPECT_EQ(PopupText(), "You reached the buy limit of this item.");
    ASSERT_TRUE(StepUntil([] { return ItemAt(2) == 26; }));

    // A full inventory refuses items but not searches.
    Buy(18, 9);
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::localInventory.IsFull(); }));
    Buy(18, std::nullopt);
    EXPECT_EQ(PopupText(), "Your inventory is full.");
    world.StepFrames(10);
    EXPECT_EQ(server->CountReceived(kEquipmentShopBuy), sent + 1) << "neither refusal was sent";
    Buy(0, 6);
    EXPECT_EQ(shop->Entry(42)->costText->color, ui::InGameEquipmentShopItemUI::kWhite);
    Buy(0, 3);
    // What costs more than the 3 points left is red and cannot be pressed.
    struct Row {
        std::uint8_t item;
        bool affordable;
    };
    for (const Row row :
         {Row{0, true}, Row{18, true}, Row{25, false}, Row{26, false}, Row{27, true}, Row{42, false}}) {
        const auto* entry = shop->Entry(row.item);
        EXPECT_EQ(entry->costText->color, row.affordable ? ui::InGameEquipmentShopItemUI::kWhite
                                                         : ui::InGameEquipmentShopItemUI::kRed)
            << "item " << int(row.item);
        EXPECT_EQ(entry->costIconImage->color, entry->costText->color);
        EXPECT_EQ(entry->button->interactable, row.affordable) << "item " << int(row.item);
    }
    EXPECT_EQ(searches_->searchesLeftText->text, "5/5");

    guide.calls.clear();
    shop->CloseWindow();
    EXPECT_EQ(guide.calls,
              (std::vector<std::string>{GuideCalls::Close(core::GuidePopupType::GuardItemShop)}));
    guide.calls.clear();
    shop->OpenWindow();
    EXPECT_EQ(guide.calls,
              (std::vector<std::string>{GuideCalls::Close(core::GuidePopupType::GuardFinishedTasks),
                                        GuideCalls::Show(core::GuidePopupType::GuardItemShop)}));
}

// --- Package drops -------------------------------------------------------------------------------

TEST_F(ShopFlowTest, AnEscapedPrisonerDropsPackagesAtTheChosenPointsUntilNoneAreLeft) {
    StartMatch("Prisoner",
               {Event({{"type", "PrisonerEscaped"}, {"player", "local"}}),
                Event({{"type", "TimeChanged"}, {"isDay", false}, {"secondsLeft", 60}, {"day", 1}}),
                Event({{"type", "TimeChanged"}, {"isDay", true}, {"secondsLeft", 120}, {"day", 2}})});
    SendNext();
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::localEscaped; }));
    world.StepFrames(3);
    auto* drops = hud->dropPackageUI->GetComponent<match::DropPackageUI>();
    ASSERT_TRUE(drops->gameObject()->activeInHierarchy()) << "on the escaped player's panel";
    EXPECT_EQ(drops->dropsLeftText->text, "Drops left: 2");
    EXPECT_EQ(drops->dropsLeftText->color, match::DropPackageUI::kDropsLeft);
    const std::vector<std::string> places{"the yard", "the kitchen roof", "the guard tower"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            drops->dropPointsButtons[i]->gameObject()->FindChild("Text")->GetComponent<engine::Text>()->text,
            places[i]);
    }
    EXPECT_FALSE(drops->dropPackageButton->interactable);

    // Choosing a point takes the overhead camera over it; panning away drops the choice.
    auto* camera = match::CameraManager::Instance()->escapedPlayerCameraLogic;
    const engine::Vector3 point = match::MapReferences::Instance()->dropPoints[0]->transform()->position();
    Click(drops->dropPointsButtons[0]->gameObject());
    EXPECT_EQ(drops->selectedDropPoint, 0);
    EXPECT_TRUE(drops->dropPackageButton->interactable);
    EXPECT_EQ(drops->dropPointsButtons[0]->gameObject()->GetComponent<engine::Image>()->color,
              drops->selectedButtonColor);
    EXPECT_FLOAT_EQ(camera->targetPosition.x, point.x);
    EXPECT_FLOAT_EQ(camera->targetPosition.z, point.z - camera->dropPackagePositionOffset);
    world.devices().keyboard.QueueKey(engine::Key::D, true);
    world.StepFrames(5);
    world.devices().keyboard.QueueKey(engine::Key::D, false);
    world.StepFrames(2);
    EXPECT_EQ(drops->selectedDropPoint, -1);
    EXPECT_FALSE(drops->dropPackageButton->interactable);
    EXPECT_EQ(drops->dropPointsButtons[0]->gameObject()->GetComponent<engine::Image>()->color,
              drops->unSelectedButtonColor);

    // A drop: one fewer left, the index sent, the server's notice and its package at that point.
    Click(drops->dropPointsButtons[1]->gameObject());
    Click(drops->dropPackageButton->gameObject());
    EXPECT_EQ(drops->dropsLeftText->text, "Drops left: 1");
    EXPECT_EQ(drops->selectedDropPoint, -1);
    ASSERT_TRUE(StepUntil([&] { return server->CountReceived(kDropPackage) == 1; }));
    EXPECT_EQ(server->ReceivedPayloads(kDropPackage)[0], (Bytes{1}));
    auto* objects = match::DynamicInteractablesManager::Instance();
    ASSERT_TRUE(StepUntil([&] { return objects->FindDynamicInteractable(9000) != nullptr; }));
    EXPECT_EQ(PopupText(), "A package was dropped at the kitchen roof.");
    const engine::Vector3 second = match::MapReferences::Instance()->dropPoints[1]->transform()->position();
    EXPECT_EQ(objects->FindDynamicInteractable(9000)->transform()->position(), second);

    // The last drop turns the count red; then no point makes the button usable.
    Click(drops->dropPointsButtons[2]->gameObject());
    Click(drops->dropPackageButton->gameObject());
    EXPECT_EQ(drops->dropsLeftText->text, "Drops left: 0");
    EXPECT_EQ(drops->dropsLeftText->color, match::DropPackageUI::kNoDropsLeft);
    Click(drops->dropPointsButtons[0]->gameObject());
    EXPECT_FALSE(drops->dropPackageButton->interactable);
    drops->OnDropPackageButton();
    EXPECT_EQ(PopupText(), "You have no package drops left.");
    ASSERT_TRUE(StepUntil([&] { return server->CountReceived(kDropPackage) == 2; }));

    // Nightfall gives nothing; the next morning one more drop.
    SendNext();
    world.StepFrames(30);
    EXPECT_EQ(drops->dropsLeftText->text, "Drops left: 0");
    SendNext();
    ASSERT_TRUE(StepUntil([&] { return drops->dropsLeftText->text == "Drops left: 1"; }));
    EXPECT_EQ(drops->dropsLeftText->color, match::DropPackageUI::kDropsLeft);
    EXPECT_EQ(server->CountReceived(kDropPackage), 2);
}

TEST_F(ShopFlowTest, APrisonerPicksUpADroppedPackageAndItsItemLandsInTheInventory) {
    StartMatch("Prisoner", {});
    // A package another escaped prisoner dropped at the first point.
    server_client::ClientRequestsSender::DropPackage(0);
    auto* objects = match::DynamicInteractablesManager::Instance();
    ASSERT_TRUE(StepUntil([&] { return objects->FindDynamicInteractable(9000) != nullptr; }));
    engine::Handle<engine::GameObject> package(objects->FindDynamicInteractable(9000)->gameObject());
    EXPECT_EQ(package->GetComponent<match::InteractableLogic>()->interactableType,
              core::InteractableType::PackageDrop);
    server_client::ClientRequestsSender::Interact(9000, core::InteractableType::PackageDrop, 255);
    ASSERT_TRUE(StepUntil([] { return ItemAt(0) == 13; }));
    EXPECT_EQ(objects->FindDynamicInteractable(9000), nullptr) << "removed, with its effect";
    ASSERT_TRUE(StepUntil([&] { return !package; }));
    // A second use of the same package finds nothing there.
    server_client::ClientRequestsSender::Interact(9000, core::InteractableType::PackageDrop, 255);
    world.StepFrames(30);
    EXPECT_EQ(ItemAt(1), 0);
}

} // namespace
