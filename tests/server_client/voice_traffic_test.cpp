// The voice traffic of the game connection: the voice message codec, the receive buffers, the voice
// client's life between joining and leaving a game, and who hears the local voice.
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "engine/base/log.h"
#include "engine/world/game_object.h"
#include "server_client/server_event_applier.h"
#include "server_client/voice_chat_manager.h"
#include "server_client/voice_traffic.h"
#include "tests/support/headless_world.h"
#include "tests/support/platform_doubles.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/transport_errors.h"
#include "voice/codec.h"
#include "voice/packet.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace server_client_tests {
namespace {

using namespace server_client;
using core::MicrophoneActivationMode;
using transport::SendOption;
using Bytes = std::vector<std::uint8_t>;

// Returns the finished wire image of one voice message: the option byte, the message length, the
// tag, the count and the segment. The bytes are copied out before Recycle, because the writer goes
// back for reuse there and its contents can't be relied on afterwards.
Bytes Written(const Bytes& segment, SendOption option = SendOption::None) {
    transport::MessageWriter* writer = transport::MessageWriter::Get(option);
    VoicePacketWriter::Write(*writer, segment);
    const auto bytes = writer->Bytes();
    Bytes out(bytes.begin(), bytes.end());
    writer->Recycle();
    return out;
}

// A voice message's payload (the count and `n` bytes), as the server sends it, in a reader.
transport::MessageReader* Payload(std::uint16_t count, std::size_t present) {
    // The count goes low byte first and is independent of how many bytes follow, so a test can
    // make the two disagree: Payload(10, 4) gives 0A 00 and then 00 01 02 03. The filler bytes are
    // the index cut to eight bits, so they repeat after 256.
    Bytes bytes{static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)};
    for (std::size_t i = 0; i < present; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    return transport::MessageReader::Get(bytes);
}

TEST(VoicePacketWriter, WritesTheCountAndTheBytes) {
    // The length field covers the payload but not the tag: here it is 2, for the two count bytes
    // alone, and 15 is the tag.
    EXPECT_EQ(Written({}), (Bytes{0x00, 0x02, 0x00, 15, 0x00, 0x00}))
        << "an empty segment still has its count";
    Bytes segment(300);
    for (std::size_t i = 0; i < segment.size(); ++i) {
        segment[i] = static_cast<std::uint8_t>(i * 7);
    }
    const Bytes wire = Written(segment);
    // Unreliable header byte, the message's length (302), the tag, the count 300, the bytes.
    ASSERT_EQ(wire.size(), 1u + 3u + 2u + 300u);
    EXPECT_EQ(wire[0], 0);
    // Both numbers are low byte first: 302 is 0x012E and goes out as 2E 01, 300 is 0x012C and goes
    // out as 2C 01.
    EXPECT_EQ((Bytes{wire[1], wire[2], wire[3], wire[4], wire[5]}), (Bytes{0x2E, 0x01, 15, 0x2C, 0x01}));
    EXPECT_TRUE(std::equal(segment.begin(), segment.end(), wire.begin() + 6));

    try {
        // 65536 is the first size that a 16-bit count cannot hold; cut to 16 bits it would read as
        // 0, so the writer has to throw and not truncate.
        Written(Bytes(65536));
        ADD_FAILURE() << "an oversize segment was written";
    } catch (const transport::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Attempted to send oversize packet (65536 bytes)");
    }
}

// Read fills the caller's buffer and returns a view of the filled part. Two limits apply
// separately, the buffer's 4096 bytes and the bytes the message really holds, and each failing
// case below breaks just one of them.
TEST(VoicePacketWriter, ReadsIntoTheBufferWithinItsSizeAndTheMessage) {
    VoiceBuffer buffer{};
    auto* whole = Payload(4096, 4096);
    const auto read = VoicePacketWriter::Read(*whole, buffer);
    EXPECT_EQ(read.data(), buffer.data());
    EXPECT_EQ(read.size(), 4096u);
    EXPECT_EQ(buffer[4095], static_cast<std::uint8_t>(4095));
    whole->Recycle();

    auto* tooLarge = Payload(4097, 4097);
    try {
        VoicePacketWriter::Read(*tooLarge, buffer);
        ADD_FAILURE() << "4097 bytes went into a 4096-byte buffer";
    } catch (const transport::InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Output buffer is too small");
    }
    tooLarge->Recycle();

    auto* short_ = Payload(10, 4);
    EXPECT_THROW(VoicePacketWriter::Read(*short_, buffer), transport::InvalidDataError)
        << "a count past the message's end";
    short_->Recycle();
}

TEST(OrvaneVoiceClient, TheReceiveBufferPoolKeepsAtMostThree) {
    // The pool is static and may hold buffers from earlier tests in the same process, so it is
    // drained first and the test starts from an empty pool whatever ran before.
    while (OrvaneVoiceClient::PooledBufferCount() > 0) {
        OrvaneVoiceClient::TakeBuffer();
    }
    std::vector<std::unique_ptr<VoiceBuffer>> taken;
    for (int i = 0; i < 5; ++i) {
        taken.push_back(OrvaneVoiceClient::TakeBuffer());
    }
    // Buffers go back in the order taken, so the first three find room and the last two don't.
    // Their addresses are noted before the return, because the unique pointers are empty after the
    // move.
    const std::set<const VoiceBuffer*> kept{taken[0].get(), taken[1].get(), taken[2].get()};
    for (auto& buffer : taken) {
        OrvaneVoiceClient::ReturnBuffer(std::move(buffer));
    }
    EXPECT_EQ(OrvaneVoiceClient::PooledBufferCount(), 3u);
    auto again = OrvaneVoiceClient::TakeBuffer();
    EXPECT_EQ(kept.count(again.get()), 1u) << "a returned buffer is used again";
    OrvaneVoiceClient::ReturnBuffer(std::move(again));
}

TEST(OrvaneVoicePeer, EqualityHashAndText) {
    const OrvaneVoicePeer a{7};
    EXPECT_EQ(a, (OrvaneVoicePeer{7}));
    EXPECT_NE(a, (OrvaneVoicePeer{8}));
    std::unordered_set<OrvaneVoicePeer> peers{a, OrvaneVoicePeer{7}, OrvaneVoicePeer{8}};
    EXPECT_EQ(peers.size(), 2u);
    EXPECT_EQ(a.ToString(), "Player ID:7");
    EXPECT_THROW(OrvaneVoiceServerStub{}, std::logic_error);
}

// One 20 ms frame of the voice package from `sender` to `recipients`.
Bytes VoiceFrom(const std::string& sender, std::vector<std::string> recipients, std::uint16_t sequence = 0) {
    // Each call makes its own encoder, so no codec state passes from one frame to the next; the
    // sequence number alone gives the packets of a sender their order.
    voice::Encoder encoder;
    voice::Frame frame{};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = 0.3f * static_cast<float>(std::sin(0.0576 * static_cast<double>(i)));
    }
    voice::Packet packet;
    packet.sender = sender;
    packet.sequence = sequence;
    packet.recipients = std::move(recipients);
    packet.frame = encoder.Encode(frame);
    return voice::WritePacket(packet);
}

