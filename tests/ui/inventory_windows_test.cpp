// The inventory bar and the loot window on the real "InGame" interface against the scripted test game
// server: the crate beside the prisoner opens on the server's answer to the interaction key, items
// come out by double-click and by drag with the bytes the server gets, the number keys select slots
// for the use button and for the next interaction, and swaps and deletions report the inventory.
#include "tests/ui/match_windows_fixture.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/items_data_provider.h"
#include "core/localized_messages.h"
#include "core/match_panel_services.h"
#include "core/popup_message.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/platform/input_devices.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "match/active_game_ui_manager.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/map_objects.h"
#include "match/player_references.h"
#include "match/quick_play.h"
#include "tests/support/headless_world.h"
#include "ui/inventory_windows.h"
#include "ui/lobby_placement.h"
#include "ui/menu_widgets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using test_support::TestGameServer;

constexpr std::uint8_t kFinishedLoading = 8, kInteract = 12, kLocalInventoryUpdate = 19,
                       kCloseLootWindow = 20, kTakeFromLoot = 21, kDeletedInventoryItem = 22;
constexpr std::uint8_t kSpoon = 1, kEnergyDrink = 13, kPhone = 30;

class InventoryWindowsTest : public match_tests::MatchWindowsFixture {
protected:
    // The shipped match with the local prisoner placed beside the map's lootable crate, started.
    void StartBesideTheCrate() {
        StartMatchAt({-11.5f, 0.0f, 0.6f});
        bar = ui::InventoryUI::Instance();
        loot = ui::LootUI::Instance();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(loot, nullptr);
    }
    engine::GameObject* InventoryPicture(int slot) {
        return bar->inventorySlots[slot]->itemSlotUI->gameObject();
    }
    engine::GameObject* InventorySlotObject(int slot) { return bar->inventorySlots[slot]->gameObject(); }
    engine::GameObject* LootPicture(int slot) { return loot->lootSlots[slot]->itemSlotUI->gameObject(); }
    std::uint8_t ShownInInventory(int slot) { return bar->inventorySlots[slot]->itemSlotUI->ShownItemId(); }
    std::uint8_t ShownInLoot(int slot) { return loot->lootSlots[slot]->itemSlotUI->ShownItemId(); }
    ui::InventoryUI* bar = nullptr;
    ui::LootUI* loot = nullptr;
};

