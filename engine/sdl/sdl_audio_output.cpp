/*
 * Plays voices through an SDL audio device, using generated tones in place of clip recordings and
 * queued samples for streams. Play and PlayStream add entries to a shared voice list, and the
 * setters and PushStream change them there. SDL calls back on its own thread for each buffer, and
 * the mixer adds up the voices, moves their gains smoothly and drops finished ones. One mutex
 * guards the voices and the listener between the two sides, so work done under it delays the
 * sound.
 */
#include "engine/sdl/sdl_audio_output.h"

#include "engine/assets/catalogue.h"
#include "engine/base/log.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <string>

namespace engine {

namespace {
constexpr float kUnknownClipSeconds = 0.5f;
constexpr float kEdgeSeconds = 0.005f; // fade in and out so a placeholder tone does not click

// ALSA's own error reports, which it would print on standard error, as verbose log entries.
void AlsaError(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Never writes past the buffer: a report longer than 511 characters is cut short and still
    // ends in a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log::Verbose(std::string("ALSA: ") + (function != nullptr ? function : "") + ": " + text + " (" +
                 (file != nullptr ? file : "") + ":" + std::to_string(line) + ", " + std::to_string(error) +
                 ")");
}

// Without a sound card, SDL's probe of the ALSA driver makes ALSA print a handful of lines of its own
// before SDL returns its error, and the client's one warning already says what matters. SDL loads
// ALSA at run time, so the handler is set in the same library instance before SDL asks for it; a
// machine without ALSA has nothing to quiet. The library stays loaded: the handler lives in it.
void QuietAlsa() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (alsa == nullptr) {
            return;
        }
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(&AlsaError);
        }
    });
}
} // namespace

// Returns null when the audio subsystem or the device cannot be opened. QuietAlsa has to come
// first, because the SDL calls below are what make ALSA print.
std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open() {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    // The callback gets this raw pointer. It stays good when the unique_ptr is returned, since
    // moving that does not move the object.
    want.userdata = out.get();
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert for the hardware, so the callback can count on stereo
    // floats at kSampleRate whatever the device uses.
    out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (out->device_ == 0) {
        // Balances the init by hand: device_ is 0 here, so the destructor will not do it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused; the callback starts running from here on.
    SDL_PauseAudioDevice(out->device_, 0);
    return out;
}

SdlAudioOutput::~SdlAudioOutput() {
    if (device_ != 0) {
        // Closing ends the callbacks before the members they use are destroyed.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Builds the tone for a clip name once and shares it between voices. The length found the first
// time stays in the cache, even if the catalogue would later give another. Play calls this before
// taking mutex_, so building a long tone does not hold up the mixer.
std::shared_ptr<const std::vector<float>> SdlAudioOutput::Samples(const std::string& clip) {
    if (auto it = clips_.find(clip); it != clips_.end()) {
        return it->second;
    }
    float seconds = kUnknownClipSeconds;
    World* world = state_ != nullptr ? state_->world : nullptr;
    if (Catalogue* catalogue = world != nullptr ? world->Get<Catalogue>() : nullptr) {
        if (const AudioClip* found = catalogue->FindClip(clip); found != nullptr && found->length > 0.0f) {
            seconds = found->length;
        }
    }
    // Two octaves of semitones above 220 Hz, picked by the name, so different clips sound different.
    const auto semitone = static_cast<float>(std::hash<std::string>{}(clip) % 24);
    // Semitone 0 gives 220 Hz, 12 gives 440 Hz and 23, the highest, about 831 Hz.
    const float frequency = 220.0f * std::pow(2.0f, semitone / 12.0f);
    const auto count = static_cast<std::size_t>(seconds * kSampleRate);
    const auto edge = static_cast<float>(kEdgeSeconds * kSampleRate);
    auto samples = std::make_shared<std::vector<float>>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto t = static_cast<float>(i);
        // Rises from 0 over the first edge samples and falls again over the last ones. In a clip
        // shorter than two edges the ramps cross, so its peak stays below full level.
        const float envelope = std::min({1.0f, t / edge, static_cast<float>(count - i) / edge});
        (*samples)[i] = kToneAmplitude * envelope *
                        std::sin(2.0f * static_cast<float>(M_PI) * frequency * t / kSampleRate);
    }
    clips_.emplace(clip, samples);
    return samples;
}

SdlAudioOutput::Voice SdlAudioOutput::FromRequest(const VoiceRequest& request) {
    Voice v;
    v.volume = request.volume;
    v.groupVolume = request.groupVolume;
    // Mix turns the play position into an index and only moves forward, so a negative pitch is
    // raised to 0, which holds the position still.
    v.pitch = std::max(request.pitch, 0.0f);
    v.loop = request.loop;
    v.spatialBlend = std::clamp(request.spatialBlend, 0.0f, 1.0f);
    v.where = request.position;
    return v;
}

VoiceId SdlAudioOutput::Play(const VoiceRequest& request) {
    Voice v = FromRequest(request);
    v.samples = Samples(request.clip);
    // A clip too short for even one sample gets no voice, and 0 is returned in place of an id.
    if (v.samples->empty()) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    v.id = ++lastVoice_;
    voices_.push_back(std::move(v));
    return lastVoice_;
}

VoiceId SdlAudioOutput::PlayStream(const VoiceRequest& request) {
    Voice v = FromRequest(request);
    v.stream = std::make_shared<StreamQueue>();
    // The ring gets its full size here, before the lock, so pushing never allocates while the
    // mixer waits.
    v.stream->ring.resize(static_cast<std::size_t>(kStreamSeconds * kSampleRate));
    std::lock_guard lock(mutex_);
    v.id = ++lastVoice_;
    voices_.push_back(std::move(v));
    return lastVoice_;
}

// Copies as many samples as fit and returns that number, so the caller must keep the rest and
// offer it again. An unknown voice, or one that is not a stream, takes 0.
std::size_t SdlAudioOutput::PushStream(VoiceId voice, const float* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.id != voice || !v.stream) {
            continue;
        }
        StreamQueue& q = *v.stream;
        const std::size_t size = q.ring.size();
        const std::size_t n = std::min(count, size - q.count);
        for (std::size_t i = 0; i < n; ++i) {
            // Writing starts after the queued samples and wraps: with size 8, start 6 and count 3,
            // five slots are free and the first one written is 1.
            q.ring[(q.start + q.count + i) % size] = samples[i];
        }
        q.count += n;
        return n;
    }
    return 0;
}

