/*
 * Changes the object tree while the engine is walking it and checks that updates, active flags,
 * handles and transform versions stay consistent. Most of the weight is on a table of changes that
 * actor A makes from inside its own Update, each with the expected list of updates for that frame
 * and for the next. After every case the cached active flags are compared with the flags up the
 * parent chain. The remaining tests cover one rule each, ending with a check, built only under its
 * macro, that calls off the main thread abort.
 */
#include "engine/base/handle.h"
#include "engine/base/log.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"
#include "tests/engine/world/recorder.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using engine::GameObject;
using engine_test::Recorder;
using ::testing::ElementsAre;
using Journal = std::vector<std::string>;

// Records only its Update, and runs an action from it.
struct Actor : engine::Component {
    Actor(Journal* j, std::string l) : journal(j), label(std::move(l)) {}
    void Update() override {
        // Noted before the action runs, so the actor appears in the frame even if the action
        // destroys it.
        journal->push_back(label);
        if (act) {
            // Works on a copy because the action may destroy this actor, and its act member with
            // it, while the function is still running.
            auto a = act;
            a();
        }
    }
    Journal* journal;
    std::string label;
    std::function<void()> act;
};

// The callback is declared private and reached through an intermediate base: it must still run.
struct PrivateUpdate : engine::Component {
    int updates = 0;

private:
    void Update() override { ++updates; }
};
struct InheritsUpdate : PrivateUpdate {};

// The cached active-in-hierarchy flag agrees with the flags up the chain, for every object.
void ExpectActiveFlagsConsistent(GameObject* o) {
    // An object counts as active only if its own flag and that of every ancestor are on, so one
    // hidden level anywhere above is enough to make this false.
    bool expected = true;
    for (GameObject* p = o; p != nullptr; p = p->parent()) {
        expected = expected && p->activeSelf();
    }
    EXPECT_EQ(o->activeInHierarchy(), expected) << o->name();
    // Goes on down the tree, so one call on a root covers everything below it.
    for (GameObject* c : o->children()) {
        ExpectActiveFlagsConsistent(c);
    }
}

class StructureTest : public test_support::HeadlessWorldTest {
protected:
    Journal journal;
    // The object and its journal label share the name, which lets the expected lists speak of
    // objects directly.
    Actor* Make(const std::string& name, GameObject* parent = nullptr) {
        return GameObject::Create(name, parent)->AddComponent<Actor>(&journal, name);
    }
    Journal Frame() {
        journal.clear();
        world.Step();
        return journal;
    }
};

struct ChangeCase {
    const char* name;
    // Runs inside A's Update; the actors are A, B, C, D in update order, D a child of C.
    std::function<void(std::vector<Actor*>&, GameObject* inactive)> act;
    Journal thisFrame;
    Journal nextFrame;
};

