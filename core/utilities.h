#pragma once

#include "engine/base/math.h"

#include <exception>
#include <string_view>

namespace core {

class ColorMixing {
public:
    static engine::Color WithAlpha(engine::Color color, float alpha) {
        return {color.r, color.g, color.b, alpha};
    }
    // b's colour with a's alpha.
    static engine::Color RgbWithAlphaOf(engine::Color a, engine::Color b) { return {b.r, b.g, b.b, a.a}; }
};

// Moves between the 2D plane of inputs and maps and the 3D ground plane (y up).
class GroundVector {
public:
    static engine::Vector3 ToGround(engine::Vector2 v) { return {v.x, 0.0f, v.y}; }
    // Per component: the maximum when above it, the minimum when below it.
    static engine::Vector3 Clamp(engine::Vector3 value, engine::Vector3 minimum, engine::Vector3 maximum);
};

// The one place that reports program errors, so that a crash reporter can be hooked in later.
class ErrorReporter {
public:
    static void LogError(std::string_view message);
    // The message, then the exception's text when there is one.
    static void LogError(std::string_view message, const std::exception* exception);
    static void LogError(std::string_view message, const std::exception_ptr& exception);
};

} // namespace core
