/*
 * Builds the lobby and in-match panels under the roots given in the slots and connects them to the
 * scene's managers. Lobby events flow to the panels through listeners, while the settings editor
 * calls back into the lobby manager through two functions it is handed. These callbacks hold
 * handles rather than raw pointers and test them on each call. Windows are put in the windows
 * manager's slots by type. The lobby and windows managers are required; the game, role reveal,
 * canvas and active-game slots are optional, and the wiring that depends on them is skipped when
 * they are null.
 */
#include "ui/lobby_placement.h"

#include "core/game_session_state.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/lobby_ui_manager.h"
#include "match/match_transitions.h"
#include "ui/case_drops.h"
#include "ui/chat_ui.h"
#include "ui/crafting_ui.h"
#include "ui/equipment_shop_window.h"
#include "ui/guide.h"
#include "ui/inside_object_window.h"
#include "ui/inventory_windows.h"
#include "ui/map_windows.h"
#include "ui/menu_widgets.h"
#include "ui/pause_menu.h"
#include "ui/phone_window.h"
#include "ui/remote_cameras_window.h"
#include "ui/storage_trade_windows.h"
#include "ui/string_filter_manager.h"
#include "ui/task_window.h"

namespace ui {
namespace {

// Deduces the component type, so a capture such as `list = HandleOf(list)` can shadow the raw
// pointer with a handle of the same name; the lambda body then cannot use the raw pointer by
// accident.
template <class T> engine::Handle<T> HandleOf(T* component) {
    return engine::Handle<T>(component);
}

// The lobby manager's own labels follow the language like every menu label.
void Relabel(engine::GameObject* object, const std::string& term) {
    if (object == nullptr) {
        return;
    }
    // A button carries its label in a child named "Text"; a plain text object has no such child
    // and is used itself.
    if (engine::GameObject* label = object->FindChild("Text")) {
        object = label;
    }
    // An object without a text component is left untouched, so no LocalizedText is added where
    // there is nothing to translate.
    if (object->GetComponent<engine::Text>() != nullptr) {
        object->AddComponent<LocalizedText>()->SetTerm(term);
    }
}

} // namespace

// Copies four fields of each player into a new list on every call, keeping the session's order;
// with no other players the list is empty.
std::vector<RemotePlayerEntry> SessionPlayersView::OrderedPlayers() const {
    std::vector<RemotePlayerEntry> entries;
    for (const auto& player : core::GameSessionState::GetOtherPlayers()) {
        entries.push_back({player->playerId, player->name, player->platformId, player->isHost});
    }
    return entries;
}

void PlaceLobbyPanels(const match::InGamePanelSlots& slots) {
    match::LobbyUIManager* lobby = slots.lobby;
    core::UIWindowsManager* windows = slots.windows;
    engine::GameObject* lobbyRoot = slots.lobbyRoot;
    engine::GameObject* windowsRoot = slots.windowsRoot;
    // Checked before anything is built, so a refused call leaves no half-placed panels behind.
    if (lobby == nullptr || windows == nullptr) {
        engine::Log::Error("The lobby panels need the lobby and windows managers");
        return;
    }
    // The list keeps a plain pointer to this view after the function returns, so the view must be
    // static; a local would dangle. It has no state of its own, so one instance serves every
    // placement.
    static const SessionPlayersView sessionPlayers;
    if (lobby->startGameButton) {
        Relabel(lobby->startGameButton->gameObject(), "Lobby.StartGame");
    }
    if (lobby->gameSettingsButton) {
        Relabel(lobby->gameSettingsButton->gameObject(), "Lobby.GameSettings");
    }
    Relabel(lobby->waitingForPlayersTextGO.Get(), "Lobby.WaitingForPlayers");
    Relabel(lobby->startOnExploreModeText.Get(), "Lobby.StartOnExploreMode");

    PlayerListUI* list = BuildPlayerListUI(lobbyRoot);
    list->registry = &sessionPlayers;
    // The event carries no details of who joined or left; the list reads the whole view again.
    lobby->playersChanged.AddListener(list, [list = HandleOf(list)] {
        if (list) {
            list->Rebuild();
        }
    });

    GameSettingsDisplayPanel* display = BuildGameSettingsDisplayPanel(lobbyRoot);
    // The manager's slot takes the panel's game object, not its component, so the component's
    // update is reached through the listener below.
    lobby->gameSettingsDisplayPanel = engine::Handle<engine::GameObject>(display->gameObject());
    lobby->settingsChanged.AddListener(display, [display = HandleOf(display)] {
        if (display) {
            display->UpdateUI();
        }
    });

    InviteCodeUI* invite = BuildInviteCodeUI(lobbyRoot);
    lobby->inviteCodeUI = engine::Handle<engine::GameObject>(invite->gameObject());
    lobby->inviteCodeInit.AddListener(invite, [invite = HandleOf(invite)](const std::string& code) {
        if (invite) {
            invite->Init(code);
        }
    });

    BuildPreferRoleUI(lobbyRoot);

    GameSettingsWindow* editor = BuildGameSettingsWindow(windowsRoot);
    const engine::Handle<match::LobbyUIManager> lobbyHandle(lobby);
    // The handle is copied into both functions, so the editor can outlive the lobby manager: its
    // calls then do nothing.
    editor->setStartButtonShown = [lobbyHandle](bool shown) {
        if (lobbyHandle) {
            lobbyHandle->SetStartButtonShown(shown);
        }
    };
    editor->handleGameCreatorUI = [lobbyHandle](core::LobbyStatus status) {
        if (lobbyHandle) {
            lobbyHandle->HandleGameCreatorUI(status);
        }
    };
    PutInWindowSlot(windows, core::WindowType::GameSettings, editor);
    if (lobby->gameSettingsButton) {
        // Captures nothing and looks the manager up at the click, so the listener does not depend
        // on the `windows` pointer of this call; without a manager the click is ignored.
        lobby->gameSettingsButton->onClick.AddListener([] {
            if (auto* manager = core::UIWindowsManager::Instance()) {
                manager->OpenWindow(core::WindowType::GameSettings);
            }
        });
    }

    // Built before the players table, whose builder takes it as the window for its report buttons.
    ReportAPlayerWindow* report = BuildReportAPlayerWindow(windowsRoot);
    PutInWindowSlot(windows, core::WindowType::Report, report);
    ActiveGamePlayersTableUI* table = BuildActiveGamePlayersTableUI(windowsRoot, report);
    PutInWindowSlot(windows, core::WindowType::ActiveGamePlayersTable, table);
    PutInWindowSlot(windows, core::WindowType::InsideEnterableObject, BuildInsideObjectWindow(windowsRoot));
    // Without a game slot the table is still placed, but no escape or leave events reach it from
    // here.
    if (slots.game != nullptr) {
        slots.game->playerEscaped.AddListener(table, [table = HandleOf(table)](int playerId) {
            if (table) {
                table->OnEscaped(playerId);
            }
        });
        slots.game->playerLeft.AddListener(table, [table = HandleOf(table)](int playerId) {
            if (table) {
                table->OnLeft(playerId);
            }
        });
    }

    // The table is a child of the reveal's background image, so both the transition and that image
    // must exist.
    if (match::RoleRevealTransition* reveal = slots.roleReveal;
        reveal != nullptr && reveal->backgroundImage) {
        PlayerRoleTableUI* roles = BuildPlayerRoleTableUI(reveal->backgroundImage->gameObject());
        // Below the role's own panel.
        engine::RectTransform* rect = engine::RectOf(roles->gameObject());
        // The anchors span 60% of the parent's width and 26% of its height, and the zero size
        // delta adds nothing to that: a parent of 1000 by 500 gives a table of 600 by 130.
        rect->SetAnchors({0.2f, 0.02f}, {0.8f, 0.28f});
        rect->SetSizeDelta({0.0f, 0.0f});
        rect->SetAnchoredPosition({0.0f, 0.0f});
        reveal->showRoleTable = [roles = HandleOf(roles)](const std::vector<core::PlayerRoleInfo>& players) {
            if (roles) {
                roles->Init(players);
            }
        };
    }

    PutInWindowSlot(windows, core::WindowType::PauseMenu, BuildPauseMenu(windowsRoot));
    PutInWindowSlot(windows, core::WindowType::Phone, BuildPhoneWindow(windowsRoot));
    PutInWindowSlot(windows, core::WindowType::RemoteCamera, BuildRemoteCamerasWindow(windowsRoot));
    PutInWindowSlot(windows, core::WindowType::Task, BuildTaskWindow(windowsRoot));

    // The drops of a match's end are announced in the lobby that follows: on the canvas itself, not
    // under the heads-up display that the lobby hides.
    if (slots.canvasRoot != nullptr) {
        // The chat shows in the lobby and in the match; its lines are cleaned by the scene's filter.
        if (StringFilterManager::Instance() == nullptr) {
            engine::GameObject::Create("StringFilterManager")->AddComponent<StringFilterManager>();
        }
        BuildChat(slots.canvasRoot, windows);
        CaseDropsUI* drops = BuildCaseDropsUI(slots.canvasRoot);
        if (slots.activeGame != nullptr) {
            slots.activeGame->caseDropsUI = engine::Handle<engine::GameObject>(drops->gameObject());
        }
        // The one-time hints show in the lobby too, so they sit on the canvas as well.
        BuildGuidePopups(slots.canvasRoot);
    }
    // These receive all the slots and pick their own; they run even when there is no canvas.
    PlaceInventoryWindows(slots);
    PlaceCraftingWindow(slots);
    PlaceEquipmentShopWindow(slots);
    PlaceStorageTradeWindows(slots);
    PlaceMapWindows(slots);
}

} // namespace ui
