/*
 * Replaces numbered placeholders in a format string with argument texts. Each FormatArg has become
 * text before the formatting starts, so Compose only scans the format and joins strings. Compose
 * reports bad input by throwing, and SafeCompose, which both Format overloads here go through,
 * turns that into two log lines and the unchanged format.
 */
#include "core/safe_string_format.h"

#include "engine/base/log.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace core {
namespace {

// Stays a template so that a float is written as a float: widened to double first, 1.23f would
// come out as 1.2300000190734863.
template <typename F> std::string ShortestText(F value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    // The longest shortest-form double takes 24 characters, so the conversion cannot run out of
    // room and its error code needs no check.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    if (text == "-0") {
        text = "0";
    }
    return text;
}

// Throws std::runtime_error on a malformed format or an index without an argument.
std::string Compose(std::string_view format, const FormatArg* args, std::size_t count) {
    std::string out;
    out.reserve(format.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out.push_back('}');
                ++i;
                continue;
            }
            throw std::runtime_error("Input string was not in a correct format: unmatched '}'.");
        }
        if (c != '{') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out.push_back('{');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t index = 0;
        bool hasDigit = false;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            index = index * 10 + static_cast<std::size_t>(format[j] - '0');
            hasDigit = true;
            // Checked after each digit, so a long run of digits is refused well before the index
            // could overflow.
            if (index > 1'000'000) {
                throw std::runtime_error("Input string was not in a correct format: index too large.");
            }
            ++j;
        }
        // Only digits may stand between the braces: "{}", "{0:F2}", "{0,5}" and an unclosed "{0"
        // all end here.
        if (!hasDigit || j >= format.size() || format[j] != '}') {
            throw std::runtime_error("Input string was not in a correct format: bad placeholder.");
        }
        // Arguments that no placeholder names are simply not used; only an index past the end is
        // an error. With no arguments args may be null, and this check keeps it from being read.
        if (index >= count) {
            throw std::runtime_error("Index (zero based) must be greater than or equal to zero and less than "
                                     "the size of the argument list.");
        }
        out += args[index].Text();
        // Leaves i on the closing brace, and the loop's own step moves past it. For "{12}" at
        // position 0, j is 3 and the scan goes on at 4.
        i = j;
    }
    return out;
}

std::string SafeCompose(std::string_view format, const FormatArg* args, std::size_t count) {
    try {
        return Compose(format, args, count);
    } catch (const std::exception& e) {
        engine::Log::Error("Couldn't format string " + std::string(format));
        engine::Log::Error(e.what());
        // Any partly built result is dropped, and "{{" stays doubled in the returned text.
        return std::string(format);
    }
}

} // namespace

FormatArg::FormatArg(float value) : text_(ShortestText(value)) {}
FormatArg::FormatArg(double value) : text_(ShortestText(value)) {}

std::string SafeStringFormat::Format(std::string_view format, std::initializer_list<FormatArg> args) {
    return SafeCompose(format, args.begin(), args.size());
}

std::string SafeStringFormat::Format(std::string_view format, const std::vector<FormatArg>& args) {
    return SafeCompose(format, args.data(), args.size());
}

} // namespace core
