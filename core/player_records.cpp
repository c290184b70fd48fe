/*
 * Holds the conversions and comparisons of the plain records: movement input to velocity, rating
 * to tier, dates to and from their binary and clock forms, and the cleaning of names. The
 * functions keep no state and work only from their arguments and the record's own fields. The date
 * conversions report values out of range as nullopt instead of clamping them.
 */
#include "core/player_records.h"

#include <cmath>

#include <fmt/format.h>

namespace core {

namespace {
std::int8_t SignOf(float v) {
    if (v > 0.0f) {
        return 1;
    }
    if (v < 0.0f) {
        return -1;
    }
    // Zero of either sign and NaN end up here, since both comparisons fail for them.
    return 0;
}
} // namespace

MoveInput MoveInput::FromVector(float vx, float vy) {
    return MoveInput(SignOf(vx), SignOf(vy));
}

std::string MoveInput::ToString() const {
    return fmt::format("{0},{1}", x, y);
}

bool MovementState::ApproximatelyEquals(const MovementState& other) const {
    // A moving sample differs even from an exact copy of itself.
    if (!input.IsZero() || !other.input.IsZero()) {
        return false;
    }
    const float dx = position.x - other.position.x;
    const float dy = position.y - other.position.y;
    const float dz = position.z - other.position.z;
    // Written as a negated "less than" so that a NaN distance counts as a change; ">=" would let
    // it pass as equal.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < 0.01f)) {
        return false;
    }
    if (!(std::fabs(yaw - other.yaw) < 0.01f)) {
        return false;
    }
    return running == other.running;
}

Vector3 MovementState::GetVelocity(float playerSpeed, float runningSpeedMultiplier) const {
    const float ix = input.x;
    const float iz = input.y;
    const float length = std::sqrt(ix * ix + iz * iz);
    // Standing still gives length 0, which must not reach the division below.
    if (length <= 1e-5f) {
        return Vector3{};
    }
    float speed = playerSpeed;
    if (running) {
        speed *= runningSpeedMultiplier;
    }
    // Dividing by the length keeps diagonals no faster than straight moves: input (1,1) at speed 4
    // gives about 2.83 on x and on z. The input's y drives the world's z.
    return Vector3{ix / length * speed, 0.0f, iz / length * speed};
}

RankTier RankedData::GetRankTier() const {
    if (gamesToGetRank != 0) {
        return RankTier::Unranked;
    }
    // Each tier spans 100 points, so 1250 / 100 = 12 is Warden1. From 1500 the quotient would
    // reach 15, the value of Unranked, hence the cap.
    if (rankRating < 1500) {
        return static_cast<RankTier>(rankRating / 100);
    }
    return RankTier::Warden3;
}

std::string RankedData::ToString() const {
    return fmt::format("rankRating={0}, gamesToGetRank={1}", rankRating, gamesToGetRank);
}

std::string EconomyItem::ToString() const {
    return fmt::format("id={0},defId={1},quantity={2}", id, defId, quantity);
}

std::optional<std::int64_t> DateTime::ToBinary() const {
    if (!IsValidTicks(ticks)) {
        return std::nullopt;
    }
    // Valid ticks stay below 2^62, so they never touch the two kind bits.
    const auto bits = static_cast<std::uint64_t>(ticks) | (static_cast<std::uint64_t>(kind) & 3u) << 62;
    return static_cast<std::int64_t>(bits);
}

std::optional<DateTime> DateTime::FromBinary(std::int64_t binary) {
    const auto bits = static_cast<std::uint64_t>(binary);
    const auto ticks = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 62) - 1));
    // The mask rules out negatives, but 62 bits can exceed MaxTicks: -1 has them all set and is
    // refused.
    if (!IsValidTicks(ticks)) {
        return std::nullopt;
    }
    return DateTime{ticks, static_cast<DateTimeKind>(bits >> 62)};
}

std::optional<DateTime> DateTime::FromTimePoint(TimePoint time, DateTimeKind kind) {
    const std::int64_t sinceEpoch = time.time_since_epoch().count();
    // Checked before the addition, which could otherwise overflow for extreme times.
    if (sinceEpoch < -UnixEpochTicks || sinceEpoch > MaxTicks - UnixEpochTicks) {
        return std::nullopt;
    }
    return DateTime{sinceEpoch + UnixEpochTicks, kind};
}

std::string StripMarkupBrackets(std::string text) {
    std::erase_if(text, [](char c) { return c == '<' || c == '>'; });
    return text;
}

std::string StripControlCharacters(std::string text) {
    std::string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = byte(i);
        if (c < 0x20 || c == 0x7F) {
            continue;
        }
        // U+0080..U+009F.
        if (c == 0xC2 && i + 1 < text.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
            // Skips the second byte; the loop's own step passes the first. C2 85 is dropped, while
            // C2 A9 is kept whole.
            ++i;
            continue;
        }
        // U+2028 and U+2029.
        if (c == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 &&
            (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

} // namespace core
