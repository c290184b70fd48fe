/*
 * Reads little-endian values, packed integers, strings and nested messages from a byte buffer, and
 * edits nested messages in place. Pooled readers own their storage; a child from ReadMessage
 * borrows its parent's buffer and keeps a parent_ link, with offset_ counted from the start of
 * that shared buffer and position_ from its own payload. The Read methods check through Require
 * before the position moves. RemoveMessage and InsertMessage follow the parent_ links to keep
 * lengths, positions and headers in step. For a receive, GetForReceive comes first and
 * CompleteReceive follows once the bytes have arrived.
 */
#include "transport/message_reader.h"

#include "transport/utf8_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace transport {
namespace {

// The count is a long long so that a packed count above the int range is reported as it was read,
// not as a negative number.
[[noreturn]] void ThrowTooShort(long long count, int remaining) {
    throw InvalidDataError("Read length is longer than message length: " + std::to_string(count) + " of " +
                           std::to_string(remaining));
}

[[noreturn]] void ThrowPastBuffer() {
    throw BufferOverrunError("Read past the end of the message buffer");
}

// Low byte first: 0x1234 is stored as 34 12. Higher bits are cut off, so a length above 65535
// would wrap; InsertMessage checks for that beforehand.
void StoreUInt16(std::uint8_t* at, int value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

ObjectPool<MessageReader>& MessageReader::ReaderPool() {
    // A reader may hold a 64 KiB receive buffer: past 256 idle ones, a reader given back is freed.
    static ObjectPool<MessageReader> pool(
        "MessageReader", [] { return std::make_unique<MessageReader>(); }, 256);
    return pool;
}

// Two marks describe the storage: bytes from dirtyEnd_ on are zero, and staleEnd_ is -1 unless a
// receive is pending. The buffer may come out longer than `size`, since storage that is already
// large enough is used whole: asking for 100 bytes on a reader that holds 65536 gives a
// bufferLength_ of 65536.
void MessageReader::UseStorage(int size, bool zero) {
    const auto wanted = static_cast<std::size_t>(size);
    if (staleEnd_ >= 0) {
        // A receive that never completed may have written anywhere in the buffer.
        dirtyEnd_ = static_cast<int>(storage_.size());
        staleEnd_ = -1;
    }
    if (storage_.size() >= wanted) {
        // Only bytes below dirtyEnd_ can be non-zero, so this zeroes the whole buffer.
        if (zero && dirtyEnd_ > 0) {
            std::memset(storage_.data(), 0, static_cast<std::size_t>(dirtyEnd_));
            dirtyEnd_ = 0;
        }
    } else {
        // Within the vector's capacity this reuses the old allocation.
        storage_.assign(wanted, 0);
        dirtyEnd_ = 0;
    }
    buffer_ = storage_.data();
    bufferLength_ = static_cast<int>(storage_.size());
}

// A child writes into the buffer of the reader at the top, and it is that reader's mark that
// decides how much is zeroed on reuse, so the whole chain is marked.
void MessageReader::MarkWritten() {
    for (MessageReader* r = this; r != nullptr; r = r->parent_) {
        r->dirtyEnd_ = r->bufferLength_;
    }
}

MessageReader* MessageReader::GetForReceive(int minimumSize) {
    if (minimumSize < 0) {
        throw ArgumentError("Invalid size", "minimumSize");
    }
    MessageReader* reader = ReaderPool().GetObject();
    reader->UseStorage(minimumSize, false);
    // The old bytes stay for now, which saves clearing what the datagram will overwrite; their end
    // is noted so that CompleteReceive can clear the rest.
    reader->staleEnd_ = reader->dirtyEnd_;
    reader->parent_ = nullptr;
    reader->tag_ = 255;
    reader->offset_ = 0;
    reader->position_ = 0;
    reader->length_ = 0;
    return reader;
}

// Zeroes only what the new datagram left of the old content. With old bytes below 900 and 200
// received, it clears 200 to 899 and dirtyEnd_ becomes 200.
void MessageReader::CompleteReceive(int bytesReceived) {
    const int n = std::clamp(bytesReceived, 0, bufferLength_);
    if (staleEnd_ > n) {
        std::memset(buffer_ + n, 0, static_cast<std::size_t>(staleEnd_ - n));
    }
    if (staleEnd_ >= 0) {
        dirtyEnd_ = n;
        staleEnd_ = -1;
    } else {
        // No receive was pending, so older bytes above n may still be there and the mark must not
        // shrink.
        dirtyEnd_ = std::max(dirtyEnd_, n);
    }
    length_ = bytesReceived;
    offset_ = 0;
    position_ = 0;
}

// A top-level reader over everything its storage holds.
void MessageReader::ReadWholeStorage() {
    buffer_ = storage_.data();
    bufferLength_ = static_cast<int>(storage_.size());
    dirtyEnd_ = bufferLength_;
    staleEnd_ = -1;
    parent_ = nullptr;
    tag_ = 255;
    offset_ = 0;
    position_ = 0;
    length_ = bufferLength_;
}

MessageReader* MessageReader::Get(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw ArgumentError("Invalid length", "bytes");
    }
    MessageReader* reader = ReaderPool().GetObject();
    reader->storage_.assign(bytes.begin(), bytes.end());
    reader->ReadWholeStorage();
    return reader;
}

MessageReader* MessageReader::GetExact(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw ArgumentError("Invalid length", "bytes");
    }
    MessageReader* reader = ReaderPool().GetObject();
    if (reader->storage_.capacity() != bytes.size()) {
        // A fresh allocation of exactly this size: a large buffer from an earlier use is given back.
        std::vector<std::uint8_t>(bytes.begin(), bytes.end()).swap(reader->storage_);
    } else {
        reader->storage_.assign(bytes.begin(), bytes.end());
    }
    reader->ReadWholeStorage();
    return reader;
}

