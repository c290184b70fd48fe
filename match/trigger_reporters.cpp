#include "match/trigger_reporters.h"

#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/world/game_object.h"
#include "match/player_references.h"
#include "match/remote_players_registry.h"
#include <optional>

namespace match {

namespace {

template <class Call>
void ForEachReceiver(const std::vector<engine::Handle<engine::Component>>& components, Call&& call) {
    // A receiver may destroy others (or itself) while it runs: work on a copy of the handles.
    const auto receivers = components;
    for (const auto& handle : receivers) {
        engine::Component* component = handle.Get();
        if (component == nullptr) {
            continue;
        }
        if (auto* receiver = dynamic_cast<ITriggerEventsReceiver*>(component)) {
            call(*receiver);
        } else {
            engine::Log::Error("Trigger events receiver without a trigger handler on " +
                               component->gameObject()->name());
        }
    }
}

// The role of the player behind an avatar: the local role for the local avatar, the registry's record
// for another one; none for an avatar the registry does not know.
std::optional<core::PlayerRole> RoleOfAvatar(const PlayerReferences& avatar) {
    if (avatar.IsLocal()) {
        return core::GameSessionState::localRole;
    }
    const RemotePlayer* player = RemotePlayersRegistry::GetPlayer(avatar.GetPlayerId(), false);
    if (player == nullptr || !player->info) {
        return std::nullopt;
    }
    return player->info->role;
}

} // namespace

void TriggerEventsReporter::OnTriggerEnter(engine::Collider* other) {
    ForEachReceiver(components, [other](ITriggerEventsReceiver& r) { r.TriggerEntered(other); });
}

void TriggerEventsReporter::OnTriggerExit(engine::Collider* other) {
    ForEachReceiver(components, [other](ITriggerEventsReceiver& r) { r.TriggerExited(other); });
}

bool TriggerStayReporter::Counts(const engine::Collider* other) const {
    if (!core::GameSessionState::matchStarted) {
        return true;
    }
    const PlayerReferences* avatar = PlayerOfCollider(other);
    if (avatar == nullptr) {
        return false;
    }
    const auto role = RoleOfAvatar(*avatar);
    if (!role) {
        return false;
    }
    return (*role == core::PlayerRole::Prisoner && detectPrisoners) ||
           (*role == core::PlayerRole::Guard && detectGuards);
}

void TriggerStayReporter::FixedUpdate() {
    if (stayCounter > 0) {
        --stayCounter;
    }
}

void TriggerStayReporter::OnTriggerStay(engine::Collider* other) {
    if (Counts(other)) {
        stayCounter = kStaySteps;
    }
}

} // namespace match
