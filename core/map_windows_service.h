#pragma once

#include "core/game_enums.h"

namespace core {

// The minimap and the full map, which the match's heads-up display sets up at the start and tints
// at each change of day and night (they live above the match layer).
class IMapWindowsService {
public:
    virtual ~IMapWindowsService() = default;
    virtual void InitMiniMap(PlayerRole localRole) = 0;
    virtual void OnTimeChanged(bool isDay) = 0;
};

} // namespace core
