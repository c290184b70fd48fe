/*
 * Follows each sound from its start to its end on the backend's audio output. A source builds a
 * request and hands it to AudioSystem, which plays it and records a voice with its computed end
 * time. FrameStart drops voices that are over or whose source is gone; EndOfFrame compares the
 * rest with what the output was last told and sends just the differences. A voice keeps its source
 * twice: a raw address that is compared but not dereferenced, and a handle that tells whether the
 * source still exists.
 */
#include "engine/audio/audio_system.h"

#include "engine/assets/resources.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

AudioSystem::AudioSystem(World& world) : world_(world) {}

AudioSystem* AudioSystem::Current() {
    return CurrentSystem<AudioSystem>();
}

AudioMixer& AudioSystem::mixer() {
    // A missing or malformed catalogue leaves an empty mixer in place, so the reference is valid
    // and the load is not tried again on each call.
    if (!mixer_) {
        if (auto text = Resources::LoadText("catalogues/AudioMixer")) {
            mixer_ = AudioMixer::FromJson(*text);
        }
        if (!mixer_) {
            mixer_ = std::make_unique<AudioMixer>("GameMixer");
        }
    }
    return *mixer_;
}

AudioListener* AudioSystem::listener() const {
    // Searches from the newest entry back, so when the latest listener goes, the one enabled
    // before it takes over.
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
        if (*it) {
            return it->Get();
        }
    }
    return nullptr;
}

double AudioSystem::Now() const {
    return world_.state().frameClock.time().unscaledTime;
}

VoiceId AudioSystem::Start(AudioSource* source, const VoiceRequest& request, float factor, double length,
                           bool oneShot) {
    VoiceId id = world_.state().backend->audio().Play(request);
    // An id of 0 means the output started nothing, so no voice is recorded and the source does not
    // count as playing.
    if (id == 0) {
        return 0;
    }
    double end = Now() + length;
    // With an infinite end, the `now >= v.end` tests stay false, and the voice lasts until it is
    // stopped or its source is gone.
    if (request.loop && !oneShot) {
        end = std::numeric_limits<double>::infinity();
    }
    // Whether a voice is positioned is settled here: raising spatialBlend from 0 later does not
    // make a playing voice follow its object.
    voices_.push_back({id, Handle<AudioSource>(source), source, end, oneShot, factor, request.volume,
                       request.groupVolume, request.spatialBlend > 0.0f, request.position});
    return id;
}

void AudioSystem::StopAll(const AudioSource* source) {
    AudioOutput& output = world_.state().backend->audio();
    std::erase_if(voices_, [&](const Voice& v) {
        if (v.owner != source) {
            return false;
        }
        output.Stop(v.id);
        return true;
    });
}

void AudioSystem::StopMain(const AudioSource* source) {
    AudioOutput& output = world_.state().backend->audio();
    std::erase_if(voices_, [&](const Voice& v) {
        // One-shots are spared, so restarting a source's clip does not cut off the sounds played
        // beside it.
        if (v.owner != source || v.oneShot) {
            return false;
        }
        output.Stop(v.id);
        return true;
    });
}

bool AudioSystem::IsPlaying(const AudioSource* source) const {
    const double now = Now();
    // The handle test matters as well as the address: a new source may be created where a
    // destroyed one was and must not inherit its voices. The time test covers a clip that ran out
    // before FrameStart has dropped it.
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.owner == source && v.source && now < v.end; });
}

void AudioSystem::AddListener(AudioListener* listener) {
    // Removing first keeps one entry per listener and moves a re-enabled one to the end, where
    // listener() looks first.
    RemoveListener(listener);
    listeners_.emplace_back(listener);
}

void AudioSystem::RemoveListener(const AudioListener* listener) {
    std::erase_if(listeners_, [&](const Handle<AudioListener>& h) { return !h || h.Get() == listener; });
}

void AudioSystem::FrameStart() {
    // A voice whose clip has run out is forgotten; the output ends it by itself. One whose source was
    // destroyed is stopped here: the destroy is only finished at the end of the frame, and by then
    // the source can no longer be matched to it.
    AudioOutput& output = world_.state().backend->audio();
    const double now = Now();
    std::erase_if(voices_, [&](const Voice& v) {
        // Tested before the source, so a finished voice is dropped without a Stop call, even if
        // its source is gone too.
        if (now >= v.end) {
            return true;
        }
        if (!v.source) {
            output.Stop(v.id);
            return true;
        }
        return false;
    });
}

