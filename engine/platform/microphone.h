#pragma once

#include <cstddef>
#include <functional>

namespace engine {

// A capture device delivering 48 kHz mono float samples. The sink runs on the device's own thread
// (headless: on the thread that feeds it), so it must only copy the samples somewhere and return.
class Microphone {
public:
    static constexpr int kSampleRate = 48000;
    using Sink = std::function<void(const float* samples, std::size_t count)>;

    virtual ~Microphone() = default;
    // Starts capturing into `sink`; false (and nothing captured) when there is no device to open.
    // Opening an open microphone replaces its sink.
    virtual bool Open(Sink sink) = 0;
    // Stops capturing; once it returns the sink is not called again.
    virtual void Close() = 0;
    virtual bool isOpen() const = 0;
};

} // namespace engine
