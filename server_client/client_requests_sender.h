#pragma once

#include "core/game_enums.h"
#include "core/game_settings.h"
#include "core/items.h"
#include "core/player_records.h"
#include "engine/base/handle.h"
#include "server_client/packet_tags.h"
#include "transport/message_writer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server_client {

class OrvaneNetworkManager;

// What the request builders need from the match, which sits above this layer: the local player
// logic registers these in core::GameServices while it exists.
class ILocalPlayerSampler {
public:
    virtual ~ILocalPlayerSampler() = default;
    // The local avatar's sample now: position, yaw, the sign of the movement input, running.
    virtual core::MovementState SampleMovement() = 0;
};

class IBombRangeQuery {
public:
    virtual ~IBombRangeQuery() = default;
    // The ids of the breakable walls in bomb range of the local avatar, once per collider hit, in the
    // physics query's order.
    virtual std::vector<std::int32_t> WallsInBombRange() = 0;
};

// The equipped cosmetics of the stored skin selection; without one a join carries no skins.
class IEquippedSkinsSource {
public:
    virtual ~IEquippedSkinsSource() = default;
    virtual core::SkinSet GetEquippedSkins() = 0;
};

// Builds and sends every request of the client, one reliable message per datagram, the moment it
// is asked; nothing waits for an answer. Main thread only.
class ClientRequestsSender {
public:
    static void Init(OrvaneNetworkManager* manager);
    static void Send(transport::MessageWriter& writer);
    // One reliable request: `write` opens, fills and closes the message in a pooled writer, which is
    // sent and then given back to the pool however the writing ends.
    static void SendReliable(const std::function<void(transport::MessageWriter&)>& write);

    static core::JoinProfile BuildJoinProfile(bool isNewPlayer);
    static void ResetGameDataState();

    static void RequestGameBrowserData();
    static void CreateGame(const std::string& name, bool isPrivate, bool isExploreMode, std::uint8_t language,
                           core::MapId map);
    static void JoinGameWithId(std::int32_t gameId);
    static void JoinGameWithCode(const std::string& code);
    static void JoinAnyGame(bool isNewPlayer);
    static void JoinRankedGame();
    static void FinishedLoading();
    static void LeaveGame();
    static void StartGame();
    static void Interact(std::int32_t interactableId, core::InteractableType type, std::uint8_t slot);
    static void GameSettingsChange(const std::optional<core::GameSettings>& settings);
    static void LocalIsAFK();
    static void KickPlayer(std::int32_t playerId);
    static void PreferedRoleChange(core::PreferredRole role);
    static void ChatMessage(ChatChannel channel, const std::string& text);
    static void LocalInventoryUpdate();
    static void CloseLootWindow();
    static void TakeFromLoot(std::uint8_t lootSlot, std::uint8_t inventorySlot);
    static void DeletedInventoryItem(std::uint8_t slot);
    static void TouchedMetalDetector(std::uint8_t index);
    static void AnimationTrigger(PlayerAnimationTrigger trigger);
    static void PrisonerWitnessedInRestrictedArea(std::int32_t playerId);
    static void OutOfGameEndTransition();
    static void RequestCrafting(std::uint8_t recipeIndex);
    static void TradeRequestResponse(bool accepted);
    static void CancelTrade();
    static void UpdateTradeItems(const core::ItemCollection& items);
    static void AcceptTrade();
    static void StorageOperation(std::int32_t storageId, StorageSection fromSection, StorageSection toSection,
                                 std::uint8_t fromSlot, std::uint8_t toSlot);
    static void DropPackage(std::int32_t positionIndex);
    static void TouchedInteractable(std::int32_t interactableId, core::InteractableType type);
    static void EquipmentShopBuy(std::uint8_t itemId);
    static void GotDrop(std::uint32_t prizeDefinitionId);
    static void RequestEscapeVehicle(std::uint8_t pickupPlace);

private:
    static inline engine::Handle<OrvaneNetworkManager> sender_;
};

// The unreliable movement sample, sent only when it changed since the last one.
class PlayerStateSender {
public:
    static inline std::optional<core::MovementState> lastSample;
    static inline bool forcePositionAck = false;

    static void SendGameData();
    // Fills the cached writer of `option` with the sample; false when nothing changed.
    static bool TryBuildGameData(transport::SendOption option, ILocalPlayerSampler& localPlayer,
                                 transport::MessageWriter*& writer);
};

class UseItemRequestSender {
public:
    static void SendUseItem(std::uint8_t slot);
    static void WriteWallsInBombRange(transport::MessageWriter& writer);
};

} // namespace server_client
