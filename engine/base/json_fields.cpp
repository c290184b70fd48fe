#include "engine/base/json_fields.h"

#include <stdexcept>

namespace engine {

namespace {
[[noreturn]] void Fail(const char* key, const char* what) {
    throw std::runtime_error(std::string("'") + key + "' " + what);
}
} // namespace

std::string JsonFields::Text(const nlohmann::json& object, const char* key, bool required) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) {
            Fail(key, "is missing");
        }
        return {};
    }
    if (!it->is_string()) {
        Fail(key, "is not a text");
    }
    return it->get<std::string>();
}

const nlohmann::json& JsonFields::List(const nlohmann::json& object, const char* key, bool required) {
    static const nlohmann::json empty = nlohmann::json::array();
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) {
            Fail(key, "is not a list");
        }
        return empty;
    }
    if (!it->is_array()) {
        Fail(key, "is not a list");
    }
    return *it;
}

float JsonFields::Number(const nlohmann::json& object, const char* key, float fallback) {
    auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    if (!it->is_number()) {
        Fail(key, "is not a number");
    }
    return it->get<float>();
}

std::vector<float> JsonFields::Numbers(const nlohmann::json& object, const char* key, std::size_t count) {
    std::vector<float> out(count, 0.0f);
    auto it = object.find(key);
    if (it == object.end()) {
        return out;
    }
    if (!it->is_array() || it->size() != count) {
        Fail(key, ("needs " + std::to_string(count) + " numbers").c_str());
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!(*it)[i].is_number()) {
            Fail(key, "needs numbers");
        }
        out[i] = (*it)[i].get<float>();
    }
    return out;
}

} // namespace engine
