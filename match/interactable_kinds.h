#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace match {

// Who may use an interactable at the moment; the wire and the map files carry these numbers.
enum class InteractableRole : std::uint8_t {
    None = 0,
    Guard = 1,
    Prisoner = 2,
    Both = 3,
};

// Which of the two interaction buttons an interactable answers to.
enum class InteractionSlot : std::uint8_t {
    Primary = 0,
    Secondary = 1,
};

// How the local detector picks an interactable: among nearby ones by distance, or by the forward ray.
enum class InteractionPointMode : std::uint8_t {
    Position = 0,
    Direction = 1,
};

std::string ToString(InteractableRole value);
std::string ToString(InteractionSlot value);
std::string ToString(InteractionPointMode value);

// The value a map file names; none for a name outside the enumeration.
std::optional<InteractableRole> ParseInteractableRole(std::string_view name);
std::optional<InteractionSlot> ParseInteractionSlot(std::string_view name);
std::optional<InteractionPointMode> ParseInteractionPointMode(std::string_view name);

} // namespace match
