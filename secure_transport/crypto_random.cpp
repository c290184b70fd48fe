/*
 * Draws random bytes from OpenSSL, wipes spans with its cleanse call and compares bytes without
 * branching on their values. The comparisons gather the differing bits into one accumulator and
 * pass it to a single folding helper, so the answer comes from arithmetic and not from an early
 * exit.
 */
#include "secure_transport/crypto_random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace secure_transport {

namespace {

// Folds the low 8 bits of the complement of `difference` to one bit: 1 exactly when it was 0.
std::uint8_t FoldComplement(unsigned difference) {
    // Each step ANDs the value with its own upper part, so bit 0 survives only if all eight bits
    // were set. A difference of 0 gives 0xFF, 0x0F, 0x03, 0x01 and so 1; a difference of 0x10
    // gives 0xEF, 0x0E, 0x02, 0x00 and so 0.
    unsigned value = ~difference & 0xFFU;
    value &= value >> 4;
    value &= value >> 2;
    value &= value >> 1;
    return static_cast<std::uint8_t>(value & 1U);
}

} // namespace

void SystemRandom::GetBytes(std::span<std::uint8_t> output) {
    std::size_t done = 0;
    while (done < output.size()) {
        // RAND_bytes takes its count as an int, so a larger span is filled in several pieces.
        const std::size_t chunk =
            std::min<std::size_t>(output.size() - done, std::numeric_limits<int>::max());
        if (RAND_bytes(output.data() + done, static_cast<int>(chunk)) != 1) {
            throw std::runtime_error("The system random generator failed");
        }
        done += chunk;
    }
}

std::shared_ptr<IRandomGenerator> SystemRandom::Shared() {
    static const std::shared_ptr<IRandomGenerator> instance = std::make_shared<SystemRandom>();
    return instance;
}

void CryptoRandom::FillWithRandom(const ByteSpan& span, IRandomGenerator& random) {
    if (!span.IsEmpty()) {
        random.GetBytes(span.AsSpan());
    }
}

void CryptoRandom::Clear(const ByteSpan& span) {
    Clear(span.AsSpan());
}

void CryptoRandom::Clear(std::span<std::uint8_t> bytes) {
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
}

std::uint8_t ConstantTimeCompare::AreEqual(const ByteSpan& a, const ByteSpan& b) {
    return AreEqual(std::span<const std::uint8_t>(a.AsSpan()), std::span<const std::uint8_t>(b.AsSpan()));
}

std::uint8_t ConstantTimeCompare::AreEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) {
        return 0;
    }
    unsigned difference = 0;
    // The loop runs to the end wherever the first mismatch is. Two empty spans compare equal.
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned>(a[i] ^ b[i]);
    }
    return FoldComplement(difference);
}

std::uint8_t ConstantTimeCompare::IsZero(const ByteSpan& span) {
    return IsZero(std::span<const std::uint8_t>(span.AsSpan()));
}

std::uint8_t ConstantTimeCompare::IsZero(std::span<const std::uint8_t> bytes) {
    unsigned accumulated = 0;
    for (const std::uint8_t byte : bytes) {
        accumulated |= byte;
    }
    return FoldComplement(accumulated);
}

std::uint8_t ConstantTimeCompare::AreEqualBytes(std::uint8_t a, std::uint8_t b) {
    return FoldComplement(static_cast<unsigned>(a ^ b));
}

} // namespace secure_transport
