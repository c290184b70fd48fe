#include "transport/blocking_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace {

using transport::KeyedTwoLaneQueue;
using Queue = KeyedTwoLaneQueue<std::string, int>;
using Lane = Queue::Lane;

std::pair<std::string, int> Next(Queue& queue) {
    auto taken = queue.Take();
    EXPECT_TRUE(taken.has_value());
    return taken.value_or(std::pair<std::string, int>{"", -1});
}

// A key's items leave one at a time in their order, whatever their lanes; while one is out, the
// other keys' items still go, first lane first.
TEST(KeyedTwoLaneQueueTest, AKeyWhoseItemIsOutWaitsWhileOtherKeysGo) {
    Queue queue(10);
    ASSERT_TRUE(queue.TryAdd("a", 1, Lane::Second));
    ASSERT_TRUE(queue.TryAdd("a", 2, Lane::First));
    ASSERT_TRUE(queue.TryAdd("b", 10, Lane::Second));
    ASSERT_TRUE(queue.TryAdd("c", 20, Lane::First));
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"c", 20}));
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"a", 1}));
    // "a" is out and "c" has not been released: only "b" is left to take.
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"b", 10}));
    EXPECT_EQ(queue.Count(), 1U);
    queue.Release("a");
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"a", 2}));
    queue.Release("a");
    queue.Release("b");
    queue.Release("c");
    // A released key with nothing left is forgotten; it comes back with its next item.
    ASSERT_TRUE(queue.TryAdd("a", 3, Lane::First));
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"a", 3}));
    EXPECT_EQ(queue.Count(), 0U);
}

TEST(KeyedTwoLaneQueueTest, EachLaneKeepsItsOwnBoundAndAdditionEnds) {
    Queue queue(2);
    EXPECT_TRUE(queue.TryAdd("a", 1, Lane::Second));
    EXPECT_TRUE(queue.TryAdd("b", 2, Lane::Second));
    EXPECT_FALSE(queue.TryAdd("c", 3, Lane::Second));
    EXPECT_TRUE(queue.TryAdd("c", 3, Lane::First));
    // A key whose item is out still counts against the bound with what it holds back.
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"c", 3}));
    EXPECT_TRUE(queue.TryAdd("c", 4, Lane::First));
    EXPECT_TRUE(queue.TryAdd("c", 5, Lane::First));
    EXPECT_FALSE(queue.TryAdd("d", 6, Lane::First));
    queue.CompleteAdding();
    EXPECT_FALSE(queue.Add("d", 6, Lane::First));
    EXPECT_EQ(queue.Drain().size(), 4U);
    EXPECT_EQ(queue.Take(), std::nullopt);
}

// The taker that holds a key takes what the key queued meanwhile in one run, in order across lanes,
// and frees room in both lanes; the key stays held until a run finds nothing, and only then may the
// key's next item go to any taker.
TEST(KeyedTwoLaneQueueTest, TheHolderOfAKeyTakesItsRestInRunsUntilNoneIsLeft) {
    Queue queue(2);
    ASSERT_TRUE(queue.TryAdd("a", 1, Lane::First));
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"a", 1}));
    ASSERT_TRUE(queue.TryAdd("a", 2, Lane::Second));
    ASSERT_TRUE(queue.TryAdd("a", 3, Lane::First));
    ASSERT_TRUE(queue.TryAdd("a", 4, Lane::First));
    EXPECT_FALSE(queue.TryAdd("b", 10, Lane::First));
    EXPECT_EQ(queue.TakeRest("a"), (std::deque<int>{2, 3, 4}));
    // The run still waits for its taker, but its room is free.
    EXPECT_EQ(queue.Count(), 3U);
    ASSERT_TRUE(queue.TryAdd("a", 5, Lane::First));
    ASSERT_TRUE(queue.TryAdd("b", 10, Lane::First));
    // Still held: its new item is not handed to another taker.
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"b", 10}));
    EXPECT_EQ(queue.TakeRest("a"), (std::deque<int>{5}));
    EXPECT_EQ(queue.Count(), 1U);
    EXPECT_TRUE(queue.TakeRest("a").empty());
    EXPECT_EQ(queue.Count(), 0U);
    // Released by the empty run: its next item goes to whichever taker comes.
    ASSERT_TRUE(queue.TryAdd("a", 6, Lane::First));
    EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"a", 6}));
    // Nothing comes to one that does not hold the key.
    ASSERT_TRUE(queue.TryAdd("c", 20, Lane::First));
    EXPECT_TRUE(queue.TakeRest("c").empty());
    EXPECT_EQ(queue.Count(), 1U);
}

// A run is not taken past another key that a taker would serve first: the holder's key goes behind
// it, as after Release, so that one busy sender cannot keep the others (or a newcomer the connected
// peers) waiting. A newcomer waiting does not hold back a connected peer's run.
TEST(KeyedTwoLaneQueueTest, ARunGivesWayToTheKeysServedFirst) {
    struct Case {
        const char* name;
        Lane held;  // the lane of the holder's next item
        Lane other; // the lane of the other key's waiting item
        bool run;
    };
    for (const Case& c : {Case{"connected behind connected", Lane::First, Lane::First, false},
                          Case{"connected before a newcomer", Lane::First, Lane::Second, true},
                          Case{"newcomer behind connected", Lane::Second, Lane::First, false},
                          Case{"newcomer behind a newcomer", Lane::Second, Lane::Second, false}}) {
        Queue queue(10);
        ASSERT_TRUE(queue.TryAdd("a", 1, Lane::First));
        EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"a", 1}));
        ASSERT_TRUE(queue.TryAdd("a", 2, c.held));
        ASSERT_TRUE(queue.TryAdd("b", 10, c.other));
        EXPECT_EQ(queue.TakeRest("a"), c.run ? std::deque<int>{2} : std::deque<int>{}) << c.name;
        EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"b", 10})) << c.name;
        if (!c.run) {
            EXPECT_EQ(Next(queue), (std::pair<std::string, int>{"a", 2})) << c.name;
        }
        EXPECT_EQ(queue.Count(), c.run ? 1U : 0U) << c.name;
    }
}

} // namespace
