#pragma once

#include "voice/format.h"

#include <cstdint>
#include <span>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace voice {

// Opus at 48 kHz mono, 20 ms frames, tuned for speech, with in-band forward error correction so a
// lost frame can be rebuilt from the one after it.
class Encoder {
public:
    static constexpr std::size_t kMaxFrameBytes = 1275; // the most one Opus frame can take
    static constexpr int kBitrate = 24000;
    static constexpr int kExpectedLossPercent = 10; // how much redundancy the encoder carries

    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // One frame's Opus bytes; empty when the encoder fails (logged).
    std::vector<std::uint8_t> Encode(const Frame& frame);

private:
    OpusEncoder* encoder_ = nullptr;
};

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes one 20 ms Opus frame; false (out untouched) when the bytes are not one.
    bool Decode(std::span<const std::uint8_t> bytes, Frame& out);
    // Rebuilds the frame before `next` from the redundancy `next` carries; when `next` has none the
    // decoder conceals instead. False when `next` is not a 20 ms frame.
    bool DecodeFec(std::span<const std::uint8_t> next, Frame& out);
    // Fills a lost frame by the decoder's own concealment.
    void Conceal(Frame& out);
    // Whether `bytes` is a well-formed Opus packet of exactly 20 ms at 48 kHz.
    static bool IsFrame(std::span<const std::uint8_t> bytes);

private:
    bool DecodeInto(std::span<const std::uint8_t> bytes, Frame& out, bool fec);

    OpusDecoder* decoder_ = nullptr;
};

} // namespace voice
