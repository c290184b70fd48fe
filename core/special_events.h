#pragma once

#include <cstdint>

namespace core {

enum class SpecialEventType : std::uint8_t {
    PositionTeleportation = 0,
    Transition = 1,
    InventoryChangeFromServer = 2,
};

// Closes what must not stay open across an event of play: a teleported player leaves the windows
// bound to where they stood, a transition leaves every window and the guide popup, and an inventory
// the server changed ends a trade in progress.
class SpecialEventsHandler {
public:
    static void HandleSpeicalEvents(SpecialEventType type);
};

} // namespace core
