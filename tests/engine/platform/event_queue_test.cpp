/*
 * Tests two ways of calling stored functions: an event that invokes its listeners at once, and a
 * queue that holds actions from any thread until one thread drains it. Both must survive callbacks
 * that throw or that change the container while it is being walked. A throwing callback is logged
 * and the ones after it still run.
 */
#include "engine/base/event.h"
#include "engine/base/log.h"
#include "engine/platform/main_thread_queue.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(EventTest, ListenersMayRemoveThemselvesAndOthersDuringInvoke) {
    engine::Event<int> event;
    std::vector<std::string> calls;
    // The lambdas capture these by reference because the ids are known only after AddListener
    // returns; they are read later, during Invoke.
    engine::ListenerId self = 0, later = 0;
    self = event.AddListener([&](int v) {
        calls.push_back("self" + std::to_string(v));
        event.RemoveListener(self);
    });
    event.AddListener([&](int v) {
        calls.push_back("remover" + std::to_string(v));
        event.RemoveListener(later);
        event.AddListener([&](int w) { calls.push_back("added" + std::to_string(w)); });
    });
    later = event.AddListener([&](int v) { calls.push_back("later" + std::to_string(v)); });
    EXPECT_EQ(event.ListenerCount(), 3u);

    // The first listener removes itself, the second removes the third before its turn and adds a
    // new one, which has to wait for the next Invoke. That leaves 3 - 2 + 1 = 2 listeners.
    event.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"self1", "remover1"}));
    EXPECT_EQ(event.ListenerCount(), 2u);
    calls.clear();
    event.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover2", "added2"}));
    EXPECT_FALSE(event.RemoveListener(self));
}

TEST(EventTest, ThrowingListenerIsLoggedAndOwnerBoundListenersDieWithTheirOwner) {
    test_support::HeadlessWorld world;
    engine::Event<> event;
    int calls = 0;
    // Added first, so the count of 1 below shows that the throw did not end the Invoke.
    event.AddListener([] { throw std::runtime_error("bad listener"); });
    engine::GameObject* owner = engine::GameObject::Create("Owner");
    event.AddListener(owner, [&] { ++calls; });
    engine::LogCapture log;
    event.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Exception in event listener: bad listener"));
    engine::GameObject::Destroy(owner);
    // No frame is stepped after Destroy, so the bound listener must already be silent here; only
    // the throwing one remains.
    event.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(event.ListenerCount(), 1u);
}

TEST(MainThreadQueueTest, ActionsFromOtherThreadsRunInOrderOnDrain) {
    engine::MainThreadQueue queue;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&queue, &seen, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The vectors need no lock: this action runs inside Drain on the test's thread,
                // and the producers only push.
                queue.Push([&seen, t, i] { seen[t].push_back(i); });
            }
        });
    }
    std::size_t ran = 0;
    // Drains while producers are still pushing, until 4 * 500 = 2000 actions have run.
    while (ran < kThreads * kPerThread) {
        ran += queue.Drain();
        std::this_thread::yield();
    }
    // Joined before the assertions, because a failed ASSERT returns early and destroying a
    // joinable std::thread terminates the program.
    for (auto& p : producers) {
        p.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(seen[t][i], i) << "per-producer order is kept";
        }
    }
}

TEST(MainThreadQueueTest, ThrowingActionIsLoggedAndActionsQueuedWhileDrainingWait) {
    engine::MainThreadQueue queue;
    std::vector<int> order;
    queue.Push([&] {
        order.push_back(1);
        queue.Push([&] { order.push_back(3); });
    });
    queue.Push([] { throw std::runtime_error("bad action"); });
    queue.Push([&] { order.push_back(2); });
    engine::LogCapture log;
    // The throwing action counts as run, giving 3, while the action pushed during the drain stays
    // queued. Clear then drops it, so 3 never reaches the order list.
    EXPECT_EQ(queue.Drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Exception in queued action: bad action"));
    EXPECT_EQ(queue.Size(), 1u);
    queue.Clear();
    EXPECT_EQ(queue.Drain(), 0u);
}

} // namespace
