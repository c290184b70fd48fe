#pragma once

#include "engine/platform/backend.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Plays voices on an SDL audio device: every voice is mixed with its volume, group gain, pitch
// (resampled), loop and, for positioned voices, a distance attenuation from the listener and an
// equal-power pan along the listener's right axis, both weighted by the voice's spatial blend. The
// level and pan follow moves of the voice and of the listener; each change is ramped across one mixed
// buffer so it does not click. The build carries no sound files, so each clip is a placeholder tone
// made the first time it plays: its length is the catalogue's, its pitch follows from its name. The
// device thread only mixes; every other call is the main thread's, and every piece of state the two
// share sits behind one mutex held briefly by either side.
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
    // The runtime whose catalogue gives the clips' lengths (null: none, every clip takes the default).
    void Attach(RuntimeState* state) { state_ = state; }
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    VoiceId Play(const VoiceRequest& voice) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume, float groupVolume) override;
    void SetPosition(VoiceId voice, Vector3 position) override;
    void SetListener(const std::optional<ListenerPose>& listener) override;
    void Update(int frame, double deltaSeconds) override;
    // A streamed voice queues up to kStreamSeconds of samples; the device thread takes them as it
    // mixes, from memory allocated when the stream started.
    VoiceId PlayStream(const VoiceRequest& voice) override;
    std::size_t PushStream(VoiceId voice, const float* samples, std::size_t count) override;
    static constexpr double kStreamSeconds = 0.5;

    // Adds `frames` interleaved stereo frames of every playing voice to `out` (the device callback
    // calls it with a silent buffer).
    void Mix(float* out, int frames);
    std::size_t playingVoices();
    // The linear level a positioned voice at `distance` from the listener is heard at.
    static float DistanceGain(float distance);
    // The device being played to (for pausing it while a test mixes by hand).
    SDL_AudioDeviceID device() const { return device_; }

private:
    RuntimeState* state_ = nullptr;
    struct StereoGain {
        float left = 1.0f;
        float right = 1.0f;
    };
    // The queued samples of a streamed voice: a ring of fixed size.
    struct StreamQueue {
        std::vector<float> ring;
        std::size_t start = 0;
        std::size_t count = 0;
    };
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const std::vector<float>> samples;
        std::shared_ptr<StreamQueue> stream; // set for a streamed voice, which has no samples
        double position = 0.0;               // in samples of the clip
        float volume = 1.0f;
        float groupVolume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        float spatialBlend = 0.0f;
        Vector3 where{};
        StereoGain gain;    // where the last mixed buffer ended
        bool mixed = false; // a voice's first buffer starts at its level, with no ramp up to it
    };
    struct Hearing {
        Vector3 position{};
        Vector3 right = Vector3::right();
        bool present = false; // no listener: distance from where the last one was, no pan
    };
    SdlAudioOutput() = default;
    // -1 is fully left, 1 fully right; the centre keeps both channels at the flat level, so an
    // unpanned voice sounds as it always did and a panned one keeps its loudness.
    static StereoGain Pan(float pan);
    StereoGain Heard(const Voice& voice) const; // with mutex_ held
    static Voice FromRequest(const VoiceRequest& request);
    std::shared_ptr<const std::vector<float>> Samples(const std::string& clip);
    static void Callback(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    std::mutex mutex_; // voices_ and listener_, shared with the device thread
    std::vector<Voice> voices_;
    Hearing listener_;
    VoiceId lastVoice_ = 0;
    std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> clips_; // main thread
};

} // namespace engine
