// Feeds arbitrary bytes to the record readers. A reader may only fail with the transport's
// malformed-input error; any other exception, crash or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "server_client/message_serializer.h"

namespace {

using server_client::MessageSerializer;
using transport::MessageReader;

void ReadOne(std::uint8_t kind, MessageReader& reader) {
    switch (kind % 14) {
    case 0:
        MessageSerializer::ReadMovementState(reader);
        break;
    case 1:
        MessageSerializer::ReadItemStack(reader);
        break;
    case 2:
        MessageSerializer::ReadItemCollection(reader);
        break;
    case 3:
        MessageSerializer::ReadSkinSet(reader);
        break;
    case 4:
        MessageSerializer::ReadJoinProfile(reader);
        break;
    case 5:
        MessageSerializer::ReadGameBrowserEntry(reader);
        break;
    case 6:
        MessageSerializer::ReadGameSettings(reader);
        break;
    case 7:
        MessageSerializer::ReadRankedData(reader);
        break;
    case 8:
        MessageSerializer::ReadOptionalPlatformId(reader);
        break;
    case 9:
        MessageSerializer::ReadEconomyItem(reader);
        break;
    case 10:
        MessageSerializer::ReadEconomyItemBatch(reader);
        break;
    case 11:
        MessageSerializer::ReadDateTime(reader);
        break;
    case 12:
        MessageSerializer::ReadPlayerName(reader);
        break;
    default:
        MessageSerializer::ReadMoveInput(reader);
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
