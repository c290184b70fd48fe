#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core {

// Shared reading steps of the JSON data assets; every fault is an ItemDataError naming it.
class DataAssetJson {
public:
    // The parsed text; throws when it is not JSON or its top level is not an object.
    static nlohmann::json ParseObject(std::string_view text);
    // A value for an error text; a nested one only by its kind, because writing it out recurses
    // once per level and an asset can nest deep enough to exhaust the stack.
    static std::string Describe(const nlohmann::json& value);
    // The whole text as a decimal int (object keys are numbers written as text), else nullopt.
    static std::optional<int> ParseInt(std::string_view text);
};

} // namespace core
