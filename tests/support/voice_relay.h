#pragma once

#include "tests/support/byte_builder.h"
#include "transport/send_option.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// The scripted lobby shared by several clients, and its voice: each connection that joins gets its
// own player id (1, 4, 5, ...), the others hear of it through PlayerJoined and PlayerLeft, and a voice
// message from one client is relayed unchanged to every other client of the lobby with the
// reliability it came with. Scripted player 2 can say one second of a 440 Hz tone, made with the
// voice package's encoder and addressed to everyone. Beside a match script the lobby's ids keep clear
// of the script's own players. Thread-safe.
class VoiceRelay {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>& messages, transport::SendOption option)>;
    using Post = std::function<void(int delayMs, std::function<void()> work)>;

    static constexpr int kSpeakerId = 2;
    static constexpr int kFlooderId = 3;
    static constexpr int kToneFrames = 50; // one second
    static constexpr int kToneHz = 440;
    static constexpr int kMaxListeners = 32; // the tone names every id a lobby can hand out

    // The first client to join gets `firstId`; `takenIds` are players the lobby already has (a match
    // script's), never handed to a joining client.
    explicit VoiceRelay(int firstId = 1, std::vector<int> takenIds = {});

    // A join of the scripted lobby by `member` (any stable key of the connection): gives it its
    // player id, which `answer` sends in the join's answer; then the others hear of it and it of them.
    // Joining again keeps the id.
    int Join(const void* member, Send send, const std::function<void(int id)>& answer);
    // The player id `member` got on joining; 0 when it has not joined.
    int IdOf(const void* member) const;
    // The connection went: the others hear that the player left.
    void Leave(const void* member);
    // A client's voice message payload (u16 count and bytes), relayed to every other member.
    void Relay(const void* member, const std::vector<std::uint8_t>& payload, transport::SendOption option);
    // Scripted player 2's tone to every member, one frame every 20 ms through `post`. With `flood`,
    // scripted player 3 sends at ten times the frame rate meanwhile.
    void SayTone(const Post& post, bool flood = false);

    // The voice packets of the tone, as the package writes them.
    const std::vector<std::vector<std::uint8_t>>& tonePackets() const { return tone_; }
    // A server voice message (tag 11) carrying `bytes` as they are.
    static ByteBuilder VoiceMessage(const std::vector<std::uint8_t>& bytes);

private:
    struct Member {
        const void* key = nullptr;
        int id = 0;
        Send send;
    };
    std::vector<Member> Others(const void* member) const;

    mutable std::mutex mutex_;
    std::vector<Member> members_;
    std::vector<int> takenIds_;
    int nextId_ = 1;
    std::vector<std::vector<std::uint8_t>> tone_;
    std::vector<std::vector<std::uint8_t>> flood_;
};

} // namespace test_support
