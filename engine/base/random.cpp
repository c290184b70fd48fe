#include "engine/base/random.h"

#include <chrono>

namespace engine {

void XorShift128::Seed(std::uint32_t seed) {
    s0_ = seed;
    s1_ = s0_ * 1812433253u + 1u;
    s2_ = s1_ * 1812433253u + 1u;
    s3_ = s2_ * 1812433253u + 1u;
}

std::uint32_t XorShift128::Next() {
    std::uint32_t t = s0_ ^ (s0_ << 11);
    s0_ = s1_;
    s1_ = s2_;
    s2_ = s3_;
    s3_ = s3_ ^ (s3_ >> 19) ^ t ^ (t >> 8);
    return s3_;
}

std::int32_t XorShift128::RangeInt(std::int32_t min, std::int32_t max) {
    std::uint32_t draw = Next();
    if (max <= min) {
        return min;
    }
    // The span is computed unsigned so that a full int range cannot overflow.
    auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(min) + draw % span);
}

float XorShift128::Value() {
    return static_cast<float>(Next() & 0x7FFFFFu) / 8388607.0f;
}

XorShift128& Random::Generator() {
    static XorShift128 generator(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return generator;
}

} // namespace engine
