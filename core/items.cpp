#include "core/items.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "engine/base/log.h"

namespace core {

namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 10> ItemPropertyNames = {
    "ContainsMetal", "CanDig",      "KeyToEscape", "CanCut", "Useable",
    "Illegal",       "CanOpenVent", "GoldenKey",   "Raft",   "SpaceshipRepair"};
constexpr std::array<std::string_view, 2> ItemValueKeyNames = {"Uses", "Power"};
constexpr std::array<std::string_view, 9> UseableTypeNames = {"Bomb",  "EnergyProducer", "EntranceCode",
                                                              "Trap",  "RemoteCamera",   "Flash",
                                                              "Phone", "SoundDetector",  "Radio"};

template <typename Enum, std::size_t N>
std::optional<Enum> ParseByName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

// An enumeration in the assets may be written by name or by its number.
template <typename Enum, std::size_t N>
Enum EnumFromJson(const Json& value, const std::array<std::string_view, N>& names, std::string_view what) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (auto parsed = ParseByName<Enum>(names, text)) {
            return *parsed;
        }
        if (auto number = DataAssetJson::ParseInt(text);
            number && *number >= 0 && static_cast<std::size_t>(*number) < N) {
            return static_cast<Enum>(*number);
        }
        throw ItemDataError(fmt::format("invalid {0}: {1}", what, DataAssetJson::Describe(value)));
    }
    return static_cast<Enum>(DataAssetJson::ToInteger(value, 0, static_cast<std::int64_t>(N) - 1, what));
}

std::uint8_t ByteFromJson(const Json& value, std::string_view what) {
    return static_cast<std::uint8_t>(DataAssetJson::ToInteger(value, 0, 255, what));
}

float FloatFromJson(const Json& value, std::string_view what) {
    return DataAssetJson::ToFloat(value, what);
}

// Runs `read` for one row; a fault is logged under the asset's name and the row left out.
template <typename Read> void ReadRow(std::string_view assetName, const std::string& row, Read read) {
    try {
        read();
    } catch (const ItemDataError& e) {
        DataAssetJson::LogFailure(assetName, fmt::format("{0} skipped: {1}", row, e.what()));
    }
}

const Json& RequireArray(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        throw ItemDataError(fmt::format("missing array {0}", key));
    }
    return *it;
}

ItemDefinition ItemFromJson(const Json& json) {
    if (!json.is_object()) {
        throw ItemDataError("an item is not an object");
    }
    ItemDefinition item;
    auto id = json.find("Id");
    if (id == json.end()) {
        throw ItemDataError("an item has no Id");
    }
    item.Id = ByteFromJson(*id, "item Id");
    if (item.Id == 0) {
        throw ItemDataError("item Id 0 marks an empty slot");
    }
    if (auto values = json.find("ItemValues"); values != json.end() && !values->is_null()) {
        if (!values->is_object()) {
            throw ItemDataError(fmt::format("ItemValues of item {0} is not an object", item.Id));
        }
        auto& map = item.ItemValues.emplace();
        for (auto it = values->begin(); it != values->end(); ++it) {
            map[EnumFromJson<ItemValueKey>(Json(it.key()), ItemValueKeyNames, "item value key")] =
                ByteFromJson(it.value(), "item value");
        }
    }
    if (auto properties = json.find("Properties"); properties != json.end() && !properties->is_null()) {
        if (!properties->is_array()) {
            throw ItemDataError(fmt::format("Properties of item {0} is not an array", item.Id));
        }
        auto& set = item.Properties.emplace();
        for (const auto& property : *properties) {
            set.insert(ItemPropertyFromJson(property));
        }
    }
    return item;
}

MapId MapFromJson(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        for (int i = 1; i <= 3; ++i) {
            if (text == fmt::format("Map{0}", i)) {
                return static_cast<MapId>(i);
            }
        }
        throw ItemDataError(fmt::format("invalid map: {0}", DataAssetJson::Describe(value)));
    }
    return static_cast<MapId>(DataAssetJson::ToInteger(value, 1, 3, "map"));
}

CraftingRecipe RecipeFromJson(const Json& entry) {
    if (!entry.is_object()) {
        throw ItemDataError("a recipe is not an object");
    }
    CraftingRecipe recipe;
    for (const auto& ingredient : RequireArray(entry, "Ingredients")) {
        recipe.Ingredients.push_back(ByteFromJson(ingredient, "ingredient"));
    }
    auto product = entry.find("Product");
    if (product == entry.end()) {
        throw ItemDataError("a recipe has no Product");
    }
    recipe.Product = ByteFromJson(*product, "Product");
    if (auto maps = entry.find("DisplayInMaps"); maps != entry.end()) {
        if (!maps->is_array()) {
            throw ItemDataError("DisplayInMaps is not an array");
        }
        for (const auto& map : *maps) {
            recipe.DisplayInMaps.push_back(MapFromJson(map));
        }
    }
    if (auto time = entry.find("CraftTime"); time != entry.end()) {
        recipe.CraftTime = FloatFromJson(*time, "CraftTime");
    }
    return recipe;
}

} // namespace

