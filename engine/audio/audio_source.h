#pragma once

#include "engine/assets/catalogue.h"
#include "engine/world/component.h"

namespace engine {

class AudioMixerGroup;
class AudioSystem;

// Plays clips through the runtime's audio output. `Play` (re)starts the source's own clip, replacing
// what it played before; `PlayOneShot` adds a clip that plays to its end beside it. The source plays
// while any of its clips plays: a clip ends after its length divided by the pitch, a looping one never.
// Disabling or destroying the source stops it; with `playOnAwake` it plays its clip whenever it is
// enabled. A source that is not active and enabled does not play (logged).
class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    float spatialBlend = 0.0f; // 0: flat, 1: fully positioned at the object
    AudioMixerGroup* outputAudioMixerGroup = nullptr;
    bool playOnAwake = true;

    void Play();
    void Stop();
    void PlayOneShot(const AudioClip& oneShot, float volumeScale = 1.0f);
    bool isPlaying() const;

    // What a voice plays at: the source's volume times a one-shot's scale, kept within 0..1.
    static float VoiceVolume(float volume, float factor);
    // What a voice plays at for a pitch: within +-kMaxPitch, NaN as 1.
    static constexpr float kMaxPitch = 16.0f;
    static float VoicePitch(float pitch);

private:
    void EngineOnEnable() override;
    void EngineOnDisable() override;
    AudioSystem* System() const;
    bool CanPlay() const;
    bool StartVoice(const AudioClip& what, float volumeFactor, bool oneShot);
};

// Where the player hears from. The most recently enabled listener is the one in use.
class AudioListener : public Component {
private:
    void EngineOnEnable() override;
    void EngineOnDisable() override;
};

} // namespace engine
