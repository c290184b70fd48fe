#pragma once

#include "tests/support/byte_builder.h"

#include <cstdint>
#include <vector>

namespace test_support {

// The test game server's rank and statistics messages: the account's ranked data after
// FullyConnected, and the statistics a scripted match grants before it ends.
class MetaScript {
public:
    static constexpr std::uint16_t kRankRating = 1234;
    static constexpr std::uint8_t kGamesToGetRank = 0;
    static constexpr int kStatTypeCount = 12;

    static ByteBuilder RankedDataUpdate();
    // One AddStat per statistic, in the statistics' order.
    static std::vector<ByteBuilder> AddStats();
};

} // namespace test_support
