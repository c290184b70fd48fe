#pragma once

#include "tests/support/byte_builder.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace test_support {

// Match script events about the world's effects and vehicles, written as the server sends them:
// - "EntranceDoorCodeReveal" {"code"}; "EntranceDoorClosed" (the notification that makes it forgotten);
// - "PlayerUsedFlash" {"player"}; "RadioUsed";
// - "CalledVehicleArrived" {"id", "at", "spawn"}: a called escape vehicle added at a spawn point;
// - "PlayerGotIntoObject" {"player", "id", "dynamic", "enterable"}; "PlayerGotOutOfObject" {"player"}.
// "player" may be "local".
bool IsEffectEvent(std::string_view type);
// Throws std::runtime_error naming what is missing or wrong.
ByteBuilder EffectEventMessage(const nlohmann::json& entry, int localPlayerId);

} // namespace test_support
