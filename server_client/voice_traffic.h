#pragma once

#include "core/game_services.h"
#include "engine/base/event.h"
#include "engine/world/singleton.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "voice/comms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace server_client {

// A run of voice bytes as the voice package produced or expects them.
using VoiceSegment = std::span<const std::uint8_t>;

// The voice message of the game protocol, both directions: a u16 little-endian byte count, then the
// package's bytes.
class VoicePacketWriter {
public:
    // Raises ArgumentError "Attempted to send oversize packet (n bytes)" for 65536 bytes or more.
    static void Write(transport::MessageWriter& writer, VoiceSegment segment);
    // Copies the message's bytes into `buffer` from index 0. Raises InvalidDataError "Output buffer is
    // too small" when the count exceeds the buffer, and the reader's overrun error when it exceeds
    // what the message still holds.
    static std::span<std::uint8_t> Read(transport::MessageReader& reader, std::span<std::uint8_t> buffer);
};

// The voice package's identity of a peer: a player id.
struct OrvaneVoicePeer {
    int playerId = 0;

    friend bool operator==(const OrvaneVoicePeer&, const OrvaneVoicePeer&) = default;
    std::string ToString() const { return "Player ID:" + std::to_string(playerId); }
};

// A receive buffer for one voice message; taken on the receive thread, given back on the main thread.
using VoiceBuffer = std::array<std::uint8_t, 4096>;

class OrvaneCommsNetwork;

// The voice client of this game: its packets travel in the game connection's voice messages.
class OrvaneVoiceClient {
public:
    static constexpr std::size_t kBufferSize = std::tuple_size_v<VoiceBuffer>;
    static constexpr std::size_t kMaxPooledBuffers = 3;

    explicit OrvaneVoiceClient(OrvaneCommsNetwork& network);
    ~OrvaneVoiceClient();
    OrvaneVoiceClient(const OrvaneVoiceClient&) = delete;
    OrvaneVoiceClient& operator=(const OrvaneVoiceClient&) = delete;

    void Connect();
    void Disconnect();
    // Data arrives through the network's callback: nothing to read here.
    void ReadMessages() {}
    void SendReliable(VoiceSegment segment);
    void SendUnreliable(VoiceSegment segment);
    void OnVoiceData(std::optional<VoiceSegment> segment);
    bool connected() const { return subscription_ != 0; }

    // The receive buffers, shared by every client of the process (any thread).
    static std::unique_ptr<VoiceBuffer> TakeBuffer();
    static void ReturnBuffer(std::unique_ptr<VoiceBuffer> buffer);
    static std::size_t PooledBufferCount();

private:
    void Send(VoiceSegment segment, transport::SendOption option);

    OrvaneCommsNetwork& commsNetwork_;
    engine::ListenerId subscription_ = 0;
};

// The voice server side, which a client never is: every operation raises a not-supported error.
class OrvaneVoiceServerStub {
public:
    OrvaneVoiceServerStub();
    [[noreturn]] void SendReliable(const OrvaneVoicePeer& peer, VoiceSegment segment);
    [[noreturn]] void SendUnreliable(const OrvaneVoicePeer& peer, VoiceSegment segment);
    [[noreturn]] void Update();
};

// The voice package's network on this game's connection, on the persistent global object. It owns
// the package's central object and runs the voice client while the player is in a game; voice that
// arrives outside a game reaches it and is dropped. Registers core::ICommsNetwork.
class OrvaneCommsNetwork : public engine::Singleton<OrvaneCommsNetwork>, public core::ICommsNetwork {
public:
    // What the voice client subscribes to (main thread).
    engine::Event<std::optional<VoiceSegment>> voiceDataReceived;
    bool joinedGame = false;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    void OnJoinedGame();
    void OnLeftGame() override;

    voice::Comms* comms() { return comms_.get(); }
    OrvaneVoiceClient* client() { return client_.get(); }

    // Where the voice messages go; the game connection's sender by default (tests replace it).
    std::function<void(transport::MessageWriter&)> send;

private:
    void StartClient();
    void StopClient();
    void UpdateMicrophone();

    std::unique_ptr<voice::Comms> comms_;
    std::unique_ptr<OrvaneVoiceClient> client_;
    bool microphoneRefused_ = false;
    std::unique_ptr<core::ScopedGameService<core::ICommsNetwork>> registration_;
};

} // namespace server_client

template <> struct std::hash<server_client::OrvaneVoicePeer> {
    std::size_t operator()(const server_client::OrvaneVoicePeer& peer) const noexcept {
        return std::hash<int>{}(peer.playerId);
    }
};
