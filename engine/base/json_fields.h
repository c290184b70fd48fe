#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// Typed reads of the fields of the engine's own JSON descriptions (catalogues, action sets, the
// mixer). A field of the wrong type, or a required one that is missing, throws std::runtime_error
// naming the field; the caller logs it against the entry or file it was reading.
struct JsonFields {
    // A missing optional text is "".
    static std::string Text(const nlohmann::json& object, const char* key, bool required = false);
    // A missing optional list is empty.
    static const nlohmann::json& List(const nlohmann::json& object, const char* key, bool required = true);
    static float Number(const nlohmann::json& object, const char* key, float fallback = 0.0f);
    // Exactly `count` numbers; all zero when the field is missing.
    static std::vector<float> Numbers(const nlohmann::json& object, const char* key, std::size_t count);
};

} // namespace engine
