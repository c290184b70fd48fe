/*
 * Runs a match scene on the client, from the end of loading through lobby, match and results to
 * leaving. Awake claims the single instance and hands the server event applier callbacks, which
 * lead back into the handlers here. A handler typically updates the session state first and then
 * tells the HUD, lobby UI, map, cameras and remote-player registry, skipping whichever of the
 * singletons it looks up is absent. Input blocks are counted, so each transition that adds one
 * needs its own release. The remaining methods forward input and UI requests to windows, inventory
 * bar, chat and voice.
 */
#include "match/game_manager.h"

#include "core/audio_manager.h"
#include "core/chat_service.h"
#include "core/drops_service.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/input_manager.h"
#include "core/items_data_provider.h"
#include "core/match_panel_services.h"
#include "core/safe_string_format.h"
#include "core/settings_manager.h"
#include "core/special_events.h"
#include "core/stats_manager.h"
#include "core/translation_manager.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/log.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/cameras.h"
#include "match/doors.h"
#include "match/game_ui_manager.h"
#include "match/interactable_logic.h"
#include "match/load_manager.h"
#include "match/lobby_ui_manager.h"
#include "match/local_player_logic.h"
#include "match/map_references.h"
#include "match/match_transitions.h"
#include "match/maze_spawner.h"
#include "match/player_animation.h"
#include "match/player_area_detector.h"
#include "match/player_references.h"
#include "match/player_visuals.h"
#include "match/remote_cameras.h"
#include "match/remote_players_registry.h"
#include "match/role_visibility.h"
#include "match/stamina_and_buffs.h"
#include "match/status_displays.h"
#include "match/storage_boxes.h"
#include "server_client/client_requests_sender.h"
#include "server_client/network_manager.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_responses_handler.h"
#include "server_client/voice_chat_manager.h"
#include "server_client/voice_traffic.h"

#include <fmt/format.h>

