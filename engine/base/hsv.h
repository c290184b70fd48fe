#pragma once

#include "engine/base/math.h"

namespace engine {

// The opaque colour of hue `h` (0..1 around the circle; values outside wrap), saturation `s` and value
// `v` (both clamped to 0..1).
Color HSVToRGB(float h, float s, float v);

} // namespace engine
