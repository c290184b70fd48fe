#pragma once

#include "voice/format.h"

namespace voice {

// Tells speech from silence by the energy of each frame: a frame louder than the threshold turns it
// on, and it stays on for a hang-over of quieter frames so the pauses between words are still sent.
class ActivityDetector {
public:
    static constexpr float kDefaultThresholdDb = -45.0f; // RMS relative to full scale
    static constexpr int kDefaultHangoverFrames = 15;    // 300 ms

    explicit ActivityDetector(float thresholdDb = kDefaultThresholdDb,
                              int hangoverFrames = kDefaultHangoverFrames)
        : thresholdDb_(thresholdDb), hangoverFrames_(hangoverFrames) {}

    // Whether voice is active after this frame.
    bool Process(const Frame& frame);
    bool active() const { return active_; }
    void Reset();

    // The frame's RMS level in dB relative to full scale (-120 for silence).
    static float LevelDb(const Frame& frame);

private:
    float thresholdDb_;
    int hangoverFrames_;
    int quietFrames_ = 0;
    bool active_ = false;
};

} // namespace voice
