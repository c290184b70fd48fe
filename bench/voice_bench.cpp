// One client's voice work for a full lobby of 16, on one thread: its own second of microphone cut into
// 50 frames and encoded, and 15 remote speakers' packets read, buffered, decoded and mixed. Against
// real time, and against bare libopus encoding and decoding of the same frames.
//   voice_bench [--rounds N]
#include "bench/side_by_side.h"
#include "engine/base/log.h"
#include "engine/platform/backend.h"
#include "voice/codec.h"
#include "voice/comms.h"
#include "voice/packet.h"

#include <opus/opus.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSpeakers = 16;
constexpr int kFrames = 50; // one second

using Bytes = std::vector<std::uint8_t>;

voice::Frame Speech(int speaker, int frame) {
    voice::Frame out{};
    const double hz = 180.0 + 23.0 * speaker;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(frame * voice::kFrameSamples + i) / voice::kSampleRate;
        out[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * hz * t) *
                                    (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t)));
    }
    return out;
}

// A device that mixes every streamed voice into one buffer, as a sound card's callback would.
class MixingOutput : public engine::AudioOutput {
public:
    engine::VoiceId Play(const engine::VoiceRequest&) override { return 0; }
    void Stop(engine::VoiceId) override {}
    void SetVolume(engine::VoiceId, float, float) override {}
    void SetPosition(engine::VoiceId, engine::Vector3) override {}
    void SetListener(const std::optional<engine::ListenerPose>&) override {}
    void Update(int, double) override {}
    engine::VoiceId PlayStream(const engine::VoiceRequest&) override { return ++next_; }
    std::size_t PushStream(engine::VoiceId, const float* samples, std::size_t count) override {
        for (std::size_t i = 0; i < count && i < mix.size(); ++i) {
            mix[i] += samples[i];
        }
        return count;
    }
    voice::Frame mix{};

private:
    engine::VoiceId next_ = 0;
};

struct Inputs {
    std::vector<voice::Frame> microphone;       // the local player's frames
    std::vector<std::vector<Bytes>> opusFrames; // per remote speaker, its encoded frames
    std::vector<std::vector<Bytes>> packets;    // per remote speaker, its packets to the local player
};

Inputs MakeInputs() {
    Inputs in;
    for (int f = 0; f < kFrames; ++f) {
        in.microphone.push_back(Speech(0, f));
    }
    for (int s = 1; s < kSpeakers; ++s) {
        voice::Encoder encoder;
        std::vector<Bytes> frames;
        std::vector<Bytes> packets;
        for (int f = 0; f < kFrames; ++f) {
            voice::Packet packet;
            packet.sender = std::to_string(s + 1);
            packet.sequence = static_cast<std::uint16_t>(f);
            packet.recipients = {"1"};
            packet.frame = encoder.Encode(Speech(s, f));
            frames.push_back(packet.frame);
            packets.push_back(voice::WritePacket(packet));
        }
        in.opusFrames.push_back(std::move(frames));
        in.packets.push_back(std::move(packets));
    }
    return in;
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Our path: the voice package's central object with its microphone ring, detector, encoder, packets,
// jitter buffers, decoders and streams.
double Ours(const Inputs& in) {
    MixingOutput output;
    voice::Comms comms(&output);
    comms.SetLocalPlayerName("1");
    std::vector<std::string> everyone;
    for (int s = 1; s < kSpeakers; ++s) {
        everyone.push_back(std::to_string(s + 1));
        comms.AddPlayer(everyone.back());
    }
    comms.SetRecipients(everyone);
    std::size_t sentBytes = 0;
    comms.SetSender([&sentBytes](Bytes packet) { sentBytes += packet.size(); });
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        comms.captureRing().Write(in.microphone[f].data(), in.microphone[f].size());
        for (const auto& speaker : in.packets) {
            comms.Receive(speaker[f]);
        }
        comms.Update(voice::kFrameSeconds);
    }
    // The frames the jitter buffers still hold play out too, as the plain side decodes every one.
    for (std::size_t f = 0; f < voice::JitterBuffer::kTargetFrames; ++f) {
        comms.Update(voice::kFrameSeconds);
    }
    const double ms = Ms(start);
    bench::Keep(sentBytes);
    bench::Keep(output.mix[0]);
    return ms;
}

// Bare libopus: one encoder for the microphone's frames, one decoder per speaker, the sum mixed.
double Plain(const Inputs& in) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(voice::kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(voice::Encoder::kBitrate));
    opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(voice::Encoder::kExpectedLossPercent));
    std::vector<OpusDecoder*> decoders;
    for (int s = 1; s < kSpeakers; ++s) {
        decoders.push_back(opus_decoder_create(voice::kSampleRate, 1, &error));
    }
    std::vector<std::uint8_t> bytes(voice::Encoder::kMaxFrameBytes);
    voice::Frame frame{};
    voice::Frame mix{};
    std::size_t sentBytes = 0;
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        sentBytes +=
            static_cast<std::size_t>(opus_encode_float(encoder, in.microphone[f].data(), voice::kFrameSamples,
                                                       bytes.data(), static_cast<opus_int32>(bytes.size())));
        for (std::size_t s = 0; s < decoders.size(); ++s) {
            const Bytes& packet = in.opusFrames[s][f];
            const int n =
                opus_decode_float(decoders[s], packet.data(), static_cast<opus_int32>(packet.size()),
                                  frame.data(), voice::kFrameSamples, 0);
            for (int i = 0; i < n; ++i) {
                mix[i] += frame[i];
            }
        }
    }
    const double ms = Ms(start);
    bench::Keep(sentBytes);
    bench::Keep(mix[0]);
    opus_encoder_destroy(encoder);
    for (OpusDecoder* decoder : decoders) {
        opus_decoder_destroy(decoder);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsArgument(argc, argv, 15);
    engine::Log::SetConsoleEnabled(false);
    const Inputs in = MakeInputs();
    const bench::SideBySide paired = bench::Alternate(
        rounds, [&] { return Ours(in); }, [&] { return Plain(in); });
    std::printf("voice, 16 speakers, 1 s of 20 ms frames: ours %.2f ms, realtime 1000 ms, ratio %.4f\n",
                paired.ours, paired.ours / 1000.0);
    std::printf("voice path over plain opus, 16 speakers: ours %.2f ms, plain %.2f ms, ratio %.2f\n",
                paired.ours, paired.peer, paired.peer > 0.0 ? paired.ours / paired.peer : 0.0);
    std::fflush(stdout);
    return 0;
}
