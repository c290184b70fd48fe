/*
 * Loads the shipped data files through the client's own loaders and checks that they agree with
 * one another: items with their use kinds, recipes, shop entries, interaction requirements and
 * setting ranges. The fixture loads everything again for each of its tests and keeps the errors
 * and warnings logged meanwhile. The checks compare ids and properties across the loaded tables,
 * so an edit to one data file can fail because of another. The list of random names is read on its
 * own, without the fixture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/crafting_data_manager.h"
#include "core/game_constants.h"
#include "core/items_data_provider.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"
#include "tests/support/headless_world.h"

namespace {

using core::ItemProperty;
using core::UseableType;

// The shipped data assets, loaded the way the client loads them at start-up.
class DataAssetsTest : public ::testing::Test {
protected:
    // The directory comes first because the loaders read from it. The log texts are copied right
    // after loading, so messages caused later by a test body do not mix with them.
    void SetUp() override {
        engine::Resources::SetDataDirectory(test_support::DataDir());
        core::ItemsDataProvider::LoadItemsData();
        crafting = std::make_unique<core::CraftingDataManager>();
        // If the constants cannot be loaded, the tests carry on with default values instead of
        // stopping here.
        constants = core::GameConstants::Load().value_or(core::GameConstants{});
        errors = log.Texts(engine::LogLevel::Error);
        warnings = log.Texts(engine::LogLevel::Warning);
    }

    // The database belongs to the provider and is shared by the whole process; the fixture only
    // refers to it.
    const core::ItemsDatabase& Items() const { return core::ItemsDataProvider::Database(); }
    bool Exists(std::uint8_t id) const { return Items().FindItem(id) != nullptr; }

    // As a member it is constructed before SetUp runs, so it already captures the messages of the
    // loaders.
    engine::LogCapture log;
    std::unique_ptr<core::CraftingDataManager> crafting;
    core::GameConstants constants;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

TEST_F(DataAssetsTest, LoadWithoutErrors) {
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Finished Loading Item Data"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Finished Loading Craftable Data"));
    EXPECT_FALSE(Items().Items.empty());
    EXPECT_FALSE(crafting->Data().craftables.empty());
    EXPECT_GT(constants.PlayerBaseSpeed, 0.0f);
}

TEST_F(DataAssetsTest, ItemsUsedByTheClientExistWithTheirUseKinds) {
    // Items with a use sound (drinks) and items that are used silently.
    for (std::uint8_t id : {13, 18}) {
        // Stops the test for an unknown id before its use kind is asked for.
        ASSERT_TRUE(Exists(id)) << int(id);
        EXPECT_EQ(Items().GetUseableType(id), UseableType::EnergyProducer);
    }
    std::set<UseableType> kinds;
    for (std::uint8_t id : {6, 13, 18, 24, 25, 26, 27, 30, 42, 43}) {
        ASSERT_TRUE(Exists(id)) << int(id);
        EXPECT_TRUE(Items().GetItem(id).HasProperty(ItemProperty::Useable)) << int(id);
        kinds.insert(Items().GetUseableType(id));
    }
    // Ten ids give nine kinds because 13 and 18 are both energy producers; each of the others must
    // bring a kind of its own.
    EXPECT_EQ(kinds.size(), 9u) << "every use kind has an item";
    // Every usable item has a use kind, and only usable items have one.
    for (const auto& item : Items().Items) {
        // The equality works both ways: it catches a usable item without a kind as well as a kind
        // given to an item that is not usable.
        EXPECT_EQ(item.HasProperty(ItemProperty::Useable), Items().FindUseableType(item.Id).has_value())
            << int(item.Id);
    }
    for (const auto& [id, kind] : Items().UseablesTypes) {
        EXPECT_TRUE(Exists(static_cast<std::uint8_t>(id))) << id;
    }
}

TEST_F(DataAssetsTest, EveryPropertyAndInteractionRequirementHasAnItem) {
    // The bounds are written out, so a property numbered above 9 is covered only when this limit
    // is raised.
    for (int p = 0; p <= 9; ++p) {
        const auto property = static_cast<ItemProperty>(p);
        bool found = false;
        for (const auto& item : Items().Items) {
            found = found || item.HasProperty(property);
        }
        EXPECT_TRUE(found) << core::ItemPropertyName(property);
    }
    for (const auto& [type, properties] : constants.interactionItemRequiredProperties) {
        bool satisfiable = false;
        for (const auto& item : Items().Items) {
            // One single item has to carry the whole set of required properties; two items that
            // each have a part do not satisfy it.
            satisfiable = satisfiable || item.HasAllProperties(properties);
        }
        EXPECT_TRUE(satisfiable) << "interactable kind " << int(type);
    }
}

TEST_F(DataAssetsTest, RecipesAndShopReferOnlyToKnownItems) {
    for (const auto& recipe : crafting->Data().craftables) {
        EXPECT_TRUE(Exists(recipe.Product)) << int(recipe.Product);
        EXPECT_FALSE(recipe.Ingredients.empty());
        EXPECT_LE(recipe.Ingredients.size(), core::PlayerInventory::InventorySlots)
            << "a recipe must fit in the inventory";
        for (auto ingredient : recipe.Ingredients) {
            EXPECT_TRUE(Exists(ingredient)) << int(ingredient);
        }
        EXPECT_FALSE(recipe.DisplayInMaps.empty());
    }
    for (const auto& [id, cost] : constants.BuyPointsShopData.ItemsCosts) {
        EXPECT_TRUE(Exists(id)) << int(id);
        EXPECT_GT(cost, 0);
    }
    // The limits are optional in the type, so their presence is asserted before they are
    // dereferenced below.
    ASSERT_TRUE(constants.BuyPointsShopData.ItemsBuyLimit.has_value());
    for (const auto& [id, limit] : *constants.BuyPointsShopData.ItemsBuyLimit) {
        // A limit for an item that has no price would never take effect in the shop, so each
        // limited id must have a cost.
        EXPECT_TRUE(constants.BuyPointsShopData.ItemsCosts.contains(id)) << int(id);
    }
}

TEST_F(DataAssetsTest, ConstantsAreCoherent) {
    EXPECT_LE(constants.StartGuardSearches, constants.MaxGuardSearchesLeft);
    EXPECT_LT(constants.PlayerNameMinLength, constants.PlayerNameMaxLength);
    EXPECT_LT(constants.GameNameMinLength, constants.GameNameMaxLength);
    EXPECT_GT(constants.TradeSlots, 0);
    // Covers the setting types numbered 0 to 6; a type without a range has no value here and
    // fails.
    for (int t = 0; t <= 6; ++t) {
        EXPECT_TRUE(constants.GetSettingRange(static_cast<core::GameSettingType>(t)).has_value()) << t;
    }
    EXPECT_TRUE(core::GameSettings().IsWithinRanges(constants.GameSettingsRanges))
        << "the default settings must be valid";
}

TEST(RandomNamesAssetTest, OneNonEmptyNamePerLine) {
    engine::Resources::SetDataDirectory(test_support::DataDir());
    auto text = engine::Resources::LoadText("Data/RandomNames");
    ASSERT_TRUE(text.has_value());
    std::istringstream lines(*text);
    std::set<std::string> names;
    std::string line;
    std::size_t count = 0;
    // A newline at the very end of the text yields no extra line, so only blank lines within the
    // list are reported as empty.
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_FALSE(line.empty()) << "an empty line would be drawn as an empty name (line " << count << ")";
        // getline splits at the line feed only, so Windows line endings would leave a carriage
        // return at the end of each name.
        EXPECT_EQ(line.find_first_of("<>\r "), std::string::npos) << line;
        names.insert(line);
    }
    EXPECT_GE(names.size(), 200u);
    // The set drops repeated names, so equal counts mean that each name occurs once.
    EXPECT_EQ(names.size(), count);
}

} // namespace
