#pragma once

#include "engine/base/handle.h"
#include "engine/platform/frame_record.h"
#include "engine/world/singleton.h"

namespace engine {
class PostProcessVolume;
}

namespace match {

// The match's post-processing volume: on only for the desktop presentation, and turned grey and
// grainy while the local guard watches through a remote camera.
class PostProcessingManager : public engine::Singleton<PostProcessingManager> {
public:
    static constexpr float kRemoteCameraSaturation = -100.0f;

    // The profile the volume starts with (level data).
    engine::PostProcessProfile postProcessingData;
    engine::Handle<engine::PostProcessVolume> ppVolume;
    float baseSaturation = 0.0f;

    static bool IsPostProcessingOn();

    void Start() override;
    void HandleRemoteCameraMode(bool on);
};

// The look of the match: colour adjustments and film grain, the grain off until a remote camera shows.
engine::PostProcessProfile DefaultMatchPostProcessing();

} // namespace match