TEST_F(StructureTest, ChangesMadeDuringUpdateKeepTheWalkConsistent) {
    const std::vector<ChangeCase> cases = {
        {"destroy a later one",
         [](auto& a, GameObject*) { engine::Object::Destroy(a[1]->gameObject()); },
         {"A", "C", "D"},
         {"A", "C", "D"}},
        {"destroy a later one at once",
         [](auto& a, GameObject*) { engine::Object::DestroyImmediate(a[1]->gameObject()); },
         {"A", "C", "D"},
         {"A", "C", "D"}},
        {"destroy itself at once",
         [](auto& a, GameObject*) { engine::Object::DestroyImmediate(a[0]->gameObject()); },
         {"A", "B", "C", "D"},
         {"B", "C", "D"}},
        {"deactivate a parent",
         [](auto& a, GameObject*) { a[2]->gameObject()->SetActive(false); },
         {"A", "B"},
         {"A", "B"}},
        {"move under an inactive parent",
         [](auto& a, GameObject* inactive) { a[3]->gameObject()->SetParent(inactive); },
         {"A", "B", "C"},
         {"A", "B", "C"}},
        {"disable a later component",
         [](auto& a, GameObject*) { a[1]->SetEnabled(false); },
         {"A", "C", "D"},
         {"A", "C", "D"}},
        {"disable and enable a later component again",
         [](auto& a, GameObject*) {
             // B keeps its place and still updates in this frame; switching it off and on must
             // neither skip it nor move it to the end.
             a[1]->SetEnabled(false);
             a[1]->SetEnabled(true);
         },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D"}},
        {"add an updating component, which joins from the next frame",
         [](std::vector<Actor*>& a, GameObject*) {
             // The lambda captures nothing, so it reaches the journal through an actor. B2 sits on
             // B's object but updates last, as it was added last.
             a[1]->gameObject()->AddComponent<Actor>(a[0]->journal, "B2");
         },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D", "B2"}},
        {"add one and destroy it at once",
         [](std::vector<Actor*>& a, GameObject*) {
             // The new component is gone again before the walk could reach it, so B2 appears in
             // neither frame.
             engine::Object::DestroyImmediate(a[1]->gameObject()->AddComponent<Actor>(a[0]->journal, "B2"));
         },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D"}},
        {"run last from the next frame",
         [](auto& a, GameObject*) { a[0]->SetUpdateOrder(10); },
         {"A", "B", "C", "D"},
         {"B", "C", "D", "A"}},
        {"create one",
         [](auto&, GameObject*) { GameObject::Create("E"); },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* inactive = GameObject::Create("inactive");
        inactive->SetActive(false);
        std::vector<Actor*> actors = {Make("A"), Make("B"), Make("C")};
        // D is made after its parent C, which puts it last in the update order.
        actors.push_back(Make("D", actors[2]->gameObject()));
        // Uses up the frame with the Starts, so the next two contain nothing but the change and
        // its result.
        Frame(); // Start
        bool once = true;
        actors[0]->act = [&] {
            // The exchange lets the change through once; without it A would repeat it in the
            // second frame wherever A survives.
            if (std::exchange(once, false)) {
                c.act(actors, inactive);
            }
        };
        // This frame shows what the walk under way did with the change, and the following one what
        // the engine settled on.
        EXPECT_EQ(Frame(), c.thisFrame);
        EXPECT_EQ(Frame(), c.nextFrame);
        for (GameObject* root : engine::SceneManager::GetActiveScene().GetRootGameObjects()) {
            ExpectActiveFlagsConsistent(root);
        }
        // Clears the scene so that the next case starts with its own five objects and no leftover
        // updates.
        for (GameObject* root : engine::SceneManager::GetActiveScene().GetRootGameObjects()) {
            engine::Object::DestroyImmediate(root);
        }
    }
}

TEST_F(StructureTest, ActiveFlagsFollowEveryReparentingAndActivation) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b", a);
    GameObject* c = GameObject::Create("c", b);
    GameObject* other = GameObject::Create("other");
    other->SetActive(false);
    // C's own flag is still on; the move alone makes it inactive, with no SetActive call on it.
    c->SetParent(other);
    EXPECT_FALSE(c->activeInHierarchy());
    b->SetActive(false);
    c->SetParent(b);
    EXPECT_FALSE(c->activeInHierarchy());
    // B's parent is active, so switching B on carries down to C at once.
    b->SetActive(true);
    EXPECT_TRUE(c->activeInHierarchy());
    a->SetActive(false);
    GameObject* late = GameObject::Create("late", c);
    EXPECT_FALSE(late->activeInHierarchy()) << "a new child takes its parent's state";
    // With no parent left, C depends on its own flag, which was never turned off. It becomes
    // active, and late below it follows although it was created inactive in the hierarchy.
    c->SetParent(nullptr);
    for (GameObject* o : {a, other, c}) {
        ExpectActiveFlagsConsistent(o);
    }
    EXPECT_TRUE(late->activeInHierarchy());
}

TEST_F(StructureTest, UpdateRunsWhereverTheOverrideIsDeclared) {
    auto* p = GameObject::Create("p")->AddComponent<PrivateUpdate>();
    auto* i = GameObject::Create("i")->AddComponent<InheritsUpdate>();
    world.StepFrames(2);
    // The first frame counts as well: a component gets its Update in the same frame as its Start.
    EXPECT_EQ(p->updates, 2);
    EXPECT_EQ(i->updates, 2);
}

TEST_F(StructureTest, AStaleHandleNeverEqualsANewObjectAtTheSameAddress) {
    GameObject* first = GameObject::Create("first");
    engine::Handle<GameObject> stale(first);
    // Kept for comparing only; it is never dereferenced after the object is gone.
    const void* address = first;
    engine::Object::DestroyImmediate(first);
    GameObject* reused = nullptr;
    std::vector<GameObject*> made;
    // The objects made here stay alive, so each try gets a different address until the freed one
    // comes round or 64 tries are used up.
    for (int i = 0; i < 64 && reused == nullptr; ++i) {
        GameObject* o = GameObject::Create("again");
        (static_cast<const void*>(o) == address ? reused : o) = o;
        made.push_back(o);
    }
    if (reused == nullptr) {
        // Reuse is up to the allocator, so its absence is no failure; the checks below would just
        // have nothing to test.
        GTEST_SKIP() << "the allocator never reused the address";
    }
    EXPECT_FALSE(stale);
    // Both refer to the same address, so equality has to rest on more than the pointer.
    EXPECT_FALSE(stale == engine::Handle<GameObject>(reused));
    EXPECT_TRUE(engine::Handle<GameObject>(reused) == engine::Handle<GameObject>(reused));
}

TEST_F(StructureTest, TransformVersionsShowWhatMovedAboveAReader) {
    GameObject* root = GameObject::Create("root");
    GameObject* child = GameObject::Create("child", root);
    GameObject* sibling = GameObject::Create("sibling", root);
    GameObject* elsewhere = GameObject::Create("elsewhere");
    // Only comparisons with an earlier reading matter; the tests make no assumption about the
    // starting values or the size of a step.
    const auto childSeen = child->transform()->version();
    const auto siblingSeen = sibling->transform()->version();
    const auto elsewhereSeen = elsewhere->transform()->version();

    root->transform()->SetLocalScale({2, 2, 2});
    EXPECT_GT(child->transform()->version(), childSeen) << "a parent's change reaches its children";
    EXPECT_GT(sibling->transform()->version(), siblingSeen);
    // With no parent above, the root's own changes are all there is to see.
    EXPECT_EQ(root->transform()->localVersion(), root->transform()->version());
    // Read again after the root's change, so a difference below could only come from the sibling.
    const auto childAfterRoot = child->transform()->version();
    sibling->transform()->SetPosition({1, 0, 0});
    EXPECT_EQ(child->transform()->version(), childAfterRoot) << "a sibling's move is not seen";
    EXPECT_EQ(elsewhere->transform()->version(), elsewhereSeen);
    const auto beforeMove = elsewhere->transform()->version();
    // No coordinates are set here, yet the version must rise because what lies above the transform
    // is different now.
    elsewhere->SetParent(child);
    EXPECT_GT(elsewhere->transform()->version(), beforeMove) << "a new parent is a change";
}

#ifdef GAME_MAIN_THREAD_CHECKS
TEST(MainThreadCheckDeathTest, EntryPointsFailLoudlyOffTheMainThread) {
    // The statement starts a thread, and this style runs the death test in a freshly started
    // process instead of continuing from a bare fork. The world is created inside the statement,
    // so it exists only there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test_support::HeadlessWorld world;
            GameObject* o = GameObject::Create("o");
            std::thread([&] { o->SetActive(false); }).join();
        },
        "SetActive called off the main thread");
}
#endif

} // namespace
