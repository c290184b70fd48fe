#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_enums.h"

#include <nlohmann/json_fwd.hpp>

namespace core {

enum class ItemProperty : std::uint8_t {
    ContainsMetal = 0,
    CanDig = 1,
    KeyToEscape = 2,
    CanCut = 3,
    Useable = 4,
    Illegal = 5,
    CanOpenVent = 6,
    GoldenKey = 7,
    Raft = 8,
    SpaceshipRepair = 9,
};

enum class ItemValueKey : std::uint8_t {
    Uses = 0,
    Power = 1,
};

enum class UseableType : std::uint8_t {
    Bomb = 0,
    EnergyProducer = 1,
    EntranceCode = 2,
    Trap = 3,
    RemoteCamera = 4,
    Flash = 5,
    Phone = 6,
    SoundDetector = 7,
    Radio = 8,
};

// Names as they appear in the data assets; nullopt for an unknown name.
std::optional<ItemProperty> ParseItemProperty(std::string_view name);
std::optional<ItemValueKey> ParseItemValueKey(std::string_view name);
std::optional<UseableType> ParseUseableType(std::string_view name);
std::string_view ItemPropertyName(ItemProperty property);
// A property in an asset, by name or number; throws ItemDataError "invalid item property: ..." otherwise.
ItemProperty ItemPropertyFromJson(const nlohmann::json& value);

// Raised for misuse of the item tables: an unknown id, a duplicate id, a second set-up.
class ItemDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One kind of match item. Values and properties may be absent altogether (no key in the asset).
struct ItemDefinition {
    std::uint8_t Id = 0;
    std::optional<std::map<ItemValueKey, std::uint8_t>> ItemValues;
    std::optional<std::set<ItemProperty>> Properties;

    bool HasProperty(ItemProperty property) const;
    bool HasAllProperties(const std::vector<ItemProperty>& properties) const;
    bool HasValue(ItemValueKey key) const;
    std::uint8_t GetValue(ItemValueKey key) const; // 0 when absent
    std::uint8_t GetUses() const { return GetValue(ItemValueKey::Uses); }
};

// Every item definition and which items are used through which use kind.
// Fill `Items` and `UseablesTypes`, then call `SetupItems` once to build the id lookup.
class ItemsDatabase {
public:
    std::vector<ItemDefinition> Items;
    std::map<int, UseableType> UseablesTypes;

    // Throws ItemDataError "Data already was setup" on a second call (the lookup is left as it was).
    // A second item with an id already held is logged under `assetName` and dropped, so one bad row
    // never takes the rest of the table with it; then logs every failed data rule.
    void SetupItems(std::string_view assetName = "Data/ItemsData");
    bool IsSetup() const { return isSetup_; }

    // Throws ItemDataError "Missing item - {id}" for an id it does not hold.
    const ItemDefinition& GetItem(std::uint8_t id) const;
    const ItemDefinition* FindItem(std::uint8_t id) const;
    // Throws ItemDataError for an id without a use kind.
    UseableType GetUseableType(std::uint8_t id) const;
    std::optional<UseableType> FindUseableType(std::uint8_t id) const;

    // Logs "Data check failed for item {0} with error code {1}" for each broken rule; never throws.
    void ValidateItems() const;

    // Reads the items asset text. Throws ItemDataError naming the fault when the text is not JSON or
    // has no item list; a bad item or use-kind row is logged under `assetName` and skipped.
    static ItemsDatabase FromJson(std::string_view text, std::string_view assetName = "Data/ItemsData");

private:
    std::map<std::uint8_t, std::size_t> lookup_;
    bool isSetup_ = false;
};

// The content of one slot: an item and its count or remaining uses. Id 0 is never a real item.
struct ItemStack {
    std::uint8_t itemId = 0;
    std::uint8_t amount = 0;

    constexpr ItemStack() = default;
    constexpr ItemStack(std::uint8_t id, std::uint8_t count) : itemId(id), amount(count) {}

    constexpr bool IsEmpty() const { return amount == 0; }
    constexpr ItemStack Clone() const { return *this; }
    friend constexpr bool operator==(const ItemStack&, const ItemStack&) = default;
};

using ItemSlot = std::optional<ItemStack>;

// A fixed array of optional stacks. Its length is set when it is made (at most 255 slots) and never
// changes. Slot indices are bytes; NoSlot (255) means none. Indices out of range never touch memory:
// reads give an empty slot, writes are ignored and logged.
class ItemCollection {
public:
    static constexpr std::uint8_t NoSlot = 255;

    ItemCollection() = default;
    explicit ItemCollection(std::size_t slotCount);

    std::size_t SlotCount() const { return slots_.size(); }
    const std::vector<ItemSlot>& Slots() const { return slots_; }

    // False (and nothing changed) for an index outside the collection.
    bool SetSlot(ItemSlot stack, std::size_t index);
    ItemSlot GetSlot(std::size_t index) const;
    bool IsValidSlot(std::size_t index) const { return index < slots_.size(); }

    std::uint8_t GetFirstEmptySlot() const;
    bool IsFull() const { return GetFirstEmptySlot() == NoSlot; }
    bool IsEmpty() const;

    // False (and nothing changed) when either index is outside the collection.
    bool SwapSlots(std::size_t a, std::size_t b);
    // Takes the slot's stack and empties the slot; false for an empty or invalid slot.
    bool TryTakeSlot(std::size_t index, ItemStack& stack);
    void Clear();
    ItemCollection Clone() const { return *this; }

    // Empties every slot holding exactly this id and amount.
    void RemoveMatching(const ItemSlot& stack);
    void RemoveAll(const ItemCollection& other);

    friend bool operator==(const ItemCollection&, const ItemCollection&) = default;

protected:
    std::vector<ItemSlot> slots_;
};

// The local player's four inventory slots.
class PlayerInventory : public ItemCollection {
public:
    static constexpr std::size_t InventorySlots = 4;

    PlayerInventory() : ItemCollection(InventorySlots) {}

    // Takes slot i of `collection` into slot i for every inventory slot. Slots the collection lacks
    // become empty; slots beyond the inventory's four are ignored with a warning.
    void ReplaceFrom(const ItemCollection& collection);
};

// One craftable item: the ingredients it takes (one slot each) and what it makes.
struct CraftingRecipe {
    static constexpr float UseDefaultCraftTime = -1.0f;

    std::vector<std::uint8_t> Ingredients;
    std::uint8_t Product = 0;
    std::vector<MapId> DisplayInMaps;
    float CraftTime = UseDefaultCraftTime;

    // True when every ingredient finds its own slot holding that item (amounts do not count).
    bool CanCraft(const ItemCollection& collection) const;
    bool IsShownInMap(MapId map) const;
};

struct CraftingData {
    float DefaultCraftTime = 0.0f;
    std::vector<CraftingRecipe> craftables;

    // The recipe's own time, or DefaultCraftTime when it has none (or the index is unknown).
    float GetCraftTime(std::size_t recipeIndex) const;

    // Reads the craftables asset text. Throws ItemDataError naming the fault when the text is not
    // JSON or its default time or recipe list is bad; a bad recipe is logged under `assetName` and
    // skipped.
    static CraftingData FromJson(std::string_view text, std::string_view assetName = "Data/CraftablesData");
};

} // namespace core
