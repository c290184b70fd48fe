#pragma once

#include "engine/base/math.h"
#include "engine/ui/font.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One styled piece of a laid-out line; x is from the line's left end.
struct TextRun {
    std::string text;
    float x = 0.0f;
    float width = 0.0f;
    Color color;
    bool bold = false;
    float size = 0.0f;
};

// A line of laid-out text; `top` is measured down from the top of the text block.
struct TextLine {
    std::vector<TextRun> runs;
    float width = 0.0f;
    float height = 0.0f;
    float ascent = 0.0f;
    float top = 0.0f;
};

struct TextLayoutResult {
    std::vector<TextLine> lines;
    float width = 0.0f;  // the widest line
    float height = 0.0f; // all lines
};

struct TextLayoutSettings {
    std::string_view font;
    float size = 14.0f;
    bool bold = false;
    Color color = Color::white();
    bool richText = true;
    // Break lines at spaces (and inside a word longer than the line) to fit `width`.
    bool wrap = false;
    float width = 0.0f;
    float lineSpacing = 1.0f;
};

// Breaks a text into lines and styled runs. Line feeds always break; with wrapping, lines break at
// the last space that fits, never inside a no-break span (such a span overflows instead), and a
// single word wider than the line is broken between characters. Spaces at a wrapped line's end
// take no width.
TextLayoutResult LayoutText(FontMetrics& metrics, std::string_view text, const TextLayoutSettings& settings);

} // namespace engine
