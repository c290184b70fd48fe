#pragma once

#include "engine/world/singleton.h"

namespace match {

// Hands the server's door states and metal detector answers to the map's objects while the match
// scene lives.
class MapObjectEvents : public engine::Singleton<MapObjectEvents> {
public:
    void Awake() override;
};

} // namespace match
