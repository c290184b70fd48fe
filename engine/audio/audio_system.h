#pragma once

#include "engine/audio/audio_mixer.h"
#include "engine/base/handle.h"
#include "engine/platform/backend.h"
#include "engine/world/engine_system.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine {

class AudioListener;
class AudioSource;
class World;

// The audio of one runtime: the game's mixer (read from "catalogues/AudioMixer" on first use), the
// voices its sources play on the backend's output, and the listener in use. It knows each voice's end
// from the clip length and pitch, so "is it still playing" needs nothing back from the output. Time
// is unscaled frame time: a paused game (time scale 0) still hears its sounds end. Main thread only.
class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(World& world);

    // The runtime's audio system, or null when no runtime runs.
    static AudioSystem* Current();

    AudioMixer& mixer();
    AudioListener* listener() const;

    // For AudioSource and AudioListener.
    // `factor` is the one-shot's volume scale, kept so that a later change of the source's volume
    // reaches the voice scaled the same way.
    VoiceId Start(AudioSource* source, const VoiceRequest& request, float factor, double length,
                  bool oneShot);
    void StopAll(const AudioSource* source);
    void StopMain(const AudioSource* source);
    bool IsPlaying(const AudioSource* source) const;
    void AddListener(AudioListener* listener);
    void RemoveListener(const AudioListener* listener);

    void FrameStart() override;
    // Hands the output what changed during the frame: volumes, where positioned voices are, and the
    // listener's pose.
    void EndOfFrame() override;

private:
    struct Voice {
        VoiceId id;
        Handle<AudioSource> source;
        const AudioSource* owner;
        double end; // unscaled time at which it ends; infinity for a loop
        bool oneShot;
        float factor;
        float volume;      // as last given to the output
        float groupVolume; // as last given to the output
        bool positioned;   // heard from its place: the output follows its moves
        Vector3 position;  // as last given to the output
    };
    double Now() const;

    World& world_;
    std::unique_ptr<AudioMixer> mixer_;
    std::vector<Voice> voices_;
    std::vector<Handle<AudioListener>> listeners_;
    std::optional<ListenerPose> listenerSent_; // an output starts with no listener
};

} // namespace engine
