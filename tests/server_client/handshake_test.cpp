// The handshake codec with its golden bytes, the version text, the builder's choice of connection
// type, and the small protocol helpers (framing, first tag, sending, diagnostics).
#include "client_fixture.h"

#include "engine/base/log.h"
#include "server_client/handshake.h"
#include "server_client/message_serializer.h"
#include "server_client/network_diagnostics.h"
#include "tests/support/byte_builder.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace server_client_tests {
namespace {

using namespace server_client;
using test_support::ByteBuilder;
using transport::MessageWriter;

// The result starts directly with the version bytes, without a transport header, so the expected
// bytes in the tests are the handshake alone.
std::vector<std::uint8_t> Written(const HandshakeData& data) {
    MessageWriter writer(256);
    writer.Clear(transport::SendOption::None);
    MessageSerializer::WriteHandshake(writer, data);
    return writer.ToByteArray(false);
}

// The reader is recycled before the data is returned, so the result has to own its payload and
// must not point into the reader's buffer.
HandshakeData ReadBack(const std::vector<std::uint8_t>& bytes) {
    transport::MessageReader* reader = transport::MessageReader::Get(bytes);
    HandshakeData data = MessageSerializer::ReadHandshake(*reader);
    reader->Recycle();
    return data;
}

TEST(HandshakeTest, VersionTextToBytes) {
    using V = std::array<std::uint8_t, 4>;
    EXPECT_EQ(HandshakeBuilder::VersionToBytes("1.2.3.4"), (V{1, 2, 3, 4}));
    EXPECT_EQ(HandshakeBuilder::VersionToBytes("1.10.0.255"), (V{1, 10, 0, 255}));
    // Parts after the fourth are ignored, whereas fewer than four are an error.
    EXPECT_EQ(HandshakeBuilder::VersionToBytes("1.2.3.4.5"), (V{1, 2, 3, 4}));
    // Each part has to be a plain number from 0 to 255. Signs, spaces, letters and empty parts are
    // refused rather than read as far as they go, and 256 no longer fits a byte.
    for (const char* bad :
         {"1.2.3", "1.2.3.256", "1.a.3.4", "", "1..3.4", "-1.2.3.4", "1.2.3.4x", " 1.2.3.4"}) {
        EXPECT_THROW(HandshakeBuilder::VersionToBytes(bad), std::invalid_argument) << bad;
    }
}

TEST(HandshakeTest, GoldenBytesAndReadBackOfEveryConnectionType) {
    HandshakeData newUser;
    newUser.versionBytes = {1, 2, 3, 4};
    newUser.connectionType = HandshakeConnectionType::NewUser;
    // A new user has nothing to prove, so the handshake ends after the four version bytes and the
    // type.
    EXPECT_EQ(Written(newUser), ByteBuilder({1, 2, 3, 4, 1}).Bytes());

    HandshakeData existing = newUser;
    existing.connectionType = HandshakeConnectionType::ExistingUser;
    existing.payload = std::string("tok-é");
    EXPECT_EQ(Written(existing), ByteBuilder({1, 2, 3, 4, 2}).Str("tok-é").Bytes());
    // The 6 is four version bytes, the type and one length byte. The length counts bytes and not
    // characters: in UTF-8 this token has five characters but six bytes, which gives 12 in all.
    EXPECT_EQ(Written(existing).size(), 6u + std::string("tok-é").size());

    HandshakeData steam = newUser;
    steam.connectionType = HandshakeConnectionType::Steam;
    // Written as the 64-bit id, one byte with the number of data bytes, here 2, and then the data.
    // The type byte before them is 0.
    steam.payload = SteamHandshakePayload{0x0102030405060708ull, {0xAA, 0xBB}};
    EXPECT_EQ(Written(steam),
              ByteBuilder({1, 2, 3, 4, 0}).U64(0x0102030405060708ull).U8(2).U8(0xAA).U8(0xBB).Bytes());

    for (const auto& data : {newUser, existing, steam}) {
        EXPECT_EQ(ReadBack(Written(data)), data);
    }
}

TEST(HandshakeTest, AnUnknownConnectionTypeIsLoggedAndCarriesNothing) {
    engine::LogCapture log;
    HandshakeData odd;
    odd.versionBytes = {1, 0, 0, 0};
    odd.connectionType = static_cast<HandshakeConnectionType>(7);
    // A payload is set on purpose, to show that the writer stops after the type when it does not
    // know it.
    odd.payload = std::string("ignored");
    EXPECT_EQ(Written(odd), ByteBuilder({1, 0, 0, 0, 7}).Bytes());
    // The two trailing bytes stay unread, since without a known type there is no way to tell what
    // they hold.
    const HandshakeData read = ReadBack(ByteBuilder({1, 0, 0, 0, 7, 9, 9}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(read.payload));
    // One error comes from writing and one from reading.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    EXPECT_TRUE(log.ContainsPart("Missing connection type for handshake"));
}

class HandshakeBuilderTest : public test_support::HeadlessWorldTest {};

TEST_F(HandshakeBuilderTest, TheTokenGoesOnlyToTheServerThatIssuedIt) {
    core::ApplicationVersion::Set("2.0.1.7");
    // No token has been stored yet, so even the address used below gets a new-user handshake.
    EXPECT_EQ(HandshakeBuilder::BuildHandshake("10.0.0.1:23456").connectionType,
              HandshakeConnectionType::NewUser);

    core::LocalSaveStorage::SaveAccountToken("secret", "10.0.0.1:23456");
    const HandshakeData same = HandshakeBuilder::BuildHandshake("10.0.0.1:23456");
    EXPECT_EQ(same.connectionType, HandshakeConnectionType::ExistingUser);
    EXPECT_EQ(std::get<std::string>(same.payload), "secret");
    EXPECT_EQ(same.versionBytes, (std::array<std::uint8_t, 4>{2, 0, 1, 7}));
    // The token is bound to the address it was saved with. Another host on the same port must not
    // receive it.
    EXPECT_EQ(HandshakeBuilder::BuildHandshake("10.0.0.2:23456").connectionType,
              HandshakeConnectionType::NewUser);

    // A newer token replaces the old one, with its issuer.
    core::LocalSaveStorage::SaveAccountToken("newer", "10.0.0.2:23456");
    EXPECT_EQ(std::get<std::string>(HandshakeBuilder::BuildHandshake("10.0.0.2:23456").payload), "newer");
    // There is room for one token with its issuer. Saving the second one makes the first server's
    // client a new user again.
    EXPECT_EQ(HandshakeBuilder::BuildHandshake("10.0.0.1:23456").connectionType,
              HandshakeConnectionType::NewUser);
    // The version is set globally and outlives this test, so the tests that follow get a fixed
    // value again.
    core::ApplicationVersion::Set("1.0.0.0");
}

// Account sub-tags cannot go through the game-tag framing: that would write the sub-tag as the
// message tag. The refusal is at compile time.
template <class Tag>
concept StartsAGameMessage = requires(MessageWriter& w, Tag t) {
    // The call is checked for whether it compiles and is never run. The concept is therefore false
    // for a tag type that StartMessage does not accept.
    MessageSerializer::StartMessage(w, t);
};
static_assert(StartsAGameMessage<ClientPacketTag>);
static_assert(StartsAGameMessage<ServerPacketTag>);
static_assert(!StartsAGameMessage<ClientAccountPacketTag>);
static_assert(!StartsAGameMessage<ServerAccountPacketTag>);
// Bare numbers are refused too, otherwise a cast to a byte would get a sub-tag past the check.
static_assert(!StartsAGameMessage<std::uint8_t>);

TEST(ProtocolHelpersTest, FirstTagReadsTheWrittenBytesOnly) {
    MessageWriter writer(64);
    writer.Clear(transport::SendOption::None);
    // 255 is the answer for a writer in which nothing has been written, so callers have to treat
    // it as no tag.
    EXPECT_EQ(MessageSerializer::GetFirstTag(writer), 255);
    // Stale bytes past the written length must not be read as a tag.
    writer.StartMessage(9);
    writer.EndMessage();
    writer.Clear(transport::SendOption::None);
    EXPECT_EQ(MessageSerializer::GetFirstTag(writer), 255);
    // Opens the outer account message with tag 7 and writes the sub-tag 2 as its first payload
    // byte. It is a single message, so one EndMessage closes it.
    MessageSerializer::StartAccountMessage(writer, ClientAccountPacketTag::RequestInventory);
    writer.EndMessage();
    EXPECT_EQ(MessageSerializer::GetFirstTag(writer), 7);
    EXPECT_EQ(writer.ToByteArray(false), ByteBuilder().Message(7, ByteBuilder().U8(2)).Bytes());
}

// A connection whose send fails the way a broken socket side does.
class ThrowingConnection : public transport::TransportConnection {
public:
    transport::SendErrors Send(MessageWriter&) override {
        // Counted before the throw, so failed attempts are included in the number.
        ++sends;
        if (fail) {
            throw std::runtime_error("socket gone");
        }
        return transport::SendErrors::None;
    }
    void Connect(const std::vector<std::uint8_t>&, int) override {}
    void ConnectAsync(const std::vector<std::uint8_t>&) override {}
    void Disconnect(const std::string&, MessageWriter*) override {}
    bool fail = true;
    int sends = 0;
};

TEST(ProtocolHelpersTest, SendToConnectionLogsAFailureInsteadOfRaisingIt) {
    ThrowingConnection connection;
    MessageWriter writer(32);
    writer.Clear(transport::SendOption::Reliable);
    engine::LogCapture log;
    // The exception is turned into an error code, so a caller learns of the failure from the
    // return value and needs no try block.
    EXPECT_EQ(MessageSerializer::SendToConnection(connection, writer), transport::SendErrors::Unknown);
    EXPECT_TRUE(log.ContainsPart("Couldn't send message to connection"));
    EXPECT_TRUE(log.ContainsPart("socket gone"));
    connection.fail = false;
    EXPECT_EQ(MessageSerializer::SendToConnection(connection, writer), transport::SendErrors::None);
    // One failed and one successful call make two sends, which shows that the failure was not
    // retried.
    EXPECT_EQ(connection.sends, 2);
}

TEST(NetworkDiagnosticsTest, TransportReportsReachTheLogWithTheirPrefixAndLevel) {
    struct Case {
        // A pointer to a member function lets one loop go through the adapter's methods.
        void (OrvaneLogAdapter::*write)(std::string_view);
        engine::LogLevel level;
        const char* text;
    };
    // Verbose, info and warning reports all arrive at the Info level and differ by their prefix.
    // Errors alone keep the Error level.
    const Case cases[] = {
        {&OrvaneLogAdapter::WriteVerbose, engine::LogLevel::Info, "Verbose from orvane: x"},
        {&OrvaneLogAdapter::WriteError, engine::LogLevel::Error, "Error from orvane: x"},
        {&OrvaneLogAdapter::WriteWarning, engine::LogLevel::Info, "Warning from orvane: x"},
        {&OrvaneLogAdapter::WriteInfo, engine::LogLevel::Info, "Info from orvane: x"},
    };
    OrvaneLogAdapter adapter;
    for (const auto& c : cases) {
        engine::LogCapture log;
        (adapter.*c.write)("x");
        EXPECT_TRUE(log.Contains(c.level, c.text)) << c.text;
        // A report must give a single log line, so nothing is written twice or at a second level.
        EXPECT_EQ(log.Entries().size(), 1u);
    }
}

TEST(NetworkDiagnosticsTest, ReaderAnalysisNamesItsFourFigures) {
    transport::MessageReader* reader = transport::MessageReader::Get(ByteBuilder({1, 2, 3}).Bytes());
    // Moved to 1 so that the position differs from the offset of 0 and the two cannot be swapped
    // unnoticed.
    reader->SetPosition(1);
    engine::LogCapture log;
    MessageReaderAnalyzer::Analyze(*reader);
    // The buffer length is taken from the reader because it need not be equal to the message
    // length of 3.
    EXPECT_TRUE(log.Contains("MessageReader Analysis:\nbuffer.length = " +
                             std::to_string(reader->BufferLength()) + "\nlength=3\nPosition=1\nOffset=0"));
    reader->Recycle();
}

class NetworkDebugerTest : public ClientFixture {};

TEST_F(NetworkDebugerTest, DatagramsAboveTheThresholdAloneWriteNoStatisticsLine) {
    test_support::TestGameServer server;
    server.Start();
    MakeClient(server.Port());
    // Added before InitClient, so that the component is there from the start of the connection.
    auto* debugger = connection->gameObject()->AddComponent<OrvaneNetworkDebuger>();
    InitClient();
    OpenMenu();
    ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }));
    EXPECT_EQ(connection->GetConnection()->Statistics().SizeThreshold(), 576);
    // 40 datagrams above the threshold.
    for (int i = 0; i < 40; ++i) {
        MessageWriter* writer = MessageWriter::Get(transport::SendOption::None);
        MessageSerializer::StartMessage(*writer, ClientPacketTag::ChatMessage);
        // The 600 bytes alone exceed the threshold of 576, whatever the headers add.
        writer->Write(std::vector<std::uint8_t>(600, 1));
        writer->EndMessage();
        connection->SendMessageToServer(*writer);
        writer->Recycle();
    }
    // Exactly 40 means that the datagrams of connecting stayed below the threshold and each
    // message above was counted once.
    EXPECT_EQ(connection->GetConnection()->Statistics().DatagramsAboveThreshold(), 40);
    engine::LogCapture log;
    // Called directly, so the result does not depend on when the periodic check next falls due.
    debugger->Check();
    StepFor(std::chrono::milliseconds(50), 0.5); // the once-a-second check runs as well
    EXPECT_FALSE(log.ContainsPart("Fragmented Messages Detected"));
}

} // namespace
} // namespace server_client_tests
