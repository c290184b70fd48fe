#pragma once

#include "match/game_manager.h"
#include "ui/lobby_panels.h"

namespace ui {

// The remote players as the game session keeps them, in id order: the lobby list reads them until
// the match keeps its own registry of remote players.
class SessionPlayersView : public IRemotePlayersView {
public:
    std::vector<RemotePlayerEntry> OrderedPlayers() const override;
};

// Places the lobby panels in the "InGame" scene: the player list, the settings panel, the invite code
// and the preferred role under the lobby's root; the settings editor, the players table and the
// report window in their window slots; the role table in the role reveal. Everything is wired to the
// scene's lobby manager.
void PlaceLobbyPanels(const match::InGamePanelSlots& slots);

} // namespace ui
