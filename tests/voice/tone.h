/*
 * Synthesises sine input for the voice tests, cuts it into frames, and scores how closely one
 * signal follows another despite a delay.
 */
#pragma once

#include "voice/format.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace voice_test {

// `seconds` of a sine at `hz`, 48 kHz mono.
inline std::vector<float> Tone(double seconds, double hz = 440.0, float amplitude = 0.3f) {
    std::vector<float> out(static_cast<std::size_t>(seconds * voice::kSampleRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = amplitude *
                 static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / voice::kSampleRate));
    }
    return out;
}

// The caller must supply at least (index + 1) * kFrameSamples samples, because the vector access
// is unchecked.
inline voice::Frame FrameAt(const std::vector<float>& samples, std::size_t index) {
    voice::Frame f{};
    for (std::size_t i = 0; i < voice::kFrameSamples; ++i) {
        f[i] = samples[index * voice::kFrameSamples + i];
    }
    return f;
}

// The best normalised correlation of `b` against `a` over lags 0..maxLag (b delayed).
inline double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b, std::size_t maxLag) {
    // Also the result when no lag has energy on both sides.
    double best = -1.0;
    for (std::size_t lag = 0; lag <= maxLag && lag < b.size(); ++lag) {
        // The overlap shrinks with the lag: two 10-sample signals at lag 3 compare 7 pairs.
        const std::size_t n = std::min(a.size(), b.size() - lag);
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < n; ++i) {
            ab += static_cast<double>(a[i]) * b[i + lag];
            aa += static_cast<double>(a[i]) * a[i];
            bb += static_cast<double>(b[i + lag]) * b[i + lag];
        }
        // Silence on either side would make the divisor zero.
        if (aa > 0 && bb > 0) {
            best = std::max(best, ab / std::sqrt(aa * bb));
        }
    }
    return best;
}

} // namespace voice_test
