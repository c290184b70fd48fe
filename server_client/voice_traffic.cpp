/*
 * Carries the voice package's packets inside the game connection's messages. Outgoing packets pass
 * from voice::Comms through the sender set in Connect to Send, which frames them and hands them to
 * the network's send hook or to ClientRequestsSender. Incoming bytes come from ServerEventApplier,
 * go out through voiceDataReceived and reach Comms::Receive by way of the connected client.
 * OrvaneCommsNetwork owns both Comms and the client, and its per-frame Update starts or stops the
 * client to match joinedGame. The receive buffer pool is the one state shared across threads and
 * has its own mutex.
 */
#include "server_client/voice_traffic.h"

#include "engine/base/log.h"
#include "engine/platform/backend.h"
#include "engine/platform/time.h"
#include "engine/world/world.h"
#include "server_client/client_requests_sender.h"
#include "server_client/packet_tags.h"
#include "server_client/server_event_applier.h"
#include "transport/transport_errors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace server_client {
namespace {

// One more than a u16 can hold: 65535 bytes still fit the count field, while 65536 would be
// written as 0.
constexpr std::size_t kOversize = 65536;

std::mutex bufferPoolMutex;
std::vector<std::unique_ptr<VoiceBuffer>> bufferPool;

} // namespace

void VoicePacketWriter::Write(transport::MessageWriter& writer, VoiceSegment segment) {
    // Checked before StartMessage, so a refused segment leaves the writer without a half-built
    // message.
    if (segment.size() >= kOversize) {
        throw transport::ArgumentError(
            fmt::format("Attempted to send oversize packet ({0} bytes)", segment.size()), "segment");
    }
    writer.StartMessage(static_cast<std::uint8_t>(ClientPacketTag::VoicePacket));
    writer.Write(static_cast<std::uint16_t>(segment.size()));
    writer.Write(segment);
    writer.EndMessage();
}

std::span<std::uint8_t> VoicePacketWriter::Read(transport::MessageReader& reader,
                                                std::span<std::uint8_t> buffer) {
    // Reading starts at the count, so the reader must already be past the message tag.
    const std::size_t count = reader.ReadUInt16();
    if (buffer.size() < count) {
        throw transport::InvalidDataError("Output buffer is too small");
    }
    // The view checks the count against what the message still holds.
    const std::span<const std::uint8_t> bytes = reader.ReadBytesView(static_cast<int>(count));
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    // The result is a view into the caller's buffer and lives no longer than it: a count of 300
    // read into 4096 bytes returns the first 300.
    return buffer.first(count);
}

OrvaneVoiceClient::OrvaneVoiceClient(OrvaneCommsNetwork& network) : commsNetwork_(network) {}

// The listener and the sender both capture this, so they must be gone before the client is.
OrvaneVoiceClient::~OrvaneVoiceClient() {
    Disconnect();
}

void OrvaneVoiceClient::Connect() {
    // A non-zero subscription marks the client as connected; a second listener would hand each
    // packet to Comms twice.
    if (subscription_ != 0) {
        return;
    }
    subscription_ = commsNetwork_.voiceDataReceived.AddListener(
        [this](std::optional<VoiceSegment> segment) { OnVoiceData(segment); });
    if (voice::Comms* comms = commsNetwork_.comms()) {
        comms->SetSender([this](std::vector<std::uint8_t> packet) { SendUnreliable(packet); });
    }
}

void OrvaneVoiceClient::Disconnect() {
    if (subscription_ == 0) {
        return;
    }
    commsNetwork_.voiceDataReceived.RemoveListener(subscription_);
    subscription_ = 0;
    if (voice::Comms* comms = commsNetwork_.comms()) {
        comms->SetSender({});
    }
}

void OrvaneVoiceClient::SendReliable(VoiceSegment segment) {
    Send(segment, transport::SendOption::Reliable);
}

void OrvaneVoiceClient::SendUnreliable(VoiceSegment segment) {
    Send(segment, transport::SendOption::None);
}

// Failures end here: an exception from framing or sending, such as the oversize error, is logged
// and the packet dropped, so the caller sees no error.
void OrvaneVoiceClient::Send(VoiceSegment segment, transport::SendOption option) {
    transport::MessageWriter* writer = transport::MessageWriter::Get(option);
    try {
        VoicePacketWriter::Write(*writer, segment);
        if (commsNetwork_.send) {
            commsNetwork_.send(*writer);
        } else {
            ClientRequestsSender::Send(*writer);
        }
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("Voice packet not sent: ") + error.what());
    }
    // Placed after the catch so that the writer goes back on success and on a logged failure
    // alike.
    writer->Recycle();
}

void OrvaneVoiceClient::OnVoiceData(std::optional<VoiceSegment> segment) {
    if (!segment) {
        return;
    }
    if (voice::Comms* comms = commsNetwork_.comms()) {
        comms->Receive(*segment);
    }
}

