#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/object_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace transport {
namespace {

// Counts how many holders it has; more than one at a time means the pool handed it out twice.
struct Thing {
    std::atomic<int> holders{0};
    int value = 0;
};

class ObjectPoolTest : public ::testing::Test {
protected:
    ObjectPool<Thing> pool{"Thing", [] { return std::make_unique<Thing>(); }};
};

TEST_F(ObjectPoolTest, TakesFromAnEmptyPoolMakeNewObjects) {
    Thing* a = pool.GetObject();
    Thing* b = pool.GetObject();
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.Size(), 2);
    EXPECT_EQ(pool.NumberInUse(), 2);
    pool.PutObject(a);
    pool.PutObject(b);
    EXPECT_EQ(pool.NumberNotInUse(), 2);
    EXPECT_EQ(pool.NumberInUse(), 0);
    EXPECT_EQ(pool.NumberInUseAndNotInUse(), 2);
}

TEST_F(ObjectPoolTest, LastGivenBackIsTakenFirst) {
    Thing* a = pool.GetObject();
    Thing* b = pool.GetObject();
    pool.PutObject(a);
    pool.PutObject(b);
    EXPECT_EQ(pool.GetObject(), b);
    EXPECT_EQ(pool.GetObject(), a);
    EXPECT_EQ(pool.Size(), 2);
}

TEST_F(ObjectPoolTest, GivingBackTwiceFailsAndKeepsOneEntry) {
    Thing* a = pool.GetObject();
    pool.PutObject(a);
    try {
        pool.PutObject(a);
        FAIL() << "second PutObject accepted";
    } catch (const PoolError& e) {
        EXPECT_STREQ(e.what(), "Duplicate add Thing");
    }
    EXPECT_EQ(pool.NumberNotInUse(), 1);
    EXPECT_EQ(pool.NumberInUse(), 0);
    // Had the free list held it twice, both takes would return the same object.
    Thing* first = pool.GetObject();
    Thing* second = pool.GetObject();
    EXPECT_EQ(first, a);
    EXPECT_NE(second, a);
}

TEST_F(ObjectPoolTest, GivingBackAStrangerFails) {
    Thing stranger;
    EXPECT_THROW(pool.PutObject(&stranger), PoolError);
    EXPECT_THROW(pool.PutObject(nullptr), PoolError);
    EXPECT_EQ(pool.NumberNotInUse(), 0);
}

TEST_F(ObjectPoolTest, TakenOnOneThreadRecycledOnAnother) {
    constexpr int Items = 20000;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Thing*> handoff;
    std::atomic<int> doubleHandouts{0};

    std::thread taker([&] {
        for (int i = 0; i < Items; ++i) {
            Thing* t = pool.GetObject();
            if (t->holders.fetch_add(1) != 0) {
                doubleHandouts.fetch_add(1);
            }
            t->value = i;
            {
                std::lock_guard lock(mutex);
                handoff.push_back(t);
            }
            ready.notify_one();
        }
    });
    std::thread recycler([&] {
        for (int i = 0; i < Items; ++i) {
            Thing* t = nullptr;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !handoff.empty(); });
                t = handoff.front();
                handoff.pop_front();
            }
            t->holders.fetch_sub(1);
            pool.PutObject(t);
        }
    });
    // A third thread takes and gives back on its own at the same time.
    std::thread local([&] {
        for (int i = 0; i < Items; ++i) {
            Thing* t = pool.GetObject();
            if (t->holders.fetch_add(1) != 0) {
                doubleHandouts.fetch_add(1);
            }
            t->holders.fetch_sub(1);
            pool.PutObject(t);
        }
    });
    taker.join();
    recycler.join();
    local.join();

    EXPECT_EQ(doubleHandouts.load(), 0);
    EXPECT_EQ(pool.NumberInUse(), 0);
    EXPECT_EQ(pool.NumberNotInUse(), pool.Size());
    // Every object is on the free list exactly once.
    std::set<Thing*> distinct;
    for (int i = 0; i < pool.Size(); ++i) {
        distinct.insert(pool.GetObject());
    }
    EXPECT_EQ(static_cast<int>(distinct.size()), pool.Size());
}

