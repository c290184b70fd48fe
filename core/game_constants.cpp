/*
 * Reads the game's tuning values from JSON and answers questions about shop prices, buy limits,
 * interaction requirements and setting ranges. The small helpers fetch one member by key and throw
 * an ItemDataError naming it when it is missing or of the wrong kind. FromJson chains them into
 * one complete object, so the first bad value rejects the whole asset, and Load turns that into a
 * log line and nullopt. The query methods only look things up in the filled tables and change
 * nothing.
 */
#include "core/game_constants.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "engine/base/log.h"

namespace core {

namespace {

using Json = nlohmann::json;

// The result refers into the given object, so that object must outlive its use; FromJson keeps the
// parsed document in a local for this reason.
const Json& Require(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw ItemDataError(fmt::format("missing {0}", key));
    }
    return *it;
}

const Json& RequireObject(const Json& object, const char* key) {
    const auto& value = Require(object, key);
    if (!value.is_object()) {
        throw ItemDataError(fmt::format("{0} is not an object", key));
    }
    return value;
}

float ReadFloat(const Json& object, const char* key) {
    return DataAssetJson::ToFloat(Require(object, key), key);
}

double ReadDouble(const Json& object, const char* key) {
    return DataAssetJson::ToDouble(Require(object, key), key);
}

int ReadInt(const Json& object, const char* key) {
    return DataAssetJson::ToInt(Require(object, key), key);
}

// JSON object keys are text, so ids used as keys are parsed here. The range check comes before the
// callers narrow the number: with a max of 255, key "256" is refused instead of wrapping to id 0.
int KeyNumber(const std::string& key, int max, std::string_view what) {
    const auto value = DataAssetJson::ParseInt(key);
    if (!value || *value < 0 || *value > max) {
        throw ItemDataError(fmt::format("invalid {0}: {1}", what, key));
    }
    return *value;
}

std::map<std::uint8_t, int> ReadItemMap(const Json& value, const char* what) {
    if (!value.is_object()) {
        throw ItemDataError(fmt::format("{0} is not an object", what));
    }
    std::map<std::uint8_t, int> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        // Keys that differ as text can name the same id, such as "07" and "7". They share one
        // entry, and the one visited last sets its value.
        map[static_cast<std::uint8_t>(KeyNumber(it.key(), 255, "item id"))] =
            DataAssetJson::ToInt(it.value(), what);
    }
    return map;
}

// A key may be the setting's name or its number. The name is tried first, and a key that is
// neither is refused by KeyNumber.
GameSettingType ReadSettingType(const std::string& key) {
    if (auto type = ParseGameSettingType(key)) {
        return *type;
    }
    return static_cast<GameSettingType>(KeyNumber(key, GameSettingTypeCount - 1, "game setting"));
}

} // namespace

std::optional<int> BuyPointsShopData::GetCost(std::uint8_t itemId) const {
    // The search is sold under an item id of its own but priced by a separate field, so an entry
    // for that id in ItemsCosts is not looked at.
    if (itemId == SearchItemId) {
        return SearchesCost;
    }
    auto it = ItemsCosts.find(itemId);
    if (it == ItemsCosts.end()) {
        return std::nullopt;
    }
    return it->second;
}

// A result of 0 can mean no table, no entry for the item or a listed limit of 0. CanBuy has to
// tell these apart, so it looks in the table itself instead of calling this.
int BuyPointsShopData::GetBuyLimit(std::uint8_t itemId) const {
    if (!ItemsBuyLimit) {
        return 0;
    }
    auto it = ItemsBuyLimit->find(itemId);
    return it == ItemsBuyLimit->end() ? 0 : it->second;
}

bool BuyPointsShopData::CanBuy(std::uint8_t itemId, int boughtSoFar, int points) const {
    // A listed limit of 0 means none may be bought; only an item without an entry is unlimited.
    if (ItemsBuyLimit) {
        // With a limit of 2, a buyer who has 1 goes on to the price check and one who has 2 is
        // turned away.
        if (auto it = ItemsBuyLimit->find(itemId); it != ItemsBuyLimit->end() && boughtSoFar >= it->second) {
            return false;
        }
    }
    const auto cost = GetCost(itemId);
    // An item without a price can't be bought at any number of points; points equal to the price
    // are enough.
    return cost.has_value() && points >= *cost;
}

// Guards need no item, and neither does an interactable type absent from the table. For a listed
// type a prisoner must hold an item with every listed property, so a null item fails.
bool GameConstants::HasRequiredItemForInteraction(std::uint8_t interactableType, const ItemDefinition* item,
                                                  PlayerRole role) const {
    if (role == PlayerRole::Guard) {
        return true;
    }
    auto it = interactionItemRequiredProperties.find(interactableType);
    if (it == interactionItemRequiredProperties.end()) {
        return true;
    }
    return item != nullptr && item->HasAllProperties(it->second);
}

std::map<std::uint8_t, std::vector<ItemProperty>> GameConstants::DefaultInteractionRequirements() {
    // The table is keyed by plain numbers, as in the asset, so the enum values are cast to fit.
    auto kind = [](InteractableType type) { return static_cast<std::uint8_t>(type); };
    return {{kind(InteractableType::Vent), {ItemProperty::CanOpenVent}},
            {kind(InteractableType::DoorToEscape), {ItemProperty::KeyToEscape}},
            {kind(InteractableType::Fence), {ItemProperty::CanCut}},
            {kind(InteractableType::GoldenDoor), {ItemProperty::GoldenKey}}};
}

