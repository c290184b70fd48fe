#pragma once

#include "core/game_constants.h"
#include "core/items.h"
#include "match/map_layout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class LootScript;

// The test game server's answers to what players spend in a match: a craft takes the recipe's
// ingredients out of the scripted inventory and puts the product in; the guard's shop sells searches
// and items for points (the first purchase of item 25 is refused with a limit correction); an
// escaped prisoner's package lands at the map's drop point as an object that the next prisoner to
// use it receives. Safe from the server's threads.
class ShopAnswers {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    using Log = std::function<void(const std::string&)>;

    static constexpr std::uint8_t kRefusedOnceItem = 25;
    // What a dropped package holds.
    static constexpr std::uint8_t kPackageItem = 13;
    static constexpr int kFirstPackageId = 9000;

    // `inventory` keeps the local player's inventory; `addSearch` gives the guard one more search and
    // returns the server's new count. The recipes and prices come from `dataDir`, the drop points
    // from the map's layout.
    ShopAnswers(LootScript& inventory, std::function<int()> addSearch, const std::string& dataDir,
                const match::MapLayout& layout);

    // RequestCrafting, EquipmentShopBuy, DropPackage.
    static bool Handles(std::uint8_t tag);
    // True when the request was one of them (answered, or refused with a log line).
    bool OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload, const Send& send,
                   const Log& log);
    // An Interact with a dropped package: it goes (with its effect) and its item lands in the inventory.
    bool OnInteract(const std::vector<std::uint8_t>& payload, const Send& send, const Log& log);

    void SetBuyPoints(int points);
    int BuyPoints() const;
    // The packages lying on the map, by object id.
    std::vector<int> Packages() const;

private:
    void Craft(std::uint8_t recipeIndex, const Send& send, const Log& log);
    void Buy(std::uint8_t itemId, const Send& send, const Log& log);
    void Drop(int pointIndex, const Send& send, const Log& log);

    LootScript& inventory_;
    std::function<int()> addSearch_;
    core::CraftingData recipes_;
    core::BuyPointsShopData prices_;
    std::vector<engine::Vector3> dropPoints_;
    mutable std::mutex mutex_;
    int points_ = 0;
    bool refusedOnce_ = false;
    int nextPackageId_ = kFirstPackageId;
    std::map<int, std::uint8_t> packages_;
};

} // namespace test_support
