#pragma once

#include "core/game_enums.h"
#include "core/kick_reason.h"
#include "engine/base/math.h"

#include <optional>
#include <string>
#include <vector>

namespace core {

// Every enumeration-to-text table of the program. Values come from the server, so each table is
// checked: a value outside it logs "Missing ..." with the value and gives none (or shows nothing).
// Texts are translated at the call, in the current language.
class LocalizedMessages {
public:
    static std::string GetRoleName(PlayerRole role);
    static std::optional<std::string> GetWinnerText(PlayerRole winner);
    static std::optional<std::string> GetGameEndText(GameEndReason reason, int escapedCount);
    // A lost connection without a known reason still gets its text, with an empty reason.
    static std::optional<std::string> GetLeaveReasonText(KickReason reason,
                                                         const std::optional<DisconnectInfo>& error);
    // The key and colour of a notification; colours of door notices depend on the local role.
    static bool GetNotification(NetworkedNotification notification, std::string& key, engine::Color& color);

    static void ShowServerErrorPopup(ServerErrorCode code);
    static void ShowWantedPopup(WantedReason reason);
    static void ShowInteractionFailPopup(InteractableType type);

    static std::optional<std::string> GetTaskTitle(TaskType type);
    static std::optional<std::string> GetStatTermKey(StatType stat);
    static std::optional<std::string> GetStatName(StatType stat);

    // The three drop places of a map; none for a map outside the table.
    static std::optional<std::vector<std::string>> GetPackageDropLocations(MapId map);
    // The drop notice for place `locationIndex` (0..2) of the current game's map.
    static std::optional<std::string> GetPackageDropMessage(int locationIndex);
    static std::optional<std::string> GetEscapeVehicleText(MapId map);

    static constexpr int PackageDropLocationsPerMap = 3;
};

} // namespace core