struct FakeChat : IVoiceChatWindow {
    ChatChannel channel = ChatChannel::All;
    bool open = false;
    bool phone = false;
    bool voiceControl = false;
    ChatChannel CurrentChannel() const override { return channel; }
    bool IsChatOpen() const override { return open; }
    bool HasPhoneVoiceControl() const override { return phone; }
    void SetPhoneVoiceControlVisible(bool visible) override { voiceControl = visible; }
};

// The global object's voice network and a match scene's voice chat manager, with the local player 1
// and remote players 2 (guard) and 3 (prisoner).
class VoiceTrafficTest : public test_support::HeadlessWorldTest {
protected:
    // The session state and the applier's targets are static, so both are put back before anything
    // is built. The targets must be cleared before the components are added: the tests call
    // onVoiceData without setting it themselves, so clearing later would take away a handler
    // installed here.
    void SetUp() override {
        core::GameSessionState::ResetToDefaults();
        ServerEventApplier::Targets() = {};
        core::GameSessionState::localPlayerId = 1;
        core::GameSessionState::localRole = core::PlayerRole::Guard;
        auto* global = engine::GameObject::Create("Global");
        network = global->AddComponent<OrvaneCommsNetwork>();
        // Takes the place of the connection: what the voice client sends is kept as a pair of wire
        // bytes and send option, in order. The bytes are copied because the writer is the
        // caller's.
        network->send = [this](transport::MessageWriter& writer) {
            const auto bytes = writer.Bytes();
            sent.emplace_back(Bytes(bytes.begin(), bytes.end()), writer.Option());
        };
        buttons = global->AddComponent<core::UIInputManager>();
        manager = engine::GameObject::Create("Voice")->AddComponent<VoiceChatManager>();
        for (int id : {2, 3}) {
            auto info =
                std::make_shared<core::SessionPlayerInfo>(id, "P" + std::to_string(id), core::MovementState{},
                                                          core::SkinSet{}, core::OptionalPlatformId{}, false);
            info->role = id == 2 ? core::PlayerRole::Guard : core::PlayerRole::Prisoner;
            players.push_back(info);
            manager->OnRemotePlayerAdded(info);
        }
    }
    void TearDown() override {
        // The world goes first, so that whatever its components still write to the static state
        // while shutting down is wiped by the two resets after it.
        world.runtime().Shutdown();
        core::GameSessionState::ResetToDefaults();
        ServerEventApplier::Targets() = {};
    }
    void SetMode(MicrophoneActivationMode mode) {
        mode_ = mode;
        // No settings manager in this world: the manager keeps the last mode it was given.
        manager->ApplySpeakingMode(mode);
    }
    voice::Comms& comms() { return *network->comms(); }

