// The storage box and the trades on the real "InGame" interface against the scripted test game
// server: every move in the storage window is one storage operation with its exact bytes and the box
// shows what the server answers; a scripted player's trade request slides in, and the trade window
// keeps both offers and both accepted marks, sends the whole offer after each local change and ends
// on the server's inventory update.
#include "tests/ui/match_windows_fixture.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/localized_messages.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "tests/support/byte_builder.h"
#include "ui/inventory_windows.h"
#include "ui/storage_trade_windows.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using test_support::ByteBuilder;

constexpr std::uint8_t kInteract = 12, kLocalInventoryUpdate = 19, kTradeRequestResponse = 29,
                       kCancelTrade = 30, kUpdateTradeItems = 31, kAcceptTrade = 32, kStorageOperation = 33;
// The local prisoner's own box (the first of the map's storage boxes).
constexpr std::uint8_t kBoxId = 8;
constexpr std::uint8_t kSpoon = 1, kShovel = 2, kPickaxe = 3, kWireCutters = 4, kEscapeKey = 7,
                       kEnergyDrink = 13, kTheirItem = 15;
// Another prisoner of the scripted lobby.
constexpr int kTrader = 4;

// The hints the windows ask for.
class RecordedGuide : public core::IGuidePopupsService {
public:
    std::vector<core::GuidePopupType> shown;
    std::vector<core::GuidePopupType> closed;
    void ShowGuidePopupIfNeeded(core::GuidePopupType type, bool) override { shown.push_back(type); }
    void ClosePopupIfOpen(core::GuidePopupType type) override { closed.push_back(type); }
    void CloseCurrentPopupIfNeeded() override {}
    void RunAfterRealtime(float, std::function<void()> action) override { action(); }
};

std::string Tr(const char* key) {
    return core::TranslationManager::GetTranslation(key);
}

class StorageTradeTest : public match_tests::MatchWindowsFixture {
protected:
    void Start() {
        StartMatchAt({-18.5f, 0.0f, 24.2f});
        bar = ui::InventoryUI::Instance();
        storage = ui::StorageUI::Instance();
        trade = ui::TradeUI::Instance();
        request = ui::TradeRequestUI::Instance();
        ASSERT_TRUE(bar && storage && trade && request);
    }
    // The inventory both sides agree on: the client says it the way a swap does.
    void HoldInInventory(const std::vector<std::pair<std::uint8_t, core::ItemStack>>& items) {
        auto& inventory = core::GameSessionState::localInventory;
        inventory.Clear();
        for (const auto& [slot, stack] : items) {
            inventory.SetSlot(stack, slot);
        }
        bar->UpdateUI();
        const int sent = server->CountReceived(kLocalInventoryUpdate);
        server_client::ClientRequestsSender::LocalInventoryUpdate();
        WaitFor(kLocalInventoryUpdate, sent + 1);
        ASSERT_EQ(server->matchScript()->loot().Inventory(), inventory);
    }
    std::uint8_t Inventory(int slot) { return bar->inventorySlots[slot]->itemSlotUI->ShownItemId(); }
    engine::GameObject* InventoryPicture(int slot) {
        return bar->inventorySlots[slot]->itemSlotUI->gameObject();
    }
    engine::GameObject* InventorySlot(int slot) { return bar->inventorySlots[slot]->gameObject(); }
    std::uint8_t Visible(int slot) { return storage->slots[slot]->itemSlotUI->ShownItemId(); }
    std::uint8_t Hidden(int slot) { return storage->hiddenSlots[slot]->itemSlotUI->ShownItemId(); }
    engine::GameObject* VisiblePicture(int slot) { return storage->slots[slot]->itemSlotUI->gameObject(); }
    engine::GameObject* HiddenPicture(int slot) {
        return storage->hiddenSlots[slot]->itemSlotUI->gameObject();
    }
    std::uint8_t Offered(int slot) { return trade->slots[slot]->itemSlotUI->ShownItemId(); }
    std::uint8_t Theirs(int slot) { return trade->otherPlayerItems[slot]->ShownItemId(); }
    engine::GameObject* OfferPicture(int slot) { return trade->slots[slot]->itemSlotUI->gameObject(); }
    engine::GameObject* OfferSlot(int slot) { return trade->slots[slot]->gameObject(); }
    Bytes LastOperation() { return Payloads(kStorageOperation).back(); }
    // Waits for the next storage operation and the box's refresh.
    void NextOperation(int& count) { WaitFor(kStorageOperation, ++count); }
    std::string InventoryFullText() {
        std::string key;
        engine::Color color;
        EXPECT_TRUE(
            core::LocalizedMessages::GetNotification(core::NetworkedNotification::InventoryFull, key, color));
        return core::TranslationManager::GetTranslation(key);
    }
    void RequestTradeFrom(int playerId) {
        ASSERT_TRUE(server->SendRaw(server->matchScript()->storageTrade().RequestTrade(playerId)));
        ASSERT_TRUE(StepUntil([&] { return request->IsShown(); }));
    }
    // A request from the trader accepted on its popup; the trade window opens on the server's start.
    void OpenTrade() {
        RequestTradeFrom(kTrader);
        Run(0.6); // the popup slides in
        const int answers = server->CountReceived(kTradeRequestResponse);
        Pointer().Click(request->window->FindChild("Accept"));
        EXPECT_FALSE(request->IsShown());
        WaitFor(kTradeRequestResponse, answers + 1);
        EXPECT_EQ(Payloads(kTradeRequestResponse).back(), (Bytes{1}));
        ASSERT_TRUE(StepUntil([&] { return trade->IsWindowOpen(); }));
    }
    std::string Accepted(const char* title) {
        return Tr(title) + "<color=#7DFF7A>" + Tr("Trade.Accepted") + "</color>";
    }

