#pragma once

#include "engine/assets/catalogue.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/tween/curve.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"

namespace engine {
class AudioSource;
class GameObject;
class Renderer;
} // namespace engine

namespace match {

// A planted bomb: it beeps, and flashes with each beep, faster as its fuse burns down. The server
// decides when it goes off; a bomb still standing when the match ends goes off at once.
class BombLogic : public engine::Component {
public:
    static constexpr const char* kEmissionColor = "_EmissionColor";
    static constexpr float kFlashSeconds = 0.1f;

    // From the burnt part of the fuse (0..1) to the seconds between two beeps.
    engine::AnimationCurve beepFrequencyCurve;
    engine::Color beepColor{1.0f, 0.0f, 0.0f, 1.0f};
    float beepOnIntensity = 1.0f;
    float beepOffIntensity = 0.0f;
    engine::Color beepOnColor{1.0f, 0.0f, 0.0f, 1.0f};
    engine::Color beepOffColor{0.25f, 0.0f, 0.0f, 1.0f};
    engine::Handle<engine::AudioSource> audioSource;
    engine::Handle<engine::Renderer> beepRenderer;
    engine::AudioClip explosionClip;
    // Real-time seconds.
    float placedTime = 0.0f;
    float detonationTime = 0.0f;
    float timeToNextBeep = 0.0f;
    // Glowing materials (emission) or plain colours; read once when created.
    bool postProcessingOn = true;

    void Awake() override;
    void Update() override;

    void OnBombDestroyed();
    float GetCurrentTimePerBeep() const;
    engine::Routine VisualBeep();

private:
    void SetEmission(float intensity);
    void SetColor(engine::Color color);
    bool destroyed_ = false;
};

// The bomb of the server-added bomb template: its beep and explosion sounds, `looks` (the renderer that
// flashes: the one the player sees) and the shipped beep curve (a beep a second at the start, ten a second at
// the end).
BombLogic* AddBombLogic(engine::GameObject* bomb, engine::Renderer* looks);

} // namespace match
