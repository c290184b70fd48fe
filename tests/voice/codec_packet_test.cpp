/*
 * Checks the two layers a voice frame passes on its way to the network: the Opus encoder and
 * decoder, and the packet format that wraps the encoded bytes with a sender, a sequence number and
 * recipients. The codec half runs a tone through both ends and then offers frames the decoder must
 * refuse. The packet half pins the exact byte layout, reads it back, and feeds damaged bytes to
 * the reader and unwritable values to the writer.
 */
#include "voice/codec.h"
#include "voice/packet.h"

#include "tone.h"

#include <opus.h>

#include <gtest/gtest.h>

namespace {

using voice::Decoder;
using voice::Encoder;
using voice::Frame;
using voice::Packet;
using voice::PacketError;

TEST(Codec, ToneSurvivesTheRoundTrip) {
    const std::vector<float> tone = voice_test::Tone(1.0);
    Encoder encoder;
    Decoder decoder;
    std::vector<float> decoded;
    for (std::size_t i = 0; i < tone.size() / voice::kFrameSamples; ++i) {
        const std::vector<std::uint8_t> bytes = encoder.Encode(voice_test::FrameAt(tone, i));
        ASSERT_FALSE(bytes.empty());
        // 200 bytes per 20 ms frame is 80 kbit/s, while the raw frame of 960 floats takes 3840
        // bytes.
        EXPECT_LE(bytes.size(), 200u) << "speech bit rate, not a raw frame";
        ASSERT_TRUE(Decoder::IsFrame(bytes));
        Frame out;
        ASSERT_TRUE(decoder.Decode(bytes, out));
        decoded.insert(decoded.end(), out.begin(), out.end());
    }
    // The codec delays by a few milliseconds; past its start the tone is close to the input.
    const std::vector<float> steady(decoded.begin() + 4800, decoded.end());
    // The last argument, 5760, is the 4800 samples cut from the start plus one frame of 960 for
    // the codec's delay.
    EXPECT_GT(voice_test::BestCorrelation(tone, steady, 4800 + 960), 0.9);
}

// Frames of another length than 20 ms, or bytes that are not Opus, are refused before decoding.
TEST(Codec, OnlyTwentyMillisecondFramesDecode) {
    auto encodeWith = [](int samples) {
        int error = 0;
        OpusEncoder* e = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
        // 40 ms is 1920 samples, as many as the longest frame asked for below, so the encoder does
        // not read past the end.
        std::vector<float> pcm = voice_test::Tone(0.04);
        std::vector<std::uint8_t> out(1275);
        const int n = opus_encode_float(e, pcm.data(), samples, out.data(), 1275);
        opus_encoder_destroy(e);
        // Opus reports failure as a negative count, which the cast would turn into a huge size; it
        // becomes an empty vector instead.
        out.resize(static_cast<std::size_t>(std::max(n, 0)));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"20 ms", encodeWith(960), true},
        {"10 ms", encodeWith(480), false},
        {"40 ms", encodeWith(1920), false},
        {"empty", {}, false},
        {"a code 3 header with no frame count", {0x03}, false},
        {"too long for one frame", std::vector<std::uint8_t>(1276, 0x08), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder;
        Frame out;
        out.fill(0.5f);
        EXPECT_EQ(Decoder::IsFrame(c.bytes), c.decodes);
        EXPECT_EQ(decoder.Decode(c.bytes, out), c.decodes);
        if (!c.decodes) {
            EXPECT_EQ(out[0], 0.5f) << "a refused frame leaves the output alone";
        }
    }
}

TEST(Packet, GoldenBytes) {
    const Packet packet{"ab", 0x1234, {"c", "de"}, {0xF8, 0x01, 0x02}};
    // Version 1, then the sender with its length in front, the sequence low byte first (0x1234 as
    // 34 12), the recipient count and each recipient with its length. The frame has no length of
    // its own and runs to the end of the packet.
    const std::vector<std::uint8_t> golden = {0x01, 0x02, 'a', 'b', 0x34, 0x12, 0x02, 0x01,
                                              'c',  0x02, 'd', 'e', 0xF8, 0x01, 0x02};
    EXPECT_EQ(voice::WritePacket(packet), golden);
    // Starts as a failure so that the None checked below must have been written by the reader.
    PacketError error = PacketError::Short;
    const auto read = voice::ReadPacket(golden, &error);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, packet);
    EXPECT_EQ(error, PacketError::None);
    EXPECT_TRUE(read->Names("de"));
    EXPECT_FALSE(read->Names("d"));
    // No recipients at all is a valid packet (nobody plays it).
    const Packet nobody{"ab", 0xFFFF, {}, {0x08}};
    EXPECT_EQ(voice::ReadPacket(voice::WritePacket(nobody)), nobody);
}

TEST(Packet, MalformedIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PacketError error;
    };
    const std::vector<Case> cases = {
        {"empty", {}, PacketError::Short},
        {"unknown version", {0x02, 0x01, 'a', 0x00, 0x00, 0x00, 0x08}, PacketError::Version},
        {"no sender length", {0x01}, PacketError::Short},
        {"empty sender", {0x01, 0x00, 0x00, 0x00, 0x00, 0x08}, PacketError::Name},
        {"sender past the end", {0x01, 0x05, 'a', 'b'}, PacketError::Name},
        {"sequence cut short", {0x01, 0x01, 'a', 0x00}, PacketError::Short},
        {"no recipient count", {0x01, 0x01, 'a', 0x00, 0x00}, PacketError::Short},
        {"recipient count past the end",
         {0x01, 0x01, 'a', 0x00, 0x00, 0x03, 0x01, 'b', 0x08},
         PacketError::Recipients},
        {"recipient name past the end",
         {0x01, 0x01, 'a', 0x00, 0x00, 0x01, 0x09, 'b'},
         PacketError::Recipients},
        {"no frame", {0x01, 0x01, 'a', 0x00, 0x00, 0x01, 0x01, 'b'}, PacketError::Frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketError error = PacketError::None;
        EXPECT_FALSE(voice::ReadPacket(c.bytes, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
    // What cannot be read back is not written.
    EXPECT_TRUE(voice::WritePacket({"", 0, {"b"}, {0x08}}).empty());
    // Names and the recipient list are counted in a single byte, so 255 is the limit and 256 here
    // is one too many.
    EXPECT_TRUE(voice::WritePacket({std::string(256, 'a'), 0, {"b"}, {0x08}}).empty());
    EXPECT_TRUE(voice::WritePacket({"a", 0, {""}, {0x08}}).empty());
    EXPECT_TRUE(voice::WritePacket({"a", 0, {"b"}, {}}).empty());
    EXPECT_TRUE(voice::WritePacket({"a", 0, std::vector<std::string>(256, "b"), {0x08}}).empty());
}

} // namespace
