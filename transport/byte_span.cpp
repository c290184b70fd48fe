/*
 * Implements range-checked windows over a shared byte array, and fixed-width integer access on top
 * of them. A window is validated when it is built or sliced; element access then compares the
 * index with the window's length alone and adds the offset. The array must therefore not shrink
 * while a span names it, since the stored offset and length are not compared with its size again.
 * The integer helpers go byte by byte through the checked element access.
 */
#include "transport/byte_span.h"

#include <cstring>
#include <limits>

namespace transport {
namespace {

// A missing array counts as size 0. The signed 64-bit result keeps comparisons with int offsets
// signed.
long long ArraySize(const ByteArrayPtr& array) {
    return array ? static_cast<long long>(array->size()) : 0;
}

// Checks a window of `length` bytes at `offset` inside `size` bytes. The comparisons never add offset
// and length, so no sum can overflow.
void CheckWindow(long long size, int offset, int length) {
    // An offset equal to the size passes: it names an empty window at the very end.
    if (offset < 0 || offset > size) {
        throw ArgumentError("Invalid offset", "offset");
    }
    if (length < 0) {
        throw ArgumentError("Invalid length: " + std::to_string(length), "length");
    }
    // The offset is already known to lie in 0..size, so the subtraction cannot go negative. With
    // size 10 and offset 8, length 2 fits and length 3 raises.
    if (length > size - offset) {
        throw ArgumentError("Invalid length. Length: " + std::to_string(length) +
                                " Offset: " + std::to_string(offset) + " Array size: " + std::to_string(size),
                            "length");
    }
}

// index + step as an element index of `span`, without overflowing on a huge index.
int Step(int index, int step) {
    // Steps here run from 0 to 7, so the subtraction cannot overflow. A negative index passes
    // through and is rejected by the element access instead.
    if (index > std::numeric_limits<int>::max() - step) {
        throw IndexOutOfRangeError("Index was outside the bounds of the span.");
    }
    return index + step;
}

} // namespace

ByteSpan::ByteSpan(ByteArrayPtr array) : array_(std::move(array)) {
    if (array_) {
        // Offsets and lengths are ints, so the size must be checked before the narrowing cast
        // below.
        if (array_->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            throw ArgumentError("Invalid length", "array");
        }
        length_ = static_cast<int>(array_->size());
    }
}

ByteSpan::ByteSpan(ByteArrayPtr array, int offset, int length) : array_(std::move(array)) {
    // Without an array only the window (0, 0) is accepted, which keeps the rule that a null array
    // implies length 0.
    if (!array_) {
        if (offset != 0) {
            throw ArgumentError("Invalid offset", "offset");
        }
        if (length != 0) {
            throw ArgumentError("Invalid length", "offset");
        }
        return;
    }
    CheckWindow(ArraySize(array_), offset, length);
    offset_ = offset;
    length_ = length;
}

// The bytes are copied, so the result does not depend on the lifetime of the source.
ByteSpan ByteSpan::FromBytes(std::span<const std::uint8_t> bytes) {
    return ByteSpan(std::make_shared<ByteArray>(bytes.begin(), bytes.end()));
}

ByteSpan ByteSpan::Allocate(int length) {
    // Must come before the cast to size_t, which would turn -1 into an enormous size.
    if (length < 0) {
        throw ArgumentError("Invalid length: " + std::to_string(length), "length");
    }
    return ByteSpan(std::make_shared<ByteArray>(static_cast<std::size_t>(length), 0));
}

std::uint8_t& ByteSpan::operator[](int index) const {
    // This also covers the span with no array: its length is 0, so no index reaches the
    // dereference.
    if (index < 0 || index >= length_) {
        throw IndexOutOfRangeError("Index was outside the bounds of the span.");
    }
    return (*array_)[static_cast<std::size_t>(offset_) + static_cast<std::size_t>(index)];
}

ByteSpan ByteSpan::Slice(int offset) const {
    // Checked before the subtraction below, which could overflow for a very negative offset. An
    // offset equal to the length gives an empty slice.
    if (offset < 0 || offset > length_) {
        throw ArgumentError("Invalid offset", "offset");
    }
    return Slice(offset, length_ - offset);
}

ByteSpan ByteSpan::Slice(int offset, int length) const {
    // A slice stays inside this window, not merely inside the array, so a codec handed a span
    // cannot reach the bytes around it.
    CheckWindow(length_, offset, length);
    if (!array_) {
        return ByteSpan();
    }
    // Offsets are kept relative to the array, not the parent: slicing (2, 3) from a window at
    // offset 4 gives offset 6.
    return ByteSpan(array_, offset_ + offset, length);
}

void ByteSpan::CopyTo(const ByteSpan& destination) const {
    if (destination.length_ < length_) {
        throw ArgumentError("Destination span is shorter than source", "destination");
    }
    // Either side may have no array when nothing is to be copied, so return before touching the
    // pointers.
    if (length_ == 0) {
        return;
    }
    // Both spans may view the same array, and memmove copes with overlapping ranges where memcpy
    // does not.
    std::memmove(destination.array_->data() + destination.offset_, array_->data() + offset_,
                 static_cast<std::size_t>(length_));
}

void ByteSpan::CopyTo(const ByteArrayPtr& array, int offset) const {
    const long long size = ArraySize(array);
    if (offset < 0 || offset > size) {
        throw ArgumentError("Invalid offset", "offset");
    }
    // Everything from the offset to the array's end becomes the destination, so the other overload
    // reports a source that is too long.
    CopyTo(ByteSpan(array, offset, static_cast<int>(size - offset)));
}

ByteArray ByteSpan::ToArray() const {
    if (length_ == 0) {
        return {};
    }
    const auto begin = array_->begin() + offset_;
    return ByteArray(begin, begin + length_);
}

// The result does not own the bytes: some holder of the array must outlive its use.
std::span<std::uint8_t> ByteSpan::AsSpan() const {
    if (length_ == 0) {
        return {};
    }
    return {array_->data() + offset_, static_cast<std::size_t>(length_)};
}

std::string ByteSpan::ToString() const {
    std::string text;
    // A byte prints as at most three digits.
    text.reserve(static_cast<std::size_t>(length_) * 3);
    for (int i = 0; i < length_; ++i) {
        text += std::to_string((*this)[i]);
    }
    return text;
}

namespace {

// Only the low `count` bytes are stored, highest first; larger values are silently truncated.
// Writing 0x01020304 with count 3 stores 02 03 04.
void WriteBigEndian(const ByteSpan& span, std::uint64_t value, int index, int count) {
    for (int i = 0; i < count; ++i) {
        span[Step(index, i)] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
    }
}

std::uint64_t ReadBigEndian(const ByteSpan& span, int index, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        // Earlier bytes move up as each new one arrives: 01 02 gives 0x0102, which is 258. Eight
        // bytes fill the result exactly.
        value = (value << 8) | span[Step(index, i)];
    }
    return value;
}

std::uint64_t ReadLittleEndian(const ByteSpan& span, int index, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        // Widening before the shift keeps a high top byte from becoming a sign bit. Bytes 01 02 03
        // give 0x030201.
        value |= static_cast<std::uint64_t>(span[Step(index, i)]) << (8 * i);
    }
    return value;
}

} // namespace

