/*
 * Turns an avatar into the local player or a remote one, then passes calls on to the parts it has.
 * Init must run first: it strips the parts that belong to the other role and, for the local
 * avatar, records it in the shared localPlayer_. Later methods test each handle before using it,
 * because a destroyed part's handle reads empty. OnDestroy gives up the shared slot, and
 * PlayerOfCollider leads back from a physics collider to its avatar.
 */
#include "match/player_references.h"

#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/world/game_object.h"
#include "match/cameras.h"
#include "match/local_player_logic.h"
#include "match/pet_logic.h"
#include "match/player_animation.h"
#include "match/player_area_detector.h"
#include "match/player_labels.h"
#include "match/player_visuals.h"
#include "match/remote_players_registry.h"
#include "server_client/voice_chat_manager.h"

namespace match {

namespace {

// Removes the component alone; its object and the other components on it stay.
template <class T> void DestroyComponent(engine::Handle<T>& part) {
    if (part) {
        engine::Object::Destroy(part.Get());
    }
}

// Removes the whole object the part sits on, so it must not be used for a part on the avatar's own
// object.
template <class T> void DestroyObjectOf(engine::Handle<T>& part) {
    if (part) {
        engine::Object::Destroy(part->gameObject());
    }
}

} // namespace

PlayerReferences* PlayerReferences::LocalPlayer() {
    return localPlayer_.Get();
}

void PlayerReferences::Init(bool isLocal, int id, const std::string& name, const core::SkinSet& skins) {
    playerId = id;
    isLocal_ = isLocal;
    if (voicePlayer) {
        voicePlayer->Init(id);
    }
    if (isLocal) {
        if (localPlayerLogic) {
            localPlayerLogic->Init(transform(), characterController.Get(), playerAnimator.Get());
        }
        // A second local avatar is logged but still takes the slot, so the last one initialised
        // wins. Repeating Init on the same avatar is not reported.
        if (localPlayer_ && localPlayer_.Get() != this) {
            engine::Log::Error("There is a local player already!");
        }
        localPlayer_ = engine::Handle<PlayerReferences>(this);
        if (localPlayerComponents) {
            localPlayerComponents->SetActive(true);
        }
        DestroyObjectOf(nonLocalPlayer);
        DestroyComponent(playerNameTagLogic);
        DestroyComponent(nonLocalPlayerRigidbody);
        DestroyObjectOf(playerChatBubbleLogic);
        if (speakingIndecator) {
            engine::Object::Destroy(speakingIndecator.Get());
        }
        // The controller is the local avatar's collider: a second capsule beside it would enter every
        // trigger twice.
        for (engine::CapsuleCollider* capsule : gameObject()->GetComponents<engine::CapsuleCollider>()) {
            engine::Object::Destroy(capsule);
        }
        if (playerVisuals) {
            playerVisuals->SetName(name);
        }
        gameObject()->SetTag("Player");
        if (CameraManager* cameras = CameraManager::Instance()) {
            cameras->localPlayer = engine::Handle<engine::GameObject>(gameObject());
            if (playerVisuals) {
                cameras->localPlayerVisuals = engine::Handle<engine::GameObject>(playerVisuals->gameObject());
            }
        }
    } else {
        if (localPlayerComponents) {
            engine::Object::Destroy(localPlayerComponents.Get());
        }
        // Remote avatars are moved through nonLocalPlayer, as ForcePosition shows, and do not need
        // the controller.
        DestroyComponent(characterController);
        DestroyComponent(localPlayerAnimationEvents);
        if (nonLocalPlayer) {
            nonLocalPlayer->Init();
        }
        if (playerVisuals) {
            playerVisuals->SetName(name);
        }
    }
    if (playerAreaDetector) {
        // The detector has to know the role: it raises notices and hints for the local avatar
        // only, and a remote one never counts as restricted while it waits for physics.
        playerAreaDetector->Init(isLocal);
    }
    if (playerSkins) {
        playerSkins->SetupGeneralSkins(skins);
    }
    // Runs for both roles, and after the local branch has given the camera manager its player.
    if (CameraManager* cameras = CameraManager::Instance();
        cameras != nullptr && cameras->playerCameraLogic) {
        cameras->playerCameraLogic->SetPositionToTarget();
    }
}

void PlayerReferences::ForcePosition(engine::Vector3 position, core::HeightLevel level) {
    // The role is read from the shared handle rather than isLocal_, so an avatar that does not
    // hold the slot takes the remote path.
    if (localPlayer_.Get() == this) {
        if (localPlayerLogic) {
            localPlayerLogic->ForcePosition(position, level);
        }
    } else if (nonLocalPlayer) {
        nonLocalPlayer->ForcePosition(position, level);
    }
    // Called on both paths, even if no part was there to move, so the visuals always hear of a
    // forced position.
    OnForcePosition();
}

void PlayerReferences::OnForcePosition() {
    if (playerVisuals) {
        playerVisuals->OnForcePosition();
    }
}

void PlayerReferences::SetMovingState(bool moving, bool running) {
    // The pet is told only whether the player moves, so walking and running are the same to it.
    if (playerSkins && playerSkins->pet) {
        playerSkins->pet->SetMoving(moving);
    }
    if (playerAnimator) {
        playerAnimator->SetMovingInAnimator(moving, running);
    }
    if (playerSounds) {
        playerSounds->SetMovingState(moving, running);
    }
    if (playerVisuals) {
        playerVisuals->SetMovingState(moving, running);
    }
}

void PlayerReferences::OnTriggerEnter(engine::Collider* other) {
    // The trigger event arrives on this object and is handed on only while localPlayerLogic
    // exists.
    if (localPlayerLogic) {
        localPlayerLogic->TriggerEnter(other);
    }
}

void PlayerReferences::OnDestroy() {
    // Handles read empty by themselves; a destroyed local avatar must not be reported as a second one.
    if (localPlayer_.Get() == this) {
        localPlayer_.Reset();
    }
}

// Finds the avatar in three steps, nearest first: a PlayerReferences on the collider's own object,
// then the back reference of a NonLocalPlayer there, then the object of the attached rigidbody.
// Anything else, such as scenery, gives null, so callers must check the result.
PlayerReferences* PlayerOfCollider(const engine::Collider* collider) {
    // A pointer kept from an earlier physics event may refer to a destroyed collider, so this is
    // checked before its object is asked for.
    if (collider == nullptr || !collider->IsAlive()) {
        return nullptr;
    }
    engine::GameObject* object = collider->gameObject();
    if (auto* references = object->GetComponent<PlayerReferences>()) {
        return references;
    }
    // Once a NonLocalPlayer is found its answer is final: an empty back reference gives null and
    // the rigidbody is not tried.
    if (auto* nonLocal = object->GetComponent<NonLocalPlayer>()) {
        return nonLocal->playerReferences.Get();
    }
    if (engine::Rigidbody* body = collider->attachedRigidbody()) {
        return body->gameObject()->GetComponent<PlayerReferences>();
    }
    return nullptr;
}

} // namespace match
