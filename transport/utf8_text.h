#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace transport {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::span<const std::uint8_t> bytes);

// `bytes` as UTF-8 text with each maximal ill-formed subsequence replaced by one U+FFFD.
std::string SanitizeUtf8(std::span<const std::uint8_t> bytes);

} // namespace transport