namespace match {
namespace {

// Held as a handle rather than a raw pointer; Awake fills it for the first manager and OnDestroy
// empties it only if it still refers to the manager being destroyed.
engine::Handle<GameManager> instance;

constexpr engine::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Without a network manager the label stays but the number is left out, so the text reads "ping: "
// instead of showing a false value.
std::string PingText() {
    auto* network = server_client::NetworkManager::Instance();
    if (network == nullptr) {
        return "ping: ";
    }
    return fmt::format("ping: {}", network->GetPing());
}

// Takes a translation key, not finished text. The message goes out unformatted, so a text with
// placeholders has to be built by the caller, as OnTimeOfDayTransitionEnd does.
void ShowPopup(const std::string& key, engine::Color color) {
    if (auto* global = core::GlobalManager::Instance()) {
        global->ShowPopupMessage(core::TranslationManager::GetTranslation(key), color);
    }
}

// The applier has recorded solitary and shown its popups; here the avatars move.
void ApplyForcePosition(const server_client::ForcePositionRecord& record) {
    const bool local = record.playerId == core::GameSessionState::localPlayerId.load();
    const auto reason = static_cast<server_client::ForcePositionReason>(record.reason);
    if (reason == server_client::ForcePositionReason::Trapped && local) {
        if (auto* logic = LocalPlayerLogic::Instance()) {
            // Only the trapped player's own client freezes its movement; for anyone else a Trapped
            // record just sets the position below.
            logic->FreezePosition(core::GlobalManager::gameConstants.TrapPositionFreezeSeconds);
        }
    }
    if (!local && (reason == server_client::ForcePositionReason::ToSolitary ||
                   reason == server_client::ForcePositionReason::OutOfSolitary)) {
        // Entering or leaving solitary changes how others may interact with that player, so the
        // interactability is worked out again for this one player rather than for all.
        RemotePlayersRegistry::RefreshInteractability(record.playerId);
    }
    if (reason == server_client::ForcePositionReason::ToSolitary && local) {
        if (auto* hud = ActiveGameUIManager::Instance(); hud && hud->solitaryUI) {
            if (auto* countdown = hud->solitaryUI->GetComponent<SolitaryUI>()) {
                // The countdown starts from the full configured time in solitary; the record
                // itself is not asked for a remaining time.
                countdown->OnSolitary(core::GameSessionState::gameSettings.TimeInSolitary);
            }
        }
    }
    const engine::Vector3 at{record.position.x, record.position.y, record.position.z};
    if (local) {
        if (PlayerReferences* avatar = PlayerReferences::LocalPlayer();
            avatar && !core::GameSessionState::HasLocalPrisonerEscaped()) {
            avatar->ForcePosition(at, record.heightLevel);
        }
        return;
    }
    auto other = core::GameSessionState::FindPlayer(record.playerId);
    // A player with no session record is still passed on to the registry; only a record marked as
    // escaped stops the move.
    if (!other || !other->escaped) {
        RemotePlayersRegistry::ForcePlayerPosition(record.playerId, at, record.heightLevel);
    }
}

} // namespace

GameManager* GameManager::Instance() {
    return instance.Get();
}

bool GameManager::IsInGameScene() {
    return Instance() != nullptr;
}

// Keeps this scene's own count next to the input manager's, so that OnDestroy knows how many
// blocks are still open. Blocks stack: if the match ends during a day transition the count is 2,
// and the end of the transition brings it down to 1, leaving input blocked. The count changes even
// when there is no input manager.
void GameManager::AddInputBlock(bool add) {
    inputBlocks_ += add ? 1 : -1;
    if (auto* input = core::InputManager::Instance()) {
        input->AddAllowInputRegister(add);
    }
}

void GameManager::Awake() {
    // This first block covers loading; OnFinishedLoading releases it.
    AddInputBlock(true);
    server_client::ServerResponsesHandler::gameManagerLoaded.store(false);
    if (instance) {
        engine::Log::Error("There are 2 Instances of game manager");
        return;
    }
    instance = engine::Handle<GameManager>(this);
    // Marks this object as the one that owns the shared state. OnDestroy checks it, so a rejected
    // duplicate does not clear the registry and services of the real manager.
    isInstance_ = true;
    RemotePlayersRegistry::Init(playerTemplate);
    engine::Handle<GameManager> self(this);
    // Both service registrations get this check along with the raw pointer; it turns false once
    // the handle no longer resolves to the manager.
    const auto alive = [self] { return static_cast<bool>(self); };
    viewRegistration_ = std::make_unique<core::ScopedGameService<core::IMatchViewService>>(this, alive);
    inputRegistration_ = std::make_unique<core::ScopedGameService<core::IMatchInputService>>(this, alive);
    RegisterTargets();
}

// Fills the applier's shared callback table. The table outlives this scene, so callbacks that need
// the manager capture a handle and test it before use; a raw pointer would dangle after the scene
// is gone. The next manager's Awake overwrites the same entries.
void GameManager::RegisterTargets() {
    engine::Handle<GameManager> self(this);
    auto& targets = server_client::ServerEventApplier::Targets();
    targets.onPlayerJoined = [self](const core::SessionPlayerInfo& player) {
        if (self) {
            self->OnPlayerJoined(player);
        }
    };
    targets.onPlayerLeft = [self](const server_client::PlayerLeftRecord& record) {
        if (self) {
            self->OnPlayerLeft(record);
        }
    };
    targets.onLobbyStatusChange = [self](int playerId, core::LobbyStatus status) {
        if (self) {
            self->OnLobbyStatusChange(playerId, status);
        }
    };
    targets.onGameStart = [self](const server_client::GameStartedRecord& record) {
        if (self) {
            self->OnGameStart(record.players);
        }
    };
    targets.onGameSettingsChange = [self](const server_client::GameSettingsRecord& record) {
        if (self) {
            self->OnGameSettingsChange(record.settings, record.hasOfficialSettings);
        }
    };
    // The applier has recorded the new time of day; the morning of day 1 comes without a transition.
    targets.onTimeChanged = [self](const server_client::TimeChangedRecord& record) {
        if (!self) {
            return;
        }
        // Day 1's morning skips only the transition; doors, areas, sun and HUD are still updated
        // below. The night of day 1 (isDay false) and the morning of day 2 (dayNumber 2) both play
        // it.
        if (!(record.isDay && record.dayNumber == 1)) {
            self->DoTimeOfDayTransition(record.isDay, record.dayNumber);
        }
        self->OnTimeOfDayChanged();
        if (auto* hud = ActiveGameUIManager::Instance()) {
            hud->OnTimeChanged(record.secondsLeft, record.isDay, record.dayNumber);
        }
    };
    targets.onGameEnd = [self](const server_client::GameEndRecord& record,
                               std::optional<core::RankedData> newRanked,
                               std::optional<core::RankedData> oldRanked) {
        if (self) {
            self->OnGameEnd(record.reason, record.escapedPrisoners, newRanked, oldRanked);
        }
    };
    targets.onPrisonerEscaped = [self](int playerId) {
        if (self) {
            self->OnEscaped(playerId);
        }
    };
    targets.setSearches = [self](int searches) {
        if (self) {
            self->SetSearches(searches);
        }
    };
    targets.addSearches = [self](int delta) {
        if (self) {
            self->AddSearches(delta);
        }
    };
    // This callback and several below capture no handle, because they reach their targets through
    // static lookups and need nothing from the manager.
    targets.onRemotePlayerStartData = [](const core::PlayerRoleInfo& info) {
        RemotePlayersRegistry::SetupPlayerStartData(info);
    };
    targets.onForcePosition = [](const server_client::ForcePositionRecord& record) {
        ApplyForcePosition(record);
    };
    targets.onPlayerWanted = [](const server_client::WantedRecord& record) {
        if (record.playerId != core::GameSessionState::localPlayerId.load()) {
            // The wanted mark takes two routes: the registry handles other players, while the
            // local avatar, which the registry does not hold, has its visuals set directly.
            RemotePlayersRegistry::SetPlayerWanted(record.playerId, record.wanted);
        } else if (PlayerReferences* local = PlayerReferences::LocalPlayer(); local && local->playerVisuals) {
            local->playerVisuals->SetWantedVisuals(record.wanted);
        }
    };
    targets.onAnimationTrigger = [](const server_client::AnimationTriggerRecord& record) {
        RemotePlayer* player = RemotePlayersRegistry::GetPlayer(record.playerId, true);
        if (player && player->references && player->references->playerVisuals) {
            player->references->playerVisuals->TriggerAnimationSound(record.trigger);
        }
    };
    targets.onInventoryData = [self](const server_client::InventoryDataRecord&) {
        if (self) {
            self->OnInventroyChange();
        }
    };
    targets.onAddBuff = [](const server_client::AddBuffRecord& record) {
        // Energy is the one buff handled here; any other value is logged and dropped without
        // touching the buffs manager.
        if (record.buff != static_cast<std::uint8_t>(server_client::PlayerBuff::Energy)) {
            engine::Log::Error("Missing buff");
            return;
        }
        if (auto* buffs = PlayerBuffsManager::Instance()) {
            buffs->AddEnergy(record.amount);
        }
    };
}

// Remote avatars are moved here frame by frame towards the positions received for them, so their
// motion does not depend on when network samples arrive.
void GameManager::Update() {
    RemotePlayersRegistry::InterpolateRemotePlayers(remotePlayerPositionInterpolationSpeed,
                                                    remotePlayerRotationInterpolationSpeed);
    if (pingText) {
        pingText->text = PingText();
    }
}

void GameManager::OnDestroy() {
    // A duplicate that Awake turned away owns nothing that is torn down below.
    if (!isInstance_) {
        return;
    }
    server_client::ServerResponsesHandler::gameManagerLoaded.store(false);
    if (auto* ambience = core::AudioAmbienceManager::Instance()) {
        ambience->SetInGameState(false);
    }
    // The input blocks of this scene go with it.
    if (auto* input = core::InputManager::Instance();
        input && input->gameObject()->scene() != gameObject()->scene()) {
        for (; inputBlocks_ > 0; --inputBlocks_) {
            input->AddAllowInputRegister(false);
        }
    }
    // The services are withdrawn before the registry is cleared and the instance is dropped, so
    // nobody is handed this manager while it is being taken apart.
    viewRegistration_.reset();
    inputRegistration_.reset();
    // The avatars go with the scene; the records stay with the session.
    RemotePlayersRegistry::Clear();
    if (instance.Get() == this) {
        instance.Reset();
    }
}

// Turns a loaded scene into a running lobby. The order matters: the local avatar has to exist
// before the cameras are told the game is loaded, and the lobby UI is set up before the other
// players are added to it.
void GameManager::OnFinishedLoading() {
    engine::Log::Info("finished loading");
    // The held item's bob counts its time from here, not from the start of the load.
    FirstPersonMovementItemAnimator::MarkLevelLoaded();
    server_client::ClientRequestsSender::FinishedLoading();
    if (auto* comms = server_client::OrvaneCommsNetwork::Instance()) {
        comms->OnJoinedGame();
    }
    SpawnMyPlayer();
    if (auto* cameras = CameraManager::Instance()) {
        cameras->OnGameLoaded();
    }
    OnLobby();
    if (auto* settings = core::SettingsManager::Instance()) {
        settings->OnGameLoaded();
    }
    server_client::ServerResponsesHandler::gameManagerLoaded.store(true);
    // Players already in the session before this scene was ready go through the same path as later
    // arrivals, so each gets an avatar and refreshes the lobby list.
    for (const auto& player : core::GameSessionState::GetOtherPlayers()) {
        OnPlayerJoined(*player);
    }
    // Releases the block taken in Awake. It comes after the avatar, cameras and lobby are in
    // place, so the player cannot act in a half-built scene.
    AddInputBlock(false);
    if (auto* ambience = core::AudioAmbienceManager::Instance()) {
        ambience->SetInGameState(true);
    }
    // Drop points stay hidden until the local player escapes; OnEscaped shows them.
    SetActiveDropPointsVisuals(false);
    const auto map = static_cast<std::size_t>(core::GameSessionState::map);
    // Map numbers start at 1 and the skybox list at 0, so map 1 takes entry 0 and map 3 takes
    // entry 2. A map of 0 or one beyond the list leaves the current skybox in place.
    if (map >= 1 && map <= mapsSkybox.size()) {
        if (auto* render = engine::RenderSettings::state()) {
            render->skybox = mapsSkybox[map - 1];
        }
    }
    if (auto* view = PrespectiveManager::Instance()) {
        view->OnFinishedLoading();
    }
}

// Builds the local avatar from the same template the registry was given for remote players; the
// first argument of Init marks it as the local one. A template without PlayerReferences is logged,
// and the cameras are then left without a target.
void GameManager::SpawnMyPlayer() {
    engine::GameObject* avatar =
        engine::Instantiate(playerTemplate, engine::Vector3::zero(), engine::Quaternion::identity());
    auto* references = avatar ? avatar->GetComponent<PlayerReferences>() : nullptr;
    if (!references) {
        engine::Log::Error("The avatar template has no player references");
        return;
    }
    // The cameras follow the avatar from its set-up on, which snaps the follow camera to it.
    if (auto* cameras = CameraManager::Instance()) {
        cameras->localPlayer = engine::Handle<engine::GameObject>(avatar);
        if (references->playerVisuals) {
            cameras->localPlayerVisuals =
                engine::Handle<engine::GameObject>(references->playerVisuals->gameObject());
        }
    }
    references->Init(true, core::GameSessionState::localPlayerId.load(), "YOU",
                     core::GameSessionState::localSkins);
}

// Puts the scene into its lobby state, the reverse of the switches OnGameStart makes: HUD off,
// lobby and its UI on, camera shake on.
void GameManager::OnLobby() {
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->SetUIVisibility(false);
    }
    if (auto* lobby = LobbyReferences::Instance()) {
        lobby->SetLobbyVisibility(true);
    }
    if (auto* lobbyUI = LobbyUIManager::Instance()) {
        lobbyUI->OnLobby(core::GameSessionState::inviteCode, core::GameSessionState::lobbyStatus);
        // Makes the player list draw itself once for a lobby without other players; each player
        // added afterwards fires the event again.
        lobbyUI->playersChanged.Invoke();
    }
    SetCameraShake(true);
    core::GuidePopupTriggers::Show(core::GuidePopupType::GeneralLobby);
}

