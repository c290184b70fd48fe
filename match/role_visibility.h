#pragma once

#include "core/game_enums.h"
#include "engine/world/component.h"

#include <cstdint>

namespace match {

// A map object that exists only for one role: kept for that role, destroyed for the other.
class VisibilityForRole : public engine::Component {
public:
    core::PlayerRole role = core::PlayerRole::Guard;

    void Init(core::PlayerRole localRole);
};

enum class TimeOfDay : std::uint8_t { Day = 0, Night = 1 };

// A map object shown only by day or only by night.
class VisibilityForTimeOfDay : public engine::Component {
public:
    TimeOfDay timeToDisplay = TimeOfDay::Day;

    void OnTimeOfDayChange(bool isDay);
    // With the session's day flag.
    void OnTimeOfDayChange();
};

} // namespace match
