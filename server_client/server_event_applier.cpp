/*
 * Carries out each parsed server event in much the same pattern: update GameSessionState, give
 * feedback by popup, sound or statistic, then pass the record on through a callback in Targets().
 * State is mostly written before the callback runs, so code behind the callback that reads the
 * session finds the new values. An empty callback only costs its own part of the event; the state
 * change and the feedback still happen. Ranked data arrives by two routes, its own update and the
 * game end, and both go through HandleRankedDataUpdate.
 */
#include "server_client/server_event_applier.h"

#include "core/audio_manager.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/local_save_storage.h"
#include "core/localized_messages.h"
#include "core/match_panel_services.h"
#include "core/safe_string_format.h"
#include "core/special_events.h"
#include "core/stats_manager.h"
#include "core/translation_manager.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "server_client/client_requests_sender.h"
#include "server_client/handshake.h"
#include "server_client/server_responses_handler.h"

namespace server_client {
namespace {

using core::GameSessionState;

// The components are fractions of 255: 0.92156863 is 235/255 and 0.015686275 is 4/255.
constexpr engine::Color kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
constexpr engine::Color kRed = engine::Color::red();
constexpr engine::Color kGreen = engine::Color::green();

void Popup(const std::string& key, engine::Color color) {
    core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation(key), color);
}

// The key is translated first and the name is put into the result, so the translated text decides
// where the name stands.
void PopupWithName(const std::string& key, const std::string& name, engine::Color color) {
    core::GlobalManager::ShowPopup(
        core::SafeStringFormat::Format(core::TranslationManager::GetTranslation(key), {name}), color);
}

// Without an effects manager the sound is dropped, not queued, so handlers can call this whether
// or not audio exists.
void Sound(core::SoundEffect effect, core::AudioLayer layer = core::AudioLayer::UI) {
    if (auto* effects = core::AudioEffectsManager::Instance()) {
        effects->PlaySound(effect, layer);
    }
}

// Adds exactly one per call. With no stats manager the count is lost, not kept for later.
void Stat(core::StatType stat) {
    if (auto* stats = core::StatsManager::Instance()) {
        stats->AddToStat(stat, 1);
    }
}

// Splits the handlers below between the session's own fields, such as lobbyStatus and
// localInSolitary, and the record of another player.
bool IsLocal(int playerId) {
    return playerId == GameSessionState::localPlayerId.load();
}

} // namespace

// The static is built on the first call, so callers need no set-up order. It is returned by
// reference, which is how other code sets and clears its entries.
ServerEventTargets& ServerEventApplier::Targets() {
    static ServerEventTargets targets;
    return targets;
}

void ServerEventApplier::SkippedTarget(const char* name) {
    engine::Log::Verbose(std::string("No target for the server event ") + name);
}

void ServerEventApplier::HandleError(core::ServerErrorCode code) {
    core::LocalizedMessages::ShowServerErrorPopup(code);
}

// The session is filled before the global manager hears of the join and before the lobby loads, so
// both find the players and settings in place. A join during a game is refused, since Init would
// run over the session in progress.
void ServerEventApplier::HandleJoinGame(const JoinedGameRecord& r) {
    if (GameSessionState::IsInGame()) {
        engine::Log::Error("requested to join game but already in game");
        return;
    }
    GameSessionState::Init(r.playerId, r.inviteCode, r.maxPlayers, r.isPrivate, r.isRanked, r.map,
                           r.hasOfficialSettings, r.gameSettings, r.lobbyStatus, r.players, r.skins);
    if (auto* global = core::GlobalManager::Instance()) {
        global->OnJoinedGame();
    }
    Call(Targets().loadLobby, "loadLobby");
}

// The player is recorded before the loading check. Returning first would lose anyone who joins
// during loading, because the loading step spawns from the recorded players.
void ServerEventApplier::HandlePlayerJoinedGame(const core::SessionPlayerInfo& info) {
    GameSessionState::AddPlayer(info);
    if (!ServerResponsesHandler::gameManagerLoaded.load()) {
        return; // the loading step spawns every known player
    }
    Sound(core::SoundEffect::PlayerJoin);
    Call(Targets().onPlayerJoined, "onPlayerJoined", info);
    PopupWithName("Popup.GameEvent.PlayerJoin", info.name, kYellow);
}

void ServerEventApplier::HandlePlayerLeftGame(const PlayerLeftRecord& r) {
    // Looked up before the removal because the popup needs the name. The removal runs for an
    // unknown id too, but then neither popup nor callback follows.
    auto player = GameSessionState::FindPlayer(r.playerId);
    GameSessionState::RemovePlayer(r.playerId);
    if (!player) {
        return;
    }
    if (r.showPopup) {
        PopupWithName("Popup.GameEvent.PlayerLeft", player->name, kYellow);
    }
    Call(Targets().onPlayerLeft, "onPlayerLeft", r);
}

