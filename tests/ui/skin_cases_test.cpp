// The case strip's arithmetic and its decorative draw, with the random draws injected.
#include "ui/skin_cases_manager.h"

#include "engine/base/log.h"
#include "engine/tween/curve.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using core::SkinRarity;
using ui::CaseStripGeometry;
using ui::SkinCasesManager;
using ui::WeightedRandomPicker;

// Weights 1, 0 and 3 add up to the ranges 0 to 1, nothing, and 1 to 4. A draw that equals an upper
// bound still belongs to its range, so 1.0 gives index 0 and 4.0 gives index 2, and the weightless
// index 1 is never met. A draw above the total has no range: it gives -1 and an error in the log.
TEST(WeightedRandomPickerTest, DrawsLandOnTheirWeights) {
    const WeightedRandomPicker picker({1.0f, 0.0f, 3.0f});
    EXPECT_EQ(picker.totalWeight(), 4.0f);
    const std::pair<float, int> cases[] = {{0.0f, 0}, {0.5f, 0}, {1.0f, 0}, {2.0f, 2}, {4.0f, 2}};
    for (const auto& [draw, index] : cases) {
        EXPECT_EQ(picker.PickIndexAt(draw), index) << draw;
    }
    engine::LogCapture log;
    EXPECT_EQ(picker.PickIndexAt(4.5f), -1);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Something went wrong with calculation the weighted random"));
}

// Tile i lies at (1 - i) * 105, so the reward sits at 0 and tile 51 at -5250. StartX of 5145
// cancels the -5145 of tile 50, which therefore begins at the centre.
TEST(CaseStripGeometryTest, TheRewardIsTheSecondTileAndTheStripStopsWithinHalfATile) {
    CaseStripGeometry strip; // 50 items, 1 extra, tiles of 100 and 5 apart
    EXPECT_EQ(strip.TileCount(), 52);
    EXPECT_EQ(strip.RewardTile(), 1);
    EXPECT_EQ(strip.TileX(strip.RewardTile()), 0.0f);
    EXPECT_EQ(strip.TileX(0), 105.0f);
    EXPECT_EQ(strip.TileX(51), -50 * 105.0f);
    EXPECT_EQ(strip.StartX(), 49 * 105.0f);
    // The first draw chooses the side: 0.2 stops at -50 and 0.7 at 50. With the default odds the
    // second draw makes no difference here, as 0.9 and 0.1 both end half a tile width from the
    // centre.
    EXPECT_EQ(strip.EndX(0.2f, 0.9f), -50.0f);
    EXPECT_EQ(strip.EndX(0.7f, 0.1f), 50.0f);
    // With no odds for the edges the second draw sets the distance: 1.0 stops dead on the centre
    // and 0.5 halfway to the edge, at 25.
    strip.oddsToBeOnSides = 0.0f;
    EXPECT_EQ(strip.EndX(0.7f, 1.0f), 0.0f);
    EXPECT_EQ(strip.EndX(0.7f, 0.5f), 25.0f);
}

TEST(CaseStripGeometryTest, OneTickPerTilePassingTheCentre) {
    const CaseStripGeometry strip;
    // Both extreme stops, -50 and 50, are tried. They lie within half the spacing (52.5) of the
    // reward's centre, so neither may add or lose a tick.
    for (const float end : {strip.EndX(0.2f, 0.0f), strip.EndX(0.8f, 0.0f)}) {
        SCOPED_TRACE(end);
        int ticks = 0;
        int last = CaseStripGeometry::Tick(strip.StartX(), strip.TickSpacing());
        // A frame moves the strip by about half a unit, far below the spacing of 105. The count
        // adds one for a changed tick however far it jumped, so coarse steps would lose tiles.
        for (int frame = 1; frame <= 10000; ++frame) {
            const float x = strip.StartX() + (end - strip.StartX()) * static_cast<float>(frame) / 10000.0f;
            const int tick = CaseStripGeometry::Tick(x, strip.TickSpacing());
            ticks += tick != last ? 1 : 0;
            last = tick;
        }
        // The tile at the centre goes from the 50th to the reward (the 1st): 49 tiles pass.
        EXPECT_EQ(ticks, 49);
    }
}

TEST(CaseStripGeometryTest, TheShippedProgressCurveRunsFrom0To1WithoutGoingBack) {
    std::ifstream file(test_support::DataDir() + "/CaseStripCurve.json");
    std::stringstream text;
    text << file.rdbuf();
    const auto curve = engine::AnimationCurve::FromJson(text.str());
    EXPECT_FLOAT_EQ(curve.Evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 1.0f);
    float last = 0.0f;
    for (int i = 1; i <= 100; ++i) {
        const float p = curve.Evaluate(static_cast<float>(i) / 100.0f);
        // Equal neighbours pass, so the curve may rest but not fall; a fall would move the strip
        // backwards.
        EXPECT_GE(p, last) << i;
        EXPECT_LE(p, 1.0f) << i;
        last = p;
    }
    // It slows down: the first tenth of the time covers more than a tenth of the way.
    EXPECT_GT(curve.Evaluate(0.1f), 0.2f);
}

