/*
 * Checks that worlds come apart completely and in any order. Spawner objects create a successor
 * with a collider each time one is destroyed, so shutdown and scene unloading have to keep
 * clearing until the chain runs out or a guard stops it; a shared counter and the collider count
 * show how far that went. Other tests hold two runtimes at once, to see that parents can't cross
 * between them and which one is current after either ends.
 */
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/runtime.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using engine::GameObject;

// Makes a new object with a collider (and, while generations are left, another spawner) when it is
// destroyed: destroy callbacks that keep the world busy while it tears down.
class Spawner : public engine::Component {
public:
    int generationsLeft = 0; // < 0: never stops
    int* made = nullptr;
    void OnDestroy() override {
        // Zero ends the chain. Starting from 3, the objects made carry 2, 1 and 0, so the counter
        // rises by three and the last one makes nothing.
        if (generationsLeft == 0) {
            return;
        }
        GameObject* next = GameObject::Create("Spawned");
        next->AddComponent<engine::BoxCollider>();
        auto* s = next->AddComponent<Spawner>();
        s->generationsLeft = generationsLeft < 0 ? -1 : generationsLeft - 1;
        s->made = made;
        ++*made;
    }
};

GameObject* MakeSpawner(const std::string& name, int generations, int* made) {
    GameObject* o = GameObject::Create(name);
    o->AddComponent<engine::BoxCollider>();
    auto* s = o->AddComponent<Spawner>();
    s->generationsLeft = generations;
    s->made = made;
    return o;
}

class TeardownTest : public test_support::HeadlessWorldTest {
protected:
    engine::PhysicsSystem& physics() { return *world.system<engine::PhysicsSystem>(); }
};

TEST_F(TeardownTest, ShutdownDestroysWhatDestroyCallbacksMakeUntilNothingIsLeft) {
    struct Case {
        const char* name;
        int generations;
        bool guardLogged;
    };
    for (const Case& c : {Case{"five generations", 5, false}, Case{"endless", -1, true}}) {
        SCOPED_TRACE(c.name);
        // Newer than the fixture's own world, so it is the current runtime and the objects created
        // below belong to it.
        auto runtime = std::make_unique<test_support::HeadlessWorld>();
        engine::LogCapture log;
        int made = 0;
        MakeSpawner("Root", c.generations, &made);
        GameObject* keeper = MakeSpawner("Kept", c.generations, &made);
        GameObject::DontDestroyOnLoad(keeper);
        runtime->Step();
        runtime->runtime().Shutdown();
        EXPECT_TRUE(runtime->engineWorld().AllObjectsInOrder().empty());
        EXPECT_EQ(runtime->system<engine::PhysicsSystem>()->colliderCount(), 0u);
        // Two chains of five give 10. In the endless case the total depends on when shutdown gives
        // up, so the number is left unchecked.
        if (!c.guardLogged) {
            EXPECT_EQ(made, 10);
        }
        EXPECT_EQ(log.ContainsPart("kept making objects"), c.guardLogged);
        runtime.reset(); // the world and its systems go: nothing may be left to touch
    }
}

TEST_F(TeardownTest, AnUnloadLeavesNothingInTheSceneItRemoves) {
    int made = 0;
    engine::SceneManager::RegisterScene("Cell", [&made](engine::Scene) { MakeSpawner("Bunk", 3, &made); });
    engine::AsyncOperation load = engine::SceneManager::LoadSceneAsync("Cell", false);
    ASSERT_TRUE(world.StepUntil([&] { return load.isDone(); }, 10));
    const engine::Scene cell = engine::SceneManager::GetActiveScene();
    ASSERT_EQ(cell.name(), "Cell");
    engine::AsyncOperation unload = engine::SceneManager::UnloadSceneAsync("Cell");
    ASSERT_TRUE(world.StepUntil([&] { return unload.isDone(); }, 10));
    world.Step();
    // Three made means that Bunk and the first two successors were destroyed. The last successor
    // makes nothing, so it is the collider count of zero below that shows it went as well.
    EXPECT_EQ(made, 3);
    for (GameObject* o : world.engineWorld().AllObjectsInOrder()) {
        EXPECT_TRUE(o->scene().isLoaded()) << o->name() << " is in a scene that is gone";
    }
    EXPECT_EQ(physics().colliderCount(), 0u);
}

TEST_F(TeardownTest, ParentsFromAnotherRuntimeAreRefused) {
    GameObject* here = GameObject::Create("Here");
    auto other = std::make_unique<test_support::HeadlessWorld>(); // now the current runtime
    engine::LogCapture log;
    // A refused parent does not fail the creation: the object still comes back, as a root in the
    // current runtime.
    GameObject* there = GameObject::Create("There", here);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(there->parent(), nullptr);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Couldn't create There under a parent of another runtime"));
    there->SetParent(here);
    EXPECT_EQ(there->parent(), nullptr);
    EXPECT_TRUE(here->children().empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Couldn't set the parent of There: the parent belongs to another runtime"));
    // Each runtime steps once after the refusals, and the other one ends in between; here must
    // come through that alive.
    other->Step();
    other.reset();
    world.Step();
    EXPECT_TRUE(engine::IsAlive(here));
}

// Uses no fixture, because a fixture's world would be a third live runtime and Current() could not
// end up null.
TEST(RuntimeOrder, TheNewestLiveRuntimeIsCurrentWhicheverEndsFirst) {
    for (const bool oldestFirst : {true, false}) {
        SCOPED_TRACE(oldestFirst ? "oldest ends first" : "newest ends first");
        auto older = std::make_unique<test_support::HeadlessWorld>();
        auto newer = std::make_unique<test_support::HeadlessWorld>();
        engine::Runtime* olderRuntime = &older->runtime();
        engine::Runtime* newerRuntime = &newer->runtime();
        EXPECT_EQ(engine::Runtime::Current(), newerRuntime);
        if (oldestFirst) {
            older.reset();
            EXPECT_EQ(engine::Runtime::Current(), newerRuntime);
            EXPECT_NE(GameObject::Create("Works"), nullptr);
            newer.reset();
        } else {
            newer.reset();
            EXPECT_EQ(engine::Runtime::Current(), olderRuntime);
            EXPECT_NE(GameObject::Create("Works"), nullptr);
            older.reset();
        }
        EXPECT_EQ(engine::Runtime::Current(), nullptr);
    }
}

} // namespace
