/*
 * Compares the two avatars' current positions on each call and keeps no state of its own, so a
 * changed setting takes effect with the next message.
 */
#include "match/proximity_manager.h"

#include "core/game_session_state.h"
#include "engine/world/game_object.h"
#include "match/player_references.h"
#include "match/remote_players_registry.h"

namespace match {

bool ProximityManager::CanTransmitChatMessageToPlayer(const RemotePlayer& player) {
    if (!core::GameSessionState::gameSettings.ProximityChat) {
        return true;
    }
    const PlayerReferences* local = PlayerReferences::LocalPlayer();
    const PlayerReferences* other = player.references.Get();
    // Without both avatars there is no distance to measure: nothing is in range.
    if (local == nullptr || other == nullptr) {
        return false;
    }
    const float distance =
        engine::Vector3::Distance(local->transform()->position(), other->transform()->position());
    // The limit is inclusive: a player exactly 25 units away is reached, one at 25.1 is not.
    return distance <= kChatRange;
}

} // namespace match
