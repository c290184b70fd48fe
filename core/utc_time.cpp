/*
 * Converts UTC instants to and from one fixed text form, at millisecond precision. Format splits
 * an instant into a calendar date and a time of day; Parse walks the text once from left to right,
 * checks the ranges and adds the same parts back together. What Format writes for the years 1 to
 * 9999 is read back by Parse as the same instant.
 */
#include "core/utc_time.h"

#include <charconv>

#include <fmt/format.h>

#include "engine/platform/time.h"

namespace core {

using namespace std::chrono;

UtcTime UtcTimeText::MinValue() {
    return UtcTime(sys_days(year{1} / January / 1));
}

UtcTime UtcTimeText::Now() {
    return time_point_cast<milliseconds>(engine::Time::Now());
}

std::string UtcTimeText::Format(UtcTime time) {
    // Floor rather than a cast, which would round towards zero: one millisecond before 1970 must
    // fall on 1969-12-31 at 23:59:59.999, not on a negative time of day.
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}

std::optional<UtcTime> UtcTimeText::Parse(std::string_view text) {
    std::size_t at = 0;
    // Reads exactly `digits` digits and moves `at` forward on success alone. Testing each
    // character first rejects a minus sign, which from_chars would accept, and so short a number
    // cannot overflow an int.
    auto number = [&](std::size_t digits, int& out) {
        if (at + digits > text.size()) {
            return false;
        }
        const char* begin = text.data() + at;
        for (std::size_t i = 0; i < digits; ++i) {
            if (begin[i] < '0' || begin[i] > '9') {
                return false;
            }
        }
        std::from_chars(begin, begin + digits, out);
        at += digits;
        return true;
    };
    auto literal = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The && chain matters: each step starts where the previous one stopped, and the first
    // mismatch ends the reading.
    if (!(number(4, y) && literal('-') && number(2, mo) && literal('-') && number(2, d) && literal('T') &&
          number(2, h) && literal(':') && number(2, mi) && literal(':') && number(2, s))) {
        return std::nullopt;
    }
    int millis = 0;
    if (literal('.')) {
        std::size_t digits = 0;
        while (at < text.size() && digits < 3 && text[at] >= '0' && text[at] <= '9') {
            millis = millis * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        // Scales a short fraction to milliseconds: ".5" reads 5 and becomes 500, ".25" becomes
        // 250. A fourth digit is left unread and then fails the test for 'Z'.
        for (; digits < 3; ++digits) {
            millis *= 10;
        }
    }
    if (!literal('Z') || at != text.size()) {
        return std::nullopt;
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // The date check knows month lengths and leap years, so 30 February is refused. A leap second
    // written as 60 is refused too.
    if (y < 1 || !date.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    return UtcTime(sys_days(date)) + hours(h) + minutes(mi) + seconds(s) + milliseconds(millis);
}

} // namespace core
