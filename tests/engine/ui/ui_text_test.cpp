/*
 * Follows text from markup to glyphs: tags are parsed into styled spans, spans are laid out into
 * lines and runs, and the font metrics beneath the layout are checked on their own. Expected
 * widths come from the same kind of FreeTypeFontMetrics that the layout is given, so hardly any
 * pixel constants are needed. Tests that need metrics build their own object, so no font state
 * passes between them. The last test covers the UTF-16 length and truncation helpers, which need
 * no font.
 */
#include "engine/base/utf8.h"
#include "engine/ui/font.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"

#include <optional>

#include <gtest/gtest.h>

using namespace engine;

namespace {

// A grey that no tag in the cases produces, so a span that loses its colour, or keeps one past the
// closing tag, differs from what is expected.
constexpr Color kBase{0.5f, 0.5f, 0.5f, 1.0f};

struct SpanCase {
    const char* text;
    // The fields of a span are given in the order text, colour, bold, size, noBreak.
    std::vector<TextSpan> expected;
};

TEST(UiRichText, ParsesTheTagSetAndLeavesAnythingElseLiteral) {
    // #FF5445 split into its bytes: FF is 1.0, and 54 and 45 are divided by 255. Without alpha
    // digits the colour is opaque.
    const Color coral{1.0f, 0x54 / 255.0f, 0x45 / 255.0f, 1.0f};
    // The base size is 20, so a size of 80% gives 16, while a plain 30 replaces the base. A tag
    // left open styles the text to its end, and a tag pair around nothing yields no span at all.
    const std::vector<SpanCase> cases = {
        {"<color=#FF5445>In game</color> now",
         {{"In game", coral, false, 20, false}, {" now", kBase, false, 20, false}}},
        {"<color=yellow><b>Bob</b><size=80%>[T]</size></color>:",
         {{"Bob", {1, 1, 0, 1}, true, 20, false},
          {"[T]", {1, 1, 0, 1}, false, 16, false},
          {":", kBase, false, 20, false}}},
        {" <nobr>Can dig</nobr>,",
         {{" ", kBase, false, 20, false},
          {"Can dig", kBase, false, 20, true},
          {",", kBase, false, 20, false}}},
        {"<size=30>big</size>", {{"big", kBase, false, 30, false}}},
        {"<color=#7DFF7A80>half",
         {{"half", {0x7D / 255.0f, 1.0f, 0x7A / 255.0f, 0x80 / 255.0f}, false, 20, false}}},
        // Not tags of the set: an unknown name, a bad value, a stray closing tag, an unclosed bracket.
        {"<colour=red>x", {{"<colour=red>x", kBase, false, 20, false}}},
        {"<size=big>x</b>", {{"<size=big>x</b>", kBase, false, 20, false}}},
        {"a < b <b", {{"a < b <b", kBase, false, 20, false}}},
        {"<b></b>", {}},
    };
    for (const auto& c : cases) {
        const auto spans = RichText::Parse(c.text, kBase, 20);
        // An assertion, since the loop below indexes both lists with the same i.
        ASSERT_EQ(spans.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].text, c.expected[i].text) << c.text;
            EXPECT_NEAR(spans[i].color.r, c.expected[i].color.r, 1e-4) << c.text;
            EXPECT_NEAR(spans[i].color.g, c.expected[i].color.g, 1e-4) << c.text;
            EXPECT_NEAR(spans[i].color.b, c.expected[i].color.b, 1e-4) << c.text;
            EXPECT_NEAR(spans[i].color.a, c.expected[i].color.a, 1e-4) << c.text;
            EXPECT_EQ(spans[i].bold, c.expected[i].bold) << c.text;
            EXPECT_FLOAT_EQ(spans[i].size, c.expected[i].size) << c.text;
            EXPECT_EQ(spans[i].noBreak, c.expected[i].noBreak) << c.text;
        }
    }
}

TEST(UiRichText, EscapedTextShowsEveryCharacterAndStylesNothing) {
    FreeTypeFontMetrics fonts;
    for (const std::string hostile :
         {"<color=red>fake</color>", "<b>loud</b>", "<size=200>HUGE", "</color>x<nobr>"}) {
        const std::string escaped = RichText::Escape(hostile);
        const auto spans = RichText::Parse(escaped, kBase, 20);
        // The count alone would not do: "<b>loud</b>" taken as markup also gives one span. The
        // style checks below tell the two apart.
        ASSERT_EQ(spans.size(), 1u) << hostile;
        EXPECT_FALSE(spans[0].bold);
        EXPECT_FLOAT_EQ(spans[0].size, 20);
        EXPECT_EQ(spans[0].color, kBase);
        // Shown exactly as typed: same width as the raw text drawn without rich text.
        TextLayoutSettings plain;
        plain.size = 20;
        plain.richText = false;
        // Copied from plain so that the two layouts differ in richText alone. Whatever Escape adds
        // must therefore take no width.
        TextLayoutSettings rich = plain;
        rich.richText = true;
        EXPECT_NEAR(LayoutText(fonts, escaped, rich).width, LayoutText(fonts, hostile, plain).width, 0.01f)
            << hostile;
    }
}

