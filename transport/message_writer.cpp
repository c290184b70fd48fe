/*
 * Fills a fixed-capacity byte buffer with little-endian values and length-prefixed nested
 * messages. A write first has Reserve check the room, then stores its bytes at the write position,
 * then calls Advance to move the position, the length and the dirty mark together. That order is
 * what makes a failed write leave the writer unchanged. StartMessage and EndMessage work as a
 * stack of header positions, so messages close innermost first. A pooled writer goes through Get,
 * which clears it, then the writes, then Recycle; stale bytes stay in the buffer until the next
 * Clear.
 */
#include "transport/message_writer.h"

#include "transport/utf8_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace transport {
namespace {

// Open nested messages are rarely deeper than a few levels; reserving keeps Start/End allocation free.
constexpr std::size_t ExpectedNesting = 8;

// Must agree with the loop in WritePacked, because WriteBytesAndSize reserves room from this
// count. Zero still takes one byte, 300 takes two (300 >> 7 is 2), and the largest 32-bit value
// takes five.
int PackedSize(std::uint32_t value) {
    int n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

void ThrowOverrun() {
    throw BufferOverrunError("Write past the end of the message buffer");
}

} // namespace

ObjectPool<MessageWriter>& MessageWriter::WriterPool() {
    // Each writer holds a 64000-byte buffer: past 128 idle ones, a writer given back is freed.
    static ObjectPool<MessageWriter> pool(
        "MessageWriter", [] { return std::make_unique<MessageWriter>(BufferSize); }, 128);
    return pool;
}

MessageWriter* MessageWriter::Get(SendOption option) {
    MessageWriter* writer = WriterPool().GetObject();
    // Recycle resets only the length and position, so the old bytes, option and any open messages
    // are dropped here.
    writer->Clear(option);
    return writer;
}

MessageWriter::MessageWriter(int bufferSize) {
    if (bufferSize < 0) {
        throw ArgumentError("Invalid buffer size", "bufferSize");
    }
    storage_.assign(static_cast<std::size_t>(bufferSize), 0);
    buffer_ = storage_.data();
    capacity_ = bufferSize;
    messageStarts_.reserve(ExpectedNesting);
}

// The position stays 0, so writes overwrite the given bytes from the start. Length already equals
// the capacity and cannot grow.
MessageWriter::MessageWriter(std::vector<std::uint8_t> bytes) : storage_(std::move(bytes)) {
    if (storage_.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw ArgumentError("Invalid buffer size", "bytes");
    }
    buffer_ = storage_.data();
    capacity_ = static_cast<int>(storage_.size());
    length_ = capacity_;
    dirtyEnd_ = capacity_; // the caller's bytes are not known to be zero
    messageStarts_.reserve(ExpectedNesting);
}

MessageWriter MessageWriter::Over(std::span<std::uint8_t> bytes, int position) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw ArgumentError("Invalid buffer size", "bytes");
    }
    MessageWriter writer;
    writer.buffer_ = bytes.data();
    writer.capacity_ = static_cast<int>(bytes.size());
    writer.length_ = writer.capacity_;
    // Nothing is known about the borrowed memory, so a later Clear has to zero the whole range.
    writer.dirtyEnd_ = writer.capacity_;
    // Runs after the capacity is set because SetPosition checks against it; a position outside the
    // memory raises BufferOverrunError.
    writer.SetPosition(position);
    return writer;
}

// The source ends with a null buffer and zero capacity, so a later write of one or more bytes to
// it, or a Clear, raises BufferOverrunError instead of touching memory it gave up.
MessageWriter::MessageWriter(MessageWriter&& other) noexcept
    : storage_(std::move(other.storage_)), buffer_(std::exchange(other.buffer_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)), length_(std::exchange(other.length_, 0)),
      position_(std::exchange(other.position_, 0)), dirtyEnd_(std::exchange(other.dirtyEnd_, 0)),
      option_(other.option_), messageStarts_(std::move(other.messageStarts_)) {}

