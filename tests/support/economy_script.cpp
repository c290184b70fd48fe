/*
 * Plays the server side of the economy for a test: it keeps an inventory for each token, changes
 * it on account requests and returns the bytes to send back. Respond sorts requests by tag and
 * then by the payload's first byte, and OpenCrate handles the longest exchange. Respond,
 * OnFullyConnected and Inventory take the mutex themselves; InventoryOf, AddNew and OpenCrate
 * don't, so their caller must hold it. Item definitions and crate contents are loaded once, in the
 * constructor.
 */
#include "tests/support/economy_script.h"

#include "tests/support/headless_world.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

// Client tags and account sub-tags the script answers.
constexpr std::uint8_t kAccountRequest = 7;
constexpr std::uint8_t kGotDrop = 37;
constexpr std::uint8_t kRequestInventory = 2;
constexpr std::uint8_t kCraftItem = 3;
constexpr std::uint8_t kRequestDailyQuestReward = 4;
constexpr std::uint8_t kRequestCaseDrop = 5;
constexpr std::uint8_t kRequestEarlyAccessChicken = 6;
constexpr std::uint8_t kRewardVideoCompleted = 8;
// Server tags and account sub-tags it sends.
constexpr std::uint8_t kAccount = 4;
constexpr std::uint8_t kPlayerGotDrop = 44;
constexpr std::uint8_t kFullInventory = 3;
constexpr std::uint8_t kInventoryChange = 4;
constexpr std::uint8_t kReasonNone = 0;
constexpr std::uint8_t kReasonGameEndDrop = 1;
constexpr std::uint8_t kReasonCraftResult = 2;

