/*
 * Checks when coroutine routines and timed calls run, and what ends them. Host supplies the
 * routines and stamps each note with the frame number, so a journal shows both the frame and the
 * place between Update and LateUpdate where a routine went on. The fixture spends frame 1 on the
 * host's Start and then clears the journal, so a routine started by a test begins in frame 1 and
 * first resumes in frame 2. The expected counts below all rest on that numbering.
 */
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/routine.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using engine::GameObject;
using engine::Routine;
using ::testing::ElementsAre;
using Journal = std::vector<std::string>;

// Notes the frame and phase in which each step of its routines runs.
class Host : public engine::Component {
public:
    explicit Host(Journal* journal) : journal_(journal) {}
    void Update() override { Note("update"); }
    void LateUpdate() override { Note("late"); }
    void Note(const std::string& what) {
        // A note made during Update of the second frame reads "2:update".
        journal_->push_back(std::to_string(engine::Time::frameCount()) + ":" + what);
    }

    // The first EndOfFrame goes on late in the same frame. The second is reached at that point
    // already, so it has to wait for the end of the next one.
    Routine Frames() {
        Note("begin");
        co_await engine::NextFrame();
        Note("after-next");
        co_await engine::EndOfFrame();
        Note("after-end");
        co_await engine::EndOfFrame();
        Note("after-end2");
    }
    // Counts before it waits, so starting it gives 1 and each later frame adds one.
    Routine Forever(int* steps) {
        for (;;) {
            ++*steps;
            co_await engine::NextFrame();
        }
    }
    // With 0 frames it never suspends and runs to its end as soon as it is started or awaited.
    Routine Child(int frames) {
        Note("child-begin");
        for (int i = 0; i < frames; ++i) {
            co_await engine::NextFrame();
        }
        Note("child-end");
    }
    // Awaiting the child directly makes it part of this routine; it has no handle of its own.
    Routine Parent(int childFrames) {
        Note("parent-begin");
        co_await Child(childFrames);
        Note("parent-end");
    }
    Routine Throws() {
        co_await engine::NextFrame();
        // Thrown after a wait, so the exception surfaces while the engine resumes the routine and
        // not inside StartRoutine.
        throw std::runtime_error("routine failed");
    }

private:
    Journal* journal_;
};

class RoutineTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        object = GameObject::Create("Host");
        host = object->AddComponent<Host>(&journal);
        world.Step(); // frame 1: Start done
        journal.clear();
    }
    Journal journal;
    GameObject* object = nullptr;
    Host* host = nullptr;
};

TEST_F(RoutineTest, NextFrameResumesAfterUpdateAndEndOfFrameAfterLateUpdate) {
    // Runs the body up to its first wait within the call, hence "1:begin" before any step.
    host->StartRoutine(host->Frames());
    world.StepFrames(2);
    EXPECT_THAT(journal, ElementsAre("1:begin", "2:update", "2:after-next", "2:late", "2:after-end",
                                     "3:update", "3:late", "3:after-end2"));
}