// Opens the nested message whose 3-byte header starts at `offset`. The whole span is copied, so
// indexes in the reader match those in `bytes`. For 02 00 07 AA BB at offset 0 the length is 2,
// the tag 7 and the payload starts at index 3. A header that does not fit gives null, not an
// exception.
MessageReader* MessageReader::Get(std::span<const std::uint8_t> bytes, int offset) {
    if (offset < 0 || bytes.size() < static_cast<std::size_t>(offset) + 3) {
        return nullptr;
    }
    const std::size_t at = static_cast<std::size_t>(offset);
    const int length = bytes[at] | (bytes[at + 1] << 8);
    // A header that announces more bytes than follow it is malformed; refuse it here rather than hand
    // out a reader whose Length lies about its buffer.
    if (static_cast<std::size_t>(length) > bytes.size() - at - 3) {
        return nullptr;
    }
    MessageReader* reader = Get(bytes);
    reader->tag_ = bytes[at + 2];
    reader->length_ = length;
    reader->offset_ = offset + 3;
    return reader;
}

MessageReader* MessageReader::GetSized(int minimumSize) {
    if (minimumSize < 0) {
        throw ArgumentError("Invalid size", "minimumSize");
    }
    MessageReader* reader = ReaderPool().GetObject();
    // Zeroed at once, unlike in GetForReceive, because no CompleteReceive has to follow that would
    // clear old bytes.
    reader->UseStorage(minimumSize, true);
    reader->parent_ = nullptr;
    reader->tag_ = 255;
    reader->offset_ = 0;
    reader->position_ = 0;
    reader->length_ = 0;
    return reader;
}

// Copies the whole buffer, not just the payload, so that offset_ and position_ keep their meaning.
// The copy has no parent_ even when the source is nested, so editing it leaves the source's
// ancestors alone.
MessageReader* MessageReader::Get(const MessageReader& source) {
    MessageReader* reader = GetSized(source.bufferLength_);
    if (source.bufferLength_ > 0) {
        std::memcpy(reader->buffer_, source.buffer_, static_cast<std::size_t>(source.bufferLength_));
        // GetSized left the mark at 0; without this line the next user of the storage would skip
        // the zeroing and see these bytes.
        reader->dirtyEnd_ = source.bufferLength_;
    }
    reader->position_ = source.position_;
    reader->length_ = source.length_;
    reader->offset_ = source.offset_;
    reader->tag_ = source.tag_;
    return reader;
}

// Moving the vector hands over its allocation, so buffer_ stays valid in the new object. Children
// hold the address of their parent object, however, so a reader must stay where it is while
// children of it are in use.
MessageReader::MessageReader(MessageReader&& other) noexcept
    : storage_(std::move(other.storage_)), buffer_(std::exchange(other.buffer_, nullptr)),
      bufferLength_(std::exchange(other.bufferLength_, 0)), tag_(std::exchange(other.tag_, 255)),
      length_(std::exchange(other.length_, 0)), offset_(std::exchange(other.offset_, 0)),
      position_(std::exchange(other.position_, 0)), parent_(std::exchange(other.parent_, nullptr)),
      dirtyEnd_(std::exchange(other.dirtyEnd_, 0)), staleEnd_(std::exchange(other.staleEnd_, -1)) {}

