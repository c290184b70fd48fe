/*
 * Keeps one container and the local player's inventory, and translates both to and from their wire
 * form. Requests change the two collections under a single mutex, and the answers are built from
 * the result, so the client is told what is really stored. Other parts of the test server share
 * the same inventory through the give, use, set and edit calls, which return bytes to send or
 * nothing at all, but never send by themselves.
 */
#include "tests/support/loot_script.h"

#include "core/game_enums.h"
#include "tests/support/byte_builder.h"

namespace test_support {
namespace {

// Client tags.
constexpr std::uint8_t kInteract = 12, kLocalInventoryUpdate = 19, kCloseLootWindow = 20, kTakeFromLoot = 21,
                       kDeletedInventoryItem = 22;
// Server tags.
constexpr std::uint8_t kOpenLootable = 17, kInventoryData = 23;
constexpr std::uint8_t kNoSpecialReason = 0;

} // namespace

// An empty slot is a lone 0 with no amount after it, so slots differ in width: (1, 7), nothing,
// (30, 1) is written as 3, 1, 7, 0, 30, 1.
ByteBuilder& WriteItemCollection(ByteBuilder& out, const core::ItemCollection& items) {
    out.U8(static_cast<std::uint8_t>(items.SlotCount()));
    for (const auto& slot : items.Slots()) {
        if (slot && !slot->IsEmpty()) {
            out.U8(slot->itemId).U8(slot->amount);
        } else {
            out.U8(0);
        }
    }
    return out;
}

// The count sizes the collection and each read is checked against the end. An id whose amount is
// cut off is dropped: 3, 1, 7, 0, 30 gives three slots with only the first filled.
core::ItemCollection ReadItemCollection(const std::vector<std::uint8_t>& in, std::size_t at) {
    if (at >= in.size()) {
        return {};
    }
    core::ItemCollection items(in[at++]);
    for (std::size_t i = 0; i < items.SlotCount() && at < in.size(); ++i) {
        const std::uint8_t id = in[at++];
        if (id != 0 && at < in.size()) {
            items.SetSlot(core::ItemStack(id, in[at++]), i);
        }
    }
    return items;
}

ByteBuilder LootScript::CollectionBytes(const core::ItemCollection& items) {
    ByteBuilder out;
    WriteItemCollection(out, items);
    return out;
}

LootScript::LootScript() : loot_(3), inventory_(core::PlayerInventory::InventorySlots) {
    // A spoon with 7 of its 10 uses, an energy drink and the phone.
    loot_.SetSlot(core::ItemStack(1, 7), 0);
    loot_.SetSlot(core::ItemStack(13, 1), 1);
    loot_.SetSlot(core::ItemStack(30, 1), 2);
}

// Interact is left out because the tag alone does not decide it; `OnRequest` has to look at the
// kind in the payload.
bool LootScript::Handles(std::uint8_t tag) {
    return tag == kLocalInventoryUpdate || tag == kCloseLootWindow || tag == kTakeFromLoot ||
           tag == kDeletedInventoryItem;
}

bool LootScript::OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload, const Send& send) {
    std::lock_guard lock(mutex_);
    switch (tag) {
    case kInteract: {
        // The id is packed: its bytes run until one without the high bit; the kind follows.
        std::size_t at = 0;
        // For an id of two bytes, 0x85 0x02, the loop stops at index 1 and the step after it lands
        // on the kind at index 2. An empty payload ends at index 1, past the end, and is refused.
        while (at < payload.size() && (payload[at] & 0x80) != 0) {
            ++at;
        }
        ++at;
        if (at >= payload.size() ||
            payload[at] != static_cast<std::uint8_t>(core::InteractableType::Lootable)) {
            return false;
        }
        ByteBuilder loot;
        send(ByteBuilder().Message(kOpenLootable, WriteItemCollection(loot, loot_)).Bytes());
        return true;
    }
    case kTakeFromLoot: {
        // A short take is claimed but gets no answer.
        if (payload.size() < 2) {
            return true;
        }
        const std::uint8_t from = payload[0];
        std::uint8_t to =
            payload[1] == core::ItemCollection::NoSlot ? inventory_.GetFirstEmptySlot() : payload[1];
        const core::ItemSlot item = loot_.GetSlot(from);
        const core::ItemSlot there = inventory_.GetSlot(to);
        // An empty source, an occupied target or an invalid slot moves nothing. Both collections
        // are sent all the same, which puts a client that guessed otherwise back in step.
        if (item && !item->IsEmpty() && inventory_.IsValidSlot(to) && (!there || there->IsEmpty())) {
            inventory_.SetSlot(item, to);
            loot_.SetSlot(std::nullopt, from);
        }
        ByteBuilder data;
        data.U8(kNoSpecialReason);
        send(ByteBuilder().Message(kInventoryData, WriteItemCollection(data, inventory_)).Bytes());
        ByteBuilder loot;
        send(ByteBuilder().Message(kOpenLootable, WriteItemCollection(loot, loot_)).Bytes());
        return true;
    }
    case kLocalInventoryUpdate:
        // The client's version replaces the whole inventory, and no answer is sent.
        inventory_ = ReadItemCollection(payload);
        return true;
    case kDeletedInventoryItem:
        if (!payload.empty()) {
            inventory_.SetSlot(std::nullopt, payload[0]);
        }
        return true;
    case kCloseLootWindow:
        return true;
    default:
        return false;
    }
}

std::vector<std::uint8_t> LootScript::Give(std::uint8_t itemId) {
    std::lock_guard lock(mutex_);
    const std::uint8_t slot = inventory_.GetFirstEmptySlot();
    // When the slot found is not valid nothing is stored, and the returned message shows the
    // inventory unchanged.
    if (inventory_.IsValidSlot(slot)) {
        inventory_.SetSlot(core::ItemStack(itemId, 1), slot);
    }
    ByteBuilder data;
    data.U8(kNoSpecialReason);
    return ByteBuilder().Message(kInventoryData, WriteItemCollection(data, inventory_)).Bytes();
}

std::optional<std::vector<std::uint8_t>> LootScript::UseUp(std::uint8_t slot, std::uint8_t itemId) {
    std::lock_guard lock(mutex_);
    const core::ItemSlot item = inventory_.GetSlot(slot);
    // The id must match as well as the slot, so a slot that has since received another item is not
    // emptied. A match clears the slot whatever amount it holds.
    if (!item || item->IsEmpty() || item->itemId != itemId) {
        return std::nullopt;
    }
    inventory_.SetSlot(std::nullopt, slot);
    ByteBuilder data;
    data.U8(kNoSpecialReason);
    return ByteBuilder().Message(kInventoryData, WriteItemCollection(data, inventory_)).Bytes();
}

core::ItemCollection LootScript::Loot() const {
    std::lock_guard lock(mutex_);
    return loot_;
}

void LootScript::EditInventory(const std::function<void(core::ItemCollection&)>& edit) {
    std::lock_guard lock(mutex_);
    // Runs with the mutex held, so `edit` must not call this object's own methods: `Inventory()`
    // in it would deadlock.
    edit(inventory_);
}

core::ItemCollection LootScript::Inventory() const {
    std::lock_guard lock(mutex_);
    return inventory_;
}

void LootScript::SetInventory(const core::ItemCollection& items) {
    std::lock_guard lock(mutex_);
    inventory_ = items;
}

} // namespace test_support