// A recyclable object: the pool keeps its in-use flag inside it.
class Recyclable : public IRecyclable {
public:
    explicit Recyclable(ObjectPool<Recyclable>*& pool, int& destroyed) : pool_(pool), destroyed_(destroyed) {}
    ~Recyclable() override { ++destroyed_; }
    void Recycle() override { pool_->PutObject(this); }

private:
    ObjectPool<Recyclable>*& pool_;
    int& destroyed_;
};

class RecyclablePoolTest : public ::testing::Test {
protected:
    int destroyed = 0;
    ObjectPool<Recyclable>* self = nullptr;
    std::unique_ptr<ObjectPool<Recyclable>> pool = std::make_unique<ObjectPool<Recyclable>>(
        "Recyclable", [this] { return std::make_unique<Recyclable>(self, destroyed); }, 3);
    void SetUp() override { self = pool.get(); }
};

TEST_F(RecyclablePoolTest, KeepsAtMostMaxIdleAndFreesTheRest) {
    std::vector<Recyclable*> taken;
    for (int i = 0; i < 10; ++i) {
        taken.push_back(pool->GetObject());
    }
    for (Recyclable* item : taken) {
        item->Recycle();
    }
    EXPECT_EQ(pool->NumberNotInUse(), 3);
    EXPECT_EQ(pool->NumberInUse(), 0);
    EXPECT_EQ(destroyed, 7);
    EXPECT_EQ(pool->Size(), 10);
    // The kept ones are handed out again, last given back first; then new ones are made.
    EXPECT_EQ(pool->GetObject(), taken[2]);
    EXPECT_EQ(pool->GetObject(), taken[1]);
    EXPECT_EQ(pool->GetObject(), taken[0]);
    pool->GetObject();
    EXPECT_EQ(pool->Size(), 11);
    pool.reset(); // frees what is out too
    EXPECT_EQ(destroyed, 11);
}

TEST_F(RecyclablePoolTest, DoubleGiveBackAndStrangersFailWithoutTouchingTheFreeList) {
    Recyclable* item = pool->GetObject();
    item->Recycle();
    EXPECT_THROW(item->Recycle(), PoolError);
    ObjectPool<Recyclable>* none = nullptr;
    Recyclable stranger(none, destroyed);
    EXPECT_THROW(pool->PutObject(&stranger), PoolError);
    EXPECT_THROW(pool->PutObject(nullptr), PoolError);
    // A copy of a pooled object is another object, and no pool's.
    Recyclable* out = pool->GetObject();
    Recyclable copy(*out);
    try {
        pool->PutObject(&copy);
        ADD_FAILURE() << "a copy was taken back";
    } catch (const PoolError& error) {
        EXPECT_STREQ(error.what(), "Duplicate add Recyclable");
    }
    EXPECT_EQ(pool->NumberNotInUse(), 0);
    out->Recycle();
    EXPECT_EQ(pool->NumberNotInUse(), 1);
    EXPECT_EQ(pool->GetObject(), out);
}

TEST(MessagePools, WritersAndReadersCrossThreadsWithoutLeaking) {
    const int writersInUse = MessageWriter::WriterPool().NumberInUse();
    const int readersInUse = MessageReader::ReaderPool().NumberInUse();
    std::mutex mutex;
    std::deque<MessageWriter*> writers;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};

    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) {
            MessageWriter* w = MessageWriter::Get(SendOption::Reliable);
            w->StartMessage(1);
            w->Write(i);
            w->EndMessage();
            std::lock_guard lock(mutex);
            writers.push_back(w);
        }
        done = true;
    });
    std::thread consumer([&] {
        int seen = 0;
        while (seen < 2000) {
            MessageWriter* w = nullptr;
            {
                std::lock_guard lock(mutex);
                if (!writers.empty()) {
                    w = writers.front();
                    writers.pop_front();
                }
            }
            if (w == nullptr) {
                std::this_thread::yield();
                continue;
            }
            Pooled<MessageReader> r(MessageReader::Get(w->Bytes()));
            r->SetOffset(3);
            r->SetLength(w->Length() - 3);
            MessageReader m = r->ReadMessage();
            if (m.ReadInt32() != seen) {
                badReads.fetch_add(1);
            }
            w->Recycle();
            ++seen;
        }
    });
    producer.join();
    consumer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(MessageWriter::WriterPool().NumberInUse(), writersInUse);
    EXPECT_EQ(MessageReader::ReaderPool().NumberInUse(), readersInUse);
}

} // namespace
} // namespace transport