TEST_F(InventoryWindowsTest, TheCrateOpensOnTheServersAnswerAndItsItemsComeOutByDoubleClickAndByDrag) {
    StartBesideTheCrate();
    EXPECT_FALSE(loot->IsWindowOpen());
    Tap(engine::Key::E);
    WaitFor(kInteract, 1);
    ASSERT_TRUE(loot->IsWindowOpen()) << "the server's OpenLootable opens the loot window";
    EXPECT_EQ(ShownInLoot(0), kSpoon);
    EXPECT_EQ(ShownInLoot(1), kEnergyDrink);
    EXPECT_EQ(ShownInLoot(2), kPhone);
    EXPECT_TRUE(ShownInLoot(3) == 0 && !LootPicture(3)->activeSelf())
        << "a shorter container leaves the rest empty";
    // The spoon's picture: 7 of 10 uses, marked illegal and metal.
    const auto* spoon = loot->lootSlots[0]->itemSlotUI.Get();
    EXPECT_TRUE(spoon->itemUses->activeSelf());
    EXPECT_EQ(spoon->usesLeftText->text, "70%");
    EXPECT_FLOAT_EQ(spoon->usesLeftFillImage->fillAmount, 0.7f);
    EXPECT_TRUE(spoon->illegalIndecator->activeSelf());
    EXPECT_TRUE(spoon->metalIndecator->activeSelf());
    EXPECT_FALSE(loot->lootSlots[2]->itemSlotUI->itemUses->activeSelf()) << "the phone has no uses";

    // A double-click asks for any free slot; the server's inventory update shows the spoon arrived.
    Pointer().DoubleClick(LootPicture(0));
    WaitFor(kTakeFromLoot, 1);
    EXPECT_EQ(server->ReceivedPayloads(kTakeFromLoot).back(), (Bytes{0, 255}));
    ASSERT_TRUE(StepUntil([&] { return ShownInInventory(0) == kSpoon; }));
    EXPECT_EQ(ShownInLoot(0), 0) << "the refreshed container";

    // A drag onto the third inventory slot asks for that slot; both pictures empty at once, before
    // any answer (the server hears nothing until the check is done, then gets the resent request).
    server->SetMuted(true);
    Pointer().Drag(LootPicture(1), InventorySlotObject(2));
    EXPECT_EQ(ShownInLoot(1), 0);
    EXPECT_EQ(ShownInInventory(2), 0);
    server->SetMuted(false);
    WaitFor(kTakeFromLoot, 2);
    EXPECT_EQ(server->ReceivedPayloads(kTakeFromLoot).back(), (Bytes{1, 2}));
    ASSERT_TRUE(StepUntil([&] { return ShownInInventory(2) == kEnergyDrink; }));
    EXPECT_EQ(LootPicture(2)->parent(), loot->lootSlots[2]->gameObject());

    // A drag onto an occupied inventory slot asks for nothing; the phone stays in the container.
    Pointer().Drag(LootPicture(2), InventorySlotObject(0));
    StepFor(200ms);
    EXPECT_EQ(server->CountReceived(kTakeFromLoot), 2);
    EXPECT_EQ(ShownInLoot(2), kPhone);
    EXPECT_EQ(LootPicture(2)->parent(), loot->lootSlots[2]->gameObject()) << "the picture is back home";

    // An inventory item dropped into the container is refused with a red popup; nothing is sent.
    const int swapsBefore = server->CountReceived(kLocalInventoryUpdate);
    Pointer().Drag(InventoryPicture(0), loot->lootSlots[4]->gameObject());
    EXPECT_EQ(PopupText(), core::TranslationManager::GetTranslation("Popup.Notification.CantStoreThere"));
    StepFor(200ms);
    EXPECT_EQ(server->CountReceived(kLocalInventoryUpdate), swapsBefore);
    EXPECT_EQ(ShownInInventory(0), kSpoon);

    // With every inventory slot taken a double-click tells the player and asks for nothing.
    for (std::uint8_t slot = 0; slot < 4; ++slot) {
        if (!core::GameSessionState::localInventory.GetSlot(slot)) {
            core::GameSessionState::localInventory.SetSlot(core::ItemStack(12, 1), slot);
        }
    }
    std::string key;
    engine::Color color;
    ASSERT_TRUE(
        core::LocalizedMessages::GetNotification(core::NetworkedNotification::InventoryFull, key, color));
    Pointer().DoubleClick(LootPicture(2));
    EXPECT_EQ(PopupText(), core::TranslationManager::GetTranslation(key));
    StepFor(200ms);
    EXPECT_EQ(server->CountReceived(kTakeFromLoot), 2);

    // The close button closes the window and tells the server.
    engine::GameObject* close = loot->gameObject()->FindChild("Close");
    ASSERT_NE(close, nullptr);
    Pointer().Click(close);
    EXPECT_FALSE(loot->IsWindowOpen());
    WaitFor(kCloseLootWindow, 1);
    EXPECT_EQ(server->CountReceived(kCloseLootWindow), 1);
}

