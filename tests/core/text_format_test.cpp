/*
 * Tests the helpers that turn values into display text: placeholder formatting, durations, decimal
 * rounding and scene names. Most tests walk a table of inputs and exact outputs, and a log capture
 * shows whether an error was reported. Bad input is expected to give a usable return value, not an
 * exception.
 */
#include "core/decimal_rounding.h"
#include "core/map_scene_names.h"
#include "core/safe_string_format.h"
#include "core/time_text_formatter.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using core::SafeStringFormat;

TEST(SafeStringFormatTest, FillsPlaceholdersAndEscapes) {
    struct Case {
        const char* format;
        std::vector<core::FormatArg> args;
        const char* expected;
    };
    // Doubled braces stand for one literal brace, so "{{0}} is {0}" with 7 gives "{0} is 7". A
    // float prints in its short form, 1.23 and not the digits of the widened double, and negative
    // zero loses its sign. Unused arguments are no error.
    const std::vector<Case> cases = {
        {"{0} of {1}", {3, 10}, "3 of 10"},
        {"{1}{0}{1}", {"a", "b"}, "bab"},
        {"{{0}} is {0}", {7}, "{0} is 7"},
        {"}}{{", {}, "}{"},
        {"speed {0}", {1.23f}, "speed 1.23"},
        {"{0}", {120.0f}, "120"},
        {"{0}", {0.1}, "0.1"},
        {"{0}", {-0.0f}, "0"},
        {"{0}/{1}", {-5, 255u}, "-5/255"},
        {"{0}", {std::string("text")}, "text"},
        {"{9}", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "9"},
        {"no placeholders", {1}, "no placeholders"},
    };
    for (const auto& c : cases) {
        // A new capture for each case ties a logged error to the format that caused it.
        engine::LogCapture log;
        EXPECT_EQ(SafeStringFormat::Format(c.format, c.args), c.expected) << c.format;
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << c.format;
    }
}

TEST(SafeStringFormatTest, VariadicFormMatchesTheListForm) {
    EXPECT_EQ(SafeStringFormat::Format("{0}-{1}-{2}", 1, "x", 2.5), "1-x-2.5");
    EXPECT_EQ(SafeStringFormat::Format("plain"), "plain");
}

TEST(SafeStringFormatTest, BadFormatsAreReturnedUnchangedAndLogged) {
    // With the single argument "only", index 1 is well formed but out of range. The others break
    // the syntax: unclosed or stray braces, a name, an empty or negative index, a format
    // specifier.
    const std::vector<std::string> formats = {"{1}", "{0", "a}b", "{x}", "{}", "{0:N2", "{-1}"};
    for (const auto& format : formats) {
        engine::LogCapture log;
        EXPECT_EQ(SafeStringFormat::Format(format, {"only"}), format);
        const auto errors = log.Texts(engine::LogLevel::Error);
        // The first error quotes the format, and the second only has to say something, so its
        // wording is free to change.
        ASSERT_EQ(errors.size(), 2u) << format;
        EXPECT_EQ(errors[0], "Couldn't format string " + format);
        EXPECT_FALSE(errors[1].empty());
    }
}

TEST(TimeTextFormatterTest, WritesTheLargestPart) {
    struct Case {
        double seconds;
        bool longForm;
        const char* expected;
    };
    // Only the largest non-zero unit is written and the rest is cut off, not rounded: 150 seconds
    // is "2m". Whole days are dropped, so 90000 seconds (25 hours) reads "1h" and 86400 reads
    // "0s". Negative time counts as zero, and the long form takes a plural only from 2 up.
    const Case cases[] = {
        {3725, false, "1h"},    {3725, true, "1 hour"},   {7200, true, "2 hours"}, {59, true, "59 seconds"},
        {60, true, "1 minute"}, {150, true, "2 minutes"}, {150, false, "2m"},      {90000, false, "1h"},
        {86400, false, "0s"},   {0, false, "0s"},         {0, true, "0 second"},   {1, true, "1 second"},
        {2, true, "2 seconds"}, {59.9, false, "59s"},     {-3, false, "0s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::TimeTextFormatter::Format(c.seconds, c.longForm), c.expected)
            << c.seconds << " long=" << c.longForm;
    }
}

TEST(DecimalRoundingTest, RoundsOnTheDecimalTextWithTiesToEven) {
    struct Case {
        float value;
        int decimals;
        const char* expected;
    };
    // The float 2.675 is stored slightly below that value, so rounding the binary number would
    // give 2.67. Working on the text "2.675" makes it a tie, and the even neighbour is 2.68. In
    // the same way 1.005 becomes 1.00, written "1" because trailing zeros go. 1.251 is no tie and
    // rounds up. A result of zero has no minus sign.
    const Case cases[] = {
        {2.5f, 0, "2"},      {3.5f, 0, "4"},     {-2.5f, 0, "-2"},  {0.5f, 0, "0"},      {1.5f, 0, "2"},
        {2.675f, 2, "2.68"}, {1.005f, 2, "1"},   {1.25f, 1, "1.2"}, {1.35f, 1, "1.4"},   {9.99f, 1, "10"},
        {1.2f, 3, "1.2"},    {120.0f, 2, "120"}, {-0.4f, 0, "0"},   {0.126f, 2, "0.13"}, {99.5f, 0, "100"},
        {1.251f, 1, "1.3"},  {3.0f, -1, "3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::DecimalRounding::Format(c.value, c.decimals), c.expected)
            << c.value << " to " << c.decimals;
    }
}

TEST(MapSceneNamesTest, NamesEachMapAndLogsOthers) {
    EXPECT_EQ(core::MapSceneNames::GetMapScene(core::MapId::Map1), "Map1");
    EXPECT_EQ(core::MapSceneNames::GetMapScene(core::MapId::Map3), "Map3");
    EXPECT_EQ(core::MapSceneNames::GetLobbyScene(core::MapId::Map2), "Map2Lobby");
    EXPECT_EQ(core::MapSceneNames::GetLobbyScene(core::MapId::Map3), "Map3Lobby");

    // 0 and 4 lie just outside the maps 1 to 3. Each gives an empty name and one error that
    // carries the number.
    engine::LogCapture log;
    EXPECT_EQ(core::MapSceneNames::GetMapScene(static_cast<core::MapId>(4)), "");
    EXPECT_EQ(core::MapSceneNames::GetLobbyScene(static_cast<core::MapId>(0)), "");
    const auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Missing Map Scene Name (4)");
    EXPECT_EQ(errors[1], "Missing Map Lobby Scene Name (0)");
}

} // namespace
