/*
 * Turns each client request into a tagged message and hands it to the connection manager at once.
 * Requests run through SendRequest, which frames the fields a lambda writes, then SendReliable,
 * which lends a pooled writer, then Send, which looks up the manager set by Init. Movement takes
 * another path: PlayerStateSender compares the current sample with the stored one, fills a stream
 * owned by the network manager and calls Send directly, with no pooled writer. The order of the
 * Write calls in a lambda is the wire layout, so reordering, adding or retyping a field changes
 * what the receiver has to read.
 */
#include "server_client/client_requests_sender.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/items_data_provider.h"
#include "core/local_save_storage.h"
#include "engine/base/log.h"
#include "server_client/message_serializer.h"
#include "server_client/network_manager.h"
#include "server_client/orvane_network_manager.h"

#include <fmt/format.h>

namespace server_client {
namespace {

using transport::MessageWriter;
using transport::SendOption;

// Gives a pooled writer back however its use ends.
struct PooledWriter {
    // The option is fixed when the writer is taken from the pool, so it has to be known before any
    // field is written.
    explicit PooledWriter(SendOption option) : writer(MessageWriter::Get(option)) {}
    // Runs on a normal return and also when the writing or sending throws, so a failed request
    // does not keep its writer.
    ~PooledWriter() { writer->Recycle(); }
    // A copy would give the same writer back twice.
    PooledWriter(const PooledWriter&) = delete;
    PooledWriter& operator=(const PooledWriter&) = delete;
    MessageWriter* writer;
};

// Frames one request: opens the message with its tag, lets `fields` write the body, then closes
// it. `fields` must not end the message itself. If it throws, EndMessage and Send are skipped and
// nothing goes out.
template <class Fields> void SendRequest(ClientPacketTag tag, Fields&& fields) {
    ClientRequestsSender::SendReliable([&](MessageWriter& w) {
        MessageSerializer::StartMessage(w, tag);
        fields(w);
        w.EndMessage();
    });
}

// The body is empty but the message is still opened and closed, so the tag alone is the request.
void SendEmpty(ClientPacketTag tag) {
    SendRequest(tag, [](MessageWriter&) {});
}

// Narrows an enum to the one byte it takes on the wire. Only the low eight bits survive: 3 stays
// 3, but 257 would arrive as 1, so enums sent this way must keep their values within 0 to 255.
std::uint8_t Byte(auto value) {
    return static_cast<std::uint8_t>(value);
}

} // namespace

void ClientRequestsSender::Init(OrvaneNetworkManager* manager) {
    sender_ = engine::Handle<OrvaneNetworkManager>(manager);
}

// Sending happens inside the lifetime of `pooled`, because its destructor recycles the writer on
// return. `write` must therefore not keep the reference it is given.
void ClientRequestsSender::SendReliable(const std::function<void(MessageWriter&)>& write) {
    PooledWriter pooled(SendOption::Reliable);
    write(*pooled.writer);
    Send(*pooled.writer);
}

// Without a manager the message is logged and dropped. It is not queued or retried, and the caller
// gets no result to check.
void ClientRequestsSender::Send(MessageWriter& writer) {
    if (auto* manager = sender_.Get()) {
        manager->SendMessageToServer(writer);
    } else {
        engine::Log::Error("Couldn't sent a message to server! there is no connection manager");
    }
}

// Collects what the server is told about the player on a create or join. It is built anew for each
// request, so a changed name, skin or role counts from the next join on.
core::JoinProfile ClientRequestsSender::BuildJoinProfile(bool isNewPlayer) {
    core::JoinProfile profile;
    profile.playerName = core::GameSessionState::localPlayerName;
    profile.isNewPlayer = isNewPlayer;
    if (auto* skins = core::GameServices<IEquippedSkinsSource>::Get()) {
        profile.skins = skins->GetEquippedSkins();
    }
    // The stored role is a plain number and is range-checked before the cast: 2 is cast to its
    // role, while -1 or 3 becomes Any.
    const int role = core::LocalSaveStorage::LoadPreferredRole();
    profile.preferredRole =
        role >= 0 && role <= 2 ? static_cast<core::PreferredRole>(role) : core::PreferredRole::Any;
    return profile;
}

// Forgets the movement history. With `lastSample` empty the next sample is sent even if the avatar
// has not moved, and a pending position acknowledgement is dropped.
void ClientRequestsSender::ResetGameDataState() {
    PlayerStateSender::lastSample.reset();
    PlayerStateSender::forcePositionAck = false;
}

void ClientRequestsSender::RequestGameBrowserData() {
    SendEmpty(ClientPacketTag::GameBrowserData);
}

void ClientRequestsSender::CreateGame(const std::string& name, bool isPrivate, bool isExploreMode,
                                      std::uint8_t language, core::MapId map) {
    SendRequest(ClientPacketTag::CreateGame, [&](MessageWriter& w) {
        // Here the profile comes before the game's own fields, whereas the joins by id and by code
        // write it last. The two layouts are not interchangeable.
        MessageSerializer::Write(w, BuildJoinProfile(false));
        w.Write(name);
        w.Write(isPrivate);
        w.Write(isExploreMode);
        w.Write(language);
        w.Write(Byte(map));
    });
}

void ClientRequestsSender::JoinGameWithId(std::int32_t gameId) {
    SendRequest(ClientPacketTag::JoinGameWithId, [&](MessageWriter& w) {
        w.Write(gameId);
        MessageSerializer::Write(w, BuildJoinProfile(false));
    });
}

void ClientRequestsSender::JoinGameWithCode(const std::string& code) {
    SendRequest(ClientPacketTag::JoinGameWithCode, [&](MessageWriter& w) {
        w.Write(code);
        MessageSerializer::Write(w, BuildJoinProfile(false));
    });
}

// The one join that passes a new-player flag on from its caller; the others here and CreateGame
// send false.
void ClientRequestsSender::JoinAnyGame(bool isNewPlayer) {
    SendRequest(ClientPacketTag::JoinAnyGame,
                [&](MessageWriter& w) { MessageSerializer::Write(w, BuildJoinProfile(isNewPlayer)); });
}

void ClientRequestsSender::JoinRankedGame() {
    SendRequest(ClientPacketTag::HandleJoinRankedGame,
                [&](MessageWriter& w) { MessageSerializer::Write(w, BuildJoinProfile(false)); });
}

void ClientRequestsSender::FinishedLoading() {
    SendEmpty(ClientPacketTag::FinishedLoading);
}

void ClientRequestsSender::LeaveGame() {
    SendEmpty(ClientPacketTag::LeaveGame);
}

void ClientRequestsSender::StartGame() {
    SendEmpty(ClientPacketTag::StartGame);
}

void ClientRequestsSender::Interact(std::int32_t interactableId, core::InteractableType type,
                                    std::uint8_t slot) {
    SendRequest(ClientPacketTag::Interact, [&](MessageWriter& w) {
        // The id is packed while type and slot are single bytes, so the message length varies with
        // the id.
        w.WritePacked(interactableId);
        w.Write(Byte(type));
        w.Write(slot);
    });
}

void ClientRequestsSender::GameSettingsChange(const std::optional<core::GameSettings>& settings) {
    SendRequest(ClientPacketTag::GameSettingsChange, [&](MessageWriter& w) {
        // The leading flag means "no settings", not "settings follow". An empty optional sends
        // just true; a filled one sends false and then the settings.
        w.Write(!settings.has_value());
        if (settings) {
            MessageSerializer::Write(w, *settings);
        }
    });
}

void ClientRequestsSender::LocalIsAFK() {
    SendEmpty(ClientPacketTag::LocalIsAFK);
}

void ClientRequestsSender::KickPlayer(std::int32_t playerId) {
    // Written with Write and not WritePacked, unlike the player id in
    // PrisonerWitnessedInRestrictedArea. The two encodings must not be swapped on one side only.
    SendRequest(ClientPacketTag::KickPlayer, [&](MessageWriter& w) { w.Write(playerId); });
}

void ClientRequestsSender::PreferedRoleChange(core::PreferredRole role) {
    SendRequest(ClientPacketTag::PreferedRoleChange, [&](MessageWriter& w) { w.Write(Byte(role)); });
}

void ClientRequestsSender::ChatMessage(ChatChannel channel, const std::string& text) {
    SendRequest(ClientPacketTag::ChatMessage, [&](MessageWriter& w) {
        w.Write(Byte(channel));
        w.Write(text);
    });
}

void ClientRequestsSender::LocalInventoryUpdate() {
    SendRequest(ClientPacketTag::LocalInventoryUpdate, [&](MessageWriter& w) {
        // The cast selects the ItemCollection overload, so the local inventory is written in the
        // same form as the items in UpdateTradeItems.
        MessageSerializer::Write(
            w, static_cast<const core::ItemCollection&>(core::GameSessionState::localInventory));
    });
}

void ClientRequestsSender::CloseLootWindow() {
    SendEmpty(ClientPacketTag::CloseLootWindow);
}

void ClientRequestsSender::TakeFromLoot(std::uint8_t lootSlot, std::uint8_t inventorySlot) {
    SendRequest(ClientPacketTag::TakeFromLoot, [&](MessageWriter& w) {
        w.Write(lootSlot);
        w.Write(inventorySlot);
    });
}

void ClientRequestsSender::DeletedInventoryItem(std::uint8_t slot) {
    SendRequest(ClientPacketTag::DeletedInventoryItem, [&](MessageWriter& w) { w.Write(slot); });
}

void ClientRequestsSender::TouchedMetalDetector(std::uint8_t index) {
    SendRequest(ClientPacketTag::TouchedMetalDetector, [&](MessageWriter& w) { w.Write(index); });
}

void ClientRequestsSender::AnimationTrigger(PlayerAnimationTrigger trigger) {
    SendRequest(ClientPacketTag::AnimationTrigger, [&](MessageWriter& w) { w.Write(Byte(trigger)); });
}

void ClientRequestsSender::PrisonerWitnessedInRestrictedArea(std::int32_t playerId) {
    SendRequest(ClientPacketTag::PrisonerWitnessedInRestrictedArea,
                [&](MessageWriter& w) { w.WritePacked(playerId); });
}

void ClientRequestsSender::OutOfGameEndTransition() {
    SendEmpty(ClientPacketTag::OutOfGameEndTransition);
}

void ClientRequestsSender::RequestCrafting(std::uint8_t recipeIndex) {
    SendRequest(ClientPacketTag::RequestCrafting, [&](MessageWriter& w) { w.Write(recipeIndex); });
}

void ClientRequestsSender::TradeRequestResponse(bool accepted) {
    SendRequest(ClientPacketTag::TradeRequestResponse, [&](MessageWriter& w) { w.Write(accepted); });
}

void ClientRequestsSender::CancelTrade() {
    SendEmpty(ClientPacketTag::CancelTrade);
}

// Sends the whole collection it is given, not a difference from the previous offer.
void ClientRequestsSender::UpdateTradeItems(const core::ItemCollection& items) {
    SendRequest(ClientPacketTag::UpdateTradeItems,
                [&](MessageWriter& w) { MessageSerializer::Write(w, items); });
}

void ClientRequestsSender::AcceptTrade() {
    SendEmpty(ClientPacketTag::AcceptTrade);
}

void ClientRequestsSender::StorageOperation(std::int32_t storageId, StorageSection fromSection,
                                            StorageSection toSection, std::uint8_t fromSlot,
                                            std::uint8_t toSlot) {
    SendRequest(ClientPacketTag::StorageOperation, [&](MessageWriter& w) {
        w.WritePacked(storageId);
        // Both sections come first and then both slots, not one section and slot pair after the
        // other.
        w.Write(Byte(fromSection));
        w.Write(Byte(toSection));
        w.Write(fromSlot);
        w.Write(toSlot);
    });
}

void ClientRequestsSender::DropPackage(std::int32_t positionIndex) {
    SendRequest(ClientPacketTag::DropPackage, [&](MessageWriter& w) { w.WritePacked(positionIndex); });
}

// Starts with the same two fields as Interact but carries no slot.
void ClientRequestsSender::TouchedInteractable(std::int32_t interactableId, core::InteractableType type) {
    SendRequest(ClientPacketTag::TouchedInteractable, [&](MessageWriter& w) {
        w.WritePacked(interactableId);
        w.Write(Byte(type));
    });
}

void ClientRequestsSender::EquipmentShopBuy(std::uint8_t itemId) {
    SendRequest(ClientPacketTag::EquipmentShopBuy, [&](MessageWriter& w) { w.Write(itemId); });
}

void ClientRequestsSender::GotDrop(std::uint32_t prizeDefinitionId) {
    SendRequest(ClientPacketTag::GotDrop, [&](MessageWriter& w) { w.WritePacked(prizeDefinitionId); });
}

void ClientRequestsSender::RequestEscapeVehicle(std::uint8_t pickupPlace) {
    SendRequest(ClientPacketTag::RequestEscapeVehicle, [&](MessageWriter& w) { w.Write(pickupPlace); });
}

// Sends one movement sample if there is something new. Without a registered local player it
// returns quietly and leaves `lastSample` alone. Exceptions derived from std::exception, such as a
// missing manager, end here as a log line and do not reach the caller.
void PlayerStateSender::SendGameData() {
    try {
        auto* localPlayer = core::GameServices<ILocalPlayerSampler>::Get();
        if (localPlayer == nullptr) {
            return;
        }
        // Only set when TryBuildGameData returns true, so it must not be used after false.
        MessageWriter* writer = nullptr;
        if (TryBuildGameData(SendOption::None, *localPlayer, writer)) {
            ClientRequestsSender::Send(*writer);
        }
    } catch (const std::exception& e) {
        engine::Log::Error(fmt::format("Can't send game data to server {0}", e.what()));
    }
}

bool PlayerStateSender::TryBuildGameData(SendOption option, ILocalPlayerSampler& localPlayer,
                                         MessageWriter*& writer) {
    const core::MovementState sample = localPlayer.SampleMovement();
    // Compares with the last sample that passed this test, not with the previous call's. Slow
    // drift therefore adds up until it exceeds the tolerance and is sent, instead of being lost in
    // small steps.
    if (lastSample && sample.ApproximatelyEquals(*lastSample)) {
        return false;
    }
    lastSample = sample;
    auto* network = NetworkManager::Instance();
    auto* manager = network != nullptr ? network->orvaneNetworkManager() : nullptr;
    if (manager == nullptr) {
        throw std::runtime_error("there is no connection manager");
    }
    writer = manager->GetStream(option);
    // The stream is reused between calls, so the previous message has to be cleared before a new
    // one is started.
    writer->Clear(option);
    MessageSerializer::StartMessage(*writer, ClientPacketTag::GameData);
    MessageSerializer::Write(*writer, sample);
    // An optional trailing field: true is appended when an acknowledgement is pending, and
    // otherwise nothing is written, not even false. Clearing the flag limits it to one message.
    if (forcePositionAck) {
        writer->Write(true);
        forcePositionAck = false;
    }
    writer->EndMessage();
    return true;
}

void UseItemRequestSender::SendUseItem(std::uint8_t slot) {
    SendRequest(ClientPacketTag::UseItem, [&](MessageWriter& w) {
        w.Write(slot);
        // The slot number has already been written; the local inventory is consulted only to
        // decide whether extra data must follow it.
        const core::ItemSlot stack = core::GameSessionState::localInventory.GetSlot(slot);
        const std::optional<core::UseableType> type =
            stack ? core::ItemsDataProvider::Database().FindUseableType(stack->itemId) : std::nullopt;
        // An empty slot, or an item for which no useable type is found, is treated as Phone. That
        // has no case below, so it is logged, and the request still goes out with the slot alone.
        switch (type.value_or(core::UseableType::Phone)) {
        case core::UseableType::Bomb:
            WriteWallsInBombRange(w);
            break;
        // These types need nothing beyond the slot. A new useable type has to be listed here, or
        // given its own case if it carries data, to avoid the error log.
        case core::UseableType::EnergyProducer:
        case core::UseableType::EntranceCode:
        case core::UseableType::Trap:
        case core::UseableType::RemoteCamera:
        case core::UseableType::Flash:
        case core::UseableType::SoundDetector:
        case core::UseableType::Radio:
            break;
        default:
            engine::Log::Error("Missing useable item type!");
            break;
        }
    });
}

// Appends the wall ids without a count in front, so they run to the end of the message and nothing
// may be written after them. With no query registered, or no wall in range, the bomb request is
// just the slot.
void UseItemRequestSender::WriteWallsInBombRange(MessageWriter& writer) {
    auto* query = core::GameServices<IBombRangeQuery>::Get();
    if (query == nullptr) {
        return;
    }
    for (const std::int32_t id : query->WallsInBombRange()) {
        writer.WritePacked(id);
    }
}

} // namespace server_client
