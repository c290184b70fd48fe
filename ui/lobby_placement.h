#pragma once

#include "ui/lobby_panels.h"

namespace core {
class UIWindowsManager;
}
namespace engine {
class GameObject;
}
namespace match {
class LobbyUIManager;
}

namespace ui {

// The remote players as the game session keeps them, in id order: the lobby list reads them until
// the match keeps its own registry of remote players.
class SessionPlayersView : public IRemotePlayersView {
public:
    std::vector<RemotePlayerEntry> OrderedPlayers() const override;
};

// Places the lobby panels in the "InGame" scene: the player list, the settings panel, the invite code
// and the preferred role under the lobby's root; the settings editor, the players table and the
// report window in their window slots. Everything is wired to the scene's lobby manager.
void PlaceLobbyPanels(engine::GameObject* lobbyRoot, engine::GameObject* windowsRoot,
                      match::LobbyUIManager* lobby, core::UIWindowsManager* windows);

} // namespace ui
