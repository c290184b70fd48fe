#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// UTF-8 helpers shared by the text code. Malformed bytes decode as U+FFFD, one per bad byte, so a
// text from outside can always be shown.
std::vector<char32_t> DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t cp);
std::string EncodeUtf8(const std::u32string_view& codePoints);
// UTF-16 code units a code point takes (2 above the basic plane).
inline std::size_t Utf16Units(char32_t cp) {
    return cp > 0xFFFF ? 2 : 1;
}
std::size_t Utf16Length(std::string_view text);
// The longest prefix of `text` within `maxUnits` UTF-16 units that ends on a whole code point.
std::string TruncateUtf16(std::string_view text, std::size_t maxUnits);

} // namespace engine
