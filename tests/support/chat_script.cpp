/*
 * Decodes a chat request and builds the server's chat lines for it. Echo goes through Read and
 * Line, and drops the request's channel, as a line carries just the sender and the text.
 */
#include "tests/support/chat_script.h"

namespace test_support {

std::optional<std::pair<std::uint8_t, std::string>>
ChatScript::Read(const std::vector<std::uint8_t>& payload) {
    if (payload.empty()) {
        return std::nullopt;
    }
    const std::uint8_t channel = payload[0];
    std::uint32_t length = 0;
    std::size_t at = 1;
    for (int shift = 0; at < payload.size() && shift < 35; shift += 7) {
        const std::uint8_t b = payload[at++];
        length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            // Compared by subtraction, because at + length could wrap where size_t has 32 bits.
            // Bytes after the text are ignored.
            if (payload.size() - at < length) {
                return std::nullopt;
            }
            return std::make_pair(channel,
                                  std::string(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                              payload.begin() + static_cast<std::ptrdiff_t>(at + length)));
        }
    }
    // Reached when the bytes run out, or five groups pass, before the length has ended.
    return std::nullopt;
}

std::optional<ByteBuilder> ChatScript::Echo(int senderId, const std::vector<std::uint8_t>& payload) {
    const auto request = Read(payload);
    if (!request) {
        return std::nullopt;
    }
    return Line(senderId, request->second);
}

ByteBuilder ChatScript::Line(int senderId, std::string_view text) {
    return ByteBuilder().Message(kServerChatMessage, ByteBuilder().Packed(senderId).Str(text));
}

std::vector<ByteBuilder> ChatScript::ScriptedLines(int senderId, int maxLength) {
    std::string longLine;
    // With a maxLength of 100 this gives 110 letters, a to z repeated.
    for (int i = 0; longLine.size() < static_cast<std::size_t>(maxLength + 10); ++i) {
        longLine.push_back(static_cast<char>('a' + i % 26));
    }
    return {Line(senderId, kTaggedLine), Line(senderId, longLine)};
}

} // namespace test_support
