/*
 * Turns a map id into the name of its match scene or its lobby scene through two separate
 * switches, so a new map needs a case in both.
 */
#include "core/map_scene_names.h"

#include "core/safe_string_format.h"
#include "engine/base/log.h"

namespace core {

std::string MapSceneNames::GetMapScene(MapId map) {
    switch (map) {
    case MapId::Map1:
        return "Map1";
    case MapId::Map2:
        return "Map2";
    case MapId::Map3:
        return "Map3";
    }
    // Reached only by a value without a case; the cast logs its number.
    engine::Log::Error(SafeStringFormat::Format("Missing Map Scene Name ({0})", static_cast<int>(map)));
    return {};
}

std::string MapSceneNames::GetLobbyScene(MapId map) {
    switch (map) {
    case MapId::Map1:
        return "Map1Lobby";
    case MapId::Map2:
        return "Map2Lobby";
    case MapId::Map3:
        return "Map3Lobby";
    }
    engine::Log::Error(SafeStringFormat::Format("Missing Map Lobby Scene Name ({0})", static_cast<int>(map)));
    return {};
}

} // namespace core
