/*
 * Checks the value types behind a match: the settings, the shared constants and the shop data.
 * Most tests walk a table of rows and run one body per row, building a fresh object where a row
 * writes to it, so rows don't affect each other. Settings go through typed get and set, range
 * clamping, and text and JSON forms. The constants are read from the shipped asset and then from
 * copies with one value swapped, so a refusal can be tied to that value. Refused input is checked
 * by its exact message as well as by the failure itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/game_constants.h"
#include "core/game_settings.h"
#include "engine/base/log.h"

namespace {

using core::GameSettings;
using core::GameSettingType;
using core::GameSettingValue;

// The numbers are all different and neighbouring booleans differ, so two adjacent arguments of one
// kind stored in each other's field would show up.
GameSettings Sample() {
    // days, day, night, solitary, teleport, names, proximity, speed, running, loot, fog
    return GameSettings(3, 120, 60, 30, true, false, true, 1.25f, 1.5f, 2.0f, false);
}

TEST(GameSettingsTest, ConstructorMapsItsArgumentsToTheRightFields) {
    const auto s = Sample();
    EXPECT_EQ(s.AmountOfDaysPerGame, 3u);
    EXPECT_EQ(s.DayDurationInSeconds, 120u);
    EXPECT_EQ(s.NightDurationInSeconds, 60u);
    EXPECT_EQ(s.TimeInSolitary, 30u);
    EXPECT_TRUE(s.TeleportPrisonersToCellsAtNight);
    EXPECT_FALSE(s.ShowNamesOnStorages);
    EXPECT_TRUE(s.ProximityChat);
    // Exact comparison works here because 1.25, 1.5 and 2.0 have exact binary float forms.
    EXPECT_EQ(s.SpeedMultiplier, 1.25f);
    EXPECT_EQ(s.RunningSpeedMultiplier, 1.5f);
    EXPECT_EQ(s.LootDropMultiplier, 2.0f);
    EXPECT_FALSE(s.FogOfSight);
}

TEST(GameSettingsTest, GetAndSetEverySettingByType) {
    struct Case {
        GameSettingType type;
        // Reading gives only a float or a bool, while writing also takes an unsigned integer.
        // AmountOfDays is therefore set with the integer 7 and read back as 7.0f.
        std::variant<float, bool> before;
        GameSettingValue set;
        std::variant<float, bool> after;
    };
    const std::vector<Case> cases = {
        {GameSettingType::Speed, 1.25f, 0.5f, 0.5f},
        {GameSettingType::RunningSpeed, 1.5f, 2.0f, 2.0f},
        {GameSettingType::LootDropMult, 2.0f, 1.0f, 1.0f},
        {GameSettingType::AmountOfDays, 3.0f, std::uint32_t{7}, 7.0f},
        {GameSettingType::DayDuration, 120.0f, std::uint32_t{300}, 300.0f},
        {GameSettingType::NightDuration, 60.0f, std::uint32_t{90}, 90.0f},
        {GameSettingType::TimeInSolitary, 30.0f, std::uint32_t{45}, 45.0f},
        {GameSettingType::TeleportToCellAtNight, true, false, false},
        {GameSettingType::ShowNamesOnStorages, false, true, true},
        {GameSettingType::ProximityChat, true, false, false},
        {GameSettingType::FogOfSight, false, true, true},
    };
    for (const auto& c : cases) {
        // Each row starts from a new sample, so `before` holds whatever the earlier rows set.
        auto s = Sample();
        EXPECT_EQ(s.GetSetting(c.type), c.before) << int(c.type);
        EXPECT_TRUE(s.SetSetting(c.type, c.set));
        EXPECT_EQ(s.GetSetting(c.type), c.after) << int(c.type);
    }
}

TEST(GameSettingsTest, WrongKindOrUnknownSettingChangesNothing) {
    engine::LogCapture log;
    auto s = Sample();
    // A whole-number setting refuses a float even though it is read back as one: the kind has to
    // match, and 4.0f is not converted to 4.
    EXPECT_FALSE(s.SetSetting(GameSettingType::AmountOfDays, 4.0f));
    EXPECT_FALSE(s.SetSetting(GameSettingType::Speed, true));
    EXPECT_FALSE(s.SetSetting(static_cast<GameSettingType>(11), true));
    // Comparing the whole object shows that a refused write leaves no other field altered either.
    EXPECT_EQ(s, Sample());
    EXPECT_FALSE(s.GetSetting(static_cast<GameSettingType>(200)).has_value());
    // Four lines for four failures: two wrong kinds, then the same unknown-setting text once from
    // the setter and once from the getter.
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{"Wrong value kind for game setting AmountOfDays",
                                        "Wrong value kind for game setting Speed",
                                        "Missing Game Setting in Enum", "Missing Game Setting in Enum"}));
}

TEST(GameSettingsTest, RangeChecksAndClamping) {
    // The lower bound of 60.5 is fractional on purpose: the day length is a whole number, so
    // clamping has to round up to 61. Rounding down to 60 would leave it outside the range.
    const core::GameSettingsRanges ranges = {
        {GameSettingType::Speed, {0.5f, 2.0f}},
        {GameSettingType::AmountOfDays, {1.0f, 10.0f}},
        {GameSettingType::DayDuration, {60.5f, 600.0f}},
    };
    struct Case {
        GameSettingType type;
        GameSettingValue value;
        bool inRange;
        float clamped;
    };
    // Both ends are inclusive: 2.0 passes, 2.01 becomes 2.0. The value 4000000000 must be compared
    // as unsigned; seen as a signed 32-bit number it would be negative and clamp to 1 instead of
    // 10.
    const std::vector<Case> cases = {
        {GameSettingType::Speed, 2.0f, true, 2.0f},
        {GameSettingType::Speed, 2.01f, false, 2.0f},
        {GameSettingType::Speed, 0.1f, false, 0.5f},
        {GameSettingType::AmountOfDays, std::uint32_t{1}, true, 1.0f},
        {GameSettingType::AmountOfDays, std::uint32_t{0}, false, 1.0f},
        {GameSettingType::AmountOfDays, std::uint32_t{4000000000u}, false, 10.0f},
        {GameSettingType::DayDuration, std::uint32_t{60}, false, 61.0f},
        {GameSettingType::LootDropMult, 50.0f, true, 50.0f}, // no range given
    };
    for (const auto& c : cases) {
        // Speed 1, three days and a day of 120 all lie inside the ranges, so only the setting
        // written by the row can make the check fail.
        GameSettings s(3, 120, 60, 30, true, true, true, 1.0f, 1.5f, 1.0f, true);
        s.SetSetting(c.type, c.value);
        EXPECT_EQ(s.IsWithinRanges(ranges), c.inRange) << int(c.type);
        s.ClampToRanges(ranges);
        EXPECT_EQ(s.GetNumericSetting(c.type), c.clamped) << int(c.type);
        // Holds for every row, including the setting without a range, which clamping leaves at 50.
        EXPECT_TRUE(s.IsWithinRanges(ranges));
    }
}

TEST(GameSettingsTest, TextAndStoredJsonForms) {
    // Lines come in a fixed order that starts with the multipliers, unlike the constructor. Whole
    // floats print without a fraction, so 2.0f gives "2".
    EXPECT_EQ(Sample().ToString(), "SpeedMultiplier = 1.25\n"
                                   "RunningSpeedMultiplier = 1.5\n"
                                   "LootDropMultiplier = 2\n"
                                   "AmountOfDaysPerGame = 3\n"
                                   "DayDurationInSeconds = 120\n"
                                   "NightDurationInSeconds = 60\n"
                                   "TimeInSolitary = 30\n"
                                   "TeleportPrisonersToCellsAtNight = True\n"
                                   "ShowNamesOnStorages = False\n"
                                   "ProximityChat = True\n"
                                   "FogOfSight = False\n");
    EXPECT_EQ(GameSettings::FromJson(Sample().ToJson()), Sample());
    // An object with a single field is enough for a result; absent fields are not an error.
    EXPECT_EQ(GameSettings::FromJson(R"({"DayDurationInSeconds": 90})")->DayDurationInSeconds, 90u);
    engine::LogCapture log;
    // Text that is not JSON gives no settings at all, unlike a single bad field. The second
    // argument is the name that the error line repeats.
    EXPECT_FALSE(GameSettings::FromJson("{", "MZNGORAXSGQGTN").has_value());
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Couldn't read data asset MZNGORAXSGQGTN: not valid JSON"));
}

// A refused field keeps its default and is logged; the fields beside it still load, and what is
// read always writes back in a form that reads again.
TEST(GameSettingsTest, StoredFieldsAreRefusedOneByOne) {
    struct Case {
        const char* field;
        // Pasted into the JSON without quotes, so `null` and `1` arrive as a JSON null and number,
        // not as strings.
        const char* value;
        const char* reason;
    };
    // 4294967296 is 2^32, one more than an unsigned 32-bit field can hold, and 1e300 fits a double
    // but not a float. The number 1 is not taken as true.
    const Case cases[] = {
        {"AmountOfDaysPerGame", "-1", "invalid AmountOfDaysPerGame: -1"},
        {"AmountOfDaysPerGame", "18446744073709551615", "invalid AmountOfDaysPerGame: 18446744073709551615"},
        {"TimeInSolitary", "4294967296", "invalid TimeInSolitary: 4294967296"},
        {"SpeedMultiplier", "1e300", "invalid SpeedMultiplier: 1e+300"},
        {"LootDropMultiplier", "null", "invalid LootDropMultiplier: null"},
        {"FogOfSight", "1", "invalid FogOfSight: 1"},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        // The bad field sits between two good ones, as in {"DayDurationInSeconds": 90,
        // "FogOfSight": 1, "ProximityChat": false}, so reading must carry on past it.
        const std::string text = std::string(R"({"DayDurationInSeconds": 90, ")") + c.field + R"(": )" +
                                 c.value + R"(, "ProximityChat": false})";
        const auto settings = GameSettings::FromJson(text, "MZNGORAXSGQGTN");
        // Must stop the test on failure, since the lines below dereference the result.
        ASSERT_TRUE(settings.has_value()) << c.field;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 std::string("Couldn't read data asset MZNGORAXSGQGTN: ") + c.reason))
            << c.field << " " << c.value;
        GameSettings expected;
        expected.DayDurationInSeconds = 90;
        expected.ProximityChat = false;
        EXPECT_EQ(*settings, expected) << c.field;
        EXPECT_EQ(GameSettings::FromJson(settings->ToJson()), settings) << c.field;
    }
}

core::ItemDefinition WithProperties(std::vector<core::ItemProperty> properties) {
    core::ItemDefinition item;
    item.Id = 1;
    item.Properties.emplace(properties.begin(), properties.end());
    return item;
}

TEST(GameConstantsTest, RequiredItemForInteraction) {
    core::GameConstants constants;
    constexpr std::uint8_t Vent = 3, Lootable = 0;
    // Replaces the entry for this kind only; the other kinds keep what a default-constructed
    // object holds.
    constants.interactionItemRequiredProperties[Vent] = {core::ItemProperty::CanOpenVent};
    const auto screwdriver = WithProperties({core::ItemProperty::CanOpenVent, core::ItemProperty::Illegal});
    const auto spoon = WithProperties({core::ItemProperty::CanDig});
    using core::PlayerRole;
    struct Case {
        std::uint8_t type;
        const core::ItemDefinition* item;
        PlayerRole role;
        bool allowed;
    };
    // A prisoner needs an item with the required property, and a null item counts as having none.
    // A guard passes the same vent empty-handed, and a kind with no required property lets a
    // prisoner through too.
    const std::vector<Case> cases = {
        {Vent, &screwdriver, PlayerRole::Prisoner, true}, {Vent, &spoon, PlayerRole::Prisoner, false},
        {Vent, nullptr, PlayerRole::Prisoner, false},     {Vent, nullptr, PlayerRole::Guard, true},
        {Lootable, nullptr, PlayerRole::Prisoner, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(constants.HasRequiredItemForInteraction(c.type, c.item, c.role), c.allowed)
            << int(c.type) << (c.item ? " with item" : " without item");
    }
}

TEST(BuyPointsShopDataTest, CostsAndLimits) {
    core::BuyPointsShopData shop;
    shop.SearchesCost = 3;
    shop.ItemsCosts = {{25, 4}, {26, 6}};
    // A limit of 0 is returned when there is no table, and below also for item 26, which the table
    // doesn't list. Callers can't tell "no limit" from "none allowed" by this number alone.
    EXPECT_EQ(shop.GetBuyLimit(25), 0) << "no limits table at all";
    shop.ItemsBuyLimit = std::map<std::uint8_t, int>{{25, 2}};
    struct Case {
        std::uint8_t item;
        int bought;
        int points;
        bool canBuy;
    };
    shop.ItemsBuyLimit->emplace(18, 0);
    shop.ItemsCosts.emplace(18, 1);
    // Points equal to the price are enough: 4 buys item 25, 3 does not. Item 26 has no listed
    // limit, so 50 earlier purchases don't matter, while the listed 0 of item 18 blocks it at any
    // number of points. Item 0 is priced by SearchesCost rather than by the item table.
    const std::vector<Case> cases = {
        {25, 1, 4, true},    {25, 2, 100, false}, {25, 0, 3, false},   {26, 50, 6, true},
        {0, 10, 3, true},    {0, 0, 2, false},    {99, 0, 100, false}, // no price: not for sale
        {18, 0, 100, false}, // a listed limit of 0: none may be bought
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shop.CanBuy(c.item, c.bought, c.points), c.canBuy) << int(c.item) << "/" << c.bought;
    }
    EXPECT_EQ(shop.GetCost(0), 3);
    EXPECT_EQ(shop.GetBuyLimit(26), 0);
    EXPECT_EQ(shop.GetBuyLimit(25), 2);
}

// Opened in binary so the bytes arrive unchanged; a file that can't be opened gives an empty
// string.
std::string SharedAsset() {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/data/ServerClientSharedData.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Swaps the value after the first occurrence of the quoted name, up to the next comma or closing
// brace. It therefore suits plain values only: an array or object would be cut at its first comma.
// The text is taken by value, so the caller's copy stays intact for the next row.
std::string WithField(std::string text, const std::string& field, const std::string& value) {
    const auto key = text.find("\"" + field + "\"");
    EXPECT_NE(key, std::string::npos) << field;
    const auto start = text.find(':', key) + 1;
    const auto end = text.find_first_of(",}", start);
    return text.replace(start, end - start, " " + value);
}

TEST(GameConstantsTest, MalformedAssetIsRefused) {
    EXPECT_THROW(core::GameConstants::FromJson("{}"), core::ItemDataError);
    EXPECT_THROW(core::GameConstants::FromJson("nope"), core::ItemDataError);
    const auto asset = SharedAsset();
    // The unchanged asset must load first, otherwise the refusals below would say nothing about
    // the swapped values.
    ASSERT_NO_THROW(core::GameConstants::FromJson(asset));
    struct Case {
        const char* field;
        const char* value;
        const char* error;
    };
    // 2147483648 is one past the largest 32-bit int, and 256 one past a byte. 1e309 is too big
    // even for a double, so parsing itself fails and no field is named, whereas 1e300 parses and
    // is refused by field. A bad price is reported under its table, not its key.
    const Case cases[] = {
        {"BombDetonationTime", "18446744073709551615", "invalid BombDetonationTime: 18446744073709551615"},
        {"BombDetonationTime", "2147483648", "invalid BombDetonationTime: 2147483648"},
        {"BombDetonationTime", "2.5", "invalid BombDetonationTime: 2.5"},
        {"PlayerBaseSpeed", "1e300", "invalid PlayerBaseSpeed: 1e+300"},
        {"ObjectArrivalTimeFromRequest", "1e309", "not valid JSON"},
        {"TradeSlots", "256", "invalid TradeSlots: 256"},
        {"SearchesCost", "18446744073709551615", "invalid SearchesCost: 18446744073709551615"},
        {"25", "-1e300", "invalid ItemsCosts: -1e+300"},
    };
    for (const auto& c : cases) {
        try {
            core::GameConstants::FromJson(WithField(asset, c.field, c.value));
            // Without this a value that is accepted would pass silently, as the check in the
            // handler would never run.
            ADD_FAILURE() << c.field << " = " << c.value << " accepted";
        } catch (const core::ItemDataError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.field;
        }
    }
}

// Constants that could not be read keep the tool-gated kinds refused for a prisoner without the tool.
TEST(GameConstantsTest, DefaultsKeepToolGatedInteractionsRefused) {
    const core::GameConstants unread;
    const auto read = core::GameConstants::FromJson(SharedAsset());
    const auto cutter = WithProperties({core::ItemProperty::CanCut});
    for (auto type : {core::InteractableType::Vent, core::InteractableType::DoorToEscape,
                      core::InteractableType::Fence, core::InteractableType::GoldenDoor}) {
        const auto kind = static_cast<std::uint8_t>(type);
        EXPECT_FALSE(unread.HasRequiredItemForInteraction(kind, nullptr, core::PlayerRole::Prisoner))
            << int(kind);
        EXPECT_EQ(unread.interactionItemRequiredProperties.at(kind),
                  read.interactionItemRequiredProperties.at(kind))
            << "the defaults match the shipped table";
    }
    // Equal sizes, together with the four matching kinds, reveal an entry present on one side
    // only.
    EXPECT_EQ(unread.interactionItemRequiredProperties.size(), read.interactionItemRequiredProperties.size());
    // The defaults must still let the right tool through: kind 8 accepts an item with CanCut, and
    // kind 0 needs no item.
    EXPECT_TRUE(unread.HasRequiredItemForInteraction(8, &cutter, core::PlayerRole::Prisoner));
    EXPECT_TRUE(unread.HasRequiredItemForInteraction(0, nullptr, core::PlayerRole::Prisoner));
}

} // namespace
