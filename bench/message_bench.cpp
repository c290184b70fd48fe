// The message writer and reader on their hot paths, next to plain code for the same bytes: every game
// message is written into a pooled writer and every received datagram is walked by a reader, on the
// network thread and the main thread, many times a frame.
//
// The peer `plain` writes and reads the very same wire format (u16 little-endian length, tag, payload;
// packed integers of 7 bits a byte) into a preallocated byte vector with one bounds check per write,
// and walks it with a plain index: what a few lines of code with no pool, no nesting bookkeeping and
// no error reporting cost. The ratio is ours/plain (ns per operation; below 1 ours is faster).
// Two figures compare our writer with itself: `held` (a writer kept across messages, as the movement
// sender does) against taking it from the pool each time, and `new` (a fresh allocation) against the
// pooled receive reader.
//
// Options: --rounds N (15), the rounds of each figure; each side's figure is its median.
#include "bench/side_by_side.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::Keep;
using transport::MessageReader;
using transport::MessageWriter;
using transport::SendOption;

// Times each writer and reader path against a counterpart that does the same job, and prints one
// figure per pair. Both sides of a figure are lambdas given to bench::NanosecondsPerCall, and each
// hands its result to Keep so that the work stays in use. The writers `held` and `plain` live
// through all of main, so a lambda that writes to one of them clears it first; the parsing lambdas
// go back to the first byte after the datagram header instead. Payloads, packed values and
// datagrams are built before the timed lambdas that use them.
std::vector<std::uint8_t> Payload(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps the low byte, so the run is 1, 8, 15 and so on, wrapping from 253 (i =
        // 36) to 4 (i = 37). The first byte is 1, which the datagram figure below adds to its sum.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// The same wire format written by hand into a buffer of the writer's size.
class PlainWriter {
public:
    // The buffer gets its full size once and never grows, so no timed write pays for an allocation
    // of it.
    PlainWriter() : bytes_(65535) {}
    // Only the position and the stack of open messages are reset. Old bytes stay in the buffer and
    // are overwritten by the next writes, so clearing costs the same however much was written.
    void Clear() {
        position_ = 3; // a reliable datagram's header
        open_.clear();
    }
    // Each writing method calls this before it touches the buffer, so a write that does not fit
    // throws and leaves the position where it was.
    void Need(std::size_t count) const {
        if (position_ + count > bytes_.size()) {
            throw std::out_of_range("plain writer full");
        }
    }
    // The length is unknown until the message ends, so this leaves two bytes open for it, writes
    // the tag as the third and remembers where the header starts. A nested message pushes its own
    // start on top.
    void StartMessage(std::uint8_t tag) {
        Need(3);
        open_.push_back(position_);
        bytes_[position_ + 2] = tag;
        position_ += 3;
    }
    // Closes the innermost open message, so each call needs an earlier StartMessage; with nothing
    // open, back() on the empty vector is undefined. The length leaves out the three header bytes:
    // 64 bytes written in a message that starts at 3 end at 70, and 70 - 3 - 3 = 64.
    void EndMessage() {
        const std::size_t start = open_.back();
        open_.pop_back();
        const std::size_t length = position_ - start - 3;
        // Low byte first: a length of 1200 (0x4B0) is stored as B0 04. The buffer holds 65535
        // bytes in all, so a length always fits in the two bytes.
        bytes_[start] = static_cast<std::uint8_t>(length);
        bytes_[start + 1] = static_cast<std::uint8_t>(length >> 8);
    }
    void Write(std::span<const std::uint8_t> data) {
        Need(data.size());
        std::memcpy(bytes_.data() + position_, data.data(), data.size());
        position_ += data.size();
    }
    void Write(std::int32_t value) {
        Need(4);
        std::memcpy(bytes_.data() + position_, &value, 4); // little-endian machines only, as the bench runs
        position_ += 4;
    }
    void Write(float value) {
        Need(4);
        std::memcpy(bytes_.data() + position_, &value, 4);
        position_ += 4;
    }
    void Write(std::uint8_t value) {
        Need(1);
        bytes_[position_++] = value;
    }
    void WritePacked(std::uint32_t value) {
        // Room is checked once for the longest form, 32 bits at 7 a byte, and not per byte. Near
        // the end of the buffer even a one-byte value therefore needs five free bytes.
        Need(5);
        // Low groups go first, and the high bit says that more follow. 300 is written as AC 02:
        // the low seven bits 0x2C with the high bit set, then 300 >> 7 = 2.
        while (value >= 0x80) {
            bytes_[position_++] = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        bytes_[position_++] = static_cast<std::uint8_t>(value);
    }
    const std::uint8_t* data() const { return bytes_.data(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
    std::size_t position_ = 3;
};

// `position` is both input and output: it moves past each byte read, also when the call ends in a
// throw. AC 02 gives 0x2C + (2 << 7) = 300.
std::uint32_t PlainReadPacked(const std::uint8_t* bytes, std::size_t size, std::size_t& position) {
    std::uint32_t value = 0;
    // The shifts run 0, 7, 14, 21, 28, so five bytes are the limit. A fifth byte that still has
    // its high bit set leaves the loop and throws.
    for (int shift = 0; shift < 35; shift += 7) {
        if (position >= size) {
            throw std::out_of_range("packed integer past the end");
        }
        const std::uint8_t byte = bytes[position++];
        value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    throw std::out_of_range("packed integer too long");
}

// One datagram of `count` nested messages, each holding `payloadSize` bytes after an int.
std::vector<std::uint8_t> Datagram(int count, std::size_t payloadSize) {
    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
    const std::vector<std::uint8_t> payload = Payload(payloadSize);
    for (int i = 0; i < count; ++i) {
        writer->StartMessage(static_cast<std::uint8_t>(i));
        writer->Write(static_cast<std::int32_t>(i));
        writer->Write(std::span<const std::uint8_t>(payload));
        writer->EndMessage();
    }
    // The bytes are taken out into a vector of their own before the writer goes back to the pool.
    // With 16 messages of 64 bytes, each takes 3 + 4 + 64 = 71 bytes after the header.
    std::vector<std::uint8_t> bytes = writer->ToByteArray(true);
    writer->Recycle();
    return bytes;
}

// Values whose packed form takes 1, 3 and 5 bytes.
std::uint32_t PackedValue(int bytes, int i) {
    // 0x4000 is 1 << 14, the smallest value that needs three bytes, and 0xF0000000 lies above 1 <<
    // 28, where five begin. Adding an index below kPacked leaves both in their size class. Any
    // argument other than 1 or 3 gives the five-byte form.
    switch (bytes) {
    case 1:
        return static_cast<std::uint32_t>(i & 0x7F);
    case 3:
        return 0x4000u + static_cast<std::uint32_t>(i);
    default:
        return 0xF0000000u + static_cast<std::uint32_t>(i);
    }
}

constexpr int kPacked = 256;

} // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // atoi gives 0 for text that is not a number, so such a value fails the test like 0 or a
        // negative one and ends in the usage message with exit code 2. `++i` then steps over the
        // accepted value.
        if (arg == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) >= 1) {
            rounds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N]   (N >= 1, default 15)\n", argv[0]);
            return 2;
        }
    }

    // Stays out of the pool until the end of main, because lambdas in several figures below write
    // to it.
    MessageWriter* held = MessageWriter::Get(SendOption::Reliable);
    PlainWriter plain;

    for (std::size_t size : {std::size_t{64}, std::size_t{1200}}) {
        const std::vector<std::uint8_t> payload = Payload(size);
        const auto figure = bench::NanosecondsPerCall(
            rounds,
            [&] {
                held->Clear(SendOption::Reliable);
                held->StartMessage(7);
                held->Write(std::span<const std::uint8_t>(payload));
                held->EndMessage();
                Keep(held->Bytes().data());
            },
            [&] {
                plain.Clear();
                plain.StartMessage(7);
                plain.Write(std::span<const std::uint8_t>(payload));
                plain.EndMessage();
                Keep(plain.data());
            });
        bench::PrintFigure(("write one " + std::to_string(size) + " B message").c_str(), figure, "plain",
                           "ns");
    }

    {
        const std::vector<std::uint8_t> payload = Payload(64);
        const auto figure = bench::NanosecondsPerCall(
            rounds,
            [&] {
                // Get and Recycle are both inside the timed call. The other side writes the same
                // message without them, so the difference between the two is the cost of using the
                // pool.
                MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
                writer->StartMessage(7);
                writer->Write(std::span<const std::uint8_t>(payload));
                writer->EndMessage();
                Keep(writer->Bytes().data());
                writer->Recycle();
            },
            [&] {
                held->Clear(SendOption::Reliable);
                held->StartMessage(7);
                held->Write(std::span<const std::uint8_t>(payload));
                held->EndMessage();
                Keep(held->Bytes().data());
            });
        bench::PrintFigure("pooled writer, one 64 B message", figure, "held", "ns");
    }

    {
        constexpr int kDepth = 16;
        // One generic lambda drives both writers, so they get the same calls in the same order.
        // The casts matter, as they choose between the four-byte and the one-byte Write. Each
        // level adds 3 + 4 + 4 + 1 = 12 bytes.
        auto nest = [](auto& writer) {
            for (int level = 0; level < kDepth; ++level) {
                writer.StartMessage(static_cast<std::uint8_t>(level));
                writer.Write(static_cast<std::int32_t>(level));
                writer.Write(1.5F);
                writer.Write(static_cast<std::uint8_t>(255));
            }
            // Nothing is written between these calls, so all levels end at the same offset and
            // each length covers the levels inside it: 9 for the innermost, 16 * 12 - 3 = 189 for
            // the outermost.
            for (int level = 0; level < kDepth; ++level) {
                writer.EndMessage();
            }
        };
        const auto figure = bench::NanosecondsPerCall(
            rounds,
            [&] {
                held->Clear(SendOption::Reliable);
                nest(*held);
                Keep(held->Bytes().data());
            },
            [&] {
                plain.Clear();
                nest(plain);
                Keep(plain.data());
            });
        bench::PrintFigure("16 messages nested in each other", figure, "plain", "ns");
    }

    for (int bytes : {1, 3, 5}) {
        std::vector<std::uint32_t> values(kPacked);
        for (int i = 0; i < kPacked; ++i) {
            values[static_cast<std::size_t>(i)] = PackedValue(bytes, i);
        }
        MessageWriter* packed = MessageWriter::Get(SendOption::None);
        const auto write = bench::NanosecondsPerCall(
            rounds,
            [&] {
                packed->Clear(SendOption::None);
                for (std::uint32_t value : values) {
                    packed->WritePacked(value);
                }
                Keep(packed->Bytes().data());
            },
            [&] {
                plain.Clear();
                for (std::uint32_t value : values) {
                    plain.WritePacked(value);
                }
                Keep(plain.data());
            });
        bench::PrintFigure(("write 256 packed integers of " + std::to_string(bytes) + " B").c_str(), write,
                           "plain", "ns");

        // The writer still holds the 256 values of its last timed call, and both readers below
        // decode this copy of them.
        const std::vector<std::uint8_t> written = packed->ToByteArray(true);
        packed->Recycle();
        MessageReader* reader = MessageReader::Get(written);
        const auto read = bench::NanosecondsPerCall(
            rounds,
            [&] {
                // The previous call left the reader at the end, so each call must go back first.
                // Position 1 is the first byte after the header of a SendOption::None message; the
                // reliable datagram below starts at 3.
                reader->SetPosition(1);
                // The five-byte values overflow this sum, which is well defined for unsigned
                // integers. The sum only gives the decoded values a use.
                std::uint32_t sum = 0;
                for (int i = 0; i < kPacked; ++i) {
                    sum += reader->ReadPackedUInt32();
                }
                Keep(sum);
            },
            [&] {
                std::size_t position = 1;
                std::uint32_t sum = 0;
                for (int i = 0; i < kPacked; ++i) {
                    sum += PlainReadPacked(written.data(), written.size(), position);
                }
                Keep(sum);
            });
        reader->Recycle();
        bench::PrintFigure(("read 256 packed integers of " + std::to_string(bytes) + " B").c_str(), read,
                           "plain", "ns");
    }

    {
        constexpr int kCount = 16;
        constexpr int kPayload = 64;
        const std::vector<std::uint8_t> datagram = Datagram(kCount, kPayload);
        MessageReader* reader = MessageReader::Get(datagram);
        const auto figure = bench::NanosecondsPerCall(
            rounds,
            [&] {
                reader->SetPosition(3);
                std::int64_t sum = 0;
                // The loop ends because ReadMessage moves `reader` past the whole nested message.
                // Both sides reach the same sum: the ints 0 to 15 make 120 and sixteen first
                // payload bytes of 1 make 16, so 136.
                while (reader->BytesRemaining() > 0) {
                    MessageReader message = reader->ReadMessage();
                    sum += message.ReadInt32();
                    sum += message.ReadBytesView(kPayload)[0];
                }
                Keep(sum);
            },
            [&] {
                std::size_t position = 3;
                std::int64_t sum = 0;
                const std::uint8_t* bytes = datagram.data();
                while (position < datagram.size()) {
                    // The three header bytes must lie inside the datagram before the length is
                    // read from them.
                    if (position + 3 > datagram.size()) {
                        throw std::out_of_range("message header past the end");
                    }
                    const std::size_t length = bytes[position] | (bytes[position + 1] << 8);
                    const std::size_t start = position + 3;
                    // The body must end inside the datagram and be long enough for the int and the
                    // payload, since both are read below without another check.
                    if (start + length > datagram.size() || length < 4 + kPayload) {
                        throw std::out_of_range("message past the end");
                    }
                    std::int32_t value = 0;
                    // The int can lie at an unaligned offset, such as 6 in the first message, so
                    // it is copied out and not read through a cast pointer.
                    std::memcpy(&value, bytes + start, 4);
                    sum += value;
                    sum += bytes[start + 4];
                    // The first message starts at 3 with length 68, so its body starts at 6 and
                    // the next header at 74.
                    position = start + length;
                }
                Keep(sum);
            });
        reader->Recycle();
        bench::PrintFigure("read a datagram of 16 messages of 64 B", figure, "plain", "ns");
    }

    {
        const auto figure = bench::NanosecondsPerCall(
            rounds,
            [] {
                MessageReader* reader = MessageReader::GetSized(65535);
                Keep(reader->Buffer());
                reader->Recycle();
            },
            [] {
                // This form of new leaves the bytes uninitialised, so this side pays for
                // allocating and freeing and not for zeroing 65535 bytes.
                std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[65535]);
                Keep(buffer.get());
            });
        bench::PrintFigure("receive reader of 65535 B", figure, "new", "ns");
    }
    held->Recycle();
    return 0;
}
