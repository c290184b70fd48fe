#pragma once

#include "core/game_enums.h"
#include "core/player_records.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"

#include <string>

namespace engine {
class CharacterController;
class Collider;
class GameObject;
class Rigidbody;
} // namespace engine

namespace server_client {
class OrvaneVoicePlayer;
}

namespace match {

class LocalPlayerAnimationEvents;
class LocalPlayerLogic;
class NonLocalPlayer;
class PlayerAnimationController;
class PlayerAreaDetector;
class PlayerChatBubbleLogic;
class PlayerNameTagLogic;
class PlayerSkins;
class PlayerSounds;
class PlayerVisuals;

// The root of an avatar, local or remote: it holds the avatar's parts, sets the avatar up as one side
// or the other (destroying the parts of the other side), and fans out the moving state and forced
// positions. The parts are handles: the ones of the other side read as empty after Init.
class PlayerReferences : public engine::Component {
public:
    // The local avatar, or null.
    static PlayerReferences* LocalPlayer();

    int playerId = -1;

    engine::Handle<PlayerAnimationController> playerAnimator;
    engine::Handle<PlayerVisuals> playerVisuals;
    engine::Handle<PlayerSounds> playerSounds;
    engine::Handle<PlayerAreaDetector> playerAreaDetector;
    engine::Handle<PlayerSkins> playerSkins;
    engine::Handle<server_client::OrvaneVoicePlayer> voicePlayer;

    // Local side.
    engine::Handle<engine::GameObject> localPlayerComponents;
    engine::Handle<LocalPlayerLogic> localPlayerLogic;
    engine::Handle<engine::CharacterController> characterController;
    engine::Handle<LocalPlayerAnimationEvents> localPlayerAnimationEvents;

    // Remote side.
    engine::Handle<NonLocalPlayer> nonLocalPlayer;
    engine::Handle<PlayerNameTagLogic> playerNameTagLogic;
    engine::Handle<engine::Rigidbody> nonLocalPlayerRigidbody;
    engine::Handle<PlayerChatBubbleLogic> playerChatBubbleLogic;
    engine::Handle<engine::GameObject> speakingIndecator;

    void Init(bool isLocal, int id, const std::string& name, const core::SkinSet& skins);
    void ForcePosition(engine::Vector3 position, core::HeightLevel level);
    void SetMovingState(bool moving, bool running);
    int GetPlayerId() const { return playerId; }
    void OnForcePosition();
    bool IsLocal() const { return isLocal_; }

    void OnTriggerEnter(engine::Collider* other) override;
    void OnDestroy() override;

private:
    bool isLocal_ = false;
    static inline engine::Handle<PlayerReferences> localPlayer_;
};

// The avatar behind a collider: the avatar root's PlayerReferences, or the one a remote avatar's
// NonLocalPlayer names; null for anything that is not part of an avatar.
PlayerReferences* PlayerOfCollider(const engine::Collider* collider);

} // namespace match
