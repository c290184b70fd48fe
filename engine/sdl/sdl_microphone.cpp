#include "engine/sdl/sdl_microphone.h"

#include "engine/base/log.h"

#include <string>

namespace engine {

SdlMicrophone::~SdlMicrophone() {
    Close();
}

bool SdlMicrophone::Open(Sink sink) {
    if (!sink) {
        return false;
    }
    if (device_ != 0) {
        // The device thread reads the sink: swap it while the device is locked.
        SDL_LockAudioDevice(device_);
        sink_ = std::move(sink);
        SDL_UnlockAudioDevice(device_);
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Verbose(std::string("No capture device: ") + SDL_GetError());
        return false;
    }
    sink_ = std::move(sink);
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 480;
    want.callback = &SdlMicrophone::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the device does to the format asked for.
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device_ == 0) {
        Log::Verbose(std::string("No capture device: ") + SDL_GetError());
        sink_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlMicrophone::Close() {
    if (device_ == 0) {
        return;
    }
    // Returns once the device thread has stopped, so the sink is not called after this.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    sink_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlMicrophone::Callback(void* self, Uint8* stream, int bytes) {
    auto* mic = static_cast<SdlMicrophone*>(self);
    if (mic->sink_) {
        mic->sink_(reinterpret_cast<const float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float));
    }
}

} // namespace engine