// No value means the asset sets no range for this setting, which the caller can tell apart from a
// range of 0 to 0.
std::optional<FloatRange> GameConstants::GetSettingRange(GameSettingType type) const {
    auto it = GameSettingsRanges.find(type);
    if (it == GameSettingsRanges.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Every key read here must be present except ItemsBuyLimit; keys it does not ask for are ignored.
// The values go into a local object, so an exception never hands out a partly filled one.
GameConstants GameConstants::FromJson(std::string_view text) {
    const Json json = DataAssetJson::ParseObject(text);
    GameConstants c;
    c.SightRange = ReadFloat(json, "SightRange");
    c.BombDetonationTime = ReadInt(json, "BombDetonationTime");
    c.BombExplosionRange = ReadInt(json, "BombExplosionRange");
    c.MaxGuardSearchesLeft = ReadInt(json, "MaxGuardSearchesLeft");
    c.StartGuardSearches = ReadInt(json, "StartGuardSearches");
    c.ChatMessageMaxLength = ReadInt(json, "ChatMessageMaxLength");
    c.MinDelayBetweenMessages = ReadFloat(json, "MinDelayBetweenMessages");

    const auto& required = RequireObject(json, "interactionItemRequiredProperties");
    c.interactionItemRequiredProperties.clear(); // the asset's table replaces the defaults whole
    for (auto it = required.begin(); it != required.end(); ++it) {
        if (!it.value().is_array()) {
            throw ItemDataError("interactionItemRequiredProperties entry is not an array");
        }
        // Indexing creates the entry even when the array is empty, so such a type is listed with
        // no properties rather than left out.
        auto& list = c.interactionItemRequiredProperties[static_cast<std::uint8_t>(
            KeyNumber(it.key(), 255, "interactable type"))];
        for (const auto& property : it.value()) {
            list.push_back(ItemPropertyFromJson(property));
        }
    }

    c.TradeRequestDuration = ReadFloat(json, "TradeRequestDuration");
    // The range is checked before narrowing to one byte; otherwise 256 would become 0 slots.
    c.TradeSlots = static_cast<std::uint8_t>(
        DataAssetJson::ToInteger(Require(json, "TradeSlots"), 0, 255, "TradeSlots"));
    c.PlayerNameMinLength = ReadInt(json, "PlayerNameMinLength");
    c.PlayerNameMaxLength = ReadInt(json, "PlayerNameMaxLength");
    c.GameNameMinLength = ReadInt(json, "GameNameMinLength");
    c.GameNameMaxLength = ReadInt(json, "GameNameMaxLength");
    c.PlayerBaseSpeed = ReadFloat(json, "PlayerBaseSpeed");
    c.LockedDoorCodeLength = ReadInt(json, "LockedDoorCodeLength");
    c.PackageDropsAmountStart = ReadInt(json, "PackageDropsAmountStart");
    c.PackageDropsAmountPerDay = ReadInt(json, "PackageDropsAmountPerDay");
    c.TrapPositionFreezeSeconds = ReadFloat(json, "TrapPositionFreezeSeconds");

    const auto& shop = RequireObject(json, "BuyPointsShopData");
    c.BuyPointsShopData.SearchesCost = ReadInt(shop, "SearchesCost");
    c.BuyPointsShopData.ItemsCosts = ReadItemMap(Require(shop, "ItemsCosts"), "ItemsCosts");
    // An absent key and an explicit null are treated alike, and neither touches the limits. An
    // empty object gives a table without entries, under which CanBuy limits nothing.
    if (auto limits = shop.find("ItemsBuyLimit"); limits != shop.end() && !limits->is_null()) {
        c.BuyPointsShopData.ItemsBuyLimit = ReadItemMap(*limits, "ItemsBuyLimit");
    }

    c.ObjectArrivalTimeFromRequest = ReadDouble(json, "ObjectArrivalTimeFromRequest");
    c.BuildableVehicleAnimationDuration = ReadFloat(json, "BuildableVehicleAnimationDuration");
    c.SoloEscapeVehicleAnimationDuration = ReadFloat(json, "SoloEscapeVehicleAnimationDuration");
    c.UndergroundFogScaleForPrisoners = ReadFloat(json, "UndergroundFogScaleForPrisoners");
    c.UndergroundFogScaleForGuards = ReadFloat(json, "UndergroundFogScaleForGuards");

    const auto& ranges = RequireObject(json, "GameSettingsRanges");
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
        if (!it.value().is_object()) {
            throw ItemDataError("a game setting range is not an object");
        }
        FloatRange range{ReadFloat(it.value(), "Min"), ReadFloat(it.value(), "Max")};
        // Equal bounds pass and allow a single value. ReadFloat refuses non-finite numbers, so
        // this comparison never meets a NaN.
        if (range.Min > range.Max) {
            throw ItemDataError(fmt::format("the range of {0} is empty", it.key()));
        }
        // A setting given once by name and once by number ends up in the same entry, and the range
        // visited last stays.
        c.GameSettingsRanges[ReadSettingType(it.key())] = range;
    }
    return c;
}

// Failure gives no object at all rather than default constants, so the caller has to handle that
// case.
std::optional<GameConstants> GameConstants::Load() {
    auto text = DataAssetJson::LoadText(AssetName);
    if (!text) {
        return std::nullopt;
    }
    try {
        return FromJson(*text);
    } catch (const std::exception& e) {
        DataAssetJson::LogFailure(AssetName, e.what());
        return std::nullopt;
    }
}

} // namespace core
