// Voice through the scripted game server's shared lobby: this client and a second connection hear
// each other, scripted player 2's tone plays on its VoiceChat stream with its speaking indicator, and
// what the microphone hears leaves as voice messages the server relays.
#include "client_fixture.h"

#include "server_client/handshake.h"
#include "server_client/message_serializer.h"
#include "server_client/voice_chat_manager.h"
#include "server_client/voice_traffic.h"
#include "tests/voice/tone.h"
#include "transport/transport_logger.h"
#include "transport/udp_client_connection.h"
#include "voice/packet.h"

#include <opus/opus.h>

#include <asio/ip/address.hpp>
#include <gtest/gtest.h>
#include <thread>

namespace server_client_tests {
namespace {

using namespace server_client;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::uint8_t kJoinAnyGame = 5;
constexpr std::uint8_t kJoinedGame = 5;
constexpr std::uint8_t kPlayerJoined = 6;
constexpr std::uint8_t kServerVoice = 11;
constexpr std::uint8_t kClientVoice = 15;

// Plain libopus decoding of whole frames, the reference the client's playback is held against.
std::vector<float> PlainDecode(const std::vector<Bytes>& frames) {
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(voice::kSampleRate, 1, &error);
    std::vector<float> out;
    std::vector<float> frame(voice::kFrameSamples);
    for (const auto& bytes : frames) {
        const int n = opus_decode_float(decoder, bytes.data(), static_cast<opus_int32>(bytes.size()),
                                        frame.data(), static_cast<int>(frame.size()), 0);
        if (n > 0) {
            out.insert(out.end(), frame.begin(), frame.begin() + n);
        }
    }
    opus_decoder_destroy(decoder);
    return out;
}

// A second game client on the wire only: it joins the shared lobby, keeps the messages it gets and
// can send voice messages.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        connection_ = transport::UdpClientConnection::Create(
            transport::NullLogger::Instance(),
            asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        connection_->AddDataReceivedHandler([this](transport::DataReceivedEventArgs e) {
            transport::MessageReader* datagram = e.Message;
            {
                std::lock_guard lock(mutex_);
                while (datagram->BytesRemaining() > 0) {
                    transport::MessageReader message = datagram->ReadMessage();
                    const auto bytes = message.ReadBytesView(message.BytesRemaining());
                    received_.push_back({message.Tag(), Bytes(bytes.begin(), bytes.end())});
                }
            }
            datagram->Recycle();
        });
        transport::MessageWriter* hello = transport::MessageWriter::Get(transport::SendOption::None);
        MessageSerializer::WriteHandshake(*hello, HandshakeBuilder::BuildHandshake("raw"));
        const Bytes bytes = hello->ToByteArray(false);
        hello->Recycle();
        connection_->Connect(bytes, 10000);
    }
    ~RawClient() { connection_->Dispose(); }

    void Send(std::uint8_t tag, const Bytes& payload, transport::SendOption option) {
        transport::MessageWriter* writer = transport::MessageWriter::Get(option);
        writer->StartMessage(tag);
        writer->Write(std::span<const std::uint8_t>(payload));
        writer->EndMessage();
        connection_->Send(*writer);
        writer->Recycle();
    }
    std::vector<Bytes> Received(std::uint8_t tag) const {
        std::lock_guard lock(mutex_);
        std::vector<Bytes> out;
        for (const auto& [t, bytes] : received_) {
            if (t == tag) {
                out.push_back(bytes);
            }
        }
        return out;
    }

private:
    std::shared_ptr<transport::UdpClientConnection> connection_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::uint8_t, Bytes>> received_;
};

test_support::TestGameServer::Options VoiceLobby() {
    test_support::TestGameServer::Options options;
    options.sharedVoiceLobby = true;
    return options;
}

// The same lobby beside a whole match script: this client, joining first, plays the script's match.
test_support::TestGameServer::Options ScriptedVoiceLobby() {
    test_support::TestGameServer::Options options = VoiceLobby();
    options.matchScript = test_support::MatchScript::Load(
        std::string(GAME_SOURCE_DIR) + "/tests/support/scripts/match.json", test_support::DataDir());
    return options;
}

