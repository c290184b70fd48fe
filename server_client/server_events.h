#pragma once

#include "core/game_enums.h"
#include "core/game_session_state.h"
#include "core/game_settings.h"
#include "core/items.h"
#include "core/kick_reason.h"
#include "core/player_records.h"
#include "server_client/packet_tags.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace server_client {

// The parsed fields of one server message, kept by its queued action until the action has run.

struct JoinedGameRecord {
    int playerId = 0;
    std::string inviteCode;
    int maxPlayers = 0;
    bool isPrivate = false;
    bool isRanked = false;
    core::MapId map = core::MapId::Map1;
    bool hasOfficialSettings = false;
    core::GameSettings gameSettings;
    core::LobbyStatus lobbyStatus = core::LobbyStatus::NotCreator;
    std::vector<core::SessionPlayerInfo> players;
    core::SkinSet skins;
};

struct PlayerLeftRecord {
    int playerId = 0;
    bool showPopup = false;
    std::optional<int> newHostId;
};

struct GameStartedRecord {
    bool isExploreMode = false;
    std::vector<core::PlayerRoleInfo> players;
    std::vector<int> concreteInteractableIds;
};

struct ForcePositionRecord {
    int playerId = 0;
    core::Vector3 position;
    std::uint8_t reason = 0; // ForcePositionReason; other values are logged by the applier
    core::HeightLevel heightLevel = core::HeightLevel::GroundLevel;
};

struct ChatMessageRecord {
    int playerId = 0;
    std::string text;
};

struct GameSettingsRecord {
    bool hasOfficialSettings = false;
    core::GameSettings settings;
};

struct ItemAddedRecord {
    std::uint8_t slot = 0;
    core::ItemSlot stack;
};

struct MetalDetectorRecord {
    std::uint8_t index = 0;
    bool detected = false;
};

struct WantedRecord {
    int playerId = 0;
    bool wanted = false;
    core::WantedReason reason = core::WantedReason::CarryingIllegalItem;
};

struct TimeChangedRecord {
    bool isDay = false;
    int secondsLeft = 0;
    std::uint8_t dayNumber = 0;
};

struct InteractableValueRecord {
    int interactableId = 0;
    int value = 0; // health, or 1/0 for a door's open state
};

struct AnimationTriggerRecord {
    int playerId = 0;
    std::uint8_t trigger = 0;
};

struct InventoryDataRecord {
    std::uint8_t reason = 0; // InventoryUpdateReason; other values are logged by the applier
    core::ItemCollection items;
};

struct GameEndRecord {
    core::GameEndReason reason = core::GameEndReason::DaysPassed;
    std::uint8_t escapedPrisoners = 0;
    std::optional<std::map<int, core::RankedData>> rankedData;
};

struct DynamicInteractableAddedRecord {
    int interactableId = 0;
    core::InteractableType type = core::InteractableType::Lootable;
    core::Vector3 position;
    int argument = 0;
};

struct DynamicInteractableRemovedRecord {
    int interactableId = 0;
    bool showEffect = false;
};

struct SearchResultRecord {
    bool found = false;
    core::ItemCollection items;
    int playerId = -1;
};

struct TradeStartRecord {
    int player1 = 0;
    int player2 = 0;
};

struct OpenStorageRecord {
    int storageId = 0;
    core::ItemCollection items;
    core::ItemCollection hiddenItems;
};

struct AddBuffRecord {
    std::uint8_t buff = 0;
    std::uint8_t amount = 0;
};

struct DailyTasksRecord {
    bool isDayTasks = false;
    std::vector<int> taskIds;
    std::uint8_t reward = 0;
};

struct PlayerGotDropRecord {
    int playerId = 0;
    std::uint32_t prizeDefinitionId = 0;
};

struct GotIntoObjectRecord {
    int playerId = 0;
    int interactableId = 0;
    bool isDynamic = false;
    std::uint8_t enterableObject = 0;
};

struct InteractableEventRecord {
    int interactableId = 0;
    InteractableEventType eventType = InteractableEventType::AnimationStart;
};

struct BuyLimitChangeRecord {
    std::uint8_t itemId = 0;
    std::int8_t change = 0;
};

struct LinkAlreadyExistsRecord {
    LinkPlatform platform = LinkPlatform::Facebook;
    core::DateTime currentCreation;
    core::DateTime otherCreation;
};

struct InventoryChangeRecord {
    std::uint8_t reason = 0; // EconomyInventoryChangeReason; other values are logged by the applier
    core::EconomyItemBatch batch;
};

