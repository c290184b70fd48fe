#pragma once

#include "tests/support/byte_builder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The test game server's chat: every chat request comes back as the server's chat line of its
// sender, and the scripted players' lines are built here for a test to send.
class ChatScript {
public:
    static constexpr std::uint8_t kClientChatMessage = 18;
    static constexpr std::uint8_t kServerChatMessage = 13;
    // Tags and runs of blanks, which the client must neither draw nor keep.
    static constexpr std::string_view kTaggedLine = "<b>meet</b>   at  the <color=red>yard</color>";

    static bool Answers(std::uint8_t tag) { return tag == kClientChatMessage; }
    // The request's channel and text; none for a request too short to hold them.
    static std::optional<std::pair<std::uint8_t, std::string>> Read(const std::vector<std::uint8_t>& payload);
    // The echo of a chat request from `senderId`; none for a malformed request.
    static std::optional<ByteBuilder> Echo(int senderId, const std::vector<std::uint8_t>& payload);
    static ByteBuilder Line(int senderId, std::string_view text);
    // A scripted player's two lines: the tagged one, and one of `maxLength` + 10 characters.
    static std::vector<ByteBuilder> ScriptedLines(int senderId, int maxLength);
};

} // namespace test_support