TEST_F(InventoryWindowsTest, NumberKeysSelectSlotsForTheUseButtonAndTheInteractionAndSwapsAndDeletesReport) {
    StartBesideTheCrate();
    Tap(engine::Key::E);
    WaitFor(kInteract, 1);
    ASSERT_TRUE(loot->IsWindowOpen());
    Pointer().DoubleClick(LootPicture(0)); // the spoon into slot 0
    WaitFor(kTakeFromLoot, 1);
    Pointer().Drag(LootPicture(1), InventorySlotObject(2)); // the energy drink into slot 2
    WaitFor(kTakeFromLoot, 2);
    ASSERT_TRUE(
        StepUntil([&] { return ShownInInventory(0) == kSpoon && ShownInInventory(2) == kEnergyDrink; }));
    Pointer().Click(loot->gameObject()->FindChild("Close"));
    ASSERT_FALSE(loot->IsWindowOpen());

    auto* hud = match::ActiveGameUIManager::Instance();
    ASSERT_NE(hud, nullptr);
    engine::GameObject* useButton = hud->useItemButton->gameObject();
    EXPECT_EQ(bar->GetSelectedSlot(), 255);
    EXPECT_FALSE(useButton->activeSelf());
    // 3 selects the energy drink: usable, so the use button shows and the slot is tinted.
    Tap(engine::Key::Alpha3);
    EXPECT_EQ(bar->GetSelectedSlot(), 2);
    EXPECT_EQ(match::ActiveGameUIManager::SelectedItem(), kEnergyDrink);
    EXPECT_TRUE(useButton->activeSelf());
    EXPECT_EQ(bar->inventorySlots[2]->background->color, bar->selectedSlotColor);
    // 1 selects the spoon: not usable; the drink's slot turns white again.
    Tap(engine::Key::Alpha1);
    EXPECT_EQ(bar->GetSelectedSlot(), 0);
    EXPECT_FALSE(useButton->activeSelf());
    EXPECT_EQ(bar->inventorySlots[2]->background->color, engine::Color::white());
    // The next interaction names the selected slot (the payload's last byte).
    Run(0.6);
    const int interacts = server->CountReceived(kInteract);
    Tap(engine::Key::E);
    WaitFor(kInteract, interacts + 1);
    ASSERT_FALSE(server->ReceivedPayloads(kInteract).empty());
    EXPECT_EQ(server->ReceivedPayloads(kInteract).back().back(), 0);
    if (loot->IsWindowOpen()) {
        Pointer().Click(loot->gameObject()->FindChild("Close"));
    }

    // A drag from slot 0 to slot 3 swaps them here and sends the whole inventory; the selection stays.
    Pointer().Drag(InventoryPicture(0), InventorySlotObject(3));
    EXPECT_EQ(ShownInInventory(0), 0);
    EXPECT_EQ(ShownInInventory(3), kSpoon);
    WaitFor(kLocalInventoryUpdate, 1);
    EXPECT_EQ(server->ReceivedPayloads(kLocalInventoryUpdate).back(),
              (Bytes{4, 0, 0, kEnergyDrink, 1, kSpoon, 7}));
    EXPECT_EQ(bar->GetSelectedSlot(), 0);
    EXPECT_EQ(server->matchScript()->loot().Inventory(), core::GameSessionState::localInventory);

    // While an item is dragged the delete zone takes drops; the spoon dropped there is gone.
    auto* zone = bar->deleteItemUI.Get();
    EXPECT_FALSE(zone->IsShown());
    {
        // While a craft runs the zone refuses: a red popup, the spoon stays, nothing is sent.
        struct RunningCraft : core::ICraftingService {
            bool IsCraftingInProgress() const override { return true; }
            void CancelCrafting() override {}
        } craft;
        core::ScopedGameService<core::ICraftingService> crafting(&craft);
        Pointer().Drag(InventoryPicture(3), zone->gameObject());
        EXPECT_EQ(PopupText(),
                  core::TranslationManager::GetTranslation("Popup.Crafting.CantDestroyItemsCrafting"));
        EXPECT_EQ(core::GlobalManager::Instance()->GetPopupMessage()->shownColor(),
                  (engine::Color{1, 0, 0, 1}));
        EXPECT_EQ(ShownInInventory(3), kSpoon);
        EXPECT_EQ(core::GameSessionState::localInventory.GetSlot(3)->itemId, kSpoon);
        Run(0.5);
        EXPECT_EQ(server->CountReceived(kDeletedInventoryItem), 0);
    }
    Pointer().Drag(InventoryPicture(3), zone->gameObject());
    EXPECT_FALSE(zone->IsShown()) << "hidden again once the drag ended";
    EXPECT_EQ(ShownInInventory(3), 0);
    EXPECT_FALSE(core::GameSessionState::localInventory.GetSlot(3).has_value());
    WaitFor(kDeletedInventoryItem, 1);
    EXPECT_EQ(server->ReceivedPayloads(kDeletedInventoryItem).back(), (Bytes{3}));
}

} // namespace

namespace {

TEST(ItemUsesBar, FillAndPercentCutToAnIntegerAndNoBarWithoutUses) {
    struct Case {
        int left, maximum;
        float fill;
        const char* text;
    };
    for (const Case c :
         {Case{3, 4, 0.75f, "75%"}, Case{1, 3, 1.0f / 3.0f, "33%"}, Case{2, 3, 2.0f / 3.0f, "66%"},
          Case{10, 10, 1.0f, "100%"}, Case{0, 5, 0.0f, "0%"}}) {
        const auto bar = ui::ItemSlotContentUI::UsesBarFor(c.left, c.maximum);
        ASSERT_TRUE(bar.has_value()) << c.left << "/" << c.maximum;
        EXPECT_FLOAT_EQ(bar->fill, c.fill);
        EXPECT_EQ(bar->text, c.text);
    }
    EXPECT_FALSE(ui::ItemSlotContentUI::UsesBarFor(0, 0).has_value());
    EXPECT_FALSE(ui::ItemSlotContentUI::UsesBarFor(3, 0).has_value());
}

} // namespace

namespace {

class TooltipTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        canvas->AddComponent<engine::Canvas>();
        tooltip = canvas->AddComponent<ui::TooltipUI>();
        tooltip->boundsRect = engine::Handle<engine::RectTransform>(engine::RectOf(canvas));
        engine::GameObject* box =
            ui::widgets::Place("Tooltip", canvas, {0.0f, 0.0f}, {0.0f, 0.0f}, {280.0f, 140.0f});
        tooltip->tooltipRect = engine::Handle<engine::RectTransform>(engine::RectOf(box));
    }
    void TearDown() override {
        core::ItemsDataProvider::LoadItemsData();
        HeadlessWorldTest::TearDown();
        engine::Locale::Reset();
    }
    ui::TooltipUI* tooltip = nullptr;
};