class VoiceEndToEndTest : public ClientFixture {
protected:
    explicit VoiceEndToEndTest(test_support::TestGameServer::Options options = VoiceLobby())
        : server(std::move(options)) {}
    void SetUp() override {
        ClientFixture::SetUp();
        server.Start();
        MakeClient(server.Port());
        comms = connection->gameObject()->GetComponent<OrvaneCommsNetwork>();
        ASSERT_NE(comms, nullptr);
        InitClient();
        OpenMenu();
        ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }));
        ClientRequestsSender::JoinAnyGame(false);
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::localPlayerId.load() == 1; }));
        // What the match scenes do once they are loaded: the voice chat manager, the registry's
        // players with their avatars, the game manager's join.
        manager = engine::GameObject::Create("Voice")->AddComponent<VoiceChatManager>();
        for (const auto& player : core::GameSessionState::GetOtherPlayers()) {
            AddAvatar(player);
        }
        comms->OnJoinedGame();
        world.Step();
        ASSERT_NE(comms->client(), nullptr);
    }
    void AddAvatar(const std::shared_ptr<core::SessionPlayerInfo>& player) {
        manager->OnRemotePlayerAdded(player);
        auto* avatar = engine::GameObject::Create("Avatar");
        auto* indicator = engine::GameObject::Create("Speaking");
        indicator->SetActive(false);
        auto* tracker = avatar->AddComponent<OrvaneVoicePlayer>();
        tracker->speakingIndicator = engine::Handle<engine::GameObject>(indicator);
        tracker->Init(player->playerId);
        indicators[player->playerId] = indicator;
    }
    // Steps frames that move the engine clock on by the real time that passed, so that voice which
    // arrives in real time plays at its own pace; `timeout` only ends a failing wait.
    bool StepInRealTime(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 60s) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + timeout;
        auto last = Clock::now();
        while (!predicate()) {
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
            const auto now = Clock::now();
            world.Step(std::min(0.1, std::chrono::duration<double>(now - last).count()));
            last = now;
        }
        return true;
    }
    // The stream that played `name`'s voice through the VoiceChat group.
    std::vector<float> Played(const std::string& name) {
        voice::RemotePlayer* player = comms->comms()->FindPlayer(name);
        return player != nullptr ? world.audioLog().streamSamples(player->stream()) : std::vector<float>{};
    }
    // Feeds the microphone `samples` one 20 ms frame per engine frame.
    void Speak(const std::vector<float>& samples) {
        for (std::size_t at = 0; at + voice::kFrameSamples <= samples.size(); at += voice::kFrameSamples) {
            world.backend().headlessMicrophone().Feed(samples.data() + at, voice::kFrameSamples);
            world.Step(voice::kFrameSeconds);
        }
    }
    // The voice packets the client sent, as the package wrote them.
    std::vector<voice::Packet> SentVoice() {
        std::vector<voice::Packet> out;
        for (const auto& message : server.ReceivedMessages()) {
            if (message.tag != kClientVoice || message.payload.size() < 2) {
                continue;
            }
            if (auto packet = voice::ReadPacket(std::span(message.payload).subspan(2))) {
                out.push_back(std::move(*packet));
            }
        }
        return out;
    }

    // A second connection joins the lobby as `newcomerId`: each hears the other.
    void HearEachOther(RawClient& other, int newcomerId);

    test_support::TestGameServer server;
    OrvaneCommsNetwork* comms = nullptr;
    VoiceChatManager* manager = nullptr;
    std::map<int, engine::GameObject*> indicators;
};

TEST_F(VoiceEndToEndTest, TheScriptedPlayersToneIsHeardAndShowsItsSpeakingIndicator) {
    manager->ApplySpeakingMode(core::MicrophoneActivationMode::Activation);
    server.SayTone();
    ASSERT_TRUE(StepInRealTime([&] { return indicators[2]->activeSelf(); }));
    EXPECT_FALSE(indicators[3]->activeSelf());
    ASSERT_TRUE(StepInRealTime([&] { return Played("2").size() >= 48u * voice::kFrameSamples; }));
    ASSERT_TRUE(StepInRealTime([&] { return !indicators[2]->activeSelf(); }))
        << "the indicator hides once the tone ends";
    const auto played = Played("2");
    // One second of frames and what the jitter buffer concealed where the network paused.
    EXPECT_LE(played.size(), 56u * voice::kFrameSamples);
    ASSERT_FALSE(world.audioLog().played().empty());
    EXPECT_EQ(world.audioLog().played().back().request.group, "VoiceChat");
    EXPECT_EQ(world.audioLog().played().back().request.spatialBlend, 1.0f) << "heard from its avatar";
    const auto reference = voice_test::Tone(0.6, 440.0, 0.5f);
    const std::vector<float> middle(played.begin() + 5 * voice::kFrameSamples,
                                    played.begin() + 25 * voice::kFrameSamples);
    EXPECT_GT(voice_test::BestCorrelation({reference.begin(), reference.begin() + 15 * voice::kFrameSamples},
                                          middle, 200),
              0.9);
}

