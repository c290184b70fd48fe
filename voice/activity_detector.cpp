#include "voice/activity_detector.h"

#include <cmath>

namespace voice {

float ActivityDetector::LevelDb(const Frame& frame) {
    double sum = 0.0;
    for (float s : frame) {
        // A device that hands over NaN or infinity must not switch the detector on for good.
        if (std::isfinite(s)) {
            sum += static_cast<double>(s) * s;
        }
    }
    const double rms = std::sqrt(sum / static_cast<double>(frame.size()));
    if (rms <= 1e-6) {
        return -120.0f;
    }
    return static_cast<float>(20.0 * std::log10(rms));
}

bool ActivityDetector::Process(const Frame& frame) {
    if (LevelDb(frame) >= thresholdDb_) {
        active_ = true;
        quietFrames_ = 0;
    } else if (active_ && ++quietFrames_ > hangoverFrames_) {
        active_ = false;
        quietFrames_ = 0;
    }
    return active_;
}

void ActivityDetector::Reset() {
    active_ = false;
    quietFrames_ = 0;
}

} // namespace voice