    ui::InventoryUI* bar = nullptr;
    ui::StorageUI* storage = nullptr;
    ui::TradeUI* trade = nullptr;
    ui::TradeRequestUI* request = nullptr;
};

TEST_F(StorageTradeTest, EveryMoveInTheBoxIsOneOperationAndTheBoxShowsTheServersAnswer) {
    Start();
    HoldInInventory({{0, core::ItemStack(kSpoon, 7)}, {1, core::ItemStack(kEnergyDrink, 1)}});
    RecordedGuide guide;
    core::ScopedGameService<core::IGuidePopupsService> registration(&guide);

    server_client::ClientRequestsSender::Interact(kBoxId, core::InteractableType::Storage, 255);
    ASSERT_TRUE(StepUntil([&] { return storage->IsWindowOpen(); }));
    EXPECT_EQ(storage->StorageId(), kBoxId);
    EXPECT_EQ(guide.shown, std::vector<core::GuidePopupType>{core::GuidePopupType::PrisonerStorage});
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(Visible(i), 0) << "the visible section is full: " << i;
    }
    EXPECT_EQ(Hidden(0), kEscapeKey);
    EXPECT_EQ(Hidden(1), 0);
    int operations = 0;

    // The visible section is full, so a double-clicked inventory item goes to the free hidden slot.
    Pointer().DoubleClick(InventoryPicture(0));
    NextOperation(operations);
    EXPECT_EQ(LastOperation(), (Bytes{kBoxId, 0, 2, 0, 1}));
    ASSERT_TRUE(StepUntil([&] { return Hidden(1) == kSpoon && Inventory(0) == 0; }));

    // Dropped back on its own slot it still asks the server, from that slot to itself; the picture
    // empties at once and the refresh brings it back.
    server->SetMuted(true);
    const engine::Vector2 home = engine::SyntheticPointer::CenterOf(HiddenPicture(1));
    Pointer().Drag(home, home + engine::Vector2{20.0f, 0.0f});
    EXPECT_EQ(Hidden(1), 0);
    server->SetMuted(false);
    NextOperation(operations);
    EXPECT_EQ(LastOperation(), (Bytes{kBoxId, 2, 2, 1, 1}));
    ASSERT_TRUE(StepUntil([&] { return Hidden(1) == kSpoon; }));

    // Out to a named inventory slot: both pictures empty at once; the answer fills the inventory.
    server->SetMuted(true);
    Pointer().Drag(VisiblePicture(0), InventorySlot(3));
    EXPECT_EQ(Visible(0), 0);
    EXPECT_EQ(Inventory(3), 0);
    server->SetMuted(false);
    NextOperation(operations);
    EXPECT_EQ(LastOperation(), (Bytes{kBoxId, 1, 0, 0, 3}));
    ASSERT_TRUE(StepUntil([&] { return Inventory(3) == kShovel && Visible(0) == 0; }));
    EXPECT_EQ(VisiblePicture(0)->parent(), storage->slots[0]->gameObject()) << "the picture is back home";

    // In from the inventory onto a named box slot.
    Pointer().Drag(InventoryPicture(1), storage->slots[0]->gameObject());
    NextOperation(operations);
    EXPECT_EQ(LastOperation(), (Bytes{kBoxId, 0, 1, 1, 0}));
    ASSERT_TRUE(StepUntil([&] { return Visible(0) == kEnergyDrink && Inventory(1) == 0; }));

    // A double-clicked box item goes to the first free inventory slot.
    Pointer().DoubleClick(VisiblePicture(2));
    NextOperation(operations);
    EXPECT_EQ(LastOperation(), (Bytes{kBoxId, 1, 0, 2, 0}));
    ASSERT_TRUE(StepUntil([&] { return Inventory(0) == kWireCutters && Visible(2) == 0; }));

    // The last free box slot takes the next double-click; then the box is full and says so.
    Pointer().DoubleClick(InventoryPicture(0));
    NextOperation(operations);
    EXPECT_EQ(LastOperation(), (Bytes{kBoxId, 0, 1, 0, 2}));
    ASSERT_TRUE(StepUntil([&] { return Visible(2) == kWireCutters; }));
    Pointer().DoubleClick(InventoryPicture(3));
    EXPECT_EQ(PopupText(), Tr("Popup.Storage.Full"));
    StepFor(200ms);
    EXPECT_EQ(server->CountReceived(kStorageOperation), operations);

    // With every inventory slot taken a double-clicked box item asks for nothing.
    for (std::uint8_t slot = 0; slot < 4; ++slot) {
        if (!core::GameSessionState::localInventory.GetSlot(slot)) {
            core::GameSessionState::localInventory.SetSlot(core::ItemStack(12, 1), slot);
        }
    }
    bar->UpdateUI();
    Pointer().DoubleClick(VisiblePicture(1));
    EXPECT_EQ(PopupText(), InventoryFullText());
    StepFor(200ms);
    EXPECT_EQ(server->CountReceived(kStorageOperation), operations);
    EXPECT_EQ(server->matchScript()->storageTrade().Box().GetSlot(1)->itemId, kPickaxe);

    // Illegal items found in the box make the local player wanted and close the window; it opens again.
    ASSERT_TRUE(server->SendRaw(
        ByteBuilder()
            .Message(19, ByteBuilder()
                             .Packed(core::GameSessionState::localPlayerId.load())
                             .Bool(true)
                             .U8(static_cast<std::uint8_t>(core::WantedReason::IllegalItemsFoundInStorage)))
            .Bytes()));
    ASSERT_TRUE(StepUntil([&] { return !storage->IsWindowOpen(); }));
    server_client::ClientRequestsSender::Interact(kBoxId, core::InteractableType::Storage, 255);
    ASSERT_TRUE(StepUntil([&] { return storage->IsWindowOpen(); }));
    guide.closed.clear();

    // Closing tells the server nothing and takes the box's hint away.
    const std::size_t received = server->ReceivedMessages().size();
    Pointer().Click(storage->gameObject()->FindChild("Close"));
    EXPECT_FALSE(storage->IsWindowOpen());
    EXPECT_EQ(guide.closed, std::vector<core::GuidePopupType>{core::GuidePopupType::PrisonerStorage});
    StepFor(200ms);
    EXPECT_EQ(server->ReceivedMessages().size(), received);
}