TEST_F(RoutineTest, TimeAndPredicateWaits) {
    bool flag = false;
    float startedAt = engine::Time::time();
    float resumedAt = -1.0f;
    float realResumedAt = -1.0f;
    int untilFrame = 0;
    int whileFrame = 0;
    // A coroutine lambda keeps its captures in the lambda object, not in the routine's frame.
    // These four are named locals so that they outlive the routines; a temporary would leave the
    // references dangling.
    auto seconds = [&]() -> Routine {
        co_await engine::WaitSeconds(1.0f);
        resumedAt = engine::Time::time();
    };
    auto realtime = [&]() -> Routine {
        co_await engine::WaitRealtime(0.5f);
        realResumedAt = engine::Time::realtimeSinceStartup();
    };
    auto until = [&]() -> Routine {
        co_await engine::WaitUntil([&] { return flag; });
        untilFrame = engine::Time::frameCount();
    };
    auto whileWait = [&]() -> Routine {
        co_await engine::WaitWhile([&] { return !flag; });
        whileFrame = engine::Time::frameCount();
    };
    // At half speed a step of 0.1 s advances scaled time by 0.05 s, which separates the two kinds
    // of timed wait.
    engine::Time::SetTimeScale(0.5f);
    host->StartRoutine(seconds());
    host->StartRoutine(realtime());
    host->StartRoutine(until());
    host->StartRoutine(whileWait());
    world.StepFrames(10, 0.1); // 1 s real, 0.5 s scaled
    EXPECT_LT(resumedAt, 0.0f) << "scaled wait ignores real time";
    EXPECT_GE(realResumedAt, 0.5f);
    EXPECT_EQ(untilFrame, 0);
    flag = true;
    world.Step(0.1);
    // One frame from SetUp, ten above and this one make 12, so both predicates are noticed in the
    // first frame after the flag changes.
    EXPECT_EQ(untilFrame, 12);
    EXPECT_EQ(whileFrame, 12);
    world.StepFrames(10, 0.1);
    EXPECT_GE(resumedAt - startedAt, 1.0f);
    // Twenty steps of 0.05 s make the full second. The limit leaves room for one more step, 1.05
    // s, in case rounding puts the sum just short.
    EXPECT_LT(resumedAt - startedAt, 1.06f);
    // The scale is shared by the whole process, so it is put back for the tests that follow.
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(RoutineTest, StopOneStopAllAndDeactivationEndRoutines) {
    int a = 0, b = 0;
    engine::RoutineHandle ha = host->StartRoutine(host->Forever(&a));
    engine::RoutineHandle hb = host->StartRoutine(host->Forever(&b));
    world.StepFrames(2);
    // One step at the start and one in each of two frames.
    EXPECT_EQ(a, 3);
    host->StopRoutine(ha);
    EXPECT_FALSE(ha.IsRunning());
    EXPECT_TRUE(hb.IsRunning());
    world.Step();
    EXPECT_EQ(a, 3);
    // The other routine got the frame that the stopped one missed: 1 + 2 + 1.
    EXPECT_EQ(b, 4);
    host->StopAllRoutines();
    world.Step();
    EXPECT_EQ(b, 4);

    // Its first step runs at once and takes a from 3 to 4. Hiding the object then ends it before a
    // second.
    engine::RoutineHandle hc = host->StartRoutine(host->Forever(&a));
    object->SetActive(false);
    EXPECT_FALSE(hc.IsRunning());
    object->SetActive(true);
    world.StepFrames(2);
    EXPECT_EQ(a, 4) << "deactivation ends the routine for good";

    engine::LogCapture log;
    object->SetActive(false);
    // Starting on an inactive object gives back a handle that isn't running and logs an error
    // naming the object.
    EXPECT_FALSE(host->StartRoutine(host->Forever(&a)).IsRunning());
    EXPECT_TRUE(log.ContainsPart("inactive object Host"));
}

TEST_F(RoutineTest, DestroyEndsRoutinesAtTheCallAndFreesTheirFrames) {
    int steps = 0;
    auto holder = std::make_shared<int>(7);
    std::weak_ptr<int> watch = holder;
    // The state comes in as a parameter because parameters live in the routine's frame, so it is
    // released exactly when that frame is.
    auto keepsState = [](std::shared_ptr<int> state, int* count) -> Routine {
        for (;;) {
            ++*count;
            co_await engine::WaitSeconds(0.01f);
            (void)*state;
        }
    };
    // Moving the holder in leaves the routine as the only owner, and the weak pointer can then
    // tell when it is gone.
    engine::RoutineHandle h = host->StartRoutine(keepsState(std::move(holder), &steps));
    world.StepFrames(3);
    GameObject::Destroy(object);
    // Checked before any step: routines end inside the Destroy call, while OnDestroy would still
    // be waiting.
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(watch.expired()) << "the routine frame (and what it holds) is freed on stop";
    const int before = steps;
    world.StepFrames(3);
    EXPECT_EQ(steps, before);
}

TEST_F(RoutineTest, RoutineThatDestroysItsOwnObjectIsSafe) {
    auto selfDestroy = [](GameObject* self) -> Routine {
        co_await engine::NextFrame();
        // Destroys the host while its routine is executing. The body carries on to the next wait
        // and is dropped there.
        GameObject::DestroyImmediate(self);
        co_await engine::NextFrame(); // never resumes
        ADD_FAILURE() << "resumed after its object was destroyed";
    };
    engine::RoutineHandle h = host->StartRoutine(selfDestroy(object));
    world.StepFrames(3);
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, NestedRoutineRunsInlineAndOtherRoutinesCanBeAwaited) {
    host->StartRoutine(host->Parent(0));
    // Child(0) never waits, so all four notes are made inside StartRoutine.
    EXPECT_THAT(journal, ElementsAre("1:parent-begin", "1:child-begin", "1:child-end", "1:parent-end"));
    journal.clear();

    host->StartRoutine(host->Parent(2));
    world.StepFrames(2);
    // The parent goes on in the same frame in which its child ends, still ahead of LateUpdate.
    EXPECT_THAT(journal, ElementsAre("1:parent-begin", "1:child-begin", "2:update", "2:late", "3:update",
                                     "3:child-end", "3:parent-end", "3:late"));

    int waited = 0;
    engine::RoutineHandle other = host->StartRoutine(host->Child(3));
    auto awaitOther = [&](engine::RoutineHandle target) -> Routine {
        co_await target;
        waited = engine::Time::frameCount();
    };
    host->StartRoutine(awaitOther(other));
    world.StepFrames(5);
    // The child started in frame 3 and waits through three frames, ending in frame 6. The routine
    // awaiting its handle resumes in that frame, not one later.
    EXPECT_EQ(waited, 6);
}

TEST_F(RoutineTest, StoppingAParentStopsItsNestedChild) {
    engine::RoutineHandle parent = host->StartRoutine(host->Parent(5));
    world.Step();
    host->StopRoutine(parent);
    journal.clear();
    // Left alone, the child would end in frame 6. Stopped in frame 2 and followed to frame 8, it
    // has had ample time to show up.
    world.StepFrames(6);
    EXPECT_THAT(journal, ::testing::Not(::testing::Contains(::testing::HasSubstr("child-end"))));
}

TEST_F(RoutineTest, ThrowingRoutineIsLoggedAndOnlyItEnds) {
    engine::LogCapture log;
    int steps = 0;
    engine::RoutineHandle bad = host->StartRoutine(host->Throws());
    host->StartRoutine(host->Forever(&steps));
    world.StepFrames(2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Exception in routine: routine failed"));
    EXPECT_FALSE(bad.IsRunning());
    // One step at the start and two frames: the exception in frame 2 cost the other routine
    // nothing.
    EXPECT_EQ(steps, 3);
}

TEST_F(RoutineTest, AwaitingAnOperation) {
    // The scene's builder creates a named object, so finding it later proves that the scene was
    // really loaded.
    engine::SceneManager::RegisterScene("Level", [](engine::Scene) { GameObject::Create("LevelRoot"); });
    int doneFrame = 0;
    auto load = [&]() -> Routine {
        co_await engine::SceneManager::LoadSceneAsync("Level", true);
        doneFrame = engine::Time::frameCount();
    };
    host->StartRoutine(load());
    world.StepFrames(3);
    EXPECT_EQ(doneFrame, 3) << "the load completes at the start of frame 3, the routine goes on after Update";
    EXPECT_NE(GameObject::Find("LevelRoot"), nullptr);
}

// ---- timed calls

TEST_F(RoutineTest, TimedCallsKeepRunningWhileInactiveAndEndWithTheObject) {
    int once = 0, repeats = 0, cancelled = 0;
    host->Invoke([&] { ++once; }, 0.5f);
    host->InvokeRepeating([&] { ++repeats; }, 0.2f, 0.2f);
    engine::InvokeId id = host->Invoke([&] { ++cancelled; }, 0.1f);
    host->CancelInvoke(id);
    // This would end a routine for good; timed calls go on counting.
    object->SetActive(false);
    world.StepFrames(11, 0.1); // 1.1 s: repeats due at 0.2, 0.4, ... 1.0
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 5);
    EXPECT_EQ(cancelled, 0);
    // The single call is done and the other cancelled, so it is the repeating one that still
    // counts as pending.
    EXPECT_TRUE(host->IsInvoking());

    GameObject::Destroy(object);
    // Another second would bring five more repeats, at 1.2 to 2.0 s, if the destruction hadn't
    // ended them.
    world.StepFrames(10, 0.1);
    EXPECT_EQ(repeats, 5);
}

TEST_F(RoutineTest, CancelInvokesStopsEveryTimedCall) {
    int calls = 0;
    host->InvokeRepeating([&] { ++calls; }, 0.0f, 0.1f);
    world.StepFrames(3, 0.1);
    // One call for each 0.1 s step; the zero delay of the first doesn't add a fourth.
    EXPECT_EQ(calls, 3);
    host->CancelInvokes();
    world.StepFrames(3, 0.1);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(host->IsInvoking());
}

} // namespace
