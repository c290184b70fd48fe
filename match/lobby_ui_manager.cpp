/*
 * Refreshes the lobby's widgets from the lobby status and the shared session state. OnLobby is the
 * full refresh: it shows the root, picks the invite code or the waiting text by the ranked flag,
 * updates the creator's buttons and the player count, then tells the listeners. A widget whose
 * handle is empty is skipped.
 */
#include "match/lobby_ui_manager.h"

#include "core/game_session_state.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "engine/world/routine.h"
#include "server_client/client_requests_sender.h"

namespace match {
namespace {

// In a ranked game nobody counts as the creator, whatever status arrives, so the settings button
// is disabled and the start button hidden.
bool IsCreator(core::LobbyStatus status) {
    return status != core::LobbyStatus::NotCreator && !core::GameSessionState::isRanked.load();
}

engine::Routine EnableStartButtonLater(engine::Handle<LobbyUIManager> self) {
    co_await engine::WaitRealtime(1.0f);
    // The manager may be gone after the wait; the handle then tests false.
    if (self) {
        self->EnableStartButton();
    }
}

} // namespace

void LobbyUIManager::OnLobby(const std::string& inviteCode, core::LobbyStatus status) {
    SetUIVisibility(true);
    if (core::GameSessionState::isRanked.load()) {
        if (inviteCodeUI) {
            engine::Object::Destroy(inviteCodeUI.Get());
            inviteCodeUI.Reset();
        }
        if (waitingForPlayersTextGO) {
            waitingForPlayersTextGO->SetActive(true);
        }
    } else {
        if (inviteCodeUI) {
            inviteCodeInit.Invoke(inviteCode);
        }
        if (waitingForPlayersTextGO) {
            waitingForPlayersTextGO->SetActive(false);
        }
    }
    HandleGameCreatorUI(status);
    HandlePlayerCountUI();
    settingsChanged.Invoke();
}

void LobbyUIManager::SetUIVisibility(bool visible) {
    if (lobbyUI) {
        lobbyUI->SetActive(visible);
    }
}

void LobbyUIManager::HandleGameCreatorUI(core::LobbyStatus status) {
    const bool creator = IsCreator(status);
    if (gameSettingsButton) {
        gameSettingsButton->interactable = creator;
    }
    if (startGameButton) {
        startGameButton->gameObject()->SetActive(creator);
        // A creator who can't start yet sees the button disabled; a player who isn't the creator
        // doesn't see it.
        startGameButton->interactable = creator && status == core::LobbyStatus::CreatorCanStart;
    }
}

void LobbyUIManager::SetStartButtonShown(bool shown) {
    if (shown) {
        // Works the button out from the stored status again, so asking to show it doesn't reveal
        // it to a player who isn't the creator.
        HandleGameCreatorUI(core::GameSessionState::lobbyStatus);
    } else if (startGameButton) {
        startGameButton->gameObject()->SetActive(false);
    }
}

void LobbyUIManager::HandlePlayerCountUI() {
    // The list leaves out the local player, hence the 1: with one other player the count is 2 and
    // the not-recommended colour is used.
    const int count = static_cast<int>(core::GameSessionState::GetOtherPlayers().size()) + 1;
    if (startOnExploreModeText) {
        startOnExploreModeText->SetActive(count == 1);
    }
    if (playerCountText) {
        playerCountText->text =
            std::to_string(count) + "/" + std::to_string(core::GameSessionState::maxPlayers);
        playerCountText->color = count <= 1   ? playerCountNotEnoughColor
                                 : count == 2 ? playerCountNotRecommendedColor
                                              : playerCountRecommendedColor;
    }
}

void LobbyUIManager::OnGameStartButtonPressed() {
    if (startGameButton) {
        startGameButton->interactable = false;
    }
    StartRoutine(EnableStartButtonLater(engine::Handle<LobbyUIManager>(this)));
    server_client::ClientRequestsSender::StartGame();
}

void LobbyUIManager::EnableStartButton() {
    if (startGameButton) {
        startGameButton->interactable = true;
    }
}

} // namespace match
