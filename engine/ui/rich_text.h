#pragma once

#include "engine/base/math.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One stretch of text with a single style, as the rich-text parser produces it.
struct TextSpan {
    std::string text;
    Color color;
    bool bold = false;
    float size = 0.0f;
    bool noBreak = false;
};

// The toolkit's rich-text tag set: <color=#RGB|#RRGGBB|#RRGGBBAA|name>, <b>, <size=N> or
// <size=N%> (of the enclosing size) and <nobr> (no line break inside), each closed by its </tag>.
// Anything else that looks like a tag (an unknown name, a bad value, a stray closing tag) stays
// literal text, so a malformed text still shows every character.
class RichText {
public:
    // Splits `text` into styled spans starting from the element's own colour and size. Adjacent
    // characters of the same style share a span; empty spans are dropped.
    static std::vector<TextSpan> Parse(std::string_view text, Color baseColor, float baseSize,
                                       bool baseBold = false);
    // The characters that would be shown, tags removed.
    static std::string Strip(std::string_view text);
    // Makes a text from another player safe for a rich-text element: every '<' is followed by a
    // zero-width space, so no tag can form, while the text looks the same when shown.
    static std::string Escape(std::string_view text);
    // "#RRGGBB", "#RRGGBBAA", "#RGB" or a colour name; none for anything else.
    static std::optional<Color> ParseColor(std::string_view value);
};

} // namespace engine
