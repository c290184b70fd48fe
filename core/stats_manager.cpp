/*
 * Keeps two stored totals: counts per statistic, written on each change, and play time, written on
 * a repeating timer. Both are loaded in Awake, which must run before either is changed or saved,
 * or the stored values would be overwritten.
 */
#include "core/stats_manager.h"

#include <fmt/format.h>

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/local_save_storage.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"

namespace core {

void StatsManager::Awake() {
    profile_ = LocalSaveStorage::LoadStatsProfile();
}

void StatsManager::AddToStat(StatType type, int amount) {
    if (GameSessionState::IsExploreMode()) {
        return;
    }
    engine::Log::Info(fmt::format("Adding stat {0} with quantity of {1}", ToString(type), amount));
    profile_.AddStat(type, amount);
    LocalSaveStorage::SaveStatsProfile(profile_);
    if (auto* quests = GameServices<IQuestsService>::Get()) {
        quests->AddProgress(type, amount);
    }
}

void PlayTimeTracker::Awake() {
    storedTime_ = LocalSaveStorage::LoadPlayTime();
    createdAt_ = engine::Time::realtimeSinceStartupAsDouble();
    InvokeRepeating(
        [this] {
            // A second, unregistered tracker would write its own total over the first one's.
            if (IsRegisteredInstance()) {
                LocalSaveStorage::SavePlayTime(GetPlayTime());
            }
        },
        SaveInterval, SaveInterval);
}

float PlayTimeTracker::GetPlayTime() const {
    // The subtraction is done in double and only the difference narrowed, so a long uptime costs
    // no precision. With 100 stored, created at 20 and now 50, the result is 130.
    return storedTime_ + static_cast<float>(engine::Time::realtimeSinceStartupAsDouble() - createdAt_);
}

} // namespace core