TEST(UiTextLayout, WrapsAtSpacesButNeverInsideANoBreakSpan) {
    FreeTypeFontMetrics fonts;
    // Sums the advances of the default family's regular face at size 20, the same style the layout
    // below starts from.
    auto width = [&](std::string_view s) {
        float w = 0;
        for (char32_t cp : DecodeUtf8(s)) {
            w += fonts.Advance("", false, 20, cp);
        }
        return w;
    };
    TextLayoutSettings settings;
    settings.size = 20;
    settings.wrap = true;
    // The extra pixel keeps rounding from wrapping a text that fits exactly, and is too little for
    // another space and "cc".
    settings.width = width("aa bb") + 1.0f; // "aa bb" fits, "aa bb cc" does not

    // Joins the runs of each line, so the comparisons see where lines break and not how styles
    // divide them.
    auto lines = [&](std::string_view text) {
        std::vector<std::string> out;
        for (const TextLine& line : LayoutText(fonts, text, settings).lines) {
            std::string s;
            for (const TextRun& run : line.runs) {
                s += run.text;
            }
            out.push_back(s);
        }
        return out;
    };
    // The space at which a line breaks belongs to neither line.
    EXPECT_EQ(lines("aa bb cc"), (std::vector<std::string>{"aa bb", "cc"}));
    // "aa bb" would fit, but the span may not be divided, so the break moves back to the space
    // before it.
    EXPECT_EQ(lines("aa <nobr>bb cc</nobr>"), (std::vector<std::string>{"aa", "bb cc"}));
    // A newline ends the line at once, and wrapping starts again with the full width.
    EXPECT_EQ(lines("x\naa bb cc"), (std::vector<std::string>{"x", "aa bb", "cc"}));
    // A word longer than the line is broken between characters.
    EXPECT_EQ(lines("aaaaaaaaaaaa").size(), 3u);
    // Styles split a line into runs; the line's height follows its largest size.
    const auto result = LayoutText(fonts, "a<size=40>B</size>", settings);
    ASSERT_EQ(result.lines.size(), 1u);
    ASSERT_EQ(result.lines[0].runs.size(), 2u);
    // The second run starts where the first ends, one 'a' at the base size further on.
    EXPECT_NEAR(result.lines[0].runs[1].x, fonts.Advance("", false, 20, 'a'), 0.01f);
    EXPECT_NEAR(result.height, fonts.LineHeight("", false, 40), 0.01f);
}

TEST(UiTextMetrics, DejaVuMetricsScaleWithTheSizeAndBoldIsWider) {
    FreeTypeFontMetrics fonts;
    const float small = fonts.Advance("", false, 10, 'W');
    EXPECT_GT(small, 5.0f); // a real glyph, not the fallback
    // An advance rounded to whole pixels at size 10 could be off by 0.5, which times four is 2,
    // far beyond the tolerance.
    EXPECT_NEAR(fonts.Advance("", false, 40, 'W'), 4 * small, 0.01f);
    EXPECT_GT(fonts.Advance("", true, 10, 'W'), small);
    // With no resolver set, an unknown family falls back to the default one.
    EXPECT_FLOAT_EQ(fonts.Advance("UnknownFamily", false, 10, 'W'), small);
    // U+200B is the zero width space, which must not move the pen.
    EXPECT_FLOAT_EQ(fonts.Advance("", false, 10, 0x200B), 0.0f);
    GlyphBitmap glyph;
    ASSERT_TRUE(fonts.Render("", false, 20, 'A', glyph));
    EXPECT_GT(glyph.width, 0);
    EXPECT_GT(glyph.top, 0);
}

TEST(UiTextMetrics, UnregisteredNamesAreAskedOfTheResolverOnce) {
    FreeTypeFontMetrics fonts;
    int asked = 0;
    fonts.SetResolver([&](std::string_view name) -> std::optional<std::string> {
        ++asked;
        if (name == "Mono") {
            return FreeTypeFontMetrics::DefaultDirectory() + "/DejaVuSansMono.ttf";
        }
        return std::nullopt;
    });
    // Equal widths for 'i' and 'W' show that the monospaced file was really loaded; the next line
    // shows that the default family would not pass this.
    EXPECT_FLOAT_EQ(fonts.Advance("Mono", false, 20, 'i'), fonts.Advance("Mono", false, 20, 'W'));
    EXPECT_NE(fonts.Advance("", false, 20, 'i'), fonts.Advance("", false, 20, 'W'));
    // Two calls for "Mono" and two for the default family leave the count at 2, so neither a
    // repeated lookup nor the default family asks again.
    EXPECT_EQ(asked, 2) << "the name and its bold entry, then remembered";
}

TEST(UiUtf16, TruncationNeverSplitsACodePoint) {
    // The literal is split before the c because c is a hex digit: written together, "\x80c" would
    // be read as one escape.
    const std::string text = "ab\xF0\x9F\x98\x80"
                             "c"; // a, b, U+1F600 (two units), c
    EXPECT_EQ(Utf16Length(text), 5u);
    // A limit of 3 has room for only half of the surrogate pair, so the whole code point is
    // dropped and two units remain.
    EXPECT_EQ(TruncateUtf16(text, 3), "ab");
    EXPECT_EQ(TruncateUtf16(text, 4), "ab\xF0\x9F\x98\x80");
    EXPECT_EQ(TruncateUtf16(text, 10), text);
    // The limit counts UTF-16 units, not bytes: the accented letter is two bytes but one unit, so
    // two units keep three bytes.
    EXPECT_EQ(TruncateUtf16("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
}

} // namespace