TEST_F(TooltipTest, DescriptionThenTheTranslatedPropertiesAndTheHeadingOnlyAboveAtLeastOneProperty) {
    core::ItemsDataProvider::LoadItemsDataFromText(R"({"Items": [
        {"Id": 1, "ItemValues": {"Uses": 10, "Power": 1}, "Properties": ["CanDig", "ContainsMetal", "Illegal"]},
        {"Id": 9, "Properties": ["Raft"]},
        {"Id": 12}], "UseablesTypes": {}})");
    const auto tr = [](const char* key) { return core::TranslationManager::GetTranslation(key); };
    EXPECT_EQ(ui::TooltipUI::DescriptionOf(1),
              "<color=yellow>" + tr("Item.Description.1") + "</color>\n" + tr("Tooltip.Properties") +
                  " <nobr>" + tr("Item.Property.ContainsMetal") + "</nobr>, <nobr>" +
                  tr("Item.Property.CanDig") + "</nobr>, <nobr>" + tr("Item.Property.Illegal") + "</nobr>");
    // A property without a text of its own leaves no heading behind.
    EXPECT_EQ(ui::TooltipUI::DescriptionOf(9), "<color=yellow>" + tr("Item.Description.9") + "</color>\n");
    EXPECT_EQ(ui::TooltipUI::DescriptionOf(12), "<color=yellow>" + tr("Item.Description.12") + "</color>\n");
}

TEST_F(TooltipTest, ThePlaceFollowsThePointerWithTheOffsetAndStaysInsideTheBounds) {
    world.Step();
    const engine::Rect bounds = tooltip->boundsRect->worldRect();
    ASSERT_GT(bounds.width, 300.0f);
    ASSERT_GT(bounds.height, 160.0f);
    const engine::Vector3 offset = tooltip->standaloneTooltipOffset;
    const engine::Vector3 free = tooltip->PlaceFor({100.0f, 100.0f, 0.0f});
    EXPECT_FLOAT_EQ(free.x, bounds.x + 100.0f + offset.x);
    EXPECT_FLOAT_EQ(free.y, bounds.y + 100.0f + offset.y);
    // At the right and top edges the whole tooltip stays inside.
    const engine::Vector3 corner =
        tooltip->PlaceFor({bounds.x + bounds.width - 5.0f, bounds.y + bounds.height - 5.0f, 0.0f});
    EXPECT_FLOAT_EQ(corner.x, bounds.x + bounds.width - 280.0f);
    EXPECT_FLOAT_EQ(corner.y, bounds.y + bounds.height - 140.0f);
    const engine::Vector3 low = tooltip->PlaceFor({bounds.x - 50.0f, bounds.y - 50.0f, 0.0f});
    EXPECT_FLOAT_EQ(low.x, bounds.x);
    EXPECT_FLOAT_EQ(low.y, bounds.y);
}

} // namespace

namespace {

TEST_F(TooltipTest, APictureOutsideTheSlotsHidesOnDisableOnlyTheTooltipItShowed) {
    engine::GameObject* tip = tooltip->tooltipRect->gameObject();
    tip->SetActive(false);
    const auto caller = [&](const char* name, std::uint8_t id) {
        engine::GameObject* object = engine::GameObject::Create(name);
        auto* c = object->AddComponent<ui::TooltipItemCallerUI>();
        c->Init(id);
        return c;
    };
    ui::TooltipItemCallerUI* first = caller("First", 1);
    ui::TooltipItemCallerUI* second = caller("Second", 12);
    ui::TooltipItemCallerUI* none = caller("None", 0);
    engine::PointerEventData data;

    none->OnPointerEnter(data);
    EXPECT_FALSE(tip->activeSelf()) << "no item, no tooltip";
    first->OnPointerEnter(data);
    EXPECT_TRUE(tip->activeSelf());
    first->OnPointerExit(data);
    EXPECT_FALSE(tip->activeSelf());
    second->OnPointerEnter(data);
    ASSERT_TRUE(tip->activeSelf());
    // The first one's picture going away leaves the second one's tooltip.
    first->gameObject()->SetActive(false);
    EXPECT_TRUE(tip->activeSelf());
    second->gameObject()->SetActive(false);
    EXPECT_FALSE(tip->activeSelf());
    EXPECT_FALSE(second->Shown());
}

} // namespace
