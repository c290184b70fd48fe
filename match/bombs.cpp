/*
 * Gives a planted bomb its countdown feedback. AddBombLogic wires the sounds, the renderer and the
 * curve, Awake stamps the start, and Update counts down to the next beep, plays it and starts the
 * flash routine. The burnt part of the fuse picks the next interval from the curve. A burnt-out
 * fuse sets nothing off here: beeping goes on at the final rate until OnBombDestroyed runs.
 */
#include "match/bombs.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/settings_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/platform/time.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"

#include <algorithm>

namespace match {
namespace {

engine::AudioClip CatalogueClip(const char* name) {
    engine::Catalogue* catalogue = engine::Catalogue::Current();
    const engine::AudioClip* clip = catalogue != nullptr ? catalogue->FindClip(name) : nullptr;
    // A missing catalogue or entry still yields a clip that carries the name, so callers need no
    // null check.
    return clip != nullptr ? *clip : engine::AudioClip{name, 0.0f};
}

} // namespace

void BombLogic::Awake() {
    placedTime = engine::Time::realtimeSinceStartup();
    detonationTime = static_cast<float>(core::GlobalManager::gameConstants.BombDetonationTime);
    postProcessingOn = core::PlatformInfo::IsStandalone();
    if (!postProcessingOn) {
        if (engine::Renderer* renderer = beepRenderer.Get()) {
            renderer->material().SetColor(kEmissionColor, engine::Color::black());
        }
    }
}

void BombLogic::Update() {
    // Set by OnBombDestroyed, so an Update that still arrives afterwards neither beeps nor plays
    // the explosion again.
    if (destroyed_) {
        return;
    }
    if (!core::GameSessionState::matchStarted) {
        OnBombDestroyed();
        return;
    }
    // The countdown starts at zero, so the first Update of a running match beeps at once.
    timeToNextBeep -= engine::Time::deltaTime();
    if (timeToNextBeep > 0.0f) {
        return;
    }
    if (engine::AudioSource* source = audioSource.Get()) {
        source->Play();
    }
    timeToNextBeep = GetCurrentTimePerBeep();
    // At the end of the fuse the interval is 0.1 s, as long as a flash, so the previous routine
    // may still be waiting. Left running, it would switch the new flash off early.
    StopAllRoutines();
    StartRoutine(VisualBeep());
}

float BombLogic::GetCurrentTimePerBeep() const {
    // Without a fuse length the bomb is as good as due: it beeps at its fastest.
    const float burnt =
        detonationTime > 0.0f
            ? std::clamp((engine::Time::realtimeSinceStartup() - placedTime) / detonationTime, 0.0f, 1.0f)
            : 1.0f;
    return beepFrequencyCurve.Evaluate(burnt);
}

engine::Routine BombLogic::VisualBeep() {
    if (postProcessingOn) {
        SetEmission(beepOnIntensity);
    } else {
        SetColor(beepOnColor);
    }
    co_await engine::WaitSeconds(kFlashSeconds);
    if (postProcessingOn) {
        SetEmission(beepOffIntensity);
    } else {
        SetColor(beepOffColor);
    }
}

void BombLogic::SetEmission(float intensity) {
    if (engine::Renderer* renderer = beepRenderer.Get()) {
        renderer->material().SetColor(kEmissionColor, {beepColor.r * intensity, beepColor.g * intensity,
                                                       beepColor.b * intensity, beepColor.a});
    }
}

void BombLogic::SetColor(engine::Color color) {
    if (engine::Renderer* renderer = beepRenderer.Get()) {
        renderer->material().color = color;
    }
}

void BombLogic::OnBombDestroyed() {
    destroyed_ = true;
    // The beep's own source plays the explosion, so the clip has to be swapped before Play.
    if (engine::AudioSource* source = audioSource.Get()) {
        source->clip = explosionClip;
        source->Play();
    }
    // The object stays: the server removes it, with its effect.
    engine::Object::Destroy(this);
}

BombLogic* AddBombLogic(engine::GameObject* bomb, engine::Renderer* looks) {
    auto* source = bomb->AddComponent<engine::AudioSource>();
    source->clip = CatalogueClip("BombBeep");
    source->playOnAwake = false;
    source->spatialBlend = 1.0f;
    auto* logic = bomb->AddComponent<BombLogic>();
    logic->audioSource = engine::Handle<engine::AudioSource>(source);
    logic->beepRenderer = engine::Handle<engine::Renderer>(looks);
    logic->explosionClip = CatalogueClip("BombExplosion");
    // Both inner tangents equal the slope between the keys, (0.1 - 1.0) / 1 = -0.9, so the curve
    // is a straight line: a half-burnt fuse gives 0.55 s between beeps.
    logic->beepFrequencyCurve =
        engine::AnimationCurve({{0.0f, 1.0f, 0.0f, -0.9f}, {1.0f, 0.1f, -0.9f, 0.0f}});
    return logic;
}

} // namespace match
