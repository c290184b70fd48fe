#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/configuration_assets.h"

namespace core {

// The cosmetic equipped in each slot: the economy instance id of the owned item. A slot without an
// entry has nothing equipped. Stored as {"selectedSkins": {"<slot name>": id}}; ids are written and
// read as exact unsigned 64-bit numbers (never through a double).
struct SkinsSelectionData {
    std::map<SkinSlot, std::uint64_t> selectedSkins;

    std::string ToJson() const;
    // Nullopt (logged) only for text that is not a JSON object; an unknown slot name or an id that is
    // not an unsigned 64-bit integer is logged and skipped, the other slots kept.
    static std::optional<SkinsSelectionData> FromJson(std::string_view text, std::string_view name);

    friend bool operator==(const SkinsSelectionData&, const SkinsSelectionData&) = default;
};

// "Pet", "PrisonerHat", ...: the names the stored selection uses for its slots.
std::string_view SkinSlotName(SkinSlot slot);
std::optional<SkinSlot> SkinSlotFromName(std::string_view name);

} // namespace core
