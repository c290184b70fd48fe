#pragma once

#include "transport/byte_span.h"

#include <cstdint>
#include <memory>
#include <span>

namespace secure_transport {

using transport::ByteSpan;

// A source of cryptographically secure bytes. Connections and listeners take one so that tests can
// replay a handshake with fixed randoms; production code uses the system generator.
class IRandomGenerator {
public:
    virtual ~IRandomGenerator() = default;
    virtual void GetBytes(std::span<std::uint8_t> output) = 0;
};

// The platform's generator. Raises std::runtime_error when the platform cannot deliver.
class SystemRandom final : public IRandomGenerator {
public:
    void GetBytes(std::span<std::uint8_t> output) override;
    static std::shared_ptr<IRandomGenerator> Shared();
};

// Filling and wiping spans. The wipe cannot be removed by the optimiser, so secrets do not linger.
struct CryptoRandom {
    static void FillWithRandom(const ByteSpan& span, IRandomGenerator& random);
    static void Clear(const ByteSpan& span);
    static void Clear(std::span<std::uint8_t> bytes);
};

// Comparisons whose time depends only on the length. Each answers the byte 1 (true) or 0.
struct ConstantTimeCompare {
    // Spans of different lengths are unequal (the lengths are not secret).
    static std::uint8_t AreEqual(const ByteSpan& a, const ByteSpan& b);
    static std::uint8_t AreEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
    static std::uint8_t IsZero(const ByteSpan& span);
    static std::uint8_t IsZero(std::span<const std::uint8_t> bytes);
    static std::uint8_t AreEqualBytes(std::uint8_t a, std::uint8_t b);
};

// The bytes of a span as a std::span (empty for the empty span); no copy.
inline std::span<std::uint8_t> Bytes(const ByteSpan& span) {
    return span.AsSpan();
}

} // namespace secure_transport