std::string ReadDataFile(const std::string& name) {
    std::ifstream file(DataDir() + "/" + name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("the test game server cannot read data/" + name);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

ByteBuilder& WriteItems(ByteBuilder& b, const std::vector<core::EconomyItem>& items) {
    // The item count is a plain 32-bit integer, while the definition id inside each item is
    // packed.
    b.I32(static_cast<std::int32_t>(items.size()));
    for (const auto& item : items) {
        b.U64(item.id).Packed(item.defId).U16(item.quantity);
    }
    return b;
}

// A packed (7-bit groups) unsigned value at `at`; none when the bytes end first.
std::optional<std::uint32_t> ReadPacked(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Gives up after five groups, or when the bytes end while a continue bit still asks for more.
    for (int shift = 0; shift < 35 && at < bytes.size(); shift += 7, ++at) {
        value |= static_cast<std::uint32_t>(bytes[at] & 0x7F) << shift;
        if ((bytes[at] & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

EconomyScript::EconomyScript() {
    for (const auto& item :
         core::SkinsInventoryItemsAsset::FromJson(ReadDataFile("SkinsInventoryItems.json")).items) {
        // emplace keeps the first entry, so a definition id that appears twice in the data stays
        // with its first item.
        definitions_.emplace(item.defId, item);
    }
    cases_ = core::SkinCasesDataAsset::FromJson(ReadDataFile("SkinCasesData.json"));
}

std::vector<core::EconomyItem> EconomyScript::ScriptedInventory() {
    return {{kCatId, 100, 1},        {kDogId, 101, 1},
            {kRatId, 102, 1},        {kBeanieId, 200, 1},
            {kPeakedCapId, 300, 1},  {kRedTrailId, 400, 1},
            {kGreenBoxId, 450, 1},   {kBasicCrateId, kBasicCrateDefId, 1},
            {kEliteCratesId, 501, 3}};
}

ByteBuilder EconomyScript::FullInventoryMessage(const std::vector<core::EconomyItem>& items) {
    ByteBuilder payload;
    payload.U8(kFullInventory);
    return ByteBuilder().Message(kAccount, WriteItems(payload, items));
}

ByteBuilder EconomyScript::InventoryChangeMessage(std::uint8_t reason,
                                                  const std::vector<core::EconomyItem>& items) {
    ByteBuilder payload;
    payload.U8(kInventoryChange).U8(reason);
    return ByteBuilder().Message(kAccount, WriteItems(payload, items));
}

// A token's inventory is created from the scripted one on first use, and the returned reference
// lets callers change it in place.
std::vector<core::EconomyItem>& EconomyScript::InventoryOf(const std::string& token) {
    auto it = inventories_.find(token);
    if (it == inventories_.end()) {
        it = inventories_.emplace(token, ScriptedInventory()).first;
    }
    return it->second;
}

std::vector<core::EconomyItem> EconomyScript::Inventory(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const auto it = inventories_.find(token);
    // An unknown token gets a copy of the scripted inventory without being stored, so asking
    // doesn't change the state.
    return it != inventories_.end() ? it->second : ScriptedInventory();
}

std::vector<std::uint32_t> EconomyScript::Contents(std::uint32_t crateDefId) const {
    const auto* crate = cases_.GetCaseByDefId(crateDefId);
    return crate != nullptr ? crate->contentsDefIds : std::vector<std::uint32_t>{};
}

core::EconomyItem EconomyScript::AddNew(std::vector<core::EconomyItem>& inventory, std::uint32_t defId) {
    const core::EconomyItem item{nextInstanceId_++, defId, 1};
    inventory.push_back(item);
    return item;
}

std::vector<std::uint8_t> EconomyScript::OnFullyConnected(const std::string& token) {
    std::lock_guard lock(mutex_);
    return FullInventoryMessage(InventoryOf(token)).Bytes();
}

std::optional<std::vector<std::uint8_t>> EconomyScript::OpenCrate(const std::string& token,
                                                                  const std::vector<std::uint8_t>& payload) {
    if (payload.size() < 9) {
        return std::nullopt;
    }
    std::uint64_t crateId = 0;
    // The id is low byte first, so it is built from payload[8] down to payload[1]; payload[0] is
    // the sub-tag.
    for (int i = 7; i >= 0; --i) {
        crateId = (crateId << 8) | payload[1 + static_cast<std::size_t>(i)];
    }
    auto& inventory = InventoryOf(token);
    auto owned = std::find_if(inventory.begin(), inventory.end(),
                              [&](const core::EconomyItem& item) { return item.id == crateId; });
    // owned is dereferenced only after the check against end(), and a crate not owned becomes the
    // same case as an item without a definition.
    const auto definition = owned != inventory.end() ? definitions_.find(owned->defId) : definitions_.end();
    const auto contents = owned != inventory.end() ? Contents(owned->defId) : std::vector<std::uint32_t>{};
    // A refused opening is still answered, with the craft reason and no items, so the request
    // doesn't go without a reply.
    if (definition == definitions_.end() || definition->second.type != core::SkinSlot::Crates ||
        contents.empty()) {
        return InventoryChangeMessage(kReasonCraftResult, {}).Bytes();
    }
    // One crate used: the last one leaves the inventory (quantity 0 removes it on the client).
    core::EconomyItem crate = *owned;
    // The copy keeps the lowered quantity for the message even after the item itself is erased; a
    // stack of 3 is sent as 2, a single crate as 0.
    crate.quantity = static_cast<std::uint16_t>(crate.quantity - 1);
    if (crate.quantity == 0) {
        inventory.erase(owned);
    } else {
        *owned = crate;
    }
    // Rewards go round in a fixed order and not by chance: three contents give entries 0, 1, 2, 0.
    // The turn is kept by crate definition, so all tokens share it.
    auto& turn = rotation_[crate.defId];
    const std::uint32_t rewardDefId = contents[turn % contents.size()];
    ++turn;
    // From here on owned must not be used, since AddNew appends and can move the items; the
    // message is built from the two copies.
    const auto reward = AddNew(inventory, rewardDefId);
    return InventoryChangeMessage(kReasonCraftResult, {crate, reward}).Bytes();
}

std::optional<EconomyScript::Answer> EconomyScript::Respond(const std::string& token, std::uint8_t tag,
                                                            const std::vector<std::uint8_t>& payload) {
    std::lock_guard lock(mutex_);
    if (tag == kGotDrop) {
        const auto prize = ReadPacked(payload, 0);
        if (!prize) {
            return std::nullopt;
        }
        // The prize is announced but not added to an inventory, and this is the one answer with
        // its flag set to true.
        return Answer{
            ByteBuilder().Message(kPlayerGotDrop, ByteBuilder().Packed(kDropSenderId).Packed(*prize)).Bytes(),
            true, "announced a case drop to the lobby"};
    }
    if (tag != kAccountRequest || payload.empty()) {
        return std::nullopt;
    }
    auto& inventory = InventoryOf(token);
    switch (payload[0]) {
    case kRequestInventory:
        return Answer{FullInventoryMessage(inventory).Bytes(), false, "sent the inventory"};
    case kCraftItem:
        // Nothing comes back only for a payload under nine bytes; a refused crate still has an
        // answer.
        if (auto answer = OpenCrate(token, payload)) {
            return Answer{std::move(*answer), false, "answered a crate opening"};
        }
        return std::nullopt;
    case kRequestCaseDrop:
        return Answer{
            InventoryChangeMessage(kReasonGameEndDrop, {AddNew(inventory, kDropCrateDefId)}).Bytes(), false,
            "dropped a case"};
    case kRequestDailyQuestReward:
    case kRewardVideoCompleted:
        return Answer{InventoryChangeMessage(kReasonNone, {AddNew(inventory, kBasicCrateDefId)}).Bytes(),
                      false, "rewarded a crate"};
    case kRequestEarlyAccessChicken: {
        const core::EconomyItem pet{kFreePetId, kFreePetDefId, 1};
        // The pet has a fixed instance id, so a repeated request is answered the same way but adds
        // no second one.
        const auto owned = std::find_if(inventory.begin(), inventory.end(),
                                        [](const core::EconomyItem& item) { return item.id == kFreePetId; });
        if (owned == inventory.end()) {
            inventory.push_back(pet);
        }
        return Answer{InventoryChangeMessage(kReasonNone, {pet}).Bytes(), false, "gave the free pet"};
    }
    default:
        return std::nullopt;
    }
}

} // namespace test_support