class DummyRewardsTest : public ::testing::Test {
protected:
    core::EconomyInventoryItemData Def(std::uint32_t defId, SkinRarity rarity) {
        core::EconomyInventoryItemData d;
        d.defId = defId;
        d.rarity = rarity;
        return d;
    }
    // The one case is 500, with generator 600. The place in the odds is the rarity's number, so
    // {1, 0, 3} gives weight 3 to rarity 2.
    SkinCasesManager Manager(std::vector<std::uint32_t> contents, std::vector<float> odds) {
        core::SkinCasesDataAsset cases;
        cases.casesData.push_back({500, 600, std::move(contents)});
        for (std::size_t i = 0; i < odds.size(); ++i) {
            cases.skinsOdds.push_back({static_cast<SkinRarity>(i), odds[i]});
        }
        // The lookup captures the fixture and hands out pointers into its map, so a manager and
        // its results must not outlive the test. An id without an entry gives null, which is how
        // 999 plays a content with no definition.
        return SkinCasesManager(std::move(cases),
                                [this](std::uint32_t id) -> const core::EconomyInventoryItemData* {
                                    const auto it = defs.find(id);
                                    return it != defs.end() ? &it->second : nullptr;
                                });
    }
    // Draws that always return `value`, counting themselves; indexes always 0.
    SkinCasesManager::Random Fixed(float value) {
        // The upper limit passed in is ignored, which lets a test return a draw beyond the total.
        return {[this, value](float) {
                    ++draws;
                    return value;
                },
                [](std::size_t) { return std::size_t{0}; }};
    }

    std::map<std::uint32_t, core::EconomyInventoryItemData> defs{{100, Def(100, SkinRarity::Common)},
                                                                 {101, Def(101, SkinRarity::Rare)},
                                                                 {102, Def(102, SkinRarity::Common)},
                                                                 {103, Def(103, SkinRarity::Exclusive)}};
    int draws = 0;
};

// Rare comes first because 101 heads the contents, although Common has the lower number. 100 and
// 102 share a group, and 999 is left out with a log line.
TEST_F(DummyRewardsTest, ContentsGroupByRarityInOrderOfFirstAppearance) {
    const auto manager = Manager({101, 100, 999, 102}, {1, 0, 1});
    engine::LogCapture log;
    const auto groups = manager.GetCaseRewardsByRarity(500);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, SkinRarity::Rare);
    EXPECT_EQ(groups[1].first, SkinRarity::Common);
    ASSERT_EQ(groups[1].second.size(), 2u);
    EXPECT_EQ(groups[1].second[1]->defId, 102u);
    EXPECT_TRUE(log.ContainsPart("999"));
    EXPECT_TRUE(manager.IsCase(500));
    EXPECT_FALSE(manager.IsCase(100));
    EXPECT_EQ(manager.GetCaseGeneratorDefId(500), 600);
}

TEST_F(DummyRewardsTest, EachTileDrawsARarityOfTheCase) {
    const auto manager = Manager({100, 101}, {1, 0, 3});
    // 2.5 of the total 4 falls on Rare (index 2).
    const auto rewards = manager.GetDummyRewards(500, 3, nullptr, Fixed(2.5f));
    ASSERT_EQ(rewards.size(), 3u);
    for (const auto* reward : rewards) {
        EXPECT_EQ(reward->defId, 101u);
    }
    // Rare occurs in the case, so the first draw of each tile is accepted: three tiles, three
    // draws.
    EXPECT_EQ(draws, 3);
}

TEST_F(DummyRewardsTest, TheDrawIsBoundedWhenNoWeightedRarityOccursInTheCase) {
    // Only an Exclusive, whose odds are 0: the draws never meet it.
    const auto manager = Manager({103}, {1, 1, 1, 1, 1, 0});
    const auto rewards = manager.GetDummyRewards(500, 2, nullptr, Fixed(0.5f));
    ASSERT_EQ(rewards.size(), 2u);
    EXPECT_EQ(rewards[0]->defId, 103u);
    // 0.5 lands on rarity 0, which the case lacks, so both tiles use up their full allowance of
    // draws before falling back on the contents.
    EXPECT_EQ(draws, 2 * SkinCasesManager::MaxRarityDraws);

    // A picker that fails (-1) ends the same way; contents without definitions show the reward.
    const auto unknown = Manager({999}, {1});
    // The strip takes the address of this reward, so it has to live as long as the list that is
    // checked below.
    const auto reward = Def(777, SkinRarity::Epic);
    engine::LogCapture log;
    const auto filled = unknown.GetDummyRewards(500, 2, &reward, Fixed(5.0f));
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[0], &reward);
    EXPECT_EQ(filled[1], &reward);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Something went wrong with calculation the weighted random"));
}

} // namespace