void GameManager::SetCameraShake(bool on) {
    if (CameraManager* cameras = CameraManager::Instance(); cameras && cameras->playerCameraLogic) {
        cameras->playerCameraLogic->shake = on;
    }
}

// Without a perspective manager the answer is false, so callers treat the view as not first
// person.
bool GameManager::IsFirstPersonView() const {
    const PrespectiveManager* view = PrespectiveManager::Instance();
    return view && view->useFirstPerson;
}

void GameManager::RotateCamera(float x, float y) {
    if (auto* firstPerson = FPPCameraLogic::Instance()) {
        firstPerson->Rotate(x, y);
    }
}

// Only the id of the argument is used; the record itself is fetched from the session. If the
// session has no such player the join is logged and no avatar is made, but the lobby list is
// refreshed all the same.
void GameManager::OnPlayerJoined(const core::SessionPlayerInfo& player) {
    // The registry shares the session's own record, whose sample the receive thread keeps writing.
    if (auto info = core::GameSessionState::FindPlayer(player.playerId)) {
        RemotePlayersRegistry::AddPlayer(info);
    } else {
        engine::Log::Error(fmt::format("Couldn't get this player, {0}", player.playerId));
    }
    OnLobbyPlayersChanged();
}

void GameManager::OnPlayerLeft(const server_client::PlayerLeftRecord& record) {
    // Listeners are told before the registry drops the player, so they can still look up the
    // avatar and its references.
    playerLeft.Invoke(record.playerId);
    RemotePlayersRegistry::RemovePlayer(record.playerId);
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->OnPlayerLeft();
    }
    // A new host other than the local player is named here; the local player hears it by its status.
    if (record.newHostId && *record.newHostId != core::GameSessionState::localPlayerId.load()) {
        if (auto host = core::GameSessionState::FindPlayer(*record.newHostId)) {
            host->isHost = true;
        }
    }
    OnLobbyPlayersChanged();
}