std::optional<ItemProperty> ParseItemProperty(std::string_view name) {
    return ParseByName<ItemProperty>(ItemPropertyNames, name);
}
std::optional<ItemValueKey> ParseItemValueKey(std::string_view name) {
    return ParseByName<ItemValueKey>(ItemValueKeyNames, name);
}
std::optional<UseableType> ParseUseableType(std::string_view name) {
    return ParseByName<UseableType>(UseableTypeNames, name);
}
ItemProperty ItemPropertyFromJson(const Json& value) {
    return EnumFromJson<ItemProperty>(value, ItemPropertyNames, "item property");
}
std::string_view ItemPropertyName(ItemProperty property) {
    const auto index = static_cast<std::size_t>(property);
    return index < ItemPropertyNames.size() ? ItemPropertyNames[index] : std::string_view("Missing");
}

// ---------------------------------------------------------------------------------------------------

bool ItemDefinition::HasProperty(ItemProperty property) const {
    return Properties.has_value() && Properties->contains(property);
}

bool ItemDefinition::HasAllProperties(const std::vector<ItemProperty>& properties) const {
    return std::all_of(properties.begin(), properties.end(),
                       [this](ItemProperty property) { return HasProperty(property); });
}

bool ItemDefinition::HasValue(ItemValueKey key) const {
    return ItemValues.has_value() && ItemValues->contains(key);
}

std::uint8_t ItemDefinition::GetValue(ItemValueKey key) const {
    if (!ItemValues) {
        return 0;
    }
    auto it = ItemValues->find(key);
    return it == ItemValues->end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------------------

void ItemsDatabase::SetupItems(std::string_view assetName) {
    if (isSetup_) {
        throw ItemDataError("Data already was setup");
    }
    isSetup_ = true;
    std::vector<ItemDefinition> kept;
    std::map<std::uint8_t, std::size_t> lookup;
    for (auto& item : Items) {
        if (lookup.contains(item.Id)) {
            DataAssetJson::LogFailure(assetName, fmt::format("duplicate item id {0} skipped", item.Id));
            continue;
        }
        lookup.emplace(item.Id, kept.size());
        kept.push_back(std::move(item));
    }
    Items = std::move(kept);
    lookup_ = std::move(lookup);
    ValidateItems();
}

const ItemDefinition* ItemsDatabase::FindItem(std::uint8_t id) const {
    auto it = lookup_.find(id);
    return it == lookup_.end() ? nullptr : &Items[it->second];
}

const ItemDefinition& ItemsDatabase::GetItem(std::uint8_t id) const {
    if (const auto* item = FindItem(id)) {
        return *item;
    }
    throw ItemDataError(fmt::format("Missing item - {0}", id));
}

std::optional<UseableType> ItemsDatabase::FindUseableType(std::uint8_t id) const {
    auto it = UseablesTypes.find(id);
    if (it == UseablesTypes.end()) {
        return std::nullopt;
    }
    return it->second;
}

UseableType ItemsDatabase::GetUseableType(std::uint8_t id) const {
    if (auto type = FindUseableType(id)) {
        return *type;
    }
    throw ItemDataError(fmt::format("Missing useable type for item - {0}", id));
}

void ItemsDatabase::ValidateItems() const {
    auto fail = [](const ItemDefinition& item, int code) {
        engine::Log::Error(fmt::format("Data check failed for item {0} with error code {1}", item.Id, code));
    };
    for (const auto& item : Items) {
        if (item.HasProperty(ItemProperty::ContainsMetal) && !item.HasProperty(ItemProperty::Illegal)) {
            fail(item, 1);
        }
        const bool isTool = item.HasProperty(ItemProperty::CanDig) ||
                            item.HasProperty(ItemProperty::CanCut) ||
                            item.HasProperty(ItemProperty::CanOpenVent);
        if (isTool && (!item.HasValue(ItemValueKey::Uses) || !item.HasValue(ItemValueKey::Power))) {
            fail(item, 2);
        }
        const bool hasValues = item.HasValue(ItemValueKey::Uses) || item.HasValue(ItemValueKey::Power);
        if (hasValues && !isTool && !item.HasProperty(ItemProperty::Useable)) {
            fail(item, 3);
        }
    }
}

ItemsDatabase ItemsDatabase::FromJson(std::string_view text, std::string_view assetName) {
    const Json json = DataAssetJson::ParseObject(text);
    ItemsDatabase database;
    const auto& items = RequireArray(json, "Items");
    for (std::size_t i = 0; i < items.size(); ++i) {
        ReadRow(assetName, fmt::format("item {0}", i),
                [&] { database.Items.push_back(ItemFromJson(items[i])); });
    }
    if (auto types = json.find("UseablesTypes"); types != json.end() && !types->is_null()) {
        if (!types->is_object()) {
            throw ItemDataError("UseablesTypes is not an object");
        }
        for (auto it = types->begin(); it != types->end(); ++it) {
            ReadRow(assetName, "use kind " + it.key(), [&] {
                auto id = DataAssetJson::ParseInt(it.key());
                if (!id || *id < 0 || *id > 255) {
                    throw ItemDataError(fmt::format("invalid useable item id: {0}", it.key()));
                }
                database.UseablesTypes[*id] =
                    EnumFromJson<UseableType>(it.value(), UseableTypeNames, "useable type");
            });
        }
    }
    return database;
}

// ---------------------------------------------------------------------------------------------------

ItemCollection::ItemCollection(std::size_t slotCount) : slots_(std::min<std::size_t>(slotCount, 255)) {}

bool ItemCollection::SetSlot(ItemSlot stack, std::size_t index) {
    if (!IsValidSlot(index)) {
        engine::Log::Warning(fmt::format("Invalid item slot {0} of {1}", index, slots_.size()));
        return false;
    }
    slots_[index] = stack;
    return true;
}

ItemSlot ItemCollection::GetSlot(std::size_t index) const {
    return IsValidSlot(index) ? slots_[index] : std::nullopt;
}

std::uint8_t ItemCollection::GetFirstEmptySlot() const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return NoSlot;
}

