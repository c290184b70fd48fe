#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guide_popups_progress.h"
#include "core/player_records.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/game_object.h"

// Designer-filled records: the code reads them and never changes them. Pictures are sprite names of
// the data catalogues; scene objects are handles set when the scene is built. Each reader takes the
// asset's JSON text and throws ItemDataError naming the refused value.
namespace core {

enum class SkinRarity : std::uint8_t {
    Common = 0,
    Uncommon = 1,
    Rare = 2,
    Epic = 3,
    Legendary = 4,
    Exclusive = 5,
};

inline constexpr int SkinRarityCount = 6;

// The cosmetic slot a skin item fills.
enum class SkinSlot : std::uint8_t {
    Pet = 0,
    PrisonerHat = 1,
    GuardHat = 2,
    Crates = 3,
    RunningTrailColor = 4,
    StorageBoxColor = 5,
};

// One cosmetic definition of the skins inventory.
struct EconomyInventoryItemData {
    std::uint32_t defId = 0;
    std::uint8_t index = 0; // the value a SkinId carries
    std::string sprite;
    SkinRarity rarity = SkinRarity::Common;
    SkinSlot type = SkinSlot::Pet;
    std::string displayName;
};

// Skin and storage box colours, as {"colors": [[r, g, b, a], ...]}.
struct ColorArrayAsset {
    std::vector<engine::Color> colors;

    // An index at or past the end logs "Missing color in array at index {index}" and gives white.
    engine::Color GetColor(std::size_t index) const;
    static ColorArrayAsset FromJson(std::string_view text);
};

// Rank pictures and names by tier, 16 entries each (Unranked included), as
// {"rankSprites": [...], "rankNames": [...]}.
struct RankedAsset {
    static constexpr std::size_t TierCount = 16;

    std::vector<std::string> rankSprites;
    std::vector<std::string> rankNames;

    // The entry at the tier's number; empty (logged) for a tier past the arrays.
    std::string GetRankSprite(RankTier tier) const;
    std::string GetRankName(RankTier tier) const;
    // Refuses arrays that do not hold one entry per tier.
    static RankedAsset FromJson(std::string_view text);
};

struct SkinCaseAsset {
    int caseDefId = 0;
    int generatorDefId = 0;
    std::vector<std::uint32_t> contentsDefIds;
};

struct SkinRarityOdds {
    SkinRarity rarity = SkinRarity::Common;
    float odds = 0.0f;
};

// The crates and the odds of each rarity, as {"casesData": [{"caseDefId", "generatorDefId",
// "contentsDefIds"}], "skinsOdds": [{"rarity", "odds"}]}.
struct SkinCasesDataAsset {
    std::vector<SkinCaseAsset> casesData;
    std::vector<SkinRarityOdds> skinsOdds;

    // As long as skinsOdds; entry `rarity` holds that row's odds whatever the row order. A rarity
    // past the array's end is logged and left out.
    std::vector<float> GetRarityOdds() const;
    // The first case with that definition id, or none.
    const SkinCaseAsset* GetCaseByDefId(std::uint32_t defId) const;
    static SkinCasesDataAsset FromJson(std::string_view text);
};

// The skins inventory's item definitions, as {"items": [{"defId", "index", "sprite", "rarity",
// "type", "displayName"}]}.
struct SkinsInventoryItemsAsset {
    std::vector<EconomyInventoryItemData> items;
    static SkinsInventoryItemsAsset FromJson(std::string_view text);
};

struct SceneObjectArray {
    std::vector<engine::Handle<engine::GameObject>> array;
    SceneObjectArray() = default;
    explicit SceneObjectArray(std::vector<engine::Handle<engine::GameObject>> objects)
        : array(std::move(objects)) {}
};

struct SpriteArray {
    std::vector<std::string> sprites;
};

using GuidePopupDictionary = std::map<GuidePopupType, engine::Handle<engine::GameObject>>;
using GuidePopupDurationOverrideDictionary = std::map<GuidePopupType, float>;

} // namespace core
