/*
 * Turns the equipped-cosmetics record into JSON text and back. One name table serves both
 * directions, so a slot it lists comes back from its written name as the same slot. Reading drops
 * bad entries one at a time, while text that does not parse as a record gives no result at all.
 */
#include "core/skins_selection.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"

namespace core {

namespace {

// These names are the keys of stored records: changing one makes older records log an unknown slot
// and lose that entry when read. A slot without a row here is written as "Unknown", which reading
// skips.
constexpr std::array<std::pair<SkinSlot, std::string_view>, 6> kSlotNames{{
    {SkinSlot::Pet, "Pet"},
    {SkinSlot::PrisonerHat, "PrisonerHat"},
    {SkinSlot::GuardHat, "GuardHat"},
    {SkinSlot::Crates, "Crates"},
    {SkinSlot::RunningTrailColor, "RunningTrailColor"},
    {SkinSlot::StorageBoxColor, "StorageBoxColor"},
}};

} // namespace

std::string_view SkinSlotName(SkinSlot slot) {
    for (const auto& [value, name] : kSlotNames) {
        if (value == slot) {
            return name;
        }
    }
    return "Unknown";
}

std::optional<SkinSlot> SkinSlotFromName(std::string_view name) {
    for (const auto& [value, text] : kSlotNames) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string SkinsSelectionData::ToJson() const {
    // The map iterates in slot order and ordered_json keeps insertion order, so equal selections
    // give identical text.
    nlohmann::ordered_json slots = nlohmann::ordered_json::object();
    for (const auto& [slot, id] : selectedSkins) {
        slots[std::string(SkinSlotName(slot))] = id;
    }
    nlohmann::ordered_json json;
    json["selectedSkins"] = std::move(slots);
    return json.dump();
}

std::optional<SkinsSelectionData> SkinsSelectionData::FromJson(std::string_view text, std::string_view name) {
    const auto json = DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    SkinsSelectionData data;
    DataAssetJson::ReadField(
        *json, "selectedSkins", name, [&](const nlohmann::json& slots, const char* what) {
            if (!slots.is_object()) {
                DataAssetJson::Refuse(what, slots);
            }
            for (auto it = slots.begin(); it != slots.end(); ++it) {
                // The match is exact, case included: "Pet" is found, "pet" is logged and skipped.
                const auto slot = SkinSlotFromName(it.key());
                if (!slot) {
                    DataAssetJson::LogFailure(name, "unknown skin slot: " + it.key());
                    continue;
                }
                // The parser keeps every non-negative integer as an exact unsigned number; a negative,
                // fractional or over-long number names no item.
                if (!it.value().is_number_unsigned()) {
                    DataAssetJson::LogFailure(name, "invalid instance id of " + it.key() + ": " +
                                                        it.value().dump());
                    continue;
                }
                data.selectedSkins[*slot] = it.value().get<std::uint64_t>();
            }
        });
    return data;
}

} // namespace core
