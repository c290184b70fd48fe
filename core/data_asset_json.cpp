#include "core/data_asset_json.h"

#include <charconv>

#include "core/items.h"

namespace core {

nlohmann::json DataAssetJson::ParseObject(std::string_view text) {
    nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        throw ItemDataError("not valid JSON");
    }
    if (!json.is_object()) {
        throw ItemDataError("the top level is not an object");
    }
    return json;
}

std::string DataAssetJson::Describe(const nlohmann::json& value) {
    return value.is_structured() ? std::string(value.type_name()) : value.dump();
}

std::optional<int> DataAssetJson::ParseInt(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace core
