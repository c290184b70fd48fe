/*
 * Turns game records into message bytes and back, with readers and writers going through a
 * record's fields in the same order. Larger records are built from smaller ones: a movement state
 * uses the vector and move-input functions, a join profile the name and skin functions, so a
 * change to a small layout reaches every record that holds it. Nothing is kept between calls; only
 * the position of the reader or writer passed in moves on. A reader that throws can leave that
 * position inside a record, so the rest of the message no longer lines up with its fields.
 */
#include "server_client/message_serializer.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utilities.h"
#include "engine/base/log.h"
#include "server_client/network_diagnostics.h"

namespace server_client {

using transport::InvalidDataError;
using transport::MessageReader;
using transport::MessageWriter;

namespace {

// Refuses a count of elements of at least `minimumBytes` each that the message cannot hold, before
// anything is allocated for them. Same wording as the reader's own length check.
void RequireBytes(const MessageReader& reader, std::int64_t count, std::int64_t minimumBytes) {
    // The product is taken in 64 bits, so even the largest 32-bit count times a small record size
    // cannot overflow and slip under the limit.
    const std::int64_t needed = count * minimumBytes;
    if (count < 0 || needed > reader.BytesRemaining()) {
        throw InvalidDataError(fmt::format("Read length is longer than message length: {0} of {1}", needed,
                                           reader.BytesRemaining()));
    }
}

// NaN and the infinities are ordinary bit patterns on the wire and would otherwise spread through
// later arithmetic and comparisons. The `what` text only names the field in the error.
float ReadFiniteFloat(MessageReader& reader, const char* what) {
    const float value = reader.ReadSingle();
    if (!std::isfinite(value)) {
        throw InvalidDataError(fmt::format("Invalid {0}: not a finite number", what));
    }
    return value;
}

std::int8_t ReadAxis(MessageReader& reader) {
    const std::int8_t value = reader.ReadSByte();
    if (value < -1 || value > 1) {
        throw InvalidDataError(fmt::format("Invalid move input {0}", value));
    }
    return value;
}

} // namespace

// Writes two bytes after the message header, the shared account tag and then the sub-tag. The
// message stays open: the caller adds the fields and ends it.
void MessageSerializer::StartAccountMessage(MessageWriter& writer, ClientAccountPacketTag subTag) {
    writer.StartMessage(static_cast<std::uint8_t>(ClientPacketTag::AccountRelatedPacket));
    writer.Write(static_cast<std::uint8_t>(subTag));
}

void MessageSerializer::StartAccountMessage(MessageWriter& writer, ServerAccountPacketTag subTag) {
    writer.StartMessage(static_cast<std::uint8_t>(ServerPacketTag::AccountRelatedPacket));
    writer.Write(static_cast<std::uint8_t>(subTag));
}

transport::SendErrors MessageSerializer::SendToConnection(transport::TransportConnection& connection,
                                                          MessageWriter& writer) {
    // A throw ends up as the Unknown result after being logged, so callers have one way to learn
    // of failure, the return value. The second handler catches what does not derive from
    // std::exception and so has no text to log.
    try {
        return connection.Send(writer);
    } catch (const std::exception& e) {
        engine::Log::Error(fmt::format("Couldn't send message to connection {0}", e.what()));
    } catch (...) {
        engine::Log::Error("Couldn't send message to connection");
    }
    return transport::SendErrors::Unknown;
}

std::uint8_t MessageSerializer::GetFirstTag(const MessageWriter& writer) {
    // Index 3 exists only from a length of four on: a length of 3 yields 255, a length of 4 yields
    // the fourth byte.
    return writer.Length() > 3 ? writer.Bytes()[3] : std::uint8_t{255};
}

std::string MessageSerializer::ReadPlayerName(MessageReader& reader) {
    // Cleaning is done on reading, while the writers send names unchanged, so the result can be
    // shorter than the string that was sent. Join profiles and browser rows both take their names
    // through here.
    return core::StripControlCharacters(core::StripMarkupBrackets(reader.ReadString()));
}

core::Vector3 MessageSerializer::ReadVector3(MessageReader& reader) {
    const float x = ReadFiniteFloat(reader, "position");
    const float y = ReadFiniteFloat(reader, "position");
    const float z = ReadFiniteFloat(reader, "position");
    return core::Vector3{x, y, z};
}

void MessageSerializer::Write(MessageWriter& writer, const core::Vector3& value) {
    writer.Write(value.x);
    writer.Write(value.y);
    writer.Write(value.z);
}

core::DateTime MessageSerializer::ReadDateTime(MessageReader& reader) {
    const std::int64_t binary = reader.ReadInt64();
    auto value = core::DateTime::FromBinary(binary);
    // FromBinary gives no value for a number that is no valid date, and this turns that into the
    // error used for bad wire data. The writer below raises std::out_of_range instead, because
    // there the bad date comes from the local caller.
    if (!value) {
        throw InvalidDataError(fmt::format("Invalid date and time {0}", binary));
    }
    return *value;
}

void MessageSerializer::Write(MessageWriter& writer, const core::DateTime& value) {
    auto binary = value.ToBinary();
    if (!binary) {
        throw std::out_of_range(fmt::format("Date and time out of range: {0} ticks", value.ticks));
    }
    writer.Write(*binary);
}

core::MoveInput MessageSerializer::ReadMoveInput(MessageReader& reader) {
    // The axes are read into locals because C++ leaves the order of evaluating constructor
    // arguments open; two reads inside the call could swap x and y.
    const std::int8_t x = ReadAxis(reader);
    const std::int8_t y = ReadAxis(reader);
    return core::MoveInput(x, y);
}

void MessageSerializer::Write(MessageWriter& writer, const core::MoveInput& value) {
    writer.Write(value.x);
    writer.Write(value.y);
}

core::MovementState MessageSerializer::ReadMovementState(MessageReader& reader) {
    core::MovementState state;
    state.position = ReadVector3(reader);
    state.yaw = ReadFiniteFloat(reader, "yaw");
    state.input = ReadMoveInput(reader);
    state.running = reader.ReadBoolean();
    return state;
}

void MessageSerializer::Write(MessageWriter& writer, const core::MovementState& value) {
    Write(writer, value.position);
    writer.Write(value.yaw);
    Write(writer, value.input);
    writer.Write(value.running);
}

core::ItemSlot MessageSerializer::ReadItemStack(MessageReader& reader) {
    const std::uint8_t id = reader.ReadByte();
    // No amount byte follows id 0, so reading one here would eat the start of the next field. The
    // bytes 0, 5, 3 are an empty slot followed by item 5 with amount 3.
    if (id == 0) {
        return std::nullopt;
    }
    return core::ItemStack(id, reader.ReadByte());
}

void MessageSerializer::Write(MessageWriter& writer, const core::ItemSlot& value) {
    // Id 0 is the empty marker: a stack carrying it is written as empty, never as two bytes that
    // would shift every later field of the message.
    if (!value || value->itemId == 0) {
        writer.Write(std::uint8_t{0});
        return;
    }
    writer.Write(value->itemId);
    writer.Write(value->amount);
}

core::ItemCollection MessageSerializer::ReadItemCollection(MessageReader& reader) {
    const std::uint8_t count = reader.ReadByte();
    // A slot takes at least one byte, the empty marker, so a count of 20 with 12 bytes left is
    // refused before the collection is created. Filled slots take two, so a count that passes here
    // can still run out of bytes in the loop.
    RequireBytes(reader, count, 1);
    core::ItemCollection collection(count);
    for (std::size_t i = 0; i < count; ++i) {
        collection.SetSlot(ReadItemStack(reader), i);
    }
    return collection;
}

void MessageSerializer::Write(MessageWriter& writer, const core::ItemCollection& value) {
    writer.Write(static_cast<std::uint8_t>(value.SlotCount() & 0xFF));
    for (const auto& slot : value.Slots()) {
        Write(writer, slot);
    }
}

core::SkinSet MessageSerializer::ReadSkinSet(MessageReader& reader) {
    // One byte per skin with nothing to tell them apart, so two swapped lines would decode without
    // an error and put the ids in the wrong fields. Keep this order equal to the writer's.
    core::SkinSet skins;
    skins.pet = ReadSkinId(reader);
    skins.prisonerHat = ReadSkinId(reader);
    skins.guardHat = ReadSkinId(reader);
    skins.runningTrailColor = ReadSkinId(reader);
    skins.storageBoxColor = ReadSkinId(reader);
    return skins;
}

void MessageSerializer::Write(MessageWriter& writer, const core::SkinSet& value) {
    Write(writer, value.pet);
    Write(writer, value.prisonerHat);
    Write(writer, value.guardHat);
    Write(writer, value.runningTrailColor);
    Write(writer, value.storageBoxColor);
}

core::JoinProfile MessageSerializer::ReadJoinProfile(MessageReader& reader) {
    core::JoinProfile profile;
    profile.playerName = ReadPlayerName(reader);
    profile.isNewPlayer = reader.ReadBoolean();
    profile.skins = ReadSkinSet(reader);
    const std::uint8_t role = reader.ReadByte();
    // The cast below accepts any byte, so the range has to be checked first: 2 passes, 3 is
    // refused.
    if (role > 2) {
        throw InvalidDataError(fmt::format("Invalid preferred role {0}", role));
    }
    profile.preferredRole = static_cast<core::PreferredRole>(role);
    return profile;
}

void MessageSerializer::Write(MessageWriter& writer, const core::JoinProfile& value) {
    writer.Write(value.playerName);
    writer.Write(value.isNewPlayer);
    Write(writer, value.skins);
    writer.Write(static_cast<std::uint8_t>(value.preferredRole));
}

namespace {

// The row with its map byte as sent; the map is checked by the caller.
core::GameBrowserEntry ReadBrowserRow(MessageReader& reader, std::uint8_t& map) {
    core::GameBrowserEntry entry;
    entry.gameId = reader.ReadPackedInt32();
    entry.name = MessageSerializer::ReadPlayerName(reader);
    entry.inGame = reader.ReadBoolean();
    entry.playerCount = reader.ReadByte();
    entry.maxPlayers = reader.ReadByte();
    entry.language = reader.ReadByte();
    map = reader.ReadByte();
    entry.hasOfficialSettings = reader.ReadBoolean();
    return entry;
}

// Zero is not a map, so the initial value used by the callers would also be refused.
bool IsKnownMap(std::uint8_t map) {
    return map >= 1 && map <= 3;
}

} // namespace

// The strict form, for a caller that cannot go on without the entry: an unknown map raises an
// error here, where the Try form returns false.
core::GameBrowserEntry MessageSerializer::ReadGameBrowserEntry(MessageReader& reader) {
    std::uint8_t map = 0;
    core::GameBrowserEntry entry = ReadBrowserRow(reader, map);
    if (!IsKnownMap(map)) {
        throw InvalidDataError(fmt::format("Invalid map {0}", map));
    }
    entry.map = static_cast<core::MapId>(map);
    return entry;
}

bool MessageSerializer::TryReadGameBrowserEntry(MessageReader& reader, core::GameBrowserEntry& entry) {
    std::uint8_t map = 0;
    // Only an unknown map is reported as false. A row cut off by the end of the message still
    // throws from the reader, since no next row could be found after it.
    core::GameBrowserEntry row = ReadBrowserRow(reader, map);
    if (!IsKnownMap(map)) {
        return false;
    }
    row.map = static_cast<core::MapId>(map);
    // Assigned only after the map check, which is what keeps the caller's entry unchanged on
    // false.
    entry = std::move(row);
    return true;
}

void MessageSerializer::Write(MessageWriter& writer, const core::GameBrowserEntry& value) {
    writer.WritePacked(value.gameId);
    writer.Write(value.name);
    writer.Write(value.inGame);
    writer.Write(value.playerCount);
    writer.Write(value.maxPlayers);
    writer.Write(value.language);
    writer.Write(static_cast<std::uint8_t>(value.map));
    writer.Write(value.hasOfficialSettings);
}

core::GameSettings MessageSerializer::ReadGameSettings(MessageReader& reader) {
    // The three multipliers come first on the wire but late in the constructor call. Reading into
    // named locals fixes the wire order and lets the arguments be arranged separately; a new
    // setting needs its place in both orders and in the writer.
    const float speed = ReadFiniteFloat(reader, "speed multiplier");
    const float runningSpeed = ReadFiniteFloat(reader, "running speed multiplier");
    const float lootDrop = ReadFiniteFloat(reader, "loot drop multiplier");
    const std::uint32_t days = reader.ReadPackedUInt32();
    const std::uint32_t dayDuration = reader.ReadPackedUInt32();
    const std::uint32_t nightDuration = reader.ReadPackedUInt32();
    const std::uint32_t solitary = reader.ReadPackedUInt32();
    const bool teleport = reader.ReadBoolean();
    const bool showNames = reader.ReadBoolean();
    const bool proximity = reader.ReadBoolean();
    const bool fog = reader.ReadBoolean();
    return core::GameSettings(days, dayDuration, nightDuration, solitary, teleport, showNames, proximity,
                              speed, runningSpeed, lootDrop, fog);
}

void MessageSerializer::Write(MessageWriter& writer, const core::GameSettings& value) {
    // Follows the order of the reader above, not that of the GameSettings constructor.
    writer.Write(value.SpeedMultiplier);
    writer.Write(value.RunningSpeedMultiplier);
    writer.Write(value.LootDropMultiplier);
    writer.WritePacked(value.AmountOfDaysPerGame);
    writer.WritePacked(value.DayDurationInSeconds);
    writer.WritePacked(value.NightDurationInSeconds);
    writer.WritePacked(value.TimeInSolitary);
    writer.Write(value.TeleportPrisonersToCellsAtNight);
    writer.Write(value.ShowNamesOnStorages);
    writer.Write(value.ProximityChat);
    writer.Write(value.FogOfSight);
}

void MessageSerializer::WriteHandshake(MessageWriter& writer, const HandshakeData& data) {
    for (const std::uint8_t b : data.versionBytes) {
        writer.Write(b);
    }
    writer.Write(static_cast<std::uint8_t>(data.connectionType));
    switch (data.connectionType) {
    case HandshakeConnectionType::NewUser:
        return;
    case HandshakeConnectionType::ExistingUser:
        // A payload of another kind than the type announces is replaced by an empty string, so the
        // string field is still present and the reader, which goes by the type byte alone, stays
        // in step.
        writer.Write(std::get_if<std::string>(&data.payload) ? *std::get_if<std::string>(&data.payload)
                                                             : std::string());
        return;
    case HandshakeConnectionType::Steam: {
        const auto* steam = std::get_if<SteamHandshakePayload>(&data.payload);
        // The same rule for this type: without a matching payload, a zero id and an empty ticket
        // keep both fields in place.
        writer.Write(steam ? steam->platformUserId : std::uint64_t{0});
        writer.WriteBytesAndSize(steam ? std::span<const std::uint8_t>(steam->ticket)
                                       : std::span<const std::uint8_t>());
        return;
    }
    }
    // The named types all return above, so only a value outside the enumeration gets here.
    LogForwarder::LogError("Missing connection type for handshake");
}

HandshakeData MessageSerializer::ReadHandshake(MessageReader& reader) {
    HandshakeData data;
    for (auto& b : data.versionBytes) {
        b = reader.ReadByte();
    }
    const std::uint8_t type = reader.ReadByte();
    // The enumeration has a fixed one-byte underlying type, so any byte can be held without
    // undefined behaviour. A byte of 7 goes to the default case, and the returned record still
    // carries 7 as its type.
    data.connectionType = static_cast<HandshakeConnectionType>(type);
    switch (data.connectionType) {
    case HandshakeConnectionType::NewUser:
        break;
    case HandshakeConnectionType::ExistingUser:
        data.payload = reader.ReadString();
        break;
    case HandshakeConnectionType::Steam: {
        SteamHandshakePayload steam;
        steam.platformUserId = reader.ReadUInt64();
        steam.ticket = reader.ReadBytesAndSize();
        data.payload = std::move(steam);
        break;
    }
    default:
        LogForwarder::LogError("Missing connection type for handshake");
        break;
    }
    return data;
}

core::RankedData MessageSerializer::ReadRankedData(MessageReader& reader) {
    core::RankedData data;
    data.rankRating = reader.ReadUInt16();
    data.gamesToGetRank = reader.ReadByte();
    return data;
}

void MessageSerializer::Write(MessageWriter& writer, const core::RankedData& value) {
    writer.Write(value.rankRating);
    writer.Write(value.gamesToGetRank);
}

core::OptionalPlatformId MessageSerializer::ReadOptionalPlatformId(MessageReader& reader) {
    // The flag decides the length: an absent id takes one byte, a present one nine.
    if (!reader.ReadBoolean()) {
        return core::OptionalPlatformId();
    }
    return core::OptionalPlatformId(reader.ReadUInt64());
}

void MessageSerializer::Write(MessageWriter& writer, const core::OptionalPlatformId& value) {
    writer.Write(value.value.has_value());
    if (value.value) {
        writer.Write(*value.value);
    }
}

core::EconomyItem MessageSerializer::ReadEconomyItem(MessageReader& reader) {
    core::EconomyItem item;
    item.id = reader.ReadUInt64();
    item.defId = reader.ReadPackedUInt32();
    item.quantity = reader.ReadUInt16();
    return item;
}

void MessageSerializer::Write(MessageWriter& writer, const core::EconomyItem& value) {
    writer.Write(value.id);
    writer.WritePacked(value.defId);
    writer.Write(value.quantity);
}

core::EconomyItemBatch MessageSerializer::ReadEconomyItemBatch(MessageReader& reader) {
    // Eight bytes of id, at least one for the packed definition id and two of quantity. A count of
    // 3 therefore needs 33 bytes and is refused when 32 are left.
    constexpr std::int64_t SmallestItemBytes = 11;
    const std::int32_t count = reader.ReadInt32();
    // Must come before the reserve: a negative count cast to std::size_t would ask for an enormous
    // allocation.
    RequireBytes(reader, count, SmallestItemBytes);
    core::EconomyItemBatch batch;
    batch.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        batch.push_back(ReadEconomyItem(reader));
    }
    return batch;
}

void MessageSerializer::WriteEconomyItemBatch(MessageWriter& writer,
                                              const std::optional<core::EconomyItemBatch>& batch) {
    // Absent and empty batches look the same on the wire, so the reader gives back an empty batch
    // for both.
    if (!batch) {
        writer.Write(std::int32_t{0});
        return;
    }
    writer.Write(static_cast<std::int32_t>(batch->size()));
    for (const auto& item : *batch) {
        Write(writer, item);
    }
}

} // namespace server_client
