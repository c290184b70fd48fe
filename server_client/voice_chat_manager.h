#pragma once

#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/settings_data.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/singleton.h"
#include "server_client/packet_tags.h"
#include "server_client/voice_traffic.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace server_client {

// Whose players the local voice goes to.
enum class SendVoiceToRoles : std::uint8_t { None = 0, LocalRole = 1, AllRoles = 2 };

// What the chat window tells the voice chat; the chat registers it while it exists.
class IVoiceChatWindow {
public:
    virtual ~IVoiceChatWindow() = default;
    virtual ChatChannel CurrentChannel() const = 0;
    virtual bool IsChatOpen() const = 0;
    // Whether the chat shows the phone layout, which has a voice control.
    virtual bool HasPhoneVoiceControl() const = 0;
    virtual void SetPhoneVoiceControlVisible(bool visible) = 0;
};

// The match's on-screen push-to-talk button; the interface managers register it while it exists.
class IPushToTalkButton {
public:
    virtual ~IPushToTalkButton() = default;
    virtual void SetPushToTalkButtonVisible(bool visible) = 0;
};

class VoiceChatManager;

// On every avatar: tells the voice package which player the avatar is, carries the avatar's voice
// broadcast trigger (muted: the local voice does not go to this player) and where its voice is heard
// from, and shows its speaking indicator.
class OrvaneVoicePlayer : public engine::Component {
public:
    // The avatar's speaking indicator (may stay null).
    engine::Handle<engine::GameObject> speakingIndicator;

    void Init(int playerId);
    void OnDestroy() override;
    void LateUpdate() override;

    bool isLocal() const { return isLocal_; }
    const std::string& playerName() const { return playerName_; }
    bool tracking() const { return tracking_; }
    bool broadcastMuted() const { return broadcastMuted_; }
    void SetBroadcastMuted(bool muted) { broadcastMuted_ = muted; }
    void SetSpeakingIndicator(bool visible);

    // The tracker of a remote player's avatar, or null (main thread).
    static OrvaneVoicePlayer* Find(int playerId);

private:
    void StopTracking();

    voice::Comms* comms_ = nullptr;
    int playerId_ = core::GameSessionState::NoPlayerId;
    std::string playerName_;
    bool isLocal_ = false;
    bool tracking_ = false;
    bool broadcastMuted_ = true;
};

// Applies the voice settings and decides, each frame, which remote players receive the local voice;
// shows the remote avatars' speaking indicators. Lives in "InGame" and registers
// core::IVoiceChatSettingsService. Main thread only.
class VoiceChatManager : public engine::Singleton<VoiceChatManager>, public core::IVoiceChatSettingsService {
public:
    static constexpr const char* kMicrophonePermission = "android.permission.RECORD_AUDIO";

    // Editor-set references; taken from the global object's network when left empty.
    OrvaneCommsNetwork* orvaneCommsNetwork = nullptr;
    voice::Comms* comms = nullptr;
    std::vector<std::shared_ptr<core::SessionPlayerInfo>> remotePlayers;
    bool pushToTalkAllHeld = false;
    bool pushToTalkTeamHeld = false;
    bool voiceActivationActive = false;
    // Whether a chat message (and so the voice) may reach the player now; without it everyone may.
    std::function<bool(int playerId)> canTransmitTo;

    void Awake() override;
    void OnDestroy() override;
    void OnDisable() override;
    void Update() override;
    void OnApplicationFocus(bool hasFocus) override;

    void ApplySettings() override;
    // ApplySettings with the given speaking mode instead of the stored one.
    void ApplySpeakingMode(core::MicrophoneActivationMode mode);
    SendVoiceToRoles GetSendVoiceToRoles();
    bool IsRoleAllowed(core::PlayerRole role, SendVoiceToRoles target);
    bool ShouldSendVoiceTo(const core::SessionPlayerInfo& player, SendVoiceToRoles target);
    void OnRemotePlayerAdded(std::shared_ptr<core::SessionPlayerInfo> player);
    void OnRemotePlayerRemoved(int playerId);
    // The push-to-talk keys: everyone's or the own role's held or released.
    void SetTalking(bool toAll, bool talking);
    void ReleaseTalkKeys();

    // Whom the last frame step let hear the local voice, by player name.
    const std::vector<std::string>& recipients() const { return recipients_; }
    core::MicrophoneActivationMode speakingMode() const { return mode_; }

private:
    SendVoiceToRoles PushToTalkTarget();
    bool MatchStarted() const;
    bool OnScreenButtonHeld() const;

    core::MicrophoneActivationMode mode_ = core::MicrophoneActivationMode::PushToTalk;
    std::vector<std::string> recipients_;
    std::unique_ptr<core::ScopedGameService<core::IVoiceChatSettingsService>> registration_;
};

} // namespace server_client