bool ItemCollection::IsEmpty() const {
    return std::none_of(slots_.begin(), slots_.end(), [](const ItemSlot& slot) { return slot.has_value(); });
}

bool ItemCollection::SwapSlots(std::size_t a, std::size_t b) {
    if (!IsValidSlot(a) || !IsValidSlot(b)) {
        engine::Log::Warning(fmt::format("Invalid item slots {0} and {1} of {2}", a, b, slots_.size()));
        return false;
    }
    std::swap(slots_[a], slots_[b]);
    return true;
}

bool ItemCollection::TryTakeSlot(std::size_t index, ItemStack& stack) {
    if (!IsValidSlot(index) || !slots_[index]) {
        return false;
    }
    stack = *slots_[index];
    slots_[index].reset();
    return true;
}

void ItemCollection::Clear() {
    for (auto& slot : slots_) {
        slot.reset();
    }
}

void ItemCollection::RemoveMatching(const ItemSlot& stack) {
    if (!stack) {
        return;
    }
    for (auto& slot : slots_) {
        if (slot && *slot == *stack) {
            slot.reset();
        }
    }
}

void ItemCollection::RemoveAll(const ItemCollection& other) {
    for (const auto& slot : other.slots_) {
        RemoveMatching(slot);
    }
}

void PlayerInventory::ReplaceFrom(const ItemCollection& collection) {
    if (collection.SlotCount() != SlotCount()) {
        engine::Log::Warning(fmt::format("Received an inventory of {0} slots for {1} inventory slots",
                                         collection.SlotCount(), SlotCount()));
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i] = collection.GetSlot(i);
    }
}

// ---------------------------------------------------------------------------------------------------

bool CraftingRecipe::CanCraft(const ItemCollection& collection) const {
    std::vector<bool> used(collection.SlotCount(), false);
    for (const auto ingredient : Ingredients) {
        bool found = false;
        for (std::size_t i = 0; i < collection.SlotCount(); ++i) {
            const auto slot = collection.GetSlot(i);
            if (!used[i] && slot && slot->itemId == ingredient) {
                used[i] = true;
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

bool CraftingRecipe::IsShownInMap(MapId map) const {
    return std::find(DisplayInMaps.begin(), DisplayInMaps.end(), map) != DisplayInMaps.end();
}

float CraftingData::GetCraftTime(std::size_t recipeIndex) const {
    if (recipeIndex >= craftables.size()) {
        engine::Log::Error(fmt::format("Missing craftable recipe {0}", recipeIndex));
        return DefaultCraftTime;
    }
    const float time = craftables[recipeIndex].CraftTime;
    return time == CraftingRecipe::UseDefaultCraftTime ? DefaultCraftTime : time;
}

CraftingData CraftingData::FromJson(std::string_view text, std::string_view assetName) {
    const Json json = DataAssetJson::ParseObject(text);
    CraftingData data;
    if (auto time = json.find("DefaultCraftTime"); time != json.end()) {
        data.DefaultCraftTime = FloatFromJson(*time, "DefaultCraftTime");
    } else {
        throw ItemDataError("missing DefaultCraftTime");
    }
    const auto& recipes = RequireArray(json, "craftables");
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        ReadRow(assetName, fmt::format("recipe {0}", i),
                [&] { data.craftables.push_back(RecipeFromJson(recipes[i])); });
    }
    return data;
}

} // namespace core
