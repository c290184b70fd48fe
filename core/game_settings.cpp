/*
 * Reads, changes, checks and stores the settings of one match, addressed by a type code or as
 * text. SetSetting derives the expected kind of a value from the code's position, so the enum
 * order, the name table, the switches and the 0..2, 3..6, 7..10 split have to change together. It
 * checks the kind but not the range, and FromJson knows no gameplay ranges either, so
 * IsWithinRanges or ClampToRanges is a separate step for the caller. ToJson and FromJson share one
 * set of keys, several of which differ from the names ParseGameSettingType accepts.
 */
#include "core/game_settings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "engine/base/log.h"

namespace core {

namespace {

// Indexed by the enum's value, so an entry's place is its meaning: slot 4 has to stay
// "DayDuration" because GameSettingType::DayDuration is 4. A list that is too short still compiles
// and leaves empty names at the end.
constexpr std::array<std::string_view, GameSettingTypeCount> SettingNames = {
    "Speed",         "RunningSpeed",   "LootDropMult",          "AmountOfDays",        "DayDuration",
    "NightDuration", "TimeInSolitary", "TeleportToCellAtNight", "ShowNamesOnStorages", "ProximityChat",
    "FogOfSight"};

constexpr const char* MissingSetting = "Missing Game Setting in Enum";

// fmt prints a bool as true or false; ToString goes through here to get the capitalised words.
std::string BoolText(bool value) {
    return value ? "True" : "False";
}

// Rounds the limits inward, so a whole number that fits them also fits the fractional range. With
// a range of 1.5..4.5 the limits become 2 and 4: a value of 1 gives 2 and a value of 9 gives 4.
// The work is done in double, which holds every 32-bit whole number exactly.
std::uint32_t ClampWhole(std::uint32_t value, const FloatRange& range) {
    // A negative Min counts as 0, because the field is unsigned.
    const double low = std::max(0.0, std::ceil(static_cast<double>(range.Min)));
    const double high = std::floor(static_cast<double>(range.Max));
    double v = static_cast<double>(value);
    if (v > high) {
        v = high;
    }
    // The lower limit is applied last, so it wins when the limits cross: a range of 2.2..2.8 gives
    // limits 3 and 2, and the result is 3. It also brings the value back to 0 or more after a
    // negative Max.
    if (v < low) {
        v = low;
    }
    // Converting a double above the unsigned 32-bit maximum is undefined behaviour, so a result
    // raised by a huge Min is capped before the cast.
    return static_cast<std::uint32_t>(std::min(v, 4294967295.0));
}

} // namespace

// The match is exact and case-sensitive: "DayDuration" gives code 4, while "dayDuration" gives
// nullopt.
std::optional<GameSettingType> ParseGameSettingType(std::string_view name) {
    for (std::size_t i = 0; i < SettingNames.size(); ++i) {
        if (SettingNames[i] == name) {
            return static_cast<GameSettingType>(i);
        }
    }
    return std::nullopt;
}

// The bounds test lets a code without an enumerator, such as 11, be named without reading past the
// table. The returned view points at static text, so it stays valid.
std::string_view GameSettingTypeName(GameSettingType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < SettingNames.size() ? SettingNames[index] : std::string_view("Missing");
}

// Values are stored as given, with no range check. Neighbouring arguments of one type are easy to
// swap unnoticed: exchanging dayDuration and nightDuration still compiles.
GameSettings::GameSettings(std::uint32_t days, std::uint32_t dayDuration, std::uint32_t nightDuration,
                           std::uint32_t timeInSolitary, bool teleportToCells, bool showNamesOnStorages,
                           bool proximityChat, float speed, float runningSpeed, float lootDropMultiplier,
                           bool fogOfSight)
    : SpeedMultiplier(speed), RunningSpeedMultiplier(runningSpeed), LootDropMultiplier(lootDropMultiplier),
      AmountOfDaysPerGame(days), DayDurationInSeconds(dayDuration), NightDurationInSeconds(nightDuration),
      TimeInSolitary(timeInSolitary), TeleportPrisonersToCellsAtNight(teleportToCells),
      ShowNamesOnStorages(showNamesOnStorages), ProximityChat(proximityChat), FogOfSight(fogOfSight) {}

// Whole numbers become floats, which are exact up to 16777216; larger ones may be rounded, so read
// the field itself where every digit counts.
std::optional<std::variant<float, bool>> GameSettings::GetSetting(GameSettingType type) const {
    switch (type) {
    case GameSettingType::Speed:
        return SpeedMultiplier;
    case GameSettingType::RunningSpeed:
        return RunningSpeedMultiplier;
    case GameSettingType::LootDropMult:
        return LootDropMultiplier;
    case GameSettingType::AmountOfDays:
        return static_cast<float>(AmountOfDaysPerGame);
    case GameSettingType::DayDuration:
        return static_cast<float>(DayDurationInSeconds);
    case GameSettingType::NightDuration:
        return static_cast<float>(NightDurationInSeconds);
    case GameSettingType::TimeInSolitary:
        return static_cast<float>(TimeInSolitary);
    case GameSettingType::TeleportToCellAtNight:
        return TeleportPrisonersToCellsAtNight;
    case GameSettingType::ShowNamesOnStorages:
        return ShowNamesOnStorages;
    case GameSettingType::ProximityChat:
        return ProximityChat;
    case GameSettingType::FogOfSight:
        return FogOfSight;
    }
    // Reached only by a code without an enumerator, since each case above returns.
    engine::Log::Error(MissingSetting);
    return std::nullopt;
}

std::optional<float> GameSettings::GetNumericSetting(GameSettingType type) const {
    auto value = GetSetting(type);
    if (!value) {
        return std::nullopt;
    }
    // get_if gives null when the variant holds a float, so the std::get below cannot throw.
    if (const auto* flag = std::get_if<bool>(&*value)) {
        return *flag ? 1.0f : 0.0f;
    }
    return std::get<float>(*value);
}

bool GameSettings::SetSetting(GameSettingType type, const GameSettingValue& value) {
    const auto index = static_cast<int>(type);
    if (index < 0 || index >= GameSettingTypeCount) {
        engine::Log::Error(MissingSetting);
        return false;
    }
    // The number is the place of the alternative in GameSettingValue: 0 float, 1 unsigned, 2 bool.
    // DayDuration has code 4 and so expects 1; passing 240.0f, whose index is 0, is refused rather
    // than converted.
    const std::size_t expected = index <= 2 ? 0 : (index <= 6 ? 1 : 2);
    if (value.index() != expected) {
        engine::Log::Error(fmt::format("Wrong value kind for game setting {0}", GameSettingTypeName(type)));
        return false;
    }
    // The kind has been checked by now, so no std::get in these cases can throw. A new enumerator
    // needs a case here, or the call would return true without storing.
    switch (type) {
    case GameSettingType::Speed:
        SpeedMultiplier = std::get<float>(value);
        break;
    case GameSettingType::RunningSpeed:
        RunningSpeedMultiplier = std::get<float>(value);
        break;
    case GameSettingType::LootDropMult:
        LootDropMultiplier = std::get<float>(value);
        break;
    case GameSettingType::AmountOfDays:
        AmountOfDaysPerGame = std::get<std::uint32_t>(value);
        break;
    case GameSettingType::DayDuration:
        DayDurationInSeconds = std::get<std::uint32_t>(value);
        break;
    case GameSettingType::NightDuration:
        NightDurationInSeconds = std::get<std::uint32_t>(value);
        break;
    case GameSettingType::TimeInSolitary:
        TimeInSolitary = std::get<std::uint32_t>(value);
        break;
    case GameSettingType::TeleportToCellAtNight:
        TeleportPrisonersToCellsAtNight = std::get<bool>(value);
        break;
    case GameSettingType::ShowNamesOnStorages:
        ShowNamesOnStorages = std::get<bool>(value);
        break;
    case GameSettingType::ProximityChat:
        ProximityChat = std::get<bool>(value);
        break;
    case GameSettingType::FogOfSight:
        FogOfSight = std::get<bool>(value);
        break;
    }
    return true;
}

// Walks the ranges, not the settings: a numeric setting without an entry goes unchecked, and an
// empty map gives true.
bool GameSettings::IsWithinRanges(const GameSettingsRanges& ranges) const {
    for (const auto& [type, range] : ranges) {
        if (!IsNumericSetting(type)) {
            continue;
        }
        auto value = GetNumericSetting(type);
        // NaN needs its own test, because ordering comparisons with NaN are false and would not
        // show it as outside the limits.
        if (!value || std::isnan(*value) || range.IsOutOfRange(*value)) {
            return false;
        }
    }
    return true;
}

// Settings without an entry in the map stay as they are.
void GameSettings::ClampToRanges(const GameSettingsRanges& ranges) {
    auto clampFloat = [](float& field, const FloatRange& range) {
        // NaN is sent to Min, as neither comparison would catch it; positive infinity ends at Max
        // through the second branch.
        if (std::isnan(field) || field < range.Min) {
            field = range.Min;
        } else if (field > range.Max) {
            field = range.Max;
        }
    };
    for (const auto& [type, range] : ranges) {
        switch (type) {
        case GameSettingType::Speed:
            clampFloat(SpeedMultiplier, range);
            break;
        case GameSettingType::RunningSpeed:
            clampFloat(RunningSpeedMultiplier, range);
            break;
        case GameSettingType::LootDropMult:
            clampFloat(LootDropMultiplier, range);
            break;
        case GameSettingType::AmountOfDays:
            AmountOfDaysPerGame = ClampWhole(AmountOfDaysPerGame, range);
            break;
        case GameSettingType::DayDuration:
            DayDurationInSeconds = ClampWhole(DayDurationInSeconds, range);
            break;
        case GameSettingType::NightDuration:
            NightDurationInSeconds = ClampWhole(NightDurationInSeconds, range);
            break;
        case GameSettingType::TimeInSolitary:
            TimeInSolitary = ClampWhole(TimeInSolitary, range);
            break;
        // Flags have no limits to apply, so a range listed for one is ignored, as in
        // IsWithinRanges.
        default:
            break;
        }
    }
}

std::string GameSettings::ToString() const {
    std::string text;
    text += fmt::format("SpeedMultiplier = {}\n", SpeedMultiplier);
    text += fmt::format("RunningSpeedMultiplier = {}\n", RunningSpeedMultiplier);
    text += fmt::format("LootDropMultiplier = {}\n", LootDropMultiplier);
    text += fmt::format("AmountOfDaysPerGame = {}\n", AmountOfDaysPerGame);
    text += fmt::format("DayDurationInSeconds = {}\n", DayDurationInSeconds);
    text += fmt::format("NightDurationInSeconds = {}\n", NightDurationInSeconds);
    text += fmt::format("TimeInSolitary = {}\n", TimeInSolitary);
    text += fmt::format("TeleportPrisonersToCellsAtNight = {}\n", BoolText(TeleportPrisonersToCellsAtNight));
    text += fmt::format("ShowNamesOnStorages = {}\n", BoolText(ShowNamesOnStorages));
    text += fmt::format("ProximityChat = {}\n", BoolText(ProximityChat));
    text += fmt::format("FogOfSight = {}\n", BoolText(FogOfSight));
    return text;
}

// ordered_json keeps the keys in the order they are added, so equal settings give identical text.
// The library writes NaN and infinity as null, so such a value does not survive a round trip.
std::string GameSettings::ToJson() const {
    nlohmann::ordered_json json;
    json["SpeedMultiplier"] = SpeedMultiplier;
    json["RunningSpeedMultiplier"] = RunningSpeedMultiplier;
    json["LootDropMultiplier"] = LootDropMultiplier;
    json["AmountOfDaysPerGame"] = AmountOfDaysPerGame;
    json["DayDurationInSeconds"] = DayDurationInSeconds;
    json["NightDurationInSeconds"] = NightDurationInSeconds;
    json["TimeInSolitary"] = TimeInSolitary;
    json["TeleportPrisonersToCellsAtNight"] = TeleportPrisonersToCellsAtNight;
    json["ShowNamesOnStorages"] = ShowNamesOnStorages;
    json["ProximityChat"] = ProximityChat;
    json["FogOfSight"] = FogOfSight;
    return json.dump();
}

std::optional<GameSettings> GameSettings::FromJson(std::string_view text, std::string_view recordName) {
    const auto json = DataAssetJson::ParseRecord(text, recordName);
    if (!json) {
        return std::nullopt;
    }
    // Starts from the member defaults, and each reader below overwrites one field, so one bad or
    // missing entry does not cost the others.
    GameSettings settings;
    auto readFloat = [&](const char* key, float& field) {
        DataAssetJson::ReadField(*json, key, recordName, [&](const nlohmann::json& v, const char* what) {
            // The field is assigned only once the conversion has returned a value; the same holds
            // for the two readers below.
            field = DataAssetJson::ToFloat(v, what);
        });
    };
    auto readWhole = [&](const char* key, std::uint32_t& field) {
        DataAssetJson::ReadField(*json, key, recordName, [&](const nlohmann::json& v, const char* what) {
            // The bounds passed to ToInteger are those of the unsigned 32-bit field, so the cast
            // loses nothing: 4294967295 is accepted and 4294967296 is not.
            field = static_cast<std::uint32_t>(DataAssetJson::ToInteger(v, 0, 4294967295LL, what));
        });
    };
    auto readBool = [&](const char* key, bool& field) {
        DataAssetJson::ReadField(*json, key, recordName, [&](const nlohmann::json& v, const char* what) {
            field = DataAssetJson::ToBool(v, what);
        });
    };
    // These keys have to match those in ToJson letter for letter; a key changed on one side only
    // would make the setting fall back to its default on loading.
    readFloat("SpeedMultiplier", settings.SpeedMultiplier);
    readFloat("RunningSpeedMultiplier", settings.RunningSpeedMultiplier);
    readFloat("LootDropMultiplier", settings.LootDropMultiplier);
    readWhole("AmountOfDaysPerGame", settings.AmountOfDaysPerGame);
    readWhole("DayDurationInSeconds", settings.DayDurationInSeconds);
    readWhole("NightDurationInSeconds", settings.NightDurationInSeconds);
    readWhole("TimeInSolitary", settings.TimeInSolitary);
    readBool("TeleportPrisonersToCellsAtNight", settings.TeleportPrisonersToCellsAtNight);
    readBool("ShowNamesOnStorages", settings.ShowNamesOnStorages);
    readBool("ProximityChat", settings.ProximityChat);
    readBool("FogOfSight", settings.FogOfSight);
    return settings;
}

} // namespace core
