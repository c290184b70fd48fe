/*
 * Checks the item data from slot collections and recipes up to the item and recipe tables read
 * from JSON. Small helpers build collections and items, and log captures verify what is reported
 * when data is bad. Text that is broken as a whole makes FromJson throw, while a bad row is logged
 * and skipped; the provider turns the throw into a log line and an empty table. A database is
 * filled first and then set up exactly once. The provider's table, the locale and the data
 * directory are shared between tests, so the order of setting and restoring them matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/crafting_data_manager.h"
#include "core/game_constants.h"
#include "core/items.h"
#include "core/items_data_provider.h"
#include "engine/assets/locale.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"
#include "tests/support/headless_world.h"

namespace {

using core::ItemCollection;
using core::ItemProperty;
using core::ItemSlot;
using core::ItemStack;
using core::ItemValueKey;

// The size is fixed before filling because SetSlot refuses an index outside it. A nullopt entry
// makes an empty slot, and an empty list makes a collection without slots.
ItemCollection Make(const std::vector<ItemSlot>& slots) {
    ItemCollection collection(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        collection.SetSlot(slots[i], i);
    }
    return collection;
}

// The whole collection is compared with after, so a change to a slot the operation should have
// left alone fails too. act may also check return values of its own.
struct CollectionCase {
    const char* name;
    std::vector<ItemSlot> before;
    std::function<void(ItemCollection&)> act;
    std::vector<ItemSlot> after;
};

TEST(ItemCollectionTest, OperationsChangeExactlyTheSlotsTheyName) {
    // a and b share id 7 but differ in amount, which tells matching on id and amount apart from
    // matching on id alone.
    const ItemStack a(7, 2), b(7, 1), c(9, 1);
    const std::vector<CollectionCase> cases = {
        {"swap", {a, std::nullopt, c}, [](auto& col) { col.SwapSlots(0, 2); }, {c, std::nullopt, a}},
        {"swap out of range changes nothing",
         {a, c},
         [](auto& col) { EXPECT_FALSE(col.SwapSlots(0, 5)); },
         {a, c}},
        {"set out of range changes nothing",
         {a},
         [](auto& col) { EXPECT_FALSE(col.SetSlot(ItemStack(3, 3), 1)); },
         {a}},
        {"remove matching needs id and amount",
         {a, b, a},
         [&](auto& col) { col.RemoveMatching(a); },
         {std::nullopt, b, std::nullopt}},
        {"remove matching of empty does nothing",
         {a, std::nullopt},
         [](auto& col) { col.RemoveMatching({}); },
         {a, std::nullopt}},
        {"remove all",
         {a, b, c},
         [&](auto& col) {
             // Matching goes by content and not by position: c and a stand at each other's index
             // here and both are still removed. b stays because its amount differs.
             col.RemoveAll(Make({c, std::nullopt, a}));
         },
         {std::nullopt, b, std::nullopt}},
        {"clear", {a, c}, [](auto& col) { col.Clear(); }, {std::nullopt, std::nullopt}},
        {"take from a full slot",
         {a, c},
         [&](auto& col) {
             ItemStack taken;
             EXPECT_TRUE(col.TryTakeSlot(1, taken));
             EXPECT_EQ(taken, c);
         },
         {a, std::nullopt}},
        {"take from an empty or missing slot",
         {std::nullopt},
         [](auto& col) {
             // Starts as a real stack, so a failed take that wrote to it would show.
             ItemStack taken(1, 1);
             EXPECT_FALSE(col.TryTakeSlot(0, taken));
             // 255 can never be a valid index, since a collection has at most 255 slots, numbered
             // 0 to 254.
             EXPECT_FALSE(col.TryTakeSlot(255, taken));
             EXPECT_EQ(taken, ItemStack(1, 1));
         },
         {std::nullopt}},
    };
    for (const auto& c : cases) {
        auto collection = Make(c.before);
        c.act(collection);
        EXPECT_EQ(collection, Make(c.after)) << c.name;
    }
}

TEST(ItemCollectionTest, FirstEmptySlotAndFullness) {
    const ItemStack s(1, 1);
    // NoSlot is the answer when nothing is free, so callers must compare with it before using the
    // result as an index.
    EXPECT_EQ(Make({s, s, s, s}).GetFirstEmptySlot(), ItemCollection::NoSlot);
    EXPECT_TRUE(Make({s, s, s, s}).IsFull());
    EXPECT_EQ(Make({s, s, std::nullopt, s}).GetFirstEmptySlot(), 2);
    EXPECT_EQ(Make({std::nullopt, std::nullopt}).GetFirstEmptySlot(), 0);
    // With no slots there is no empty one, so this counts as full.
    EXPECT_TRUE(ItemCollection(0).IsFull());
    // The requested 1000 is cut to 255 and not wrapped; kept in eight bits it would have become
    // 232.
    EXPECT_EQ(ItemCollection(1000).SlotCount(), 255u);
    // Reading past the end gives the same result as an empty slot, so the two cannot be told apart
    // this way.
    EXPECT_EQ(Make({s}).GetSlot(200), std::nullopt);
}

TEST(ItemCollectionTest, CloneIsIndependent) {
    auto original = Make({ItemStack(4, 4), std::nullopt});
    auto copy = original.Clone();
    // The copy becomes {4, 5} by id and then {5, 4} after the swap. Both of its slots now differ
    // from the original, so shared storage would show.
    copy.SetSlot(ItemStack(5, 5), 1);
    copy.SwapSlots(0, 1);
    EXPECT_EQ(original, Make({ItemStack(4, 4), std::nullopt}));
}

// The inventory keeps four slots whatever size it is given: missing ones are emptied, surplus ones
// are dropped with a warning.
TEST(PlayerInventoryTest, ReplaceFromFillsOnlyItsOwnFourSlots) {
    engine::LogCapture log;
    core::PlayerInventory inventory;
    inventory.ReplaceFrom(Make({ItemStack(1, 1), std::nullopt, ItemStack(3, 3), ItemStack(4, 4)}));
    EXPECT_EQ(inventory.GetSlot(2), ItemStack(3, 3));
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);

    // Only one slot is sent, so slot 0 is replaced and slot 3 must lose its earlier stack of id 4.
    inventory.ReplaceFrom(Make({ItemStack(9, 9)}));
    EXPECT_EQ(inventory.GetSlot(0), ItemStack(9, 9));
    EXPECT_EQ(inventory.GetSlot(3), std::nullopt) << "slots the server left out must not keep old items";

    // Six slots arrive for four places: the first four fill the inventory and the warning names
    // both numbers.
    std::vector<ItemSlot> six(6, ItemStack(2, 2));
    inventory.ReplaceFrom(Make(six));
    EXPECT_EQ(inventory.SlotCount(), 4u);
    EXPECT_TRUE(inventory.IsFull());
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "Received an inventory of 6 slots for 4 inventory slots"));
}

// Each ingredient uses up one slot and the amount in a stack does not count. For {5, 5}, one stack
// of three is not enough, but two stacks of one are.
TEST(CraftingRecipeTest, EachIngredientNeedsItsOwnSlot) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> ingredients;
        std::vector<ItemSlot> slots;
        bool canCraft;
    };
    const std::vector<Case> cases = {
        {"one stack of three is one ingredient", {5, 5}, {ItemStack(5, 3), std::nullopt}, false},
        {"two stacks for two", {5, 5}, {ItemStack(5, 1), ItemStack(5, 1)}, true},
        {"order does not matter", {2, 1}, {ItemStack(1, 1), ItemStack(2, 1)}, true},
        {"missing ingredient", {1, 3}, {ItemStack(1, 1), ItemStack(2, 1)}, false},
        {"no slots", {1}, {}, false},
        {"no ingredients", {}, {}, true},
    };
    for (const auto& c : cases) {
        core::CraftingRecipe recipe;
        recipe.Ingredients = c.ingredients;
        EXPECT_EQ(recipe.CanCraft(Make(c.slots)), c.canCraft) << c.name;
    }
}

TEST(CraftingDataTest, CraftTimeFallsBackToTheDefault) {
    core::CraftingData data;
    data.DefaultCraftTime = 4.0f;
    // Recipe 0 keeps its CraftTime unset and so takes the default of 4.0, while recipe 1 has its
    // own 7.5.
    data.craftables.resize(2);
    data.craftables[1].CraftTime = 7.5f;
    EXPECT_EQ(data.GetCraftTime(0), 4.0f);
    EXPECT_EQ(data.GetCraftTime(1), 7.5f);
    // Started only now, so the single error counted belongs to index 9, which lies outside the two
    // recipes and still gets the default time.
    engine::LogCapture log;
    EXPECT_EQ(data.GetCraftTime(9), 4.0f);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

// Builds an item for the tests. Empty lists leave Properties and ItemValues unset instead of
// storing empty containers, so items with absent fields are covered as well.
core::ItemDefinition Item(std::uint8_t id, std::vector<ItemProperty> properties,
                          std::vector<std::pair<ItemValueKey, std::uint8_t>> values = {}) {
    core::ItemDefinition item;
    item.Id = id;
    if (!properties.empty()) {
        item.Properties.emplace(properties.begin(), properties.end());
    }
    if (!values.empty()) {
        item.ItemValues.emplace(values.begin(), values.end());
    }
    return item;
}

// A broken rule is logged with the item's id and a code, but the item stays in the table and can
// still be looked up.
TEST(ItemsDatabaseTest, ValidationLogsEachBrokenRuleAndGoesOn) {
    using P = ItemProperty;
    using V = ItemValueKey;
    struct Case {
        core::ItemDefinition item;
        int code; // 0 = passes
    };
    // Metal without Illegal gives 1. Digging with Uses but no Power gives 2, as does opening vents
    // with no values at all. Power on an item without properties gives 3.
    const std::vector<Case> cases = {
        {Item(1, {P::ContainsMetal, P::Illegal}), 0},
        {Item(2, {P::ContainsMetal}), 1},
        {Item(3, {P::CanDig}, {{V::Uses, 5}}), 2},
        {Item(4, {P::CanCut}, {{V::Uses, 5}, {V::Power, 1}}), 0},
        {Item(5, {P::CanOpenVent}), 2},
        {Item(6, {}, {{V::Power, 1}}), 3},
        {Item(7, {P::Useable}, {{V::Uses, 1}}), 0},
    };
    for (const auto& c : cases) {
        // A new database for each case, because a second SetupItems on the same one throws.
        core::ItemsDatabase db;
        db.Items = {c.item};
        // Must exist before SetupItems, which is where the rules are checked and logged.
        engine::LogCapture log;
        db.SetupItems();
        if (c.code == 0) {
            EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << int(c.item.Id);
        } else {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                     "Data check failed for item " + std::to_string(c.item.Id) +
                                         " with error code " + std::to_string(c.code)));
        }
        // Comparing addresses shows that GetItem refers to the entry in Items and not to a copy,
        // for items that failed the check too.
        EXPECT_EQ(&db.GetItem(c.item.Id), &db.Items[0]);
    }
}

TEST(ItemsDatabaseTest, LookupFailuresAndSecondSetup) {
    core::ItemsDatabase db;
    db.Items = {Item(3, {}), Item(8, {ItemProperty::Useable})};
    db.UseablesTypes[8] = core::UseableType::Radio;
    db.SetupItems();
    EXPECT_EQ(db.GetItem(8).Id, 8);
    EXPECT_EQ(db.GetUseableType(8), core::UseableType::Radio);
    // Written as try and catch because the message matters as well as the type. FAIL ends the test
    // if nothing is thrown.
    try {
        db.GetItem(4);
        FAIL();
    } catch (const core::ItemDataError& e) {
        EXPECT_STREQ(e.what(), "Missing item - 4");
    }
    // Item 3 exists but has no entry in UseablesTypes, so a known id alone is not enough.
    EXPECT_THROW(db.GetUseableType(3), core::ItemDataError);
    try {
        db.SetupItems();
        FAIL();
    } catch (const core::ItemDataError& e) {
        EXPECT_STREQ(e.what(), "Data already was setup");
    }
    // The refused second setup must leave the lookup from the first one working.
    EXPECT_EQ(db.GetItem(3).Id, 3);
}

TEST(ItemDefinitionTest, AbsentPropertiesAndValues) {
    const auto bare = Item(1, {});
    EXPECT_FALSE(bare.HasProperty(ItemProperty::Illegal));
    // Asking for no properties is met by any item, even one whose Properties are unset.
    EXPECT_TRUE(bare.HasAllProperties({}));
    EXPECT_FALSE(bare.HasValue(ItemValueKey::Uses));
    // A missing value reads as 0, so HasValue is needed to tell absent from zero.
    EXPECT_EQ(bare.GetUses(), 0);
    const auto tool = Item(2, {ItemProperty::CanDig, ItemProperty::Illegal}, {{ItemValueKey::Uses, 12}});
    EXPECT_TRUE(tool.HasAllProperties({ItemProperty::CanDig, ItemProperty::Illegal}));
    EXPECT_FALSE(tool.HasAllProperties({ItemProperty::CanDig, ItemProperty::CanCut}));
    EXPECT_EQ(tool.GetUses(), 12);
}

TEST(ItemsJsonTest, MalformedTextIsRefusedWithAReason) {
    // Each of these spoils the table as a whole: no JSON, no object at the top, Items not an
    // array, and Items missing. There is no row to skip, so reading throws.
    const std::vector<std::string> bad = {"not json", "[]", R"({"Items": 3})", R"({"UseablesTypes": {}})"};
    for (const auto& text : bad) {
        EXPECT_THROW(core::ItemsDatabase::FromJson(text), core::ItemDataError) << text;
    }
    // Values and properties may be given by name or by number: key "1" is read as Power and
    // property 5 as Illegal.
    const auto db = core::ItemsDatabase::FromJson(
        R"({"Items": [{"Id": 4, "ItemValues": {"Uses": 3, "1": 2}, "Properties": ["CanCut", 5]}],
            "UseablesTypes": {"4": "Flash"}})");
    ASSERT_EQ(db.Items.size(), 1u);
    EXPECT_TRUE(db.Items[0].HasAllProperties({ItemProperty::CanCut, ItemProperty::Illegal}));
    EXPECT_EQ(db.Items[0].GetValue(ItemValueKey::Power), 2);
    EXPECT_EQ(db.UseablesTypes.at(4), core::UseableType::Flash);
}

// One bad row costs only that row: it is logged with the asset's name and the rest of the table loads.
TEST(ItemsJsonTest, ABadRowIsSkippedAndTheRestLoads) {
    struct Case {
        const char* row;
        const char* reason;
    };
    // Rows count from 0, so the bad row in second place is item 1. The range checks matter because
    // ids and values are stored in eight bits: 256 would wrap to 0, the empty slot's id, and 300
    // would wrap to 44.
    const Case cases[] = {
        {R"({"Properties": []})", "item 1 skipped: an item has no Id"},
        {R"({"Id": 0})", "item 1 skipped: item Id 0 marks an empty slot"},
        {R"({"Id": 256})", "item 1 skipped: invalid item Id: 256"},
        {R"({"Id": 18446744073709551615})", "item 1 skipped: invalid item Id: 18446744073709551615"},
        {R"({"Id": 3, "Properties": ["Flying"]})", R"(item 1 skipped: invalid item property: "Flying")"},
        {R"({"Id": 3, "ItemValues": {"Uses": 300}})", "item 1 skipped: invalid item value: 300"},
        {R"({"Id": 3, "ItemValues": {"Uses": 1e300}})", "item 1 skipped: invalid item value: 1e+300"},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        // The bad row stands between two good ones, so the test shows that rows both before and
        // after it survive.
        const std::string text = std::string(R"({"Items": [{"Id": 2}, )") + c.row + R"(, {"Id": 9}]})";
        auto db = core::ItemsDatabase::FromJson(text);
        db.SetupItems();
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 std::string("Couldn't read data asset Data/ItemsData: ") + c.reason))
            << c.row;
        EXPECT_NE(db.FindItem(2), nullptr) << c.row;
        EXPECT_NE(db.FindItem(9), nullptr) << c.row;
        EXPECT_EQ(db.Items.size(), 2u) << c.row;
    }

    engine::LogCapture log;
    // Only the first row with id 5 has CanDig, so that property shows which of the two was kept.
    // Of the use kinds, "x" is no id and "Teleporter" is no known kind, which leaves one.
    auto db = core::ItemsDatabase::FromJson(
        R"({"Items": [{"Id": 5, "Properties": ["CanDig"]}, {"Id": 5}, {"Id": 6}],
            "UseablesTypes": {"x": "Bomb", "6": "Teleporter", "5": "Flash"}})");
    db.SetupItems();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Couldn't read data asset Data/ItemsData: duplicate item id 5 skipped"));
    EXPECT_TRUE(log.Contains(
        engine::LogLevel::Error,
        "Couldn't read data asset Data/ItemsData: use kind 6 skipped: invalid useable type: \"Teleporter\""));
    EXPECT_TRUE(log.ContainsPart("use kind x skipped: invalid useable item id: x"));
    ASSERT_EQ(db.Items.size(), 2u);
    EXPECT_TRUE(db.GetItem(5).HasProperty(ItemProperty::CanDig)) << "the first row of an id stays";
    // Losing its use kind does not cost item 6 its row in the table.
    EXPECT_NE(db.FindItem(6), nullptr);
    EXPECT_EQ(db.UseablesTypes.size(), 1u);
}

TEST(ItemsDataProviderTest, BadAssetLogsItsNameAndLeavesAnEmptyTable) {
    engine::Locale::Reset();
    engine::Locale::Initialize();
    engine::LogCapture log;
    // A good table is loaded first, so the lookup that fails later proves that the bad load
    // replaced it and did not just leave it in place.
    core::ItemsDataProvider::LoadItemsDataFromText(R"({"Items": [{"Id": 5}]})");
    EXPECT_NE(core::ItemsDataProvider::FindItem(5), nullptr);
    core::ItemsDataProvider::LoadItemsDataFromText("{broken", "Data/ItemsData");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Couldn't read data asset Data/ItemsData: not valid JSON"));
    EXPECT_EQ(core::ItemsDataProvider::FindItem(5), nullptr);
    // With the id unknown, GetItem throws, while FindItem gives null and GetItemUses gives 0.
    EXPECT_THROW(core::ItemsDataProvider::GetItem(5), core::ItemDataError);
    EXPECT_EQ(core::ItemsDataProvider::GetItemUses(5), 0);
    // The icon path is built from the id alone, so it works even with an empty table.
    EXPECT_EQ(core::ItemsDataProvider::GetItemIcon(7), "ItemIcons/itemIcon.7");
    // The item's name in the current language, not its key.
    EXPECT_EQ(core::ItemsDataProvider::GetItemNameKey(12), "Duct Tape");

    // Without a default craft time the whole recipe table is refused and stays empty, unlike a
    // single bad recipe.
    core::CraftingDataManager crafting("{\"craftables\": []}");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Couldn't read data asset Data/CraftablesData: missing DefaultCraftTime"));
    EXPECT_TRUE(crafting.Data().craftables.empty());

    // Recipes 1 and 2 are skipped, so 0 and 3 remain and the fourth row ends up at index 1.
    // Positions in craftables therefore need not match positions in the text.
    core::CraftingDataManager recipes(R"({"DefaultCraftTime": 5, "craftables": [
        {"Ingredients": [1], "Product": 2}, {"Ingredients": [1], "Product": 2, "CraftTime": 1e300},
        {"Ingredients": [3], "Product": 4, "DisplayInMaps": [4]}, {"Ingredients": [5], "Product": 6}]})");
    EXPECT_TRUE(log.Contains(
        engine::LogLevel::Error,
        "Couldn't read data asset Data/CraftablesData: recipe 1 skipped: invalid CraftTime: 1e+300"));
    EXPECT_TRUE(log.ContainsPart("recipe 2 skipped: invalid map: 4"));
    ASSERT_EQ(recipes.Data().craftables.size(), 2u);
    EXPECT_EQ(recipes.Data().craftables[1].Product, 6);
    engine::Locale::Reset();
}

// Each missing asset is one line in our wording, not a second one from the resources layer.
TEST(ItemsDataProviderTest, AMissingAssetLogsOnce) {
    // An existing but empty directory, so each of the three loads below fails for want of its file
    // and not for want of the directory.
    const auto empty = test_support::PrivateTempPath("no_assets");
    std::filesystem::create_directories(empty);
    engine::Resources::SetDataDirectory(empty);
    engine::LogCapture log;
    core::ItemsDataProvider::LoadItemsData();
    core::CraftingDataManager crafting;
    EXPECT_FALSE(core::GameConstants::Load().has_value());
    // The directory is shared, so it is put back before the checks and later tests find the real
    // data again.
    engine::Resources::SetDataDirectory(test_support::DataDir());
    // Compares the full list of errors, so a second line for the same asset would fail the test.
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{"Couldn't read data asset Data/ItemsData: not found",
                                        "Couldn't read data asset Data/CraftablesData: not found",
                                        "Couldn't read data asset Data/ServerClientSharedData: not found"}));
    EXPECT_TRUE(core::ItemsDataProvider::Database().Items.empty());
}

} // namespace
