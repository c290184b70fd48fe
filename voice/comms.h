#pragma once

#include "engine/base/math.h"
#include "engine/platform/backend.h"
#include "voice/activity_detector.h"
#include "voice/capture.h"
#include "voice/codec.h"
#include "voice/jitter_buffer.h"
#include "voice/packet.h"
#include "voice/speaking.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voice {

// One remote player who may be heard: its frames, its playback stream and whether it speaks.
class RemotePlayer {
public:
    explicit RemotePlayer(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    bool speaking() const { return speaking_.speaking(); }
    // Where its voice is heard from; none plays it flat.
    void SetPosition(std::optional<engine::Vector3> position) { position_ = position; }
    const std::optional<engine::Vector3>& position() const { return position_; }
    const JitterBuffer& buffer() const { return buffer_; }
    engine::VoiceId stream() const { return stream_; }

private:
    friend class Comms;
    std::string name_;
    JitterBuffer buffer_;
    SpeakingFlag speaking_;
    std::optional<engine::Vector3> position_;
    std::optional<engine::Vector3> positionSent_;
    engine::VoiceId stream_ = 0;
    bool streamPositioned_ = false; // the stream was started positioned (a flat one cannot move)
    double tokens_ = 0.0;           // frames it may still send beyond its rate (refilled over time)
    double lastComplaint_ = -1e9;   // when its bad input was last logged
};

// The voice chat of this client, on the main thread: the local microphone's frames are cut, checked
// for voice, encoded and handed to the sender addressed to the current recipients; packets received
// from remote players are checked, buffered per speaker, decoded and streamed to the audio output
// through the mixer group "VoiceChat".
class Comms {
public:
    using Sender = std::function<void(std::vector<std::uint8_t> packet)>;
    static constexpr double kComplaintSeconds = 1.0;
    // Frames a player may send beyond the frame rate before the excess is dropped.
    static constexpr double kBurstFrames = 10.0;
    static constexpr const char* kMixerGroup = "VoiceChat";

    // `output` may be null: nothing is played (the speaking flags still follow the frames).
    explicit Comms(engine::AudioOutput* output = nullptr);
    ~Comms();
    Comms(const Comms&) = delete;
    Comms& operator=(const Comms&) = delete;

    // Muted: nothing is sent (the microphone's samples are still drained and dropped).
    void SetMuted(bool muted) { muted_ = muted; }
    bool muted() const { return muted_; }
    void SetLocalPlayerName(std::string name) { localName_ = std::move(name); }
    const std::string& localPlayerName() const { return localName_; }

    // Called when the local voice activation turns on and off.
    std::function<void()> onVoiceActivationStart;
    std::function<void()> onVoiceActivationStop;
    bool voiceActive() const { return detector_.active(); }

    // Where the encoded packets go and whom the next frames are for; no recipients: nothing is sent.
    void SetSender(Sender sender) { sender_ = std::move(sender); }
    void SetRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }

    // Remote players by name. Adding an existing name returns it unchanged.
    RemotePlayer& AddPlayer(const std::string& name);
    void RemovePlayer(std::string_view name);
    RemotePlayer* FindPlayer(std::string_view name);
    bool IsSpeaking(std::string_view name) const;
    std::size_t playerCount() const { return players_.size(); }

    // Starts capturing from `microphone`; false (one warning) when it will not open: the client then
    // only hears. Closing stops capture and forgets what was captured.
    bool OpenMicrophone(engine::Microphone* microphone);
    void CloseMicrophone();
    bool microphoneOpen() const { return microphone_ != nullptr; }

    // A packet as the game server relayed it. What is malformed, from a player not in the game, from
    // ourselves, not addressed to us or beyond a sender's rate is dropped, with a log line at most
    // once a second per sender.
    void Receive(std::span<const std::uint8_t> bytes);

    // One main-thread frame: sends what the microphone captured and plays what arrived.
    void Update(double deltaSeconds);

    // For tests: the capture ring the microphone writes to.
    CaptureRing& captureRing() { return ring_; }

private:
    void SendCaptured();
    void Play(RemotePlayer& player, int frames, float groupVolume);
    void Complain(double& last, std::string_view text);
    static float GroupVolume();

    engine::AudioOutput* output_;
    bool muted_ = false;
    std::string localName_;
    Sender sender_;
    std::vector<std::string> recipients_;
    std::map<std::string, std::unique_ptr<RemotePlayer>, std::less<>> players_;

    CaptureRing ring_;
    FrameCutter cutter_{ring_};
    ActivityDetector detector_;
    std::unique_ptr<Encoder> encoder_;
    engine::Microphone* microphone_ = nullptr;
    std::uint16_t sequence_ = 0;

    double now_ = 0.0;
    double playClock_ = 0.0; // time owed to playback, in seconds not yet played
    float groupVolumeSent_ = -1.0f;
    double lastUnknownComplaint_ = -1e9; // malformed packets and senders not in the game share one
};

} // namespace voice
