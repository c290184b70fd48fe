#pragma once

#include <string>

namespace core {

// Writes a duration as its largest non-zero part of a day ("2h", "5 minutes", "0s"). Whole days
// are dropped on purpose: the timers it serves never run that long, and a short label matters more.
class TimeTextFormatter {
public:
    static std::string Format(double seconds, bool longForm);
};

} // namespace core
