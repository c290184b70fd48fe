#pragma once

#include "transport/transport_errors.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace transport {

// The byte arrays that spans name. Shared so that a span queued on another thread keeps its bytes.
using ByteArray = std::vector<std::uint8_t>;
using ByteArrayPtr = std::shared_ptr<ByteArray>;

// A window (array, offset, length) of a shared byte array, copied by value. Every element access,
// slice and copy is range-checked and raises instead of touching bytes outside the window; the
// checks are written so that `offset + length` never overflows. Spans over the same array share its
// bytes: a write through one is seen through all. A span with no array is the empty span (0, 0).
// Copying a span never allocates.
class ByteSpan {
public:
    // The empty span.
    ByteSpan() = default;
    // The whole array (or the empty span when there is none); also the conversion from an array.
    ByteSpan(ByteArrayPtr array); // NOLINT(google-explicit-constructor): arrays pass where spans go
    // A window of the array; raises ArgumentError ("Invalid offset", "Invalid length: {0}",
    // "Invalid length. Length: {0} Offset: {1} Array size: {2}") when it does not fit.
    ByteSpan(ByteArrayPtr array, int offset, int length);

    static ByteSpan Empty() { return ByteSpan(); }
    // A span over a new array holding `bytes`.
    static ByteSpan FromBytes(std::span<const std::uint8_t> bytes);
    // A span over a new zeroed array of `length` bytes.
    static ByteSpan Allocate(int length);

    int Offset() const { return offset_; }
    int Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    const ByteArrayPtr& GetUnderlyingArray() const { return array_; }

    // Element i of the window (0 <= i < Length), else IndexOutOfRangeError. Constness of the span
    // does not make its bytes constant, as with std::span.
    std::uint8_t& operator[](int index) const;

    ByteSpan Slice(int offset) const;
    ByteSpan Slice(int offset, int length) const;

    // Copies this span's bytes to the start of `destination`; ArgumentError "Destination span is
    // shorter than source" (parameter "destination") when it does not fit. Overlap is allowed.
    void CopyTo(const ByteSpan& destination) const;
    void CopyTo(const ByteArrayPtr& array, int offset) const;

    ByteArray ToArray() const;
    // The bytes of the window for handing to a socket; empty for the empty span.
    std::span<std::uint8_t> AsSpan() const;
    // Decimal byte values without separators, for logs only (bytes 1, 23 give "123").
    std::string ToString() const;

private:
    ByteArrayPtr array_;
    int offset_ = 0;
    int length_ = 0;
};

// Unsigned integers in network byte order (most significant byte first) at `index` of a span. Each
// byte goes through the span's checked element access, so a value that does not fit raises; a write
// that starts inside the span but runs past its end has written the bytes that fitted.
struct ByteSpanBigEndian {
    static void WriteUInt16(const ByteSpan& span, std::uint16_t value, int index);
    static void WriteUInt24(const ByteSpan& span, std::uint32_t value, int index);
    static void WriteUInt32(const ByteSpan& span, std::uint32_t value, int index);
    static void WriteUInt48(const ByteSpan& span, std::uint64_t value, int index);
    static void WriteUInt64(const ByteSpan& span, std::uint64_t value, int index);
    static std::uint16_t ReadUInt16(const ByteSpan& span, int index);
    static std::uint32_t ReadUInt24(const ByteSpan& span, int index);
    static std::uint32_t ReadUInt32(const ByteSpan& span, int index);
    static std::uint64_t ReadUInt48(const ByteSpan& span, int index);
    static std::uint64_t ReadUInt64(const ByteSpan& span, int index);
};

// Little-endian reads and span reuse.
struct ByteSpanLittleEndian {
    static std::uint32_t ReadUInt24(const ByteSpan& span, int index);
    static std::uint32_t ReadUInt32(const ByteSpan& span, int index);
    // The first `size` bytes of `span` when it is long enough (same array and offset), otherwise a
    // span over a new zeroed array of exactly `size` bytes.
    static ByteSpan Reuse(const ByteSpan& span, int size);
};

} // namespace transport
