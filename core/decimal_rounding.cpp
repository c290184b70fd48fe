/*
 * Formats a float by rounding its decimal digits as text. The number is written out in fixed
 * notation, split at the point, cut to the wanted decimals with a carry where needed, and put
 * together again without trailing zeros. The sign is taken off first and put back last, so
 * rounding works on the magnitude.
 */
#include "core/decimal_rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace core {

std::string DecimalRounding::Format(float value, int decimals) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    decimals = std::clamp(decimals, 0, 15);

    char buffer[128];
    // Without a precision, to_chars writes the fewest digits that read back as the same float, so
    // 2.675f becomes "2.675".
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);

    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.erase(0, 1);
    }
    const auto dot = text.find('.');
    std::string intPart = dot == std::string::npos ? text : text.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : text.substr(dot + 1);

    if (fracPart.size() > static_cast<std::size_t>(decimals)) {
        const std::string rest = fracPart.substr(static_cast<std::size_t>(decimals));
        fracPart.resize(static_cast<std::size_t>(decimals));
        // Compare the dropped digits with one half: above rounds up, exactly half goes to even.
        bool roundUp = false;
        if (rest[0] > '5') {
            roundUp = true;
        } else if (rest[0] == '5') {
            const bool moreThanHalf = rest.find_first_not_of('0', 1) != std::string::npos;
            if (moreThanHalf) {
                roundUp = true;
            } else {
                // On an exact tie the last kept digit decides: 2.675 at two decimals keeps 7,
                // which is odd, so it rounds up. With no decimals that digit is the integer part's
                // last.
                const char last = fracPart.empty() ? intPart.back() : fracPart.back();
                roundUp = ((last - '0') % 2) == 1;
            }
        }
        if (roundUp) {
            std::string digits = intPart + fracPart;
            int i = static_cast<int>(digits.size()) - 1;
            // The carry runs through the nines: 9.96 at one decimal gives "99", then "00", then
            // "100", split back into "10" and "0".
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i < 0) {
                digits.insert(digits.begin(), '1');
            } else {
                ++digits[static_cast<std::size_t>(i)];
            }
            intPart = digits.substr(0, digits.size() - fracPart.size());
            fracPart = digits.substr(digits.size() - fracPart.size());
        }
    }
    while (!fracPart.empty() && fracPart.back() == '0') {
        fracPart.pop_back();
    }
    std::string out = intPart;
    if (!fracPart.empty()) {
        out += '.';
        out += fracPart;
    }
    // A negative value that rounds to zero loses its sign: -0.04 at one decimal gives "0", not
    // "-0".
    const bool isZero = out.find_first_not_of("0.") == std::string::npos;
    if (negative && !isZero) {
        out.insert(out.begin(), '-');
    }
    return out;
}

} // namespace core