TEST_F(VoiceEndToEndTest, AFloodingPlayerLeavesTheOtherSpeakerAlone) {
    manager->ApplySpeakingMode(core::MicrophoneActivationMode::Activation);
    engine::LogCapture log;
    server.SayTone(true);
    ASSERT_TRUE(StepInRealTime([&] { return Played("2").size() >= 48u * voice::kFrameSamples; }));
    const auto played = Played("2");
    const auto reference = voice_test::Tone(0.6, 440.0, 0.5f);
    EXPECT_GT(voice_test::BestCorrelation({reference.begin(), reference.begin() + 15 * voice::kFrameSamples},
                                          {played.begin() + 5 * voice::kFrameSamples, played.end()}, 200),
              0.9);
    EXPECT_LE(comms->comms()->FindPlayer("3")->buffer().buffered(), voice::JitterBuffer::kMaxFrames);
    EXPECT_TRUE(log.ContainsPart("sends faster than it can speak"));
}

TEST_F(VoiceEndToEndTest, BadVoiceIsDroppedWithALogLineAndTheToneStillPlays) {
    using test_support::VoiceRelay;
    manager->ApplySpeakingMode(core::MicrophoneActivationMode::Activation);
    engine::LogCapture log;
    Bytes wrongVersion = server.voiceRelay()->tonePackets().front();
    wrongVersion[0] = 9;
    voice::Packet fromUs;
    fromUs.sender = "1";
    fromUs.recipients = {"1"};
    fromUs.frame = {0x08, 1, 2};
    voice::Packet stranger = fromUs;
    stranger.sender = "77";
    for (const Bytes& bytes :
         {Bytes{1}, wrongVersion, voice::WritePacket(fromUs), voice::WritePacket(stranger)}) {
        ASSERT_TRUE(server.SendRaw(VoiceRelay::VoiceMessage(bytes).Bytes(), transport::SendOption::None));
    }
    // A count the message does not hold, and one past the receive buffer.
    ASSERT_TRUE(server.SendRaw(
        test_support::ByteBuilder().Message(kServerVoice, test_support::ByteBuilder().U16(9).U8(1)).Bytes()));
    ASSERT_TRUE(server.SendRaw(VoiceRelay::VoiceMessage(Bytes(4097, 1)).Bytes()));
    server.SayTone();
    ASSERT_TRUE(StepInRealTime([&] { return Played("2").size() >= 48u * voice::kFrameSamples; }));
    EXPECT_TRUE(log.ContainsPart("Voice packet dropped"));
    EXPECT_TRUE(log.ContainsPart("Read length is longer than message length"));
    EXPECT_TRUE(log.ContainsPart("Output buffer is too small"));
    EXPECT_EQ(comms->comms()->FindPlayer("77"), nullptr);
}

TEST_F(VoiceEndToEndTest, TheMicrophoneIsSentToTheLobbyOnlyWhenItsModeLetsIt) {
    manager->ApplySpeakingMode(core::MicrophoneActivationMode::PushToTalk);
    const auto tone = voice_test::Tone(1.0);
    Speak(tone);
    EXPECT_TRUE(SentVoice().empty()) << "push to talk without a key sends nothing";

    manager->ApplySpeakingMode(core::MicrophoneActivationMode::Activation);
    Speak(tone);
    ASSERT_TRUE(server.WaitFor([&] { return SentVoice().size() >= 40; }, 60s));
    std::vector<Bytes> frames;
    for (const auto& packet : SentVoice()) {
        EXPECT_EQ(packet.sender, "1");
        EXPECT_EQ(packet.recipients, (std::vector<std::string>{"2", "3"}));
        frames.push_back(packet.frame);
    }
    const auto decoded = PlainDecode(frames);
    ASSERT_GE(decoded.size(), 20u * voice::kFrameSamples);
    EXPECT_GT(voice_test::BestCorrelation({tone.begin(), tone.begin() + 15 * voice::kFrameSamples},
                                          {decoded.begin() + 2 * voice::kFrameSamples, decoded.end()}, 200),
              0.9);
}

