#pragma once

namespace match {

struct RemotePlayer;

// Whether a chat or voice message may reach a player: always, unless the match's proximity setting
// limits it to players within range of the local avatar.
class ProximityManager {
public:
    static constexpr float kChatRange = 25.0f;

    static bool CanTransmitChatMessageToPlayer(const RemotePlayer& player);
};

} // namespace match
