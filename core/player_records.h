#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/game_enums.h"
#include "engine/base/math.h"

namespace core {

// Positions in records are the engine's vectors (x right, y up, z forward).
using Vector3 = engine::Vector3;

// One cosmetic item index; 255 means that the slot holds nothing.
struct SkinId {
    static constexpr std::uint8_t NoSkin = 255;

    std::uint8_t value = NoSkin;

    constexpr SkinId() = default;
    constexpr SkinId(std::uint8_t v) : value(v) {} // a plain copy of the byte, both ways
    constexpr operator std::uint8_t() const { return value; }

    constexpr bool IsSet() const { return value != NoSkin; }
};

// The five cosmetic slots of a player, in wire order. A default set is empty (every slot 255).
struct SkinSet {
    SkinId pet;
    SkinId prisonerHat;
    SkinId guardHat;
    SkinId runningTrailColor;
    SkinId storageBoxColor;

    static constexpr SkinSet None() { return SkinSet{}; }
    friend constexpr bool operator==(const SkinSet&, const SkinSet&) = default;
};

enum class PreferredRole : std::uint8_t {
    Any = 0,
    Guard = 1,
    Prisoner = 2,
};

// Who the local player is and how they look; sent with every request that creates or joins a game.
struct JoinProfile {
    std::string playerName;
    bool isNewPlayer = false;
    SkinSet skins;
    PreferredRole preferredRole = PreferredRole::Any;

    friend bool operator==(const JoinProfile&, const JoinProfile&) = default;
};

// The sign of the movement input on each axis: -1, 0 or 1.
struct MoveInput {
    std::int8_t x = 0;
    std::int8_t y = 0;

    constexpr MoveInput() = default;
    constexpr MoveInput(std::int8_t ix, std::int8_t iy) : x(ix), y(iy) {}
    // From an analogue input vector: each component becomes its sign.
    static MoveInput FromVector(float vx, float vy);

    constexpr bool IsZero() const { return x == 0 && y == 0; }
    std::string ToString() const; // "x,y"
    friend constexpr bool operator==(MoveInput, MoveInput) = default;
};

// One movement sample of a player. Copied whole; never shared.
struct MovementState {
    Vector3 position;
    float yaw = 0.0f; // degrees about the vertical axis
    MoveInput input;
    bool running = false;

    static constexpr MovementState Zero() { return MovementState{}; }

    // The "has the sample changed" test used before sending: only idle samples can be equal.
    bool ApproximatelyEquals(const MovementState& other) const;

    // Velocity for extrapolation. `playerSpeed` is the match's walking speed and
    // `runningSpeedMultiplier` the settings' running factor (applied only while running).
    Vector3 GetVelocity(float playerSpeed, float runningSpeedMultiplier) const;

    friend bool operator==(const MovementState&, const MovementState&) = default;
};

enum class RankTier : std::uint8_t {
    Bronze1 = 0,
    Bronze2 = 1,
    Bronze3 = 2,
    Silver1 = 3,
    Silver2 = 4,
    Silver3 = 5,
    Gold1 = 6,
    Gold2 = 7,
    Gold3 = 8,
    Diamond1 = 9,
    Diamond2 = 10,
    Diamond3 = 11,
    Warden1 = 12,
    Warden2 = 13,
    Warden3 = 14,
    Unranked = 15,
};

// A player's rank rating and the placement games still to play (0 = the player has a rank).
struct RankedData {
    std::uint16_t rankRating = 0;
    std::uint8_t gamesToGetRank = 0;

    RankTier GetRankTier() const;
    int GetRankProgress() const { return rankRating % 100; }
    bool HasRank() const { return gamesToGetRank == 0; }
    std::string ToString() const; // "rankRating={0}, gamesToGetRank={1}"

    friend bool operator==(const RankedData&, const RankedData&) = default;
};

// A player's user id on a desktop game platform; absent for phone players.
struct OptionalPlatformId {
    std::optional<std::uint64_t> value;

    OptionalPlatformId() = default;
    explicit OptionalPlatformId(std::optional<std::uint64_t> id) : value(id) {}

    // True and the id when present; false and 0 when absent.
    bool TryGetPlatformId(std::uint64_t& id) const {
        id = value.value_or(0);
        return value.has_value();
    }
    const std::optional<std::uint64_t>& GetValue() const { return value; }

    friend bool operator==(const OptionalPlatformId&, const OptionalPlatformId&) = default;
};

// One row of the game browser. `name` has already had "<" and ">" removed when read from the wire.
struct GameBrowserEntry {
    std::int32_t gameId = 0;
    std::string name;
    bool inGame = false;
    std::uint8_t playerCount = 0;
    std::uint8_t maxPlayers = 0;
    std::uint8_t language = 0; // GameLanguage, 0 = Any
    MapId map = MapId::Map1;
    bool hasOfficialSettings = false;

    friend bool operator==(const GameBrowserEntry&, const GameBrowserEntry&) = default;
};

// Inclusive numeric bounds.
struct FloatRange {
    float Min = 0.0f;
    float Max = 0.0f;

    bool IsOutOfRange(float value) const { return value < Min || value > Max; }
    bool IsOutOfRange(int value) const { return IsOutOfRange(static_cast<float>(value)); }

    friend bool operator==(const FloatRange&, const FloatRange&) = default;
};

// One owned cosmetic or crate of the player's persistent collection; quantity 0 in a server result
// means that the item was removed.
struct EconomyItem {
    std::uint64_t id = 0;
    std::uint32_t defId = 0;
    std::uint16_t quantity = 0;

    std::string ToString() const; // "id={0},defId={1},quantity={2}"
    std::vector<EconomyItem> ToBatch() const { return {*this}; }

    friend bool operator==(const EconomyItem&, const EconomyItem&) = default;
};

using EconomyItemBatch = std::vector<EconomyItem>;

enum class DateTimeKind : std::uint8_t {
    Unspecified = 0,
    Utc = 1,
    Local = 2,
    LocalAmbiguousDst = 3, // a local time that fell in a repeated daylight-saving hour
};

// A date and time as 100-nanosecond ticks since 0001-01-01 00:00 and a kind. For the local kinds the
// ticks are those of the UTC instant, so every kind names one instant; display converts to local time.
struct DateTime {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    using TimePoint = std::chrono::sys_time<Ticks>;

    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999; // 9999-12-31 23:59:59.9999999
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

    std::int64_t ticks = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;

    static constexpr bool IsValidTicks(std::int64_t t) { return t >= 0 && t <= MaxTicks; }

    // The 64-bit binary form: ticks in the low 62 bits, the kind in the top 2. nullopt for ticks
    // outside 0001-01-01 .. 9999-12-31.
    std::optional<std::int64_t> ToBinary() const;
    static std::optional<DateTime> FromBinary(std::int64_t binary);

    TimePoint ToTimePoint() const { return TimePoint(Ticks(ticks - UnixEpochTicks)); }
    // nullopt outside the representable years.
    static std::optional<DateTime> FromTimePoint(TimePoint time, DateTimeKind kind = DateTimeKind::Utc);

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Removes every "<" and ">" so that a name from another player cannot carry markup.
std::string StripMarkupBrackets(std::string text);
// Removes the control characters (C0, DEL, C1) and the line and paragraph separators from valid
// UTF-8, so that a name from another player always stays on one line.
std::string StripControlCharacters(std::string text);

} // namespace core
