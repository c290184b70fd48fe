/*
 * Checks MessageReader against hand-written bytes, from single values up to whole datagrams. Tests
 * build a reader with ReaderOver or DatagramOver, read in wire order and compare values, positions
 * and remaining lengths; the text of a failed read is caught by ErrorText. Nested readers share
 * the root's buffer, so an edit is checked both in the bytes and in the lengths of the enclosing
 * readers. The reader pool is shared state: some creation and receive tests recycle a reader and
 * expect the very same one back, so the order of Get and Recycle calls matters there.
 */
#include "transport/message_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace transport {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A pooled reader that is given back at the end of the test.
Pooled<MessageReader> ReaderOver(const Bytes& bytes) {
    // The whole array is the message here, with no header in front, so positions in these tests
    // are plain indexes into the bytes.
    return Pooled<MessageReader>(MessageReader::Get(bytes));
}

// A datagram reader as the receive path leaves it: the payload after a 1-byte option header. With no
// buffer size the buffer is exactly the datagram.
Pooled<MessageReader> DatagramOver(const Bytes& datagram, int bufferSize = 0) {
    Pooled<MessageReader> reader;
    if (bufferSize == 0) {
        reader.reset(MessageReader::Get(datagram));
    } else {
        reader.reset(MessageReader::GetSized(bufferSize));
        // A given bufferSize must be at least the datagram's size, as the copy does not check it.
        // The spare room behind the datagram is what lets an insert succeed.
        std::memcpy(reader->Buffer(), datagram.data(), datagram.size());
    }
    // Length leaves out the option byte and positions count from the offset: a 17-byte datagram
    // gives length 16, offset 1, and position 0 at its second byte.
    reader->SetLength(static_cast<int>(datagram.size()) - 1);
    reader->SetOffset(1);
    reader->SetPosition(0);
    return reader;
}

