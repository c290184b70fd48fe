#include "voice/jitter_buffer.h"

#include "tone.h"

#include <gtest/gtest.h>

namespace {

using voice::Decoder;
using voice::Frame;
using voice::JitterBuffer;
using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> EncodedTone(std::size_t frames) {
    const std::vector<float> tone = voice_test::Tone(static_cast<double>(frames) * voice::kFrameSeconds);
    voice::Encoder encoder;
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < frames; ++i) {
        out.push_back(encoder.Encode(voice_test::FrameAt(tone, i)));
    }
    return out;
}

std::vector<Frame> PullAll(JitterBuffer& buffer) {
    std::vector<Frame> out;
    Frame f;
    while (buffer.Pull(f)) {
        out.push_back(f);
    }
    return out;
}

// Sequence numbers run across the wrap and arrive out of order and twice; what plays is exactly a
// plain decoder's output of the frames in order, and nothing more.
TEST(JitterBuffer, PlaysInOrderAcrossTheWrapAndDropsDuplicates) {
    const std::vector<Bytes> frames = EncodedTone(20);
    const std::uint16_t first = 65530;
    JitterBuffer buffer;
    // Pairs swapped, every fourth frame sent twice.
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        for (std::size_t j : {i + 1, i}) {
            const auto seq = static_cast<std::uint16_t>(first + j);
            EXPECT_EQ(buffer.Add(seq, frames[j]), JitterBuffer::Added::Queued);
            if (j % 4 == 0) {
                EXPECT_EQ(buffer.Add(seq, frames[j]), JitterBuffer::Added::Duplicate);
            }
        }
    }
    const std::vector<Frame> played = PullAll(buffer);
    Decoder reference;
    std::vector<Frame> expected;
    for (const Bytes& b : frames) {
        Frame f;
        ASSERT_TRUE(reference.Decode(b, f));
        expected.push_back(f);
    }
    ASSERT_GE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
    EXPECT_EQ(played.size(), expected.size() + JitterBuffer::kMaxConcealedRun) << "a short tail is concealed";
    EXPECT_EQ(buffer.stats().decoded, 20);
    EXPECT_EQ(buffer.stats().duplicates, 5);
    EXPECT_FALSE(buffer.playing());
}

TEST(JitterBuffer, WaitsForTheTargetAndDropsLateFrames) {
    const std::vector<Bytes> frames = EncodedTone(8);
    JitterBuffer buffer;
    Frame f;
    for (std::size_t i = 0; i + 1 < JitterBuffer::kTargetFrames; ++i) {
        buffer.Add(static_cast<std::uint16_t>(i), frames[i]);
        EXPECT_FALSE(buffer.Pull(f)) << "still filling to the target";
    }
    buffer.Add(JitterBuffer::kTargetFrames - 1, frames[JitterBuffer::kTargetFrames - 1]);
    EXPECT_TRUE(buffer.Pull(f));
    EXPECT_TRUE(buffer.Pull(f));
    EXPECT_EQ(buffer.Add(0, frames[0]), JitterBuffer::Added::Late);
    EXPECT_EQ(buffer.Add(1, frames[1]), JitterBuffer::Added::Late);
    EXPECT_EQ(buffer.stats().late, 2);
    EXPECT_EQ(buffer.Add(5, {0x03}), JitterBuffer::Added::Invalid);
}

// A lost frame whose successor is already here is rebuilt from the successor's redundancy; one with
// nothing after it is concealed. Both match what a plain decoder does with the same calls.
TEST(JitterBuffer, RecoversFromTheNextFrameElseConceals) {
    const std::vector<Bytes> frames = EncodedTone(12);
    JitterBuffer buffer;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i != 5) {
            buffer.Add(static_cast<std::uint16_t>(i), frames[i]);
        }
    }
    const std::vector<Frame> played = PullAll(buffer);
    Decoder reference;
    std::vector<Frame> expected(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(i == 5 ? reference.DecodeFec(frames[6], expected[i])
                           : reference.Decode(frames[i], expected[i]));
    }
    ASSERT_GE(played.size(), frames.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
    EXPECT_EQ(buffer.stats().recovered, 1);

    // Two in a row lost: the first has no successor here and is concealed, the second is rebuilt.
    JitterBuffer gaps;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i != 5 && i != 6) {
            gaps.Add(static_cast<std::uint16_t>(i), frames[i]);
        }
    }
    const std::vector<Frame> gapPlayed = PullAll(gaps);
    Decoder gapReference;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i == 5) {
            gapReference.Conceal(expected[i]);
        } else if (i == 6) {
            gapReference.DecodeFec(frames[7], expected[i]);
        } else {
            gapReference.Decode(frames[i], expected[i]);
        }
    }
    ASSERT_GE(gapPlayed.size(), frames.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), gapPlayed.begin()));
    EXPECT_EQ(gaps.stats().concealed, 1 + JitterBuffer::kMaxConcealedRun);
    EXPECT_EQ(gaps.stats().recovered, 1);
}

// A sender far ahead of playback (a flood) cannot grow the buffer past its bound; the newest stay.
TEST(JitterBuffer, StaysBounded) {
    const std::vector<Bytes> frames = EncodedTone(4);
    JitterBuffer buffer;
    for (std::uint16_t i = 0; i < 100; ++i) {
        buffer.Add(i, frames[i % 4]);
        EXPECT_LE(buffer.buffered(), JitterBuffer::kMaxFrames);
    }
    EXPECT_EQ(buffer.stats().overflowed, 100 - static_cast<int>(JitterBuffer::kMaxFrames));
    const std::vector<Frame> played = PullAll(buffer);
    EXPECT_EQ(buffer.stats().decoded, static_cast<int>(JitterBuffer::kMaxFrames));
    EXPECT_EQ(played.size(), JitterBuffer::kMaxFrames + JitterBuffer::kMaxConcealedRun);
    // The oldest were dropped: an old frame now counts as late.
    EXPECT_EQ(buffer.Add(10, frames[0]), JitterBuffer::Added::Late);
}

// After a pause the next talk spurt buffers to the target again and plays from its own start.
TEST(JitterBuffer, ResumesAfterAPause) {
    const std::vector<Bytes> frames = EncodedTone(10);
    JitterBuffer buffer;
    for (std::uint16_t i = 0; i < 4; ++i) {
        buffer.Add(i, frames[i]);
    }
    PullAll(buffer);
    ASSERT_FALSE(buffer.playing());
    Frame f;
    buffer.Add(4, frames[4]);
    EXPECT_FALSE(buffer.Pull(f));
    buffer.Add(5, frames[5]);
    buffer.Add(6, frames[6]);
    EXPECT_TRUE(buffer.Pull(f));
    EXPECT_EQ(buffer.stats().decoded, 5);
    PullAll(buffer);

    // Half the sequence space later (it spoke to others meanwhile) is a new spurt, not a late one.
    for (std::uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(buffer.Add(static_cast<std::uint16_t>(40000 + i), frames[i]), JitterBuffer::Added::Queued);
    }
    EXPECT_TRUE(buffer.Pull(f));
    EXPECT_EQ(buffer.stats().decoded, 8);
}

} // namespace
