#pragma once

#include <cstdint>

namespace engine {

// xorshift128 with the seeding every client uses, so that the same seed draws the same sequence on
// every machine (the maze depends on it).
class XorShift128 {
public:
    explicit XorShift128(std::uint32_t seed = 0) { Seed(seed); }

    void Seed(std::uint32_t seed);
    std::uint32_t Next();
    // min + Next() % (max - min) for max > min, else min; one draw either way.
    std::int32_t RangeInt(std::int32_t min, std::int32_t max);
    // (Next() & 0x7FFFFF) / 8388607.0f, in [0, 1].
    float Value();
    float RangeFloat(float a, float b) { return a + (b - a) * Value(); }

private:
    std::uint32_t s0_ = 0, s1_ = 0, s2_ = 0, s3_ = 0;
};

// The process-wide generator. Main thread only.
class Random {
public:
    static void InitState(std::int32_t seed) { Generator().Seed(static_cast<std::uint32_t>(seed)); }
    static std::int32_t Range(std::int32_t min, std::int32_t max) { return Generator().RangeInt(min, max); }
    static float Range(float min, float max) { return Generator().RangeFloat(min, max); }
    static float Value() { return Generator().Value(); }
    static XorShift128& Generator();
};

} // namespace engine
