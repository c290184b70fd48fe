#pragma once

#include "engine/backend.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Plays voices on an SDL audio device: every voice is mixed with its volume, group gain, pitch
// (resampled), loop and, for positioned voices, a distance attenuation from the listener. The build
// carries no sound files, so each clip is a placeholder tone made the first time it plays: its length
// is the catalogue's, its pitch follows from its name. The device thread only mixes; every other call
// is the main thread's.
class SdlAudioOutput : public AudioOutput {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr float kToneAmplitude = 0.25f;
    // Distances (world units) of the positioned roll-off: full level up to the first, silent past
    // the second, falling as minimum / distance in between.
    static constexpr float kMinDistance = 1.0f;
    static constexpr float kMaxDistance = 500.0f;

    // Opens the default device of SDL's audio driver (SDL_AUDIODRIVER chooses it); null when there is
    // none or it will not open.
    static std::unique_ptr<SdlAudioOutput> Open();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    VoiceId Play(const VoiceRequest& voice) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume, float groupVolume) override;
    // Takes the listener's position from the runtime's audio system.
    void Update(int frame, double deltaSeconds) override;

    void SetListenerPosition(Vector3 position);
    // Adds `frames` interleaved stereo frames of every playing voice to `out` (the device callback
    // calls it with a silent buffer).
    void Mix(float* out, int frames);
    std::size_t playingVoices();
    // The linear level a positioned voice at `distance` from the listener is heard at.
    static float DistanceGain(float distance);

private:
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const std::vector<float>> samples;
        double position = 0.0; // in samples of the clip
        float volume = 1.0f;
        float groupVolume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        float spatialBlend = 0.0f;
        Vector3 where{};
    };
    SdlAudioOutput() = default;
    std::shared_ptr<const std::vector<float>> Samples(const std::string& clip);
    static void Callback(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    std::mutex mutex_; // voices_ and listener_, shared with the device thread
    std::vector<Voice> voices_;
    Vector3 listener_{};
    VoiceId lastVoice_ = 0;
    std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> clips_; // main thread
};

} // namespace engine
