/*
 * Runs voice chat for the local player in both directions, driven by Update on the main thread.
 * Outgoing samples go from the microphone callback through the ring, the frame cutter and the
 * voice detector to the encoder, and leave as packets through sender_. Incoming packets are
 * checked in Receive and wait in their sender's jitter buffer until Play pulls them at the pace of
 * the play clock into that player's output stream. A stream id of 0 means that no stream is open.
 */
#include "voice/comms.h"

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"

#include <algorithm>
#include <cmath>

namespace voice {

Comms::Comms(engine::AudioOutput* output) : output_(output), encoder_(std::make_unique<Encoder>()) {}

Comms::~Comms() {
    // No callbacks from here: whoever set them may already be gone.
    if (microphone_ != nullptr) {
        // The capture callback holds this object and writes to its ring, so the device is closed
        // before the members go away.
        microphone_->Close();
    }
    if (output_ != nullptr) {
        for (auto& [name, player] : players_) {
            if (player->stream_ != 0) {
                output_->Stop(player->stream_);
            }
        }
    }
}

RemotePlayer& Comms::AddPlayer(const std::string& name) {
    auto it = players_.find(name);
    if (it == players_.end()) {
        it = players_.emplace(name, std::make_unique<RemotePlayer>(name)).first;
        // A new player starts with a full allowance, so a first burst of packets is accepted.
        // Adding a known name returns the existing player with its state unchanged.
        it->second->tokens_ = kBurstFrames;
    }
    return *it->second;
}

void Comms::RemovePlayer(std::string_view name) {
    auto it = players_.find(name);
    if (it == players_.end()) {
        return;
    }
    if (output_ != nullptr && it->second->stream_ != 0) {
        output_->Stop(it->second->stream_);
    }
    // Pointers and references from FindPlayer and AddPlayer to this player end here. The stream is
    // stopped first, since its id is stored in the player.
    players_.erase(it);
}

RemotePlayer* Comms::FindPlayer(std::string_view name) {
    auto it = players_.find(name);
    return it != players_.end() ? it->second.get() : nullptr;
}

bool Comms::IsSpeaking(std::string_view name) const {
    auto it = players_.find(name);
    return it != players_.end() && it->second->speaking();
}

bool Comms::OpenMicrophone(engine::Microphone* microphone) {
    // With a microphone already open the argument is ignored; switching devices needs
    // CloseMicrophone first.
    if (microphone_ != nullptr) {
        return true;
    }
    if (microphone == nullptr ||
        !microphone->Open([this](const float* samples, std::size_t count) { ring_.Write(samples, count); })) {
        engine::Log::Warning("No microphone could be opened: voice chat only plays what others say");
        return false;
    }
    microphone_ = microphone;
    return true;
}

void Comms::CloseMicrophone() {
    if (microphone_ == nullptr) {
        return;
    }
    // The device closes before the buffers are emptied, so old samples do not lead the next
    // recording.
    microphone_->Close();
    microphone_ = nullptr;
    ring_.Clear();
    cutter_.Reset();
    // Closing in the middle of speech still reports a stop, so each start is paired with one. An
    // inactive detector has no quiet frames counted and needs no reset.
    if (detector_.active()) {
        detector_.Reset();
        if (onVoiceActivationStop) {
            onVoiceActivationStop();
        }
    }
}

void Comms::Complain(double& last, std::string_view text) {
    // Each caller passes the time of its own last warning, so one noisy player does not silence
    // the warnings about another. The time is that of Update, not the wall clock.
    if (now_ - last < kComplaintSeconds) {
        return;
    }
    last = now_;
    engine::Log::Warning(std::string("Voice packet dropped: ") + std::string(text));
}

void Comms::Receive(std::span<const std::uint8_t> bytes) {
    PacketError error = PacketError::None;
    std::optional<Packet> packet = ReadPacket(bytes, &error);
    if (!packet) {
        Complain(lastUnknownComplaint_, PacketErrorText(error));
        return;
    }
    if (packet->sender == localName_) {
        Complain(lastUnknownComplaint_, "it names this player as its sender");
        return;
    }
    auto it = players_.find(packet->sender);
    if (it == players_.end()) {
        Complain(lastUnknownComplaint_, "its sender is not in the game");
        return;
    }
    RemotePlayer& player = *it->second;
    if (localName_.empty() || !packet->Names(localName_)) {
        return; // meant for others: the server relays every voice packet to the whole game
    }
    // Each frame costs one token and Update refills one per frame duration, so a sender can keep
    // up real-time speech plus a limited burst. Packets meant for others cost nothing, as they
    // returned above.
    if (player.tokens_ < 1.0) {
        Complain(player.lastComplaint_, "\"" + player.name_ + "\" sends faster than it can speak");
        return;
    }
    // The token is spent before the frame is checked, so invalid frames count against the sender
    // too.
    player.tokens_ -= 1.0;
    const std::uint16_t sequence = packet->sequence;
    if (player.buffer_.Add(sequence, std::move(packet->frame)) == JitterBuffer::Added::Invalid) {
        Complain(player.lastComplaint_, "\"" + player.name_ + "\" sent a frame that is not 20 ms of Opus");
    }
}

float Comms::GroupVolume() {
    if (engine::AudioSystem* audio = engine::AudioSystem::Current()) {
        if (engine::AudioMixerGroup* group = audio->mixer().FindGroup(kMixerGroup)) {
            return group->Gain();
        }
    }
    return 1.0f;
}

void Comms::SendCaptured() {
    Frame frame;
    while (cutter_.Next(frame)) {
        const bool wasActive = detector_.active();
        // The detector sees each frame even when muted or without recipients, so the activation
        // callbacks still follow the voice.
        const bool active = detector_.Process(frame);
        if (active != wasActive) {
            const auto& callback = active ? onVoiceActivationStart : onVoiceActivationStop;
            if (callback) {
                callback();
            }
        }
        if (!active || muted_ || recipients_.empty() || !sender_ || localName_.empty()) {
            continue;
        }
        Packet packet;
        packet.sender = localName_;
        packet.sequence = sequence_;
        packet.recipients = recipients_;
        packet.frame = encoder_->Encode(frame);
        std::vector<std::uint8_t> bytes = WritePacket(packet);
        if (bytes.empty()) {
            continue;
        }
        // The number advances only for packets handed to the sender; silence, muting or a packet
        // that could not be written leaves no gap that a receiver would take for loss.
        ++sequence_;
        sender_(std::move(bytes));
    }
}

void Comms::Play(RemotePlayer& player, int frames, float groupVolume) {
    if (output_ != nullptr && player.stream_ != 0 &&
        player.position_.has_value() != player.streamPositioned_) {
        // An avatar appeared or went: its voice restarts positioned or flat.
        output_->Stop(player.stream_);
        player.stream_ = 0;
    }
    bool played = false;
    Frame frame;
    for (int i = 0; i < frames; ++i) {
        // Frames are pulled even without an output, so the buffer keeps draining and the speaking
        // state stays right.
        if (!player.buffer_.Pull(frame)) {
            continue;
        }
        played = true;
        if (output_ == nullptr) {
            continue;
        }
        // The stream opens with the first frame to play. If no stream could be started the id
        // stays 0 and the next frame tries again.
        if (player.stream_ == 0) {
            engine::VoiceRequest request;
            request.group = kMixerGroup;
            request.groupVolume = groupVolume;
            request.spatialBlend = player.position_ ? 1.0f : 0.0f;
            request.position = player.position_.value_or(engine::Vector3{});
            player.stream_ = output_->PlayStream(request);
            player.streamPositioned_ = player.position_.has_value();
            player.positionSent_ = player.position_;
        }
        if (player.stream_ != 0) {
            output_->PushStream(player.stream_, frame.data(), frame.size());
        }
    }
    if (output_ != nullptr && player.stream_ != 0) {
        if (player.position_ && player.position_ != player.positionSent_) {
            output_->SetPosition(player.stream_, *player.position_);
            player.positionSent_ = player.position_;
        }
    }
    // Time advances by the frames due, not by the raw delta, and one pulled frame is enough to
    // count as played.
    player.speaking_.Update(played, frames * kFrameSeconds);
}

void Comms::Update(double deltaSeconds) {
    // Written as a negation so that NaN is caught along with zero and negative values; a bad delta
    // would spoil both clocks for good.
    if (!(deltaSeconds > 0.0) || !std::isfinite(deltaSeconds)) {
        deltaSeconds = 0.0;
    }
    now_ += deltaSeconds;
    SendCaptured();

    playClock_ += deltaSeconds;
    // Only whole frames are due and the rest is carried over: 0.05 s gives 2 frames of 20 ms and
    // leaves 0.01 s. The small addend lets a quotient such as 2.9999999999 count as 3, and the
    // clamp below stops the remainder from going negative.
    const auto frames = static_cast<int>(std::floor(playClock_ / kFrameSeconds + 1e-9));
    playClock_ = std::max(0.0, playClock_ - frames * kFrameSeconds);
    const float groupVolume = GroupVolume();
    const bool volumeChanged = groupVolume != groupVolumeSent_;
    groupVolumeSent_ = groupVolume;
    for (auto& [name, player] : players_) {
        // After a 20 ms update a player regains one token, never beyond the burst limit, so a long
        // silence does not save up a larger burst.
        player->tokens_ = std::min(kBurstFrames, player->tokens_ + deltaSeconds / kFrameSeconds);
        Play(*player, frames, groupVolume);
        // Open streams are told only of a change; a new stream receives the group volume in its
        // request.
        if (volumeChanged && output_ != nullptr && player->stream_ != 0) {
            output_->SetVolume(player->stream_, 1.0f, groupVolume);
        }
    }
}

} // namespace voice
