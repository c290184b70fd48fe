/*
 * Fixes the one-byte numbers that client and server exchange: one enumeration of message tags per
 * direction, plus smaller ones for values carried inside messages. Client tag 7 and server tag 4
 * are followed by a second byte from the matching account enumeration, so those messages take two
 * lookups to identify. The two directions are numbered independently: ChatMessage is 18 from the
 * client but 13 from the server. Both ends must agree on each number, so changing an existing one
 * on one side alone makes messages read as something else.
 */
#pragma once

#include <cstdint>
#include <string>

namespace server_client {

// The tag of every message the client sends. The numbers are the wire protocol's.
enum class ClientPacketTag : std::uint8_t {
    Test = 0,
    GameBrowserData = 1,
    CreateGame = 2,
    JoinGameWithId = 3,
    JoinGameWithCode = 4,
    JoinAnyGame = 5,
    HandleJoinRankedGame = 6,
    AccountRelatedPacket = 7,
    FinishedLoading = 8,
    LeaveGame = 9,
    GameData = 10,
    StartGame = 11,
    Interact = 12,
    GameSettingsChange = 13,
    LocalIsAFK = 14,
    VoicePacket = 15,
    KickPlayer = 16,
    PreferedRoleChange = 17,
    ChatMessage = 18,
    LocalInventoryUpdate = 19,
    CloseLootWindow = 20,
    TakeFromLoot = 21,
    DeletedInventoryItem = 22,
    TouchedMetalDetector = 23,
    AnimationTrigger = 24,
    PrisonerWitnessedInRestrictedArea = 25,
    OutOfGameEndTransition = 26,
    RequestCrafting = 27,
    UseItem = 28,
    TradeRequestResponse = 29,
    CancelTrade = 30,
    UpdateTradeItems = 31,
    AcceptTrade = 32,
    StorageOperation = 33,
    DropPackage = 34,
    TouchedInteractable = 35,
    EquipmentShopBuy = 36,
    GotDrop = 37,
    RequestEscapeVehicle = 38,
};

// The tag of every message the server sends.
enum class ServerPacketTag : std::uint8_t {
    Error = 0,
    FullyConnected = 1,
    GameBrowserData = 2,
    GameData = 3,
    AccountRelatedPacket = 4,
    JoinedGame = 5,
    PlayerJoined = 6,
    PlayerLeft = 7,
    Kicked = 8,
    PlayerLobbyStatusChange = 9,
    GameStarted = 10,
    VoicePacket = 11,
    ForcePosition = 12,
    ChatMessage = 13,
    ShowNotification = 14,
    GameSettingsChange = 15,
    ItemAddedAtSlot = 16,
    OpenLootable = 17,
    PlayerTouchedMetalDetector = 18,
    PlayerWantedChange = 19,
    TimeChanged = 20,
    InteractableHealthChange = 21,
    AnimationTrigger = 22,
    InventoryData = 23,
    InteractableDoorStateChange = 24,
    GameEnd = 25,
    PrisonerEscaped = 26,
    DynamicInteractableAdded = 27,
    DynamicInteractableRemoved = 28,
    PrisonerSearchResult = 29,
    TradeRequestSent = 30,
    TradeRequestDeclined = 31,
    TradeRequest = 32,
    TradeStart = 33,
    TradeAccepted = 34,
    TradeItemsChange = 35,
    OpenStorageWindow = 36,
    AddBuff = 37,
    DailyTasks = 38,
    UpdateSearchesLeft = 39,
    EntranceDoorCodeReveal = 40,
    PackageDropped = 41,
    UpdateBuyPoints = 42,
    AddStat = 43,
    PlayerGotDrop = 44,
    PlayerUsedFlash = 45,
    PlayerGotIntoObject = 46,
    PlayerGotOutOfObject = 47,
    InteractableEvent = 48,
    GuardItemBuyLimitChange = 49,
    RadioUsed = 50,
};
// One past the highest server tag. The tags run from 0 to RadioUsed = 50 without a gap, so a byte
// below 51 names a tag; a tag added at the end has to raise this count too.
inline constexpr std::uint8_t ServerPacketTagCount = 51;

// Account sub-tags: the byte after client tag 7.
enum class ClientAccountPacketTag : std::uint8_t {
    LinkAccountToPlatform = 0,
    LoginWithLinkPlatform = 1,
    RequestInventory = 2,
    CraftItem = 3,
    RequestDailyQuestReward = 4,
    RequestCaseDrop = 5,
    RequestEarlyAccessChicken = 6,
    // The number 7 is not assigned, so a check against the highest value alone would let an
    // unnamed 7 through.
    RewardVideoCompleted = 8,
};

// Account sub-tags: the byte after server tag 4.
enum class ServerAccountPacketTag : std::uint8_t {
    UpdateQuillmarshAccountToken = 0,
    QuillmarshAccountInfo = 1,
    QuillmarshAccountLinkAlreadyExists = 2,
    FullInventoyUpdate = 3,
    InventoryChange = 4,
    // The number 5 is not assigned; ToString gives it back as a plain number.
    RankedDataUpdate = 6,
};

enum class LinkPlatform : std::uint8_t { Facebook = 0 };

enum class EconomyInventoryChangeReason : std::uint8_t { None = 0, GameEndDrop = 1, CraftResult = 2 };

// Why the server ended the visit when it disconnects with a reason.
enum class ForceQuitReason : std::uint8_t {
    WrongVersion = 0,
    FailedToConnectToSteam = 1,
    Error = 2,
    Banned = 3,
};

// Travels as a raw byte in ForcePositionRecord and is cast back by the applier. The cast accepts
// any byte, so 4 and above stay possible and need the default case there.
enum class ForcePositionReason : std::uint8_t {
    NoReason = 0,
    OutOfSolitary = 1,
    ToSolitary = 2,
    Trapped = 3
};

// Values 2 to 4 are outcomes of a trade, which the applier reports to the trade as final. Craft is
// the one value that does not cancel crafting.
enum class InventoryUpdateReason : std::uint8_t {
    NoSpecialReason = 0,
    Craft = 1,
    TradeCompleted = 2,
    TradeCanceled = 3,
    NoSpaceToCompleteTrade = 4,
};

enum class PlayerBuff : std::uint8_t { Energy = 0 };

enum class PlayerAnimationTrigger : std::uint8_t { Dig = 0, CutFence = 1, DiffuseBomb = 2 };

enum class ChatChannel : std::uint8_t { All = 0, Role = 1 };

enum class StorageSection : std::uint8_t { Inventory = 0, Slots = 1, HiddenSlots = 2 };

enum class InteractableEventType : std::uint8_t { AnimationStart = 0, Built = 1, NotBuilt = 2 };

// Names as they appear in logs; the number for a value outside the enumeration.
std::string ToString(ServerAccountPacketTag tag);
std::string ToString(ForceQuitReason reason);

} // namespace server_client
