#pragma once

// Two sides of one figure timed in turns on one thread, and the figure's line:
//   <figure>: ours <value> <unit>, <peer> <value> <unit>, ratio <ours/peer>
// Each round times a batch of each side (the side that goes first alternates), so that a busy moment of
// the machine falls on both; each side's figure is its median over the rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace bench {

// Keeps `value` alive for the optimiser: the work that made it cannot be dropped.
template <class T> inline void Keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

inline double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The number after `--rounds` on the command line (at least 1), else `fallback`.
inline int RoundsArgument(int argc, char** argv, int fallback) {
    int rounds = fallback;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return rounds;
}

struct SideBySide {
    double ours = 0.0;
    double peer = 0.0;
};

// The medians of `rounds` rounds in which each side measures once (the side that goes first
// alternates); each call returns its own measure.
inline SideBySide Alternate(int rounds, const std::function<double()>& ours,
                            const std::function<double()>& peer) {
    std::vector<double> a;
    std::vector<double> b;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            a.push_back(ours());
            b.push_back(peer());
        } else {
            b.push_back(peer());
            a.push_back(ours());
        }
    }
    return {MedianOf(a), MedianOf(b)};
}

// Nanoseconds per call of `ours` and of `peer`: `rounds` rounds of one batch each; the batch size is
// set once so that a batch of `ours` takes about `batchSeconds`.
inline SideBySide NanosecondsPerCall(int rounds, const std::function<void()>& ours,
                                     const std::function<void()>& peer, double batchSeconds = 0.002) {
    using Clock = std::chrono::steady_clock;
    auto timeBatch = [](const std::function<void()>& f, long calls) {
        const auto start = Clock::now();
        for (long i = 0; i < calls; ++i) {
            f();
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
               static_cast<double>(calls);
    };
    long calls = 1;
    while (calls < (1L << 30) && timeBatch(ours, calls) * static_cast<double>(calls) < batchSeconds * 1e9) {
        calls *= 2;
    }
    return Alternate(
        rounds, [&] { return timeBatch(ours, calls); }, [&] { return timeBatch(peer, calls); });
}

inline void PrintFigure(const char* figure, SideBySide values, const char* peer, const char* unit,
                        int decimals = 1) {
    std::printf("%s: ours %.*f %s, %s %.*f %s, ratio %.2f\n", figure, decimals, values.ours, unit, peer,
                decimals, values.peer, unit, values.peer > 0.0 ? values.ours / values.peer : 0.0);
    std::fflush(stdout);
}

} // namespace bench