void ByteSpanBigEndian::WriteUInt16(const ByteSpan& span, std::uint16_t value, int index) {
    WriteBigEndian(span, value, index, 2);
}
void ByteSpanBigEndian::WriteUInt24(const ByteSpan& span, std::uint32_t value, int index) {
    WriteBigEndian(span, value, index, 3);
}
void ByteSpanBigEndian::WriteUInt32(const ByteSpan& span, std::uint32_t value, int index) {
    WriteBigEndian(span, value, index, 4);
}
void ByteSpanBigEndian::WriteUInt48(const ByteSpan& span, std::uint64_t value, int index) {
    WriteBigEndian(span, value, index, 6);
}
void ByteSpanBigEndian::WriteUInt64(const ByteSpan& span, std::uint64_t value, int index) {
    WriteBigEndian(span, value, index, 8);
}
std::uint16_t ByteSpanBigEndian::ReadUInt16(const ByteSpan& span, int index) {
    return static_cast<std::uint16_t>(ReadBigEndian(span, index, 2));
}
std::uint32_t ByteSpanBigEndian::ReadUInt24(const ByteSpan& span, int index) {
    return static_cast<std::uint32_t>(ReadBigEndian(span, index, 3));
}
std::uint32_t ByteSpanBigEndian::ReadUInt32(const ByteSpan& span, int index) {
    return static_cast<std::uint32_t>(ReadBigEndian(span, index, 4));
}
std::uint64_t ByteSpanBigEndian::ReadUInt48(const ByteSpan& span, int index) {
    return ReadBigEndian(span, index, 6);
}
std::uint64_t ByteSpanBigEndian::ReadUInt64(const ByteSpan& span, int index) {
    return ReadBigEndian(span, index, 8);
}

std::uint32_t ByteSpanLittleEndian::ReadUInt24(const ByteSpan& span, int index) {
    return static_cast<std::uint32_t>(ReadLittleEndian(span, index, 3));
}
std::uint32_t ByteSpanLittleEndian::ReadUInt32(const ByteSpan& span, int index) {
    return static_cast<std::uint32_t>(ReadLittleEndian(span, index, 4));
}

ByteSpan ByteSpanLittleEndian::Reuse(const ByteSpan& span, int size) {
    if (size < 0) {
        throw ArgumentError("Invalid length: " + std::to_string(size), "size");
    }
    // The reused bytes keep their old contents, unlike a fresh allocation, and writes to them show
    // through the original span.
    if (span.Length() >= size) {
        return span.Slice(0, size);
    }
    return ByteSpan::Allocate(size);
}

} // namespace transport