    OrvaneCommsNetwork* network = nullptr;
    core::UIInputManager* buttons = nullptr;
    VoiceChatManager* manager = nullptr;
    std::vector<std::shared_ptr<core::SessionPlayerInfo>> players;
    std::vector<std::pair<Bytes, SendOption>> sent;
    MicrophoneActivationMode mode_ = MicrophoneActivationMode::PushToTalk;
};

TEST_F(VoiceTrafficTest, TheClientRunsFromJoiningToLeavingAndVoiceOutsideAGameIsDropped) {
    // Player 2 is found afresh at each call and exists from SetUp on, so the count can be read
    // before the client starts and after it stops.
    auto buffered = [this] { return comms().FindPlayer("2")->buffer().buffered(); };
    // Outside a game voice reaches the network component and goes no further.
    ServerEventApplier::Targets().onVoiceData(VoiceFrom("2", {"1"}));
    EXPECT_EQ(buffered(), 0u);

    network->OnJoinedGame();
    EXPECT_EQ(network->client(), nullptr) << "the client starts in the network's next frame";
    world.Step();
    ASSERT_NE(network->client(), nullptr);
    ServerEventApplier::Targets().onVoiceData(VoiceFrom("2", {"1"}, 1));
    EXPECT_EQ(buffered(), 1u);

    network->client()->SendReliable(Bytes{1, 2, 3});
    network->client()->SendUnreliable(Bytes{4});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, SendOption::Reliable);
    EXPECT_EQ(sent[1].second, SendOption::None);
    // Read from the left: option 0, length 3 for the count and one byte, tag 15, count 1, and the
    // byte itself.
    EXPECT_EQ(sent[1].first, (Bytes{0x00, 0x03, 0x00, 15, 0x01, 0x00, 4}));

    // The test clears only the session state and calls nothing on the network component, which has
    // to end the client by itself by the end of the next step.
    core::GameSessionState::Clear();
    world.Step();
    EXPECT_EQ(network->client(), nullptr) << "leaving the game stops the client";
    ServerEventApplier::Targets().onVoiceData(VoiceFrom("2", {"1"}, 2));
    EXPECT_EQ(buffered(), 1u);
}

