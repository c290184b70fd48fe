#pragma once

#include <array>
#include <cstddef>

namespace voice {

// Everything the package carries is 48 kHz mono in frames of 20 ms.
inline constexpr int kSampleRate = 48000;
inline constexpr int kFrameMs = 20;
inline constexpr std::size_t kFrameSamples = kSampleRate / 1000 * kFrameMs; // 960
inline constexpr double kFrameSeconds = kFrameMs / 1000.0;

using Frame = std::array<float, kFrameSamples>;

} // namespace voice