void GameManager::OnLobbyPlayersChanged() {
    if (auto* lobbyUI = LobbyUIManager::Instance()) {
        lobbyUI->HandlePlayerCountUI();
        lobbyUI->playersChanged.Invoke();
    }
}

void GameManager::OnLobbyStatusChange(int playerId, core::LobbyStatus status) {
    // The applier keeps the local status; another player's host mark is kept on its record here
    // until the remote-player registry keeps it.
    if (playerId != core::GameSessionState::localPlayerId.load()) {
        if (auto player = core::GameSessionState::FindPlayer(playerId)) {
            // Every status other than NotCreator counts as being the host.
            player->isHost = status != core::LobbyStatus::NotCreator;
        }
    }
    if (auto* lobbyUI = LobbyUIManager::Instance()) {
        // The creator controls follow the local player's status alone; another player's change
        // only redraws the player list.
        if (playerId == core::GameSessionState::localPlayerId.load()) {
            lobbyUI->HandleGameCreatorUI(status);
        }
        lobbyUI->playersChanged.Invoke();
    }
}

void GameManager::OnGameSettingsChange(const core::GameSettings& settings, bool official) {
    // The session is updated before the event fires, so listeners that read the settings from it
    // see the new values.
    core::GameSessionState::gameSettings = settings;
    core::GameSessionState::hasOfficialSettings = official;
    if (auto* lobbyUI = LobbyUIManager::Instance()) {
        lobbyUI->settingsChanged.Invoke();
    }
}