struct TargetRow {
    MicrophoneActivationMode mode;
    bool chatOpen;
    bool match;
    bool button;
    bool allKey;
    bool teamKey;
    ChatChannel channel;
    SendVoiceToRoles expected;
};

// The rows spell out these rules. None sends to nobody. Activation follows the chat channel, even
// with the chat open. Push to talk is silent while the chat is open. Otherwise, in the lobby, the
// button or either key reaches all roles whatever the channel. In a match the button follows the
// channel, the all key reaches all roles and the team key the local role, and with both keys held
// the all key wins.
TEST_F(VoiceTrafficTest, WhoTheVoiceGoesToFollowsModeChatMatchButtonAndKeys) {
    using M = MicrophoneActivationMode;
    using S = SendVoiceToRoles;
    constexpr auto A = ChatChannel::All;
    constexpr auto R = ChatChannel::Role;
    const TargetRow rows[] = {
        {M::None, false, true, true, true, true, A, S::None},
        {M::Activation, false, true, false, false, false, A, S::AllRoles},
        {M::Activation, false, true, false, false, false, R, S::LocalRole},
        {M::Activation, true, false, false, false, false, R, S::LocalRole},
        {M::PushToTalk, true, false, true, true, true, A, S::None},
        {M::PushToTalk, true, true, true, true, false, A, S::None},
        {M::PushToTalk, false, false, false, false, false, A, S::None},
        {M::PushToTalk, false, false, true, false, false, R, S::AllRoles},
        {M::PushToTalk, false, false, false, false, true, R, S::AllRoles},
        {M::PushToTalk, false, false, false, true, false, A, S::AllRoles},
        {M::PushToTalk, false, true, false, false, false, A, S::None},
        {M::PushToTalk, false, true, true, false, false, A, S::AllRoles},
        {M::PushToTalk, false, true, true, false, false, R, S::LocalRole},
        {M::PushToTalk, false, true, false, true, false, R, S::AllRoles},
        {M::PushToTalk, false, true, false, false, true, A, S::LocalRole},
        {M::PushToTalk, false, true, false, true, true, R, S::AllRoles},
    };
    FakeChat chat;
    // Declared after chat so that it is destroyed first, which ends the registration while the
    // window still exists.
    core::ScopedGameService<IVoiceChatWindow> registration(&chat);
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << static_cast<int>(row.mode) << " open " << row.chatOpen << " match "
                     << row.match << " button " << row.button << " all " << row.allKey << " team "
                     << row.teamKey << " channel " << static_cast<int>(row.channel));
        SetMode(row.mode);
        chat.open = row.chatOpen;
        chat.channel = row.channel;
        core::GameSessionState::matchStarted = row.match;
        (row.button ? buttons->OnUIButtonDown(1) : buttons->OnUIButtonUp(1));
        // The first argument picks the key, true for all and false for the team; the second says
        // whether it is held. Each row sets both, so nothing carries over from the row before.
        manager->SetTalking(true, row.allKey);
        manager->SetTalking(false, row.teamKey);
        // No world step runs between the rows, so the answer has to come from the inputs as they
        // stand. A step would also release the keys in the rows with the chat open.
        EXPECT_EQ(manager->GetSendVoiceToRoles(), row.expected);
    }
}

