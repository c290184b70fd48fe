/*
 * Turns weighted odds into random picks and uses them to fill a case-opening strip with decorative
 * rewards. A case's contents are looked up and grouped by rarity; for a tile, a rarity is drawn by
 * weight and then one item of that group is picked. Randomness comes in through a pair of
 * functions, so a caller can supply fixed draws. The strip's geometry is plain arithmetic that
 * shares no state with the manager.
 */
#include "ui/skin_cases_manager.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ui {

// The members' declaration order matters: weights_ is filled before the sum reads it.
WeightedRandomPicker::WeightedRandomPicker(std::vector<float> weights)
    : weights_(std::move(weights)), totalWeight_(std::accumulate(weights_.begin(), weights_.end(), 0.0f)) {}

// With weights {70, 25, 5}, r = 80 is above 70 and leaves 10, which 25 covers: index 1.
int WeightedRandomPicker::PickIndexAt(float r) const {
    for (std::size_t i = 0; i < weights_.size(); ++i) {
        if (r <= weights_[i]) {
            return static_cast<int>(i);
        }
        r -= weights_[i];
    }
    engine::Log::Error("Something went wrong with calculation the weighted random");
    return -1;
}

int WeightedRandomPicker::PickIndex(std::mt19937& random) const {
    // The distribution excludes its upper bound, so nextafter moves that bound one float up and
    // totalWeight_ itself can be drawn.
    return PickIndexAt(
        std::uniform_real_distribution<float>(0.0f, std::nextafter(totalWeight_, INFINITY))(random));
}

// With tileWidth 100, oddsToBeOnSides 0.5 and r2 0.5 the offset is 50 * (1 - 0.25) = 37.5.
float CaseStripGeometry::EndX(float r1, float r2) const {
    const float offset = tileWidth / 2.0f * (1.0f - r2 * (1.0f - oddsToBeOnSides));
    return r1 < 0.5f ? -offset : offset;
}

int CaseStripGeometry::Tick(float x, int spacing) {
    // TickSpacing() truncates, so a step below 1 arrives as 0 and would divide by zero.
    if (spacing <= 0) {
        return 0;
    }
    // Half a spacing is added so the count changes midway between tiles: with spacing 105, x 52
    // gives 104 / 105 = 0 and x 53 gives 1.
    return (static_cast<int>(x) + spacing / 2) / spacing;
}

SkinCasesManager::SkinCasesManager(core::SkinCasesDataAsset casesData, DefinitionLookup lookup)
    : casesData_(std::move(casesData)), lookup_(std::move(lookup)),
      rarityPicker_(casesData_.GetRarityOdds()) {}

bool SkinCasesManager::IsCase(std::uint32_t defId) const {
    return casesData_.GetCaseByDefId(defId) != nullptr;
}

int SkinCasesManager::GetCaseGeneratorDefId(std::uint32_t caseDefId) const {
    const auto* crate = casesData_.GetCaseByDefId(caseDefId);
    return crate != nullptr ? crate->generatorDefId : -1;
}

std::vector<std::pair<core::SkinRarity, SkinCasesManager::Definitions>>
SkinCasesManager::GetCaseRewardsByRarity(std::uint32_t caseDefId) const {
    std::vector<std::pair<core::SkinRarity, Definitions>> byRarity;
    const auto* crate = casesData_.GetCaseByDefId(caseDefId);
    if (crate == nullptr) {
        return byRarity;
    }
    for (const auto defId : crate->contentsDefIds) {
        const auto* definition = lookup_ ? lookup_(defId) : nullptr;
        if (definition == nullptr) {
            engine::Log::Warning("Case content without a definition: " + std::to_string(defId));
            continue;
        }
        auto group = std::find_if(byRarity.begin(), byRarity.end(),
                                  [&](const auto& entry) { return entry.first == definition->rarity; });
        if (group == byRarity.end()) {
            // The insertion may reallocate, so the iterator it returns replaces the old one.
            group = byRarity.insert(byRarity.end(), {definition->rarity, {}});
        }
        group->second.push_back(definition);
    }
    return byRarity;
}

SkinCasesManager::Definitions
SkinCasesManager::GetDummyRewards(std::uint32_t caseDefId, int count,
                                  const core::EconomyInventoryItemData* fallback,
                                  const Random& random) const {
    const auto byRarity = GetCaseRewardsByRarity(caseDefId);
    Definitions all;
    for (const auto& [rarity, definitions] : byRarity) {
        all.insert(all.end(), definitions.begin(), definitions.end());
    }
    Definitions rewards;
    for (int slot = 0; slot < count; ++slot) {
        const Definitions* pool = nullptr;
        // An index of -1 or a rarity this case lacks leaves pool null and costs one draw.
        for (int draw = 0; draw < MaxRarityDraws && pool == nullptr; ++draw) {
            const int index = rarityPicker_.PickIndexAt(random.draw(rarityPicker_.totalWeight()));
            for (const auto& [rarity, definitions] : byRarity) {
                if (index >= 0 && static_cast<int>(rarity) == index) {
                    pool = &definitions;
                }
            }
        }
        if (pool == nullptr) {
            pool = &all; // no weighted rarity occurs in this case: any content will do
        }
        // The empty check also keeps index() from being called with size 0, where size - 1 would
        // wrap around.
        rewards.push_back(pool->empty() ? fallback : (*pool)[random.index(pool->size())]);
    }
    return rewards;
}

// Both functions hold the generator by reference, so it must outlive the returned Random.
SkinCasesManager::Random SkinCasesManager::FromGenerator(std::mt19937& generator) {
    Random random;
    random.draw = [&generator](float max) {
        return std::uniform_real_distribution<float>(0.0f, std::nextafter(max, INFINITY))(generator);
    };
    random.index = [&generator](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(generator);
    };
    return random;
}

} // namespace ui
