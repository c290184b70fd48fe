/*
 * Start copies the level's profile onto the volume and remembers its saturation.
 * HandleRemoteCameraMode then switches between that value and the grey look, so it relies on Start
 * having run: before that, switching off would write the initial 0.
 */
#include "match/post_processing.h"

#include "core/settings_manager.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"

namespace match {

bool PostProcessingManager::IsPostProcessingOn() {
    return core::PlatformInfo::IsStandalone();
}

void PostProcessingManager::Start() {
    if (!ppVolume) {
        engine::Log::Error("Couldn't get color adjustments");
        return;
    }
    ppVolume->profile = postProcessingData;
    if (ppVolume->profile.colorAdjustments) {
        baseSaturation = ppVolume->profile.colorAdjustments->saturation;
    } else {
        engine::Log::Error("Couldn't get color adjustments");
    }
    // Reached with or without colour adjustments, so a sparse profile still gets its on/off state.
    ppVolume->SetEnabled(IsPostProcessingOn());
}

void PostProcessingManager::HandleRemoteCameraMode(bool on) {
    engine::PostProcessProfile* profile = ppVolume ? &ppVolume->profile : nullptr;
    // Both effects are checked before either is written, so a failed call changes nothing.
    if (profile == nullptr || !profile->colorAdjustments || !profile->filmGrain) {
        engine::Log::Error("Failed remote camera mode");
        return;
    }
    profile->colorAdjustments->saturation = on ? kRemoteCameraSaturation : baseSaturation;
    profile->filmGrain->active = on;
}

engine::PostProcessProfile DefaultMatchPostProcessing() {
    engine::PostProcessProfile profile;
    profile.colorAdjustments = engine::ColorAdjustmentsEffect{true, 10.0f, 0.2f, 10.0f};
    profile.filmGrain = engine::IntensityEffect{false, 0.6f};
    return profile;
}

} // namespace match
