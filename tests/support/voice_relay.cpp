/*
 * Keeps a list of lobby members under a mutex and passes messages between them. Join adds an entry
 * and introduces the newcomer and the others to each other, Leave removes it and tells the rest,
 * and Relay and SayTone send voice to the list as it stands at that moment. Sends work on copies
 * of the list taken under the lock, so the callbacks run with the mutex free. The scripted voices
 * are encoded once, on construction.
 */
#include "tests/support/voice_relay.h"

#include "voice/codec.h"
#include "voice/format.h"
#include "voice/packet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace test_support {
namespace {

constexpr std::uint8_t kPlayerJoined = 6;
constexpr std::uint8_t kPlayerLeft = 7;
constexpr std::uint8_t kVoicePacket = 11;

ByteBuilder PlayerJoinedMessage(int id) {
    return ByteBuilder().Message(kPlayerJoined, ByteBuilder()
                                                    .Packed(id)
                                                    .Str("Voice Player " + std::to_string(id))
                                                    .NoSkins()
                                                    .Movement(0, 0, static_cast<float>(id), 0, 0, 0, false)
                                                    .Bool(false));
}

// The scripted lobby's first member gets id 1; 2 and 3 are the scripted players, and `taken` holds
// those of a match script.
int NextId(int id, const std::vector<int>& taken = {}) {
    // From 1 the scripted 2 and 3 are stepped over, giving 4; with 4 and 5 taken the result is 6.
    int next = id + 1;
    while (next == VoiceRelay::kSpeakerId || next == VoiceRelay::kFlooderId ||
           std::find(taken.begin(), taken.end(), next) != taken.end()) {
        ++next;
    }
    return next;
}

// `frames` frames of a sine at `hz` from `sender`, addressed to every id a lobby hands out.
std::vector<std::vector<std::uint8_t>> TonePackets(int sender, double hz, int frames, int maxListeners) {
    voice::Encoder encoder;
    voice::Packet packet;
    packet.sender = std::to_string(sender);
    // Without a taken list this names 1 and then 4 to 32, thirty ids, so a match script's players
    // are among the recipients too.
    for (int id = 1; id <= maxListeners; id = NextId(id)) {
        packet.recipients.push_back(std::to_string(id));
    }
    std::vector<std::vector<std::uint8_t>> out;
    voice::Frame frame;
    // Counts samples across all frames, not within one, so the sine runs on without a jump at
    // frame borders.
    std::size_t at = 0;
    for (int i = 0; i < frames; ++i) {
        for (float& sample : frame) {
            sample = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                        static_cast<double>(at++) / voice::kSampleRate));
        }
        packet.sequence = static_cast<std::uint16_t>(i);
        packet.frame = encoder.Encode(frame);
        out.push_back(voice::WritePacket(packet));
    }
    return out;
}

} // namespace

// The first id is handed out as given; the taken list is consulted for the ids after it.
VoiceRelay::VoiceRelay(int firstId, std::vector<int> takenIds)
    : takenIds_(std::move(takenIds)), nextId_(firstId),
      tone_(TonePackets(kSpeakerId, kToneHz, kToneFrames, kMaxListeners)),
      flood_(TonePackets(kFlooderId, 300.0, kToneFrames * 10, kMaxListeners)) {}

// Writes the byte count in front of the packet. Relay does without this helper because a client's
// payload already begins with its count.
ByteBuilder VoiceRelay::VoiceMessage(const std::vector<std::uint8_t>& bytes) {
    return ByteBuilder().Message(kVoicePacket,
                                 ByteBuilder().U16(static_cast<std::uint16_t>(bytes.size())).Raw(bytes));
}