TEST_F(StorageTradeTest, ATradeKeepsBothOffersAndMarksAndCompletesOnTheServersInventory) {
    Start();
    HoldInInventory({{0, core::ItemStack(kSpoon, 7)}, {1, core::ItemStack(kEnergyDrink, 1)}});
    RequestTradeFrom(kTrader);
    EXPECT_EQ(request->senderText->text,
              core::SafeStringFormat::Format(Tr("TradeRequest.Title"), std::string("Second Prisoner")));
    request->CloseWindow();
    OpenTrade();
    EXPECT_EQ(trade->tradeWithText->text,
              core::SafeStringFormat::Format(Tr("Trade.Title"), std::string("Second Prisoner")));
    EXPECT_EQ(trade->yoursTitle->text, Tr("Trade.YoursTitle"));
    EXPECT_EQ(trade->theirsTitle->text, Tr("Trade.TheirTitle"));
    EXPECT_TRUE(trade->tradeButton->interactable);
    const int swaps = server->CountReceived(kLocalInventoryUpdate);

    // The spoon dragged onto the second offer slot leaves the inventory here only; the whole offer
    // goes out once, and the scripted trader answers with its offer and its acceptance.
    Pointer().Drag(InventoryPicture(0), OfferSlot(1));
    EXPECT_EQ(Inventory(0), 0);
    EXPECT_EQ(Offered(1), kSpoon);
    WaitFor(kUpdateTradeItems, 1);
    EXPECT_EQ(Payloads(kUpdateTradeItems).back(), (Bytes{4, 0, kSpoon, 7, 0, 0}));
    ASSERT_TRUE(StepUntil([&] { return trade->OtherAccepted(); }));
    EXPECT_EQ(Theirs(0), kTheirItem);
    EXPECT_EQ(trade->theirsTitle->text, Accepted("Trade.TheirTitle"));
    EXPECT_FALSE(trade->LocalAccepted());

    // A local change after the other accepted clears both marks; one offer per change.
    server->SetMuted(true);
    Pointer().DoubleClick(InventoryPicture(1));
    EXPECT_EQ(Offered(0), kEnergyDrink);
    EXPECT_FALSE(trade->OtherAccepted());
    EXPECT_EQ(trade->theirsTitle->text, Tr("Trade.TheirTitle"));
    EXPECT_TRUE(trade->tradeButton->interactable);
    server->SetMuted(false);
    WaitFor(kUpdateTradeItems, 2);
    EXPECT_EQ(Payloads(kUpdateTradeItems).back(), (Bytes{4, kEnergyDrink, 1, kSpoon, 7, 0, 0}));

    // Back out of the offer onto a named inventory slot, and in again by double-click.
    Pointer().Drag(OfferPicture(1), InventorySlot(3));
    EXPECT_EQ(Inventory(3), kSpoon);
    WaitFor(kUpdateTradeItems, 3);
    EXPECT_EQ(Payloads(kUpdateTradeItems).back(), (Bytes{4, kEnergyDrink, 1, 0, 0, 0}));
    Pointer().DoubleClick(InventoryPicture(3));
    WaitFor(kUpdateTradeItems, 4);
    EXPECT_EQ(Payloads(kUpdateTradeItems).back(), (Bytes{4, kEnergyDrink, 1, kSpoon, 7, 0, 0}));
    ASSERT_TRUE(StepUntil([&] { return trade->OtherAccepted(); }));
    EXPECT_EQ(server->CountReceived(kLocalInventoryUpdate), swaps) << "the inventory changed only here";

    // The other side changing its offer after the local accept clears the local mark too.
    server->SetMuted(true);
    trade->AcceptTrade();
    EXPECT_EQ(trade->yoursTitle->text, Accepted("Trade.YoursTitle"));
    EXPECT_FALSE(trade->tradeButton->interactable);
    trade->UpdateOtherPlayerTradeItems(test_support::StorageTradeScript::TheirOffer());
    EXPECT_FALSE(trade->LocalAccepted());
    EXPECT_FALSE(trade->OtherAccepted());
    EXPECT_TRUE(trade->tradeButton->interactable);
    server->SetMuted(false);
    WaitFor(kAcceptTrade, 1);

    // The accept button completes it: the window closes on the server's inventory, which holds the
    // trader's item and neither offered one, and no cancel goes out for a trade that is over.
    ASSERT_TRUE(StepUntil([&] { return !trade->IsWindowOpen(); }));
    EXPECT_EQ(PopupText(), Tr("Popup.Trade.Completed"));
    EXPECT_EQ(Inventory(0), kTheirItem);
    for (int slot = 1; slot < 4; ++slot) {
        EXPECT_EQ(Inventory(slot), 0) << slot;
    }
    StepFor(200ms);
    EXPECT_EQ(server->CountReceived(kCancelTrade), 0);
}

