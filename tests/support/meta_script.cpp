/*
 * Builds one ranked-data message and a list of add-stat messages from the class's constants and
 * returns them as builders, leaving any sending to the caller.
 */
#include "tests/support/meta_script.h"

namespace test_support {
namespace {

constexpr std::uint8_t kAccount = 4;
constexpr std::uint8_t kRankedDataUpdate = 6;
constexpr std::uint8_t kAddStat = 43;

} // namespace

ByteBuilder MetaScript::RankedDataUpdate() {
    return ByteBuilder().Message(kAccount,
                                 ByteBuilder().U8(kRankedDataUpdate).U16(kRankRating).U8(kGamesToGetRank));
}

std::vector<ByteBuilder> MetaScript::AddStats() {
    std::vector<ByteBuilder> out;
    // The values run from 0 to 11, one message each.
    for (int stat = 0; stat < kStatTypeCount; ++stat) {
        out.push_back(ByteBuilder().Message(kAddStat, ByteBuilder().U8(static_cast<std::uint8_t>(stat))));
    }
    return out;
}

} // namespace test_support
