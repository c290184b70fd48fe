/*
 * Checks a window type that is a shared byte array plus an offset and a length, and the
 * fixed-width integer reads and writes made through it. Windows are built over small arrays, then
 * indexed, sliced, copied or written, and the tests look at the array itself as well as the
 * window, because windows share storage. Many cases choose numbers that still fit the array but
 * not the window, or whose sum overflows an int, so a check against the wrong limit or a careless
 * addition fails here.
 */
#include "transport/byte_span.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace transport {
namespace {

// The array comes back as a shared pointer so that a test can keep it, build spans over it and
// later see their writes or compare the pointers.
ByteArrayPtr ArrayOf(std::initializer_list<std::uint8_t> bytes) {
    return std::make_shared<ByteArray>(bytes);
}
// The count must not be negative: the cast would turn -1 into the largest size_t.
ByteArrayPtr Zeros(int n) {
    return std::make_shared<ByteArray>(static_cast<std::size_t>(n), 0);
}

// One rejected construction: withArray chooses between a ten-byte array and a null one, and
// message and param must both match the error exactly.
struct BadWindow {
    bool withArray;
    int offset;
    int length;
    std::string message;
    std::string param;
};

TEST(ByteSpanConstruction, RejectsWindowsOutsideTheArray) {
    constexpr int Max = std::numeric_limits<int>::max();
    // The order of the checks shows in the expected errors. The offset is judged before the
    // length, so offset 2147483647 with length 1 is an offset error. Without an array a nonzero
    // length is still reported under the parameter "offset".
    const BadWindow cases[] = {
        {false, 1, 0, "Invalid offset", "offset"},
        {false, 0, 1, "Invalid length", "offset"},
        {true, 11, 0, "Invalid offset", "offset"},
        {true, -1, 0, "Invalid offset", "offset"},
        {true, 0, -1, "Invalid length: -1", "length"},
        {true, 4, 7, "Invalid length. Length: 7 Offset: 4 Array size: 10", "length"},
        // offset + length would overflow an int; the check must still see the window as too long.
        {true, 5, Max, "Invalid length. Length: 2147483647 Offset: 5 Array size: 10", "length"},
        {true, Max, 1, "Invalid offset", "offset"},
    };
    for (const BadWindow& c : cases) {
        try {
            // With ten bytes, offset 10 is the last one accepted and 11 the first refused. Offset
            // 4 leaves 6 bytes, so length 7 is one too many.
            ByteSpan span(c.withArray ? Zeros(10) : nullptr, c.offset, c.length);
            // ADD_FAILURE records the fault and lets the loop go on, so one accepted window does
            // not hide the remaining cases.
            ADD_FAILURE() << "accepted offset " << c.offset << " length " << c.length;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.ParamName(), c.param);
        }
    }
}

TEST(ByteSpanConstruction, ValidWindows) {
    // An offset equal to the array size is valid as long as the length is 0.
    const ByteSpan atEnd(Zeros(10), 10, 0);
    EXPECT_EQ(atEnd.Offset(), 10);
    EXPECT_EQ(atEnd.Length(), 0);

    const ByteSpan whole(ArrayOf({1, 2, 3}));
    EXPECT_EQ(whole.Offset(), 0);
    EXPECT_EQ(whole.Length(), 3);

    // A null array is accepted and gives an empty span, with no array behind it.
    const ByteSpan none(nullptr);
    EXPECT_EQ(none.Length(), 0);
    EXPECT_EQ(none.GetUnderlyingArray(), nullptr);
    EXPECT_TRUE(ByteSpan::Empty().IsEmpty());
}

TEST(ByteSpanAccess, IndexesInsideTheWindowOnly) {
    auto array = ArrayOf({0, 1, 2, 3, 4, 5});
    const ByteSpan span(array, 2, 3);
    EXPECT_EQ(span[0], 2);
    EXPECT_EQ(span[2], 4);
    // Index 1 of a window at offset 2 is array index 3. The span is const, yet its bytes can be
    // written: const covers the window, not the array.
    span[1] = 0x99;
    EXPECT_EQ((*array)[3], 0x99); // spans share their array
    // Index 3 would be array element 5, which exists; the limit is the window's length of 3.
    EXPECT_THROW(span[3], IndexOutOfRangeError);
    EXPECT_THROW(span[-1], IndexOutOfRangeError);
    EXPECT_THROW(ByteSpan::Empty()[0], IndexOutOfRangeError);
}