TEST_F(StorageTradeTest, CancelsUnansweredAndUnknownRequestsAndTradesNotNamingThePlayer) {
    Start();
    HoldInInventory({{0, core::ItemStack(kSpoon, 7)}});
    auto& script = server->matchScript()->storageTrade();

    // Closed by its button: the cancel goes out and the server's inventory puts the spoon back.
    OpenTrade();
    Pointer().Drag(InventoryPicture(0), OfferSlot(0));
    WaitFor(kUpdateTradeItems, 1);
    Pointer().Click(trade->gameObject()->FindChild("Close"));
    EXPECT_FALSE(trade->IsWindowOpen());
    WaitFor(kCancelTrade, 1);
    ASSERT_TRUE(StepUntil([&] { return Inventory(0) == kSpoon; }));
    EXPECT_EQ(PopupText(), Tr("Popup.Trade.Canceled"));
    EXPECT_FALSE(script.Trading());

    // The second trade: the trader backs out; the window closes and sends nothing more.
    OpenTrade();
    EXPECT_EQ(Offered(0), 0) << "a new trade starts with an empty offer";
    Pointer().Drag(InventoryPicture(0), OfferSlot(2));
    WaitFor(kUpdateTradeItems, 2);
    ASSERT_TRUE(StepUntil([&] { return !trade->IsWindowOpen(); }));
    EXPECT_EQ(Inventory(0), kSpoon);
    StepFor(200ms);
    EXPECT_EQ(server->CountReceived(kCancelTrade), 1);

    // A request left alone hides after its time (the game's clock) and is never answered.
    const int answers = server->CountReceived(kTradeRequestResponse);
    RequestTradeFrom(kTrader);
    Run(core::GlobalManager::gameConstants.TradeRequestDuration - 1.0);
    EXPECT_TRUE(request->IsShown());
    Run(1.5);
    EXPECT_FALSE(request->IsShown());
    // Denied: one false answer.
    RequestTradeFrom(kTrader);
    Run(0.6);
    Pointer().Click(request->window->FindChild("Deny"));
    EXPECT_FALSE(request->IsShown());
    WaitFor(kTradeRequestResponse, answers + 1);
    EXPECT_EQ(Payloads(kTradeRequestResponse).back(), (Bytes{0}));
    EXPECT_EQ(script.TradesStarted(), 2);

    // A request from a player the game lacks, and a start naming two others, do nothing.
    ASSERT_TRUE(server->SendRaw(test_support::StorageTradeScript::TradeRequestMessage(99)));
    ASSERT_TRUE(server->SendRaw(ByteBuilder().Message(33, ByteBuilder().Packed(2).Packed(kTrader)).Bytes()));
    ASSERT_TRUE(server->SendRaw(ByteBuilder().Message(33, ByteBuilder().Packed(1).Packed(99)).Bytes()));
    StepFor(300ms);
    EXPECT_FALSE(request->IsShown());
    EXPECT_FALSE(trade->IsWindowOpen());
}

