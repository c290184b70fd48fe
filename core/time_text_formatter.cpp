/*
 * Reduces a duration to one unit, rounding down: 7325 seconds give "2h", and the remaining 2
 * minutes 5 seconds are dropped.
 */
#include "core/time_text_formatter.h"

#include <cmath>
#include <cstdint>

namespace core {
namespace {

std::string Part(std::int64_t amount, char letter, const char* word, bool longForm) {
    std::string text = std::to_string(amount);
    if (!longForm) {
        text.push_back(letter);
        return text;
    }
    text += ' ';
    text += word;
    // Only 2 and above take the plural, so zero reads "0 second".
    if (amount >= 2) {
        text.push_back('s');
    }
    return text;
}

} // namespace

std::string TimeTextFormatter::Format(double seconds, bool longForm) {
    // A countdown that overshoots by a frame must not show a negative time.
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    // Capped before the cast, since converting a double beyond the 64-bit range is undefined.
    const auto whole = static_cast<std::int64_t>(std::floor(std::fmin(seconds, 9.0e15)));
    // For example, 90061 leaves 3661, shown as "1h".
    const std::int64_t ofDay = whole % 86400;
    const std::int64_t hours = ofDay / 3600;
    const std::int64_t minutes = (ofDay / 60) % 60;
    const std::int64_t secs = ofDay % 60;
    if (hours > 0) {
        return Part(hours, 'h', "hour", longForm);
    }
    if (minutes > 0) {
        return Part(minutes, 'm', "minute", longForm);
    }
    return Part(secs, 's', "second", longForm);
}

} // namespace core
