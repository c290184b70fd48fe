/*
 * Holds the arithmetic and the JSON form of the statistics counts. AddStat changes only entries
 * that exist and FromJson adds only those in the text, so FillMissingStats has to run before a
 * statistic absent from the text can be counted.
 */
#include "core/stats_profile.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "engine/base/log.h"

namespace core {

void StatsProfile::AddStat(StatType type, int amount) {
    auto it = stats.find(type);
    if (it == stats.end()) {
        engine::Log::Error("Missing stat");
        return;
    }
    // Summed in 64 bits because int overflow is undefined: 2147483647 + 5 gives 2147483652, which
    // is clamped back to 2147483647.
    const auto sum = static_cast<std::int64_t>(it->second) + amount;
    it->second = static_cast<int>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void StatsProfile::FillMissingStats() {
    for (int type = 0; type < StatTypeCount; ++type) {
        // Leaves an existing entry's count untouched.
        stats.try_emplace(static_cast<StatType>(type), 0);
    }
}

std::string StatsProfile::ToJson() const {
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    for (const auto& [type, count] : stats) {
        // The key is the enum's number, so renumbering a statistic would attach stored counts to
        // another one.
        entries[std::to_string(static_cast<int>(type))] = count;
    }
    nlohmann::ordered_json json;
    json["stats"] = std::move(entries);
    return json.dump();
}

std::optional<StatsProfile> StatsProfile::FromJson(std::string_view text, std::string_view name) {
    const auto json = DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    StatsProfile profile;
    DataAssetJson::ReadField(*json, "stats", name, [&](const nlohmann::json& entries, const char* what) {
        if (!entries.is_object()) {
            DataAssetJson::Refuse(what, entries);
        }
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const auto type = DataAssetJson::ParseInt(it.key());
            // Checked before the cast, so only 0 to 11 become map keys.
            if (!type || *type < 0 || *type >= StatTypeCount) {
                DataAssetJson::LogFailure(name, "invalid statistic: " + it.key());
                continue;
            }
            // Caught per entry, so one bad value does not end the loop and lose the entries after
            // it.
            try {
                profile.stats[static_cast<StatType>(*type)] =
                    DataAssetJson::ToInt(it.value(), "statistic " + it.key());
            } catch (const std::exception& e) {
                DataAssetJson::LogFailure(name, e.what());
            }
        }
    });
    return profile;
}

} // namespace core
