#pragma once

#include "core/configuration_assets.h"

#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace ui {

// Picks an index with a chance proportional to its weight.
class WeightedRandomPicker {
public:
    explicit WeightedRandomPicker(std::vector<float> weights);

    float totalWeight() const { return totalWeight_; }
    // For a draw r in [0, totalWeight] (both ends included): the first index whose weight covers
    // what is left of r; -1 (logged) when the weights run out first.
    int PickIndexAt(float r) const;
    int PickIndex(std::mt19937& random) const;

private:
    std::vector<float> weights_;
    float totalWeight_ = 0.0f;
};

// Where the case strip's tiles sit and where it starts and stops. Tile i is at local x
// (extraItemsAmount - i) * step; the server's reward is tile extraItemsAmount, at x 0.
struct CaseStripGeometry {
    int itemAmount = 50;
    int extraItemsAmount = 1;
    float tileWidth = 100.0f;
    float spaceBetweenItems = 5.0f;
    float oddsToBeOnSides = 1.0f;

    int TileCount() const { return itemAmount + 2 * extraItemsAmount; }
    int RewardTile() const { return extraItemsAmount; }
    float Step() const { return tileWidth + spaceBetweenItems; }
    float TileX(int i) const { return static_cast<float>(extraItemsAmount - i) * Step(); }
    float StartX() const { return Step() * static_cast<float>(itemAmount - 1); }
    // The stop, within half a tile of the reward's centre: r1 < 0.5 stops on the left; with
    // oddsToBeOnSides 1 always exactly half a tile off.
    float EndX(float r1, float r2) const;
    // The tick sound's counter: it changes each time a tile boundary passes the centre.
    int TickSpacing() const { return static_cast<int>(Step()); }
    static int Tick(float x, int spacing);
};

// The crates' contents and the decorative rewards of the strip. The server alone decides the real
// reward; these only fill the strip around it.
class SkinCasesManager {
public:
    // Up to this many rarity draws per decorative tile before it falls back to any content.
    static constexpr int MaxRarityDraws = 100;
    using Definitions = std::vector<const core::EconomyInventoryItemData*>;
    using DefinitionLookup = std::function<const core::EconomyInventoryItemData*(std::uint32_t defId)>;
    // A random float in [0, max] and a random integer in [0, size).
    struct Random {
        std::function<float(float max)> draw;
        std::function<std::size_t(std::size_t size)> index;
    };

    SkinCasesManager(core::SkinCasesDataAsset casesData, DefinitionLookup lookup);

    bool IsCase(std::uint32_t defId) const;
    int GetCaseGeneratorDefId(std::uint32_t caseDefId) const;
    // The contents with a definition, by rarity, the rarities in order of first appearance.
    std::vector<std::pair<core::SkinRarity, Definitions>>
    GetCaseRewardsByRarity(std::uint32_t caseDefId) const;
    // `count` decorative rewards. A tile whose rarity draws never meet a rarity of the case (or
    // whose picker fails) takes any content with a definition; with none, `fallback` (the reward).
    Definitions GetDummyRewards(std::uint32_t caseDefId, int count,
                                const core::EconomyInventoryItemData* fallback, const Random& random) const;
    static Random FromGenerator(std::mt19937& generator);

    const WeightedRandomPicker& rarityPicker() const { return rarityPicker_; }

private:
    core::SkinCasesDataAsset casesData_;
    DefinitionLookup lookup_;
    WeightedRandomPicker rarityPicker_;
};

} // namespace ui