MessageReader& MessageReader::operator=(MessageReader&& other) noexcept {
    if (this != &other) {
        storage_ = std::move(other.storage_);
        buffer_ = std::exchange(other.buffer_, nullptr);
        bufferLength_ = std::exchange(other.bufferLength_, 0);
        tag_ = std::exchange(other.tag_, 255);
        length_ = std::exchange(other.length_, 0);
        offset_ = std::exchange(other.offset_, 0);
        position_ = std::exchange(other.position_, 0);
        parent_ = std::exchange(other.parent_, nullptr);
        dirtyEnd_ = std::exchange(other.dirtyEnd_, 0);
        staleEnd_ = std::exchange(other.staleEnd_, -1);
    }
    return *this;
}

// The link goes first because a reader in the pool can be handed out again; if PutObject throws,
// it is put back.
void MessageReader::Recycle() {
    MessageReader* parent = std::exchange(parent_, nullptr);
    try {
        ReaderPool().PutObject(this);
    } catch (...) {
        parent_ = parent;
        throw;
    }
}

// Returns the buffer index of the next `count` bytes without moving the position. Running past the
// message throws InvalidDataError; running past the buffer throws BufferOverrunError, which is a
// separate check because length_ alone does not prove that the buffer reaches that far.
int MessageReader::Require(int count) const {
    if (count > BytesRemaining()) {
        ThrowTooShort(count, BytesRemaining());
    }
    // Summed in 64 bits, so a large offset_ plus position_ cannot overflow int and slip under the
    // limit.
    const long long head = static_cast<long long>(offset_) + position_;
    if (count < 0 || offset_ < 0 || position_ < 0 || head + count > bufferLength_) {
        ThrowPastBuffer();
    }
    return static_cast<int>(head);
}

// Bytes 34 12 give 0x1234. Building the value by shifts makes it independent of the host's byte
// order.
std::uint64_t MessageReader::TakeLittleEndian(int count) {
    const int head = Require(count);
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value |= static_cast<std::uint64_t>(buffer_[head + i]) << (8 * i);
    }
    position_ += count;
    return value;
}

bool MessageReader::ReadBoolean() {
    // Any non-zero byte counts as true, not just 1.
    return TakeLittleEndian(1) != 0;
}
std::uint8_t MessageReader::ReadByte() {
    return static_cast<std::uint8_t>(TakeLittleEndian(1));
}
std::int8_t MessageReader::ReadSByte() {
    return static_cast<std::int8_t>(TakeLittleEndian(1));
}
std::uint16_t MessageReader::ReadUInt16() {
    return static_cast<std::uint16_t>(TakeLittleEndian(2));
}
std::int16_t MessageReader::ReadInt16() {
    return static_cast<std::int16_t>(TakeLittleEndian(2));
}
std::uint32_t MessageReader::ReadUInt32() {
    return static_cast<std::uint32_t>(TakeLittleEndian(4));
}
std::int32_t MessageReader::ReadInt32() {
    return static_cast<std::int32_t>(TakeLittleEndian(4));
}
std::uint64_t MessageReader::ReadUInt64() {
    return TakeLittleEndian(8);
}
std::int64_t MessageReader::ReadInt64() {
    return static_cast<std::int64_t>(TakeLittleEndian(8));
}
float MessageReader::ReadSingle() {
    // Keeps the bit pattern instead of converting the number: 00 00 80 3F is 0x3F800000, which is
    // 1.0.
    return std::bit_cast<float>(static_cast<std::uint32_t>(TakeLittleEndian(4)));
}

// The low group comes first, and a set top bit says that another byte follows: AC 02 gives 0x2C +
// (2 << 7) = 300. Bytes consumed before a throw stay consumed here; ReadBytesAndSize and
// ReadString put the position back themselves.
std::uint32_t MessageReader::ReadPackedUInt32() {
    // A 32-bit value needs at most five groups of 7 bits. A longer encoding is malformed: reading on
    // would wrap the shift and let `80 80 80 80 80 01` pass as 8.
    constexpr int MaxPackedBytes = 5;
    std::uint32_t result = 0;
    int shift = 0;
    for (int count = 0; BytesRemaining() > 0; ++count) {
        if (count == MaxPackedBytes) {
            throw InvalidDataError("Packed integer is longer than 5 bytes.");
        }
        const int head = Require(1);
        const std::uint8_t b = buffer_[head];
        ++position_;
        // The fifth group is shifted by 28, so only its low four bits land in the result.
        result |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        shift += 7;
        if ((b & 0x80) == 0) {
            return result;
        }
    }
    throw InvalidDataError("Read length is longer than message length.");
}