// IsRoleAllowed compares roles alone; ShouldSendVoiceTo adds the state of the match. Once the
// match has started a listener needs both an allowed role and a yes from canTransmitTo; before
// that, neither holds anyone back and only the target None silences the voice.
TEST_F(VoiceTrafficTest, RolesAndProximityDecideWhoHearsInTheMatchButNotInTheLobby) {
    engine::LogCapture log;
    EXPECT_TRUE(manager->IsRoleAllowed(core::PlayerRole::Prisoner, SendVoiceToRoles::AllRoles));
    EXPECT_TRUE(manager->IsRoleAllowed(core::PlayerRole::Guard, SendVoiceToRoles::LocalRole));
    EXPECT_FALSE(manager->IsRoleAllowed(core::PlayerRole::Prisoner, SendVoiceToRoles::LocalRole));
    EXPECT_FALSE(manager->IsRoleAllowed(core::PlayerRole::Guard, SendVoiceToRoles::None));
    EXPECT_FALSE(manager->IsRoleAllowed(core::PlayerRole::Guard, static_cast<SendVoiceToRoles>(9)));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing SendVoiceToRoles"));

    std::set<int> near{2};
    // The set is captured by reference, so the insert and clear further down change the answers
    // without a new callback.
    manager->canTransmitTo = [&near](int id) { return near.count(id) != 0; };
    const auto& guard = *players[0];
    const auto& prisoner = *players[1];
    // The lobby: everyone hears whoever talks, proximity or not.
    EXPECT_TRUE(manager->ShouldSendVoiceTo(prisoner, SendVoiceToRoles::LocalRole));
    EXPECT_FALSE(manager->ShouldSendVoiceTo(prisoner, SendVoiceToRoles::None));
    core::GameSessionState::matchStarted = true;
    EXPECT_TRUE(manager->ShouldSendVoiceTo(guard, SendVoiceToRoles::LocalRole));
    EXPECT_FALSE(manager->ShouldSendVoiceTo(prisoner, SendVoiceToRoles::LocalRole)) << "another role";
    // AllRoles lets the prisoner's role through, so the reach check alone refuses: 3 is not in
    // near yet.
    EXPECT_FALSE(manager->ShouldSendVoiceTo(prisoner, SendVoiceToRoles::AllRoles)) << "out of reach";
    near.insert(3);
    EXPECT_TRUE(manager->ShouldSendVoiceTo(prisoner, SendVoiceToRoles::AllRoles));
    near.clear();
    EXPECT_FALSE(manager->ShouldSendVoiceTo(guard, SendVoiceToRoles::LocalRole)) << "out of reach";
}

