/*
 * Plays the server's side of a storage box and of trades with a scripted player. OnRequest is the
 * single entry for client messages: it decodes the payload by tag, edits the box, the trade state
 * or the inventory, and sends the result. A trade needs RequestTrade first, then an accepting
 * response, which sets the trader; offers, accepts and cancels do nothing without one. The box and
 * trade state sit under one mutex, while the inventory belongs to someone else and is reached only
 * inside the access callback.
 */
#include "tests/support/storage_trade_script.h"

#include "core/game_enums.h"
#include "tests/support/byte_builder.h"
#include "tests/support/loot_script.h"

#include <utility>

namespace test_support {
namespace {

// Client tags.
constexpr std::uint8_t kInteract = 12, kTradeRequestResponse = 29, kCancelTrade = 30, kUpdateTradeItems = 31,
                       kAcceptTrade = 32, kStorageOperation = 33;
// Server tags.
constexpr std::uint8_t kInventoryData = 23, kTradeRequest = 32, kTradeStart = 33, kTradeAccepted = 34,
                       kTradeItemsChange = 35, kOpenStorageWindow = 36;
// Inventory update reasons.
constexpr std::uint8_t kNoSpecialReason = 0, kTradeCompleted = 2, kTradeCanceled = 3,
                       kNoSpaceToCompleteTrade = 4;
// Storage sections.
constexpr std::uint8_t kInventory = 0, kSlots = 1, kHiddenSlots = 2;

constexpr std::size_t kBoxSlots = 6, kHiddenSlotsCount = 2;

std::vector<std::uint8_t> InventoryMessage(const core::ItemCollection& inventory, std::uint8_t reason) {
    ByteBuilder data;
    data.U8(reason);
    return ByteBuilder().Message(kInventoryData, WriteItemCollection(data, inventory)).Bytes();
}

} // namespace

StorageTradeScript::StorageTradeScript(int localPlayerId, InventoryAccess inventory)
    : localPlayerId_(localPlayerId), inventory_(std::move(inventory)), box_(kBoxSlots),
      hidden_(kHiddenSlotsCount) {
    // A shovel, a pickaxe, wire cutters, a screwdriver, duct tape and a spare item; a hidden key.
    const std::uint8_t ids[kBoxSlots] = {2, 3, 4, 5, 12, 14};
    const std::uint8_t uses[kBoxSlots] = {25, 20, 5, 3, 1, 1};
    for (std::size_t i = 0; i < kBoxSlots; ++i) {
        box_.SetSlot(core::ItemStack(ids[i], uses[i]), i);
    }
    // Only the first of the two hidden slots is filled, which leaves the second free as a target
    // for moves.
    hidden_.SetSlot(core::ItemStack(7, 1), 0);
}

bool StorageTradeScript::Handles(std::uint8_t tag) {
    // The range works because the five client tags 29 to 33 are consecutive. Interact, tag 12,
    // lies outside it although OnRequest takes it, so a caller has to pass Interact on separately.
    return tag >= kTradeRequestResponse && tag <= kStorageOperation;
}

core::ItemCollection StorageTradeScript::TheirOffer() {
    core::ItemCollection offer(4);
    offer.SetSlot(core::ItemStack(15, 1), 0);
    return offer;
}

std::vector<std::uint8_t> StorageTradeScript::RequestTrade(int playerId) {
    std::lock_guard lock(mutex_);
    // A newer request replaces one that is still unanswered, so an accepting response starts a
    // trade with the latest player only.
    pendingRequest_ = playerId;
    return TradeRequestMessage(playerId);
}

std::vector<std::uint8_t> StorageTradeScript::TradeRequestMessage(int playerId) {
    return ByteBuilder().Message(kTradeRequest, ByteBuilder().Packed(playerId)).Bytes();
}

// Takes no lock itself: OnRequest calls it with the mutex already held, and locking again would
// deadlock.
std::vector<std::uint8_t> StorageTradeScript::BoxMessage() const {
    ByteBuilder window;
    window.Packed(boxId_);
    WriteItemCollection(window, box_);
    WriteItemCollection(window, hidden_);
    return ByteBuilder().Message(kOpenStorageWindow, window).Bytes();
}

// Runs with the mutex held by OnRequest. The message is built inside the access callback, where
// the inventory reference is valid, and sent once that access is over.
void StorageTradeScript::EndTrade(std::uint8_t reason, const Send& send) {
    trader_.reset();
    std::vector<std::uint8_t> message;
    inventory_([&](core::ItemCollection& inventory) { message = InventoryMessage(inventory, reason); });
    send(message);
}

bool StorageTradeScript::OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload,
                                   const Send& send) {
    // Held for the whole request, sends included, so a send callback must not call back into a
    // method that locks, such as Box or Trading.
    std::lock_guard lock(mutex_);
    ByteReader in(payload);
    switch (tag) {
    case kInteract: {
        const int id = in.Packed();
        if (in.U8() != static_cast<std::uint8_t>(core::InteractableType::Storage)) {
            return false;
        }
        // Storage operations are checked against the id opened last. There is only one set of
        // contents, so opening another box id shows the same items.
        boxId_ = id;
        send(BoxMessage());
        return true;
    }
    case kStorageOperation: {
        const int id = in.Packed();
        const std::uint8_t fromSection = in.U8(), toSection = in.U8(), fromSlot = in.U8(), toSlot = in.U8();
        // An operation on a box that is not the open one is taken but changes nothing and gets no
        // answer.
        if (id != boxId_) {
            return true;
        }
        std::vector<std::uint8_t> inventoryMessage;
        inventory_([&](core::ItemCollection& inventory) {
            const auto section = [&](std::uint8_t s) -> core::ItemCollection* {
                return s == kInventory     ? &inventory
                       : s == kSlots       ? &box_
                       : s == kHiddenSlots ? &hidden_
                                           : nullptr;
            };
            core::ItemCollection* from = section(fromSection);
            core::ItemCollection* to = section(toSection);
            // An unknown section or slot leaves everything as it was. The box is still sent
            // afterwards, so the client sees the unchanged state.
            if (from == nullptr || to == nullptr || !from->IsValidSlot(fromSlot) ||
                !to->IsValidSlot(toSlot)) {
                return;
            }
            // A move onto a taken slot swaps the two.
            const core::ItemSlot moved = from->GetSlot(fromSlot);
            // The moved item was copied beforehand, because this line overwrites its slot. Moving
            // slot 0 onto an empty slot 3 thus empties slot 0 and fills slot 3, and a move onto
            // the same slot changes nothing.
            from->SetSlot(to->GetSlot(toSlot), fromSlot);
            to->SetSlot(moved, toSlot);
            // Moves within the box, hidden section included, leave the inventory alone, so only
            // the box message follows them.
            if (fromSection == kInventory || toSection == kInventory) {
                inventoryMessage = InventoryMessage(inventory, kNoSpecialReason);
            }
        });
        if (!inventoryMessage.empty()) {
            send(inventoryMessage);
        }
        send(BoxMessage());
        return true;
    }
    case kTradeRequestResponse: {
        const bool accepted = in.U8() != 0;
        // The request is cleared whatever the answer, so a refusal uses it up, and a repeated
        // accept starts nothing until RequestTrade is called again.
        const std::optional<int> from = std::exchange(pendingRequest_, std::nullopt);
        if (accepted && from && !trader_) {
            trader_ = from;
            ++tradesStarted_;
            // Drops the offer of an earlier trade, so an accept that comes before any update gives
            // nothing away from it.
            offer_ = core::ItemCollection();
            send(ByteBuilder()
                     .Message(kTradeStart, ByteBuilder().Packed(*from).Packed(localPlayerId_))
                     .Bytes());
        }
        return true;
    }
    case kUpdateTradeItems: {
        if (!trader_) {
            return true;
        }
        offer_ = ReadItemCollection(payload);
        // The count rises when a trade starts, so it is 1 during the first trade. From the second
        // on, the first offer update ends the trade.
        if (tradesStarted_ >= 2) {
            EndTrade(kTradeCanceled, send);
            return true;
        }
        ByteBuilder theirs;
        send(ByteBuilder().Message(kTradeItemsChange, WriteItemCollection(theirs, TheirOffer())).Bytes());
        send(ByteBuilder().Message(kTradeAccepted, ByteBuilder()).Bytes());
        return true;
    }
    case kAcceptTrade: {
        if (!trader_) {
            return true;
        }
        std::uint8_t reason = kTradeCompleted;
        inventory_([&](core::ItemCollection& inventory) {
            // The exchange is tried on a copy, and the inventory is assigned only when every item
            // has found a slot. Running out of room returns early and leaves the inventory whole.
            core::ItemCollection after = inventory;
            // The local offer leaves first, so its slots can take the incoming items: a full
            // inventory that gives one item away has room for the one it gets.
            after.RemoveAll(offer_);
            const core::ItemCollection theirs = TheirOffer();
            for (const auto& item : theirs.Slots()) {
                if (!item) {
                    continue;
                }
                const std::uint8_t free = after.GetFirstEmptySlot();
                if (free == core::ItemCollection::NoSlot) {
                    reason = kNoSpaceToCompleteTrade;
                    return;
                }
                after.SetSlot(item, free);
            }
            inventory = after;
        });
        // Both outcomes end the trade; only the reason differs. EndTrade opens its own inventory
        // access, so it is called after the one above has returned.
        EndTrade(reason, send);
        return true;
    }
    case kCancelTrade:
        // Without a running trade the cancel is taken silently, and a request still waiting for
        // its answer stays pending.
        if (trader_) {
            EndTrade(kTradeCanceled, send);
        }
        return true;
    default:
        return false;
    }
}

core::ItemCollection StorageTradeScript::Box() const {
    std::lock_guard lock(mutex_);
    return box_;
}

core::ItemCollection StorageTradeScript::Hidden() const {
    std::lock_guard lock(mutex_);
    return hidden_;
}

int StorageTradeScript::TradesStarted() const {
    std::lock_guard lock(mutex_);
    return tradesStarted_;
}

bool StorageTradeScript::Trading() const {
    std::lock_guard lock(mutex_);
    return trader_.has_value();
}

} // namespace test_support
