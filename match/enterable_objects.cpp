/*
 * Applies the server's messages about players entering and leaving objects, and about events on
 * the map's escape objects, to avatars, the camera and the inside-object window.
 * RegisterInteractableTargets puts lambdas into the server event applier; each asks alive() first,
 * then passes the record's fields to a static handler. The handlers find the object by id, then
 * search its children for the interface they need. A message about another player changes just
 * that player's avatar, while one about the local player also moves the camera override and opens
 * or closes the window. No state is kept between messages here.
 */
#include "match/enterable_objects.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "engine/world/game_object.h"
#include "match/cameras.h"
#include "match/dynamic_interactables.h"
#include "match/interactable_health.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"
#include "match/player_references.h"
#include "match/remote_players_registry.h"
#include "server_client/server_event_applier.h"

#include <string>

namespace match {
namespace {

// A player without references has nothing to show or hide and is skipped. NonLocalPlayer, when
// present, switches the avatar itself; otherwise the whole player object is switched.
void SetRemoteAvatarShown(RemotePlayer& player, bool shown) {
    if (!player.references) {
        return;
    }
    if (NonLocalPlayer* nonLocal = player.references->nonLocalPlayer.Get()) {
        nonLocal->SetAvatarActive(shown);
    } else {
        player.references->gameObject()->SetActive(shown);
    }
}

void SetLocalAvatarShown(bool shown) {
    if (PlayerReferences* local = PlayerReferences::LocalPlayer()) {
        local->gameObject()->SetActive(shown);
    }
}

// A null target ends the override. Without a camera manager or its player camera the call does
// nothing, so entering and leaving work without them.
void SetCameraOverride(engine::GameObject* target) {
    CameraManager* cameras = CameraManager::Instance();
    if (cameras != nullptr && cameras->playerCameraLogic != nullptr) {
        cameras->playerCameraLogic->overrideTarget = engine::Handle<engine::GameObject>(target);
    }
}

engine::GameObject* MapInteractable(int interactableId) {
    const MapReferences* references = MapReferences::Instance();
    if (references == nullptr) {
        engine::Log::Error("No map for interactable " + std::to_string(interactableId));
        return nullptr;
    }
    return MapReferences::Entry(references->interactables, interactableId, "interactables");
}

} // namespace

void EnterableObjectHandler::OnPlayerGotIntoObject(int playerId, int interactableId,
                                                   bool isDynamicInteractable, std::uint8_t enterableObject) {
    if (playerId != core::GameSessionState::localPlayerId.load()) {
        if (RemotePlayer* player = RemotePlayersRegistry::GetPlayer(playerId, true)) {
            SetRemoteAvatarShown(*player, false);
        }
        return;
    }
    // Everything is resolved first: a message naming nothing usable hides nothing and opens nothing.
    engine::GameObject* object = nullptr;
    // The flag picks the id space: server-added objects are looked up in the manager, the map's
    // own objects in MapReferences. The same number can therefore mean two different objects.
    if (isDynamicInteractable) {
        auto* manager = DynamicInteractablesManager::Instance();
        DynamicInteractableLogic* dynamic =
            manager != nullptr ? manager->GetDynamicInteractable(interactableId) : nullptr;
        object = dynamic != nullptr ? dynamic->gameObject() : nullptr;
    } else {
        object = MapInteractable(interactableId);
    }
    if (object == nullptr) {
        return;
    }
    auto* visuals = object->GetComponentInChildren<IEnterableVisuals>(true);
    auto* interactable = object->GetComponentInChildren<InteractableLogic>(true);
    if (visuals == nullptr || interactable == nullptr) {
        engine::Log::Error("Interactable " + std::to_string(interactableId) + " cannot be entered");
        return;
    }
    // The kind arrives as a raw byte and is cast to EnterableObject below, so the range is checked
    // first: 3 (Ship) passes, 4 is logged and dropped with the avatar still visible.
    if (enterableObject >= kEnterableObjectCount) {
        engine::Log::Error("Missing enterable object " + std::to_string(enterableObject));
        return;
    }
    SetLocalAvatarShown(false);
    SetCameraOverride(visuals->GetVisuals());
    if (auto* window = core::GameServices<IInsideObjectWindow>::Get()) {
        window->OpenWindow(interactableId, interactable->interactableType,
                           static_cast<EnterableObject>(enterableObject));
    }
}

void EnterableObjectHandler::OnPlayerGotOutOfObject(int playerId) {
    if (playerId != core::GameSessionState::localPlayerId.load()) {
        RemotePlayer* player = RemotePlayersRegistry::GetPlayer(playerId, true);
        // A prisoner who left in the vehicle stays hidden.
        if (player != nullptr && !(player->info && player->info->escaped)) {
            SetRemoteAvatarShown(*player, true);
        }
        return;
    }
    // After an escape the local avatar stays hidden, yet the camera override and the window are
    // still cleared below.
    if (!core::GameSessionState::HasLocalPrisonerEscaped()) {
        SetLocalAvatarShown(true);
    }
    SetCameraOverride(nullptr);
    if (auto* window = core::GameServices<IInsideObjectWindow>::Get()) {
        window->CloseWindow();
    }
}

void InteractableEventHandler::OnInteractableEvent(int interactableId,
                                                   server_client::InteractableEventType iEvent) {
    using server_client::InteractableEventType;
    // Unknown types are turned away here, because the else branch below takes whatever is not
    // AnimationStart as a built-stage change.
    if (iEvent != InteractableEventType::AnimationStart && iEvent != InteractableEventType::Built &&
        iEvent != InteractableEventType::NotBuilt) {
        engine::Log::Error("Misssing interactable event type!");
        return;
    }
    engine::GameObject* object = MapInteractable(interactableId);
    if (object == nullptr) {
        return;
    }
    if (iEvent == InteractableEventType::AnimationStart) {
        if (auto* animation = object->GetComponentInChildren<IEscapeAnimation>(true)) {
            animation->StartAnimation();
            return;
        }
    } else if (auto* vehicle = object->GetComponentInChildren<IBuildableEscapeVehicle>(true)) {
        // Built passes true and NotBuilt passes false, so the same path can also take a vehicle
        // back to its unbuilt stage.
        vehicle->SetBuiltStage(iEvent == InteractableEventType::Built);
        return;
    }
    // Both branches return on success, so this is reached only when the object lacks the component
    // that the event needs.
    engine::Log::Error("Interactable " + std::to_string(interactableId) + " is not an escape vehicle");
}

void RegisterInteractableTargets(const std::function<bool()>& alive) {
    auto& targets = server_client::ServerEventApplier::Targets();
    // Each lambda holds its own copy of `alive` and asks it on every call, because the targets can
    // outlast the owner that registered them.
    targets.onInteractableHealthChange = [alive](const server_client::InteractableValueRecord& record) {
        if (alive()) {
            InteractableHealthVisuals::ApplyHealthChange(record.interactableId, record.value);
        }
    };
    targets.onPlayerGotIntoObject = [alive](const server_client::GotIntoObjectRecord& record) {
        if (alive()) {
            EnterableObjectHandler::OnPlayerGotIntoObject(record.playerId, record.interactableId,
                                                          record.isDynamic, record.enterableObject);
        }
    };
    targets.onPlayerGotOutOfObject = [alive](int playerId) {
        if (alive()) {
            EnterableObjectHandler::OnPlayerGotOutOfObject(playerId);
        }
    };
    targets.onInteractableEvent = [alive](const server_client::InteractableEventRecord& record) {
        if (alive()) {
            InteractableEventHandler::OnInteractableEvent(record.interactableId, record.eventType);
        }
    };
}

// Must clear the same four targets that RegisterInteractableTargets sets; this also releases their
// copies of `alive`.
void ClearInteractableTargets() {
    auto& targets = server_client::ServerEventApplier::Targets();
    targets.onInteractableHealthChange = nullptr;
    targets.onPlayerGotIntoObject = nullptr;
    targets.onPlayerGotOutOfObject = nullptr;
    targets.onInteractableEvent = nullptr;
}

} // namespace match