// Switches the scene from lobby to match. The map is set up while the role reveal plays, and input
// stays blocked until the reveal calls back.
void GameManager::OnGameStart(const std::vector<core::PlayerRoleInfo>& roles) {
    // The local role comes from the session, not from the list of roles, so it has to be recorded
    // there before this runs. The list is only passed on to the reveal.
    const core::PlayerRole localRole = core::GameSessionState::localRole;
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->OnGameStart(localRole);
    }
    if (auto* lobbyUI = LobbyUIManager::Instance()) {
        lobbyUI->SetUIVisibility(false);
    }
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->SetUIVisibility(true);
    }
    if (auto* buttons = GameUIManager::Instance()) {
        buttons->OnGameStart();
    }
    MapReferences* map = MapReferences::Instance();
    if (map) {
        map->SetMapVisibility(true);
    }
    if (auto* lobby = LobbyReferences::Instance()) {
        lobby->SetLobbyVisibility(false);
    }
    SetCameraShake(false);
    core::SpecialEventsHandler::HandleSpeicalEvents(core::SpecialEventType::Transition);
    // Added before the reveal starts, because without a reveal the callback runs at once and
    // releases it; the count then goes 0, 1, 0.
    AddInputBlock(true);
    engine::Handle<GameManager> self(this);
    const auto finished = [self] {
        if (self) {
            self->OnGameStartTransitionFinished();
        }
    };
    if (roleRevealTransition) {
        roleRevealTransition->gameObject()->SetActive(true);
        roleRevealTransition->StartRoutine(
            roleRevealTransition->RevealRole(core::GameSessionState::localRole, roles, finished));
    } else {
        // Without a reveal object the end of the transition is run directly; otherwise the input
        // block would never be released.
        finished();
    }
    if (PlayerReferences* local = PlayerReferences::LocalPlayer(); local && local->playerVisuals) {
        local->playerVisuals->SetupVisuals(localRole, true);
    }
    RemotePlayersRegistry::RefreshAllInteractability();
    if (auto* windows = core::UIWindowsManager::Instance()) {
        windows->OnGameStart();
    }
    if (auto* stamina = RunStaminaLogic::Instance()) {
        stamina->OnGameStart();
    }
    if (auto* spawner = MazeSpawner::Instance()) {
        spawner->GenerateMaze();
    }
    // The map is looked up once and may be null, so each step that uses it checks it; roles,
    // storage boxes and interactables are then skipped while the rest of the start goes on.
    if (map) {
        for (auto& shown : map->visibilityForRoles) {
            if (shown) {
                shown->Init(localRole);
            }
        }
    }
    // Objects tied to the time of day are brought in line with the current state here, without
    // waiting for the next time change.
    HandleTimeOfDayVisibility();
    if (map) {
        SetupStorageBoxes(*map);
    }
    if (map) {
        using Kind = core::InteractableType;
        const bool explore = core::GameSessionState::IsExploreMode();
        for (auto& object : map->interactables) {
            // Entries may be empty or lack the interactable logic; those are passed over and stay
            // as they are.
            auto* logic = object ? object->GetComponent<InteractableLogic>() : nullptr;
            if (!logic) {
                continue;
            }
            logic->UpdateInteractionLayer();
            const Kind kind = logic->interactableType;
            // Explore mode takes away the objects of these five kinds by switching them off. Other
            // kinds stay, and outside explore mode nothing is hidden here.
            if (explore && (kind == Kind::Digable || kind == Kind::KeypadDoor || kind == Kind::DoorToEscape ||
                            kind == Kind::Fence || kind == Kind::GoldenDoor)) {
                object->SetActive(false);
            }
        }
    }
}

void GameManager::OnGameStartTransitionFinished() {
    AddInputBlock(false);
    core::GuidePopupTriggers::ShowMapStartGuideDelayed();
}

// Blocks input for the length of the transition; OnTimeOfDayTransitionEnd releases it. As at the
// game start, a missing transition object runs the end step immediately so that the block does not
// stay.
void GameManager::DoTimeOfDayTransition(bool isDay, std::uint8_t day) {
    core::SpecialEventsHandler::HandleSpeicalEvents(core::SpecialEventType::Transition);
    AddInputBlock(true);
    engine::Handle<GameManager> self(this);
    const auto finished = [self] {
        if (self) {
            self->OnTimeOfDayTransitionEnd();
        }
    };
    if (timeOfDayTransition) {
        timeOfDayTransition->Begin(isDay, day, finished);
    } else {
        finished();
    }
}

