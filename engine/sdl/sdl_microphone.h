#pragma once

#include "engine/platform/microphone.h"

#include <SDL.h>

namespace engine {

// The default capture device of SDL's audio driver, opened for 48 kHz mono float samples. SDL's
// device thread hands each buffer straight to the sink.
class SdlMicrophone : public Microphone {
public:
    SdlMicrophone() = default;
    ~SdlMicrophone() override;
    SdlMicrophone(const SdlMicrophone&) = delete;
    SdlMicrophone& operator=(const SdlMicrophone&) = delete;

    // False when no capture device opens (SDL's reason is logged verbosely; the caller warns).
    bool Open(Sink sink) override;
    void Close() override;
    bool isOpen() const override { return device_ != 0; }

private:
    static void Callback(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    Sink sink_;
};

} // namespace engine
