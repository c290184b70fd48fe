/*
 * Lays out text in three passes: the text becomes styled spans, the spans become one flat array of
 * glyphs with their advances, and a greedy scan of that array picks the line breaks. Each glyph
 * keeps the index of its span, so a break can fall anywhere regardless of style changes.
 * finishLine turns a glyph range back into runs and must be called from top to bottom, because a
 * line's top is the height summed so far.
 */
#include "engine/ui/text_layout.h"

#include "engine/base/utf8.h"
#include "engine/ui/rich_text.h"

#include <algorithm>

namespace engine {

namespace {

struct Glyph {
    char32_t cp;
    std::uint16_t style;
    float advance;
};

// The zero-width space U+200B counts, so it offers a break point without showing; the no-break
// space U+00A0 does not.
bool IsSpace(char32_t cp) {
    return cp == ' ' || cp == '\t' || cp == 0x200B;
}

} // namespace

TextLayoutResult LayoutText(FontMetrics& metrics, std::string_view text, const TextLayoutSettings& settings) {
    std::vector<TextSpan> spans;
    if (settings.richText) {
        spans = RichText::Parse(text, settings.color, settings.size, settings.bold);
    } else if (!text.empty()) {
        spans.push_back(TextSpan{std::string(text), settings.color, settings.bold, settings.size, false});
    }

    std::vector<Glyph> glyphs;
    glyphs.reserve(text.size());
    for (std::size_t s = 0; s < spans.size(); ++s) {
        const TextSpan& span = spans[s];
        for (char32_t cp : DecodeUtf8(span.text)) {
            if (cp == '\r') {
                continue;
            }
            const float advance = metrics.Advance(settings.font, span.bold, span.size, cp);
            glyphs.push_back(Glyph{cp, static_cast<std::uint16_t>(s), advance});
        }
    }

    TextLayoutResult result;
    const float baseLine = metrics.LineHeight(settings.font, settings.bold, settings.size);
    auto finishLine = [&](std::size_t begin, std::size_t end) {
        // Trailing spaces of a line take no width.
        std::size_t visibleEnd = end;
        while (visibleEnd > begin && IsSpace(glyphs[visibleEnd - 1].cp)) {
            --visibleEnd;
        }
        TextLine line;
        float x = 0.0f;
        float maxSize = 0.0f;
        bool maxBold = settings.bold;
        for (std::size_t i = begin; i < visibleEnd; ++i) {
            const Glyph& g = glyphs[i];
            const TextSpan& span = spans[g.style];
            // Runs are joined by look, not by span index: spans that differ only in noBreak share
            // a run.
            if (line.runs.empty() || line.runs.back().color != span.color ||
                line.runs.back().bold != span.bold || line.runs.back().size != span.size) {
                line.runs.push_back(TextRun{{}, x, 0.0f, span.color, span.bold, span.size});
            }
            AppendUtf8(line.runs.back().text, g.cp);
            line.runs.back().width += g.advance;
            x += g.advance;
            if (span.size > maxSize) {
                maxSize = span.size;
                maxBold = span.bold;
            }
        }
        line.width = x;
        // A line with nothing visible, such as the one between two line feeds, still takes the
        // base font's height.
        if (maxSize > 0.0f) {
            line.height = metrics.LineHeight(settings.font, maxBold, maxSize) * settings.lineSpacing;
            line.ascent = metrics.Ascent(settings.font, maxBold, maxSize);
        } else {
            line.height = baseLine * settings.lineSpacing;
            line.ascent = metrics.Ascent(settings.font, settings.bold, settings.size);
        }
        line.top = result.height;
        result.height += line.height;
        result.width = std::max(result.width, line.width);
        result.lines.push_back(std::move(line));
    };

    std::size_t lineStart = 0;
    std::size_t i = 0;
    float lineWidth = 0.0f;
    std::size_t lastBreak = 0; // index just after the last breakable space on this line, 0 when none
    while (i < glyphs.size()) {
        const Glyph& g = glyphs[i];
        if (g.cp == '\n') {
            finishLine(lineStart, i);
            // The line feed belongs to neither line.
            lineStart = ++i;
            lineWidth = 0.0f;
            lastBreak = 0;
            continue;
        }
        const bool noBreak = spans[g.style].noBreak;
        // Spaces never start a new line; they hang past the width and are trimmed later. The small
        // tolerance absorbs rounding in the summed advances, and i > lineStart keeps at least one
        // glyph on a line.
        if (settings.wrap && !IsSpace(g.cp) && lineWidth + g.advance > settings.width + 0.001f &&
            i > lineStart) {
            // With advances of 10 and a width of 50, "aaa bbb" overflows at index 5 and breaks at
            // 4, after the space. Without a space the break falls at i, or, in a no-break span, at
            // lineStart, which means no break.
            const std::size_t breakAt = lastBreak > lineStart ? lastBreak : noBreak ? lineStart : i;
            if (breakAt > lineStart) {
                finishLine(lineStart, breakAt);
                lineStart = breakAt;
                lineWidth = 0.0f;
                // Glyphs between the break and i move to the new line, so their width is counted
                // again: 10 in that example.
                for (std::size_t k = lineStart; k < i; ++k) {
                    lineWidth += glyphs[k].advance;
                }
                lastBreak = 0;
            }
        }
        lineWidth += g.advance;
        ++i;
        if (IsSpace(g.cp) && !noBreak) {
            lastBreak = i;
        }
    }
    // A text ending in a line feed gets an empty last line here, while an empty text gets no line.
    if (!glyphs.empty()) {
        finishLine(lineStart, glyphs.size());
    }
    return result;
}

} // namespace engine