// Applies the time of day already held in the session, so isDay must be up to date before the
// call. It runs as soon as the change arrives, while the transition may still be playing.
void GameManager::OnTimeOfDayChanged() {
    const bool day = core::GameSessionState::isDay;
    // The cells stand open by day and shut at night.
    if (MapReferences* map = MapReferences::Instance()) {
        for (auto& cell : map->cellDoors) {
            if (auto* door = cell ? cell->GetComponent<DoorLogic>() : nullptr) {
                door->ForceDoorState(day);
            }
        }
    }
    UpdateSunVisibility(core::GameSessionState::localHeightLevel);
    if (MapReferences* map = MapReferences::Instance()) {
        if (map->dayAllowedAreas) {
            // Exactly one of the two area sets is active at a time. They are switched before the
            // players' areas are calculated again below, so that the calculation works with the
            // new set.
            map->dayAllowedAreas->SetActive(day);
        }
        if (map->nightAllowedAreas) {
            map->nightAllowedAreas->SetActive(!day);
        }
    }
    // The avatar of an escaped local player is switched off and has no area to work out.
    if (!core::GameSessionState::HasLocalPrisonerEscaped()) {
        if (auto* local = LocalPlayerLogic::Instance()) {
            local->CalculateArea();
        }
    }
    for (RemotePlayer* player : RemotePlayersRegistry::Players()) {
        if (player->info && !player->info->escaped && player->references &&
            player->references->nonLocalPlayer) {
            player->references->nonLocalPlayer->CalculateArea();
        }
    }
    HandleTimeOfDayVisibility();
}

void GameManager::HandleTimeOfDayVisibility() {
    MapReferences* map = MapReferences::Instance();
    if (!map) {
        return;
    }
    for (auto& shown : map->visibilityForTimeOfDay) {
        if (shown) {
            shown->OnTimeOfDayChange();
        }
    }
}

// Releases the transition's input block and, for guards at night only, reports how many prisoners
// are where they belong. The count is taken when the transition ends, not when night falls.
void GameManager::OnTimeOfDayTransitionEnd() {
    AddInputBlock(false);
    if (core::GameSessionState::localRole == core::PlayerRole::Guard && !core::GameSessionState::isDay) {
        int total = 0;
        int inPlace = 0;
        for (RemotePlayer* player : RemotePlayersRegistry::Players()) {
            const auto& info = player->info;
            // Escaped prisoners leave both numbers, so the total covers only those still in the
            // prison.
            if (!info || info->role != core::PlayerRole::Prisoner || info->escaped) {
                continue;
            }
            ++total;
            const PlayerAreaDetector* area =
                player->references ? player->references->playerAreaDetector.Get() : nullptr;
            // A prisoner is in place when in solitary or when the area detector reports no
            // restricted area; without a detector, and not in solitary, the prisoner counts as out
            // of place. With four prisoners, one in solitary, two in allowed areas and one in a
            // restricted area, the popup gets 3 and 4 and is red. With none left it gets 0 and 0
            // and is green.
            inPlace += info->inSolitary || (area && !area->InRestrictedArea()) ? 1 : 0;
        }
        if (auto* global = core::GlobalManager::Instance()) {
            // A translation with a broken format still shows: the safe formatter never throws.
            global->ShowPopupMessage(
                core::SafeStringFormat::Format(
                    core::TranslationManager::GetTranslation("Popup.Notification.General.PrisonersInCells"),
                    {inPlace, total}),
                inPlace == total ? kGreen : kRed);
        }
    }
    core::GuidePopupTriggers::ShowNightGuideDelayed();
}

// Takes the level as an argument instead of reading the local one, so it can light the scene for a
// level other than the one the player stands on.
void GameManager::UpdateSunVisibility(core::HeightLevel level) {
    MapReferences* map = MapReferences::Instance();
    if (!map) {
        return;
    }
    const bool outside = level == core::HeightLevel::GroundLevel || level == core::HeightLevel::Roof;
    if (map->sun) {
        // Indoors the sun is off whatever the hour. Outside it follows the day, except on Map3,
        // where it stays on at night too.
        map->sun->SetActive(outside && (core::GameSessionState::isDay || map->map == core::MapId::Map3));
    }
    // Underground and vents have their own light. A level in neither pair, neither outside nor one
    // of these two, turns both lights off.
    if (map->lightForNotGroundLevel) {
        map->lightForNotGroundLevel->SetActive(level == core::HeightLevel::Underground ||
                                               level == core::HeightLevel::Vents);
    }
}

void GameManager::OnHeightLevelChange(core::HeightLevel level) {
    if (level == core::GameSessionState::localHeightLevel) {
        return;
    }
    // Recorded before the camera check, so the player's real level is known even while its effects
    // are held back.
    core::GameSessionState::localHeightLevel = level;
    // A watched remote camera keeps its own level's effects; closing its window applies this one.
    if (RemoteCameraWatched()) {
        return;
    }
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->UpdateHeightLevelEffects(level);
    }
    UpdateSunVisibility(level);
}

