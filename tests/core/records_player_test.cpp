/*
 * Checks the small value records behind players: movement input and state, rank, ranges, platform
 * and skin ids, dates and text forms. The records are built directly and compared, with no game
 * world and no state shared between tests. Most tests walk a table of cases, and the movement
 * tests take their states from one helper that varies only the fields under test. Much of the
 * weight lies on the edges: inclusive bounds, absent values, capped ratings and tick counts that
 * no date can have.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/player_records.h"

namespace {

using core::MoveInput;
using core::MovementState;
using core::RankedData;
using core::RankTier;

// There is no dead zone: 1e-9 already counts as 1, while negative zero counts as 0. The size of
// the axis is dropped, so 0.2 and -0.7 become 1 and -1.
TEST(MoveInputTest, FromVectorTakesTheSignOfEachAxis) {
    struct Case {
        float x, y;
        int ex, ey;
    };
    const std::vector<Case> cases = {
        {0.2f, -0.7f, 1, -1}, {0.0f, 0.0f, 0, 0}, {-0.0f, 1e-9f, 0, 1}, {-5.0f, 0.0f, -1, 0}};
    for (const auto& c : cases) {
        const auto input = MoveInput::FromVector(c.x, c.y);
        EXPECT_EQ(input.x, c.ex) << c.x;
        EXPECT_EQ(input.y, c.ey) << c.y;
        EXPECT_EQ(input.IsZero(), c.ex == 0 && c.ey == 0);
    }
    EXPECT_EQ(MoveInput(-1, 1).ToString(), "-1,1");
}

struct ApproxCase {
    const char* name;
    MovementState a;
    MovementState b;
    bool equal;
};

// The y and z of the position are fixed, so two samples can differ only in x, yaw, input and the
// running flag.
MovementState Sample(float x, float yaw, MoveInput input = {}, bool running = false) {
    MovementState s;
    s.position = core::Vector3{x, 2.0f, -3.0f};
    s.yaw = yaw;
    s.input = input;
    s.running = running;
    return s;
}

// A difference of 0.005 in position or yaw still passes and 0.02 does not, so the tolerance lies
// between them. Input in either sample rules out equality, even if the positions match, and the
// running flags must agree.
TEST(MovementStateTest, ApproximatelyEqualsOnlyForIdleNearbySamples) {
    const std::vector<ApproxCase> cases = {
        {"close idle samples", Sample(1.0f, 90.0f), Sample(1.005f, 90.005f), true},
        {"input in the first", Sample(1.0f, 90.0f, {1, 0}), Sample(1.005f, 90.005f), false},
        {"input in the second", Sample(1.0f, 90.0f), Sample(1.005f, 90.005f, {1, 0}), false},
        {"moved too far", Sample(1.0f, 90.0f), Sample(1.02f, 90.0f), false},
        {"turned too far", Sample(1.0f, 90.0f), Sample(1.0f, 90.02f), false},
        {"running flag differs", Sample(1.0f, 90.0f, {}, true), Sample(1.0f, 90.0f), false},
        {"both running", Sample(1.0f, 90.0f, {}, true), Sample(1.0f, 90.0f, {}, true), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.ApproximatelyEquals(c.b), c.equal) << c.name;
    }
}

TEST(MovementStateTest, VelocityIsTheNormalisedInputTimesSpeed) {
    auto diagonal = Sample(0, 0, {1, 1});
    auto v = diagonal.GetVelocity(4.0f, 1.5f);
    // Input (1, 1) is scaled to length 1, about 0.707 on each axis, so at speed 4 each part is
    // about 2.83 and a diagonal is no faster than a straight line. The input's y drives the
    // world's z.
    EXPECT_NEAR(v.x, 4.0f / std::sqrt(2.0f), 1e-5f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 4.0f / std::sqrt(2.0f), 1e-5f);

    auto running = Sample(0, 0, {0, -1}, true);
    v = running.GetVelocity(4.0f, 1.5f);
    // Running multiplies the speed: 4 times 1.5 gives 6, negative because the input points
    // backwards.
    EXPECT_NEAR(v.z, -6.0f, 1e-5f);
    EXPECT_EQ(v.x, 0.0f);

    // Zero input has no direction to normalise, so the result must be a plain zero vector and not
    // a division by zero.
    EXPECT_EQ(MovementState::Zero().GetVelocity(4.0f, 1.5f), core::Vector3{});
}

TEST(RankedDataTest, TierFollowsRatingOnlyOnceRanked) {
    struct Case {
        std::uint16_t rating;
        std::uint8_t games;
        RankTier tier;
    };
    // Each tier spans 100 rating points: 99 is still Bronze1, 100 is Bronze2 and 1200 is Warden1.
    // From 1400 the tier is Warden3, and higher ratings stay there, up to 65535. Any games left to
    // play give Unranked, whatever the rating.
    const std::vector<Case> cases = {
        {0, 0, RankTier::Bronze1},    {99, 0, RankTier::Bronze1},    {100, 0, RankTier::Bronze2},
        {1499, 0, RankTier::Warden3}, {1500, 0, RankTier::Warden3},  {65535, 0, RankTier::Warden3},
        {1200, 0, RankTier::Warden1}, {1200, 1, RankTier::Unranked}, {0, 255, RankTier::Unranked},
    };
    for (const auto& c : cases) {
        RankedData data{c.rating, c.games};
        EXPECT_EQ(data.GetRankTier(), c.tier) << c.rating << "/" << int(c.games);
        EXPECT_EQ(data.HasRank(), c.games == 0);
    }
    // Progress is the part of the rating inside its tier: 1234 is 34 points past 1200.
    EXPECT_EQ((RankedData{1234, 0}).GetRankProgress(), 34);
    EXPECT_EQ((RankedData{1234, 2}).ToString(), "rankRating=1234, gamesToGetRank=2");
}

TEST(FloatRangeTest, BoundsAreInclusive) {
    const core::FloatRange range{1.0f, 3.0f};
    EXPECT_FALSE(range.IsOutOfRange(1.0f));
    EXPECT_FALSE(range.IsOutOfRange(3.0f));
    EXPECT_FALSE(range.IsOutOfRange(2));
    EXPECT_TRUE(range.IsOutOfRange(0.999f));
    EXPECT_TRUE(range.IsOutOfRange(3.001f));
    EXPECT_TRUE(range.IsOutOfRange(4));
}

TEST(OptionalPlatformIdTest, TryGetGivesZeroWhenAbsent) {
    // Starts at a nonzero value, so the zero written for an absent id can be seen.
    std::uint64_t id = 99;
    EXPECT_FALSE(core::OptionalPlatformId().TryGetPlatformId(id));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(core::OptionalPlatformId(std::uint64_t{76561198000000001ULL}).TryGetPlatformId(id));
    EXPECT_EQ(id, 76561198000000001ULL);
}

TEST(SkinSetTest, NoneIsEmptyInEverySlot) {
    const auto none = core::SkinSet::None();
    for (core::SkinId id :
         {none.pet, none.prisonerHat, none.guardHat, none.runningTrailColor, none.storageBoxColor}) {
        EXPECT_FALSE(id.IsSet());
    }
    // Zero is a real skin id, so emptiness cannot be tested by comparing the id with 0.
    EXPECT_TRUE(core::SkinId(0).IsSet());
}

TEST(DateTimeTest, BinaryFormRoundTripsEveryKindAndRejectsImpossibleTicks) {
    using core::DateTime;
    using core::DateTimeKind;
    const std::vector<DateTime> dates = {
        {0, DateTimeKind::Unspecified},
        {DateTime::MaxTicks, DateTimeKind::Utc},
        {DateTime::UnixEpochTicks, DateTimeKind::Local},
        {638000000000000000, DateTimeKind::LocalAmbiguousDst},
    };
    for (const auto& date : dates) {
        auto binary = date.ToBinary();
        ASSERT_TRUE(binary.has_value());
        EXPECT_EQ(DateTime::FromBinary(*binary), date);
    }
    // UTC kind lives in bit 62.
    EXPECT_EQ((DateTime{5, DateTimeKind::Utc}).ToBinary(), std::int64_t{0x4000000000000005});
    EXPECT_FALSE((DateTime{-1, DateTimeKind::Utc}).ToBinary().has_value());
    // One tick past the largest date, then the largest value that fits below the kind bits; both
    // read as an unspecified kind with impossible ticks.
    EXPECT_FALSE(DateTime::FromBinary(DateTime::MaxTicks + 1).has_value());
    EXPECT_FALSE(DateTime::FromBinary(0x3FFFFFFFFFFFFFFF).has_value());

    const auto epoch = DateTime{DateTime::UnixEpochTicks, DateTimeKind::Utc};
    EXPECT_EQ(epoch.ToTimePoint().time_since_epoch().count(), 0);
    EXPECT_EQ(DateTime::FromTimePoint(epoch.ToTimePoint()), epoch);
    // Counted from the Unix epoch, this is one tick before tick 0, so it would become -1 and has
    // no date.
    EXPECT_FALSE(
        DateTime::FromTimePoint(DateTime::TimePoint(DateTime::Ticks(-DateTime::UnixEpochTicks - 1))));
}

TEST(RecordTextTest, MarkupBracketsAreRemovedAndTextFormsMatch) {
    // Only the bracket characters go; the text between them stays, so the tag can no longer act as
    // markup but remains readable.
    EXPECT_EQ(core::StripMarkupBrackets("<color=red>Bob</color>"), "color=redBob/color");
    EXPECT_EQ(core::StripMarkupBrackets("plain"), "plain");
    EXPECT_EQ((core::EconomyItem{7, 12, 3}).ToString(), "id=7,defId=12,quantity=3");
}

} // namespace
