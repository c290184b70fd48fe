#pragma once

#include "transport/object_pool.h"
#include "transport/send_option.h"
#include "transport/transport_errors.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace transport {

// Builds the bytes of one outgoing datagram: the header that the connection owns (the option byte,
// and for `Reliable` two id bytes the connection fills in), then nested messages, each a u16
// little-endian payload length, a tag byte and the payload. All integers are little-endian.
//
// Pooled: `Get` takes a cleared writer from the process-wide pool and `Recycle` gives it back; the
// taker owns it until then. A writer is used by one thread at a time. A write that would pass the end
// of the buffer raises BufferOverrunError and leaves the writer as it was; nothing is truncated.
//
// `Clear` leaves the buffer exactly as a freshly zeroed one, but zeroes only the bytes touched since
// the previous clear, so the per-message cost follows the message size, not the buffer size.
class MessageWriter : public IRecyclable {
public:
    static constexpr int BufferSize = 64000;

    // A cleared writer from the pool; give it back with `Recycle`.
    static MessageWriter* Get(SendOption option = SendOption::None);
    static ObjectPool<MessageWriter>& WriterPool();

    // An empty writer with a new zeroed buffer of `bufferSize` bytes (not pooled).
    explicit MessageWriter(int bufferSize);
    // Wraps `bytes` as the buffer: `Length` = its size, `Position` 0 (not pooled).
    explicit MessageWriter(std::vector<std::uint8_t> bytes);
    // A writer over memory it does not own, which must outlive it (not pooled); `Length` = the size
    // of `bytes`, `Position` = `position`.
    static MessageWriter Over(std::span<std::uint8_t> bytes, int position = 0);

    MessageWriter(MessageWriter&& other) noexcept;
    MessageWriter& operator=(MessageWriter&& other) noexcept;
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;
    ~MessageWriter() override = default;

    // Empties the writer for a new datagram with `option` as its first byte; `Length` and `Position`
    // become 3 for `Reliable` and 1 for any other option.
    void Clear(SendOption option);
    // Sets `Length` and `Position` to 0 and gives the writer back to the pool. A writer not taken from
    // the pool, or recycled already, raises PoolError "Duplicate add MessageWriter".
    void Recycle() override;

    // Opens a nested message: two length bytes (filled in by `EndMessage`), then `tag`.
    void StartMessage(std::uint8_t tag);
    // Closes the innermost open message by writing its payload length.
    void EndMessage();
    // Drops the innermost open message and its header: `Position` and `Length` go back to its start.
    void CancelMessage();
    // True when more than `expected` bytes follow the header (1 byte for `None`, 3 otherwise).
    bool HasBytes(int expected) const;

    void Write(bool value);
    void Write(std::int8_t value);
    void Write(std::uint8_t value);
    void Write(std::int16_t value);
    void Write(std::uint16_t value);
    void Write(std::int32_t value);
    void Write(std::uint32_t value);
    void Write(std::int64_t value);
    void Write(std::uint64_t value);
    void Write(float value);
    // The UTF-8 byte count as a packed integer, then the bytes. Text that is not valid UTF-8 is
    // written with U+FFFD in place of each bad sequence, so the wire always carries UTF-8.
    void Write(std::string_view value);
    void Write(const std::string& value) { Write(std::string_view(value)); }
    void Write(const char* value) { Write(std::string_view(value)); }
    void Write(std::span<const std::uint8_t> bytes);
    void Write(const std::vector<std::uint8_t>& bytes) { Write(std::span<const std::uint8_t>(bytes)); }
    // The first `length` bytes, and `length` bytes from `offset`; the range must lie in `bytes`.
    void Write(std::span<const std::uint8_t> bytes, int length);
    void Write(std::span<const std::uint8_t> bytes, int offset, int length);
    // The other writer's bytes up to its `Length`: all of them with `includeHeader`, otherwise from
    // index 1 (`None`), 3 (`Reliable`) or 0 (any other option).
    void Write(const MessageWriter& other, bool includeHeader);
    // Any other argument type is refused at compile time so that no value is silently widened or
    // narrowed on the wire (a char, an enumeration, a long long of another width...).
    template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) void Write(T) = delete;

    // The byte count as a packed integer, then the bytes.
    void WriteBytesAndSize(std::span<const std::uint8_t> bytes);
    // 7 bits per byte, least significant group first, bit 7 set on all but the last byte. An int is
    // written as its 32-bit unsigned value, so a negative int takes 5 bytes.
    void WritePacked(std::uint32_t value);
    void WritePacked(std::int32_t value) { WritePacked(static_cast<std::uint32_t>(value)); }
    template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) void WritePacked(T) = delete;

    // A copy of the bytes: all of them with `includeHeader`; otherwise without the 1-byte (`None`) or
    // 3-byte (`Reliable`) header. Without the header any other option raises NotImplementedError.
    std::vector<std::uint8_t> ToByteArray(bool includeHeader) const;

    // Number of meaningful bytes from index 0; raised by every write that passes it.
    int Length() const { return length_; }
    int Position() const { return position_; }
    // Moves the write position inside the buffer (0 .. capacity); `Length` is not changed.
    void SetPosition(int position);
    SendOption Option() const { return option_; }
    // 1 for `None`, 3 for any other option.
    int HeaderSize() const { return option_ == SendOption::None ? 1 : 3; }
    int Capacity() const { return capacity_; }
    // The whole buffer; bytes from `Length` on are zero in a pooled writer.
    std::span<const std::uint8_t> Buffer() const { return {buffer_, static_cast<std::size_t>(capacity_)}; }
    // The meaningful bytes, 0 .. `Length` - 1.
    std::span<const std::uint8_t> Bytes() const { return {buffer_, static_cast<std::size_t>(length_)}; }
    // Open nested messages.
    int OpenMessageCount() const { return static_cast<int>(messageStarts_.size()); }

private:
    MessageWriter() = default;
    void Reserve(int count) const;
    void Advance(int count);
    void PutLittleEndian(std::uint64_t value, int count);

    std::vector<std::uint8_t> storage_; // empty for a writer over memory it does not own
    std::uint8_t* buffer_ = nullptr;
    int capacity_ = 0;
    int length_ = 0;
    int position_ = 0;
    // One past the highest index written since the buffer was last known to be zero.
    int dirtyEnd_ = 0;
    SendOption option_ = SendOption::None;
    std::vector<int> messageStarts_;
};

} // namespace transport
