#pragma once

#include "core/game_enums.h"

#include <string>

namespace core {

// The scene names of each map, used by the match loader.
class MapSceneNames {
public:
    // Empty text (and an error log) for a map outside the table.
    static std::string GetMapScene(MapId map);
    static std::string GetLobbyScene(MapId map);
};

} // namespace core