TEST_F(StorageTradeTest, EscapeDuringATradePausesInFrontAndTheTradeGoesOn) {
    Start();
    OpenTrade();
    Tap(engine::Key::Escape);
    auto* windows = core::UIWindowsManager::Instance();
    ASSERT_TRUE(windows->IsWindowOpen(core::WindowType::PauseMenu));
    EXPECT_TRUE(trade->IsWindowOpen());
    // The pause's button at the centre of the screen, where the trade window also lies, takes the click.
    engine::GameObject* resume = engine::GameObject::Find("PauseMenu")->FindChild("Buttons/Column/Continue");
    ASSERT_NE(resume, nullptr);
    engine::GameObject* pause = windows->GetWindow(core::WindowType::PauseMenu)->gameObject();
    ASSERT_EQ(pause->parent(), trade->gameObject()->parent());
    EXPECT_GT(pause->siblingIndex(), trade->gameObject()->siblingIndex()) << "the pause draws in front";
    Pointer().Click(resume);
    EXPECT_FALSE(windows->IsWindowOpen(core::WindowType::PauseMenu));
    EXPECT_TRUE(trade->IsWindowOpen());
    StepFor(300ms);
    EXPECT_EQ(server->CountReceived(kCancelTrade), 0) << "pausing does not cancel the trade";
    // Closing the trade itself still cancels it.
    trade->CloseWindow();
    WaitFor(kCancelTrade, 1);
}