void AudioSystem::EndOfFrame() {
    AudioOutput& output = world_.state().backend->audio();
    const double now = Now();
    for (Voice& v : voices_) {
        AudioSource* source = v.source.Get();
        if (source == nullptr || now >= v.end) {
            continue;
        }
        // Reapplies the stored scale: a one-shot at 0.5 on a source at 0.8 plays at 0.4, and at
        // 0.25 once the source drops to 0.5. Pitch and loop are not followed; they keep their
        // values from the start.
        const float volume = AudioSource::VoiceVolume(source->volume, v.factor);
        const float group =
            source->outputAudioMixerGroup != nullptr ? source->outputAudioMixerGroup->Gain() : 1.0f;
        // VoiceVolume has removed NaN, which would differ from itself and cause a send every
        // frame.
        if (volume != v.volume || group != v.groupVolume) {
            v.volume = volume;
            v.groupVolume = group;
            output.SetVolume(v.id, volume, group);
        }
        if (v.positioned) {
            const Vector3 where = source->transform()->position();
            if (where != v.position) {
                v.position = where;
                output.SetPosition(v.id, where);
            }
        }
    }
    std::optional<ListenerPose> pose;
    if (const AudioListener* in = listener()) {
        pose = ListenerPose{in->transform()->position(), in->transform()->rotation()};
    }
    // An empty pose is a value too: when the last listener goes, the output is told once.
    if (pose != listenerSent_) {
        listenerSent_ = pose;
        output.SetListener(pose);
    }
}

// ---------------------------------------------------------------- AudioSource

float AudioSource::VoiceVolume(float volume, float factor) {
    const float v = volume * factor;
    // The NaN can arise from the product itself, as with 0 times infinity.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); // NaN is silence, never a changed value
}

float AudioSource::VoicePitch(float pitch) {
    // NaN plays at the normal rate; infinite ones at the fastest: the voice's length stays a number.
    return std::isnan(pitch) ? 1.0f : std::clamp(pitch, -kMaxPitch, kMaxPitch);
}

AudioSystem* AudioSource::System() const {
    World* w = world();
    return w != nullptr ? w->Get<AudioSystem>() : nullptr;
}

bool AudioSource::StartVoice(const AudioClip& what, float volumeFactor, bool oneShot) {
    AudioSystem* system = System();
    if (system == nullptr || !what.IsSet()) {
        return false;
    }
    VoiceRequest request;
    request.clip = what.name;
    request.group = outputAudioMixerGroup != nullptr ? outputAudioMixerGroup->name() : std::string();
    request.volume = VoiceVolume(volume, volumeFactor);
    request.groupVolume = outputAudioMixerGroup != nullptr ? outputAudioMixerGroup->Gain() : 1.0f;
    // The limited rate goes to both the output and the length below, so the two agree. A 3 s clip
    // at 1.5 lasts 2 s; at -2 it lasts 1.5 s, as the sign is dropped for the length.
    const float rate = VoicePitch(pitch);
    request.pitch = rate;
    request.loop = loop && !oneShot;
    request.spatialBlend = std::clamp(spatialBlend, 0.0f, 1.0f);
    request.position = transform()->position();
    // A pitch of 0 holds the clip where it is: it never ends on its own.
    const double length = rate != 0.0f
                              ? static_cast<double>(what.length) / std::fabs(static_cast<double>(rate))
                              : std::numeric_limits<double>::infinity();
    return system->Start(this, request, volumeFactor, length, oneShot) != 0;
}

bool AudioSource::CanPlay() const {
    if (!isActiveAndEnabled()) {
        Log::Warning("Can't play a disabled audio source: " +
                     (gameObject() != nullptr ? gameObject()->name() : ""));
        return false;
    }
    return true;
}

void AudioSource::Play() {
    AudioSystem* system = System();
    if (system != nullptr && CanPlay()) {
        // The order matters: CanPlay comes first so that a refused call leaves the current clip
        // playing, and StopMain precedes StartVoice because it would otherwise stop the new voice
        // as well. With an unset clip, the old one stops and nothing replaces it.
        system->StopMain(this);
        StartVoice(clip, 1.0f, false);
    }
}

void AudioSource::Stop() {
    if (AudioSystem* system = System()) {
        system->StopAll(this);
    }
}

void AudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
    if (CanPlay()) {
        StartVoice(oneShot, volumeScale, true);
    }
}

bool AudioSource::isPlaying() const {
    AudioSystem* system = System();
    return system != nullptr && system->IsPlaying(this);
}

void AudioSource::EngineOnEnable() {
    // Runs while the component is being enabled, before it counts as enabled everywhere.
    if (playOnAwake) {
        // Goes past Play, whose CanPlay check could still refuse the source at this point. Nothing
        // needs stopping first, since disabling stopped every voice of the source.
        StartVoice(clip, 1.0f, false);
    }
}

void AudioSource::EngineOnDisable() {
    Stop();
}

// ---------------------------------------------------------------- AudioListener

void AudioListener::EngineOnEnable() {
    World* w = world();
    // Without a world or an audio system the listener is not registered, and nothing retries until
    // it is enabled again.
    if (AudioSystem* system = w != nullptr ? w->Get<AudioSystem>() : nullptr) {
        system->AddListener(this);
    }
}

void AudioListener::EngineOnDisable() {
    World* w = world();
    if (AudioSystem* system = w != nullptr ? w->Get<AudioSystem>() : nullptr) {
        system->RemoveListener(this);
    }
}

} // namespace engine