void SdlAudioOutput::Stop(VoiceId voice) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

void SdlAudioOutput::SetVolume(VoiceId voice, float volume, float groupVolume) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.id == voice) {
            // Only the targets change here; the next Mix glides to them across its buffer, which
            // avoids a click.
            v.volume = volume;
            v.groupVolume = groupVolume;
        }
    }
}

void SdlAudioOutput::SetPosition(VoiceId voice, Vector3 position) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.id == voice) {
            v.where = position;
        }
    }
}

void SdlAudioOutput::SetListener(const std::optional<ListenerPose>& listener) {
    // The axis is worked out here so the device thread gets it ready to use.
    const Vector3 right = listener ? (listener->rotation * Vector3::right()).normalized() : Vector3::right();
    std::lock_guard lock(mutex_);
    if (listener) {
        listener_ = {listener->position, right, true};
    } else {
        // The last position stays, so distance still counts from there, while Heard centres the
        // sound.
        listener_.present = false;
    }
}

// Nothing is due per frame: moves arrive through SetPosition and SetListener as they happen.
void SdlAudioOutput::Update(int /*frame*/, double /*deltaSeconds*/) {}

std::size_t SdlAudioOutput::playingVoices() {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

float SdlAudioOutput::DistanceGain(float distance) {
    if (distance >= kMaxDistance) {
        return 0.0f;
    }
    // Gain falls with the inverse of distance: twice kMinDistance gives 0.5, provided that is
    // still below kMaxDistance.
    return distance <= kMinDistance ? 1.0f : kMinDistance / distance;
}

// Keeps the total power constant across the pan: the centre gives 1 and 1, full right gives 0 and
// about 1.414, and the squares add up to 2 each time. The max removes the tiny negative cosine
// that rounding leaves at full right.
SdlAudioOutput::StereoGain SdlAudioOutput::Pan(float pan) {
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * static_cast<float>(M_PI) / 4.0f;
    return {std::max(0.0f, std::sqrt(2.0f) * std::cos(angle)), std::sqrt(2.0f) * std::sin(angle)};
}

// Reads the listener, so the caller must hold mutex_, as Mix does.
SdlAudioOutput::StereoGain SdlAudioOutput::Heard(const Voice& v) const {
    const float level = v.volume * v.groupVolume;
    if (v.spatialBlend <= 0.0f) {
        return {level, level};
    }
    const Vector3 d = v.where - listener_.position;
    const float distance = d.magnitude();
    // The blend mixes unattenuated and attenuated level: a blend of 0.5 with a distance gain of
    // 0.5 gives 0.75 of the level.
    const float attenuated = level * (1.0f - v.spatialBlend + v.spatialBlend * DistanceGain(distance));
    float pan = 0.0f;
    // Dividing by distance gives the cosine of the angle to the right axis, 1 for a source
    // straight to the right. A source at the listener has no direction and stays centred.
    if (listener_.present && distance > Mathf::Epsilon) {
        pan = v.spatialBlend * Vector3::Dot(d, listener_.right) / distance;
    }
    const StereoGain p = Pan(pan);
    return {attenuated * p.left, attenuated * p.right};
}

// Adds to what is in out, so the buffer must arrive zeroed, as Callback leaves it.
void SdlAudioOutput::Mix(float* out, int frames) {
    std::lock_guard lock(mutex_);
    const float ramp = frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
    for (Voice& v : voices_) {
        const StereoGain to = Heard(v);
        // A voice mixed for the first time starts at its target gain instead of gliding from an
        // unset one.
        const StereoGain from = v.mixed ? v.gain : to;
        v.gain = to;
        v.mixed = true;
        auto add = [&](int f, float sample) {
            // Reaches the new gain on the buffer's last frame.
            const float t = static_cast<float>(f + 1) * ramp;
            out[2 * f] += sample * (from.left + (to.left - from.left) * t);
            out[2 * f + 1] += sample * (from.right + (to.right - from.right) * t);
        };
        if (v.stream) {
            // What has not arrived yet is silence; the stream plays on when more comes.
            StreamQueue& q = *v.stream;
            const std::size_t n = std::min(static_cast<std::size_t>(std::max(frames, 0)), q.count);
            for (std::size_t f = 0; f < n; ++f) {
                // Stream samples are mono and used one per output frame; pitch is not applied to
                // them.
                add(static_cast<int>(f), q.ring[(q.start + f) % q.ring.size()]);
            }
            q.start = (q.start + n) % q.ring.size();
            q.count -= n;
            continue;
        }
        const std::vector<float>& s = *v.samples;
        const auto size = static_cast<double>(s.size());
        for (int f = 0; f < frames && v.position < size; ++f) {
            const auto i = static_cast<std::size_t>(v.position);
            const auto frac = static_cast<float>(v.position - static_cast<double>(i));
            // Position 2.25 blends three quarters of sample 2 with a quarter of sample 3. After
            // the last sample a loop blends into the first, and a one-shot holds its last value.
            const std::size_t next = i + 1 < s.size() ? i + 1 : (v.loop ? 0 : i);
            add(f, s[i] + (s[next] - s[i]) * frac);
            v.position += v.pitch;
            if (v.loop && v.position >= size) {
                // Keeps the overshoot, so the loop stays in time: with 100 samples, 100.5 becomes
                // 0.5.
                v.position = std::fmod(v.position, size);
            }
        }
    }
    // A stream ends only when it is stopped.
    std::erase_if(voices_, [](const Voice& v) {
        // Looping voices were wrapped below the size above, so just one-shots end here.
        return !v.stream && v.position >= static_cast<double>(v.samples->size());
    });
    for (int i = 0; i < frames * 2; ++i) {
        // Several loud voices can add up beyond full scale.
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void SdlAudioOutput::Callback(void* self, Uint8* stream, int bytes) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    auto* out = reinterpret_cast<float*>(stream);
    // A frame is two floats, so 8192 bytes make 1024 frames.
    static_cast<SdlAudioOutput*>(self)->Mix(out, bytes / static_cast<int>(2 * sizeof(float)));
}

} // namespace engine
