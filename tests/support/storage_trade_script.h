#pragma once

#include "core/items.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace test_support {

// The local prisoner's storage box and the trades of the scripted match, as the server keeps them.
// Interact on a storage box answers the box (its visible section full, one hidden slot free); each
// storage operation is applied to the box and the inventory and answered with both. A scripted
// player's trade request (RequestTrade) is started by an accepting response; in the first trade each
// offer update is answered by the scripted player's offer and its acceptance, and the local accept
// completes it; the second trade's first offer update is met by the scripted player backing out; a
// cancel from the client cancels. Trade results come as the inventory with the trade's reason.
// Thread-safe.
class StorageTradeScript {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    // Runs an edit on the one inventory copy the server keeps (the loot script's).
    using InventoryAccess = std::function<void(const std::function<void(core::ItemCollection&)>&)>;

    StorageTradeScript(int localPlayerId, InventoryAccess inventory);

    static bool Handles(std::uint8_t tag);
    // True when it took the request (an Interact only for a storage box).
    bool OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload, const Send& send);

    // The TradeRequest message of `playerId`, remembered as the request an accepting answer starts.
    std::vector<std::uint8_t> RequestTrade(int playerId);
    static std::vector<std::uint8_t> TradeRequestMessage(int playerId);
    // The scripted player's offer in the first trade.
    static core::ItemCollection TheirOffer();

    core::ItemCollection Box() const;
    core::ItemCollection Hidden() const;
    // Trades started so far, and whether one runs.
    int TradesStarted() const;
    bool Trading() const;

private:
    void EndTrade(std::uint8_t reason, const Send& send);
    // The box as OpenStorageWindow carries it.
    std::vector<std::uint8_t> BoxMessage() const;

    const int localPlayerId_;
    InventoryAccess inventory_;
    mutable std::mutex mutex_;
    core::ItemCollection box_;
    core::ItemCollection hidden_;
    int boxId_ = 0;
    std::optional<int> pendingRequest_;
    std::optional<int> trader_;
    int tradesStarted_ = 0;
    core::ItemCollection offer_;
};

} // namespace test_support