int VoiceRelay::Join(const void* member, Send send, const std::function<void(int id)>& answer) {
    std::vector<Member> others;
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(members_.begin(), members_.end(),
                               [member](const Member& m) { return m.key == member; });
        if (it != members_.end()) {
            id = it->id; // joined again: the same player
        }
    }
    // The answer is called with the lock released: the mutex is not recursive, so a callback that
    // asked IdOf would otherwise deadlock. A repeated join ends here, with no second PlayerJoined
    // to anyone.
    if (id != 0) {
        answer(id);
        return id;
    }
    {
        std::lock_guard lock(mutex_);
        id = nextId_;
        nextId_ = NextId(nextId_, takenIds_);
        // Copied before the newcomer is added, so it is not introduced to itself.
        others = members_;
        members_.push_back({member, id, send});
    }
    // The answer goes out ahead of this call's PlayerJoined messages, so the newcomer is told its
    // own id before it is told of the others.
    answer(id);
    for (const Member& other : others) {
        other.send(PlayerJoinedMessage(id).Bytes(), transport::SendOption::Reliable);
    }
    for (const Member& other : others) {
        send(PlayerJoinedMessage(other.id).Bytes(), transport::SendOption::Reliable);
    }
    return id;
}

int VoiceRelay::IdOf(const void* member) const {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(members_.begin(), members_.end(), [member](const Member& m) { return m.key == member; });
    return it != members_.end() ? it->id : 0;
}

void VoiceRelay::Leave(const void* member) {
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(members_.begin(), members_.end(),
                               [member](const Member& m) { return m.key == member; });
        if (it == members_.end()) {
            return;
        }
        // Read before the erase, which invalidates the iterator. A key that never joined has
        // already returned, so leaving twice announces the player once.
        id = it->id;
        members_.erase(it);
    }
    for (const Member& other : Others(member)) {
        other.send(ByteBuilder().Message(kPlayerLeft, ByteBuilder().Packed(id).Bool(true)).Bytes(),
                   transport::SendOption::Reliable);
    }
}

// Returns copies, so a member that leaves right after can still be sent the message in hand. A
// null key matches no connection and therefore yields the whole lobby.
std::vector<VoiceRelay::Member> VoiceRelay::Others(const void* member) const {
    std::lock_guard lock(mutex_);
    std::vector<Member> out;
    for (const Member& m : members_) {
        if (m.key != member) {
            out.push_back(m);
        }
    }
    return out;
}

void VoiceRelay::Relay(const void* member, const std::vector<std::uint8_t>& payload,
                       transport::SendOption option) {
    {
        std::lock_guard lock(mutex_);
        // Needed because Others would return every member for an unknown key.
        const bool joined = std::any_of(members_.begin(), members_.end(),
                                        [member](const Member& m) { return m.key == member; });
        if (!joined) {
            return; // voice from outside the lobby goes nowhere
        }
    }
    const std::vector<std::uint8_t> message =
        ByteBuilder().Message(kVoicePacket, ByteBuilder().Raw(payload)).Bytes();
    for (const Member& other : Others(member)) {
        other.send(message, option);
    }
}

void VoiceRelay::SayTone(const Post& post, bool flood) {
    auto play = [this, &post](const std::vector<std::vector<std::uint8_t>>& packets, int intervalMs) {
        int delay = 0;
        for (const auto& packet : packets) {
            std::vector<std::uint8_t> message = VoiceMessage(packet).Bytes();
            // The members are looked up when the packet is due, not when it is queued, so a client
            // joining halfway hears the rest of the tone. The work holds a pointer to this relay,
            // which must outlive everything posted.
            post(delay, [this, message] {
                for (const Member& member : Others(nullptr)) {
                    member.send(message, transport::SendOption::None);
                }
            });
            delay += intervalMs;
        }
    };
    play(tone_, voice::kFrameMs);
    if (flood) {
        // Ten times the packets at a tenth of the spacing: 500 packets 2 ms apart fill the same
        // second as the tone's 50 at 20 ms.
        play(flood_, voice::kFrameMs / 10);
    }
}

} // namespace test_support