// The managers and windows of the match, the menus, the economy and the voice layer, all above this
// layer. Each sets its entries while it exists; an entry left empty is skipped (with a verbose log
// line), so events reach exactly the parts of the program that exist. Main thread only.
struct ServerEventTargets {
    // Match scene loading and the game manager.
    std::function<void()> loadLobby;
    std::function<void(const core::SessionPlayerInfo&)> onPlayerJoined;
    std::function<void(const PlayerLeftRecord&)> onPlayerLeft;
    std::function<void(int playerId, core::LobbyStatus)> onLobbyStatusChange;
    // Each other player's role, box and start pose, before the game start itself.
    std::function<void(const core::PlayerRoleInfo&)> onRemotePlayerStartData;
    std::function<void(const GameStartedRecord&)> onGameStart;
    // The concrete walls the match start lists, made breakable before the game start itself.
    std::function<void(const std::vector<int>& interactableIds)> makeWallsBreakable;
    std::function<void(const GameSettingsRecord&)> onGameSettingsChange;
    std::function<void(const ForcePositionRecord&)> onForcePosition;
    std::function<void(const TimeChangedRecord&)> onTimeChanged;
    std::function<void(const GameEndRecord&, std::optional<core::RankedData> newRanked,
                       std::optional<core::RankedData> oldRanked)>
        onGameEnd;
    std::function<void(int playerId)> onPrisonerEscaped;
    std::function<void(int searches)> setSearches;
    // A search that found nothing costs the guard one search.
    std::function<void(int delta)> addSearches;
    // Interactables, doors, detectors and effects of the map.
    std::function<void(const MetalDetectorRecord&)> onMetalDetectorTouched;
    std::function<void(const InteractableValueRecord&)> onInteractableHealthChange;
    std::function<void(const InteractableValueRecord&)> onInteractableDoorStateChange;
    std::function<void(const DynamicInteractableAddedRecord&)> onDynamicInteractableAdded;
    std::function<void(const DynamicInteractableRemovedRecord&)> onDynamicInteractableRemoved;
    std::function<void(const GotIntoObjectRecord&)> onPlayerGotIntoObject;
    std::function<void(int playerId)> onPlayerGotOutOfObject;
    std::function<void(const InteractableEventRecord&)> onInteractableEvent;
    std::function<void(const std::string& code)> onEntranceDoorCodeReveal;
    std::function<void(int playerId)> onPlayerUsedFlash;
    std::function<void()> onRadioUsed;
    // Players, avatars and the local player.
    std::function<void(const WantedRecord&)> onPlayerWanted;
    std::function<void(const AnimationTriggerRecord&)> onAnimationTrigger;
    std::function<void(const AddBuffRecord&)> onAddBuff;
    std::function<void(const DailyTasksRecord&)> onDailyTasks;
    // Windows.
    std::function<void(const std::vector<core::GameBrowserEntry>&)> addToGamesList;
    std::function<void(const ChatMessageRecord&)> onChatMessage;
    std::function<void(const ItemAddedRecord&)> onItemAdded;
    std::function<void(const core::ItemCollection&)> openLootable;
    std::function<void(const InventoryDataRecord&)> onInventoryData;
    std::function<void(const SearchResultRecord&)> onSearchResult;
    std::function<void(int otherPlayerId)> onIncomingTradeRequest;
    std::function<void(const TradeStartRecord&)> onTradeStart;
    std::function<void()> onTradeAccepted;
    std::function<void(const core::ItemCollection&)> onTradeItemsChange;
    std::function<void(const OpenStorageRecord&)> openStorageWindow;
    // An inventory change from the server, which ends an open trade; `tradeOver` when it is the
    // trade's own outcome (completed, canceled, no space), which leaves the server nothing to cancel.
    std::function<void(bool tradeOver)> onTradeInventoryUpdate;
    std::function<void()> onBuyPointsChanged;
    std::function<void(const PlayerGotDropRecord&)> onPlayerGotDrop;
    std::function<void(const BuyLimitChangeRecord&)> onBuyLimitChange;
    // Account, economy and voice.
    std::function<void()> onAccountInfoChanged;
    std::function<void(const LinkAlreadyExistsRecord&)> onLinkAlreadyExists;
    std::function<void(const core::EconomyItemBatch&)> onFullInventory;
    std::function<void(const InventoryChangeRecord&)> onInventoryChange;
    std::function<void()> onRankedDataChanged;
    // One voice message's bytes, valid during the call.
    std::function<void(std::span<const std::uint8_t>)> onVoiceData;
};

} // namespace server_client
