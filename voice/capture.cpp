/*
 * Carries microphone samples from the device thread to the main thread and cuts them into whole
 * frames. CaptureRing is a circular buffer under one mutex that overwrites its oldest samples when
 * full and counts the loss. FrameCutter drains it, keeps a partial frame between calls and reports
 * an overflow.
 */
#include "voice/capture.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace voice {

// At least one slot, because the positions are taken modulo the capacity.
CaptureRing::CaptureRing(std::size_t capacity) : buffer_(std::max<std::size_t>(capacity, 1)) {}

void CaptureRing::Write(const float* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    const std::size_t cap = buffer_.size();
    // Everything stored is lost along with the head of the input: with capacity 10, 4 stored and
    // 12 arriving, 4 + 2 = 6 samples are dropped.
    if (count >= cap) {
        // Only the newest capacity's worth can be kept.
        dropped_ += count_ + (count - cap);
        samples += count - cap;
        count = cap;
        start_ = 0;
        count_ = 0;
    } else if (count_ + count > cap) {
        const std::size_t drop = count_ + count - cap;
        start_ = (start_ + drop) % cap;
        count_ -= drop;
        dropped_ += drop;
    }
    std::size_t end = (start_ + count_) % cap;
    // The copy may wrap: with capacity 8, start 5 and 2 stored, 4 new samples put one at index 7
    // and three from index 0.
    const std::size_t first = std::min(count, cap - end);
    std::copy_n(samples, first, buffer_.begin() + static_cast<std::ptrdiff_t>(end));
    std::copy_n(samples + first, count - first, buffer_.begin());
    count_ += count;
}

std::size_t CaptureRing::Read(float* out, std::size_t max) {
    std::lock_guard lock(mutex_);
    const std::size_t cap = buffer_.size();
    const std::size_t n = std::min(max, count_);
    const std::size_t first = std::min(n, cap - start_);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), first, out);
    std::copy_n(buffer_.begin(), n - first, out + first);
    start_ = (start_ + n) % cap;
    count_ -= n;
    return n;
}

std::uint64_t CaptureRing::TakeDropped() {
    std::lock_guard lock(mutex_);
    const std::uint64_t d = dropped_;
    dropped_ = 0;
    return d;
}

std::size_t CaptureRing::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void CaptureRing::Clear() {
    std::lock_guard lock(mutex_);
    start_ = 0;
    count_ = 0;
    // Samples discarded on purpose must not be reported as an overflow later.
    dropped_ = 0;
}

bool FrameCutter::Next(Frame& frame) {
    // The count is taken on each call, so further drops within one episode are discarded without a
    // log line.
    const std::uint64_t dropped = ring_.TakeDropped();
    if (dropped > 0 && !overflowing_) {
        engine::Log::Warning("Voice capture fell behind: dropped " + std::to_string(dropped) +
                             " samples of the oldest audio");
        overflowing_ = true;
    }
    // On entry filled_ is below a full frame, so this asks for just the missing samples; the rest
    // stay in the ring.
    filled_ += ring_.Read(pending_.data() + filled_, kFrameSamples - filled_);
    if (ring_.size() == 0) {
        overflowing_ = false; // caught up: a later overflow is a new episode, logged again
    }
    if (filled_ < kFrameSamples) {
        return false;
    }
    // A faulty device's NaN or infinity would reach the encoder and the other players' ears.
    std::transform(pending_.begin(), pending_.end(), frame.begin(),
                   [](float s) { return std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f; });
    filled_ = 0;
    return true;
}

} // namespace voice
