#pragma once

#include <string_view>
#include <vector>

namespace engine {

// One key of a curve: its value at a time and the slopes on its two sides.
struct CurveKey {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

// A curve drawn by designers: cubic Hermite segments between keys sorted by time. Before the first
// key it holds the first value and after the last the last, so it can serve as an ease over [0, 1].
class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time; keys at the same time keep their given order.
    explicit AnimationCurve(std::vector<CurveKey> keys);

    const std::vector<CurveKey>& keys() const { return keys_; }
    // 0 without keys.
    float Evaluate(float time) const;

    // {"keys": [{"time", "value", "inTangent", "outTangent"}]}, tangents optional (0). Throws
    // std::runtime_error naming what it refused (a non-number, a non-finite value, no keys array).
    static AnimationCurve FromJson(std::string_view text);

private:
    std::vector<CurveKey> keys_;
};

} // namespace engine