// Runs f and returns the message of the InvalidDataError it throws. Another exception type passes
// through and fails the test, and the fixed text at the end marks a call that did not throw.
template <class F> std::string ErrorText(F&& f) {
    try {
        f();
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "(no InvalidDataError)";
}

// The reads below must keep the order of the table, since each starts where the one before ended.
// A wrong width in one of them therefore shows up in those after it and in the final position.
TEST(MessageReaderValues, ReadsHandWrittenLittleEndianBytes) {
    const Bytes bytes{
        0x01,                                           // bool true
        0x00,                                           // bool false
        0xAB,                                           // byte
        0xFE,                                           // sbyte -2
        0x34, 0x12,                                     // u16
        0xFE, 0xFF,                                     // i16 -2
        0xEF, 0xBE, 0xAD, 0xDE,                         // u32
        0xFF, 0xFF, 0xFF, 0xFF,                         // i32 -1
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // u64
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // i64 -2
        0x00, 0x00, 0x20, 0xC0,                         // single -2.5
        0xAC, 0x02,                                     // packed 300
        0xFF, 0xFF, 0xFF, 0xFF, 0x0F,                   // packed int -1
        0x03, 0x68, 0xC3, 0xA9,                         // "hé"
        0x02, 0x09, 0x08,                               // bytes and size
        0x55, 0x66,                                     // bytes
    };
    auto r = ReaderOver(bytes);
    // A reader made without a message header reports 255 as its tag.
    EXPECT_EQ(r->Tag(), 255);
    EXPECT_TRUE(r->ReadBoolean());
    EXPECT_FALSE(r->ReadBoolean());
    EXPECT_EQ(r->ReadByte(), 0xAB);
    EXPECT_EQ(r->ReadSByte(), -2);
    EXPECT_EQ(r->ReadUInt16(), 0x1234);
    EXPECT_EQ(r->ReadInt16(), -2);
    EXPECT_EQ(r->ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(r->ReadInt32(), -1);
    EXPECT_EQ(r->ReadUInt64(), 0x0102030405060708u);
    EXPECT_EQ(r->ReadInt64(), -2);
    // Little-endian 0xC0200000: the sign bit is set, the exponent stands for 2 and the fraction
    // for 1.25, hence -2.5.
    EXPECT_EQ(r->ReadSingle(), -2.5f);
    // Seven bits per byte, lowest first, with the high bit meaning that more follow: 0xAC gives 44
    // and 0x02 gives 2 * 128, together 300.
    EXPECT_EQ(r->ReadPackedUInt32(), 300u);
    EXPECT_EQ(r->ReadPackedInt32(), -1);
    // The count in front is in bytes, not characters: 3 for one plain letter and one two-byte
    // letter.
    EXPECT_EQ(r->ReadString(), "h\xC3\xA9");
    EXPECT_EQ(r->ReadBytesAndSize(), (Bytes{0x09, 0x08}));
    EXPECT_EQ(r->ReadBytes(2), (Bytes{0x55, 0x66}));
    EXPECT_EQ(r->BytesRemaining(), 0);
    EXPECT_EQ(r->Position(), static_cast<int>(bytes.size()));
}

TEST(MessageReaderValues, StringsKeepMultiByteUtf8AndReplaceBadSequences) {
    const struct {
        // The first byte is the byte count of the string, and the rest is its UTF-8 text.
        Bytes wire;
        // U+FFFD, written EF BF BD, stands in for bad input. The overlong form yields two and the
        // surrogate three, one per byte, but the cut sequence yields one, because its two bytes
        // are a valid beginning. Some literals are split because a letter such as A or b would
        // otherwise be read as part of the hex escape before it.
        std::string text;
    } cases[] = {
        {{0x00}, ""},
        {{0x08, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x41},
         "\xE2\x82\xAC\xF0\x9F\x98\x80"
         "A"},
        {{0x06, 0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8}, "\xD0\x9F\xD1\x80\xD0\xB8"},
        {{0x03, 0x61, 0xFF, 0x62},
         "a\xEF\xBF\xBD"
         "b"},
        {{0x02, 0xC0, 0xAF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // overlong form
        {{0x03, 0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {{0x02, 0xF0, 0x9F}, "\xEF\xBF\xBD"},                               // cut four-byte sequence
    };
    for (const auto& c : cases) {
        auto r = ReaderOver(c.wire);
        EXPECT_EQ(r->ReadString(), c.text);
        EXPECT_EQ(r->BytesRemaining(), 0);
    }
}

struct PackedCase {
    Bytes wire;
    std::uint32_t value;
};

// The pairs 127 and 128, and 16383 and 16384, sit on both sides of the point where one more byte
// is needed. In the last entry the fifth byte gives 8 << 28 = 0x80000000, the top bit of the
// result.
TEST(MessageReaderPacked, BoundaryValues) {
    const PackedCase cases[] = {
        {{0x00}, 0},
        {{0x7F}, 127},
        {{0x80, 0x01}, 128},
        {{0xFF, 0x7F}, 16383},
        {{0x80, 0x80, 0x01}, 16384},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu},
        {{0x80, 0x80, 0x80, 0x80, 0x08}, 0x80000000u},
    };
    for (const PackedCase& c : cases) {
        auto r = ReaderOver(c.wire);
        EXPECT_EQ(r->ReadPackedUInt32(), c.value);
        EXPECT_EQ(r->BytesRemaining(), 0);
        // Rewinds to read the same bytes as a signed number: the bit pattern is kept, so
        // 0xFFFFFFFF becomes -1.
        r->SetPosition(0);
        EXPECT_EQ(r->ReadPackedInt32(), static_cast<std::int32_t>(c.value));
    }
    auto r = ReaderOver({0x80, 0x80, 0x80, 0x80, 0x08});
    EXPECT_EQ(r->ReadPackedInt32(), std::numeric_limits<std::int32_t>::min());
}

TEST(MessageReaderPacked, RunningOffTheEndFails) {
    // Two inputs end on a byte that promises another, and the third has no byte at all; each gets
    // the message without numbers, as the needed length is not known.
    for (const Bytes& wire : {Bytes{0x80}, Bytes{0xFF, 0xFF}, Bytes{}}) {
        auto r = ReaderOver(wire);
        EXPECT_EQ(ErrorText([&] { r->ReadPackedUInt32(); }), "Read length is longer than message length.");
    }
}

TEST(MessageReaderPacked, MoreThanFiveBytesIsMalformed) {
    // A sixth byte would shift past 32 bits; the first of these used to read as 8.
    for (const Bytes& wire :
         {Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
          Bytes{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}}) {
        auto r = ReaderOver(wire);
        EXPECT_EQ(ErrorText([&] { r->ReadPackedUInt32(); }), "Packed integer is longer than 5 bytes.");
        // A string starts with a packed count, so the same bytes must fail there too, and
        // ReadString must then go back to where the count began. A fresh reader is used because
        // the failed read above makes no promise here about its position.
        auto s = ReaderOver(wire);
        EXPECT_THROW(s->ReadString(), InvalidDataError);
        EXPECT_EQ(s->Position(), 0);
    }
}

TEST(MessageReaderPacked, StopsAtTheMessageEndNotTheBufferEnd) {
    // The continuation byte is the last of the message; the byte after it belongs to a neighbour.
    auto r = DatagramOver({0x00, 0x81, 0x01});
    // Cuts the message down to the byte 0x81 while 0x01 stays in the buffer. A reader that looked
    // only at the buffer's end would go on and return 1 + 128 = 129.
    r->SetLength(1);
    EXPECT_EQ(ErrorText([&] { r->ReadPackedUInt32(); }), "Read length is longer than message length.");
}

// One read call together with the number of bytes it must consume; the name becomes the test's
// suffix.
struct FixedRead {
    const char* name;
    int size;
    std::function<void(MessageReader&)> read;
};

// Fixed-size reads must stop at the message end even when the buffer holds more bytes after it: a
// truncated message is rejected rather than read from its neighbour.
class TruncatedReadTest : public ::testing::TestWithParam<FixedRead> {};

TEST_P(TruncatedReadTest, FailsWithInvalidDataAndKeepsPosition) {
    const FixedRead& c = GetParam();
    Pooled<MessageReader> r(MessageReader::GetSized(32));
    // Real bytes lie behind the message end, so the failure can come only from the message length
    // and not from the buffer running out.
    std::memset(r->Buffer(), 0xFF, 32);
    // One byte short: a 4-byte read must report "4 of 3", and for the 1-byte reads the message is
    // empty.
    r->SetLength(c.size - 1);
    EXPECT_EQ(ErrorText([&] { c.read(*r); }),
              "Read length is longer than message length: " + std::to_string(c.size) + " of " +
                  std::to_string(c.size - 1));
    EXPECT_EQ(r->Position(), 0);

    // The same read succeeds once the message is long enough.
    r->SetLength(c.size);
    c.read(*r);
    EXPECT_EQ(r->Position(), c.size);
}

// ReadBytes takes its length as an argument, so it stands here with a length of 3 to go through
// the same check as the reads whose size is fixed by type.
INSTANTIATE_TEST_SUITE_P(EachFixedSizeRead, TruncatedReadTest,
                         ::testing::Values(FixedRead{"Boolean", 1, [](MessageReader& r) { r.ReadBoolean(); }},
                                           FixedRead{"Byte", 1, [](MessageReader& r) { r.ReadByte(); }},
                                           FixedRead{"SByte", 1, [](MessageReader& r) { r.ReadSByte(); }},
                                           FixedRead{"UInt16", 2, [](MessageReader& r) { r.ReadUInt16(); }},
                                           FixedRead{"Int16", 2, [](MessageReader& r) { r.ReadInt16(); }},
                                           FixedRead{"UInt32", 4, [](MessageReader& r) { r.ReadUInt32(); }},
                                           FixedRead{"Int32", 4, [](MessageReader& r) { r.ReadInt32(); }},
                                           FixedRead{"UInt64", 8, [](MessageReader& r) { r.ReadUInt64(); }},
                                           FixedRead{"Int64", 8, [](MessageReader& r) { r.ReadInt64(); }},
                                           FixedRead{"Single", 4, [](MessageReader& r) { r.ReadSingle(); }},
                                           FixedRead{"Bytes", 3, [](MessageReader& r) { r.ReadBytes(3); }}),
                         [](const ::testing::TestParamInfo<FixedRead>& info) { return info.param.name; });

// The count byte says 5, but 3 bytes follow it, hence "5 of 3". Both calls start at the count and
// must return there when they fail, which is why the second can report the same numbers as the
// first.
TEST(MessageReaderCounts, CountLongerThanMessageFailsAndRestoresPosition) {
    auto r = ReaderOver({0x05, 0x61, 0x62, 0x63});
    EXPECT_EQ(ErrorText([&] { r->ReadString(); }), "Read length is longer than message length: 5 of 3");
    EXPECT_EQ(r->Position(), 0);
    EXPECT_EQ(ErrorText([&] { r->ReadBytesAndSize(); }), "Read length is longer than message length: 5 of 3");
    EXPECT_EQ(r->Position(), 0);
}

TEST(MessageReaderCounts, CountRunningOffTheEndRestoresPosition) {
    auto r = ReaderOver({0x07, 0xFF, 0xFF});
    // Steps past one byte first, so that going back to the start of the count (1) can be told from
    // going back to the start of the message (0).
    r->ReadByte();
    EXPECT_EQ(ErrorText([&] { r->ReadString(); }), "Read length is longer than message length.");
    EXPECT_EQ(r->Position(), 1);
    EXPECT_THROW(r->ReadBytesAndSize(), InvalidDataError);
    EXPECT_EQ(r->Position(), 1);
}

TEST(MessageReaderCounts, CountsThatAreNotLengthsFail) {
    // The count decodes to 0xFFFFFFFF, which is -1 as a signed int. It must be refused as a length
    // and not slip under a check that only looks for values that are too large.
    auto huge = ReaderOver({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00});
    EXPECT_THROW(huge->ReadString(), InvalidDataError);
    EXPECT_THROW(huge->ReadBytesAndSize(), InvalidDataError);
    EXPECT_EQ(huge->Position(), 0);
    // Lengths passed in directly are held to the same limits, at both ends of the range.
    EXPECT_THROW(huge->ReadBytes(-1), InvalidDataError);
    EXPECT_THROW(huge->ReadBytes(std::numeric_limits<int>::max()), InvalidDataError);
}

// Datagram: option byte, then an outer message (tag 9) holding A (tag 1), B (tag 2), C (tag 3).
const Bytes nested{0x00, 0x0D, 0x00, 0x09,       // outer header, 13 payload bytes
                   0x01, 0x00, 0x01, 0xAA,       // A
                   0x02, 0x00, 0x02, 0xBB, 0xBB, // B
                   0x01, 0x00, 0x03, 0xCC};      // C

// A message header is a 2-byte little-endian payload length and a tag. The length does not count
// the header itself: the outer 13 is 4 + 5 + 4, the full sizes of A, B and C.
TEST(MessageReaderNested, ChildStartsAtItsPayloadAndParentMovesPastIt) {
    auto root = DatagramOver(nested);
    MessageReader outer = root->ReadMessage();
    // Reading a nested message moves the parent past header and payload at once, whether or not
    // the child is read afterwards.
    EXPECT_EQ(root->BytesRemaining(), 0);
    EXPECT_EQ(outer.Tag(), 9);
    EXPECT_EQ(outer.Length(), 13);
    // Offsets are indexes into the shared buffer: 1 option byte and 3 header bytes give 4.
    // Positions count from that offset and so begin at 0.
    EXPECT_EQ(outer.Offset(), 4);
    EXPECT_EQ(outer.Position(), 0);
    // The child points to its parent, so the parent must stay alive and in place while the child
    // is used.
    EXPECT_EQ(outer.Parent(), root.get());

    const std::uint8_t tags[] = {1, 2, 3};
    const Bytes payloads[] = {{0xAA}, {0xBB, 0xBB}, {0xCC}};
    for (int i = 0; i < 3; ++i) {
        // Reading from the child leaves outer alone; outer already stands at the next header when
        // ReadMessage returns.
        MessageReader child = outer.ReadMessage();
        EXPECT_EQ(child.Tag(), tags[i]);
        EXPECT_EQ(child.Position(), 0);
        EXPECT_EQ(child.Buffer(), root->Buffer()); // shared, not copied
        EXPECT_EQ(child.ReadBytes(child.Length()), payloads[i]);
    }
    EXPECT_EQ(outer.BytesRemaining(), 0);
}

// A header takes 3 bytes and the message has 2 after the option byte. The failed call must not use
// up those two.
TEST(MessageReaderNested, ShortHeaderFails) {
    auto r = DatagramOver({0x00, 0x01, 0x00});
    EXPECT_EQ(ErrorText([&] { r->ReadMessage(); }),
              "ReadMessage header is longer than message length: 3 of 2");
    EXPECT_EQ(r->Position(), 0);
}

TEST(MessageReaderNested, LengthBeyondMessageFailsWithAbsolutePosition) {
    // The header asks for 10 payload bytes, 13 with itself, and the message has 8. The position in
    // the text is the header's index in the buffer, 1, although the reader's own position is 0.
    auto r = DatagramOver({0x00, 0x0A, 0x00, 0x07, 1, 2, 3, 4, 5});
    EXPECT_EQ(ErrorText([&] { r->ReadMessage(); }),
              "Message Length at Position 1 is longer than message length: 13 of 8");
    EXPECT_EQ(r->Position(), 0);
}

TEST(MessageReaderNested, ChildCannotReachPastItsParent) {
    // The outer message holds 4 bytes: a child header claiming 2 payload bytes with only 1 present.
    // The buffer goes on with a sibling, which must not be taken as the missing byte.
    auto root =
        DatagramOver({0x00, 0x04, 0x00, 0x09, 0x02, 0x00, 0x05, 0x11, /* sibling */ 0x01, 0x00, 0x06, 0x22});
    MessageReader outer = root->ReadMessage();
    EXPECT_EQ(ErrorText([&] { outer.ReadMessage(); }),
              "Message Length at Position 4 is longer than message length: 5 of 4");

    // A child's fixed-size read stops at the child's end, not at its parent's.
    auto root2 = DatagramOver({0x00, 0x01, 0x00, 0x05, 0x11, 0x01, 0x00, 0x06, 0x22});
    // The child holds the single byte 0x11. The failed 4-byte read must leave it unread, so that
    // ReadByte still finds it.
    MessageReader first = root2->ReadMessage();
    EXPECT_THROW(first.ReadUInt32(), InvalidDataError);
    EXPECT_EQ(first.ReadByte(), 0x11);
}

// ReadMessage returns the child by value, so it was never taken from the pool. Recycling it has to
// be refused, or the pool would hand out an object that belongs to the caller's stack.
TEST(MessageReaderNested, ChildIsNotPooled) {
    auto root = DatagramOver(nested);
    MessageReader outer = root->ReadMessage();
    try {
        outer.Recycle();
        FAIL() << "child recycled";
    } catch (const PoolError& e) {
        EXPECT_STREQ(e.what(), "Duplicate add MessageReader");
    }
}

TEST(MessageReaderCreation, NestedReaderAtOffset) {
    const Bytes bytes{0xEE, 0x02, 0x00, 0x04, 0x10, 0x20, 0xEE};
    // The header starts at index 1: length 2, tag 4, payload from index 4. The bytes 0x10 and 0x20
    // read as 0x2010.
    Pooled<MessageReader> r(MessageReader::Get(bytes, 1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Tag(), 4);
    EXPECT_EQ(r->Length(), 2);
    EXPECT_EQ(r->Offset(), 4);
    EXPECT_EQ(r->ReadUInt16(), 0x2010);
    EXPECT_EQ(r->BytesRemaining(), 0);

    // Unlike ReadMessage, this Get answers a bad header with null instead of an exception. From
    // index 5 only 2 of the 3 header bytes are left.
    EXPECT_EQ(MessageReader::Get(bytes, 5), nullptr); // header does not fit
    EXPECT_EQ(MessageReader::Get(bytes, -1), nullptr);
    EXPECT_EQ(MessageReader::Get(Bytes{0x09, 0x00, 0x01, 0xAA}, 0), nullptr); // payload does not fit
}

// Asking for 50 bytes may return a recycled reader with a buffer of 100. It must come back whole
// and cleared: the loop covers all 100 bytes and not just the 50 asked for, because the caller can
// see them.
TEST(MessageReaderCreation, SizedReaderKeepsALargeEnoughBufferAndZeroesIt) {
    MessageReader* first = MessageReader::GetSized(100);
    std::memset(first->Buffer(), 0xAB, 100);
    first->SetLength(100);
    first->Recycle();

    MessageReader* second = MessageReader::GetSized(50);
    ASSERT_EQ(second, first);
    EXPECT_EQ(second->BufferLength(), 100);
    EXPECT_EQ(second->Tag(), 255);
    EXPECT_EQ(second->Offset(), 0);
    EXPECT_EQ(second->Position(), 0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(second->Buffer()[i], 0) << i;
    }
    second->Recycle();

    // The 100-byte buffer is too small for this request, so the reader must come with one of 200.
    MessageReader* third = MessageReader::GetSized(200);
    EXPECT_EQ(third->BufferLength(), 200);
    third->Recycle();
}

TEST(MessageReaderCreation, CopyIsIndependentOfItsSource) {
    auto source = DatagramOver(nested);
    MessageReader outer = source->ReadMessage();
    // Moves outer past A, so that the copy is taken with its position at 4 and has to carry it
    // over.
    outer.ReadMessage();
    Pooled<MessageReader> copy(MessageReader::Get(outer));
    EXPECT_NE(copy->Buffer(), source->Buffer());
    EXPECT_EQ(copy->Tag(), 9);
    EXPECT_EQ(copy->Offset(), outer.Offset());
    EXPECT_EQ(copy->Length(), outer.Length());
    EXPECT_EQ(copy->Position(), outer.Position());
    // The copy has a buffer of its own, so it is tied to no enclosing reader and can outlive the
    // source.
    EXPECT_EQ(copy->Parent(), nullptr);
    // Index 10 is the tag of B. Clearing it in the source must not change the tag that the copy
    // reads below.
    source->Buffer()[10] = 0x00;
    MessageReader b = copy->ReadMessage();
    EXPECT_EQ(b.Tag(), 2);
    EXPECT_EQ(b.ReadBytes(2), (Bytes{0xBB, 0xBB}));
}

TEST(MessageReaderEditing, RemoveMessageShrinksEveryEnclosingReader) {
    auto root = DatagramOver(nested);
    MessageReader outer = root->ReadMessage();
    outer.ReadMessage();
    MessageReader b = outer.ReadMessage();
    // B takes 5 bytes with its header. Outer shrinks from 13 to 8 and root from 16 to 11, the
    // length stored in outer's header follows, and both positions move back by 5 so that the next
    // read finds C.
    outer.RemoveMessage(b);

    const Bytes expected{0x00, 0x08, 0x00, 0x09, 0x01, 0x00, 0x01, 0xAA, 0x01, 0x00, 0x03, 0xCC};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), root->Buffer()));
    EXPECT_EQ(outer.Length(), 8);
    EXPECT_EQ(outer.Position(), 4);
    EXPECT_EQ(root->Length(), 11);
    EXPECT_EQ(root->Position(), 11);
    MessageReader c = outer.ReadMessage();
    EXPECT_EQ(c.Tag(), 3);
    EXPECT_EQ(c.ReadByte(), 0xCC);
}

TEST(MessageReaderEditing, RemovingAnEmptyMessageMovesTheParentBack) {
    auto root = DatagramOver({0x00, 0x01, 0x00, 0x01, 0xAA, 0x00, 0x00, 0x02, 0x01, 0x00, 0x03, 0xCC});
    root->ReadMessage();
    MessageReader empty = root->ReadMessage();
    ASSERT_EQ(empty.Length(), 0);
    // An empty message is still 3 header bytes: the length falls from 11 to 8 and the position
    // from 7 to 4. Root has no header of its own, so there is no stored length to change.
    root->RemoveMessage(empty);
    EXPECT_EQ(root->Length(), 8);
    EXPECT_EQ(root->Position(), 4);
    MessageReader next = root->ReadMessage();
    EXPECT_EQ(next.Tag(), 3);
    EXPECT_EQ(root->BytesRemaining(), 0);
}

TEST(MessageReaderEditing, InsertMessageGrowsEveryEnclosingReader) {
    // A buffer of 64 leaves room behind the 17-byte datagram for the bytes that are pushed back.
    auto root = DatagramOver(nested, 64);
    MessageReader outer = root->ReadMessage();
    outer.ReadMessage();
    MessageReader b = outer.ReadMessage();

    MessageWriter writer(16);
    writer.Clear(SendOption::None);
    writer.StartMessage(7);
    writer.Write(std::uint8_t{0x77});
    writer.EndMessage();
    // The 4 new bytes go in front of B's header. Lengths grow from 13 to 17 and from 16 to 20, and
    // positions move by the same 4. The next read is therefore C: neither the new message nor B is
    // read again.
    outer.InsertMessage(b, writer);

    const Bytes expected{0x00, 0x11, 0x00, 0x09, 0x01, 0x00, 0x01, 0xAA, 0x01, 0x00, 0x07,
                         0x77, 0x02, 0x00, 0x02, 0xBB, 0xBB, 0x01, 0x00, 0x03, 0xCC};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), root->Buffer()));
    EXPECT_EQ(outer.Length(), 17);
    EXPECT_EQ(outer.Position(), 13);
    EXPECT_EQ(root->Length(), 20);
    EXPECT_EQ(root->Position(), 20);
    EXPECT_EQ(outer.ReadMessage().Tag(), 3);
}