// The event goes out for any escape. Another player's is then left to the registry; the rest is
// for the local player, whose avatar is hidden and whose view moves to the escaped camera.
void GameManager::OnEscaped(int playerId) {
    playerEscaped.Invoke(playerId);
    if (playerId != core::GameSessionState::localPlayerId.load()) {
        RemotePlayersRegistry::OnOtherPlayerEscaped(playerId);
        return;
    }
    core::GameSessionState::localEscaped = true;
    // Added to what is left instead of replacing it, and done before the drop service is told, so
    // that it reads the new amount.
    core::GameSessionState::packageDropsLeft += core::GlobalManager::gameConstants.PackageDropsAmountStart;
    if (auto* drops = core::GameServices<core::IPackageDropService>::Get()) {
        drops->OnDropsLeftChanged();
    }
    if (PlayerReferences* local = PlayerReferences::LocalPlayer()) {
        local->gameObject()->SetActive(false);
    }
    if (auto* cameras = CameraManager::Instance()) {
        cameras->SetCameraType(CameraMode::EscapedPlayer);
    }
    // An escape from a tunnel or vent would otherwise keep the underground light and effects in
    // the escaped view. If the level is already GroundLevel the call does nothing.
    OnHeightLevelChange(core::HeightLevel::GroundLevel);
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->OnEscaped();
    }
    // Only prisoners have a box of their own to hide; the index comes from the session and is
    // looked up through Entry, whose result may be null.
    if (MapReferences* map = MapReferences::Instance();
        map && core::GameSessionState::localRole == core::PlayerRole::Prisoner) {
        if (auto* own = MapReferences::Entry(map->storageBoxes, core::GameSessionState::localStorageBoxIndex,
                                             "storageBoxes")) {
            own->SetActive(false);
        }
    }
    if (auto* windows = core::UIWindowsManager::Instance()) {
        windows->CloseAllWindows();
    }
    SetActiveDropPointsVisuals(true);
    ShowPopup("Popup.Notification.General.YouEscaped", kGreen);
    core::GuidePopupTriggers::Show(core::GuidePopupType::PrisonerEscaped);
}

// Shows the results and prepares the two ways out as callbacks, which run later, when the results
// screen calls them. The input block added here is not released in this method; blocks still open
// are dealt with when the scene is destroyed.
void GameManager::OnGameEnd(core::GameEndReason reason, std::uint8_t escapedPrisoners,
                            std::optional<core::RankedData> /*newRanked*/,
                            std::optional<core::RankedData> oldRanked) {
    // Before the match state is reset: whether a drop is due depends on the explore mode.
    if (auto* drops = core::GameServices<core::IDropsService>::Get()) {
        drops->OnGameEnd(reason);
    }
    core::SpecialEventsHandler::HandleSpeicalEvents(core::SpecialEventType::Transition);
    AddInputBlock(true);
    // Copied now because the callbacks run after ResetMatchState, so their path does not depend on
    // what the session holds by then.
    const bool ranked = core::GameSessionState::isRanked.load();
    engine::Handle<GameManager> self(this);
    auto toLobby = [self, ranked] {
        if (ranked) {
            if (self) {
                // Silent, so no leave request goes to the server; the callback loads the menu and
                // joins the ranked queue itself. This step needs a living manager, but loading and
                // queueing go on without one.
                self->LeaveGame(core::KickReason::GameFinished, true);
            }
            // The menu first: should the queue answer with an error, the player waits there and not
            // in a finished, input-blocked match.
            if (auto* loader = LoadManager::Instance()) {
                loader->LoadMainMenu(std::nullopt);
            }
            server_client::ClientRequestsSender::JoinRankedGame();
            return;
        }
        server_client::ClientRequestsSender::OutOfGameEndTransition();
        if (auto* loader = LoadManager::Instance()) {
            loader->LoadLobby();
        } else {
            engine::Log::Error("No load manager to reload the lobby");
        }
    };
    auto toMainMenu = [self] {
        if (self) {
            // Not silent: choosing the main menu also sends the server a leave request.
            self->LeaveGame(core::KickReason::GameFinished, false);
        }
    };
    if (gameEndResultsUI) {
        gameEndResultsUI->ShowGameResults(reason, ranked, escapedPrisoners, core::GameSessionState::localRole,
                                          oldRanked, toLobby, toMainMenu);
    }
    // Comes last because the results screen above is still given the local role from the session.
    core::GameSessionState::ResetMatchState();
}

// The loaded flag is cleared first, before the server is asked and the global manager is told, so
// the scene no longer counts as ready while the player is leaving.
void GameManager::LeaveGame(core::KickReason reason, bool silent) {
    {
        std::lock_guard guard(lock_);
        server_client::ServerResponsesHandler::gameManagerLoaded.store(false);
    }
    if (!silent) {
        engine::Log::Info("requesting");
        server_client::ClientRequestsSender::LeaveGame();
    }
    if (auto* global = core::GlobalManager::Instance()) {
        global->OnGameLeave(reason, std::nullopt, !silent);
    }
}

// Takes a change, while SetSearches takes the full value; both end in RefreshSearches so that the
// HUD and the other players follow the new count.
void GameManager::AddSearches(int delta) {
    core::GameSessionState::AddGuardSearches(delta);
    RefreshSearches();
}

void GameManager::SetSearches(int value) {
    core::GameSessionState::guardSearchesLeft = value;
    RefreshSearches();
}

