/*
 * Decides whether leaving a match costs a penalty, how long it lasts and when it ends. A record
 * counts leaves inside a time window and uses that count to pick a duration from its location's
 * table. The manager holds the records by location: Init loads them, ApplyLeavePenaltyIfNeeded
 * adds to one, and Tick lifts those whose time has run out. Both changes are saved at once, so the
 * stored record follows the one in memory. Init has to run before the other calls can find a
 * loaded record.
 */
#include "core/leave_penalty.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "core/game_session_state.h"
#include "core/local_save_storage.h"
#include "engine/base/log.h"

namespace core {

namespace {

// Seconds, indexed by the number of leaves already counted in the window. The last entry also
// serves every later leave.
const std::vector<int> NormalDurations = {0, 180, 240, 300, 360};
const std::vector<int> RankedDurations = {300, 1200, 3600, 3600, 3600};

} // namespace

std::string ToString(LeavePenaltyLocation location) {
    switch (location) {
    case LeavePenaltyLocation::Normal:
        return "Normal";
    case LeavePenaltyLocation::Ranked:
        return "Ranked";
    }
    return std::to_string(static_cast<int>(location));
}

LeavePenaltyRecord::LeavePenaltyRecord(LeavePenaltyLocation location) {
    SetUpForLocation(location);
}

void LeavePenaltyRecord::SetUpForLocation(LeavePenaltyLocation location) {
    switch (location) {
    case LeavePenaltyLocation::Normal:
        durations = NormalDurations;
        return;
    case LeavePenaltyLocation::Ranked:
        durations = RankedDurations;
        return;
    }
    // Reached only for a value outside the enum; durations keeps what it held.
    engine::Log::Error("Missing penalty location");
}

bool LeavePenaltyRecord::IsWindowExpired(UtcTime now) const {
    // The comparison is strict, so a leave exactly at the window's end still belongs to it.
    return firstPenaltyInWindowTime + std::chrono::seconds(WindowSeconds) < now;
}

int LeavePenaltyRecord::GetNextPenaltyDuration(UtcTime now) const {
    if (durations.empty()) {
        return 0;
    }
    if (IsWindowExpired(now)) {
        // An expired window makes the next leave a first one again, whatever the stored count
        // says.
        return durations.front();
    }
    const int last = static_cast<int>(durations.size()) - 1;
    // The clamp keeps the index inside the table: with five entries last is 4, so a sixth leave,
    // with a count of 5, reads entry 4 again.
    return durations[static_cast<std::size_t>(std::clamp(penaltiesInWindow, 0, last))];
}

// The window starts at its first leave and later ones do not extend it. In one ranked window the
// first leave blocks for 300 s, the second for 1200 s and the third for 3600 s.
void LeavePenaltyRecord::AddPenalty(UtcTime now) {
    if (IsWindowExpired(now)) {
        penaltiesInWindow = 0;
        firstPenaltyInWindowTime = now;
    }
    // Must be read after the window reset and before the count goes up; otherwise the first leave
    // would take the second entry.
    const int duration = GetNextPenaltyDuration(now);
    if (duration != 0) {
        // The block runs from now and replaces an earlier lift time instead of adding to it.
        penaltyLiftTime = now + std::chrono::seconds(duration);
    } else {
        penaltyLiftTime.reset(); // a first casual leave in a window counts but blocks nothing
    }
    // Stops at the largest int, since going past it would be signed overflow.
    if (penaltiesInWindow < std::numeric_limits<int>::max()) {
        ++penaltiesInWindow;
    }
}

bool LeavePenaltyRecord::HasActivePenalty(UtcTime& liftTime) const {
    // Written even when the result is false, so the caller must check the result before using the
    // time.
    liftTime = GetLiftTime();
    return penaltyLiftTime.has_value();
}

std::string LeavePenaltyRecord::ToJson() const {
    nlohmann::ordered_json json;
    json["penaltiesInWindow"] = penaltiesInWindow;
    json["firstPenaltyInWindowTime"] = UtcTimeText::Format(firstPenaltyInWindowTime);
    json["penaltyLiftTime"] = penaltyLiftTime ? nlohmann::ordered_json(UtcTimeText::Format(*penaltyLiftTime))
                                              : nlohmann::ordered_json(nullptr);
    return json.dump();
}

// Durations are not part of the saved text and are not read here; SetUpForLocation is what fills
// them for a location.
std::optional<LeavePenaltyRecord> LeavePenaltyRecord::FromJson(std::string_view text, std::string_view name) {
    const auto json = DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    auto readTime = [](const nlohmann::json& value, const char* what) {
        auto time =
            value.is_string() ? UtcTimeText::Parse(value.get_ref<const std::string&>()) : std::nullopt;
        if (!time) {
            // This call must not return, because the line after the check dereferences time.
            DataAssetJson::Refuse(what, value);
        }
        return *time;
    };
    LeavePenaltyRecord record;
    DataAssetJson::ReadField(
        *json, "penaltiesInWindow", name, [&](const nlohmann::json& v, const char* what) {
            record.penaltiesInWindow =
                static_cast<int>(DataAssetJson::ToInteger(v, 0, std::numeric_limits<int>::max(), what));
        });
    DataAssetJson::ReadField(*json, "firstPenaltyInWindowTime", name,
                             [&](const nlohmann::json& v, const char* what) {
                                 record.firstPenaltyInWindowTime = readTime(v, what);
                             });
    DataAssetJson::ReadField(*json, "penaltyLiftTime", name, [&](const nlohmann::json& v, const char* what) {
        // ToJson writes null for no active penalty, so null is accepted here and leaves the lift
        // time unset.
        if (!v.is_null()) {
            record.penaltyLiftTime = readTime(v, what);
        }
    });
    return record;
}

// ---------------------------------------------------------------------------------------------------

void LeavePenaltyManager::Init() {
    for (int location = 0; location < LeavePenaltyLocationCount; ++location) {
        // Relies on the locations being numbered from 0 without gaps up to
        // LeavePenaltyLocationCount.
        const auto value = static_cast<LeavePenaltyLocation>(location);
        if (auto record = LocalSaveStorage::LoadLeavePenalty(value)) {
            records_[value] = std::move(*record);
        }
    }
}

void LeavePenaltyManager::Tick() {
    for (auto& [location, record] : records_) {
        // The lift time is tested first because GetSecondsLeft also gives 0 when there is no
        // penalty; without the test, such records would be lifted and saved again on every tick.
        if (record.penaltyLiftTime && GetSecondsLeft(location) <= 0.0) {
            LiftPenalty(location);
        }
    }
}

// Has to be called while the session state still describes the match being left, as both the
// decision and the location are read from it.
void LeavePenaltyManager::ApplyLeavePenaltyIfNeeded() {
    if (GameSessionState::IsInGame() && ShouldPenalizeLeave()) {
        ApplyPenalty(GetCurrentLocation());
    }
}

bool LeavePenaltyManager::ShouldPenalizeLeave() {
    if (!GameSessionState::IsInGame() || !GameSessionState::matchStarted || GameSessionState::exploreMode) {
        return false;
    }
    // A ranked leave counts even after an escape or in a private game; those two exceptions apply
    // to unranked games only.
    return GameSessionState::isRanked ||
           (!GameSessionState::HasLocalPrisonerEscaped() && !GameSessionState::isPrivate);
}

const LeavePenaltyRecord* LeavePenaltyManager::Find(LeavePenaltyLocation location) const {
    auto it = records_.find(location);
    if (it == records_.end()) {
        engine::Log::Error("Missing penalty location");
        return nullptr;
    }
    return &it->second;
}

void LeavePenaltyManager::ApplyPenalty(LeavePenaltyLocation location) {
    if (auto* record = FindMutable(location)) {
        record->AddPenalty(UtcTimeText::Now());
        LocalSaveStorage::SaveLeavePenalty(*record, location);
    }
}

void LeavePenaltyManager::LiftPenalty(LeavePenaltyLocation location) {
    if (auto* record = FindMutable(location)) {
        record->Lift();
        LocalSaveStorage::SaveLeavePenalty(*record, location);
    }
}

bool LeavePenaltyManager::HasActivePenalty(LeavePenaltyLocation location) const {
    const auto* record = Find(location);
    // Looks only at whether a lift time is set, so a penalty whose time has passed stays active
    // until Tick lifts it.
    return record != nullptr && record->penaltyLiftTime.has_value();
}

double LeavePenaltyManager::GetSecondsLeft(LeavePenaltyLocation location) const {
    const auto* record = Find(location);
    if (record == nullptr || !record->penaltyLiftTime) {
        return 0.0;
    }
    // Negative once the lift time has passed, which is why Tick compares with <= 0.
    return std::chrono::duration<double>(*record->penaltyLiftTime - UtcTimeText::Now()).count();
}

LeavePenaltyLocation LeavePenaltyManager::GetCurrentLocation() {
    if (!GameSessionState::IsInGame()) {
        engine::Log::Error("Tried to get penalty location when we are not in game!");
        return LeavePenaltyLocation::Normal;
    }
    return GameSessionState::isRanked ? LeavePenaltyLocation::Ranked : LeavePenaltyLocation::Normal;
}

int LeavePenaltyManager::GetNextPenaltyDuration() const {
    // Outside a game this logs an error and answers for the Normal location.
    const auto* record = Find(GetCurrentLocation());
    return record != nullptr ? record->GetNextPenaltyDuration(UtcTimeText::Now()) : 0;
}

} // namespace core