TEST(MessageReaderEditing, InsertThatDoesNotFitChangesNothing) {
    auto root = DatagramOver(nested); // buffer exactly as long as the datagram
    MessageReader outer = root->ReadMessage();
    MessageReader a = outer.ReadMessage();
    MessageWriter writer(16);
    writer.Clear(SendOption::Reliable);
    writer.Write(std::uint16_t{1});
    // Two more bytes do not fit into the full 17-byte buffer. Since the bytes and both lengths
    // must be as before, the room has to be checked before anything is moved.
    EXPECT_THROW(outer.InsertMessage(a, writer), BufferOverrunError);
    EXPECT_TRUE(std::equal(nested.begin(), nested.end(), root->Buffer()));
    EXPECT_EQ(outer.Length(), 13);
    EXPECT_EQ(root->Length(), 16);
}

TEST(MessageReaderEditing, ToWriterWritesIntoTheReadersBufferAtTheReadHead) {
    auto root = DatagramOver(nested);
    MessageReader outer = root->ReadMessage();
    outer.ReadMessage();
    MessageWriter writer = outer.ToWriter();
    // The writer's position is an index into the buffer: outer's offset 4 plus its position 4. It
    // shares the reader's memory, so the write below replaces the first byte of B's header.
    EXPECT_EQ(writer.Position(), 8);
    EXPECT_EQ(writer.Length(), root->BufferLength());
    writer.Write(std::uint8_t{0x42});
    EXPECT_EQ(root->Buffer()[8], 0x42);
}

} // namespace
} // namespace transport

