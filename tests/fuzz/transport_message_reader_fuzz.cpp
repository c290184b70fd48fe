// Drives MessageReader over arbitrary datagrams. The first input byte says how many of the following
// bytes are a script of read operations; the rest is the datagram. Only the reader's own
// InvalidDataError may escape a read; anything else (or a sanitizer report) is a finding.
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

namespace {

using transport::InvalidDataError;
using transport::MessageReader;

struct Script {
    std::span<const std::uint8_t> ops;
    std::size_t next = 0;
    bool Done() const { return next >= ops.size(); }
    std::uint8_t Take() { return ops[next++]; }
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every reader's payload must lie inside its parent's payload, and inside the buffer.
void CheckInside(const MessageReader& child, const MessageReader& parent) {
    Check(child.Offset() >= parent.Offset());
    Check(child.Offset() + child.Length() <= parent.Offset() + parent.Length());
    Check(child.Offset() + child.Length() <= child.BufferLength());
}

// An independent decoder of the packed form: up to five groups of 7 bits, low group first, inside
// what remains of the message. Anything longer, or cut off, is no value.
std::optional<std::uint32_t> DecodePacked(const MessageReader& reader) {
    const std::uint8_t* bytes = reader.Buffer() + reader.ReadHead();
    const int available = reader.BytesRemaining();
    std::uint64_t value = 0;
    for (int i = 0; i < 5 && i < available; ++i) {
        value += static_cast<std::uint64_t>(bytes[i] & 0x7F) << (7 * i);
        if (bytes[i] < 0x80) {
            return static_cast<std::uint32_t>(value);
        }
    }
    return std::nullopt;
}

void Walk(MessageReader& reader, Script& script, int depth) {
    while (!script.Done() && reader.BytesRemaining() >= 0) {
        const std::uint8_t op = script.Take();
        const int before = reader.Position();
        try {
            switch (op % 16) {
            case 0: {
                MessageReader child = reader.ReadMessage();
                CheckInside(child, reader);
                if (depth < 8) {
                    Walk(child, script, depth + 1);
                }
                break;
            }
            case 1:
            case 2: {
                const std::optional<std::uint32_t> expected = DecodePacked(reader);
                std::uint32_t value = 0;
                try {
                    value = op % 16 == 1 ? reader.ReadPackedUInt32()
                                         : static_cast<std::uint32_t>(reader.ReadPackedInt32());
                } catch (const InvalidDataError&) {
                    Check(!expected);
                    throw;
                }
                Check(expected && *expected == value);
                break;
            }
            case 3:
                reader.ReadString();
                break;
            case 4:
                reader.ReadBytesAndSize();
                break;
            case 5:
                reader.ReadBytes(op >> 4);
                break;
            case 6:
                reader.ReadBoolean();
                break;
            case 7:
                reader.ReadByte();
                break;
            case 8:
                reader.ReadInt16();
                break;
            case 9:
                reader.ReadUInt32();
                break;
            case 10:
                reader.ReadInt64();
                break;
            case 11:
                reader.ReadSingle();
                break;
            case 12: {
                transport::Pooled<MessageReader> copy(MessageReader::Get(reader));
                Walk(*copy, script, depth + 1);
                break;
            }
            case 13: {
                const auto payload = reader.Payload();
                transport::Pooled<MessageReader> nested(MessageReader::Get(payload, op >> 4));
                if (nested) {
                    Check(nested->Offset() + nested->Length() <= nested->BufferLength());
                    Walk(*nested, script, depth + 1);
                }
                break;
            }
            case 14:
                reader.ReadBytesView(op >> 4);
                break;
            default:
                if (reader.Parent() != nullptr && depth < 8) {
                    // Read a sibling, then cut it out of the parent again.
                    MessageReader* parent = reader.Parent();
                    MessageReader sibling = parent->ReadMessage();
                    parent->RemoveMessage(sibling);
                    Check(parent->Position() >= 0);
                }
                break;
            }
        } catch (const InvalidDataError&) {
            // Every read but a bare packed integer leaves the position where it was.
            if (op % 16 != 1 && op % 16 != 2) {
                Check(reader.Position() == before);
            }
            return;
        }
        Check(reader.Position() <= reader.Length());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t scriptLength = std::min<std::size_t>(data[0], size - 1);
    Script script{std::span<const std::uint8_t>(data + 1, scriptLength)};
    const std::span<const std::uint8_t> datagram(data + 1 + scriptLength, size - 1 - scriptLength);

    transport::Pooled<MessageReader> reader(MessageReader::Get(datagram));
    if (!datagram.empty()) {
        // As the receive path leaves it: the payload after the option byte.
        reader->SetOffset(1);
        reader->SetLength(static_cast<int>(datagram.size()) - 1);
    }
    Walk(*reader, script, 0);
    return 0;
}
