/*
 * Pins the byte layout of the records that client and server exchange, and checks how the readers
 * treat hostile or broken input. Most records go through ExpectRoundTrip, which compares the
 * written bytes with a hand-built table and then reads that table back. Written and ReaderOver
 * supply the two directions, each with a fresh writer or reader, so the cases share no state. The
 * later tests cover name cleaning, records that must throw InvalidDataError, and the framing
 * around account messages.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_client/message_serializer.h"
#include "tests/support/byte_builder.h"

namespace {

using server_client::MessageSerializer;
using transport::InvalidDataError;
using transport::MessageReader;
using transport::MessageWriter;
using Bytes = std::vector<std::uint8_t>;

using test_support::ByteBuilder;

// Gives the reader back through Recycle instead of deleting it, also when an expectation or an
// exception leaves the scope early.
struct ReaderDeleter {
    void operator()(MessageReader* r) const { r->Recycle(); }
};
using ReaderPtr = std::unique_ptr<MessageReader, ReaderDeleter>;

ReaderPtr ReaderOver(const Bytes& bytes) {
    return ReaderPtr(MessageReader::Get(bytes));
}

// Runs the callback on a fresh writer and copies the bytes into a vector, so the result stays
// valid after the local writer is destroyed.
Bytes Written(const std::function<void(MessageWriter&)>& write) {
    MessageWriter writer(1024);
    write(writer);
    auto bytes = writer.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// Writes `value`, compares with `golden`, then reads `golden` back and checks the whole record was
// consumed and equals `value`.
template <class T, class Read>
void ExpectRoundTrip(const char* name, const T& value, const Bytes& golden, Read read) {
    EXPECT_EQ(Written([&](MessageWriter& w) { MessageSerializer::Write(w, value); }), golden) << name;
    // The reader gets the golden bytes, not the ones just written, so an error made alike in Write
    // and in the read function cannot cancel out.
    auto reader = ReaderOver(golden);
    EXPECT_EQ(read(*reader), value) << name;
    EXPECT_TRUE(MessageSerializer::IsEnd(*reader)) << name;
}

// The floats are exact in binary and can be compared with plain equality. The input has one
// negative axis, so the sign has to survive the wire.
core::MovementState Movement() {
    core::MovementState s;
    s.position = core::Vector3{1.5f, -2.0f, 300.25f};
    s.yaw = 270.0f;
    s.input = core::MoveInput(-1, 1);
    s.running = true;
    return s;
}

TEST(MessageSerializerTest, RecordByteTables) {
    using M = MessageSerializer;
    const auto move = Movement();
    // The layout is position, yaw, two input bytes and the running flag, 19 bytes in all. The
    // input -1 travels as 0xFF, its two's complement byte.
    ExpectRoundTrip("movement", move,
                    ByteBuilder().F32(1.5f).F32(-2.0f).F32(300.25f).F32(270.0f).U8(0xFF).U8(1).U8(1).Bytes(),
                    M::ReadMovementState);
    ExpectRoundTrip("vector", core::Vector3{0.0f, 1.0f, -1.0f}, ByteBuilder().F32(0).F32(1).F32(-1).Bytes(),
                    M::ReadVector3);
    ExpectRoundTrip("move input", core::MoveInput(1, 0), Bytes{0x01, 0x00}, M::ReadMoveInput);

    const core::SkinSet skins{core::SkinId(3), core::SkinId(255), core::SkinId(0), core::SkinId(9),
                              core::SkinId(12)};
    ExpectRoundTrip("skins", skins, Bytes{3, 255, 0, 9, 12}, M::ReadSkinSet);
    // An absent skin set still takes its full five bytes, each 255, so the record length does not
    // depend on the content.
    ExpectRoundTrip("no skins", core::SkinSet::None(), Bytes(5, 255), M::ReadSkinSet);

    ExpectRoundTrip("join profile", core::JoinProfile{"Zeno", true, skins, core::PreferredRole::Prisoner},
                    ByteBuilder().Str("Zeno").U8(1).Raw({3, 255, 0, 9, 12}).U8(2).Bytes(),
                    M::ReadJoinProfile);

    // The id 300 needs two packed bytes, since one byte carries seven bits: 300 is 2 * 128 + 44,
    // which gives 0xAC, 0x02.
    const core::GameBrowserEntry entry{300, "Night shift", true, 5, 10, 4, core::MapId::Map3, false};
    ExpectRoundTrip("browser entry", entry,
                    ByteBuilder().Packed(300).Str("Night shift").U8(1).U8(5).U8(10).U8(4).U8(3).U8(0).Bytes(),
                    M::ReadGameBrowserEntry);
    // A negative id is packed as its unsigned 32-bit pattern. Four bytes of seven bits hold 28
    // ones, and the fifth holds the last four, hence 0x0F.
    const core::GameBrowserEntry negative{-1, "", false, 0, 0, 0, core::MapId::Map1, true};
    ExpectRoundTrip(
        "negative game id", negative,
        ByteBuilder().Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}).Str("").U8(0).U8(0).U8(0).U8(0).U8(1).U8(1).Bytes(),
        M::ReadGameBrowserEntry);

    // 1234 is 0x04D2 and goes out low byte first; the second field follows as a single byte.
    ExpectRoundTrip("ranked", core::RankedData{1234, 2}, Bytes{0xD2, 0x04, 0x02}, M::ReadRankedData);
    // A flag byte of 1 announces the eight id bytes, low byte first. Without an id the flag 0 is
    // the whole record.
    ExpectRoundTrip("platform id", core::OptionalPlatformId(std::uint64_t{0x0102030405060708}),
                    Bytes{1, 8, 7, 6, 5, 4, 3, 2, 1}, M::ReadOptionalPlatformId);
    ExpectRoundTrip("no platform id", core::OptionalPlatformId(), Bytes{0}, M::ReadOptionalPlatformId);

    ExpectRoundTrip("economy item", core::EconomyItem{0x1122334455667788, 200, 513},
                    ByteBuilder().U64(0x1122334455667788).Packed(200).U16(513).Bytes(), M::ReadEconomyItem);
    const core::EconomyItemBatch batch{{1, 2, 3}, {4, 5, 6}};
    // The batch has its own named write function, so it is checked by hand instead of through
    // ExpectRoundTrip. A four-byte count comes first, then id, packed definition and 16-bit amount
    // for each item.
    EXPECT_EQ(Written([&](MessageWriter& w) { M::WriteEconomyItemBatch(w, batch); }),
              ByteBuilder().U32(2).U64(1).Packed(2).U16(3).U64(4).Packed(5).U16(6).Bytes());
    EXPECT_EQ(M::ReadEconomyItemBatch(
                  *ReaderOver(ByteBuilder().U32(2).U64(1).Packed(2).U16(3).U64(4).Packed(5).U16(6).Bytes())),
              batch);
    // A missing batch is written as a count of zero.
    EXPECT_EQ(Written([&](MessageWriter& w) { M::WriteEconomyItemBatch(w, std::nullopt); }),
              (Bytes{0, 0, 0, 0}));

    // The ticks fill the low 62 bits and the kind sits in the two bits above them, so Utc adds 1
    // << 62.
    const core::DateTime date{637000000000000000, core::DateTimeKind::Utc};
    ExpectRoundTrip("date", date, ByteBuilder().U64(637000000000000000ULL | (1ULL << 62)).Bytes(),
                    M::ReadDateTime);
}

TEST(MessageSerializerTest, ItemSlotsAndCollections) {
    using M = MessageSerializer;
    // Slot 1 stays empty and takes a single 0 byte, while a filled slot takes an id and an amount.
    // The bytes are therefore the count 3, then 7 2, then 0, then 9 1.
    core::ItemCollection three(3);
    three.SetSlot(core::ItemStack(7, 2), 0);
    three.SetSlot(core::ItemStack(9, 1), 2);
    ExpectRoundTrip("three slots", three, Bytes{0x03, 0x07, 0x02, 0x00, 0x09, 0x01}, M::ReadItemCollection);
    ExpectRoundTrip("no slots", core::ItemCollection(0), Bytes{0x00}, M::ReadItemCollection);
    ExpectRoundTrip("empty slot", core::ItemSlot{}, Bytes{0x00}, M::ReadItemStack);
    // A stack carrying the empty marker must not put two bytes on the wire.
    EXPECT_EQ(Written([](MessageWriter& w) { M::Write(w, core::ItemSlot(core::ItemStack(0, 5))); }),
              Bytes{0x00});
}

TEST(MessageSerializerTest, GameSettingsLayout) {
    // The floats come first on the wire although the constructor takes them near the end. With
    // each count below 128 the size is 12 + 4 * 1 + 4 = 20 bytes.
    const core::GameSettings small(3, 120, 60, 30, true, false, true, 1.0f, 1.5f, 2.0f, false);
    const Bytes golden = ByteBuilder()
                             .F32(1.0f)
                             .F32(1.5f)
                             .F32(2.0f)
                             .Packed(3)
                             .Packed(120)
                             .Packed(60)
                             .Packed(30)
                             .U8(1)
                             .U8(0)
                             .U8(1)
                             .U8(0)
                             .Bytes();
    EXPECT_EQ(golden.size(), 20u);
    ExpectRoundTrip("settings", small, golden, MessageSerializer::ReadGameSettings);

    // These counts cross the packed size limits: 128 is the smallest value that needs two bytes,
    // and 0xFFFFFFFF needs five.
    const core::GameSettings large(0xFFFFFFFFu, 600, 300, 128, false, true, false, 0.5f, 2.5f, 3.0f, true);
    const Bytes big = Written([&](MessageWriter& w) { MessageSerializer::Write(w, large); });
    EXPECT_EQ(big.size(), 27u); // 12 + 5 + 2 + 2 + 2 + 4
    EXPECT_EQ(MessageSerializer::ReadGameSettings(*ReaderOver(big)), large);
}

TEST(MessageSerializerTest, NamesFromTheWireLoseMarkupControlsAndBadUtf8) {
    // The second name is built raw, with its length 3 in front, because it holds 0xFF, a byte that
    // cannot occur in UTF-8.
    auto reader = ReaderOver(ByteBuilder()
                                 .Str("<b>Ann</b>")
                                 .Raw({3, 'A', 0xFF, 'B'})
                                 .Str("Two\nLines\r\tand\x7F\x01 more")
                                 // NEL (U+0085), LINE SEPARATOR, PARAGRAPH SEPARATOR; U+00A0 and U+2027 stay.
                                 .Str("a\xC2\x85"
                                      "b\xE2\x80\xA8"
                                      "c\xE2\x80\xA9"
                                      "d\xC2\xA0"
                                      "e\xE2\x80\xA7")
                                 .Bytes());
    EXPECT_EQ(MessageSerializer::ReadPlayerName(*reader), "bAnn/b");
    // The bad byte becomes U+FFFD, which is EF BF BD. The literal is split because a hex escape
    // would otherwise take the following B as one more digit.
    EXPECT_EQ(MessageSerializer::ReadPlayerName(*reader), "A\xEF\xBF\xBD"
                                                          "B");
    EXPECT_EQ(MessageSerializer::ReadPlayerName(*reader), "TwoLinesand more");
    EXPECT_EQ(MessageSerializer::ReadPlayerName(*reader), "abcd\xC2\xA0"
                                                          "e\xE2\x80\xA7");
}

TEST(MessageSerializerTest, MalformedRecordsFailWithTheReadersError) {
    using M = MessageSerializer;
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(MessageReader&)> read;
    };
    // Each entry breaks one rule of its record. The movement has 18 of its 19 bytes, the batch
    // counts announce items that are not there, and the unknown map and role use the values 4 and
    // 3 in otherwise complete records.
    const std::vector<Case> cases = {
        {"movement cut short", Bytes(18, 0), [](auto& r) { M::ReadMovementState(r); }},
        {"collection claims more slots than bytes", Bytes{200, 1, 1},
         [](auto& r) { M::ReadItemCollection(r); }},
        {"slot id without amount", Bytes{1, 7}, [](auto& r) { M::ReadItemCollection(r); }},
        {"batch count beyond the message", ByteBuilder().U32(1000000).Bytes(),
         [](auto& r) { M::ReadEconomyItemBatch(r); }},
        {"negative batch count", ByteBuilder().U32(0xFFFFFFFF).Bytes(),
         [](auto& r) { M::ReadEconomyItemBatch(r); }},
        {"platform id flag without id", Bytes{1, 0, 0}, [](auto& r) { M::ReadOptionalPlatformId(r); }},
        {"date past year 9999", ByteBuilder().U64(0x3FFFFFFFFFFFFFFF).Bytes(),
         [](auto& r) { M::ReadDateTime(r); }},
        {"unknown map", ByteBuilder().Packed(1).Str("g").U8(0).U8(1).U8(2).U8(0).U8(4).U8(0).Bytes(),
         [](auto& r) { M::ReadGameBrowserEntry(r); }},
        {"move input out of range", Bytes{2, 0}, [](auto& r) { M::ReadMoveInput(r); }},
        {"position not a number", ByteBuilder().F32(NAN).F32(0).F32(0).Bytes(),
         [](auto& r) { M::ReadVector3(r); }},
        {"unknown preferred role", ByteBuilder().Str("a").U8(0).Raw(Bytes(5, 255)).U8(3).Bytes(),
         [](auto& r) { M::ReadJoinProfile(r); }},
        {"string longer than message", Bytes{10, 'a'}, [](auto& r) { M::ReadPlayerName(r); }},
        {"settings cut in a packed count", ByteBuilder().F32(1).F32(1).F32(1).U8(0x80).Bytes(),
         [](auto& r) { M::ReadGameSettings(r); }},
    };
    for (const auto& c : cases) {
        // Each case has its own reader, so the position left behind by a failed read cannot affect
        // the next one.
        auto reader = ReaderOver(c.bytes);
        EXPECT_THROW(c.read(*reader), InvalidDataError) << c.name;
    }
}

TEST(MessageSerializerTest, FramingHelpers) {
    MessageWriter writer(64);
    writer.Clear(transport::SendOption::None);
    // The enum type picks the outer tag: a client packet tag is framed under 7 and a server packet
    // tag, further down, under 4. The packet tag itself becomes the first payload byte.
    MessageSerializer::StartAccountMessage(writer, server_client::ClientAccountPacketTag::CraftItem);
    writer.Write(std::uint8_t{0xAA});
    writer.EndMessage();
    // The bytes are the send option 0, the length 2 with its low byte first, the outer tag 7, the
    // packet tag 3 and the payload 0xAA. The length counts the payload but not the outer tag.
    EXPECT_EQ(Written([&](MessageWriter& w) { w.Write(writer, true); }),
              (Bytes{0x00, 0x02, 0x00, 0x07, 0x03, 0xAA}));
    EXPECT_EQ(MessageSerializer::GetFirstTag(writer), 7);

    writer.Clear(transport::SendOption::None);
    MessageSerializer::StartAccountMessage(writer, server_client::ServerAccountPacketTag::RankedDataUpdate);
    writer.EndMessage();
    EXPECT_EQ(MessageSerializer::GetFirstTag(writer), 4);

    auto empty = ReaderOver({});
    EXPECT_TRUE(MessageSerializer::IsEnd(*empty));
}

} // namespace
