#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/game_services.h"
#include "core/utc_time.h"

namespace core {

enum class LeavePenaltyLocation : std::uint8_t {
    Normal = 0, // casual games
    Ranked = 1,
};

inline constexpr int LeavePenaltyLocationCount = 2;
std::string ToString(LeavePenaltyLocation location);

// The leave penalties of one kind of game. Each penalty inside a 24-hour window that starts with
// the window's first one lasts longer, by the location's duration table (last entry repeating).
// Only the counter and the two times are stored; the durations are set after every load. Times are
// UTC and every operation is given "now", so tests drive it with any clock.
struct LeavePenaltyRecord {
    static constexpr std::int64_t WindowSeconds = 24 * 60 * 60;

    std::vector<int> durations;
    int penaltiesInWindow = 0;
    UtcTime firstPenaltyInWindowTime = UtcTimeText::MinValue();
    std::optional<UtcTime> penaltyLiftTime;

    LeavePenaltyRecord() = default;
    explicit LeavePenaltyRecord(LeavePenaltyLocation location);

    // A location outside the two logs "Missing penalty location" and changes nothing.
    void SetUpForLocation(LeavePenaltyLocation location);
    bool IsWindowExpired(UtcTime now) const;
    // Seconds of the next penalty: the first duration once the window has expired.
    int GetNextPenaltyDuration(UtcTime now) const;
    void AddPenalty(UtcTime now);
    // The lift time when a penalty is active, else false with the minimum date.
    bool HasActivePenalty(UtcTime& liftTime) const;
    UtcTime GetLiftTime() const { return penaltyLiftTime.value_or(UtcTimeText::MinValue()); }
    void Lift() { penaltyLiftTime.reset(); }

    std::string ToJson() const;
    // Nullopt (logged) only for text that is not a JSON object; a bad field is logged and defaulted.
    static std::optional<LeavePenaltyRecord> FromJson(std::string_view text, std::string_view name);
};

// The penalty record of each location: loaded at start-up, saved after every change, advanced each
// frame. Decides whether leaving the current game costs a penalty. Main thread only.
class LeavePenaltyManager : public ILeavePenaltyService {
public:
    void Init();
    void Tick();
    void ApplyLeavePenaltyIfNeeded() override;
    static bool ShouldPenalizeLeave();
    void ApplyPenalty(LeavePenaltyLocation location);
    void LiftPenalty(LeavePenaltyLocation location);
    bool HasActivePenalty(LeavePenaltyLocation location) const;
    // Fractional seconds until the lift time (negative once passed; 0 without a penalty).
    double GetSecondsLeft(LeavePenaltyLocation location) const;
    // Ranked for a ranked game, else Normal; outside a game logs and gives Normal.
    static LeavePenaltyLocation GetCurrentLocation();
    int GetNextPenaltyDuration() const;

    // Null (logged) for a location outside the two.
    const LeavePenaltyRecord* Find(LeavePenaltyLocation location) const;

private:
    LeavePenaltyRecord* FindMutable(LeavePenaltyLocation location) {
        return const_cast<LeavePenaltyRecord*>(std::as_const(*this).Find(location));
    }

    std::map<LeavePenaltyLocation, LeavePenaltyRecord> records_{
        {LeavePenaltyLocation::Normal, LeavePenaltyRecord(LeavePenaltyLocation::Normal)},
        {LeavePenaltyLocation::Ranked, LeavePenaltyRecord(LeavePenaltyLocation::Ranked)}};
};

} // namespace core