// Negative values are plain two's complement, so -1 takes all five bytes: FF FF FF FF 0F.
std::int32_t MessageReader::ReadPackedInt32() {
    return static_cast<std::int32_t>(ReadPackedUInt32());
}

// The view points into the buffer itself. It holds good until an insert or removal moves the
// bytes, or the reader is recycled and its storage reused.
std::span<const std::uint8_t> MessageReader::ReadBytesView(int count) {
    // A negative count is bad data; Require would report it as a buffer overrun.
    if (count < 0) {
        ThrowTooShort(count, BytesRemaining());
    }
    const int head = Require(count);
    position_ += count;
    return {buffer_ + head, static_cast<std::size_t>(count)};
}

std::vector<std::uint8_t> MessageReader::ReadBytes(int count) {
    const auto view = ReadBytesView(count);
    return {view.begin(), view.end()};
}

// All or nothing: if the count can be read but its bytes are not all there, the position goes back
// to before the count.
std::vector<std::uint8_t> MessageReader::ReadBytesAndSize() {
    const int start = position_;
    try {
        const std::uint32_t count = ReadPackedUInt32();
        // Without this, a count of 0xFFFFFFFF would turn into -1 in the cast below.
        if (count > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            ThrowTooShort(count, BytesRemaining());
        }
        return ReadBytes(static_cast<int>(count));
    } catch (...) {
        position_ = start;
        throw;
    }
}

std::string MessageReader::ReadString() {
    const int start = position_;
    try {
        const std::uint32_t count = ReadPackedUInt32();
        if (count > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            ThrowTooShort(count, BytesRemaining());
        }
        const auto bytes = ReadBytesView(static_cast<int>(count));
        // Valid text is copied as it stands; anything else goes through SanitizeUtf8 instead of
        // failing the read.
        if (IsValidUtf8(bytes)) {
            return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
        }
        return SanitizeUtf8(bytes);
    } catch (...) {
        position_ = start;
        throw;
    }
}

// The child is a window on the same buffer, not a copy. With the read head at 10 and a header of
// 05 00 07, it gets offset_ 13, length_ 5 and tag_ 7, and this reader moves on by 8. The child
// points back to this reader, which must therefore outlive it.
MessageReader MessageReader::ReadMessage() {
    if (BytesRemaining() < 3) {
        throw InvalidDataError("ReadMessage header is longer than message length: 3 of " +
                               std::to_string(BytesRemaining()));
    }
    const int head = Require(3);
    const int length = buffer_[head] | (buffer_[head + 1] << 8);
    if (BytesRemaining() < length + 3) {
        throw InvalidDataError("Message Length at Position " + std::to_string(head) +
                               " is longer than message length: " + std::to_string(length + 3) + " of " +
                               std::to_string(BytesRemaining()));
    }
    MessageReader child;
    child.buffer_ = buffer_;
    child.bufferLength_ = bufferLength_;
    child.parent_ = this;
    child.tag_ = buffer_[head + 2];
    child.length_ = length;
    child.offset_ = head + 3;
    child.position_ = 0;
    // Comes after the checks, so a throw leaves the position alone. The parent skips the whole
    // message at once, however little of the child is read later.
    position_ += length + 3;
    return child;
}

MessageWriter MessageReader::ToWriter() {
    return MessageWriter::Over(BufferSpan(), ReadHead());
}

// The whole payload, whatever has been read so far, cut to the buffer: offset_ 3 and length_ 10 in
// an 8-byte buffer give the five bytes 3 to 7.
std::span<const std::uint8_t> MessageReader::Payload() const {
    const long long start = std::max(0, offset_);
    const long long end =
        std::min<long long>(static_cast<long long>(offset_) + std::max(0, length_), bufferLength_);
    if (start >= end) {
        return {};
    }
    return {buffer_ + start, static_cast<std::size_t>(end - start)};
}

// Cuts out the child's header and payload by moving everything behind them down. For a child with
// offset_ 13 and length_ 5, the bytes from 18 on move to 10 and the enclosing lengths lose 8. The
// child object is not updated: afterwards its offsets cover whatever moved up, so it should not be
// read again.
void MessageReader::RemoveMessage(const MessageReader& child) {
    const long long headerStart = static_cast<long long>(child.offset_) - 3;
    const long long payloadEnd = static_cast<long long>(child.offset_) + child.length_;
    if (child.buffer_ != buffer_ || child.length_ < 0 || headerStart < offset_ ||
        payloadEnd > static_cast<long long>(offset_) + length_ || payloadEnd > bufferLength_) {
        throw InvalidOperationError("RemoveMessage: the message does not lie inside this reader");
    }
    MarkWritten();
    std::memmove(buffer_ + headerStart, buffer_ + payloadEnd,
                 static_cast<std::size_t>(bufferLength_ - payloadEnd));
    AdjustLength(child.offset_, child.length_ + 3);
}

