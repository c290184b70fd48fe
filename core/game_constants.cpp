#include "core/game_constants.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace core {

namespace {

using Json = nlohmann::json;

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

template <typename T> T ReadNumber(const Json& object, const char* key) {
    const auto& value = Require(object, key);
    if (!value.is_number()) {
        throw ItemDataError(fmt::format("{0} is not a number", key));
    }
    return value.get<T>();
}

float ReadFloat(const Json& object, const char* key) {
    return ReadNumber<float>(object, key);
}

double ReadDouble(const Json& object, const char* key) {
    return ReadNumber<double>(object, key);
}

int ToInt(const Json& value, std::string_view what) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < INT32_MIN ||
        value.get<std::int64_t>() > INT32_MAX) {
        throw ItemDataError(fmt::format("{0} is not a whole number", what));
    }
    return static_cast<int>(value.get<std::int64_t>());
}

int ReadInt(const Json& object, const char* key) {
    return ToInt(Require(object, key), key);
}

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
        map[static_cast<std::uint8_t>(KeyNumber(it.key(), 255, "item id"))] = ToInt(it.value(), what);
    }
    return map;
}

ItemProperty ReadProperty(const Json& value) {
    if (value.is_string()) {
        if (auto property = ParseItemProperty(value.get_ref<const std::string&>())) {
            return *property;
        }
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
               value.get<std::int64_t>() <= 9) {
        return static_cast<ItemProperty>(value.get<std::int64_t>());
    }
    throw ItemDataError(fmt::format("invalid item property: {0}", DataAssetJson::Describe(value)));
}

GameSettingType ReadSettingType(const std::string& key) {
    if (auto type = ParseGameSettingType(key)) {
        return *type;
    }
    return static_cast<GameSettingType>(KeyNumber(key, GameSettingTypeCount - 1, "game setting"));
}

} // namespace

std::optional<int> BuyPointsShopData::GetCost(std::uint8_t itemId) const {
    if (itemId == SearchItemId) {
        return SearchesCost;
    }
    auto it = ItemsCosts.find(itemId);
    if (it == ItemsCosts.end()) {
        return std::nullopt;
    }
    return it->second;
}

int BuyPointsShopData::GetBuyLimit(std::uint8_t itemId) const {
    if (!ItemsBuyLimit) {
        return 0;
    }
    auto it = ItemsBuyLimit->find(itemId);
    return it == ItemsBuyLimit->end() ? 0 : it->second;
}

bool BuyPointsShopData::CanBuy(std::uint8_t itemId, int boughtSoFar, int points) const {
    const int limit = GetBuyLimit(itemId);
    if (limit > 0 && boughtSoFar >= limit) {
        return false;
    }
    const auto cost = GetCost(itemId);
    return cost.has_value() && points >= *cost;
}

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

std::optional<FloatRange> GameConstants::GetSettingRange(GameSettingType type) const {
    auto it = GameSettingsRanges.find(type);
    if (it == GameSettingsRanges.end()) {
        return std::nullopt;
    }
    return it->second;
}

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
    for (auto it = required.begin(); it != required.end(); ++it) {
        if (!it.value().is_array()) {
            throw ItemDataError("interactionItemRequiredProperties entry is not an array");
        }
        auto& list = c.interactionItemRequiredProperties[static_cast<std::uint8_t>(
            KeyNumber(it.key(), 255, "interactable type"))];
        for (const auto& property : it.value()) {
            list.push_back(ReadProperty(property));
        }
    }

    c.TradeRequestDuration = ReadFloat(json, "TradeRequestDuration");
    const int tradeSlots = ReadInt(json, "TradeSlots");
    if (tradeSlots < 0 || tradeSlots > 255) {
        throw ItemDataError("TradeSlots is not a byte");
    }
    c.TradeSlots = static_cast<std::uint8_t>(tradeSlots);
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
        if (range.Min > range.Max) {
            throw ItemDataError(fmt::format("the range of {0} is empty", it.key()));
        }
        c.GameSettingsRanges[ReadSettingType(it.key())] = range;
    }
    return c;
}

GameConstants GameConstants::Load() {
    auto text = engine::Resources::LoadText(AssetName);
    if (!text) {
        engine::Log::Error(fmt::format("Couldn't load data asset {0}", AssetName));
        return GameConstants{};
    }
    try {
        return FromJson(*text);
    } catch (const std::exception& e) {
        engine::Log::Error(fmt::format("Couldn't read data asset {0}: {1}", AssetName, e.what()));
        return GameConstants{};
    }
}

} // namespace core