MessageWriter& MessageWriter::operator=(MessageWriter&& other) noexcept {
    // Without this check a self-move would null the writer's own buffer pointer.
    if (this != &other) {
        // Moving a vector keeps its bytes where they are, so the buffer pointer stays valid.
        storage_ = std::move(other.storage_);
        buffer_ = std::exchange(other.buffer_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        length_ = std::exchange(other.length_, 0);
        position_ = std::exchange(other.position_, 0);
        dirtyEnd_ = std::exchange(other.dirtyEnd_, 0);
        option_ = other.option_;
        messageStarts_ = std::move(other.messageStarts_);
    }
    return *this;
}

void MessageWriter::Clear(SendOption option) {
    const int header = option == SendOption::Reliable ? 3 : 1;
    // Checked before anything changes, so a buffer too small for the header keeps its content.
    if (capacity_ < header) {
        ThrowOverrun();
    }
    // Only bytes below dirtyEnd_ can be non-zero, so this is the same as zeroing the whole buffer.
    if (dirtyEnd_ > 0) {
        std::memset(buffer_, 0, static_cast<std::size_t>(dirtyEnd_));
    }
    messageStarts_.clear();
    option_ = option;
    buffer_[0] = static_cast<std::uint8_t>(option);
    // Only the option byte is non-zero so far. For Reliable the two id bytes are still zero, so
    // they count toward the length (3) but not toward the dirty extent.
    dirtyEnd_ = 1;
    length_ = header;
    position_ = header;
}

void MessageWriter::Recycle() {
    // Reset before PutObject, since once the pool holds the writer another taker may get it and it
    // must not be touched here.
    const int length = std::exchange(length_, 0);
    const int position = std::exchange(position_, 0);
    try {
        WriterPool().PutObject(this);
    } catch (...) {
        // Not ours to give back: leave the writer as it was.
        length_ = length;
        position_ = position;
        throw;
    }
}

void MessageWriter::Reserve(int count) const {
    // Written as a subtraction because position_ + count could overflow an int, while position_
    // always lies in 0 .. capacity_.
    if (count < 0 || count > capacity_ - position_) {
        ThrowOverrun();
    }
}

void MessageWriter::Advance(int count) {
    position_ += count;
    // Length is a high-water mark: with length 10 and the position moved back to 3, writing 2
    // bytes gives position 5 and length still 10.
    length_ = std::max(length_, position_);
    dirtyEnd_ = std::max(dirtyEnd_, position_);
}

void MessageWriter::PutLittleEndian(std::uint64_t value, int count) {
    Reserve(count);
    std::uint8_t* out = buffer_ + position_;
    // Shifting bytes out one at a time gives the same wire order on any host and needs no
    // alignment: 0x1234 with count 2 is stored as 34 12.
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    Advance(count);
}

void MessageWriter::SetPosition(int position) {
    if (position < 0 || position > capacity_) {
        ThrowOverrun();
    }
    position_ = position;
}

void MessageWriter::StartMessage(std::uint8_t tag) {
    Reserve(3);
    // Stores an index, not a pointer, and only after the room check, so a failed start leaves no
    // open message behind.
    messageStarts_.push_back(position_);
    buffer_[position_] = 0;
    buffer_[position_ + 1] = 0;
    buffer_[position_ + 2] = tag;
    Advance(3);
}

void MessageWriter::EndMessage() {
    if (messageStarts_.empty()) {
        throw InvalidOperationError("EndMessage without an open message");
    }
    const int start = messageStarts_.back();
    // Measured from the write position, not the length, so the position must be at the payload's
    // end here. Start 3 and position 306 give 300, stored as 2C 01. An enclosing message also
    // counts the inner 3-byte headers. The result is negative if SetPosition moved back into the
    // header.
    const int payload = position_ - start - 3;
    if (payload < 0 || payload > 0xFFFF) {
        throw InvalidOperationError("Nested message length out of range: " + std::to_string(payload));
    }
    // Popped only after the range check, so a rejected message is still open and can be cancelled.
    messageStarts_.pop_back();
    buffer_[start] = static_cast<std::uint8_t>(payload);
    buffer_[start + 1] = static_cast<std::uint8_t>(payload >> 8);
}

void MessageWriter::CancelMessage() {
    if (messageStarts_.empty()) {
        throw InvalidOperationError("CancelMessage without an open message");
    }
    const int start = messageStarts_.back();
    messageStarts_.pop_back();
    position_ = start;
    // dirtyEnd_ is left alone because the dropped bytes are still in the buffer and the next Clear
    // must zero them.
    length_ = start;
}

bool MessageWriter::HasBytes(int expected) const {
    // Widened so that a large `expected` plus the header cannot overflow. The comparison is
    // strict: a None writer holding only its header has length 1, and HasBytes(0) is false.
    return static_cast<long long>(length_) > static_cast<long long>(expected) + HeaderSize();
}

void MessageWriter::Write(bool value) {
    PutLittleEndian(value ? 1 : 0, 1);
}
void MessageWriter::Write(std::int8_t value) {
    PutLittleEndian(static_cast<std::uint8_t>(value), 1);
}
void MessageWriter::Write(std::uint8_t value) {
    PutLittleEndian(value, 1);
}
void MessageWriter::Write(std::int16_t value) {
    PutLittleEndian(static_cast<std::uint16_t>(value), 2);
}
void MessageWriter::Write(std::uint16_t value) {
    PutLittleEndian(value, 2);
}
void MessageWriter::Write(std::int32_t value) {
    PutLittleEndian(static_cast<std::uint32_t>(value), 4);
}
void MessageWriter::Write(std::uint32_t value) {
    PutLittleEndian(value, 4);
}
void MessageWriter::Write(std::int64_t value) {
    PutLittleEndian(static_cast<std::uint64_t>(value), 8);
}
void MessageWriter::Write(std::uint64_t value) {
    PutLittleEndian(value, 8);
}
void MessageWriter::Write(float value) {
    // Sends the float's bit pattern unchanged, so 1.0f (0x3F800000) becomes 00 00 80 3F.
    PutLittleEndian(std::bit_cast<std::uint32_t>(value), 4);
}

void MessageWriter::Write(std::string_view value) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
    if (IsValidUtf8(bytes)) {
        WriteBytesAndSize(bytes);
        return;
    }
    // The packed size must describe the cleaned text, whose byte count can differ from the
    // input's. Valid text skips this copy.
    const std::string clean = SanitizeUtf8(bytes);
    WriteBytesAndSize({reinterpret_cast<const std::uint8_t*>(clean.data()), clean.size()});
}

