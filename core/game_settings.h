#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/player_records.h"

namespace core {

// The order is also the wire order of GameSettings.
enum class GameSettingType : std::uint8_t {
    Speed = 0,
    RunningSpeed = 1,
    LootDropMult = 2,
    AmountOfDays = 3,
    DayDuration = 4,
    NightDuration = 5,
    TimeInSolitary = 6,
    TeleportToCellAtNight = 7,
    ShowNamesOnStorages = 8,
    ProximityChat = 9,
    FogOfSight = 10,
};

inline constexpr int GameSettingTypeCount = 11;

std::optional<GameSettingType> ParseGameSettingType(std::string_view name);
std::string_view GameSettingTypeName(GameSettingType type);
// The seven numeric settings (0..6); the rest are flags.
constexpr bool IsNumericSetting(GameSettingType type) {
    return static_cast<int>(type) <= 6;
}

// A setting's value: float for 0..2, unsigned for 3..6, bool for 7..10.
using GameSettingValue = std::variant<float, std::uint32_t, bool>;

using GameSettingsRanges = std::map<GameSettingType, FloatRange>;

// The settings of one match: edited by the lobby's creator, confirmed by the server.
// A plain value; copies are independent.
struct GameSettings {
    float SpeedMultiplier = 1.0f;
    float RunningSpeedMultiplier = 1.5f;
    float LootDropMultiplier = 1.0f;
    std::uint32_t AmountOfDaysPerGame = 3;
    std::uint32_t DayDurationInSeconds = 240;
    std::uint32_t NightDurationInSeconds = 120;
    std::uint32_t TimeInSolitary = 30;
    bool TeleportPrisonersToCellsAtNight = true;
    bool ShowNamesOnStorages = true;
    bool ProximityChat = true;
    bool FogOfSight = true;

    GameSettings() = default;
    // Note the argument order differs from the field order.
    GameSettings(std::uint32_t days, std::uint32_t dayDuration, std::uint32_t nightDuration,
                 std::uint32_t timeInSolitary, bool teleportToCells, bool showNamesOnStorages,
                 bool proximityChat, float speed, float runningSpeed, float lootDropMultiplier,
                 bool fogOfSight);

    // A float for 0..6 (whole-number settings converted), a bool for 7..10; logs
    // "Missing Game Setting in Enum" and gives nullopt for any other value.
    std::optional<std::variant<float, bool>> GetSetting(GameSettingType type) const;
    // Stores the value when it has the setting's own kind; otherwise logs and changes nothing.
    bool SetSetting(GameSettingType type, const GameSettingValue& value);
    // The setting as a number (flags 0 or 1); nullopt for an unknown type.
    std::optional<float> GetNumericSetting(GameSettingType type) const;

    // True when every numeric setting that has a range lies inside it.
    bool IsWithinRanges(const GameSettingsRanges& ranges) const;
    // Brings every numeric setting into its range (whole-number settings stay whole).
    void ClampToRanges(const GameSettingsRanges& ranges);

    GameSettings Clone() const { return *this; }
    std::string ToString() const;

    // The stored JSON form (field names as keys). FromJson gives nullopt (logged under `recordName`)
    // for text that is not a JSON object; a field of the wrong kind or out of its range (a
    // non-finite number included) is logged and keeps its default, as does a missing one.
    std::string ToJson() const;
    static std::optional<GameSettings> FromJson(std::string_view text,
                                                std::string_view recordName = "stored game settings");

    friend bool operator==(const GameSettings&, const GameSettings&) = default;
};

} // namespace core
