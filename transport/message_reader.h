#pragma once

#include "transport/message_writer.h"
#include "transport/object_pool.h"
#include "transport/transport_errors.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace transport {

// Walks the bytes of one received datagram, or of one nested message inside it (a u16
// little-endian payload length, a tag byte, the payload). All integers are little-endian.
//
// Every read checks the bytes it needs against `BytesRemaining` and raises InvalidDataError when the
// message is too short, so a truncated message is rejected instead of read from its neighbour; on
// failure the reader keeps its position (a packed integer that runs off the end has consumed what it
// read). No read ever touches memory outside the buffer.
//
// Pooled: the `Get` forms take a reader from the process-wide pool and the taker gives it back with
// `Recycle`. `ReadMessage` returns an unpooled child that shares the parent's buffer without copying;
// a child must not outlive, and must not be used after a move of, the reader it was read from, and
// recycling it raises PoolError "Duplicate add MessageReader". One thread at a time.
class MessageReader : public IRecyclable {
public:
    static ObjectPool<MessageReader>& ReaderPool();

    // A pooled reader over a copy of `bytes`: `Offset` 0, `Position` 0, `Tag` 255, `Length` = size.
    // The copy goes into the pooled reader's own buffer, which keeps its capacity between uses.
    static MessageReader* Get(std::span<const std::uint8_t> bytes);
    // As Get(bytes), in a buffer allocated at exactly their size, whatever buffer the pooled reader
    // had before: for a datagram that waits in a queue (a 5-byte datagram pins 5 bytes, not the 64 KiB
    // of a receive buffer), and so that a read past a datagram's end lands outside its allocation.
    static MessageReader* GetExact(std::span<const std::uint8_t> bytes);
    // A pooled reader over the nested message whose header starts at `offset` of `bytes`; null
    // when the header, or the payload length it announces, does not fit in `bytes`.
    static MessageReader* Get(std::span<const std::uint8_t> bytes, int offset);
    // A pooled reader with a buffer of at least `minimumSize` bytes, zeroed whole (an earlier buffer
    // is kept when large enough); `Offset` and `Position` 0, `Tag` 255; the receive path sets `Length`.
    static MessageReader* GetSized(int minimumSize);
    // A pooled copy of `source`: its whole buffer, `Position`, `Length`, `Offset` and `Tag`.
    static MessageReader* Get(const MessageReader& source);
    // A pooled reader for one socket receive, without zeroing its buffer up front: receive into
    // `ReceiveBuffer` (at least `minimumSize` bytes), then call `CompleteReceive`. After that the buffer
    // holds exactly what a zeroed one would (the datagram, then zeros), while only the stale bytes
    // behind the datagram were cleared instead of the whole buffer.
    static MessageReader* GetForReceive(int minimumSize);

    // An empty reader (the pool's factory); not pooled when made directly.
    MessageReader() = default;
    MessageReader(MessageReader&& other) noexcept;
    MessageReader& operator=(MessageReader&& other) noexcept;
    MessageReader(const MessageReader&) = delete;
    MessageReader& operator=(const MessageReader&) = delete;
    ~MessageReader() override = default;

    // Clears `Parent` and gives the reader back to the pool.
    void Recycle() override;

    // The next nested message as a child reader positioned at its first payload byte; this reader
    // moves past the whole child. Raises InvalidDataError when the header, or the payload it
    // announces, is longer than what remains of this message; this reader then stays where it was.
    MessageReader ReadMessage();
    // An unpooled writer over this reader's buffer, positioned at the read head, `Length` = the
    // buffer's size. It writes into this reader's bytes and must not outlive them.
    MessageWriter ToWriter();

