#pragma once

#include "engine/assets/catalogue.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"

#include <cstdint>

namespace engine {
class AudioSource;
class Renderer;
} // namespace engine

namespace server_client {
struct MetalDetectorRecord;
}

namespace match {

// A walk-through metal detector: the server says whether a prisoner carried metal through it, and
// the detector flashes red and sounds (found) or shows green (passed), for 3 s of real time after
// the last answer.
class MetalDetectorLogic : public engine::Component {
public:
    static constexpr float kAlarmSeconds = 3.0f;

    // Its index in the map's metal detector list, the one the server names.
    std::uint8_t detectorId = 0;
    engine::Handle<engine::Renderer> alarmRenderer;
    engine::Handle<engine::AudioSource> alarmAudioSource;
    engine::AudioClip alarmPassAudio;
    engine::AudioClip alarmDetectedAudio;
    float alarmVisualSpeed = 10.0f;
    float baseAlarmIntensity = 5.0f;
    float alarmIntensity = 15.0f;
    float alarmStartTime = 0.0f;
    engine::Color alarmColor{1.0f, 0.0f, 0.0f, 1.0f};
    bool shouldAnimate = false;
    // Glowing materials (emission) or plain colours; read once when created.
    bool postProcessingOn = true;

    void Awake() override;
    void Update() override;

    void OnAlarm(bool detected);
    void Reset();
    engine::Routine ResetAlarmAfterSeconds(float seconds);

private:
    void SetAlarmVisual(engine::Color color, float factor);
};

// The detector of the local player's trigger contact: the component on the collider's object or
// one of its parents; null for anything else.
MetalDetectorLogic* MetalDetectorOf(const engine::GameObject* object);

// The server's answer for detector `index` of the map's list; an index past the list is logged and
// dropped.
void ApplyMetalDetectorTouched(const server_client::MetalDetectorRecord& record);

} // namespace match
