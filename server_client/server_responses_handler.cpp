/*
 * Turns the bytes of server datagrams into work for the main thread. HandleDatagram cuts a
 * datagram into messages and HandleMessage picks a case by tag. That case reads the fields in wire
 * order into a record, and Queue binds the record to a call on ServerEventApplier. EnqueueAction
 * then passes the bound action to the queue given to Init, which has to run first or events are
 * lost. The order of the reads is the wire format itself, so moving one read shifts the meaning of
 * what follows in that message.
 */
#include "server_client/server_responses_handler.h"

#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "server_client/account_traffic.h"
#include "server_client/message_serializer.h"
#include "server_client/network_manager.h"
#include "server_client/packet_tags.h"
#include "server_client/server_event_applier.h"
#include "server_client/voice_traffic.h"

#include <fmt/format.h>

#include <mutex>

namespace server_client {
namespace {

using core::GameSessionState;
using transport::InvalidDataError;
using transport::MessageReader;
using A = ServerEventApplier;

// Guards the pointer below, not the contents of the queue it points to.
std::mutex queueMutex;
// Null until Init and again after Reset; EnqueueAction treats null as a lost event.
std::shared_ptr<NetworkActionQueue> actionQueue;

// An enumeration byte checked against its last value, so no unknown value travels further.
template <class E> E ReadEnum(MessageReader& reader, std::uint8_t last, const char* what) {
    const std::uint8_t value = reader.ReadByte();
    // The bound is inclusive and compared before the cast: with last = 3 the bytes 0 to 3 pass and
    // 4 throws. Callers write the bound by hand, so an enumeration that gains a value needs its
    // calls here raised too, or the new value is rejected as malformed.
    if (value > last) {
        throw InvalidDataError(fmt::format("Invalid {0} {1}", what, value));
    }
    return static_cast<E>(value);
}

core::HeightLevel ReadHeightLevel(MessageReader& r) {
    return ReadEnum<core::HeightLevel>(r, 3, "height level");
}

// A count of items that take at least one byte each, checked against what the message holds.
int ReadCount(MessageReader& r, int count) {
    // The caller's argument has already consumed the count, so BytesRemaining covers only what
    // follows it. A packed count can decode as negative, hence the first test. A count of 1000
    // with 12 bytes left throws here instead of starting a long loop that is bound to run out.
    if (count < 0 || count > r.BytesRemaining()) {
        throw InvalidDataError(
            fmt::format("Invalid count {0} with {1} bytes left", count, r.BytesRemaining()));
    }
    return count;
}

// The record is moved into the closure, so the action owns its data and no longer depends on the
// message reader. EnqueueAction takes a std::function, which requires a copyable closure, so a
// move-only record does not compile here; HandleVoice goes through a shared_ptr for that reason.
template <class Record, class Apply> void Queue(Record record, Apply apply) {
    ServerResponsesHandler::EnqueueAction([record = std::move(record), apply]() mutable { apply(record); });
}

// For actions that carry no record of their own. The function is copied for the queue, so the
// caller's instance can be used again for the next event.
void QueueShared(const std::function<void()>& action) {
    ServerResponsesHandler::EnqueueAction(action);
}

// The head of the message is fixed apart from the invite code; the player entries then run to the
// end of the message with no count in front.
JoinedGameRecord ReadJoinedGame(MessageReader& r) {
    JoinedGameRecord j;
    j.playerId = r.ReadPackedInt32();
    j.skins = MessageSerializer::ReadSkinSet(r);
    j.maxPlayers = r.ReadPackedInt32();
    j.isPrivate = r.ReadBoolean();
    j.isRanked = r.ReadBoolean();
    // The invite code is on the wire only for unranked games. Reading it for a ranked one would
    // swallow the map byte and what follows as text.
    if (!j.isRanked) {
        j.inviteCode = r.ReadString();
    }
    const std::uint8_t map = r.ReadByte();
    // Map values start at 1, so ReadEnum, which checks only the upper bound, would let 0 through.
    if (map < 1 || map > 3) {
        throw InvalidDataError(fmt::format("Invalid map {0}", map));
    }
    j.map = static_cast<core::MapId>(map);
    j.hasOfficialSettings = r.ReadBoolean();
    j.gameSettings = MessageSerializer::ReadGameSettings(r);
    j.lobbyStatus = ReadEnum<core::LobbyStatus>(r, 2, "lobby status");
    while (!MessageSerializer::IsEnd(r)) {
        // Each field goes into a local first because C++ leaves the evaluation order of function
        // arguments open; reads placed inside the emplace_back call could happen in the wrong
        // order.
        const int id = r.ReadPackedInt32();
        std::string name = MessageSerializer::ReadPlayerName(r);
        const core::MovementState state = MessageSerializer::ReadMovementState(r);
        const core::SkinSet skins = MessageSerializer::ReadSkinSet(r);
        const core::OptionalPlatformId platform = MessageSerializer::ReadOptionalPlatformId(r);
        const bool isHost = r.ReadBoolean();
        j.players.emplace_back(id, std::move(name), state, skins, platform, isHost);
    }
    return j;
}

// Unlike the other record readers, this one also changes session state, and does so as its last
// step.
GameStartedRecord ReadGameStarted(MessageReader& r) {
    GameStartedRecord g;
    // Held in a local until the rest has parsed, so a message that fails further down leaves the
    // stored maze seed as it was.
    const int seed = r.ReadPackedInt32();
    g.isExploreMode = r.ReadBoolean();
    const int count = ReadCount(r, r.ReadPackedInt32());
    for (int i = 0; i < count; ++i) {
        g.concreteInteractableIds.push_back(r.ReadPackedInt32());
    }
    // The message does not say whether ranked data follows each player; the session flag decides.
    // It is loaded once, so every entry of one message is read with the same layout.
    const bool ranked = GameSessionState::isRanked.load();
    while (!MessageSerializer::IsEnd(r)) {
        core::PlayerRoleInfo info;
        info.playerId = r.ReadPackedInt32();
        info.role = ReadEnum<core::PlayerRole>(r, 1, "player role");
        info.storageBoxIndex = r.ReadByte();
        if (ranked) {
            info.rankedData = MessageSerializer::ReadRankedData(r);
        }
        g.players.push_back(info);
    }
    // In place before the start applier builds the maze from it.
    GameSessionState::mazeSeed.store(seed);
    return g;
}

// Movement is applied directly on the calling thread, entry by entry. If the third entry is
// malformed, the first two have already taken effect, unlike the queued messages, which apply as a
// whole or not at all.
void HandleGameData(MessageReader& r) {
    // Leaving the payload unread does no harm: the message has its own reader, so the next one in
    // the datagram still starts in the right place.
    if (!ServerResponsesHandler::gameManagerLoaded.load()) {
        return;
    }
    const int local = GameSessionState::localPlayerId.load();
    while (!MessageSerializer::IsEnd(r)) {
        const int id = r.ReadPackedInt32();
        const core::MovementState state = MessageSerializer::ReadMovementState(r);
        // The test comes after the state has been read, because the entry's bytes must be consumed
        // even when it is ignored. The server's sample of the local player is not applied here.
        if (id == local) {
            continue;
        }
        if (auto player = GameSessionState::FindPlayer(id)) {
            player->SetMovementState(state);
        } else {
            // An unknown id costs only its own entry; its bytes are already read, so the loop goes
            // on with the next player.
            engine::Log::Error(fmt::format("Wouldn't sync player {0} because he wasn't found!", id));
        }
    }
}

GameEndRecord ReadGameEnd(MessageReader& r) {
    GameEndRecord g;
    g.reason = ReadEnum<core::GameEndReason>(r, 3, "game end reason");
    g.escapedPrisoners = r.ReadByte();
    // As in ReadGameStarted, the session flag and not the message tells whether ranked data
    // follows. In a ranked game rankedData is set even when no entry follows; otherwise it keeps
    // its default.
    if (GameSessionState::isRanked.load()) {
        std::map<int, core::RankedData> ranked;
        while (!MessageSerializer::IsEnd(r)) {
            // These ids are read with ReadInt32, not in the packed form used for player ids
            // elsewhere; the two encodings are not interchangeable. An id that occurs twice keeps
            // the later data.
            const int id = r.ReadInt32();
            ranked[id] = MessageSerializer::ReadRankedData(r);
        }
        g.rankedData = std::move(ranked);
    }
    return g;
}

std::vector<core::GameBrowserEntry> ReadBrowserList(MessageReader& r) {
    std::vector<core::GameBrowserEntry> entries;
    while (!MessageSerializer::IsEnd(r)) {
        core::GameBrowserEntry entry;
        // A false result skips one entry and the loop reads on, which relies on the call having
        // consumed the whole entry even when it refuses it.
        if (MessageSerializer::TryReadGameBrowserEntry(r, entry)) {
            entries.push_back(std::move(entry));
        } else {
            engine::Log::Warning("A game in the browser list has a map unknown to this build; skipped");
        }
    }
    return entries;
}

// The buffer goes back to the voice client's pool once the main thread has handed the bytes on, or
// when the queued action is dropped unrun.
struct PooledVoiceData {
    std::unique_ptr<VoiceBuffer> buffer;
    std::size_t length = 0;
    PooledVoiceData() = default;
    // A copy would hand the same buffer back twice, so the struct is shared through a shared_ptr
    // and the last owner returns the buffer.
    PooledVoiceData(const PooledVoiceData&) = delete;
    PooledVoiceData& operator=(const PooledVoiceData&) = delete;
    ~PooledVoiceData() { OrvaneVoiceClient::ReturnBuffer(std::move(buffer)); }
};

void HandleVoice(MessageReader& r) {
    // The holder exists before the packet is read, so if the read throws, its destructor still
    // returns the buffer.
    auto data = std::make_shared<PooledVoiceData>();
    data->buffer = OrvaneVoiceClient::TakeBuffer();
    // Only the length is kept from the result; the action rebuilds the span from the start of the
    // buffer, so the voice bytes have to begin there.
    data->length = VoicePacketWriter::Read(r, *data->buffer).size();
    // Capturing the shared_ptr keeps the closure copyable and the buffer alive until the action is
    // gone. The span points into that buffer, so a receiver that needs the bytes after the call
    // must copy them.
    QueueShared([data] {
        A::Call(A::Targets().onVoiceData, "onVoiceData",
                std::span<const std::uint8_t>(data->buffer->data(), data->length));
    });
}

} // namespace

void ServerResponsesHandler::Init(std::shared_ptr<NetworkActionQueue> queue) {
    std::lock_guard lock(queueMutex);
    // Replacing the queue takes a Reset first; a plain second Init leaves the events going to the
    // old one.
    if (actionQueue) {
        engine::Log::Error("ServerResponsesHandler hasInit twice");
        return;
    }
    actionQueue = std::move(queue);
}

// Drops only the reference held here. An EnqueueAction that has already copied the pointer still
// delivers its action to the old queue.
void ServerResponsesHandler::Reset() {
    std::lock_guard lock(queueMutex);
    actionQueue.reset();
}

void ServerResponsesHandler::EnqueueAction(std::function<void()> action) {
    // The pointer is copied under the lock and used outside it. The copy keeps the queue alive if
    // Reset runs in between, and queueMutex is not held while Enqueue does its own work.
    std::shared_ptr<NetworkActionQueue> queue;
    {
        std::lock_guard lock(queueMutex);
        queue = actionQueue;
    }
    if (!queue) {
        engine::Log::Error("ServerResponsesHandler has no action queue; a server event is lost");
        return;
    }
    queue->Enqueue(std::move(action));
}

void ServerResponsesHandler::HandleDatagram(MessageReader& datagram, transport::SendOption option,
                                            const std::string& serverKey) {
    while (!MessageSerializer::IsEnd(datagram)) {
        // Kept outside the try: once a length is wrong there is no known start for the next
        // message, so the error goes to the caller instead of being skipped.
        MessageReader message = datagram.ReadMessage();
        try {
            // With three messages of which the second has a kick reason of 9, the first and third
            // are still handled. Only InvalidDataError is caught; another exception type ends the
            // whole datagram.
            HandleMessage(message, option, serverKey);
        } catch (const InvalidDataError& e) {
            // The message has its own length, so the ones after it still read correctly.
            engine::Log::Error(
                fmt::format("Malformed server message {0} skipped: {1}", message.Tag(), e.what()));
        }
    }
}

// In the cases that queue, the reads finish before EnqueueAction is called, either as earlier
// statements or as arguments to Queue. A read that throws therefore leaves nothing half done on
// the main thread.
void ServerResponsesHandler::HandleMessage(MessageReader& r, transport::SendOption option,
                                           const std::string& serverKey) {
    const std::uint8_t tag = r.Tag();
    // Checked on the raw byte before the cast. ServerPacketTagCount is itself out of range, hence
    // the >=.
    if (tag >= ServerPacketTagCount) {
        engine::Log::Error(fmt::format("Missing server tag: {0}", tag));
        return;
    }
    switch (static_cast<ServerPacketTag>(tag)) {
    case ServerPacketTag::Error: {
        const auto code = static_cast<core::ServerErrorCode>(r.ReadInt32());
        Queue(code, [](core::ServerErrorCode c) { A::HandleError(c); });
        return;
    }
    case ServerPacketTag::FullyConnected:
        // Stored at once instead of queued, so other threads can see the connection as ready
        // without waiting for the main thread to run its actions.
        NetworkManager::isFullyConnected.store(true);
        engine::Log::Info("fully connected");
        return;
    case ServerPacketTag::GameBrowserData:
        // An empty list is queued as well, so the receiver also learns when there are no games to
        // show.
        Queue(ReadBrowserList(r), [](const std::vector<core::GameBrowserEntry>& entries) {
            A::Call(A::Targets().addToGamesList, "addToGamesList", entries);
        });
        return;
    case ServerPacketTag::GameData:
        HandleGameData(r);
        return;
    case ServerPacketTag::AccountRelatedPacket:
        // Gets the reader itself along with option and serverKey, which no other case uses.
        AccountPacketHandler::HandleAccountRelatedPacket(r, option, serverKey);
        return;
    case ServerPacketTag::JoinedGame:
        Queue(ReadJoinedGame(r), [](const JoinedGameRecord& j) { A::HandleJoinGame(j); });
        return;
    case ServerPacketTag::PlayerJoined: {
        const int id = r.ReadPackedInt32();
        std::string name = MessageSerializer::ReadPlayerName(r);
        // Skins come before the movement state here, while the player entries in ReadJoinedGame
        // have them the other way round. The constructor takes the state first in both places, so
        // the reads and the arguments differ in order on purpose.
        const core::SkinSet skins = MessageSerializer::ReadSkinSet(r);
        const core::MovementState state = MessageSerializer::ReadMovementState(r);
        const core::OptionalPlatformId platform = MessageSerializer::ReadOptionalPlatformId(r);
        // The last argument is the host flag. This message carries none, so a player who joins is
        // entered as not being the host.
        Queue(core::SessionPlayerInfo(id, std::move(name), state, skins, platform, false),
              [](const core::SessionPlayerInfo& info) { A::HandlePlayerJoinedGame(info); });
        return;
    }
    case ServerPacketTag::PlayerLeft: {
        PlayerLeftRecord p;
        p.playerId = r.ReadPackedInt32();
        p.showPopup = r.ReadBoolean();
        // The new host id is an optional tail: its presence is known only from bytes being left.
        // Without it newHostId keeps the record's default.
        if (!MessageSerializer::IsEnd(r)) {
            p.newHostId = r.ReadPackedInt32();
        }
        Queue(p, [](const PlayerLeftRecord& x) { A::HandlePlayerLeftGame(x); });
        return;
    }
    case ServerPacketTag::Kicked: {
        const auto reason = ReadEnum<core::KickReason>(r, 6, "kick reason");
        Queue(reason, [](core::KickReason k) { A::HandleKicked(k); });
        return;
    }
    case ServerPacketTag::PlayerLobbyStatusChange: {
        const int id = r.ReadPackedInt32();
        const auto status = ReadEnum<core::LobbyStatus>(r, 2, "lobby status");
        // Two plain values are captured directly, which saves a record type for this pair.
        ServerResponsesHandler::EnqueueAction([id, status] { A::HandlePlayerLobbyStatusChange(id, status); });
        return;
    }
    case ServerPacketTag::GameStarted:
        // ReadGameStarted runs to its end while the argument is evaluated, so the maze seed is
        // stored before the start action can reach the queue.
        Queue(ReadGameStarted(r), [](const GameStartedRecord& g) { A::HandleGameStart(g); });
        return;
    case ServerPacketTag::VoicePacket:
        HandleVoice(r);
        return;
    case ServerPacketTag::ForcePosition: {
        ForcePositionRecord f;
        f.playerId = r.ReadPackedInt32();
        f.position = MessageSerializer::ReadVector3(r);
        f.reason = r.ReadByte();
        // The height level follows the reason byte on the wire, not the position it belongs with.
        f.heightLevel = ReadHeightLevel(r);
        Queue(f, [](const ForcePositionRecord& x) { A::HandleForcePosition(x); });
        return;
    }
    case ServerPacketTag::ChatMessage: {
        ChatMessageRecord c;
        c.playerId = r.ReadPackedInt32();
        c.text = r.ReadString();
        Queue(std::move(c),
              [](const ChatMessageRecord& x) { A::Call(A::Targets().onChatMessage, "onChatMessage", x); });
        return;
    }
    case ServerPacketTag::ShowNotification: {
        const auto n = static_cast<core::NetworkedNotification>(r.ReadByte());
        Queue(n, [](core::NetworkedNotification x) { A::HandleShowNotification(x); });
        return;
    }
    case ServerPacketTag::GameSettingsChange: {
        GameSettingsRecord g;
        // The flag precedes the settings, in the same order as in ReadJoinedGame.
        g.hasOfficialSettings = r.ReadBoolean();
        g.settings = MessageSerializer::ReadGameSettings(r);
        Queue(g, [](const GameSettingsRecord& x) { A::HandleGameSettingsChange(x); });
        return;
    }
    case ServerPacketTag::ItemAddedAtSlot: {
        ItemAddedRecord i;
        i.slot = r.ReadByte();
        i.stack = MessageSerializer::ReadItemStack(r);
        Queue(i, [](const ItemAddedRecord& x) { A::HandleItemAdded(x); });
        return;
    }
    case ServerPacketTag::OpenLootable:
        Queue(MessageSerializer::ReadItemCollection(r),
              [](const core::ItemCollection& x) { A::Call(A::Targets().openLootable, "openLootable", x); });
        return;
    case ServerPacketTag::PlayerTouchedMetalDetector: {
        MetalDetectorRecord m;
        m.index = r.ReadByte();
        m.detected = r.ReadBoolean();
        Queue(m, [](const MetalDetectorRecord& x) {
            A::Call(A::Targets().onMetalDetectorTouched, "onMetalDetectorTouched", x);
        });
        return;
    }
    case ServerPacketTag::PlayerWantedChange: {
        WantedRecord w;
        w.playerId = r.ReadPackedInt32();
        w.wanted = r.ReadBoolean();
        // The reason is sent only when the player becomes wanted. When the state is cleared there
        // is no byte to read and the record keeps its default reason.
        if (w.wanted) {
            w.reason = ReadEnum<core::WantedReason>(r, 3, "wanted reason");
        }
        Queue(w, [](const WantedRecord& x) { A::ApplyPlayerWanted(x); });
        return;
    }
    case ServerPacketTag::TimeChanged: {
        TimeChangedRecord t;
        t.isDay = r.ReadBoolean();
        t.secondsLeft = r.ReadPackedInt32();
        t.dayNumber = r.ReadByte();
        Queue(t, [](const TimeChangedRecord& x) { A::HandleOnTimeChanged(x); });
        return;
    }
    case ServerPacketTag::InteractableHealthChange: {
        InteractableValueRecord v;
        v.interactableId = r.ReadPackedInt32();
        // The record is shared with the door case below: here value is the health as sent, there
        // it is 0 or 1.
        v.value = r.ReadPackedInt32();
        Queue(v, [](const InteractableValueRecord& x) {
            A::Call(A::Targets().onInteractableHealthChange, "onInteractableHealthChange", x);
        });
        return;
    }
    case ServerPacketTag::AnimationTrigger: {
        AnimationTriggerRecord a;
        a.playerId = r.ReadPackedInt32();
        a.trigger = r.ReadByte();
        Queue(a, [](const AnimationTriggerRecord& x) {
            A::Call(A::Targets().onAnimationTrigger, "onAnimationTrigger", x);
        });
        return;
    }
    case ServerPacketTag::InventoryData: {
        InventoryDataRecord i;
        i.reason = r.ReadByte();
        i.items = MessageSerializer::ReadItemCollection(r);
        Queue(std::move(i), [](const InventoryDataRecord& x) { A::HandleInventoryData(x); });
        return;
    }
    case ServerPacketTag::InteractableDoorStateChange: {
        InteractableValueRecord v;
        v.interactableId = r.ReadPackedInt32();
        // The door state travels as a boolean and is widened to 1 or 0 to fit the integer field of
        // the shared record.
        v.value = r.ReadBoolean() ? 1 : 0;
        Queue(v, [](const InteractableValueRecord& x) {
            A::Call(A::Targets().onInteractableDoorStateChange, "onInteractableDoorStateChange", x);
        });
        return;
    }
    case ServerPacketTag::GameEnd:
        Queue(ReadGameEnd(r), [](const GameEndRecord& x) { A::HandleGameEnd(x); });
        return;
    case ServerPacketTag::PrisonerEscaped: {
        const int id = r.ReadPackedInt32();
        Queue(id, [](int x) { A::Call(A::Targets().onPrisonerEscaped, "onPrisonerEscaped", x); });
        return;
    }
    case ServerPacketTag::DynamicInteractableAdded: {
        DynamicInteractableAddedRecord d;
        d.interactableId = r.ReadPackedInt32();
        d.type = ReadEnum<core::InteractableType>(r, 21, "interactable type");
        d.position = MessageSerializer::ReadVector3(r);
        // The type decides whether one more byte follows: a height level of 0 to 3 for a camera, a
        // raw byte for an escape vehicle. The other types send nothing more and leave argument at
        // its default, so a new type with extra data needs its own branch.
        if (d.type == core::InteractableType::RemoteCamera) {
            d.argument = static_cast<int>(ReadHeightLevel(r));
        } else if (d.type == core::InteractableType::RequestedEscapeVehicle) {
            d.argument = r.ReadByte();
        }
        Queue(d, [](const DynamicInteractableAddedRecord& x) {
            A::Call(A::Targets().onDynamicInteractableAdded, "onDynamicInteractableAdded", x);
        });
        return;
    }
    case ServerPacketTag::DynamicInteractableRemoved: {
        DynamicInteractableRemovedRecord d;
        d.interactableId = r.ReadPackedInt32();
        d.showEffect = r.ReadBoolean();
        Queue(d, [](const DynamicInteractableRemovedRecord& x) {
            A::Call(A::Targets().onDynamicInteractableRemoved, "onDynamicInteractableRemoved", x);
        });
        return;
    }
    case ServerPacketTag::PrisonerSearchResult: {
        SearchResultRecord s;
        s.found = r.ReadBoolean();
        // A search that finds nothing ends after the flag; items and playerId then stay at their
        // defaults, so the receiver has to look at found first.
        if (s.found) {
            s.items = MessageSerializer::ReadItemCollection(r);
            s.playerId = r.ReadPackedInt32();
        }
        Queue(std::move(s), [](const SearchResultRecord& x) { A::HandlePrisonerSearchResult(x); });
        return;
    }
    case ServerPacketTag::TradeRequestSent: {
        // The action depends on nothing in the message, so it is built once, on first use, and
        // copied for each later event. The other static actions in this switch work the same way.
        static const std::function<void()> action = [] { A::HandleTradeRequestSent(); };
        QueueShared(action);
        return;
    }
    case ServerPacketTag::TradeRequestDeclined: {
        static const std::function<void()> action = [] { A::HandleTradeRequestDeclined(); };
        QueueShared(action);
        return;
    }
    case ServerPacketTag::TradeRequest: {
        const int id = r.ReadPackedInt32();
        Queue(id, [](int x) { A::Call(A::Targets().onIncomingTradeRequest, "onIncomingTradeRequest", x); });
        return;
    }
    case ServerPacketTag::TradeStart: {
        TradeStartRecord t;
        t.player1 = r.ReadPackedInt32();
        t.player2 = r.ReadPackedInt32();
        Queue(t, [](const TradeStartRecord& x) { A::Call(A::Targets().onTradeStart, "onTradeStart", x); });
        return;
    }
    case ServerPacketTag::TradeAccepted: {
        static const std::function<void()> action = [] {
            A::Call(A::Targets().onTradeAccepted, "onTradeAccepted");
        };
        QueueShared(action);
        return;
    }
    case ServerPacketTag::TradeItemsChange:
        Queue(MessageSerializer::ReadItemCollection(r), [](const core::ItemCollection& x) {
            A::Call(A::Targets().onTradeItemsChange, "onTradeItemsChange", x);
        });
        return;
    case ServerPacketTag::OpenStorageWindow: {
        OpenStorageRecord o;
        o.storageId = r.ReadPackedInt32();
        // Two collections of the same form follow each other, and nothing but their order tells
        // the visible items from the hidden ones.
        o.items = MessageSerializer::ReadItemCollection(r);
        o.hiddenItems = MessageSerializer::ReadItemCollection(r);
        Queue(std::move(o), [](const OpenStorageRecord& x) {
            A::Call(A::Targets().openStorageWindow, "openStorageWindow", x);
        });
        return;
    }
    case ServerPacketTag::AddBuff: {
        AddBuffRecord b;
        b.buff = r.ReadByte();
        b.amount = r.ReadByte();
        Queue(b, [](const AddBuffRecord& x) { A::Call(A::Targets().onAddBuff, "onAddBuff", x); });
        return;
    }
    case ServerPacketTag::DailyTasks: {
        DailyTasksRecord d;
        d.isDayTasks = r.ReadBoolean();
        // The count is a single byte, so it cannot be negative, but it is still checked against
        // the bytes left. Those include the reward: a count of 5 with exactly 5 bytes left passes
        // here, and the message then fails on a later read.
        const int count = ReadCount(r, r.ReadByte());
        for (int i = 0; i < count; ++i) {
            d.taskIds.push_back(r.ReadPackedInt32());
        }
        d.reward = r.ReadByte();
        Queue(std::move(d),
              [](const DailyTasksRecord& x) { A::Call(A::Targets().onDailyTasks, "onDailyTasks", x); });
        return;
    }
    case ServerPacketTag::UpdateSearchesLeft: {
        const int searches = r.ReadPackedInt32();
        Queue(searches, [](int x) { A::Call(A::Targets().setSearches, "setSearches", x); });
        return;
    }
    case ServerPacketTag::EntranceDoorCodeReveal:
        // The string is moved into the action, so the receiver gets a reference that lasts as long
        // as the queued action does.
        Queue(r.ReadString(), [](const std::string& x) {
            A::Call(A::Targets().onEntranceDoorCodeReveal, "onEntranceDoorCodeReveal", x);
        });
        return;
    case ServerPacketTag::PackageDropped: {
        const int index = r.ReadPackedInt32();
        Queue(index, [](int x) { A::HandlePackageDropped(x); });
        return;
    }
    case ServerPacketTag::UpdateBuyPoints: {
        const int points = r.ReadPackedInt32();
        Queue(points, [](int x) { A::HandleUpdateBuyPoints(x); });
        return;
    }
    case ServerPacketTag::AddStat: {
        const auto stat = ReadEnum<core::StatType>(r, 11, "stat");
        Queue(stat, [](core::StatType x) { A::HandleAddStat(x); });
        return;
    }
    case ServerPacketTag::PlayerGotDrop: {
        PlayerGotDropRecord d;
        d.playerId = r.ReadPackedInt32();
        // Read as unsigned, unlike the player and interactable ids, which use the signed packed
        // form.
        d.prizeDefinitionId = r.ReadPackedUInt32();
        Queue(d, [](const PlayerGotDropRecord& x) {
            A::Call(A::Targets().onPlayerGotDrop, "onPlayerGotDrop", x);
        });
        return;
    }
    case ServerPacketTag::PlayerUsedFlash: {
        const int id = r.ReadPackedInt32();
        Queue(id, [](int x) { A::Call(A::Targets().onPlayerUsedFlash, "onPlayerUsedFlash", x); });
        return;
    }
    case ServerPacketTag::PlayerGotIntoObject: {
        GotIntoObjectRecord g;
        g.playerId = r.ReadPackedInt32();
        g.interactableId = r.ReadPackedInt32();
        g.isDynamic = r.ReadBoolean();
        g.enterableObject = r.ReadByte();
        Queue(g, [](const GotIntoObjectRecord& x) {
            A::Call(A::Targets().onPlayerGotIntoObject, "onPlayerGotIntoObject", x);
        });
        return;
    }
    case ServerPacketTag::PlayerGotOutOfObject: {
        const int id = r.ReadPackedInt32();
        Queue(id, [](int x) { A::Call(A::Targets().onPlayerGotOutOfObject, "onPlayerGotOutOfObject", x); });
        return;
    }
    case ServerPacketTag::InteractableEvent: {
        InteractableEventRecord e;
        e.interactableId = r.ReadPackedInt32();
        e.eventType = ReadEnum<InteractableEventType>(r, 2, "interactable event");
        Queue(e, [](const InteractableEventRecord& x) {
            A::Call(A::Targets().onInteractableEvent, "onInteractableEvent", x);
        });
        return;
    }
    case ServerPacketTag::GuardItemBuyLimitChange: {
        BuyLimitChangeRecord b;
        b.itemId = r.ReadByte();
        // Signed, so one message can lower the limit as well as raise it: the byte 255 arrives as
        // -1.
        b.change = r.ReadSByte();
        Queue(b, [](const BuyLimitChangeRecord& x) {
            A::Call(A::Targets().onBuyLimitChange, "onBuyLimitChange", x);
        });
        return;
    }
    case ServerPacketTag::RadioUsed: {
        // Both values are read and dropped. The reads still matter as a check: a payload shorter
        // than two bytes fails here, before the action is queued.
        r.ReadByte();
        r.ReadSByte();
        static const std::function<void()> action = [] { A::Call(A::Targets().onRadioUsed, "onRadioUsed"); };
        QueueShared(action);
        return;
    }
    }
}

} // namespace server_client