void VoiceEndToEndTest::HearEachOther(RawClient& other, int newcomerId) {
    const std::string newcomer = std::to_string(newcomerId);
    manager->ApplySpeakingMode(core::MicrophoneActivationMode::Activation);
    other.Send(kJoinAnyGame, {}, transport::SendOption::Reliable);
    // The second player of the lobby is announced to this client.
    ASSERT_TRUE(StepUntil([&] { return core::GameSessionState::FindPlayer(newcomerId) != nullptr; }));
    AddAvatar(core::GameSessionState::FindPlayer(newcomerId));

    // This client speaks: the other connection gets the same bytes, relayed as server voice messages.
    const auto tone = voice_test::Tone(0.6);
    Speak(tone);
    ASSERT_TRUE(server.WaitFor([&] { return other.Received(kServerVoice).size() >= 20; }, 60s));
    const auto relayed = other.Received(kServerVoice);
    // The newest: the first frame may have gone out before the frame step counted the newcomer in.
    auto packet = voice::ReadPacket(std::span(relayed.back()).subspan(2));
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->sender, "1");
    EXPECT_TRUE(packet->Names(newcomer));
    EXPECT_FALSE(other.Received(kPlayerJoined).empty()) << "the newcomer hears of who was there";

    // The other speaks: its voice plays here and its avatar shows it speaking.
    voice::Encoder encoder;
    for (std::uint16_t i = 0; i < 25; ++i) {
        voice::Packet out;
        out.sender = newcomer;
        out.sequence = i;
        out.recipients = {"1"};
        out.frame = encoder.Encode(voice_test::FrameAt(tone, i));
        const Bytes bytes = voice::WritePacket(out);
        Bytes payload{static_cast<std::uint8_t>(bytes.size() & 0xFF),
                      static_cast<std::uint8_t>(bytes.size() >> 8)};
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        other.Send(kClientVoice, payload, transport::SendOption::None);
        // A frame's time between packets, as a speaker sends them; faster would be a flood.
        const auto next = std::chrono::steady_clock::now() + 20ms;
        StepInRealTime([next] { return std::chrono::steady_clock::now() >= next; });
    }
    ASSERT_TRUE(StepInRealTime([&] { return Played(newcomer).size() >= 15u * voice::kFrameSamples; }));
    EXPECT_TRUE(indicators[newcomerId]->activeSelf());
}

TEST_F(VoiceEndToEndTest, TwoClientsOfTheLobbyHearEachOther) {
    RawClient other(server.Port());
    HearEachOther(other, 4);
}

class ScriptedVoiceLobbyTest : public VoiceEndToEndTest {
protected:
    ScriptedVoiceLobbyTest() : VoiceEndToEndTest(ScriptedVoiceLobby()) {}
};

TEST_F(ScriptedVoiceLobbyTest, ASecondClientJoinsTheScriptedMatchsLobbyAsItsOwnPlayerAndTheyHearEachOther) {
    // This client got the script's game, with the script's lobby players.
    ASSERT_NE(core::GameSessionState::FindPlayer(2), nullptr);
    EXPECT_EQ(core::GameSessionState::FindPlayer(2)->name, "Scripted Guard");
    RawClient other(server.Port());
    // Past the script's own players 2, 3 and 4.
    HearEachOther(other, 5);
    if (HasFatalFailure()) {
        return;
    }
    // The guest got one answer to its join: the same game, as player 5 and not its creator.
    const auto joined = other.Received(kJoinedGame);
    ASSERT_EQ(joined.size(), 1u);
    ASSERT_FALSE(joined[0].empty());
    EXPECT_EQ(joined[0][0], 5);
    EXPECT_EQ(server.CountReceived(kJoinAnyGame), 2);
}

} // namespace
} // namespace server_client_tests
