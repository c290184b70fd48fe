/*
 * Checks how a world steps its systems and how components register with them. Systems and
 * components push labels into a shared journal, or addresses into a visited list, and each test
 * compares such a record, order included, with the expected one. Members reach their system
 * through the engine's enable and disable hooks, so a system has to be added before the first
 * component that registers with it. The last two tests look at lifetimes: systems outliving the
 * objects of their world, and two runtimes alive at once.
 */
#include "engine/world/component.h"
#include "engine/world/engine_system.h"
#include "engine/world/game_object.h"
#include "engine/world/system_members.h"
#include "engine/world/world.h"
#include "tests/engine/world/recorder.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using engine::GameObject;
using ::testing::ElementsAre;
using Journal = std::vector<std::string>;

// A system that journals its steps and runs an optional action inside one of them.
struct JournalSystem : engine::EngineSystem {
    // AddSystem passes the world itself as the first argument, so call sites give only the journal
    // and the label.
    JournalSystem(engine::World& w, Journal* j, std::string l) : world(w), journal(j), label(std::move(l)) {}
    ~JournalSystem() override {
        if (noteDestroyed) {
            journal->push_back(label + ".destroyed");
        }
    }
    void FrameStart() override { Note("FrameStart"); }
    void FixedStep() override { Note("FixedStep"); }
    void Update() override {
        Note("Update");
        if (onUpdate) {
            // Runs a copy, because the action may remove this very system: if that destroys it,
            // onUpdate goes too while its closure is still executing. For the same reason nothing
            // after the call may touch a member.
            auto act = onUpdate;
            act();
        }
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void EndOfFrame() override { Note("EndOfFrame"); }
    void Note(const char* step) { journal->push_back(label + "." + step); }
    engine::World& world;
    Journal* journal;
    std::string label;
    std::function<void()> onUpdate;
    bool noteDestroyed = false; // only where the journal outlives the world
};
// Systems are kept one per type, so a test with several journalling systems needs a distinct type
// for each. Lookup goes by exact type: a registered ThirdSystem is not found as its base
// JournalSystem.
struct SecondSystem : JournalSystem {
    using JournalSystem::JournalSystem;
};
struct ThirdSystem : JournalSystem {
    using JournalSystem::JournalSystem;
};

// A system whose members register through the engine's own enable/disable hooks.
struct MemberSystem : engine::EngineSystem {
    explicit MemberSystem(engine::World&) {}
    engine::SystemMembers<engine::Component> members;
    std::function<void(engine::Component&)> visit;
    void Update() override {
        members.ForEach([&](engine::Component& c) {
            // Noted before visit runs, so a member that unregisters itself during its own visit
            // still counts as visited.
            visited.push_back(&c);
            if (visit) {
                visit(c);
            }
        });
    }
    std::vector<engine::Component*> visited;
};

// A game component that overrides OnEnable/OnDisable without calling any base.
struct Member : engine::Component {
    explicit Member(Journal* j = nullptr) : journal(j) {}
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void EngineOnEnable() override {
        Note("EngineOnEnable");
        // Needs a MemberSystem in the world already, since the pointer from Get is used directly;
        // the tests add the system before they create a Member.
        world()->Get<MemberSystem>()->members.Add(this);
    }
    void EngineOnDisable() override {
        Note("EngineOnDisable");
        if (auto* s = world()->Get<MemberSystem>()) {
            s->members.Remove(this);
        }
    }
    void Note(const char* what) {
        if (journal != nullptr) {
            journal->push_back(what);
        }
    }
    Journal* journal;
};

class SystemsTest : public test_support::HeadlessWorldTest {
protected:
    engine::World& w() { return world.engineWorld(); }
    // Destroyed before the base fixture's members, being declared in the derived class. A system
    // that lives until the world ends must therefore leave noteDestroyed off.
    Journal journal;
};

TEST_F(SystemsTest, StepsRunInRegistrationOrderAfterTheComponentsOfEachPhase) {
    engine::Time::SetFixedDeltaTime(1.0f / 60.0f);
    EXPECT_EQ(w().Get<JournalSystem>(), nullptr);
    auto& first = w().AddSystem<JournalSystem>(&journal, "A");
    w().AddSystem<SecondSystem>(&journal, "B");
    EXPECT_EQ(w().Get<JournalSystem>(), &first);
    EXPECT_EQ(&w().AddSystem<JournalSystem>(&journal, "again"), &first) << "one system per type";
    GameObject::Create("O")->AddComponent<engine_test::Recorder>(&journal, "C");
    world.Step(); // Awake..Start settle
    journal.clear();
    // As a float, 1.0f / 60.0f is about 0.016666668, slightly more than the double 1.0 / 60.0, so
    // a frame of exactly 1/60 could miss its fixed step. The extra microsecond covers that and is
    // far too short to bring a second one.
    world.Step(1.0 / 60.0 + 1e-6);
    EXPECT_THAT(journal, ElementsAre("A.FrameStart", "B.FrameStart", "C.FixedUpdate", "A.FixedStep",
                                     "B.FixedStep", "C.Update", "A.Update", "B.Update", "C.LateUpdate",
                                     "A.LateUpdate", "B.LateUpdate", "A.EndOfFrame", "B.EndOfFrame"));
}

TEST_F(SystemsTest, SystemsAddedOrRemovedDuringAStepKeepTheFrameConsistent) {
    auto& a = w().AddSystem<JournalSystem>(&journal, "A");
    w().AddSystem<SecondSystem>(&journal, "B").noteDestroyed = true;
    a.noteDestroyed = true;
    a.onUpdate = [&] {
        w().AddSystem<ThirdSystem>(&journal, "C");
        w().RemoveSystem<JournalSystem>(); // itself, while its own step is on the stack
        w().RemoveSystem<SecondSystem>();  // a later one, not yet stepped in this phase
    };
    world.Step();
    // B has no Update entry because it is removed before its turn, and C, added during Update,
    // first steps in LateUpdate.
    EXPECT_THAT(journal, ElementsAre("A.FrameStart", "B.FrameStart", "A.Update", "A.destroyed", "B.destroyed",
                                     "C.LateUpdate", "C.EndOfFrame"));
    EXPECT_EQ(w().Get<JournalSystem>(), nullptr);
    EXPECT_EQ(w().Get<SecondSystem>(), nullptr);
    ASSERT_NE(w().Get<ThirdSystem>(), nullptr);
}

// User callbacks run while the member is registered: the engine hook registers before OnEnable and
// unregisters after OnDisable.
TEST_F(SystemsTest, EngineHooksFrameTheUserCallbacksAndKeepRegistration) {
    auto& system = w().AddSystem<MemberSystem>();
    GameObject* o = GameObject::Create("O");
    auto* m = o->AddComponent<Member>(&journal);
    EXPECT_THAT(journal, ElementsAre("EngineOnEnable", "OnEnable"));
    EXPECT_TRUE(system.members.Contains(m));
    journal.clear();
    o->SetActive(false);
    EXPECT_THAT(journal, ElementsAre("OnDisable", "EngineOnDisable"));
    EXPECT_FALSE(system.members.Contains(m));
    o->SetActive(true);
    m->SetEnabled(false);
    EXPECT_FALSE(system.members.Contains(m));
    m->SetEnabled(true);
    journal.clear();
    // Destroy only queues the object; the disable hooks run when the next Step carries it out.
    engine::Object::Destroy(o);
    world.Step();
    EXPECT_THAT(journal, ElementsAre("OnDisable", "EngineOnDisable"));
    EXPECT_TRUE(system.members.empty());
}

TEST_F(SystemsTest, MembersChangingDuringTheWalkAreVisitedConsistently) {
    auto& system = w().AddSystem<MemberSystem>();
    std::vector<Member*> m;
    for (int i = 0; i < 4; ++i) {
        m.push_back(GameObject::Create("M" + std::to_string(i))->AddComponent<Member>());
    }
    Member* late = nullptr;
    system.visit = [&](engine::Component& c) {
        if (&c == m[0]) {
            engine::Object::DestroyImmediate(m[1]->gameObject());      // not yet visited: skipped
            m[3]->gameObject()->SetActive(false);                      // unregisters: skipped
            late = GameObject::Create("late")->AddComponent<Member>(); // visited next walk
        }
        if (&c == m[2]) {
            c.gameObject()->SetActive(false); // unregisters itself while being visited
        }
    };
    world.Step();
    EXPECT_THAT(system.visited, ElementsAre(m[0], m[2]));
    // The action must not run again, as m[1] points to a destroyed component by now. The second
    // walk finds m[0] and late, since m[2] and m[3] are inactive.
    system.visit = nullptr;
    system.visited.clear();
    world.Step();
    EXPECT_THAT(system.visited, ElementsAre(m[0], late));
}

TEST_F(SystemsTest, MembersAreWalkedInCreationOrderWhateverOrderTheyRegisterIn) {
    auto& system = w().AddSystem<MemberSystem>();
    std::vector<Member*> m;
    for (int i = 0; i < 4; ++i) {
        m.push_back(GameObject::Create("M" + std::to_string(i))->AddComponent<Member>());
    }
    m[1]->SetEnabled(false);
    m[0]->gameObject()->SetActive(false);
    m[0]->gameObject()->SetActive(true); // registers after m[3] now
    m[1]->SetEnabled(true);
    // Registration order is now m[2], m[3], m[0], m[1], yet the walk has to start at m[0].
    system.visit = [&](engine::Component& c) {
        if (&c == m[2]) { // registers again during the walk: visited from the next walk, in its place
            m[3]->SetEnabled(false);
            m[3]->SetEnabled(true);
            // Already visited, so leaving now does not take m[0] out of this walk's record.
            m[0]->SetEnabled(false);
        }
    };
    world.Step();
    EXPECT_THAT(system.visited, ElementsAre(m[0], m[1], m[2]));
    system.visit = nullptr;
    system.visited.clear();
    m[0]->SetEnabled(true);
    world.Step();
    EXPECT_THAT(system.visited, ElementsAre(m[0], m[1], m[2], m[3]));
}

TEST(SystemsLifetimeTest, SystemsOutliveEveryObjectOfTheirWorld) {
    // Declared outside the world's scope, so the system's destructor can still write to it.
    Journal journal;
    struct Leaving : engine::Component {
        Journal* journal = nullptr;
        // Runs while the world is torn down; finding the system here shows that objects are
        // disabled before systems are destroyed.
        void EngineOnDisable() override {
            journal->push_back(world()->Get<JournalSystem>() != nullptr ? "left a live system" : "no system");
        }
    };
    {
        test_support::HeadlessWorld world;
        world.engineWorld().AddSystem<JournalSystem>(&journal, "S").noteDestroyed = true;
        GameObject::Create("O")->AddComponent<Leaving>()->journal = &journal;
    }
    EXPECT_THAT(journal, ElementsAre("left a live system", "S.destroyed"));
}

TEST(TwoRuntimesTest, ObjectsStayWithTheWorldThatMadeThem) {
    test_support::HeadlessWorld a;
    GameObject* inA = GameObject::Create("inA");
    // Dies before a does, being declared later. R writes to it, so R has to be destroyed within
    // the test, which a.Step() at the end sees to.
    Journal journal;
    {
        test_support::HeadlessWorld b; // now current
        GameObject* inB = GameObject::Create("inB");
        EXPECT_EQ(inA->world(), &a.engineWorld());
        EXPECT_EQ(inB->world(), &b.engineWorld());
        auto* r = inA->AddComponent<engine_test::Recorder>(&journal, "R", false);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->world(), &a.engineWorld());
        inA->SetActive(false);
        inA->SetActive(true);
        engine::Object::Destroy(inA);
        b.Step(); // b's frame must not flush a's destroys
        EXPECT_THAT(journal, ElementsAre("R.Awake", "R.OnEnable", "R.OnDisable", "R.OnEnable"));
        EXPECT_EQ(GameObject::Find("inA"), nullptr) << "lookups see the current world only";
        EXPECT_EQ(GameObject::Find("inB"), inB);
    }
    journal.clear();
    a.Step();
    EXPECT_THAT(journal, ElementsAre("R.OnDisable", "R.OnDestroy"));
}

} // namespace
