#pragma once

#include "core/game_enums.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// The test game server's answer to a prisoner using a called escape vehicle (a server-added object):
// the player is in it, a dynamic object, in the helicopter's panel (the called vehicles share it).
class CalledVehicleAnswers {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    using LogLine = std::function<void(const std::string&)>;

    // False (nothing sent) for any other kind and for the button pressed from inside (slot 255).
    static bool AnswerInteract(int localPlayerId, int interactableId, core::InteractableType kind,
                               std::uint8_t slot, const Send& send, const LogLine& log);
    // The same from the request's bytes (interactable id, kind, slot).
    static bool AnswerInteract(int localPlayerId, const std::vector<std::uint8_t>& payload, const Send& send,
                               const LogLine& log);
};

} // namespace test_support