// Puts the writer's payload in front of the child's header and shifts the rest of the buffer up.
// All checks come before the first write, so a throw leaves the buffer and the readers unchanged.
// The child object is not updated, and its offset_ still names the place where it was before the
// shift.
void MessageReader::InsertMessage(const MessageReader& child, const MessageWriter& writer) {
    // The writer's leading bytes are not inserted: one when its option is None, otherwise three. A
    // writer holding nothing beyond them gives a count of 0.
    const int skip = writer.Option() == SendOption::None ? 1 : 3;
    const int count = std::max(0, writer.Length() - skip);
    const long long at = static_cast<long long>(child.offset_) - 3;
    if (child.buffer_ != buffer_ || at < offset_ || at > static_cast<long long>(offset_) + length_) {
        throw InvalidOperationError("InsertMessage: the message does not lie inside this reader");
    }
    // Refuse rather than push meaningful bytes off the end of the buffer or wrap a length field.
    const MessageReader* root = this;
    for (const MessageReader* r = this; r != nullptr; r = r->parent_) {
        if (r->parent_ != nullptr && r->length_ + static_cast<long long>(count) > 0xFFFF) {
            throw BufferOverrunError("InsertMessage: a nested message would pass 65535 bytes");
        }
        root = r;
    }
    // The top reader's data decides how much room is left: 100 bytes of data from offset 0 in a
    // 128-byte buffer leave room for 28 more.
    const long long dataEnd = static_cast<long long>(root->offset_) + root->length_;
    if (dataEnd + count > bufferLength_ || at + count > bufferLength_) {
        throw BufferOverrunError("InsertMessage: the message does not fit in the buffer");
    }
    if (count == 0) {
        return;
    }
    std::vector<std::uint8_t> ownBytes;
    const std::uint8_t* source = writer.Buffer().data() + skip;
    // Compared as integers because ordering pointers into unrelated arrays has no specified
    // result.
    const auto sourceAt = reinterpret_cast<std::uintptr_t>(source);
    const auto bufferAt = reinterpret_cast<std::uintptr_t>(buffer_);
    if (sourceAt < bufferAt + static_cast<std::uintptr_t>(bufferLength_) &&
        sourceAt + static_cast<std::uintptr_t>(count) > bufferAt) {
        // A writer over this very buffer (see ToWriter): take its bytes before they move.
        ownBytes.assign(source, source + count);
        source = ownBytes.data();
    }
    MarkWritten();
    std::memmove(buffer_ + at + count, buffer_ + at, static_cast<std::size_t>(bufferLength_ - at - count));
    std::memcpy(buffer_ + at, source, static_cast<std::size_t>(count));
    // Each enclosing message grows by the same count, and its position moves along so that a head
    // behind the insertion stays on the byte it was about to read: head 18 with 4 bytes inserted
    // becomes 22. The top reader has no header, so only nested ones get their length field
    // rewritten.
    for (MessageReader* r = this; r != nullptr; r = r->parent_) {
        r->length_ += count;
        r->position_ += count;
        if (r->parent_ != nullptr) {
            StoreUInt16(buffer_ + r->offset_ - 3, r->length_);
        }
    }
}

// Takes `amount` bytes off this reader and each ancestor after a removal. Heads are compared as
// buffer indexes, which mean the same at every level. With point 13 and amount 8, a head at 18
// goes to 10, while a head at 10 stays and next reads the data that moved there.
void MessageReader::AdjustLength(int point, int amount) {
    for (MessageReader* r = this; r != nullptr; r = r->parent_) {
        // A head exactly at the point has read past an empty message and must move too.
        if (r->ReadHead() >= point) {
            r->position_ -= amount;
        }
        // The datagram reader at the top shrinks too: its tail moved down, and a Length left as it
        // was would cover the stale bytes behind the moved data.
        r->length_ -= amount;
        if (r->parent_ != nullptr && r->offset_ >= 3 && r->offset_ - 1 <= bufferLength_) {
            StoreUInt16(buffer_ + r->offset_ - 3, r->length_);
        }
    }
}

} // namespace transport