void ServerEventApplier::HandleKicked(core::KickReason reason) {
    if (auto* global = core::GlobalManager::Instance()) {
        global->OnGameLeave(reason, std::nullopt, true);
    }
}

void ServerEventApplier::HandlePlayerLobbyStatusChange(int playerId, core::LobbyStatus status) {
    if (IsLocal(playerId)) {
        // Compares with the old status, so it must come before the assignment below. A change from
        // NotCreator to another status before the match shows the popup; a repeat of the same
        // status, or a change once the match has started, is silent.
        if (status != core::LobbyStatus::NotCreator &&
            GameSessionState::lobbyStatus == core::LobbyStatus::NotCreator &&
            !GameSessionState::matchStarted) {
            Popup("Popup.GameEvent.ControlsPassedToYou", kGreen);
        }
        GameSessionState::lobbyStatus = status;
    }
    Call(Targets().onLobbyStatusChange, "onLobbyStatusChange", playerId, status);
}

void ServerEventApplier::HandleGameStart(const GameStartedRecord& r) {
    // Each player takes one of three routes: the local one starts the match, others go to the
    // callback, and without a callback the role is written straight to the session's player. Call
    // is not used because an empty target has this fallback; an id the session does not know is
    // then skipped.
    for (const auto& info : r.players) {
        if (IsLocal(info.playerId)) {
            GameSessionState::StartMatch(info);
        } else if (Targets().onRemotePlayerStartData) {
            Targets().onRemotePlayerStartData(info);
        } else if (auto player = GameSessionState::GetPlayer(info.playerId)) {
            // Without a match to place the avatars the record still takes its role.
            player->SetRoleInfo(info);
        }
    }
    if (!r.concreteInteractableIds.empty()) {
        Call(Targets().makeWallsBreakable, "makeWallsBreakable", r.concreteInteractableIds);
    }
    // Set before onGameStart so that the callback can already read the mode from the session.
    GameSessionState::SetExploreMode(r.isExploreMode);
    Call(Targets().onGameStart, "onGameStart", r);
}

void ServerEventApplier::HandleForcePosition(const ForcePositionRecord& r) {
    const bool local = IsLocal(r.playerId);
    // Null for the local player, and also when the session does not know the id, which is why the
    // branches below test it instead of using a plain else.
    auto other = local ? nullptr : GameSessionState::GetPlayer(r.playerId);
    // The reason is an unchecked byte. A value such as 4 reaches the default case and is logged,
    // yet the position is still passed on below, because only the feedback depends on the reason.
    switch (static_cast<ForcePositionReason>(r.reason)) {
    case ForcePositionReason::NoReason:
        break;
    case ForcePositionReason::OutOfSolitary:
        if (local) {
            GameSessionState::localInSolitary = false;
        } else if (other) {
            other->inSolitary = false;
        }
        break;
    case ForcePositionReason::ToSolitary:
        if (local) {
            Popup("Popup.Arrest.YouAreArrested", kRed);
            GameSessionState::localInSolitary = true;
            Sound(core::SoundEffect::SentToSolitary);
            core::GuidePopupTriggers::Show(core::GuidePopupType::PrisonerSolitary);
        } else if (other) {
            other->inSolitary = true;
            // The colour depends on who is watching: red for a prisoner, green for any other role.
            PopupWithName("Popup.Arrest.PlayerArrested", other->name,
                          GameSessionState::localRole == core::PlayerRole::Prisoner ? kRed : kGreen);
            if (GameSessionState::localRole == core::PlayerRole::Guard) {
                core::GuidePopupTriggers::Show(core::GuidePopupType::GuardArrest);
            }
        }
        break;
    case ForcePositionReason::Trapped:
        // Outside the branches, so the sound plays for any player's trap, even when the id is
        // unknown and no popup follows.
        Sound(core::SoundEffect::TrapTrigger);
        if (local) {
            Popup("Popup.Trap.YouSteppedOnTrap", kRed);
        } else if (other) {
            PopupWithName("Popup.Trap.PlayerSteppedOnTrap", other->name, kRed);
        }
        break;
    default:
        engine::Log::Error("Missing force position reason");
        break;
    }
    // Only a forced move of the local player raises the acknowledgement flag, and not after that
    // player has escaped. It is raised before onForcePosition receives the new position; moves of
    // other players leave it alone.
    if (local && !GameSessionState::HasLocalPrisonerEscaped()) {
        PlayerStateSender::forcePositionAck = true;
        core::GuidePopupTriggers::ShowAreaGuide(r.heightLevel);
    }
    Call(Targets().onForcePosition, "onForcePosition", r);
}

