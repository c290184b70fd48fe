#include "transport/message_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace transport {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const MessageWriter& writer) {
    const auto bytes = writer.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

struct WriteCase {
    const char* name;
    std::function<void(MessageWriter&)> write;
    Bytes expected; // after the 1-byte header of an unreliable writer
};

class WriteBytesTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBytesTest, WritesExactLittleEndianBytes) {
    const WriteCase& c = GetParam();
    MessageWriter writer(MessageWriter::BufferSize);
    writer.Clear(SendOption::None);
    c.write(writer);
    Bytes expected{0x00};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(BytesOf(writer), expected);
    EXPECT_EQ(writer.Length(), static_cast<int>(expected.size()));
    EXPECT_EQ(writer.Position(), writer.Length());
}

const Bytes source{0x01, 0x02, 0x03};

INSTANTIATE_TEST_SUITE_P(
    EachOperation, WriteBytesTest,
    ::testing::Values(
        WriteCase{"BoolTrue", [](MessageWriter& w) { w.Write(true); }, {0x01}},
        WriteCase{"BoolFalse", [](MessageWriter& w) { w.Write(false); }, {0x00}},
        WriteCase{"SByte", [](MessageWriter& w) { w.Write(std::int8_t{-2}); }, {0xFE}},
        WriteCase{"Byte", [](MessageWriter& w) { w.Write(std::uint8_t{0xAB}); }, {0xAB}},
        WriteCase{"Int16", [](MessageWriter& w) { w.Write(std::int16_t{-2}); }, {0xFE, 0xFF}},
        WriteCase{"UInt16", [](MessageWriter& w) { w.Write(std::uint16_t{0x1234}); }, {0x34, 0x12}},
        WriteCase{
            "Int32", [](MessageWriter& w) { w.Write(std::int32_t{0x01020304}); }, {0x04, 0x03, 0x02, 0x01}},
        WriteCase{
            "Int32Negative", [](MessageWriter& w) { w.Write(std::int32_t{-1}); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        WriteCase{
            "UInt32", [](MessageWriter& w) { w.Write(std::uint32_t{0xDEADBEEF}); }, {0xEF, 0xBE, 0xAD, 0xDE}},
        WriteCase{"Int64",
                  [](MessageWriter& w) { w.Write(std::int64_t{0x0102030405060708}); },
                  {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        WriteCase{"UInt64Max",
                  [](MessageWriter& w) { w.Write(std::numeric_limits<std::uint64_t>::max()); },
                  {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        WriteCase{"SingleOne", [](MessageWriter& w) { w.Write(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        WriteCase{"SingleNegative", [](MessageWriter& w) { w.Write(-2.5f); }, {0x00, 0x00, 0x20, 0xC0}},
        WriteCase{"EmptyString", [](MessageWriter& w) { w.Write(""); }, {0x00}},
        WriteCase{"TwoByteUtf8", [](MessageWriter& w) { w.Write("h\xC3\xA9"); }, {0x03, 0x68, 0xC3, 0xA9}},
        WriteCase{"ThreeAndFourByteUtf8",
                  [](MessageWriter& w) { w.Write(std::string("\xE2\x82\xAC\xF0\x9F\x98\x80")); },
                  {0x07, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}},
        WriteCase{"InvalidUtf8BecomesReplacement",
                  [](MessageWriter& w) {
                      w.Write("a\xFF"
                              "b");
                  },
                  {0x05, 0x61, 0xEF, 0xBF, 0xBD, 0x62}},
        WriteCase{"TruncatedSequenceBecomesOneReplacement",
                  [](MessageWriter& w) {
                      w.Write("\xE2\x82"
                              "A");
                  },
                  {0x04, 0xEF, 0xBF, 0xBD, 0x41}},
        WriteCase{"ByteArray", [](MessageWriter& w) { w.Write(source); }, {0x01, 0x02, 0x03}},
        WriteCase{"ByteArrayPrefix", [](MessageWriter& w) { w.Write(source, 2); }, {0x01, 0x02}},
        WriteCase{"ByteArrayRange", [](MessageWriter& w) { w.Write(source, 1, 2); }, {0x02, 0x03}},
        WriteCase{"BytesAndSize",
                  [](MessageWriter& w) { w.WriteBytesAndSize(Bytes{0x09, 0x08}); },
                  {0x02, 0x09, 0x08}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

struct PackedCase {
    const char* name;
    std::uint32_t value;
    Bytes expected;
};

class WritePackedTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(WritePackedTest, SevenBitGroupsLeastSignificantFirst) {
    MessageWriter writer(16);
    writer.Clear(SendOption::None);
    writer.WritePacked(GetParam().value);
    Bytes expected{0x00};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(BytesOf(writer), expected);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, WritePackedTest,
                         ::testing::Values(PackedCase{"Zero", 0, {0x00}}, PackedCase{"Max1Byte", 127, {0x7F}},
                                           PackedCase{"Min2Bytes", 128, {0x80, 0x01}},
                                           PackedCase{"ThreeHundred", 300, {0xAC, 0x02}},
                                           PackedCase{"Max2Bytes", 16383, {0xFF, 0x7F}},
                                           PackedCase{"Min3Bytes", 16384, {0x80, 0x80, 0x01}},
                                           PackedCase{"Max", 0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}),
                         [](const ::testing::TestParamInfo<PackedCase>& info) { return info.param.name; });

TEST(MessageWriterPacked, NegativeIntIsItsUnsignedValueInFiveBytes) {
    MessageWriter writer(16);
    writer.Clear(SendOption::None);
    writer.WritePacked(-1);
    writer.WritePacked(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(BytesOf(writer), (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x80, 0x80, 0x80, 0x80, 0x08}));
}

TEST(MessageWriterPacked, LongStringLengthTakesTwoBytes) {
    MessageWriter writer(400);
    writer.Clear(SendOption::None);
    writer.Write(std::string(200, 'x'));
    ASSERT_EQ(writer.Length(), 1 + 2 + 200);
    EXPECT_EQ(writer.Bytes()[1], 0xC8);
    EXPECT_EQ(writer.Bytes()[2], 0x01);
    EXPECT_EQ(writer.Bytes()[3], 'x');
}

TEST(MessageWriterFraming, ReliableNestedMessageLayout) {
    MessageWriter writer(MessageWriter::BufferSize);
    writer.Clear(SendOption::Reliable);
    writer.StartMessage(5);
    writer.Write(1);
    writer.EndMessage();
    EXPECT_EQ(writer.Length(), 10);
    EXPECT_EQ(BytesOf(writer), (Bytes{0x01, 0x00, 0x00, 0x04, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00}));
}

TEST(MessageWriterFraming, UnreliableNestedMessageLayout) {
    MessageWriter writer(MessageWriter::BufferSize);
    writer.Clear(SendOption::None);
    writer.StartMessage(5);
    writer.Write(1);
    writer.EndMessage();
    EXPECT_EQ(writer.Length(), 8);
    EXPECT_EQ(BytesOf(writer), (Bytes{0x00, 0x04, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00}));
}

TEST(MessageWriterFraming, InnerMessageCountsInOuterLength) {
    MessageWriter writer(64);
    writer.Clear(SendOption::None);
    writer.StartMessage(1);
    writer.Write(std::uint8_t{0xAA});
    writer.StartMessage(2);
    writer.Write(std::uint16_t{0x0102});
    writer.EndMessage();
    writer.EndMessage();
    writer.StartMessage(3);
    writer.EndMessage();
    EXPECT_EQ(BytesOf(writer),
              (Bytes{0x00, 0x06, 0x00, 0x01, 0xAA, 0x02, 0x00, 0x02, 0x02, 0x01, 0x00, 0x00, 0x03}));
    EXPECT_EQ(writer.OpenMessageCount(), 0);
}

TEST(MessageWriterFraming, CancelRestoresStateBeforeStart) {
    MessageWriter writer(64);
    writer.Clear(SendOption::Reliable);
    writer.StartMessage(1);
    writer.Write(std::uint8_t{7});
    const int length = writer.Length();
    const int position = writer.Position();
    writer.StartMessage(2);
    writer.Write(std::uint32_t{99});
    writer.CancelMessage();
    EXPECT_EQ(writer.Length(), length);
    EXPECT_EQ(writer.Position(), position);
    writer.EndMessage();
    EXPECT_EQ(BytesOf(writer), (Bytes{0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x07}));
}

TEST(MessageWriterFraming, EndOrCancelWithoutOpenMessageIsMisuse) {
    MessageWriter writer(8);
    writer.Clear(SendOption::None);
    EXPECT_THROW(writer.EndMessage(), InvalidOperationError);
    EXPECT_THROW(writer.CancelMessage(), InvalidOperationError);
}

TEST(MessageWriterFraming, HasBytesCountsPastTheHeader) {
    MessageWriter unreliable(8);
    unreliable.Clear(SendOption::None);
    EXPECT_FALSE(unreliable.HasBytes(0));
    unreliable.Write(std::uint8_t{1});
    EXPECT_TRUE(unreliable.HasBytes(0));
    EXPECT_FALSE(unreliable.HasBytes(1));

    MessageWriter reliable(8);
    reliable.Clear(SendOption::Reliable);
    EXPECT_FALSE(reliable.HasBytes(0));
    reliable.Write(std::uint8_t{1});
    EXPECT_TRUE(reliable.HasBytes(0));
}

TEST(MessageWriterOutput, ToByteArrayDropsExactlyTheHeader) {
    MessageWriter reliable(16);
    reliable.Clear(SendOption::Reliable);
    reliable.Write(std::uint16_t{0xBBAA});
    EXPECT_EQ(reliable.ToByteArray(true), (Bytes{0x01, 0x00, 0x00, 0xAA, 0xBB}));
    EXPECT_EQ(reliable.ToByteArray(false), (Bytes{0xAA, 0xBB}));

    MessageWriter unreliable(16);
    unreliable.Clear(SendOption::None);
    unreliable.Write(std::uint16_t{0xBBAA});
    EXPECT_EQ(unreliable.ToByteArray(false), (Bytes{0xAA, 0xBB}));

    MessageWriter other(16);
    other.Clear(static_cast<SendOption>(UdpSendOption::Ping));
    EXPECT_EQ(other.Length(), 1);
    EXPECT_EQ(other.ToByteArray(true), (Bytes{0x0C}));
    EXPECT_THROW(other.ToByteArray(false), NotImplementedError);
}

TEST(MessageWriterOutput, WriteOfAnotherWriterSkipsItsHeaderByOption) {
    struct Case {
        SendOption option;
        bool includeHeader;
        Bytes expected;
    };
    const Case cases[] = {
        {SendOption::None, false, {0xAA}},
        {SendOption::None, true, {0x00, 0xAA}},
        {SendOption::Reliable, false, {0xAA}},
        {SendOption::Reliable, true, {0x01, 0x00, 0x00, 0xAA}},
        {static_cast<SendOption>(9), false, {0x09, 0xAA}},
    };
    for (const Case& c : cases) {
        MessageWriter inner(16);
        inner.Clear(c.option);
        inner.Write(std::uint8_t{0xAA});
        MessageWriter outer(16);
        outer.Clear(SendOption::None);
        outer.Write(inner, c.includeHeader);
        Bytes expected{0x00};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(BytesOf(outer), expected) << static_cast<int>(c.option) << " " << c.includeHeader;
    }
}

TEST(MessageWriterBounds, WritePastTheBufferFailsAndChangesNothing) {
    MessageWriter writer(4);
    writer.Clear(SendOption::None);
    writer.Write(std::uint8_t{0x11});
    const Bytes before = BytesOf(writer);
    const std::function<void()> writes[] = {
        [&] { writer.Write(std::uint32_t{1}); }, [&] { writer.Write("abc"); },
        [&] { writer.Write(Bytes{1, 2, 3}); },   [&] { writer.WriteBytesAndSize(Bytes{1, 2}); },
        [&] { writer.StartMessage(1); },         [&] { writer.Write(std::uint64_t{1}); },
    };
    for (const auto& write : writes) {
        EXPECT_THROW(write(), BufferOverrunError);
        EXPECT_EQ(BytesOf(writer), before);
        EXPECT_EQ(writer.Position(), 2);
        EXPECT_EQ(writer.OpenMessageCount(), 0);
    }
    EXPECT_EQ(writer.Buffer()[2], 0);
    EXPECT_EQ(writer.Buffer()[3], 0);
}

TEST(MessageWriterBounds, PooledBufferHoldsExactly64000Bytes) {
    MessageWriter* writer = MessageWriter::Get(SendOption::None);
    ASSERT_EQ(writer->Capacity(), 64000);
    writer->Write(Bytes(63999, 0x5A));
    EXPECT_EQ(writer->Length(), 64000);
    EXPECT_THROW(writer->Write(std::uint8_t{1}), BufferOverrunError);
    writer->Recycle();
}

TEST(MessageWriterBounds, SourceRangeOutsideTheArrayIsRejected) {
    MessageWriter writer(16);
    writer.Clear(SendOption::None);
    EXPECT_THROW(writer.Write(source, 4), ArgumentError);
    EXPECT_THROW(writer.Write(source, 2, 2), ArgumentError);
    EXPECT_THROW(writer.Write(source, -1, 1), ArgumentError);
    EXPECT_THROW(writer.Write(source, 1, std::numeric_limits<int>::max()), ArgumentError);
    EXPECT_EQ(writer.Length(), 1);
}

// Clear zeroes only what was touched since the last clear; whatever was done to the writer, the
// result must be indistinguishable from a writer that was never used.
class ClearTest : public ::testing::TestWithParam<std::function<void(MessageWriter&)>> {};

TEST_P(ClearTest, ClearedWriterEqualsFreshOne) {
    for (SendOption option : {SendOption::None, SendOption::Reliable}) {
        MessageWriter used(MessageWriter::BufferSize);
        used.Clear(SendOption::Reliable);
        GetParam()(used);
        used.Clear(option);

        MessageWriter fresh(MessageWriter::BufferSize);
        fresh.Clear(option);
        EXPECT_TRUE(std::equal(used.Buffer().begin(), used.Buffer().end(), fresh.Buffer().begin()));
        EXPECT_EQ(used.Length(), fresh.Length());
        EXPECT_EQ(used.Position(), fresh.Position());
        EXPECT_EQ(used.Option(), option);
        EXPECT_EQ(used.OpenMessageCount(), 0);
        EXPECT_EQ(BytesOf(used), BytesOf(fresh));
    }
}

INSTANTIATE_TEST_SUITE_P(AfterUse, ClearTest,
                         ::testing::Values(
                             [](MessageWriter& w) {
                                 w.StartMessage(3);
                                 w.Write(std::string(1000, 'q'));
                                 w.EndMessage();
                             },
                             // Bytes of a cancelled message lie beyond Length but are still non-zero.
                             [](MessageWriter& w) {
                                 w.StartMessage(3);
                                 w.Write(Bytes(5000, 0xEE));
                                 w.CancelMessage();
                             },
                             // A message left open, and bytes written after moving the position far out.
                             [](MessageWriter& w) {
                                 w.StartMessage(1);
                                 w.SetPosition(60000);
                                 w.Write(std::uint64_t{0xFFFFFFFFFFFFFFFF});
                                 w.SetPosition(10);
                             },
                             [](MessageWriter& w) { w.Write(Bytes(MessageWriter::BufferSize - 3, 0x77)); }));

TEST(MessageWriterClear, ClearOfAWrappedArrayZeroesAllOfIt) {
    MessageWriter writer(Bytes(32, 0xFF));
    EXPECT_EQ(writer.Length(), 32);
    EXPECT_EQ(writer.Position(), 0);
    writer.Clear(SendOption::Reliable);
    EXPECT_EQ(writer.Bytes().size(), 3u);
    for (std::uint8_t b : writer.Buffer().subspan(1)) {
        ASSERT_EQ(b, 0);
    }
    EXPECT_EQ(writer.Buffer()[0], 1);
}

TEST(MessageWriterPool, RecycleReturnsToPoolAndGetClears) {
    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
    writer->StartMessage(9);
    writer->Write(std::string(300, 'z'));
    writer->Recycle();
    EXPECT_EQ(writer->Length(), 0);
    EXPECT_EQ(writer->Position(), 0);

    MessageWriter* again = MessageWriter::Get(SendOption::None);
    EXPECT_EQ(again, writer); // last given back, first taken
    EXPECT_EQ(again->Length(), 1);
    EXPECT_EQ(again->Buffer()[0], 0);
    EXPECT_EQ(again->Buffer()[5], 0);
    again->Recycle();
}

TEST(MessageWriterPool, RecycleTwiceOrOfAStrangerFails) {
    MessageWriter* writer = MessageWriter::Get(SendOption::None);
    const int notInUse = MessageWriter::WriterPool().NumberNotInUse();
    writer->Recycle();
    try {
        writer->Recycle();
        FAIL() << "second Recycle accepted";
    } catch (const PoolError& e) {
        EXPECT_STREQ(e.what(), "Duplicate add MessageWriter");
    }
    EXPECT_EQ(MessageWriter::WriterPool().NumberNotInUse(), notInUse + 1);

    MessageWriter stranger(8);
    EXPECT_THROW(stranger.Recycle(), PoolError);
}

} // namespace
} // namespace transport