TEST(ByteSpanSlice, SlicesShareTheArray) {
    auto array = Zeros(10);
    const ByteSpan span(array, 2, 5);
    // Slice offsets count from the window's start: 2 + 3 gives array offset 5, and 5 - 3 leaves 2
    // bytes.
    const ByteSpan tail = span.Slice(3);
    EXPECT_EQ(tail.Offset(), 5);
    EXPECT_EQ(tail.Length(), 2);
    EXPECT_EQ(tail.GetUnderlyingArray(), array);
    const ByteSpan middle = span.Slice(1, 2);
    EXPECT_EQ(middle.Offset(), 3);
    EXPECT_EQ(middle.Length(), 2);
    // Slicing exactly at the end gives an empty span, not an error.
    EXPECT_EQ(span.Slice(5).Length(), 0);
}

TEST(ByteSpanSlice, SliceCannotLeaveItsWindow) {
    // The array has room on both sides of the window; a slice must still stay inside the window.
    const ByteSpan span(Zeros(10), 2, 5);
    // Start 6 would be array index 8, and start -2 array index 0. Both lie inside the ten bytes
    // but outside the window's five.
    EXPECT_THROW(span.Slice(6), ArgumentError);
    EXPECT_THROW(span.Slice(-2), ArgumentError);
    // 3 + 5 is 8, beyond the window's length of 5, although the array positions 5 to 9 exist.
    EXPECT_THROW(span.Slice(3, 5), ArgumentError);
    EXPECT_THROW(span.Slice(-1, 2), ArgumentError);
    // 1 plus the largest int overflows, so the length has to be compared without forming that sum.
    EXPECT_THROW(span.Slice(1, std::numeric_limits<int>::max()), ArgumentError);
    EXPECT_THROW(span.Slice(std::numeric_limits<int>::max(), 0), ArgumentError);
    EXPECT_EQ(ByteSpan::Empty().Slice(0).Length(), 0);
    EXPECT_THROW(ByteSpan::Empty().Slice(1), ArgumentError);
}

TEST(ByteSpanCopy, CopiesIntoLongEnoughDestinations) {
    const ByteSpan source = ByteSpan::FromBytes(std::vector<std::uint8_t>{7, 8, 9});
    auto target = Zeros(5);
    // The destination may be longer than the source: three bytes land at array indexes 1 to 3, and
    // index 4 keeps its 0.
    source.CopyTo(ByteSpan(target, 1, 4));
    EXPECT_EQ(*target, (ByteArray{0, 7, 8, 9, 0}));

    auto second = Zeros(4);
    source.CopyTo(second, 1);
    EXPECT_EQ(*second, (ByteArray{0, 7, 8, 9}));

    try {
        // A window of 2 bytes cannot take 3. The copy has to raise an error that names the
        // destination.
        source.CopyTo(ByteSpan(target, 3, 2));
        FAIL() << "short destination accepted";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Destination span is shorter than source");
        EXPECT_EQ(e.ParamName(), "destination");
    }
    // From index 2 only 2 of the 4 bytes are left for 3, and index 5 is already past the end of
    // the array.
    EXPECT_THROW(source.CopyTo(second, 2), ArgumentError);
    EXPECT_THROW(source.CopyTo(second, 5), ArgumentError);
    // Copying nothing to nothing must not raise; an exception here would fail the test.
    ByteSpan::Empty().CopyTo(ByteSpan::Empty());
}

TEST(ByteSpanCopy, OverlappingCopyWithinOneArray) {
    auto array = ArrayOf({1, 2, 3, 4, 5});
    // Source and destination overlap by three bytes. Copying forward byte by byte would spread the
    // first value and give 1, 1, 1, 1, 1; the result must be as if the source had been read
    // completely first.
    ByteSpan(array, 0, 4).CopyTo(ByteSpan(array, 1, 4));
    EXPECT_EQ(*array, (ByteArray{1, 1, 2, 3, 4}));
}

TEST(ByteSpanCopy, ToArrayAndText) {
    const ByteSpan span(ArrayOf({9, 1, 23, 9}), 1, 2);
    EXPECT_EQ(span.ToArray(), (ByteArray{1, 23}));
    // The text is each byte in decimal with no separator, so 1 and 23 become "123".
    EXPECT_EQ(span.ToString(), "123");
    EXPECT_TRUE(ByteSpan::Empty().ToArray().empty());
}