void ServerEventApplier::HandleShowNotification(core::NetworkedNotification notification) {
    if (auto* global = core::GlobalManager::Instance()) {
        global->ShowNetworkedNotification(notification);
    }
}

void ServerEventApplier::HandleGameSettingsChange(const GameSettingsRecord& r) {
    GameSessionState::gameSettings = r.settings;
    GameSessionState::hasOfficialSettings = r.hasOfficialSettings;
    Call(Targets().onGameSettingsChange, "onGameSettingsChange", r);
}

void ServerEventApplier::HandleItemAdded(const ItemAddedRecord& r) {
    // A slot the inventory lacks changes nothing (SetSlot logs it), so it ends no trade either.
    const bool changes = GameSessionState::localInventory.IsValidSlot(r.slot);
    // Passes false because an added item is not the outcome of a trade. For a slot outside the
    // inventory, SetSlot and onItemAdded still run, but the trade call and the special event are
    // both left out.
    if (changes) {
        Call(Targets().onTradeInventoryUpdate, "onTradeInventoryUpdate", false);
    }
    GameSessionState::localInventory.SetSlot(r.stack, r.slot);
    Call(Targets().onItemAdded, "onItemAdded", r);
    if (changes) {
        core::SpecialEventsHandler::HandleSpeicalEvents(core::SpecialEventType::InventoryChangeFromServer);
    }
}

// Another player's flag is stored in their session record. For the local player nothing is stored
// here: becoming wanted gives the feedback, and the end of it is silent, so onPlayerWanted is what
// carries the value onward in both cases.
void ServerEventApplier::ApplyPlayerWanted(const WantedRecord& r) {
    if (!IsLocal(r.playerId)) {
        if (auto player = GameSessionState::GetPlayer(r.playerId)) {
            player->isWanted = r.wanted;
        }
    } else if (r.wanted) {
        core::LocalizedMessages::ShowWantedPopup(r.reason);
        if (r.reason == core::WantedReason::IllegalItemsFoundInStorage) {
            if (auto* windows = core::UIWindowsManager::Instance()) {
                windows->CloseWindowIfOpen(core::WindowType::Storage);
            }
        }
        Sound(core::SoundEffect::BecomingWanted);
        core::GuidePopupTriggers::Show(core::GuidePopupType::PrisonerWanted);
    }
    Call(Targets().onPlayerWanted, "onPlayerWanted", r);
}

// An escaped local prisoner gains package drops with each message that announces day; night adds
// nothing. The grant is added to what is left: with 1 drop unused and a daily amount of 2, the
// total becomes 3. The drop service is told after the sum, so it can read the new total.
void ServerEventApplier::HandleOnTimeChanged(const TimeChangedRecord& r) {
    GameSessionState::isDay = r.isDay;
    if (r.isDay && GameSessionState::HasLocalPrisonerEscaped()) {
        GameSessionState::packageDropsLeft += core::GlobalManager::gameConstants.PackageDropsAmountPerDay;
        if (auto* drops = core::GameServices<core::IPackageDropService>::Get()) {
            drops->OnDropsLeftChanged();
        }
    }
    Call(Targets().onTimeChanged, "onTimeChanged", r);
}

// Replaces the whole inventory, where HandleItemAdded sets a single slot. An unknown reason still
// replaces the items and cancels crafting; it only goes without popup and sound.
void ServerEventApplier::HandleInventoryData(const InventoryDataRecord& r) {
    const auto reason = static_cast<InventoryUpdateReason>(r.reason);
    // The trade hears first: an update that is the trade's own outcome closes its window without the
    // cancel that the inventory-change event below would send.
    Call(Targets().onTradeInventoryUpdate, "onTradeInventoryUpdate",
         reason == InventoryUpdateReason::TradeCompleted || reason == InventoryUpdateReason::TradeCanceled ||
             reason == InventoryUpdateReason::NoSpaceToCompleteTrade);
    core::SpecialEventsHandler::HandleSpeicalEvents(core::SpecialEventType::InventoryChangeFromServer);
    GameSessionState::localInventory.ReplaceFrom(r.items);
    // A craft must never complete on an inventory that changed under it; its own result ends nothing.
    if (reason != InventoryUpdateReason::Craft) {
        if (auto* crafting = core::GameServices<core::ICraftingService>::Get()) {
            crafting->CancelCrafting();
        }
    }
    switch (reason) {
    case InventoryUpdateReason::Craft:
        Sound(core::SoundEffect::CraftingFinished);
        // Counted when the server's result arrives, so a craft cancelled before that adds nothing.
        Stat(core::StatType::ItemCrafts);
        break;
    case InventoryUpdateReason::NoSpecialReason:
        break;
    case InventoryUpdateReason::TradeCompleted:
        Popup("Popup.Trade.Completed", kGreen);
        Sound(core::SoundEffect::TradeCompleted);
        break;
    case InventoryUpdateReason::TradeCanceled:
        Popup("Popup.Trade.Canceled", kRed);
        Sound(core::SoundEffect::TradeCanceled);
        break;
    case InventoryUpdateReason::NoSpaceToCompleteTrade:
        Popup("Popup.Trade.NoSpaceInInventory", kRed);
        Sound(core::SoundEffect::TradeCanceled);
        break;
    default:
        engine::Log::Error("Missing inventory update reason");
        break;
    }
    Call(Targets().onInventoryData, "onInventoryData", r);
}

