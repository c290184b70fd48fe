#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "core/game_settings.h"
#include "core/items.h"
#include "core/player_records.h"
#include "server_client/handshake.h"
#include "server_client/packet_tags.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/transport_connection.h"

namespace server_client {

// Reads and writes the game's records as the fields of a game message: no padding, no field tags,
// no record lengths, so both ends must agree on each layout.
//
// Readers take the message reader as it stands and leave it just after the record. Everything from
// the wire is checked before use: a record that runs past the message end, a count that the
// remaining bytes cannot hold, an enumeration value outside its range, a non-finite position or an
// impossible date all raise transport::InvalidDataError (the reader's own error), which the receive
// loop logs before dropping the message. Writers do not check ranges.
class MessageSerializer {
public:
    // Framing: opens a message with a game tag. The caller writes the fields and closes with
    // writer.EndMessage(). Account sub-tags are refused at compile time: written here they would
    // go out as a game tag without the account tag before them.
    static void StartMessage(transport::MessageWriter& writer, ClientPacketTag tag) {
        writer.StartMessage(static_cast<std::uint8_t>(tag));
    }
    static void StartMessage(transport::MessageWriter& writer, ServerPacketTag tag) {
        writer.StartMessage(static_cast<std::uint8_t>(tag));
    }
    template <class Tag> static void StartMessage(transport::MessageWriter& writer, Tag tag) = delete;
    // Account traffic travels under one tag per direction, followed by its sub-tag byte.
    static void StartAccountMessage(transport::MessageWriter& writer, ClientAccountPacketTag subTag);
    static void StartAccountMessage(transport::MessageWriter& writer, ServerAccountPacketTag subTag);

    // Sends, logging "Couldn't send message to connection" and the error instead of throwing.
    static transport::SendErrors SendToConnection(transport::TransportConnection& connection,
                                                  transport::MessageWriter& writer);
    // The tag of the first message of a writer made with SendOption None (index 3); 255 when the
    // writer holds no message yet.
    static std::uint8_t GetFirstTag(const transport::MessageWriter& writer);
    // The reader has no bytes left (messages that carry a list to their end loop on it).
    static bool IsEnd(const transport::MessageReader& reader) { return reader.Position() >= reader.Length(); }

    // A name of another player or of a game: a string with "<" and ">" removed.
    static std::string ReadPlayerName(transport::MessageReader& reader);

    static core::Vector3 ReadVector3(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::Vector3& value);

    static core::DateTime ReadDateTime(transport::MessageReader& reader);
    // Raises std::out_of_range for a date outside 0001-01-01 .. 9999-12-31 (a caller's mistake).
    static void Write(transport::MessageWriter& writer, const core::DateTime& value);

    static core::MoveInput ReadMoveInput(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::MoveInput& value);

    static core::MovementState ReadMovementState(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::MovementState& value);

    // Id 0 is an empty slot and takes one byte.
    static core::ItemSlot ReadItemStack(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::ItemSlot& value);

    static core::ItemCollection ReadItemCollection(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::ItemCollection& value);

    static core::SkinId ReadSkinId(transport::MessageReader& reader) {
        return core::SkinId(reader.ReadByte());
    }
    static void Write(transport::MessageWriter& writer, core::SkinId value) { writer.Write(value.value); }

    static core::SkinSet ReadSkinSet(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::SkinSet& value);

    static core::JoinProfile ReadJoinProfile(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::JoinProfile& value);

    static core::GameBrowserEntry ReadGameBrowserEntry(transport::MessageReader& reader);
    // Reads one whole row; false (and `entry` untouched) when its map is unknown to this build, so
    // that a list can skip the row and go on with the next one.
    static bool TryReadGameBrowserEntry(transport::MessageReader& reader, core::GameBrowserEntry& entry);
    static void Write(transport::MessageWriter& writer, const core::GameBrowserEntry& value);

    static core::GameSettings ReadGameSettings(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::GameSettings& value);

    // The hello payload: no message framing. An unknown connection type is logged ("Missing
    // connection type for handshake"): the writer writes nothing after the type byte, the reader
    // leaves the payload empty.
    static void WriteHandshake(transport::MessageWriter& writer, const HandshakeData& data);
    static HandshakeData ReadHandshake(transport::MessageReader& reader);

    static core::RankedData ReadRankedData(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::RankedData& value);

    static core::OptionalPlatformId ReadOptionalPlatformId(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::OptionalPlatformId& value);

    static core::EconomyItem ReadEconomyItem(transport::MessageReader& reader);
    static void Write(transport::MessageWriter& writer, const core::EconomyItem& value);

    // Always yields a batch (possibly empty).
    static core::EconomyItemBatch ReadEconomyItemBatch(transport::MessageReader& reader);
    // An absent batch is written as the count 0.
    static void WriteEconomyItemBatch(transport::MessageWriter& writer,
                                      const std::optional<core::EconomyItemBatch>& batch);
};

} // namespace server_client