TEST_F(VoiceTrafficTest, TheFrameStepSetsTriggersRecipientsAndIndicators) {
    FakeChat chat;
    chat.channel = ChatChannel::Role;
    core::ScopedGameService<IVoiceChatWindow> registration(&chat);
    std::vector<OrvaneVoicePlayer*> trackers;
    std::vector<engine::GameObject*> indicators;
    for (int id : {2, 3}) {
        auto* avatar = engine::GameObject::Create("Avatar " + std::to_string(id));
        auto* indicator = engine::GameObject::Create("Speaking");
        indicator->SetActive(false);
        auto* tracker = avatar->AddComponent<OrvaneVoicePlayer>();
        tracker->speakingIndicator = engine::Handle<engine::GameObject>(indicator);
        tracker->Init(id);
        EXPECT_FALSE(tracker->isLocal());
        EXPECT_EQ(tracker->playerName(), std::to_string(id));
        trackers.push_back(tracker);
        indicators.push_back(indicator);
    }
    // canTransmitTo stays unset in this test and holds nobody back, so the role alone leaves out
    // the prisoner, player 3.
    core::GameSessionState::matchStarted = true;
    SetMode(MicrophoneActivationMode::Activation);
    world.Step();
    EXPECT_EQ(manager->recipients(), (std::vector<std::string>{"2"})) << "the own role only";
    EXPECT_FALSE(trackers[0]->broadcastMuted());
    EXPECT_TRUE(trackers[1]->broadcastMuted());

    EXPECT_FALSE(comms().microphoneOpen()) << "no microphone before the voice client runs";
    network->OnJoinedGame();
    world.Step();
    EXPECT_TRUE(comms().microphoneOpen());
    // Eight frames of 20 ms make 160 ms of speech from player 3. That player isn't among the
    // recipients, which shows that the choice of whom to send to does not limit whom the local
    // player hears.
    for (std::uint16_t s = 0; s < 8; ++s) {
        ServerEventApplier::Targets().onVoiceData(VoiceFrom("3", {"1"}, s));
    }
    ASSERT_TRUE(world.StepUntil([&] { return indicators[1]->activeSelf(); }, 60, 0.02));
    EXPECT_FALSE(indicators[0]->activeSelf());
    ASSERT_TRUE(world.StepUntil([&] { return !indicators[1]->activeSelf(); }, 120, 0.02))
        << "the indicator hides once the voice stops";

    // Takes effect at once: the mute and the empty recipient list are checked before the next
    // step.
    SetMode(MicrophoneActivationMode::None);
    EXPECT_TRUE(comms().muted());
    EXPECT_TRUE(manager->recipients().empty());
    manager->SetTalking(true, true);
    world.Step();
    EXPECT_TRUE(manager->recipients().empty()) << "no frame step without a speaking mode";
    EXPECT_FALSE(comms().microphoneOpen());

    manager->OnRemotePlayerRemoved(3);
    EXPECT_EQ(comms().FindPlayer("3"), nullptr);
}

// A phone that has not granted the microphone is asked for it whenever a speaking mode applies; mode
// None asks nothing. (A desktop grants it already.)
TEST_F(VoiceTrafficTest, ASpeakingModeAsksForTheMicrophonePermissionAndNoneDoesNot) {
    test_support::NotGrantedPermissions phone;
    test_support::ScopedPermissionPlatform scope(&phone);
    SetMode(MicrophoneActivationMode::None);
    EXPECT_TRUE(phone.requested.empty());
    for (const auto mode : {MicrophoneActivationMode::Activation, MicrophoneActivationMode::PushToTalk}) {
        SetMode(mode);
    }
    // Two entries each, one for each speaking mode: the first refusal isn't remembered, and the
    // None applied earlier added nothing.
    EXPECT_EQ(phone.asked, std::vector<std::string>(2, "android.permission.RECORD_AUDIO"));
    EXPECT_EQ(phone.requested, std::vector<std::string>(2, "android.permission.RECORD_AUDIO"));
}

TEST_F(VoiceTrafficTest, TheChatOpeningAndTheFocusGoingReleaseTheTalkKeys) {
    FakeChat chat;
    core::ScopedGameService<IVoiceChatWindow> registration(&chat);
    SetMode(MicrophoneActivationMode::PushToTalk);
    manager->SetTalking(true, true);
    manager->SetTalking(false, true);
    world.Step();
    EXPECT_EQ(manager->recipients(), (std::vector<std::string>{"2", "3"}));
    // The chat is open for a single step. The keys are let go at that moment, not just ignored, so
    // closing the chat again does not resume the talking.
    chat.open = true;
    world.Step();
    chat.open = false;
    world.Step();
    EXPECT_FALSE(manager->pushToTalkAllHeld);
    EXPECT_FALSE(manager->pushToTalkTeamHeld);
    EXPECT_TRUE(manager->recipients().empty()) << "a key held before the chat opened no longer talks";

    manager->SetTalking(true, true);
    // The key was pressed again first, so the release seen next comes from the focus alone; no
    // step runs in between, so the change itself does it.
    world.engineWorld().SetFocused(false);
    EXPECT_FALSE(manager->pushToTalkAllHeld);
    world.engineWorld().SetFocused(true);
}

} // namespace
} // namespace server_client_tests