    bool ReadBoolean();
    std::uint8_t ReadByte();
    std::int8_t ReadSByte();
    std::uint16_t ReadUInt16();
    std::int16_t ReadInt16();
    std::uint32_t ReadUInt32();
    std::int32_t ReadInt32();
    std::uint64_t ReadUInt64();
    std::int64_t ReadInt64();
    float ReadSingle();
    std::uint32_t ReadPackedUInt32();
    std::int32_t ReadPackedInt32();
    // A packed byte count, then that many bytes as UTF-8; bad sequences come back as U+FFFD.
    std::string ReadString();
    std::vector<std::uint8_t> ReadBytes(int count);
    // A packed count, then that many bytes.
    std::vector<std::uint8_t> ReadBytesAndSize();
    // Like ReadBytes without the copy: a view into this reader's buffer, valid while the buffer is.
    std::span<const std::uint8_t> ReadBytesView(int count);

    // Removes `child` (a message read from this reader: header and payload) from the buffer,
    // moving the bytes after it down, and shortens this reader and its enclosing readers.
    void RemoveMessage(const MessageReader& child);
    // Puts the bytes of `writer` (without its datagram header) where `child`'s header starts, moving
    // the rest toward the end; this reader and its enclosing readers grow by that size and their read
    // positions move past it. Raises BufferOverrunError, changing nothing, when the grown datagram
    // would not fit in the buffer or a nested length would pass 65535.
    void InsertMessage(const MessageReader& child, const MessageWriter& writer);
    // For this reader and each enclosing one: a read head at or past `point` moves back by `amount`, and
    // `Length` shrinks by `amount` (a nested reader's header length field is rewritten with it).
    void AdjustLength(int point, int amount);

    std::uint8_t Tag() const { return tag_; }
    void SetTag(std::uint8_t tag) { tag_ = tag; }
    // Payload bytes of this message (for a datagram reader, the bytes received).
    int Length() const { return length_; }
    void SetLength(int length) { length_ = length; }
    // Buffer index of the first payload byte.
    int Offset() const { return offset_; }
    void SetOffset(int offset) { offset_ = offset; }
    // Read position from `Offset`; the read head (absolute index) is `Offset` + `Position`.
    int Position() const { return position_; }
    void SetPosition(int position) { position_ = position; }
    int ReadHead() const { return offset_ + position_; }
    int BytesRemaining() const { return length_ - position_; }
    MessageReader* Parent() const { return parent_; }

    // The whole buffer, writable; its size is `BufferLength`. Handing it out writable means any byte may
    // change, so the next `GetSized` of this reader zeroes it whole.
    std::uint8_t* Buffer() {
        MarkWritten();
        return buffer_;
    }
    const std::uint8_t* Buffer() const { return buffer_; }
    int BufferLength() const { return bufferLength_; }
    std::span<std::uint8_t> BufferSpan() {
        MarkWritten();
        return {buffer_, static_cast<std::size_t>(bufferLength_)};
    }
    // The buffer of a reader from `GetForReceive`, for the socket to write one datagram into.
    std::uint8_t* ReceiveBuffer() { return buffer_; }
    // Ends a receive of `bytesReceived` bytes into `ReceiveBuffer`: clears the stale bytes behind them,
    // and sets `Length` to the count, `Offset` and `Position` to 0.
    void CompleteReceive(int bytesReceived);
    // The payload of this message, `Offset` .. `Offset` + `Length` - 1 (clipped to the buffer).
    std::span<const std::uint8_t> Payload() const;

private:
    void ReadWholeStorage();
    // Checks that `count` bytes can be read at the read head and returns the read head.
    int Require(int count) const;
    std::uint64_t TakeLittleEndian(int count);
    void UseStorage(int size, bool zero);
    // Every byte of the buffer (shared with the enclosing readers) may have been written.
    void MarkWritten();

    std::vector<std::uint8_t> storage_; // empty for a child reader, which uses its parent's bytes
    std::uint8_t* buffer_ = nullptr;
    int bufferLength_ = 0;
    std::uint8_t tag_ = 255;
    int length_ = 0;
    int offset_ = 0;
    int position_ = 0;
    MessageReader* parent_ = nullptr;
    // Bytes from this index on are known to be zero (only kept by a reader that owns its storage).
    int dirtyEnd_ = 0;
    // While a receive is pending: the dirty extent from before it, which CompleteReceive clears.
    int staleEnd_ = -1;
};

} // namespace transport
