#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A stored instant: milliseconds of UTC. Stored times are compared in UTC and never in local time,
// so a daylight-saving change neither shortens nor lengthens anything measured between two of them.
using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

class UtcTimeText {
public:
    // 0001-01-01T00:00:00.000Z, the "no date" of the records.
    static UtcTime MinValue();
    // The engine's wall clock now (injectable in tests).
    static UtcTime Now();
    // "YYYY-MM-DDTHH:MM:SS.mmmZ".
    static std::string Format(UtcTime time);
    // The form above (the fraction may be absent or 1..3 digits); nullopt for anything else or a
    // year outside 1..9999.
    static std::optional<UtcTime> Parse(std::string_view text);
};

} // namespace core
