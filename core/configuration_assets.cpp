/*
 * Turns JSON text into the colour, rank, skin case and skin item tables and answers lookups on
 * them. Each FromJson reads its fields through shared helpers that check for presence, kind and
 * range, and fills a local asset that is returned only at the end, so an exception leaves the
 * caller without a half-filled table. Lookups are milder: a bad index is logged and answered with
 * a fallback value.
 */
#include "core/configuration_assets.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "core/items.h"
#include "engine/base/log.h"

namespace core {

namespace {

using Json = nlohmann::json;

// The reference points into the parsed document, so it must not outlive the Json object that
// FromJson holds. A key that is present with a null value counts as found and is left to the
// caller's type check.
const Json& Member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw ItemDataError(fmt::format("missing {0}", key));
    }
    return *it;
}

const Json& ArrayMember(const Json& object, const char* key) {
    const auto& value = Member(object, key);
    if (!value.is_array()) {
        DataAssetJson::Refuse(key, value);
    }
    return value;
}

const Json& ObjectEntry(const Json& value, const char* what) {
    if (!value.is_object()) {
        DataAssetJson::Refuse(what, value);
    }
    return value;
}

std::vector<std::string> Texts(const Json& object, const char* key) {
    std::vector<std::string> texts;
    for (const auto& entry : ArrayMember(object, key)) {
        texts.push_back(DataAssetJson::ToString(entry, key));
    }
    return texts;
}

SkinRarity Rarity(const Json& value) {
    // The range is checked before the cast, so a number without a matching rarity does not become
    // an enum value.
    return static_cast<SkinRarity>(DataAssetJson::ToInteger(value, 0, SkinRarityCount - 1, "rarity"));
}

// Takes a tier beyond the list as a logged miss with an empty string, which callers must be ready
// to get.
std::string AtTier(const std::vector<std::string>& entries, RankTier tier) {
    const auto index = static_cast<std::size_t>(tier);
    if (index >= entries.size()) {
        engine::Log::Error(fmt::format("Missing rank entry {0}", index));
        return {};
    }
    return entries[index];
}

} // namespace

engine::Color ColorArrayAsset::GetColor(std::size_t index) const {
    if (index >= colors.size()) {
        engine::Log::Error(fmt::format("Missing color in array at index {0}", index));
        return engine::Color::white();
    }
    return colors[index];
}

ColorArrayAsset ColorArrayAsset::FromJson(std::string_view text) {
    const Json json = DataAssetJson::ParseObject(text);
    ColorArrayAsset asset;
    for (const auto& entry : ArrayMember(json, "colors")) {
        // The size is tested first because the four reads below index the entry directly; a colour
        // with three numbers is refused.
        if (!entry.is_array() || entry.size() != 4) {
            DataAssetJson::Refuse("color", entry);
        }
        asset.colors.push_back(
            {DataAssetJson::ToFloat(entry[0], "color"), DataAssetJson::ToFloat(entry[1], "color"),
             DataAssetJson::ToFloat(entry[2], "color"), DataAssetJson::ToFloat(entry[3], "color")});
    }
    return asset;
}

std::string RankedAsset::GetRankSprite(RankTier tier) const {
    return AtTier(rankSprites, tier);
}

std::string RankedAsset::GetRankName(RankTier tier) const {
    return AtTier(rankNames, tier);
}

RankedAsset RankedAsset::FromJson(std::string_view text) {
    const Json json = DataAssetJson::ParseObject(text);
    RankedAsset asset{Texts(json, "rankSprites"), Texts(json, "rankNames")};
    // Both arrays are indexed by the same tier, so each must have exactly TierCount entries, with
    // none spare.
    if (asset.rankSprites.size() != TierCount || asset.rankNames.size() != TierCount) {
        throw ItemDataError(fmt::format("the rank arrays need {0} entries", TierCount));
    }
    return asset;
}

std::vector<float> SkinCasesDataAsset::GetRarityOdds() const {
    // The result has one slot per row and is indexed by rarity, so n rows should cover rarities 0
    // to n - 1. With two rows of rarity 0 and 3, the second finds no slot, is logged, and slot 1
    // stays 0. If a rarity is repeated, the later row wins.
    std::vector<float> odds(skinsOdds.size(), 0.0f);
    for (const auto& row : skinsOdds) {
        const auto index = static_cast<std::size_t>(row.rarity);
        if (index >= odds.size()) {
            engine::Log::Error(fmt::format("Missing odds slot for rarity {0}", index));
            continue;
        }
        odds[index] = row.odds;
    }
    return odds;
}

const SkinCaseAsset* SkinCasesDataAsset::GetCaseByDefId(std::uint32_t defId) const {
    for (const auto& entry : casesData) {
        // The sign test must come before the cast: -1 would turn into 4294967295 and match that
        // id. An unknown id gives null without a log entry, and the pointer is good only while
        // casesData is unchanged.
        if (entry.caseDefId >= 0 && static_cast<std::uint32_t>(entry.caseDefId) == defId) {
            return &entry;
        }
    }
    return nullptr;
}

SkinCasesDataAsset SkinCasesDataAsset::FromJson(std::string_view text) {
    const Json json = DataAssetJson::ParseObject(text);
    SkinCasesDataAsset asset;
    for (const auto& entry : ArrayMember(json, "casesData")) {
        const auto& object = ObjectEntry(entry, "case");
        SkinCaseAsset skinCase;
        skinCase.caseDefId = DataAssetJson::ToInt(Member(object, "caseDefId"), "caseDefId");
        skinCase.generatorDefId = DataAssetJson::ToInt(Member(object, "generatorDefId"), "generatorDefId");
        for (const auto& id : ArrayMember(object, "contentsDefIds")) {
            // The upper bound is the largest 32-bit unsigned value, so the check runs on the wide
            // integer before the cast can cut it.
            skinCase.contentsDefIds.push_back(
                static_cast<std::uint32_t>(DataAssetJson::ToInteger(id, 0, 4294967295LL, "contentsDefIds")));
        }
        asset.casesData.push_back(std::move(skinCase));
    }
    for (const auto& entry : ArrayMember(json, "skinsOdds")) {
        const auto& object = ObjectEntry(entry, "odds row");
        asset.skinsOdds.push_back(
            {Rarity(Member(object, "rarity")), DataAssetJson::ToFloat(Member(object, "odds"), "odds")});
    }
    return asset;
}

SkinsInventoryItemsAsset SkinsInventoryItemsAsset::FromJson(std::string_view text) {
    const Json json = DataAssetJson::ParseObject(text);
    SkinsInventoryItemsAsset asset;
    for (const auto& entry : ArrayMember(json, "items")) {
        const auto& object = ObjectEntry(entry, "item");
        EconomyInventoryItemData item;
        item.defId = static_cast<std::uint32_t>(
            DataAssetJson::ToInteger(Member(object, "defId"), 0, 4294967295LL, "defId"));
        // Limited to what a byte holds: 256 is refused here, where the bare cast would wrap it to
        // 0.
        item.index =
            static_cast<std::uint8_t>(DataAssetJson::ToInteger(Member(object, "index"), 0, 255, "index"));
        item.sprite = DataAssetJson::ToString(Member(object, "sprite"), "sprite");
        item.rarity = Rarity(Member(object, "rarity"));
        item.type = static_cast<SkinSlot>(DataAssetJson::ToInteger(Member(object, "type"), 0, 5, "type"));
        item.displayName = DataAssetJson::ToString(Member(object, "displayName"), "displayName");
        // Items keep the order of the file, and a repeated defId is not detected.
        asset.items.push_back(std::move(item));
    }
    return asset;
}

} // namespace core
