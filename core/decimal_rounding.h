#pragma once

#include <string>

namespace core {

// Rounds on the value's shortest decimal text rather than in binary floating point, so that what
// the player reads matches the digits they would round by hand (2.675 -> "2.68", not "2.67").
// Ties go to the even digit (2.5 -> "2", 3.5 -> "4"); the result has no trailing zeros.
class DecimalRounding {
public:
    static std::string Format(float value, int decimals);
};

} // namespace core
