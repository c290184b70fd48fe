#pragma once

#include <cstdint>

namespace engine {

// The standard easing curves. Each maps 0 to 0 and 1 to 1; Back and Elastic overshoot in between.
enum class Ease : std::uint8_t {
    Linear = 0,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased progress for progress t in [0, 1] (clamped).
float EaseValue(Ease ease, float t);

} // namespace engine