void GameManager::RefreshSearches() {
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->UpdateSearchesLeft();
    }
    // Whether a guard may search someone can depend on the searches left, so every remote player
    // is refreshed along with the HUD number.
    RemotePlayersRegistry::RefreshAllInteractability();
}

// Plays the sound and uses the item without checking that the slot holds it; TryUseItem makes
// those checks. A phone only opens its window here and sends no use request, while other items are
// left to the server by slot.
void GameManager::UseItem(std::uint8_t slot, std::uint8_t itemId) {
    core::UseItemSounds::PlayForItem(itemId);
    if (core::ItemsDataProvider::GetUseableType(itemId) == core::UseableType::Phone) {
        if (auto* windows = core::UIWindowsManager::Instance()) {
            windows->OpenWindow(core::WindowType::Phone);
        }
        return;
    }
    server_client::UseItemRequestSender::SendUseItem(slot);
}

void GameManager::SelectInventorySlot(int slot) {
    // Checked as an int before the narrowing cast below, since -1 would turn into slot 255 and 256
    // into slot 0.
    if (slot < 0 || slot >= static_cast<int>(core::PlayerInventory::InventorySlots)) {
        return;
    }
    if (auto* bar = core::GameServices<core::IInventoryBarService>::Get()) {
        bar->SelectSlot(static_cast<std::uint8_t>(slot));
    }
}

void GameManager::OnInventroyChange() {
    if (auto* bar = core::GameServices<core::IInventoryBarService>::Get()) {
        bar->UpdateUI();
    }
    if (auto* windows = core::UIWindowsManager::Instance()) {
        // The crafting window depends on what the player carries, so it is asked to update too;
        // the lookup may return null.
        if (core::UIWindow* crafting = windows->GetWindow(core::WindowType::Crafting)) {
            crafting->UpdateWindowIfNeeded();
        }
    }
}

// The guarded way to use a slot: an invalid or empty slot, an unknown item and an item without the
// Useable property all end quietly, with no sound and no request.
void GameManager::TryUseItem(std::uint8_t slot) {
    const core::ItemSlot stack = core::GameSessionState::localInventory.GetSlot(slot);
    if (!stack || stack->IsEmpty()) {
        return;
    }
    const core::ItemDefinition* item = core::ItemsDataProvider::FindItem(stack->itemId);
    if (item && item->HasProperty(core::ItemProperty::Useable)) {
        UseItem(slot, stack->itemId);
    }
}

void GameManager::SetActiveGeneralActionButtons(bool active) {
    if (auto* buttons = GameUIManager::Instance()) {
        buttons->SetActiveGeneralActionButtons(active);
    }
}

void GameManager::OnInteractionButtonPressed(int slot) {
    // Only 0 and 1 are let through to the cast, so no other number is turned into an
    // InteractionSlot.
    if (slot != 0 && slot != 1) {
        return;
    }
    if (auto* buttons = GameUIManager::Instance()) {
        buttons->OnInteractionButtonPressed(static_cast<InteractionSlot>(slot));
    }
}

void GameManager::OnItemUsePressed() {
    if (auto* hud = ActiveGameUIManager::Instance()) {
        hud->OnItemUsePressed();
    }
}

void GameManager::SetActiveDropPointsVisuals(bool active) {
    if (MapReferences* map = MapReferences::Instance()) {
        for (auto& point : map->dropPoints) {
            if (point) {
                point->SetActive(active);
            }
        }
    }
}

void GameManager::SetInteractionButtonsVisible(bool visible) {
    if (auto* buttons = GameUIManager::Instance(); buttons && buttons->interactionButtonsParent) {
        buttons->interactionButtonsParent->SetActive(visible);
    }
}

void GameManager::HandleChatTogglePressed() {
    if (auto* chat = core::GameServices<core::IChatService>::Get()) {
        chat->HandleKeyToTogglePressed();
    }
}

void GameManager::SwitchChatChannels() {
    if (auto* chat = core::GameServices<core::IChatService>::Get()) {
        chat->SwitchChannels();
    }
}

// With the chat open, the first press closes it, the second opens the pause menu and the third
// closes that again, since the pause window is toggled.
void GameManager::OnPauseGameKey() {
    auto* windows = core::UIWindowsManager::Instance();
    if (windows == nullptr) {
        return;
    }
    // Escape first leaves the chat's typing; only the next one pauses.
    if (windows->IsWindowOpen(core::WindowType::Chat)) {
        windows->CloseWindowIfOpen(core::WindowType::Chat);
        return;
    }
    if (auto* pause = windows->GetWindow(core::WindowType::PauseMenu)) {
        pause->ToggleWindow();
    }
}

// With no windows manager the menu counts as closed.
bool GameManager::IsPauseMenuOpen() const {
    const auto* windows = core::UIWindowsManager::Instance();
    return windows != nullptr && windows->IsWindowOpen(core::WindowType::PauseMenu);
}

void GameManager::SetTalking(bool toAll, bool talking) {
    if (auto* voice = server_client::VoiceChatManager::Instance()) {
        voice->SetTalking(toAll, talking);
    }
}

} // namespace match
