#include "core/guide_popups_progress.h"

#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"

namespace core {

std::string GuidePopupsProgressData::ToJson() const {
    nlohmann::ordered_json shown = nlohmann::ordered_json::array();
    for (auto type : guidePopupsShown) {
        shown.push_back(static_cast<int>(type));
    }
    nlohmann::ordered_json json;
    json["guidePopupsShown"] = std::move(shown);
    return json.dump();
}

std::optional<GuidePopupsProgressData> GuidePopupsProgressData::FromJson(std::string_view text,
                                                                         std::string_view name) {
    const auto json = DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    GuidePopupsProgressData data;
    DataAssetJson::ReadField(
        *json, "guidePopupsShown", name, [&](const nlohmann::json& list, const char* what) {
            if (!list.is_array()) {
                DataAssetJson::Refuse(what, list);
            }
            for (const auto& entry : list) {
                try {
                    data.guidePopupsShown.insert(static_cast<GuidePopupType>(
                        DataAssetJson::ToInteger(entry, 0, GuidePopupTypeCount - 1, "guide popup")));
                } catch (const std::exception& e) {
                    DataAssetJson::LogFailure(name, e.what());
                }
            }
        });
    return data;
}

} // namespace core
