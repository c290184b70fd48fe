#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core {

// Shared reading steps of the JSON data assets and stored records. Every value check throws an
// ItemDataError whose text names the field, so the caller's one log line says what was refused.
class DataAssetJson {
public:
    // The parsed text; throws when it is not JSON or its top level is not an object.
    static nlohmann::json ParseObject(std::string_view text);
    // A value for an error text; a nested one only by its kind, because writing it out recurses
    // once per level and an asset can nest deep enough to exhaust the stack.
    static std::string Describe(const nlohmann::json& value);
    // The whole text as a decimal int (object keys are numbers written as text), else nullopt.
    static std::optional<int> ParseInt(std::string_view text);

    // A whole number in min..max. The range is checked on the number as written: an unsigned value
    // above the signed range is refused instead of wrapping to a negative one.
    static std::int64_t ToInteger(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                  std::string_view what);
    static int ToInt(const nlohmann::json& value, std::string_view what);
    // A finite number that a float holds (1e300 would become infinity and write back as null).
    static float ToFloat(const nlohmann::json& value, std::string_view what);
    static double ToDouble(const nlohmann::json& value, std::string_view what);

    // Throws the ItemDataError "invalid {what}: {value}".
    [[noreturn]] static void Refuse(std::string_view what, const nlohmann::json& value);
    static bool ToBool(const nlohmann::json& value, std::string_view what);
    static std::string ToString(const nlohmann::json& value, std::string_view what);

    // The object of a stored record or asset text; nullopt (logged under `name`) when the text is
    // not a JSON object.
    static std::optional<nlohmann::json> ParseRecord(std::string_view text, std::string_view name);
    // Runs `read(value, key)` on the member `key` when it is present. A refused value is logged
    // under `name` and the field keeps what it had, so one bad field never costs the others.
    template <typename Read>
    static void ReadField(const nlohmann::json& object, const char* key, std::string_view name, Read read) {
        if (auto it = object.find(key); it != object.end()) {
            try {
                read(*it, key);
            } catch (const std::exception& e) {
                LogFailure(name, e.what());
            }
        }
    }

    // The asset's text through the engine's resources; a missing asset logs its one failure line.
    static std::optional<std::string> LoadText(std::string_view assetName);
    // "Couldn't read data asset {name}: {reason}", the one wording of every asset failure.
    static void LogFailure(std::string_view assetName, std::string_view reason);
};

} // namespace core
