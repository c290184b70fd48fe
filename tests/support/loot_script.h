#pragma once

#include "core/items.h"
#include "tests/support/byte_builder.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace test_support {

class ByteBuilder;

// An item collection as the wire carries it (count, then per slot an id and, for an item, its uses).
ByteBuilder& WriteItemCollection(ByteBuilder& out, const core::ItemCollection& items);
// Reads one as the client writes it from `at`; a short message gives what it holds.
core::ItemCollection ReadItemCollection(const std::vector<std::uint8_t>& in, std::size_t at = 0);

// The scripted match's containers and the local player's inventory as the server keeps them: a
// lootable searched with Interact answers its contents; a take moves the item into the asked (or the
// first free) inventory slot and answers the inventory and the container again; the client's own
// swaps and deletions are applied. Thread-safe.
class LootScript {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;

    LootScript();

    // A collection as the server writes it: the slot count, then each slot's item and amount (0 for none).
    static ByteBuilder CollectionBytes(const core::ItemCollection& items);

    // Whether it answers or records this client tag (the Interact it answers only for lootables).
    static bool Handles(std::uint8_t tag);
    // True when it took the request (an Interact with another kind is left to the match script).
    bool OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload, const Send& send);

    // Puts one of the item into the first free inventory slot; the inventory message to send.
    std::vector<std::uint8_t> Give(std::uint8_t itemId);
    // Empties the slot when it holds the item (a used one-use item); the inventory message to send,
    // or nothing when the slot held something else.
    std::optional<std::vector<std::uint8_t>> UseUp(std::uint8_t slot, std::uint8_t itemId);

    core::ItemCollection Loot() const;
    core::ItemCollection Inventory() const;
    // What other answers of the server put into or took out of the inventory.
    void SetInventory(const core::ItemCollection& items);
    // Runs `edit` on the inventory under the script's lock: the other answers that move items in and
    // out of the inventory (storage, trade) keep this one copy.
    void EditInventory(const std::function<void(core::ItemCollection&)>& edit);

private:
    mutable std::mutex mutex_;
    core::ItemCollection loot_;
    core::ItemCollection inventory_;
};

} // namespace test_support
