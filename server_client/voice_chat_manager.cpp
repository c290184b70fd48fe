/*
 * Decides in each Update which remote players receive the local microphone, and ties remote
 * avatars to their voices in the voice network. The speaking mode, talk keys, on-screen button and
 * chat channel give one target; the remote players are filtered by it and handed over as the
 * recipient list. Avatars register in a shared map by player id, through which Update reaches
 * their speaking indicators, while LateUpdate passes on their positions. The voice network
 * outlives the match scenes, so teardown has to detach whatever was attached to it.
 */
#include "server_client/voice_chat_manager.h"

#include "core/input_manager.h"
#include "core/platform_services.h"
#include "core/settings_manager.h"
#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/world/transform.h"

#include <algorithm>

namespace server_client {
namespace {

// The avatars' trackers by player id (remote avatars only).
std::map<int, engine::Handle<OrvaneVoicePlayer>>& Trackers() {
    static std::map<int, engine::Handle<OrvaneVoicePlayer>> trackers;
    return trackers;
}

voice::Comms* NetworkComms() {
    OrvaneCommsNetwork* network = OrvaneCommsNetwork::Instance();
    return network != nullptr ? network->comms() : nullptr;
}

// The voice network knows players by their id in decimal, so player 7 is "7". Adding, finding,
// removing and addressing a player must all go through this function, or the names stop matching.
std::string PlayerName(int playerId) {
    return std::to_string(playerId);
}

} // namespace

void OrvaneVoicePlayer::Init(int playerId) {
    // Must come first: it needs the old playerId_ and playerName_ to remove the entry of the
    // previous player when an avatar is reused.
    StopTracking();
    VoiceChatManager* manager = VoiceChatManager::Instance();
    comms_ = manager != nullptr && manager->comms != nullptr ? manager->comms : NetworkComms();
    playerId_ = playerId;
    isLocal_ = playerId == core::GameSessionState::localPlayerId.load();
    playerName_ = PlayerName(playerId);
    tracking_ = true;
    if (!isLocal_) {
        // A second avatar for the same id takes over the entry. The local player gets none, so
        // Find returns null for it.
        Trackers()[playerId] = engine::Handle<OrvaneVoicePlayer>(this);
    }
}

void OrvaneVoicePlayer::StopTracking() {
    if (!tracking_) {
        return;
    }
    // Cleared before the rest, so a second call, such as OnDestroy after an earlier stop, does
    // nothing.
    tracking_ = false;
    if (isLocal_) {
        return;
    }
    auto it = Trackers().find(playerId_);
    // The entry is erased only if it is still this avatar's. If a new avatar for player 7 was set
    // up before the old one went away, the old one must not remove it.
    if (it != Trackers().end() && it->second.Get() == this) {
        Trackers().erase(it);
    }
    // The comms object lives on the global object; it is gone only when the program ends.
    if (voice::Comms* comms = NetworkComms(); comms != nullptr && comms == comms_) {
        if (voice::RemotePlayer* player = comms->FindPlayer(playerName_)) {
            // Takes back the position set by LateUpdate, which would otherwise stay at the spot
            // where the avatar last stood.
            player->SetPosition(std::nullopt);
        }
    }
}

void OrvaneVoicePlayer::OnDestroy() {
    StopTracking();
}

void OrvaneVoicePlayer::LateUpdate() {
    if (!tracking_ || isLocal_) {
        return;
    }
    voice::Comms* comms = NetworkComms();
    // comms_ serves only for comparison; calls go through the pointer just looked up, so a network
    // that is gone or replaced is not touched.
    if (comms == nullptr || comms != comms_) {
        return;
    }
    if (voice::RemotePlayer* player = comms->FindPlayer(playerName_)) {
        player->SetPosition(transform()->position());
    }
}

// Called for each tracked player in every Update, so SetActive is reached only when the state
// really changes.
void OrvaneVoicePlayer::SetSpeakingIndicator(bool visible) {
    if (engine::GameObject* indicator = speakingIndicator.Get();
        indicator != nullptr && indicator->activeSelf() != visible) {
        indicator->SetActive(visible);
    }
}

OrvaneVoicePlayer* OrvaneVoicePlayer::Find(int playerId) {
    auto it = Trackers().find(playerId);
    return it != Trackers().end() ? it->second.Get() : nullptr;
}

void VoiceChatManager::Awake() {
    // An instance that is not the registered one stops here and leaves registration_ empty, by
    // which OnDestroy knows it has nothing to undo.
    if (!IsRegisteredInstance()) {
        return;
    }
    if (orvaneCommsNetwork == nullptr) {
        orvaneCommsNetwork = OrvaneCommsNetwork::Instance();
    }
    if (comms == nullptr && orvaneCommsNetwork != nullptr) {
        comms = orvaneCommsNetwork->comms();
    }
    if (comms == nullptr) {
        engine::Log::Error("VoiceChatManager has no voice network: voice chat is off");
    } else {
        comms->SetLocalPlayerName(PlayerName(core::GameSessionState::localPlayerId.load()));
        // The callbacks capture this and are stored in an object that lives longer, so OnDestroy
        // has to clear them.
        comms->onVoiceActivationStart = [this] { voiceActivationActive = true; };
        comms->onVoiceActivationStop = [this] { voiceActivationActive = false; };
    }
    engine::Handle<VoiceChatManager> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IVoiceChatSettingsService>>(
        this, [self] { return static_cast<bool>(self); });
    // Comes last because muting needs comms to be set. It also runs without a voice network, so
    // the buttons still follow the settings.
    ApplySettings();
}

void VoiceChatManager::OnDestroy() {
    if (!registration_) {
        return;
    }
    registration_.reset();
    ReleaseTalkKeys();
    // The comms object outlives the match scenes: leave it sending to nobody and hearing nobody.
    if (comms != nullptr && comms == NetworkComms()) {
        comms->onVoiceActivationStart = nullptr;
        comms->onVoiceActivationStop = nullptr;
        comms->SetRecipients({});
        // The players are removed by name one by one, since the network would otherwise keep them
        // after this list is gone.
        for (const auto& player : remotePlayers) {
            comms->RemovePlayer(PlayerName(player->playerId));
        }
    }
    remotePlayers.clear();
}

void VoiceChatManager::OnDisable() {
    ReleaseTalkKeys();
}

void VoiceChatManager::OnApplicationFocus(bool hasFocus) {
    if (!hasFocus) {
        // A key let go while another window has the focus may not be reported, which would leave
        // the microphone open.
        ReleaseTalkKeys();
    }
}

void VoiceChatManager::SetTalking(bool toAll, bool talking) {
    (toAll ? pushToTalkAllHeld : pushToTalkTeamHeld) = talking;
}

void VoiceChatManager::ReleaseTalkKeys() {
    pushToTalkAllHeld = false;
    pushToTalkTeamHeld = false;
}

void VoiceChatManager::ApplySettings() {
    auto* settings = core::SettingsManager::Instance();
    // Without a settings manager the current mode is applied again.
    ApplySpeakingMode(settings != nullptr ? settings->GetSettings().VoiceChatSpeakingMode : mode_);
}

void VoiceChatManager::ApplySpeakingMode(core::MicrophoneActivationMode mode) {
    mode_ = mode;
    const bool off = mode_ == core::MicrophoneActivationMode::None;
    if (comms != nullptr) {
        comms->SetMuted(off);
    }
    if (off) {
        ReleaseTalkKeys();
        // Update returns early in this mode, so the recipients have to be emptied here; otherwise
        // the last list would stay in force.
        recipients_.clear();
        if (comms != nullptr) {
            comms->SetRecipients({});
        }
    } else {
        // A desktop grants it already and asks nothing; a phone may prompt the player.
        core::MicrophonePermission::Request(kMicrophonePermission);
    }
    if (engine::Platform::IsMobile()) {
        if (auto* button = core::GameServices<IPushToTalkButton>::Get()) {
            button->SetPushToTalkButtonVisible(mode_ == core::MicrophoneActivationMode::PushToTalk);
        }
    }
    if (auto* chat = core::GameServices<IVoiceChatWindow>::Get();
        chat != nullptr && chat->HasPhoneVoiceControl()) {
        chat->SetPhoneVoiceControlVisible(!off);
    }
}

bool VoiceChatManager::MatchStarted() const {
    return core::GameSessionState::matchStarted;
}

bool VoiceChatManager::OnScreenButtonHeld() const {
    auto* buttons = core::UIInputManager::Instance();
    return buttons != nullptr && buttons->GetUIButtonState(core::UIInputButton::PushToTalk);
}

// An open chat blocks talking altogether. Before the match either key or the button reaches
// everyone. During it the button follows the chat channel, and the key for all wins: held together
// with the team key, it gives AllRoles.
SendVoiceToRoles VoiceChatManager::PushToTalkTarget() {
    const auto* chat = core::GameServices<IVoiceChatWindow>::Get();
    if (chat != nullptr && chat->IsChatOpen()) {
        return SendVoiceToRoles::None;
    }
    const bool button = OnScreenButtonHeld();
    if (!MatchStarted()) {
        return button || pushToTalkAllHeld || pushToTalkTeamHeld ? SendVoiceToRoles::AllRoles
                                                                 : SendVoiceToRoles::None;
    }
    const ChatChannel channel = chat != nullptr ? chat->CurrentChannel() : ChatChannel::All;
    if ((button && channel == ChatChannel::All) || pushToTalkAllHeld) {
        return SendVoiceToRoles::AllRoles;
    }
    if (pushToTalkTeamHeld || (button && channel == ChatChannel::Role)) {
        return SendVoiceToRoles::LocalRole;
    }
    return SendVoiceToRoles::None;
}

SendVoiceToRoles VoiceChatManager::GetSendVoiceToRoles() {
    switch (mode_) {
    case core::MicrophoneActivationMode::None:
        return SendVoiceToRoles::None;
    // Gives only who would hear the player; whether a voice is being detected is not considered
    // here.
    case core::MicrophoneActivationMode::Activation: {
        const auto* chat = core::GameServices<IVoiceChatWindow>::Get();
        const ChatChannel channel = chat != nullptr ? chat->CurrentChannel() : ChatChannel::All;
        return channel == ChatChannel::Role ? SendVoiceToRoles::LocalRole : SendVoiceToRoles::AllRoles;
    }
    case core::MicrophoneActivationMode::PushToTalk:
        return PushToTalkTarget();
    }
    engine::Log::Error("Missing SendVoiceToRoles");
    return SendVoiceToRoles::None;
}

bool VoiceChatManager::IsRoleAllowed(core::PlayerRole role, SendVoiceToRoles target) {
    switch (target) {
    case SendVoiceToRoles::AllRoles:
        return true;
    case SendVoiceToRoles::LocalRole:
        return role == core::GameSessionState::localRole;
    case SendVoiceToRoles::None:
        return false;
    }
    engine::Log::Error("Missing SendVoiceToRoles");
    return false;
}

// Before the match the role and canTransmitTo are both ignored. During it both must agree, and an
// unset canTransmitTo restricts nothing.
bool VoiceChatManager::ShouldSendVoiceTo(const core::SessionPlayerInfo& player, SendVoiceToRoles target) {
    if (target != SendVoiceToRoles::None && !MatchStarted()) {
        return true;
    }
    return IsRoleAllowed(player.role, target) && (!canTransmitTo || canTransmitTo(player.playerId));
}

void VoiceChatManager::OnRemotePlayerAdded(std::shared_ptr<core::SessionPlayerInfo> player) {
    if (!player) {
        return;
    }
    // Copied before the pointer is moved into the list, after which player is empty but the id is
    // still needed.
    const int id = player->playerId;
    auto same = [id](const auto& p) { return p->playerId == id; };
    if (std::find_if(remotePlayers.begin(), remotePlayers.end(), same) != remotePlayers.end()) {
        return;
    }
    remotePlayers.push_back(std::move(player));
    if (comms != nullptr) {
        comms->AddPlayer(PlayerName(id));
    }
}

void VoiceChatManager::OnRemotePlayerRemoved(int playerId) {
    // The number erased tells whether the id was known, so the network is not asked to remove a
    // player who was not listed here.
    const auto removed =
        std::erase_if(remotePlayers, [playerId](const auto& p) { return p->playerId == playerId; });
    if (removed != 0 && comms != nullptr) {
        comms->RemovePlayer(PlayerName(playerId));
    }
}

void VoiceChatManager::Update() {
    if (mode_ == core::MicrophoneActivationMode::None || comms == nullptr) {
        return;
    }
    if (const auto* chat = core::GameServices<IVoiceChatWindow>::Get();
        chat != nullptr && chat->IsChatOpen()) {
        // Keys released while the chat held the input never reach us.
        ReleaseTalkKeys();
    }
    const std::string localName = PlayerName(core::GameSessionState::localPlayerId.load());
    // The local id can change after Awake, so the name is compared in each Update and set only
    // when it differs.
    if (comms->localPlayerName() != localName) {
        comms->SetLocalPlayerName(localName);
    }
    // Worked out once, so all players in this pass are judged by the same target.
    const SendVoiceToRoles target = GetSendVoiceToRoles();
    recipients_.clear();
    for (const auto& player : remotePlayers) {
        const bool send = ShouldSendVoiceTo(*player, target);
        const std::string name = PlayerName(player->playerId);
        if (send) {
            recipients_.push_back(name);
        }
        if (OrvaneVoicePlayer* tracker = OrvaneVoicePlayer::Find(player->playerId)) {
            // Shows whether we send to this player, while the indicator on the next line shows
            // whether that player is speaking.
            tracker->SetBroadcastMuted(!send);
            tracker->SetSpeakingIndicator(comms->IsSpeaking(name));
        }
    }
    // Also called with an empty list, which is how letting go of the talk key stops the sending.
    comms->SetRecipients(recipients_);
}

} // namespace server_client
