#pragma once

#include <cstdint>
#include <string>

namespace core {

// Why the local player leaves a game; the numbers are those of the server's kick message.
// `Requested` and `AFK` are the reasons that can cost a leave penalty.
enum class KickReason : std::uint8_t {
    Requested = 0,
    LostConnection = 1,
    AlreadyInGame = 2,
    GameClosing = 3,
    GameFinished = 4,
    Kicked = 5,
    AFK = 6,
};

std::string ToString(KickReason value);

// What core needs to know of a lost connection: the transport's reason text. The connection
// layer converts its own disconnect event into this so that core stays below the transport.
struct DisconnectInfo {
    std::string reason;
};

} // namespace core
