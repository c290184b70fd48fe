/*
 * Turns game enums into what the player reads, by mapping each value to a translation key and
 * passing it to TranslationManager. The getters return the text, or nullopt when a value has none,
 * while the Show functions send a red popup through GlobalManager. GetNotification stands between
 * the two: it hands back a key and a color and leaves translating and showing to its caller.
 * Nothing is stored here, but some answers depend on GameSessionState at the moment of the call:
 * the local role, the current map and the number of prisoners.
 */
#include "core/localized_messages.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"

namespace core {
namespace {

constexpr engine::Color kRed = engine::Color::red();
constexpr engine::Color kGreen = engine::Color::green();

// Map numbers start at 1, so 0 and 4 are both refused. The number becomes part of the translation
// keys below; a further map needs this bound raised as well as its own drop location and escape
// vehicle terms.
bool IsKnownMap(MapId map) {
    const int number = static_cast<int>(map);
    return number >= 1 && number <= 3;
}

// Takes a key, not finished text, and translates it at the moment of showing, so the popup follows
// the language in use then.
void ShowRedPopupOfKey(const char* key) {
    GlobalManager::ShowPopup(TranslationManager::GetTranslation(key), kRed);
}

} // namespace

// Every role other than Prisoner reads as Guard, with no log, unlike GetWinnerText, which reports
// an unknown role.
std::string LocalizedMessages::GetRoleName(PlayerRole role) {
    return TranslationManager::GetTranslation(role == PlayerRole::Prisoner ? "Role.Prisoner" : "Role.Guard");
}

std::optional<std::string> LocalizedMessages::GetWinnerText(PlayerRole winner) {
    switch (winner) {
    case PlayerRole::Prisoner:
        return TranslationManager::GetTranslation("GameResult.PrisonersWon");
    case PlayerRole::Guard:
        return TranslationManager::GetTranslation("GameResult.GuardsWon");
    }
    engine::Log::Error("Missing role " + ToString(winner));
    return std::nullopt;
}

// `escapedCount` matters only for DaysPassed; the other reasons ignore it.
std::optional<std::string> LocalizedMessages::GetGameEndText(GameEndReason reason, int escapedCount) {
    switch (reason) {
    case GameEndReason::DaysPassed:
        // Zero escapes has its own sentence, without numbers to fill in.
        if (escapedCount == 0) {
            return TranslationManager::GetTranslation("GameResult.DaysPassedNoEscapes");
        }
        // Argument {0} is the number escaped and {1} the number of prisoners, so 2 escapes among 5
        // prisoners pass 2 and 5; translations must keep that order of meaning. The prisoner count
        // is taken now, so the call belongs before the session state is cleared or refilled for
        // another game.
        return SafeStringFormat::Format(TranslationManager::GetTranslation("GameResult.DaysPassed"),
                                        escapedCount,
                                        GameSessionState::CountPlayersWithRole(PlayerRole::Prisoner));
    case GameEndReason::AllEscaped:
        return TranslationManager::GetTranslation("GameResult.AllEscaped");
    case GameEndReason::AllGuardsLeft:
        return TranslationManager::GetTranslation("GameResult.AllGuardsLeft");
    case GameEndReason::AllPrisonersLeft:
        return TranslationManager::GetTranslation("GameResult.AllPrisonersLeft");
    }
    engine::Log::Error("Missing game end reason " + ToString(reason));
    return std::nullopt;
}

std::optional<std::string> LocalizedMessages::GetLeaveReasonText(KickReason reason,
                                                                 const std::optional<DisconnectInfo>& error) {
    // `error` is used only for a lost connection. When it is absent, the format still gets an
    // argument, an empty string, so the placeholder is filled either way.
    switch (reason) {
    case KickReason::LostConnection:
        return SafeStringFormat::Format(
            TranslationManager::GetTranslation("Popup.GameLeaveReason.LostConnection"),
            error ? error->reason : std::string());
    case KickReason::Kicked:
        return TranslationManager::GetTranslation("Popup.GameLeaveReason.Kicked");
    case KickReason::AFK:
        return TranslationManager::GetTranslation("Popup.GameLeaveReason.AFK");
    // A reason without a text is an ordinary result here, so it gives nullopt without the error
    // log the other lookups write.
    default:
        return std::nullopt;
    }
}

// Writes both outputs on every path, so a caller never sees leftovers from an earlier call. `key`
// receives the translation key, not the translated text.
bool LocalizedMessages::GetNotification(NetworkedNotification notification, std::string& key,
                                        engine::Color& color) {
    // Door events are good news for one side only, so their color depends on who is looking. Any
    // local role other than Prisoner gets the guard's colors.
    const bool prisoner = GameSessionState::localRole == PlayerRole::Prisoner;
    switch (notification) {
    case NetworkedNotification::NoItemsFoundOnSearch:
        key = "Popup.Notification.NoItemsFoundOnSearch";
        color = kGreen;
        return true;
    case NetworkedNotification::NoItemsFoundOnStorageSearch:
        key = "Popup.Notification.NoItemsFoundStorage";
        color = kGreen;
        return true;
    case NetworkedNotification::UndergroundDoorOpened:
        key = "Popup.Notification.UndergroundDoorOpened";
        color = prisoner ? kGreen : kRed;
        return true;
    case NetworkedNotification::EntranceDoorOpened:
        key = "Popup.Notification.EntranceDoorOpened";
        color = prisoner ? kGreen : kRed;
        return true;
    case NetworkedNotification::EntraceDoorClosed:
        key = "Popup.Notification.EntranceDoorClosed";
        // The reverse of the two opened cases: a closed entrance is red for a prisoner and green
        // for a guard.
        color = prisoner ? kRed : kGreen;
        return true;
    case NetworkedNotification::InventoryFull:
        key = "Popup.Notification.InventoryFull";
        color = kRed;
        return true;
    case NetworkedNotification::MaxSearches:
        key = "Popup.Notification.MaxSearches";
        color = kRed;
        return true;
    case NetworkedNotification::ReachedBuyLimit:
        key = "Popup.Notification.ReachedBuyLimit";
        color = kRed;
        return true;
    case NetworkedNotification::MissingItemsToBuild:
        key = "Popup.Notification.MissingItemsToBuild";
        color = kRed;
        return true;
    }
    engine::Log::Error("Missing notification " + ToString(notification));
    // An unknown value returns false with an empty key and red, so the caller should test the
    // result before translating the key.
    key.clear();
    color = kRed;
    return false;
}

// Chooses the key first and shows it in one place at the end. The key names do not always match
// the enum names (NotAllowedIntoRoom uses NotAllowedInRoom, FailToRequestTrade uses
// FailedToRequestTrade), so they cannot be built from ToString.
void LocalizedMessages::ShowServerErrorPopup(ServerErrorCode code) {
    const char* key = nullptr;
    switch (code) {
    case ServerErrorCode::GameNotFound:
        key = "Popup.ErrorsFromServer.GameNotFound";
        break;
    case ServerErrorCode::GameFull:
        key = "Popup.ErrorsFromServer.GameFull";
        break;
    case ServerErrorCode::GameStarted:
        key = "Popup.ErrorsFromServer.GameStarted";
        break;
    case ServerErrorCode::NoJoinableGameWasFound:
        key = "Popup.ErrorsFromServer.NoJoinableGameWasFound";
        break;
    case ServerErrorCode::NotAllowedIntoRoom:
        key = "Popup.ErrorsFromServer.NotAllowedInRoom";
        break;
    case ServerErrorCode::AuthFailed:
        key = "Popup.ErrorsFromServer.AuthFailed";
        break;
    case ServerErrorCode::NotAllPlayersReadyToStartGame:
        key = "Popup.ErrorsFromServer.NotReadyToStartGame";
        break;
    case ServerErrorCode::LootableAlreadyOpen:
        key = "Popup.ErrorsFromServer.LootableAlreadyOpen";
        break;
    case ServerErrorCode::FailToRequestTrade:
        key = "Popup.ErrorsFromServer.FailedToRequestTrade";
        break;
    // Has no text for the player: the key stays null, and the code is only logged, just like a
    // value outside the enum.
    case ServerErrorCode::AlreadyInGame:
        break;
    }
    if (key == nullptr) {
        engine::Log::Error("Error: " + ToString(code));
        return;
    }
    ShowRedPopupOfKey(key);
}

// Each case returns the void call, which leaves the function, so the log at the end is reached
// only when no case matched.
void LocalizedMessages::ShowWantedPopup(WantedReason reason) {
    switch (reason) {
    case WantedReason::CarryingIllegalItem:
        return ShowRedPopupOfKey("Popup.Wanted.CarryIllegal");
    case WantedReason::WitnessedInRestrictedArea:
        return ShowRedPopupOfKey("Popup.Wanted.WitnessedInRestricted");
    case WantedReason::IllegalActivity:
        return ShowRedPopupOfKey("Popup.Wanted.IllegalActivity");
    case WantedReason::IllegalItemsFoundInStorage:
        return ShowRedPopupOfKey("Popup.Wanted.IllegalItemsInStorage");
    }
    engine::Log::Error("Missing message " + ToString(reason));
}

// Only these four types have a failure text. Any other type is logged and shows nothing, so a new
// interactable that can fail needs a case here and a term.
void LocalizedMessages::ShowInteractionFailPopup(InteractableType type) {
    switch (type) {
    case InteractableType::Vent:
        return ShowRedPopupOfKey("Popup.InteractionFail.Vent");
    case InteractableType::DoorToEscape:
        return ShowRedPopupOfKey("Popup.InteractionFail.DoorToEscape");
    case InteractableType::Fence:
        return ShowRedPopupOfKey("Popup.InteractionFail.Fence");
    case InteractableType::GoldenDoor:
        return ShowRedPopupOfKey("Popup.InteractionFail.GoldenDoor");
    default:
        engine::Log::Error("Missing message " + ToString(type));
    }
}

std::optional<std::string> LocalizedMessages::GetTaskTitle(TaskType type) {
    switch (type) {
    case TaskType::DeleteFiles:
        // The term is named after the computer, not after DeleteFiles, so a search for the enum
        // name will not find it in the translations.
        return TranslationManager::GetTranslation("Task.Computer.Title");
    case TaskType::Wires:
        return TranslationManager::GetTranslation("Task.Wires.Title");
    case TaskType::Soccer:
        return TranslationManager::GetTranslation("Task.Soccer.Title");
    case TaskType::Plants:
        return TranslationManager::GetTranslation("Task.Plants.Title");
    }
    engine::Log::Error("Missing task " + ToString(type));
    return std::nullopt;
}

std::optional<std::string> LocalizedMessages::GetStatTermKey(StatType stat) {
    // Relies on UnlockedGoldenDoor being the last value of the enum. A stat added after it is
    // logged and refused until this comparison names the new last one.
    if (static_cast<int>(stat) > static_cast<int>(StatType::UnlockedGoldenDoor)) {
        engine::Log::Error("missing stat - " + ToString(stat));
        return std::nullopt;
    }
    // The text from ToString is part of the key, so changing what it returns for a stat also
    // breaks the lookup of that stat's translation.
    return "Statistics.Term." + ToString(stat);
}

std::optional<std::string> LocalizedMessages::GetStatName(StatType stat) {
    auto key = GetStatTermKey(stat);
    // GetStatTermKey has already logged the failure, so nothing is logged twice.
    if (!key) {
        return std::nullopt;
    }
    return TranslationManager::GetTranslation(*key);
}

// The result is ordered by location index: element i is the place that GetPackageDropMessage means
// by `locationIndex` i.
std::optional<std::vector<std::string>> LocalizedMessages::GetPackageDropLocations(MapId map) {
    if (!IsKnownMap(map)) {
        engine::Log::Error("Missing package drop locations of map " + ToString(map));
        return std::nullopt;
    }
    std::vector<std::string> places;
    for (int i = 0; i < PackageDropLocationsPerMap; ++i) {
        // Maps count from 1 but places from 0, so the first place of map 2 has the key
        // "PackageDrop.Locations.Map2.0".
        places.push_back(TranslationManager::GetTranslation(
            SafeStringFormat::Format("PackageDrop.Locations.Map{0}.{1}", static_cast<int>(map), i)));
    }
    return places;
}

std::optional<std::string> LocalizedMessages::GetPackageDropMessage(int locationIndex) {
    // This check is what keeps the unchecked [] below in range, since a successful lookup returns
    // exactly PackageDropLocationsPerMap places. It also rules out negative values before the cast
    // to size_t, which would turn -1 into a huge index.
    if (locationIndex < 0 || locationIndex >= PackageDropLocationsPerMap) {
        engine::Log::Error("Missing package drop location " + std::to_string(locationIndex));
        return std::nullopt;
    }
    // The map comes from the session, not from the caller, so the message is right only while that
    // state describes the game in which the package dropped. An unknown map is logged by the call
    // itself.
    const auto places = GetPackageDropLocations(GameSessionState::map);
    if (!places) {
        return std::nullopt;
    }
    return SafeStringFormat::Format(TranslationManager::GetTranslation("Popup.PackageDropMessage"),
                                    (*places)[static_cast<std::size_t>(locationIndex)]);
}

std::optional<std::string> LocalizedMessages::GetEscapeVehicleText(MapId map) {
    if (!IsKnownMap(map)) {
        engine::Log::Error("Missing escape vehicle of map " + ToString(map));
        return std::nullopt;
    }
    // The number is appended directly, so map 3 gives "Popup.EscapeVehicle.Map3".
    return TranslationManager::GetTranslation("Popup.EscapeVehicle.Map" +
                                              std::to_string(static_cast<int>(map)));
}

} // namespace core
