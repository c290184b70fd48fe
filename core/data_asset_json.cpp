/*
 * Turns JSON text into checked C++ values for the data assets and saved records. LoadText fetches
 * the text, ParseObject makes sure of an object at the top, and the To... methods each check one
 * value's kind and range, handing a bad one to Refuse, which throws. ParseRecord and LoadText are
 * where failures become a log line and nullopt instead of an exception.
 */
#include "core/data_asset_json.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "core/items.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"

namespace core {

nlohmann::json DataAssetJson::ParseObject(std::string_view text) {
    // The last argument turns the parser's own exceptions off; bad text comes back as a discarded
    // value, which is then reported as an ItemDataError like the other refusals.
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
    // from_chars stops at the first character it can't use, so "12a" yields 12 with ptr short of
    // the end and is refused here. Leading spaces and a plus sign fail as well, while "-5" is
    // accepted.
    if (ec != std::errc{} || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::int64_t DataAssetJson::ToInteger(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                      std::string_view what) {
    bool inRange = false;
    std::int64_t number = 0;
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and the parser stores non-negative whole numbers as unsigned. A number such as 1.0 is a
    // floating value, matches neither branch and is refused.
    if (value.is_number_unsigned()) {
        const auto unsignedNumber = value.get<std::uint64_t>();
        // The sign of max is tested before its cast, since a max of -1 would turn into the largest
        // unsigned value and let everything through.
        inRange = max >= 0 && unsignedNumber <= static_cast<std::uint64_t>(max) &&
                  static_cast<std::int64_t>(unsignedNumber) >= min;
        number = inRange ? static_cast<std::int64_t>(unsignedNumber) : 0;
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
        inRange = number >= min && number <= max;
    }
    if (!inRange) {
        Refuse(what, value);
    }
    return number;
}

int DataAssetJson::ToInt(const nlohmann::json& value, std::string_view what) {
    // The bounds are exactly those of int, so the cast can't lose anything.
    return static_cast<int>(
        ToInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), what));
}

double DataAssetJson::ToDouble(const nlohmann::json& value, std::string_view what) {
    if (value.is_number()) {
        const double number = value.get<double>();
        if (std::isfinite(number)) {
            return number;
        }
    }
    Refuse(what, value);
}

float DataAssetJson::ToFloat(const nlohmann::json& value, std::string_view what) {
    const double number = ToDouble(value, what);
    // The size is compared while still a double, because converting a value beyond float's range
    // is undefined.
    if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
        Refuse(what, value);
    }
    return static_cast<float>(number);
}

void DataAssetJson::Refuse(std::string_view what, const nlohmann::json& value) {
    throw ItemDataError(fmt::format("invalid {0}: {1}", what, Describe(value)));
}

bool DataAssetJson::ToBool(const nlohmann::json& value, std::string_view what) {
    if (!value.is_boolean()) {
        Refuse(what, value);
    }
    return value.get<bool>();
}

std::string DataAssetJson::ToString(const nlohmann::json& value, std::string_view what) {
    if (!value.is_string()) {
        Refuse(what, value);
    }
    return value.get<std::string>();
}

std::optional<nlohmann::json> DataAssetJson::ParseRecord(std::string_view text, std::string_view name) {
    try {
        return ParseObject(text);
    } catch (const ItemDataError& e) {
        LogFailure(name, e.what());
        return std::nullopt;
    }
}

std::optional<std::string> DataAssetJson::LoadText(std::string_view assetName) {
    // Find is silent and checks the name, so a missing asset gives this one line rather than one
    // from the resources layer and a second from the reader.
    const auto path = engine::Resources::Find(assetName);
    if (!path) {
        LogFailure(assetName, "not found");
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that opens but is empty is no failure here: it returns an empty text, which
    // ParseObject then refuses as invalid JSON.
    if (in.bad() || !in.is_open()) {
        LogFailure(assetName, "not readable");
        return std::nullopt;
    }
    return text;
}

void DataAssetJson::LogFailure(std::string_view assetName, std::string_view reason) {
    engine::Log::Error(fmt::format("Couldn't read data asset {0}: {1}", assetName, reason));
}

} // namespace core