// The lock covers only the pool access, not the allocation. A reused buffer still holds its
// earlier bytes, so only the part just filled has meaning.
std::unique_ptr<VoiceBuffer> OrvaneVoiceClient::TakeBuffer() {
    {
        std::lock_guard lock(bufferPoolMutex);
        if (!bufferPool.empty()) {
            std::unique_ptr<VoiceBuffer> buffer = std::move(bufferPool.back());
            bufferPool.pop_back();
            return buffer;
        }
    }
    return std::make_unique<VoiceBuffer>();
}

void OrvaneVoiceClient::ReturnBuffer(std::unique_ptr<VoiceBuffer> buffer) {
    if (!buffer) {
        return;
    }
    std::lock_guard lock(bufferPoolMutex);
    // With three buffers already pooled, a fourth is not stored and is freed when the parameter
    // goes out of scope.
    if (bufferPool.size() < kMaxPooledBuffers) {
        bufferPool.push_back(std::move(buffer));
    }
}

std::size_t OrvaneVoiceClient::PooledBufferCount() {
    std::lock_guard lock(bufferPoolMutex);
    return bufferPool.size();
}

namespace {
[[noreturn]] void NotOnAClient() {
    throw std::logic_error("A game client cannot act as the voice server");
}
} // namespace

// Throws during construction, so no instance ever comes into being.
OrvaneVoiceServerStub::OrvaneVoiceServerStub() {
    NotOnAClient();
}

void OrvaneVoiceServerStub::SendReliable(const OrvaneVoicePeer&, VoiceSegment) {
    NotOnAClient();
}

void OrvaneVoiceServerStub::SendUnreliable(const OrvaneVoicePeer&, VoiceSegment) {
    NotOnAClient();
}

void OrvaneVoiceServerStub::Update() {
    NotOnAClient();
}

void OrvaneCommsNetwork::Awake() {
    // An instance that is not the registered one stays without comms_ and registration_, which
    // Update and OnDestroy test before doing anything.
    if (!IsRegisteredInstance()) {
        return;
    }
    engine::AudioOutput* output = nullptr;
    if (auto* world = engine::World::Current(); world != nullptr && world->state().backend) {
        output = &world->state().backend->audio();
    }
    comms_ = std::make_unique<voice::Comms>(output);
    // The callbacks below are held outside this object, so they test a handle instead of relying
    // on a raw pointer.
    engine::Handle<OrvaneCommsNetwork> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::ICommsNetwork>>(
        this, [self] { return static_cast<bool>(self); });
    ServerEventApplier::Targets().onVoiceData = [self](VoiceSegment data) {
        if (self) {
            self->voiceDataReceived.Invoke(data);
        }
    };
}

void OrvaneCommsNetwork::OnDestroy() {
    // Without this check, destroying an unregistered duplicate would clear the onVoiceData target
    // that the registered instance had set.
    if (!registration_) {
        return;
    }
    registration_.reset();
    ServerEventApplier::Targets().onVoiceData = nullptr;
    // Must come before comms_.reset(), since stopping the client clears the sender, microphone and
    // recipients on Comms.
    StopClient();
    comms_.reset();
}

void OrvaneCommsNetwork::OnJoinedGame() {
    joinedGame = true;
    engine::Log::Info("Voice chat: joined a game");
}

void OrvaneCommsNetwork::OnLeftGame() {
    joinedGame = false;
}

void OrvaneCommsNetwork::Update() {
    if (!comms_) {
        return;
    }
    comms_->Update(engine::Time::unscaledDeltaTime());
    // OnJoinedGame and OnLeftGame only set the flag; the client follows at the next Update, and
    // testing client_ as well makes each change act once.
    if (joinedGame && !client_) {
        StartClient();
    } else if (!joinedGame && client_) {
        StopClient();
    }
    // Runs after the start or stop above, so it judges by this frame's client.
    UpdateMicrophone();
}

void OrvaneCommsNetwork::StartClient() {
    client_ = std::make_unique<OrvaneVoiceClient>(*this);
    client_->Connect();
    engine::Log::Info("Voice client started");
}

void OrvaneCommsNetwork::StopClient() {
    if (!client_) {
        return;
    }
    // Unhooks the client while it still exists; the destructor's own Disconnect then finds no
    // subscription and does nothing.
    client_->Disconnect();
    client_.reset();
    if (comms_) {
        comms_->CloseMicrophone();
        comms_->SetRecipients({});
    }
    engine::Log::Info("Voice client stopped");
}

void OrvaneCommsNetwork::UpdateMicrophone() {
    // Reads comms_ unchecked, relying on Update having returned early when it is null.
    const bool wanted = client_ && !comms_->muted();
    if (wanted == comms_->microphoneOpen() || (wanted && microphoneRefused_)) {
        return;
    }
    if (!wanted) {
        comms_->CloseMicrophone();
        microphoneRefused_ = false;
        return;
    }
    engine::Microphone* microphone = nullptr;
    if (auto* world = engine::World::Current(); world != nullptr && world->state().backend) {
        microphone = world->state().backend->microphone();
    }
    // Refused once: the client only hears until the microphone is wanted afresh.
    microphoneRefused_ = !comms_->OpenMicrophone(microphone);
}

} // namespace server_client
