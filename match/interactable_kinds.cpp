/*
 * Converts the three interactable enumerations to names and back through tables indexed by the
 * enumerator's number. Both directions share one table per type, so a name that ToString gives for
 * a listed value parses back to that value.
 */
#include "match/interactable_kinds.h"

#include <array>
#include <cstddef>

namespace match {
namespace {

// Each position must equal the enumerator's value: Prisoner is 2 and stands third.
constexpr std::array<std::string_view, 4> kRoleNames{"None", "Guard", "Prisoner", "Both"};
constexpr std::array<std::string_view, 2> kSlotNames{"Primary", "Secondary"};
constexpr std::array<std::string_view, 2> kPointModeNames{"Position", "Direction"};

template <typename E, std::size_t N>
std::string NameOf(E value, const std::array<std::string_view, N>& names) {
    const auto index = static_cast<std::size_t>(value);
    // A value past the table is written as its number, so 7 gives "7", which ValueOf does not read
    // back.
    return index < N ? std::string(names[index]) : std::to_string(index);
}

template <typename E, std::size_t N>
std::optional<E> ValueOf(std::string_view name, const std::array<std::string_view, N>& names) {
    // The match is exact and case-sensitive: "Guard" gives 1, "guard" gives no value.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

} // namespace

std::string ToString(InteractableRole value) {
    return NameOf(value, kRoleNames);
}

std::string ToString(InteractionSlot value) {
    return NameOf(value, kSlotNames);
}

std::string ToString(InteractionPointMode value) {
    return NameOf(value, kPointModeNames);
}

std::optional<InteractableRole> ParseInteractableRole(std::string_view name) {
    return ValueOf<InteractableRole>(name, kRoleNames);
}

std::optional<InteractionSlot> ParseInteractionSlot(std::string_view name) {
    return ValueOf<InteractionSlot>(name, kSlotNames);
}

std::optional<InteractionPointMode> ParseInteractionPointMode(std::string_view name) {
    return ValueOf<InteractionPointMode>(name, kPointModeNames);
}

} // namespace match
