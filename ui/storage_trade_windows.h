#pragma once

#include "core/items.h"
#include "core/ui_widgets.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"
#include "server_client/packet_tags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

namespace match {
struct InGamePanelSlots;
}

namespace ui {

class ItemSlotContentUI;

using server_client::StorageSection;

class StorageSlot : public engine::Component, public engine::IDropHandler, public core::IDoubleClickHandler {
public:
    engine::Handle<ItemSlotContentUI> itemSlotUI;
    std::uint8_t slotNumber = 0;
    StorageSection section = StorageSection::Slots;

    void OnDrop(engine::PointerEventData& data) override;
    // Into the first free inventory slot.
    void OnDoubleClick() override;
};

// The local player's storage box: its visible and hidden sections. Each move is one request; what the
// window shows changes when the server sends the box again (a drop empties both pictures meanwhile).
class StorageUI : public core::UIWindow {
public:
    std::vector<engine::Handle<StorageSlot>> slots;
    std::vector<engine::Handle<StorageSlot>> hiddenSlots;

    static StorageUI* Instance() { return instance_.Get(); }

    void OnGameStart() override;
    void OnDestroy() override;
    void OpenWindow(int storageId, const core::ItemCollection& items, const core::ItemCollection& hidden);
    void CloseWindow() override;
    void MoveToSlotFromInventory(const StorageSlot* target, std::uint8_t inventorySlot);
    void MoveToSlotFromOtherSlot(const StorageSlot* source, const StorageSlot* target);
    // 255 takes the first free inventory slot; false (with the notice) when there is none.
    bool MoveToInventory(const StorageSlot* source, std::uint8_t inventorySlot);
    void MoveFromInventoryToAnySlot(std::uint8_t inventorySlot);
    int StorageId() const { return storageId_; }

private:
    inline static engine::Handle<StorageUI> instance_;
    int storageId_ = 0;
};

class TradeSlot : public engine::Component, public engine::IDropHandler, public core::IDoubleClickHandler {
public:
    engine::Handle<ItemSlotContentUI> itemSlotUI;
    std::uint8_t slotNumber = 0;

    void OnDrop(engine::PointerEventData& data) override;
    // Back into the first free inventory slot.
    void OnDoubleClick() override;
};

// The trade between the local player and another: the local offer, rearranged here and sent whole
// after each change, beside the other player's offer as the server reports it; both accept to
// complete. The local inventory changes only here until the server hands out the trade's result.
class TradeUI : public core::UIWindow {
public:
    engine::Handle<engine::Text> tradeWithText;
    engine::Handle<engine::Text> theirsTitle;
    engine::Handle<engine::Text> yoursTitle;
    engine::Handle<engine::Button> tradeButton;
    std::vector<engine::Handle<TradeSlot>> slots;
    std::vector<engine::Handle<ItemSlotContentUI>> otherPlayerItems;

    static TradeUI* Instance() { return instance_.Get(); }

    void OnGameStart() override;
    void OnDestroy() override;
    void OpenWindow(const std::string& otherPlayerName);
    // Tells the server the trade is off (when it was open).
    void CloseWindow() override;
    // An inventory update from the server closes the window; one that is the trade's own end
    // (completed, canceled, no space) leaves nothing to cancel.
    void OnInventoryUpdateFromServer(bool tradeOver);
    void UpdateOtherPlayerTradeItems(const core::ItemCollection& items);
    void SetOtherPlayerAcceptedState(bool accepted);
    void AcceptTrade();
    void MoveItemFromInventory(std::uint8_t tradeSlot, std::uint8_t inventorySlot);
    void MoveItemToInventory(std::uint8_t inventorySlot, std::uint8_t tradeSlot);
    void MoveFromInventoryToAnySlot(std::uint8_t inventorySlot);
    void MoveAnyInventorySlot(std::uint8_t tradeSlot);
    void SwitchSlots(core::ItemCollection& from, core::ItemCollection& to, std::uint8_t fromSlot,
                     std::uint8_t toSlot);
    void UpdateLocalTradeUI();
    void SetLocalAcceptedState(bool accepted);
    void SetAccpetStateForAll(bool accepted);

    const core::ItemCollection& Offer() const { return offer_; }
    bool LocalAccepted() const { return localAccepted_; }
    bool OtherAccepted() const { return otherAccepted_; }

private:
    void ShowOtherOffer(const core::ItemCollection& items);

    inline static engine::Handle<TradeUI> instance_;
    core::ItemCollection offer_;
    bool localAccepted_ = false;
    bool otherAccepted_ = false;
};

// Another player's request to trade, sliding in for a limited time; accept or deny answer it, and a
// request left alone hides without an answer.
class TradeRequestUI : public engine::Component {
public:
    // The sliding panel; this component's own object stays active so the timed close runs.
    engine::Handle<engine::GameObject> window;
    engine::Handle<engine::Text> senderText;

    static TradeRequestUI* Instance() { return instance_.Get(); }

    void Awake() override;
    void OnDestroy() override;
    void ShowNotification(const std::string& senderName);
    void OnAccpet();
    void OnDeny();
    void CloseWindow();
    bool IsShown() const;

private:
    void Answer(bool accepted);

    inline static engine::Handle<TradeRequestUI> instance_;
    engine::InvokeId closeCall_ = 0;
};

struct StorageTradeWindows {
    StorageUI* storage = nullptr;
    TradeUI* trade = nullptr;
    TradeRequestUI* tradeRequest = nullptr;
};

// Builds the storage and trade windows in their window slots and the trade-request popup on the
// heads-up display.
StorageTradeWindows PlaceStorageTradeWindows(const match::InGamePanelSlots& slots);

} // namespace ui
