/*
 * Turns marked-up text into styled spans in one left-to-right pass. Parse looks for each '<' and
 * asks ReadTag whether a known tag starts there; ReadTag only recognises and measures the tag,
 * while Parse holds the open styles and decides whether a closing tag has anything to close. Text
 * between tags takes the style in force at that point. A '<' that leads to no applied tag is
 * written out as a character and scanning resumes right after it, so bad markup ends up as visible
 * text. Strip reuses Parse and drops the styles.
 */
#include "engine/ui/rich_text.h"

#include <charconv>
#include <cstdlib>

namespace engine {

namespace {

struct NamedColor {
    std::string_view name;
    Color color;
};
// Names must be lower case here, because ParseColor lowers its input and then compares for an
// exact match.
constexpr NamedColor kNamedColors[] = {
    {"black", {0, 0, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"green", {0, 1, 0, 1}},
    {"orange", {1, 0.647f, 0, 1}},
    {"purple", {0.627f, 0.125f, 0.941f, 1}},
    {"red", {1, 0, 0, 1}},
    {"white", {1, 1, 1, 1}},
    {"yellow", {1, 1, 0, 1}},
};

// Returns 0 to 15, or -1 for a character that is no hex digit; ParseColor uses the -1 to check
// digits before it computes with them.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Changes only ASCII A to Z, so the bytes of multi-byte UTF-8 characters pass through untouched
// and the length stays the same.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

enum class TagKind { Color, Bold, Size, NoBreak };

// Result of ReadTag. `color` and `size` mean something only for an opening tag of that kind; with
// `percent` set, `size` is a percentage of the enclosing size rather than a size of its own.
struct Tag {
    TagKind kind;
    bool closing = false;
    Color color;
    float size = 0.0f;
    bool percent = false;
};

// Reads a tag starting at text[pos] == '<'; returns its length or 0 when it is no tag of the set.
std::size_t ReadTag(std::string_view text, std::size_t pos, Tag& tag) {
    std::size_t end = text.find('>', pos + 1);
    if (end == std::string_view::npos) {
        return 0;
    }
    std::string_view body = text.substr(pos + 1, end - pos - 1);
    // A second '<' before the '>' means the first one opened nothing. In "a < b <b>" the first
    // body would be " b <b"; refusing it lets Parse go on and find the real <b>.
    if (body.empty() || body.find('<') != std::string_view::npos) {
        return 0;
    }
    // From here on the tag may be partly filled even when 0 is returned, so the caller must look
    // at the length before using it.
    tag = Tag{};
    if (body.front() == '/') {
        tag.closing = true;
        body.remove_prefix(1);
    }
    std::string_view name = body;
    std::string_view value;
    bool hasValue = false;
    if (std::size_t eq = body.find('='); eq != std::string_view::npos) {
        name = body.substr(0, eq);
        value = body.substr(eq + 1);
        hasValue = true;
        // Strips one matching pair of quotes, single or double. The length check keeps a lone
        // quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
    }
    const std::string lname = Lower(name);
    if (tag.closing && hasValue) {
        return 0;
    }
    if (lname == "b") {
        tag.kind = TagKind::Bold;
        // The length counts both brackets: "<b>" at position 4 has its '>' at 6, giving 3. A
        // value, as in <b=1>, makes it no tag.
        return hasValue ? 0 : end - pos + 1;
    }
    if (lname == "nobr") {
        tag.kind = TagKind::NoBreak;
        return hasValue ? 0 : end - pos + 1;
    }
    if (lname == "color") {
        tag.kind = TagKind::Color;
        if (tag.closing) {
            return end - pos + 1;
        }
        auto color = hasValue ? RichText::ParseColor(value) : std::nullopt;
        if (!color) {
            return 0;
        }
        tag.color = *color;
        return end - pos + 1;
    }
    if (lname == "size") {
        tag.kind = TagKind::Size;
        if (tag.closing) {
            return end - pos + 1;
        }
        if (!hasValue || value.empty()) {
            return 0;
        }
        // The unit is cut off before the number is read: "150%" leaves 150 with percent set,
        // "20px" leaves 20. A bare "px" is not shortened and fails as a number.
        if (value.back() == '%') {
            tag.percent = true;
            value.remove_suffix(1);
        } else if (value.size() > 2 && Lower(value.substr(value.size() - 2)) == "px") {
            value.remove_suffix(2);
        }
        float number = 0.0f;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The whole value has to be consumed: "12pt" stops at the 'p' and is refused, as are zero
        // and negative sizes.
        if (ec != std::errc{} || ptr != value.data() + value.size() || number <= 0.0f) {
            return 0;
        }
        tag.size = number;
        return end - pos + 1;
    }
    return 0;
}

} // namespace

std::optional<Color> RichText::ParseColor(std::string_view value) {
    if (!value.empty() && value.front() == '#') {
        std::string_view hex = value.substr(1);
        for (char c : hex) {
            if (HexDigit(c) < 0) {
                return std::nullopt;
            }
        }
        // Two digits make one channel: "80" is 8 * 16 + 0 = 128, about 0.502. The loop above has
        // already refused non-digits, so no -1 gets in here.
        auto byteAt = [&](std::size_t i) {
            return static_cast<float>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])) / 255.0f;
        };
        if (hex.size() == 6 || hex.size() == 8) {
            return Color{byteAt(0), byteAt(2), byteAt(4), hex.size() == 8 ? byteAt(6) : 1.0f};
        }
        if (hex.size() == 3 || hex.size() == 4) {
            // Multiplying by 17 doubles the digit: 8 becomes 136, the same as "88", so "#F80"
            // equals "#FF8800".
            auto nibble = [&](std::size_t i) { return static_cast<float>(HexDigit(hex[i]) * 17) / 255.0f; };
            return Color{nibble(0), nibble(1), nibble(2), hex.size() == 4 ? nibble(3) : 1.0f};
        }
        return std::nullopt;
    }
    const std::string lname = Lower(value);
    for (const auto& named : kNamedColors) {
        if (named.name == lname) {
            return named.color;
        }
    }
    return std::nullopt;
}

