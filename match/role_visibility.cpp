/*
 * Keeps or removes map objects by the local role, and shows or hides others by the time of day.
 */
#include "match/role_visibility.h"

#include "core/game_session_state.h"
#include "engine/world/game_object.h"

namespace match {

void VisibilityForRole::Init(core::PlayerRole localRole) {
    if (localRole == role) {
        gameObject()->SetActive(true);
    } else {
        engine::Object::Destroy(gameObject());
    }
}

void VisibilityForTimeOfDay::OnTimeOfDayChange(bool isDay) {
    // A Night object at night compares false == false, so it shows.
    gameObject()->SetActive((timeToDisplay == TimeOfDay::Day) == isDay);
}

void VisibilityForTimeOfDay::OnTimeOfDayChange() {
    OnTimeOfDayChange(core::GameSessionState::isDay);
}

} // namespace match
