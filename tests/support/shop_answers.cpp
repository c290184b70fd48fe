/*
 * Answers crafting, shop purchases, package drops and package pickups by changing the scripted
 * state and sending the matching server messages. OnRequest reads the argument and hands it to one
 * of three private handlers, while OnInteract takes up the packages that a drop has registered.
 * Items live in the shared loot script: each handler copies its inventory, edits the copy and
 * stores it before sending. Points, the one-time refusal and the packages are kept here under the
 * mutex; recipes, prices and drop points are filled in the constructor and only read afterwards.
 */
#include "tests/support/shop_answers.h"

#include "tests/support/byte_builder.h"
#include "tests/support/data_files.h"
#include "tests/support/loot_script.h"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>

namespace test_support {
namespace {

// Client tags.
constexpr std::uint8_t kRequestCrafting = 27, kDropPackage = 34, kEquipmentShopBuy = 36;
// Server tags.
constexpr std::uint8_t kItemAddedAtSlot = 16, kInventoryData = 23, kDynamicInteractableAdded = 27,
                       kDynamicInteractableRemoved = 28, kUpdateSearchesLeft = 39, kPackageDropped = 41,
                       kUpdateBuyPoints = 42, kGuardItemBuyLimitChange = 49;
constexpr std::uint8_t kCraftReason = 1;

// A script served from a folder without the data assets still plays; it only has nothing to sell or
// craft.
core::CraftingData LoadRecipes(const std::string& dataDir) {
    try {
        return core::CraftingData::FromJson(ReadDataFile(dataDir + "/CraftablesData.json"));
    } catch (const std::exception&) {
        return {};
    }
}

core::BuyPointsShopData LoadPrices(const std::string& dataDir) {
    try {
        return ReadSharedConstants(dataDir).BuyPointsShopData;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

ShopAnswers::ShopAnswers(LootScript& inventory, std::function<int()> addSearch, const std::string& dataDir,
                         const match::MapLayout& layout)
    : inventory_(inventory), addSearch_(std::move(addSearch)), recipes_(LoadRecipes(dataDir)),
      prices_(LoadPrices(dataDir)) {
    for (const auto& point : layout.dropPoints) {
        // A missing point still takes its place as a default position, so that indices in the list
        // stay equal to the layout's own.
        dropPoints_.push_back(point ? point->position : engine::Vector3{});
    }
}

bool ShopAnswers::Handles(std::uint8_t tag) {
    return tag == kRequestCrafting || tag == kDropPackage || tag == kEquipmentShopBuy;
}

bool ShopAnswers::OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload, const Send& send,
                            const Log& log) {
    ByteReader in(payload);
    switch (tag) {
    case kRequestCrafting:
        Craft(in.U8(), send, log);
        return true;
    case kEquipmentShopBuy:
        Buy(in.U8(), send, log);
        return true;
    case kDropPackage:
        Drop(in.Packed(), send, log);
        return true;
    default:
        return false;
    }
}

void ShopAnswers::Craft(std::uint8_t recipeIndex, const Send& send, const Log& log) {
    // Indices count from 0, so with 3 recipes index 3 is already refused. The check has to come
    // before the lookup below.
    if (recipeIndex >= recipes_.craftables.size()) {
        log(fmt::format("no recipe {} to craft", recipeIndex));
        return;
    }
    const core::CraftingRecipe& recipe = recipes_.craftables[recipeIndex];
    // This is a copy. A refusal leaves the real inventory untouched, and a successful craft is
    // stored in one go by SetInventory.
    core::ItemCollection items = inventory_.Inventory();
    if (!recipe.CanCraft(items)) {
        log(fmt::format("refused RequestCrafting {}: the inventory lacks its ingredients", recipeIndex));
        return;
    }
    // Each ingredient takes one slot holding it, as the client checks.
    for (const std::uint8_t ingredient : recipe.Ingredients) {
        for (std::size_t i = 0; i < items.SlotCount(); ++i) {
            const core::ItemSlot slot = items.GetSlot(i);
            if (slot && !slot->IsEmpty() && slot->itemId == ingredient) {
                items.SetSlot(std::nullopt, i);
                // Stops after one slot, so a recipe that lists the same ingredient twice takes two
                // slots: the first is already empty when the second search runs.
                break;
            }
        }
    }
    // The product is placed after the ingredients are gone, so even a full inventory has room for
    // it in a slot they freed.
    items.SetSlot(core::ItemStack(recipe.Product, 1), items.GetFirstEmptySlot());
    inventory_.SetInventory(items);
    ByteBuilder data;
    data.U8(kCraftReason).Raw(LootScript::CollectionBytes(items));
    send(ByteBuilder().Message(kInventoryData, data).Bytes());
    log(fmt::format("sent InventoryData Craft for recipe {}", recipeIndex));
}

void ShopAnswers::Buy(std::uint8_t itemId, const Send& send, const Log& log) {
    const std::optional<int> cost = prices_.GetCost(itemId);
    int points = 0;
    {
        // The refusals below call send and log while this lock is held, so those callbacks must
        // not call BuyPoints, SetBuyPoints or Packages, which take the same mutex.
        std::lock_guard lock(mutex_);
        // An item without a price is refused like one that costs too much. A cost equal to the
        // balance passes: 5 points buy an item priced 5 and leave 0.
        if (!cost || points_ < *cost) {
            log(fmt::format("refused EquipmentShopBuy {}: {} points", itemId, points_));
            return;
        }
        // Checked after the price and before the payment: an attempt that cannot be paid does not
        // use up the one refusal, and the refusal costs no points. The -1 travels as the byte 255.
        if (itemId == kRefusedOnceItem && !refusedOnce_) {
            refusedOnce_ = true;
            send(ByteBuilder()
                     .Message(kGuardItemBuyLimitChange,
                              ByteBuilder().U8(itemId).U8(static_cast<std::uint8_t>(-1)))
                     .Bytes());
            log(fmt::format("sent GuardItemBuyLimitChange ({}, -1)", itemId));
            return;
        }
        points_ -= *cost;
        // Copied under the lock, so the message sent after it carries the balance this purchase
        // left, even if another thread changes the points meanwhile.
        points = points_;
    }
    send(ByteBuilder().Message(kUpdateBuyPoints, ByteBuilder().Packed(points)).Bytes());
    // A search goes to the guard's counter and takes no inventory slot, so it returns before the
    // slot lookup. Without an addSearch callback the reported count is 0.
    if (itemId == core::BuyPointsShopData::SearchItemId) {
        const int searches = addSearch_ ? addSearch_() : 0;
        send(ByteBuilder().Message(kUpdateSearchesLeft, ByteBuilder().Packed(searches)).Bytes());
        log("sent UpdateBuyPoints and UpdateSearchesLeft for a bought search");
        return;
    }
    core::ItemCollection items = inventory_.Inventory();
    const std::uint8_t slot = items.GetFirstEmptySlot();
    if (slot == core::ItemCollection::NoSlot) {
        log(fmt::format("sent UpdateBuyPoints; item {} had no free slot", itemId));
        return;
    }
    items.SetSlot(core::ItemStack(itemId, 1), slot);
    inventory_.SetInventory(items);
    send(ByteBuilder().Message(kItemAddedAtSlot, ByteBuilder().U8(slot).U8(itemId).U8(1)).Bytes());
    log(fmt::format("sent UpdateBuyPoints and ItemAddedAtSlot {} for item {}", slot, itemId));
}

void ShopAnswers::Drop(int pointIndex, const Send& send, const Log& log) {
    // The sign is tested first, because a negative index cast to size_t would become a huge
    // number.
    if (pointIndex < 0 || static_cast<std::size_t>(pointIndex) >= dropPoints_.size()) {
        log(fmt::format("refused DropPackage {}: no such drop point", pointIndex));
        return;
    }
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        // Ids start at 9000 and only count up, so a package picked up earlier never shares its id
        // with a later one. The package is registered before its messages go out, so a quick
        // Interact already finds it.
        id = nextPackageId_++;
        packages_[id] = kPackageItem;
    }
    const engine::Vector3 at = dropPoints_[static_cast<std::size_t>(pointIndex)];
    send(ByteBuilder().Message(kPackageDropped, ByteBuilder().Packed(pointIndex)).Bytes());
    send(ByteBuilder()
             .Message(kDynamicInteractableAdded,
                      ByteBuilder()
                          .Packed(id)
                          .U8(static_cast<std::uint8_t>(core::InteractableType::PackageDrop))
                          .Vec3(at.x, at.y, at.z))
             .Bytes());
    log(fmt::format("sent PackageDropped and DynamicInteractableAdded {} at drop point {}", id, pointIndex));
}

bool ShopAnswers::OnInteract(const std::vector<std::uint8_t>& payload, const Send& send, const Log& log) {
    ByteReader in(payload);
    const int id = in.Packed();
    // Another kind of object is not handled here; false lets the caller try its other answers.
    if (static_cast<core::InteractableType>(in.U8()) != core::InteractableType::PackageDrop) {
        return false;
    }
    std::uint8_t item = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = packages_.find(id);
        if (found == packages_.end()) {
            log(fmt::format("refused Interact with package {}: none lies there", id));
            // Still true: the request was about a package, so it counts as answered although
            // nothing is sent.
            return true;
        }
        item = found->second;
    }
    core::ItemCollection items = inventory_.Inventory();
    // The slot is looked up before the package is erased, so with a full inventory the package
    // stays on the map for a later try.
    const std::uint8_t slot = items.GetFirstEmptySlot();
    if (slot == core::ItemCollection::NoSlot) {
        log(fmt::format("refused Interact with package {}: the inventory is full", id));
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        packages_.erase(id);
    }
    items.SetSlot(core::ItemStack(item, 1), slot);
    inventory_.SetInventory(items);
    send(ByteBuilder().Message(kDynamicInteractableRemoved, ByteBuilder().Packed(id).Bool(true)).Bytes());
    send(ByteBuilder().Message(kItemAddedAtSlot, ByteBuilder().U8(slot).U8(item).U8(1)).Bytes());
    log(fmt::format("sent DynamicInteractableRemoved and ItemAddedAtSlot {} for package {}", slot, id));
    return true;
}

void ShopAnswers::SetBuyPoints(int points) {
    std::lock_guard lock(mutex_);
    points_ = points;
}

int ShopAnswers::BuyPoints() const {
    std::lock_guard lock(mutex_);
    return points_;
}

std::vector<int> ShopAnswers::Packages() const {
    std::lock_guard lock(mutex_);
    std::vector<int> ids;
    // The map is ordered by key, so the ids come out ascending, which is also the order of
    // dropping.
    for (const auto& [id, item] : packages_) {
        ids.push_back(id);
    }
    return ids;
}

} // namespace test_support
