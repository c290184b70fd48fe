#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/game_enums.h"

namespace core {

inline constexpr int StatTypeCount = 12;

// The local statistics profile: a count per statistic, stored as JSON {"stats": {"<number>": n}}.
struct StatsProfile {
    std::map<StatType, int> stats;

    // Adds to the entry (saturating at the int range); a type the map lacks logs "Missing stat".
    void AddStat(StatType type, int amount);
    // Every statistic the map lacks is added at 0, so a profile stored before a statistic existed
    // gains it.
    void FillMissingStats();

    std::string ToJson() const;
    // Nullopt (logged) only for text that is not a JSON object; a bad entry is logged and left out.
    static std::optional<StatsProfile> FromJson(std::string_view text, std::string_view name);

    friend bool operator==(const StatsProfile&, const StatsProfile&) = default;
};

} // namespace core