// The two optionals are filled together or not at all. Both stay empty when the message has no
// ranked data, and also when it has some but none for the local player, which is logged as an
// error. The end of the game is reported in every case.
void ServerEventApplier::HandleGameEnd(const GameEndRecord& r) {
    std::optional<core::RankedData> newRanked;
    std::optional<core::RankedData> oldRanked;
    if (r.rankedData) {
        const auto found = r.rankedData->find(GameSessionState::localPlayerId.load());
        if (found != r.rankedData->end()) {
            // The old value has to be copied before HandleRankedDataUpdate overwrites it; in the
            // other order both optionals would hold the new data and show no change.
            oldRanked = GameSessionState::localRankedData;
            HandleRankedDataUpdate(found->second);
            newRanked = found->second;
        } else {
            engine::Log::Error("Couldn't get ranked data at the end of the game");
        }
    }
    Call(Targets().onGameEnd, "onGameEnd", r, newRanked, oldRanked);
}

void ServerEventApplier::HandleTradeRequestSent() {
    Popup("Popup.TradeRequest.Sent", kGreen);
}

void ServerEventApplier::HandleTradeRequestDeclined() {
    Sound(core::SoundEffect::TradeDeclined);
    Popup("Popup.TradeRequest.Declined", kRed);
}

// Each result adds one to Searches and one to either SuccessfulSearches or FailedSearches, so the
// last two add up to the first. Five searches with two finds give 5, 2 and 3.
void ServerEventApplier::HandlePrisonerSearchResult(const SearchResultRecord& r) {
    Stat(core::StatType::Searches);
    if (r.found) {
        Stat(core::StatType::SuccessfulSearches);
        Sound(core::SoundEffect::SearchFound, core::AudioLayer::Effects);
        core::GuidePopupTriggers::Show(core::GuidePopupType::GuardSuccessfulSearch);
    } else {
        Stat(core::StatType::FailedSearches);
        // Only a failed search is charged; a successful one leaves the number of searches as it
        // was.
        Call(Targets().addSearches, "addSearches", -1);
        Sound(core::SoundEffect::SearchNotFound, core::AudioLayer::Effects);
        core::GuidePopupTriggers::Show(core::GuidePopupType::GuardFirstSearch);
    }
    Call(Targets().onSearchResult, "onSearchResult", r);
}

void ServerEventApplier::HandleAddStat(core::StatType stat) {
    Stat(stat);
}

void ServerEventApplier::HandlePackageDropped(int positionIndex) {
    // An index without a message gives an empty result, and then no popup is shown.
    if (const auto text = core::LocalizedMessages::GetPackageDropMessage(positionIndex)) {
        core::GlobalManager::ShowPopup(*text, kGreen);
    }
}

// The value is the new total, not a difference: 30 followed by 20 leaves 20.
void ServerEventApplier::HandleUpdateBuyPoints(int points) {
    GameSessionState::buyPoints = points;
    Call(Targets().onBuyPointsChanged, "onBuyPointsChanged");
}

// Neither log line contains the token or the key; keep it so when changing the messages.
void ServerEventApplier::HandleAccountToken(const std::string& token, const std::string& issuerKey) {
    if (core::LocalSaveStorage::SaveAccountToken(token, issuerKey)) {
        engine::Log::Info("account token stored");
    } else {
        // The next run will not have it and signs in as a new user; say so rather than "stored".
        engine::Log::Warning("account token kept for this run only: the preferences store cannot be written");
    }
}

// The callback takes no arguments, so its receiver has to read AccountInfoState. Both fields are
// therefore set first, or it would see one new value beside an old one.
void ServerEventApplier::HandleQuillmarshAccountInfo(std::uint32_t accountId, bool facebookLinked) {
    AccountInfoState::accountId = accountId;
    AccountInfoState::facebookLinked = facebookLinked;
    Call(Targets().onAccountInfoChanged, "onAccountInfoChanged");
}

// Also called from HandleGameEnd, so at the end of a ranked game onRankedDataChanged runs before
// onGameEnd.
void ServerEventApplier::HandleRankedDataUpdate(const core::RankedData& rankedData) {
    GameSessionState::localRankedData = rankedData;
    Call(Targets().onRankedDataChanged, "onRankedDataChanged");
}

} // namespace server_client