TEST(ByteSpanEndian, BigEndianLayouts) {
    // Each write starts at position 1 of nine zero bytes, so the zeros around it show that no byte
    // outside its width is touched. The 24-bit and 48-bit writers drop the higher bits: 0xAA123456
    // leaves 12 34 56.
    const struct {
        const char* name;
        std::function<void(const ByteSpan&)> write;
        ByteArray expected;
    } cases[] = {
        {"u16",
         [](const ByteSpan& s) { ByteSpanBigEndian::WriteUInt16(s, 0x1234, 1); },
         {0, 0x12, 0x34, 0, 0, 0, 0, 0, 0}},
        {"u24",
         [](const ByteSpan& s) { ByteSpanBigEndian::WriteUInt24(s, 0xAA123456, 1); },
         {0, 0x12, 0x34, 0x56, 0, 0, 0, 0, 0}},
        {"u32",
         [](const ByteSpan& s) { ByteSpanBigEndian::WriteUInt32(s, 0x01020304, 1); },
         {0, 1, 2, 3, 4, 0, 0, 0, 0}},
        {"u48",
         [](const ByteSpan& s) { ByteSpanBigEndian::WriteUInt48(s, 0xFFFF010203040506, 1); },
         {0, 1, 2, 3, 4, 5, 6, 0, 0}},
        {"u64",
         [](const ByteSpan& s) { ByteSpanBigEndian::WriteUInt64(s, 0x0102030405060708, 1); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        const ByteSpan span = ByteSpan::Allocate(9);
        c.write(span);
        EXPECT_EQ(span.ToArray(), c.expected) << c.name;
    }
    const ByteSpan span(ArrayOf({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ByteSpanBigEndian::ReadUInt16(span, 1), 0x0102u);
    EXPECT_EQ(ByteSpanBigEndian::ReadUInt24(span, 1), 0x010203u);
    EXPECT_EQ(ByteSpanBigEndian::ReadUInt32(span, 1), 0x01020304u);
    EXPECT_EQ(ByteSpanBigEndian::ReadUInt48(span, 1), 0x010203040506u);
    EXPECT_EQ(ByteSpanBigEndian::ReadUInt64(span, 1), 0x0102030405060708u);
}

TEST(ByteSpanEndian, TwentyFourBitsBothWays) {
    const ByteSpan span = ByteSpan::Allocate(4);
    ByteSpanBigEndian::WriteUInt24(span, 0x123456, 1);
    EXPECT_EQ(span.ToArray(), (ByteArray{0x00, 0x12, 0x34, 0x56}));
    EXPECT_EQ(ByteSpanBigEndian::ReadUInt24(span, 1), 0x123456u);
    // The same bytes 12 34 56 read with the lowest byte first give 0x563412. The 32-bit read from
    // position 0 takes the leading 00 as its lowest byte.
    EXPECT_EQ(ByteSpanLittleEndian::ReadUInt24(span, 1), 0x563412u);
    EXPECT_EQ(ByteSpanLittleEndian::ReadUInt32(span, 0), 0x56341200u);
}

TEST(ByteSpanEndian, ValuesThatDoNotFitRaise) {
    const ByteSpan span = ByteSpan::Allocate(8);
    // Position plus width must not pass the length of 8: here 3 + 6 is 9, and the 16-bit read at 7
    // and the 32-bit read at 5 also reach 9.
    EXPECT_THROW(ByteSpanBigEndian::WriteUInt48(span, 0x010203040506, 3), IndexOutOfRangeError);
    EXPECT_THROW(ByteSpanBigEndian::ReadUInt16(span, 7), IndexOutOfRangeError);
    EXPECT_THROW(ByteSpanBigEndian::ReadUInt64(span, -1), IndexOutOfRangeError);
    EXPECT_THROW(ByteSpanLittleEndian::ReadUInt32(span, 5), IndexOutOfRangeError);
    // Adding 3 to the largest int would overflow, so this position must be refused without relying
    // on that sum.
    EXPECT_THROW(ByteSpanBigEndian::ReadUInt24(span, std::numeric_limits<int>::max()), IndexOutOfRangeError);
    // A window inside a larger array stops at its own end.
    const ByteSpan window(Zeros(16), 4, 4);
    EXPECT_THROW(ByteSpanBigEndian::WriteUInt32(window, 1, 1), IndexOutOfRangeError);
}

TEST(ByteSpanReuse, KeepsALongEnoughSpanOtherwiseMakesANewOne) {
    auto array = Zeros(20);
    const ByteSpan span(array, 2, 16);
    // 12 bytes fit into the span's 16, so the array and offset stay and only the length shrinks.
    const ByteSpan reused = ByteSpanLittleEndian::Reuse(span, 12);
    EXPECT_EQ(reused.GetUnderlyingArray(), array);
    EXPECT_EQ(reused.Offset(), 2);
    EXPECT_EQ(reused.Length(), 12);

    // What counts is the span's length of 16, not the array's 20 bytes: a request for 20 gets a
    // new array.
    const ByteSpan fresh = ByteSpanLittleEndian::Reuse(span, 20);
    EXPECT_NE(fresh.GetUnderlyingArray(), array);
    EXPECT_EQ(fresh.Offset(), 0);
    EXPECT_EQ(fresh.Length(), 20);
    EXPECT_EQ(fresh.GetUnderlyingArray()->size(), 20u);
}

} // namespace
} // namespace transport