TEST_F(StorageTradeTest, AnItemAddedOutsideTheInventoryLeavesTheTradeOpenAndOneInsideCancelsIt) {
    Start();
    OpenTrade();
    // ItemAddedAtSlot (tag 16): slot, then the stack.
    ASSERT_TRUE(server->SendRaw(ByteBuilder().Message(16, ByteBuilder().U8(9).U8(kShovel).U8(1)).Bytes()));
    StepFor(300ms);
    EXPECT_TRUE(trade->IsWindowOpen());
    EXPECT_EQ(server->CountReceived(kCancelTrade), 0);
    ASSERT_TRUE(server->SendRaw(ByteBuilder().Message(16, ByteBuilder().U8(2).U8(kShovel).U8(1)).Bytes()));
    ASSERT_TRUE(StepUntil([&] { return !trade->IsWindowOpen(); }));
    WaitFor(kCancelTrade, 1);
    // The cancel's answer is the server's inventory, which the client then shows.
    ASSERT_TRUE(StepUntil(
        [&] { return core::GameSessionState::localInventory == server->matchScript()->loot().Inventory(); }));
}

} // namespace

namespace {

// Drops between the box, the offer and the inventory's delete zone with the storage and trade windows
// open side by side: each either sends its one request or nothing, and every picture goes back home.
TEST_F(StorageTradeTest, DropsBetweenTheBoxTheOfferAndTheDeleteZoneSendOnlyWhatTheyMean) {
    Start();
    HoldInInventory({{0, core::ItemStack(kSpoon, 7)}, {1, core::ItemStack(kEnergyDrink, 1)}});
    server_client::ClientRequestsSender::Interact(kBoxId, core::InteractableType::Storage, 255);
    ASSERT_TRUE(StepUntil([&] { return storage->IsWindowOpen(); }));
    OpenTrade();
    ASSERT_TRUE(storage->IsWindowOpen()) << "both windows stay open";
    engine::RectOf(storage->gameObject())->SetAnchoredPosition({-260.0f, 120.0f});
    engine::RectOf(trade->gameObject())->SetAnchoredPosition({260.0f, 120.0f});
    world.Step();
    // The spoon goes into the offer first, so the offer has a picture to drag.
    Pointer().Drag(InventoryPicture(0), OfferSlot(0));
    WaitFor(kUpdateTradeItems, 1);
    ASSERT_EQ(Offered(0), kSpoon);

    const auto counts = [&] {
        return std::vector<int>{server->CountReceived(kStorageOperation),
                                server->CountReceived(kUpdateTradeItems), server->CountReceived(22),
                                server->CountReceived(kLocalInventoryUpdate)};
    };
    struct Case {
        const char* what;
        engine::GameObject* picture;
        engine::GameObject* target;
        const char* log; // the one line it logs, or none
    };
    auto* zone = bar->deleteItemUI.Get();
    for (const Case& c : {
             Case{"box item onto the offer", VisiblePicture(0), OfferSlot(2), nullptr},
             Case{"offered item onto the box", OfferPicture(0), storage->slots[3]->gameObject(),
                  "Wasn't able to handle this drop"},
             Case{"inventory item onto the delete zone while trading", InventoryPicture(1),
                  zone->gameObject(), nullptr},
         }) {
        const std::vector<int> before = counts();
        engine::GameObject* home = c.picture->parent();
        engine::LogCapture log;
        Pointer().Drag(c.picture, c.target);
        EXPECT_FALSE(zone->IsShown()) << c.what << ": the zone stays away during a trade";
        StepFor(200ms);
        EXPECT_EQ(counts(), before) << c.what;
        EXPECT_EQ(c.picture->parent(), home) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains(c.log)) << c.what;
        }
    }
    EXPECT_EQ(Inventory(1), kEnergyDrink) << "nothing thrown away during a trade";
    EXPECT_EQ(Offered(0), kSpoon);
}

} // namespace