void MessageWriter::Write(std::span<const std::uint8_t> bytes) {
    // Compared as size_t before narrowing, so a huge span cannot wrap to a small or negative int.
    if (bytes.size() > static_cast<std::size_t>(capacity_)) {
        ThrowOverrun();
    }
    const int count = static_cast<int>(bytes.size());
    Reserve(count);
    // An empty span may have a null data pointer, which memmove must not be given even for zero
    // bytes.
    if (count > 0) {
        // memmove: the bytes may come from this writer's own buffer.
        std::memmove(buffer_ + position_, bytes.data(), bytes.size());
    }
    Advance(count);
}

void MessageWriter::Write(std::span<const std::uint8_t> bytes, int length) {
    Write(bytes, 0, length);
}

void MessageWriter::Write(std::span<const std::uint8_t> bytes, int offset, int length) {
    if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) {
        throw ArgumentError("Invalid offset", "offset");
    }
    // The offset was checked first, so the subtraction cannot wrap. With 10 bytes and offset 8, a
    // length of 3 exceeds the remaining 2 and is refused.
    if (length < 0 || static_cast<std::size_t>(length) > bytes.size() - static_cast<std::size_t>(offset)) {
        throw ArgumentError("Invalid length: " + std::to_string(length), "length");
    }
    Write(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

void MessageWriter::Write(const MessageWriter& other, bool includeHeader) {
    int start = 0;
    if (!includeHeader) {
        if (other.option_ == SendOption::None) {
            start = 1;
        } else if (other.option_ == SendOption::Reliable) {
            start = 3;
        }
    }
    // A writer with nothing past the skipped header adds nothing, and the subtraction below stays
    // positive.
    if (other.length_ <= start) {
        return;
    }
    Write(std::span<const std::uint8_t>(other.buffer_ + start,
                                        static_cast<std::size_t>(other.length_ - start)));
}

void MessageWriter::WriteBytesAndSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(capacity_)) {
        ThrowOverrun();
    }
    const auto count = static_cast<std::uint32_t>(bytes.size());
    // Check the whole write first so that a failure leaves no half-written length behind.
    Reserve(PackedSize(count) + static_cast<int>(count));
    WritePacked(count);
    Write(bytes);
}

// Encodes into a local array first, so the size is known before the buffer is touched. For 300 the
// low seven bits are 0x2C, sent as AC with the continuation bit, followed by 02.
void MessageWriter::WritePacked(std::uint32_t value) {
    std::uint8_t bytes[5];
    int n = 0;
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            b |= 0x80;
        }
        bytes[n++] = b;
    } while (value != 0);
    Reserve(n);
    std::memcpy(buffer_ + position_, bytes, static_cast<std::size_t>(n));
    Advance(n);
}

std::vector<std::uint8_t> MessageWriter::ToByteArray(bool includeHeader) const {
    int start = 0;
    if (!includeHeader) {
        if (option_ == SendOption::None) {
            start = 1;
        } else if (option_ == SendOption::Reliable) {
            start = 3;
        } else {
            throw NotImplementedError("ToByteArray without the header for send option " +
                                      std::to_string(static_cast<int>(option_)));
        }
    }
    // Covers a recycled writer, whose length of 0 lies below the header size; the range below
    // would otherwise run backwards.
    if (length_ <= start) {
        return {};
    }
    return {buffer_ + start, buffer_ + length_};
}

} // namespace transport
