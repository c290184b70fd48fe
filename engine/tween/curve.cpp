/*
 * Turns JSON text into time-sorted keys and reads a smooth value from them at a given time.
 * FromJson checks and converts the text, then hands the keys to the constructor, whose sort is
 * what lets Evaluate find a segment by binary search. Evaluate changes nothing, so samples can be
 * taken in any order.
 */
#include "engine/tween/curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) {
        return 0.0f;
    }
    if (time <= keys_.front().time) {
        return keys_.front().value;
    }
    if (time >= keys_.back().time) {
        return keys_.back().value;
    }
    // Finds the first key strictly later than an ordinary `time`. The two early returns have dealt
    // with both ends, so a key exists on each side. Of several keys sharing a time the last one
    // becomes `a`, which makes a step there.
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                       [](float t, const CurveKey& key) { return t < key.time; });
    const CurveKey& a = *(next - 1);
    const CurveKey& b = *next;
    const float span = b.time - a.time;
    if (span <= 0.0f) {
        return b.value;
    }
    const float s = (time - a.time) / span;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    // Tangents are slopes per unit of time, so `span` scales them to the segment. Keys (0, 0) and
    // (2, 10) with flat tangents at time 0.5 give s = 0.25, h01 = 0.15625 and a value of 1.5625.
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

AnimationCurve AnimationCurve::FromJson(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("keys") || !json["keys"].is_array()) {
        throw std::runtime_error("a curve needs a keys array");
    }
    auto number = [](const nlohmann::json& key, const char* name, bool required) {
        if (!key.contains(name)) {
            if (required) {
                throw std::runtime_error(std::string("a curve key needs ") + name);
            }
            return 0.0f;
        }
        const auto& value = key[name];
        // The bound lies below the largest float, so the narrowing to float stays finite.
        if (!value.is_number() || !std::isfinite(value.get<double>()) ||
            std::fabs(value.get<double>()) > 3.0e38) {
            throw std::runtime_error(std::string("invalid curve ") + name + ": " + value.dump());
        }
        return value.get<float>();
    };
    std::vector<CurveKey> keys;
    for (const auto& key : json["keys"]) {
        if (!key.is_object()) {
            throw std::runtime_error("invalid curve key: " + key.dump());
        }
        keys.push_back({number(key, "time", true), number(key, "value", true),
                        number(key, "inTangent", false), number(key, "outTangent", false)});
    }
    return AnimationCurve(std::move(keys));
}

} // namespace engine
