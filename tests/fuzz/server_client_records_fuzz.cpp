// Feeds arbitrary bytes to the record readers. A reader may only fail with the transport's
// malformed-input error; any other exception, crash or sanitizer report is a fault. Every record
// that reads is written back and read again: it must read as the same record, and writing that
// again must give the same bytes, so a reader that accepts what its writer cannot reproduce shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "server_client/message_serializer.h"

namespace {

using server_client::MessageSerializer;
using transport::MessageReader;
using transport::MessageWriter;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <class Read, class Write> void RoundTrip(MessageReader& reader, Read read, Write write) {
    const auto value = read(reader);
    MessageWriter first(70000);
    first.Clear(transport::SendOption::None);
    write(first, value);
    const std::vector<std::uint8_t> bytes = first.ToByteArray(false);
    MessageReader* again = MessageReader::Get(bytes);
    const auto reread = read(*again);
    Require(MessageSerializer::IsEnd(*again));
    again->Recycle();
    Require(reread == value);
    MessageWriter second(70000);
    second.Clear(transport::SendOption::None);
    write(second, reread);
    Require(second.ToByteArray(false) == bytes);
}

template <class Read> void RoundTrip(MessageReader& reader, Read read) {
    RoundTrip(reader, read, [](MessageWriter& w, const auto& v) { MessageSerializer::Write(w, v); });
}

void ReadOne(std::uint8_t kind, MessageReader& reader) {
    using M = MessageSerializer;
    switch (kind % 15) {
    case 0:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadMovementState(r); });
        break;
    case 1:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadItemStack(r); });
        break;
    case 2:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadItemCollection(r); });
        break;
    case 3:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadSkinSet(r); });
        break;
    case 4:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadJoinProfile(r); });
        break;
    case 5:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadGameBrowserEntry(r); });
        break;
    case 6:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadGameSettings(r); });
        break;
    case 7:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadRankedData(r); });
        break;
    case 8:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadOptionalPlatformId(r); });
        break;
    case 9:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadEconomyItem(r); });
        break;
    case 10:
        RoundTrip(
            reader, [](MessageReader& r) { return M::ReadEconomyItemBatch(r); },
            [](MessageWriter& w, const auto& v) { M::WriteEconomyItemBatch(w, v); });
        break;
    case 11:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadDateTime(r); });
        break;
    case 12:
        RoundTrip(
            reader, [](MessageReader& r) { return M::ReadPlayerName(r); },
            [](MessageWriter& w, const std::string& v) { w.Write(v); });
        break;
    case 13:
        RoundTrip(
            reader, [](MessageReader& r) { return M::ReadHandshake(r); },
            [](MessageWriter& w, const auto& v) { M::WriteHandshake(w, v); });
        break;
    default:
        RoundTrip(reader, [](MessageReader& r) { return M::ReadMoveInput(r); });
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    MessageReader* reader = MessageReader::Get(std::span<const std::uint8_t>(data + 1, size - 1));
    try {
        // Like a message that carries a list to its end: read records until nothing is left.
        for (int i = 0; i < 64 && !MessageSerializer::IsEnd(*reader); ++i) {
            ReadOne(data[0], *reader);
        }
    } catch (const transport::InvalidDataError&) {
    }
    reader->Recycle();
    return 0;
}
