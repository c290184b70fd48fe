#pragma once

#include "core/game_enums.h"
#include "core/stats_profile.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

namespace core {

// Holds the local statistics profile: loaded when the manager wakes, every change saved at once and
// passed on to the daily quests. Nothing is counted in explore mode. Main thread only.
class StatsManager : public engine::Singleton<StatsManager> {
public:
    void Awake() override;

    void AddToStat(StatType type, int amount);
    const StatsProfile& GetProfile() const { return profile_; }

private:
    StatsProfile profile_;
};

// The total time the program has run over all runs, saved once a second. Each tracker adds only the
// real time since it was itself created to what was stored when it woke, so a scene reload that makes
// a new tracker never counts the same seconds twice. Main thread only.
class PlayTimeTracker : public engine::Singleton<PlayTimeTracker> {
public:
    static constexpr float SaveInterval = 1.0f;

    void Awake() override;

    float GetPlayTime() const;

private:
    float storedTime_ = 0.0f;
    double createdAt_ = 0.0;
};

} // namespace core
