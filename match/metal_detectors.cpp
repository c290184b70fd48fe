/*
 * Turns the server's answers into the light and sound of a metal detector. An answer is resolved
 * to a detector by its index and handed to OnAlarm, which sets the look, plays a clip and starts
 * the timed return to the idle state. A detection pulses through Update, while a pass is drawn
 * once and left alone. Both, and the idle state, go through SetAlarmVisual, which uses emission or
 * plain colour depending on postProcessingOn.
 */
#include "match/metal_detectors.h"

#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"
#include "match/map_references.h"
#include "match/post_processing.h"
#include "server_client/server_events.h"

#include <algorithm>
#include <cmath>

namespace match {
namespace {

constexpr const char* kEmissionColor = "_EmissionColor";
constexpr const char* kEmissionKeyword = "_EMISSION";

// Alpha is scaled too, and components may exceed 1: at the default intensities a full pulse
// multiplies by 5 + 15 * 1 = 20.
engine::Color Scaled(engine::Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}

} // namespace

void MetalDetectorLogic::Awake() {
    // Must be read before Reset, whose SetAlarmVisual picks its branch by it.
    postProcessingOn = PostProcessingManager::IsPostProcessingOn();
    if (alarmRenderer) {
        if (postProcessingOn) {
            alarmRenderer->material().EnableKeyword(kEmissionKeyword);
        } else {
            // The plain colour branch of SetAlarmVisual never touches emission, so any glow is put
            // out here.
            alarmRenderer->material().SetColor(kEmissionColor, engine::Color::black());
        }
    }
    Reset();
}

void MetalDetectorLogic::Reset() {
    shouldAnimate = false;
    // Factor 0 means plain white without post processing, and white at the base intensity with it.
    SetAlarmVisual(engine::Color::white(), 0.0f);
}

void MetalDetectorLogic::Update() {
    if (!shouldAnimate) {
        return;
    }
    // The absolute sine runs between 0 and 1 and starts at 0 when the alarm does. At speed 10 a
    // pulse lasts pi / 10, about 0.31 s.
    const float factor =
        std::fabs(std::sin(alarmVisualSpeed * (engine::Time::realtimeSinceStartup() - alarmStartTime)));
    SetAlarmVisual(alarmColor, factor);
}

void MetalDetectorLogic::OnAlarm(bool detected) {
    // Each answer restarts the 3 s, so the alarm always ends that long after the last one.
    StopAllRoutines();
    if (detected) {
        alarmStartTime = engine::Time::realtimeSinceStartup();
        shouldAnimate = true;
        alarmColor = engine::Color::red();
    } else {
        shouldAnimate = false;
        // Update returns early while shouldAnimate is false, so this steady green stays until
        // Reset.
        SetAlarmVisual(engine::Color::green(), 1.0f);
    }
    if (alarmAudioSource) {
        alarmAudioSource->clip = detected ? alarmDetectedAudio : alarmPassAudio;
        alarmAudioSource->Play();
    }
    StartRoutine(ResetAlarmAfterSeconds(kAlarmSeconds));
}

engine::Routine MetalDetectorLogic::ResetAlarmAfterSeconds(float seconds) {
    co_await engine::WaitRealtime(seconds);
    Reset();
}

void MetalDetectorLogic::SetAlarmVisual(engine::Color color, float factor) {
    if (!alarmRenderer) {
        return;
    }
    engine::MaterialInstance& material = alarmRenderer->material();
    if (postProcessingOn) {
        material.color = color;
        material.SetColor(kEmissionColor, Scaled(color, baseAlarmIntensity + alarmIntensity * factor));
        return;
    }
    // Blends from white to the colour: red at factor 0.25 gives (1, 0.75, 0.75).
    const float f = std::clamp(factor, 0.0f, 1.0f);
    const engine::Color white = engine::Color::white();
    material.color = {white.r + (color.r - white.r) * f, white.g + (color.g - white.g) * f,
                      white.b + (color.b - white.b) * f, white.a + (color.a - white.a) * f};
}

MetalDetectorLogic* MetalDetectorOf(const engine::GameObject* object) {
    // The object itself is tried first, then its ancestors; a null object falls straight through
    // to null.
    for (; object != nullptr; object = object->parent()) {
        if (auto* detector = object->GetComponent<MetalDetectorLogic>()) {
            return detector;
        }
    }
    return nullptr;
}

void ApplyMetalDetectorTouched(const server_client::MetalDetectorRecord& record) {
    MapReferences* map = MapReferences::Instance();
    if (map == nullptr) {
        engine::Log::Error("Metal detector " + std::to_string(record.index) + " answer without a map");
        return;
    }
    engine::GameObject* object = MapReferences::Entry(map->metalDetectors, record.index, "metalDetectors");
    if (object == nullptr) {
        return;
    }
    // Only the listed object is searched, not its parents, so the logic must sit on that very
    // object.
    auto* detector = object->GetComponent<MetalDetectorLogic>();
    if (detector == nullptr) {
        engine::Log::Error("Metal detector " + std::to_string(record.index) + " has no detector logic");
        return;
    }
    detector->OnAlarm(record.detected);
}

} // namespace match
