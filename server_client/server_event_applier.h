#pragma once

#include "server_client/server_events.h"

#include <cstdint>
#include <optional>
#include <string>

namespace server_client {

// What the server said about the account.
struct AccountInfoState {
    static inline std::uint32_t accountId = 0;
    static inline bool facebookLinked = false;
};

// Applies server events on the main thread, one call per queued action, in arrival order. It
// changes the session state, shows popups and notifications, stores the account token, and hands
// what belongs to the match, the windows, the economy and the voice layer to their targets.
class ServerEventApplier {
public:
    static ServerEventTargets& Targets();

    static void HandleError(core::ServerErrorCode code);
    static void HandleJoinGame(const JoinedGameRecord& record);
    static void HandlePlayerJoinedGame(const core::SessionPlayerInfo& info);
    static void HandlePlayerLeftGame(const PlayerLeftRecord& record);
    static void HandleKicked(core::KickReason reason);
    static void HandlePlayerLobbyStatusChange(int playerId, core::LobbyStatus status);
    static void HandleGameStart(const GameStartedRecord& record);
    static void HandleForcePosition(const ForcePositionRecord& record);
    static void HandleShowNotification(core::NetworkedNotification notification);
    static void HandleGameSettingsChange(const GameSettingsRecord& record);
    static void HandleItemAdded(const ItemAddedRecord& record);
    static void ApplyPlayerWanted(const WantedRecord& record);
    static void HandleOnTimeChanged(const TimeChangedRecord& record);
    static void HandleInventoryData(const InventoryDataRecord& record);
    static void HandleGameEnd(const GameEndRecord& record);
    static void HandleTradeRequestSent();
    static void HandleTradeRequestDeclined();
    static void HandlePrisonerSearchResult(const SearchResultRecord& record);
    static void HandleAddStat(core::StatType stat);
    static void HandlePackageDropped(int positionIndex);
    static void HandleUpdateBuyPoints(int points);

    static void HandleAccountToken(const std::string& token, const std::string& issuerKey);
    static void HandleQuillmarshAccountInfo(std::uint32_t accountId, bool facebookLinked);
    static void HandleRankedDataUpdate(const core::RankedData& rankedData);

    // Runs a target when it is set; otherwise notes that its part of the program is absent.
    template <class Target, class... Args>
    static void Call(const Target& target, const char* name, Args&&... args) {
        if (target) {
            target(std::forward<Args>(args)...);
        } else {
            SkippedTarget(name);
        }
    }

private:
    static void SkippedTarget(const char* name);
};

} // namespace server_client
