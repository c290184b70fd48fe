#pragma once

#include <cstdint>

namespace secure_transport {

// The replay window of the last 64 sequence numbers below the next expected one. Bit d of the mask
// stands for sequence next - 1 - d.
struct ReplayWindow {
    enum class Verdict { Fresh, TooOld, Duplicate };

    static Verdict Check(std::uint64_t sequence, std::uint64_t next, std::uint64_t mask) {
        if (sequence >= next) {
            return Verdict::Fresh;
        }
        const std::uint64_t distance = next - 1 - sequence;
        if (distance >= 64) {
            return Verdict::TooOld;
        }
        return (mask & (1ULL << distance)) == 0 ? Verdict::Fresh : Verdict::Duplicate;
    }

    // After the record has been authenticated.
    static void Accept(std::uint64_t sequence, std::uint64_t& next, std::uint64_t& mask) {
        if (sequence < next) {
            mask |= 1ULL << (next - 1 - sequence);
            return;
        }
        const std::uint64_t shift = sequence - next + 1;
        mask = shift >= 64 ? 0 : mask << shift;
        mask |= 1;
        next = sequence + 1;
    }
};

} // namespace secure_transport
