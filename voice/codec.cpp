/*
 * Wraps the Opus encoder and decoder for single mono frames of fixed length. Both library objects
 * carry state from frame to frame, so each voice stream needs its own decoder, fed in playing
 * order. For a lost frame the caller uses DecodeFec with the following packet, or Conceal, before
 * decoding that following packet normally.
 */
#include "voice/codec.h"

#include "engine/base/log.h"

#include <opus.h>

#include <stdexcept>
#include <string>

namespace voice {

Encoder::Encoder() {
    int error = OPUS_OK;
    encoder_ = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (encoder_ == nullptr || error != OPUS_OK) {
        // Throwing here means the destructor does not run, so it only ever sees an encoder that
        // was created.
        throw std::runtime_error(std::string("Opus encoder: ") + opus_strerror(error));
    }
    // 24000 bits per second come to about 60 bytes for a 20 ms frame, far below kMaxFrameBytes.
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(kBitrate));
    opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(1));
    // Opus adds the redundancy for error correction only when it expects some loss, so this
    // setting belongs with the one above.
    opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(kExpectedLossPercent));
    opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
}

Encoder::~Encoder() {
    opus_encoder_destroy(encoder_);
}

std::vector<std::uint8_t> Encoder::Encode(const Frame& frame) {
    std::vector<std::uint8_t> out(kMaxFrameBytes);
    const opus_int32 n = opus_encode_float(encoder_, frame.data(), static_cast<int>(kFrameSamples),
                                           out.data(), static_cast<opus_int32>(out.size()));
    if (n < 0) {
        engine::Log::Error(std::string("Voice frame could not be encoded: ") + opus_strerror(n));
        return {};
    }
    // The buffer was sized for the largest frame; only the bytes written are kept.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Decoder::Decoder() {
    int error = OPUS_OK;
    decoder_ = opus_decoder_create(kSampleRate, 1, &error);
    if (decoder_ == nullptr || error != OPUS_OK) {
        throw std::runtime_error(std::string("Opus decoder: ") + opus_strerror(error));
    }
}

Decoder::~Decoder() {
    opus_decoder_destroy(decoder_);
}

bool Decoder::IsFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > Encoder::kMaxFrameBytes) {
        return false;
    }
    // A malformed packet gives a negative error code, which fails the comparison as a wrong
    // duration does.
    const int samples =
        opus_packet_get_nb_samples(bytes.data(), static_cast<opus_int32>(bytes.size()), kSampleRate);
    return samples == static_cast<int>(kFrameSamples);
}

bool Decoder::Decode(std::span<const std::uint8_t> bytes, Frame& out) {
    return DecodeInto(bytes, out, false);
}

bool Decoder::DecodeFec(std::span<const std::uint8_t> next, Frame& out) {
    return DecodeInto(next, out, true);
}

bool Decoder::DecodeInto(std::span<const std::uint8_t> bytes, Frame& out, bool fec) {
    if (!IsFrame(bytes)) {
        return false;
    }
    // Decoding into a local frame leaves the caller's frame untouched on failure.
    Frame decoded;
    const int n = opus_decode_float(decoder_, bytes.data(), static_cast<opus_int32>(bytes.size()),
                                    decoded.data(), static_cast<int>(kFrameSamples), fec ? 1 : 0);
    if (n != static_cast<int>(kFrameSamples)) {
        return false;
    }
    out = decoded;
    return true;
}

void Decoder::Conceal(Frame& out) {
    // A null packet tells Opus that the frame was lost, and it extrapolates from what it decoded
    // before; if that fails the frame becomes silence.
    const int n = opus_decode_float(decoder_, nullptr, 0, out.data(), static_cast<int>(kFrameSamples), 0);
    if (n != static_cast<int>(kFrameSamples)) {
        out.fill(0.0f);
    }
}

} // namespace voice
