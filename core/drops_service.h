#pragma once

#include "core/game_enums.h"

namespace core {

// The case drops of a finished match: the match's interface registers its drops manager here
// (through GameServices), and the match's end calls it, so the match needs no interface header.
class IDropsService {
public:
    virtual ~IDropsService() = default;
    // The match ended: a drop is asked for when the ending earns one.
    virtual void OnGameEnd(GameEndReason reason) = 0;
};

} // namespace core
