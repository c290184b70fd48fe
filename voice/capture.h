#pragma once

#include "voice/format.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace voice {

// The bounded hand-over from the capture device's thread to the main thread. The device thread only
// copies into it (no allocation, the lock held for one copy); when the main thread falls behind the
// oldest samples make room for the newest, so what is sent stays close to now.
class CaptureRing {
public:
    static constexpr std::size_t kDefaultCapacity = kSampleRate / 5; // 200 ms

    explicit CaptureRing(std::size_t capacity = kDefaultCapacity);
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    // Device thread.
    void Write(const float* samples, std::size_t count);

    // Main thread: moves up to `max` of the oldest samples to `out`; returns how many.
    std::size_t Read(float* out, std::size_t max);
    // Samples dropped since the last call (the main thread logs an overflow once).
    std::uint64_t TakeDropped();
    std::size_t size() const;
    std::size_t capacity() const { return buffer_.size(); }
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<float> buffer_;
    std::size_t start_ = 0; // index of the oldest sample
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
};

// Cuts whole 20 ms frames out of the ring on the main thread, whatever sizes the device delivered
// in; the remainder waits for the next samples. An overflow of the ring is logged once per episode.
class FrameCutter {
public:
    explicit FrameCutter(CaptureRing& ring) : ring_(ring) {}

    // The next whole frame into `frame`; false while fewer than a frame's samples are waiting.
    bool Next(Frame& frame);
    // Forgets the partial frame (the microphone was closed).
    void Reset() { filled_ = 0; }

private:
    CaptureRing& ring_;
    Frame pending_{};
    std::size_t filled_ = 0;
    bool overflowing_ = false;
};

} // namespace voice