std::vector<TextSpan> RichText::Parse(std::string_view text, Color baseColor, float baseSize, bool baseBold) {
    // The bottom entry of each stack is the base style and is never popped, which keeps back()
    // valid. Bold and no-break need only a depth count. Since each kind is tracked on its own,
    // tags may overlap: in "<b><color=red>x</b>y</color>" x is bold red and y is plain red.
    std::vector<Color> colors{baseColor};
    std::vector<float> sizes{baseSize};
    int bold = 0;
    int noBreak = 0;
    std::vector<TextSpan> spans;
    auto current = [&] {
        // Base bold lies outside the count, so no closing tag can switch it off.
        return TextSpan{{}, colors.back(), baseBold || bold > 0, sizes.back(), noBreak > 0};
    };
    auto sameStyle = [](const TextSpan& a, const TextSpan& b) {
        return a.color == b.color && a.bold == b.bold && a.size == b.size && a.noBreak == b.noBreak;
    };
    auto append = [&](std::string_view chars) {
        TextSpan style = current();
        // Comparing with the last span joins text across tags that change nothing: "a<b></b>b"
        // gives the single span "ab".
        if (spans.empty() || !sameStyle(spans.back(), style)) {
            spans.push_back(std::move(style));
        }
        spans.back().text.append(chars);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) {
            append(text.substr(pos));
            break;
        }
        if (lt > pos) {
            append(text.substr(pos, lt - pos));
        }
        Tag tag{};
        std::size_t length = ReadTag(text, lt, tag);
        bool applied = length > 0;
        if (applied) {
            switch (tag.kind) {
            case TagKind::Color:
                if (!tag.closing) {
                    colors.push_back(tag.color);
                } else if (colors.size() > 1) {
                    colors.pop_back();
                } else {
                    applied = false;
                }
                break;
            case TagKind::Size:
                if (!tag.closing) {
                    // Percentages build on the innermost open size: with base 20, 150% gives 30,
                    // and 50% inside that gives 15.
                    sizes.push_back(tag.percent ? sizes.back() * tag.size / 100.0f : tag.size);
                } else if (sizes.size() > 1) {
                    sizes.pop_back();
                } else {
                    applied = false;
                }
                break;
            case TagKind::Bold:
                if (!tag.closing) {
                    ++bold;
                } else if (bold > 0) {
                    --bold;
                } else {
                    applied = false;
                }
                break;
            case TagKind::NoBreak:
                if (!tag.closing) {
                    ++noBreak;
                } else if (noBreak > 0) {
                    --noBreak;
                } else {
                    applied = false;
                }
                break;
            }
        }
        if (!applied) {
            // Only the '<' is used up, so a stray "</b>" comes out as "<" followed by the ordinary
            // text "/b>". The position moves forward in both branches, which ends the loop.
            append("<");
            pos = lt + 1;
        } else {
            pos = lt + length;
        }
    }
    std::erase_if(spans, [](const TextSpan& s) { return s.text.empty(); });
    return spans;
}

std::string RichText::Strip(std::string_view text) {
    std::string out;
    // The colour and size passed are placeholders; they do not affect which characters remain.
    for (const TextSpan& span : Parse(text, Color::white(), 1.0f)) {
        out += span.text;
    }
    return out;
}

std::string RichText::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '<') {
            // With this character after the '<', ReadTag sees a name that matches none of its
            // four, and a '/' is no longer first in the body.
            out += "\u200B";
        }
    }
    return out;
}

} // namespace engine