namespace transport {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The receive path skips zeroing the whole buffer up front; what a reader can see afterwards must
// still be exactly the datagram, never the bytes of an earlier, longer one.
TEST(MessageReaderReceive, ShortDatagramAfterALongOneShowsNoOldBytes) {
    MessageReader* first = MessageReader::GetForReceive(2048);
    std::memset(first->ReceiveBuffer(), 0xAB, 1500);
    // Tells the reader how many bytes arrived, which sets the length that reads are checked
    // against.
    first->CompleteReceive(1500);
    first->Recycle();

    MessageReader* second = MessageReader::GetForReceive(2048);
    ASSERT_EQ(second, first); // the pool hands the same buffer out again
    const Bytes datagram{0x00, 0x01, 0x00, 0x07, 0x2A};
    std::memcpy(second->ReceiveBuffer(), datagram.data(), datagram.size());
    // Only 5 bytes arrive this time, so the bytes from index 5 to 1499 still hold 0xAB unless
    // completing the receive clears them.
    second->CompleteReceive(static_cast<int>(datagram.size()));

    EXPECT_EQ(second->Length(), 5);
    // The receive itself does not skip the option byte; the offset is 0 and the length covers the
    // whole datagram.
    EXPECT_EQ(second->Offset(), 0);
    EXPECT_EQ(second->Position(), 0);
    EXPECT_TRUE(
        std::equal(datagram.begin(), datagram.end(), second->Payload().begin(), second->Payload().end()));
    // Asks for the buffer as on a const reader, so the check takes read access only. It then looks
    // at the rest of the buffer up to its full length.
    const std::uint8_t* buffer = std::as_const(*second).Buffer();
    for (int i = static_cast<int>(datagram.size()); i < second->BufferLength(); ++i) {
        ASSERT_EQ(buffer[i], 0) << i;
    }
    // The length limit has to hold as well: the buffer has a sixth byte, but the message does not.
    EXPECT_THROW(second->ReadBytes(6), InvalidDataError);
    second->Recycle();
}

TEST(MessageReaderReceive, SizedReaderIsZeroedWholeAfterAnyEarlierUse) {
    struct Case {
        const char* name;
        std::function<void(MessageReader*)> use;
    };
    // In each case the bytes written go beyond what CompleteReceive was told, or it was never
    // called. A reader that cleared just the completed length would leave 0xCD behind.
    const std::vector<Case> cases{
        {"receive_never_completed", [](MessageReader* r) { std::memset(r->ReceiveBuffer(), 0xCD, 900); }},
        {"written_through_buffer",
         [](MessageReader* r) {
             r->CompleteReceive(3);
             std::memset(r->Buffer(), 0xCD, 900);
         }},
        {"written_through_a_writer",
         [](MessageReader* r) {
             // Completed with length 0, and yet the writer puts 4 bytes at indexes 800 to 803.
             r->CompleteReceive(0);
             MessageWriter writer = r->ToWriter();
             writer.SetPosition(800);
             writer.Write(std::uint32_t{0xCDCDCDCD});
         }},
    };
    for (const auto& c : cases) {
        MessageReader* used = MessageReader::GetForReceive(1024);
        c.use(used);
        used->Recycle();
        MessageReader* sized = MessageReader::GetSized(1024);
        // Without the same reader coming back, the loop below would look at a buffer that was
        // never dirtied and prove nothing.
        ASSERT_EQ(sized, used) << c.name;
        const std::uint8_t* buffer = std::as_const(*sized).Buffer();
        for (int i = 0; i < sized->BufferLength(); ++i) {
            ASSERT_EQ(buffer[i], 0) << c.name << " at " << i;
        }
        sized->Recycle();
    }
}

} // namespace
} // namespace transport
