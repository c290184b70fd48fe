/*
 * Runs a world without a display one step at a time and compares the callbacks that its components
 * receive with the expected lists. Recorder components write into one journal owned by the
 * fixture, so entries from several objects stand in the order the engine made the calls. A test
 * builds objects, changes them between frames or from inside a callback, steps the world and then
 * reads the journal. Destruction has two forms here: Destroy leaves the callbacks to the end of
 * the frame, while DestroyImmediate does the work inside the call. The later tests use the same
 * fixture for handles, lookups, hierarchy, singletons and shutdown.
 */
#include "engine/base/handle.h"
#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/platform/time.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/singleton.h"
#include "tests/engine/world/recorder.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

using engine::GameObject;
using engine_test::Recorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Journal = std::vector<std::string>;

// Shares one journal between all recorders of a test, which is what makes the order across objects
// visible.
class LifecycleTest : public test_support::HeadlessWorldTest {
protected:
    // Fixed steps stay out of the journals unless a test asks for them.
    LifecycleTest() { engine::Time::SetFixedDeltaTime(1000.0f); }
    Journal journal;
    // On an active object outside a BuildScope, Awake and OnEnable are already in the journal when
    // this returns. Passing false for frames drops the Update, FixedUpdate and LateUpdate notes
    // and keeps the others.
    Recorder* Add(GameObject* o, const std::string& label, bool frames = true) {
        return o->AddComponent<Recorder>(&journal, label, frames);
    }
    // Steps one frame and returns what it recorded.
    Journal Frame() {
        // Clearing first keeps out notes made since the last step, such as the Awake of a freshly
        // added recorder. The journal stays filled after the return, so a test can go on counting
        // in it.
        journal.clear();
        world.Step();
        return journal;
    }
};

// One step of a running sequence: each act starts from the state the previous one left, so the
// cases can't be reordered or run alone.
struct SequenceCase {
    const char* name;
    std::function<void(LifecycleTest&)> act; // runs between frames, after a settled first frame
    Journal expected;
};

TEST_F(LifecycleTest, CallbackSequencesFollowActivationAndDestruction) {
    // A parent "P" with a child "C"; both recorders ignore per-frame callbacks except when asked.
    GameObject* p = nullptr;
    GameObject* c = nullptr;
    {
        // Holds back Awake and OnEnable until the closing brace. Without it each Add below would
        // wake its recorder at once and the check for an empty journal would fail.
        engine::BuildScope scope;
        p = GameObject::Create("P");
        c = GameObject::Create("C", p);
        Add(p, "P", false);
        Add(c, "C", false);
        EXPECT_TRUE(journal.empty()) << "no Awake while the group is being built";
    }
    // The order goes object by object: P gets both Awake and OnEnable before C gets its Awake.
    EXPECT_THAT(journal, ElementsAre("P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable"));
    // Start isn't part of leaving the scope; it waits for the first frame.
    EXPECT_THAT(Frame(), ElementsAre("P.Start", "C.Start"));

    const std::vector<SequenceCase> cases = {
        {"deactivating the parent disables the subtree, parent first",
         [&](LifecycleTest&) { p->SetActive(false); },
         {"P.OnDisable", "C.OnDisable"}},
        {"reactivating enables again without a second Awake or Start",
         [&](LifecycleTest&) { p->SetActive(true); },
         {"P.OnEnable", "C.OnEnable"}},
        {"disabling a component only calls its OnDisable",
         [&](LifecycleTest&) { c->GetComponent<Recorder>()->SetEnabled(false); },
         {"C.OnDisable"}},
        {"activating a child of an active parent while its component is disabled calls nothing",
         [&](LifecycleTest&) {
             // C's recorder is still disabled from the previous case, so hiding its object has no
             // OnDisable to send and showing it has no OnEnable.
             c->SetActive(false);
             c->SetActive(true);
         },
         {}},
        {"enabling the component again",
         [&](LifecycleTest&) { c->GetComponent<Recorder>()->SetEnabled(true); },
         {"C.OnEnable"}},
    };
    for (const auto& tc : cases) {
        journal.clear();
        // The journal is read right after the act with no step between, so these callbacks must
        // come inside SetActive and SetEnabled themselves.
        tc.act(*this);
        EXPECT_THAT(journal, ElementsAreArray(tc.expected)) << tc.name;
    }

    journal.clear();
    // Both recorders are active and enabled again by now, so each is due an OnDisable before its
    // OnDestroy.
    GameObject::Destroy(p);
    EXPECT_TRUE(journal.empty()) << "destroy callbacks wait for the end of the frame";
    // The whole subtree is disabled before the first OnDestroy, so P.OnDestroy comes after
    // C.OnDisable.
    EXPECT_THAT(Frame(), ElementsAre("P.OnDisable", "C.OnDisable", "P.OnDestroy", "C.OnDestroy"));
}

// Runs `onDisable` / `onDestroy` from inside the engine's destroy callbacks.
struct Reentrant : engine::Component {
    // Either hook may stay empty. The test below sets one per case, and calling an empty
    // std::function would throw, hence the checks in both callbacks.
    std::function<void()> onDisable;
    std::function<void()> onDestroy;
    void OnDisable() override {
        if (onDisable) {
            onDisable();
        }
    }
    void OnDestroy() override {
        if (onDestroy) {
            onDestroy();
        }
    }
};

// A destroy callback that destroys its own hierarchy at once must not leave the engine walking the
// freed objects (the sanitizer run catches the use after free).
TEST_F(LifecycleTest, DestroyCallbacksMayDestroyTheirOwnHierarchyAtOnce) {
    // What the callback destroys, seen from the child that carries it: the object above it, the
    // object it sits on, or just the Reentrant component.
    enum class Target { Parent, OwnObject, OwnComponent };
    struct Case {
        const char* name;
        bool fromDisable;
        Target target;
    };
    const std::vector<Case> cases = {
        {"OnDestroy of the child destroys the parent", false, Target::Parent},
        {"OnDisable of the child destroys the parent", true, Target::Parent},
        {"OnDestroy destroys its own object", false, Target::OwnObject},
        {"OnDestroy destroys its own component", false, Target::OwnComponent},
    };
    for (const auto& tc : cases) {
        journal.clear();
        GameObject* p = GameObject::Create("P");
        GameObject* c = GameObject::Create("C", p);
        Add(p, "P", false);
        auto* r = c->AddComponent<Reentrant>();
        // Added after the Reentrant component on the same object, so this recorder shows whether a
        // neighbour still gets its OnDestroy when the callback tears down what they share.
        Add(c, "C", false);
        // The three pointers have different types, so each is cast to the common base to give the
        // conditional one type.
        engine::Object* target = tc.target == Target::Parent      ? static_cast<engine::Object*>(p)
                                 : tc.target == Target::OwnObject ? static_cast<engine::Object*>(c)
                                                                  : static_cast<engine::Object*>(r);
        (tc.fromDisable ? r->onDisable : r->onDestroy) = [target] {
            // The target is captured by value because the callback runs later, from world.Step,
            // while the engine is already destroying the same hierarchy.
            engine::Object::DestroyImmediate(target);
        };
        // Handles are taken while both objects exist, since p and c can't be used once the step
        // has freed them.
        engine::Handle<GameObject> parent(p);
        engine::Handle<GameObject> child(c);
        // Queues the parent, and the child goes with it. The callback then asks for a destruction
        // that is already under way.
        GameObject::Destroy(p);
        world.Step();
        EXPECT_FALSE(parent) << tc.name;
        EXPECT_FALSE(child) << tc.name;
        // Exactly one catches both mistakes: a second OnDestroy from the nested destruction, and a
        // lost one when the outer walk stops early.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "C.OnDestroy"), 1) << tc.name;
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "P.OnDestroy"), 1) << tc.name;
    }
}

// Destroy queues the object for the end of the frame; destroying it (or an ancestor) at once before
// then frees it early, and the end of the frame must pass over it (the sanitizer run catches a use
// after free). Each callback still comes once.
TEST_F(LifecycleTest, AnObjectDestroyedAtOnceAfterDestroyIsPassedOverAtTheEndOfTheFrame) {
    struct Case {
        const char* name;
        bool componentFirst; // Destroy the component, then the object at once
        bool viaParent;      // destroy the parent at once instead of the object
    };
    const std::vector<Case> cases = {
        {"the object itself", false, false},
        {"through its parent", false, true},
        {"its component, then the object", true, false},
    };
    for (const auto& tc : cases) {
        journal.clear();
        GameObject* p = GameObject::Create("P");
        GameObject* o = GameObject::Create("O", p);
        Recorder* r = Add(o, "O", false);
        // One case frees the parent in the middle of the test, so the cleanup must ask a handle
        // and not the raw pointer.
        engine::Handle<GameObject> parent(p);
        // A settled frame first, so that what follows concerns destruction alone and not a pending
        // Start.
        world.Step();
        if (tc.componentFirst) {
            // Only the recorder is queued here. Destroying its object at once below then frees a
            // component that is still waiting in the queue.
            engine::Object::Destroy(r);
        } else {
            GameObject::Destroy(o);
        }
        engine::Object::DestroyImmediate(tc.viaParent ? p : o);
        // The end of this frame is where the earlier Destroy comes due, for something that no
        // longer exists.
        world.Step();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "O.OnDisable"), 1) << tc.name;
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "O.OnDestroy"), 1) << tc.name;
        // Removes P where it is still there. In the case that went through the parent the handle
        // is already empty and Get gives null.
        engine::Object::DestroyImmediate(parent.Get());
    }
    // Every case removed its own P, so an object left behind by any of them would show up as a
    // root.
    EXPECT_TRUE(engine::SceneManager::GetActiveScene().GetRootGameObjects().empty());
}

TEST_F(LifecycleTest, FramePhasesRunInOrderAndStartPrecedesFirstUpdate) {
    // Replaces the 1000 s step set by the fixture, which would keep FixedUpdate from coming due in
    // this test.
    engine::Time::SetFixedDeltaTime(0.02f);
    GameObject* o = GameObject::Create("O");
    Add(o, "A");
    // Drops the Awake and OnEnable that Add has just caused.
    journal.clear();
    // 0.03 s: one fixed step of 0.02 is due.
    world.Step(0.03);
    // Start comes ahead of FixedUpdate too, not just ahead of the first Update.
    EXPECT_THAT(journal, ElementsAre("A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"));
    journal.clear();
    world.Step(0.01); // fixed time 0.02, time 0.04: one more step
    EXPECT_THAT(journal, ElementsAre("A.FixedUpdate", "A.Update", "A.LateUpdate"));
}

TEST_F(LifecycleTest, ObjectCreatedInactiveGetsNoCallbacksUntilShownAndNoneIfDestroyedFirst) {
    GameObject* hidden = GameObject::Create("H");
    // Hiding must come before Add: on an active object the recorder would wake during the call.
    hidden->SetActive(false);
    Add(hidden, "H");
    GameObject* never = GameObject::Create("N");
    never->SetActive(false);
    Add(never, "N");
    world.StepFrames(2);
    EXPECT_TRUE(journal.empty());

    // N has never been awake, so it is owed neither an OnDisable nor an OnDestroy when the frame
    // ends.
    GameObject::Destroy(never);
    hidden->SetActive(true);
    // The first activation delivers the delayed Awake and then OnEnable inside SetActive, before
    // any step.
    EXPECT_THAT(journal, ElementsAre("H.Awake", "H.OnEnable"));
    EXPECT_THAT(Frame(), ElementsAre("H.Start", "H.Update", "H.LateUpdate"));
    // Counts in the notes of the frame just run, at whose end the queued N was destroyed.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "N.OnDestroy"), 0);
}

// A component awoken but switched off (itself, or its object hidden) before its first frame waits for
// its Start however many frames pass, and starts once, in the first frame after it is back on.
TEST_F(LifecycleTest, AStartPutOffWhileSwitchedOffComesOnceInTheFirstFrameAfterItIsBackOn) {
    // A pair of opposite changes: off must leave the component unable to run, and on must undo it
    // completely, because the test applies both twice.
    struct Case {
        const char* what;
        std::function<void(GameObject*, Recorder*)> off;
        std::function<void(GameObject*, Recorder*)> on;
    };
    const Case cases[] = {
        {"disabled", [](GameObject*, Recorder* r) { r->SetEnabled(false); },
         [](GameObject*, Recorder* r) { r->SetEnabled(true); }},
        {"object hidden", [](GameObject* o, Recorder*) { o->SetActive(false); },
         [](GameObject* o, Recorder*) { o->SetActive(true); }},
        {"parent hidden", [](GameObject* o, Recorder*) { o->parent()->SetActive(false); },
         [](GameObject* o, Recorder*) { o->parent()->SetActive(true); }},
        {"disabled, then its object hidden and shown while still disabled",
         [](GameObject* o, Recorder* r) {
             // Showing the object again must not release the Start, as the component's own switch
             // is still off. So on has only that switch to turn.
             r->SetEnabled(false);
             o->SetActive(false);
             o->SetActive(true);
         },
         [](GameObject*, Recorder* r) { r->SetEnabled(true); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameObject* parent = GameObject::Create("Parent");
        GameObject* o = GameObject::Create("O", parent);
        Recorder* r = Add(o, "A");
        // Comes after Awake, which Add triggered, and before any frame, so a Start is owed but not
        // yet given.
        k.off(o, r);
        journal.clear();
        world.StepFrames(3);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "A.Start"), 0);
        // Switched on and off again within one frame's gap: still no start.
        k.on(o, r);
        // Both changes fall between two steps. A start queued by the first must not be carried out
        // once the second has taken effect.
        k.off(o, r);
        world.StepFrames(2);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "A.Start"), 0);
        k.on(o, r);
        journal.clear();
        // Start and the first Update share a frame, however many frames were missed before.
        EXPECT_THAT(Frame(), ElementsAre("A.Start", "A.Update", "A.LateUpdate"));
        EXPECT_THAT(Frame(), ElementsAre("A.Update", "A.LateUpdate"));
        // Takes O along, and the step after it completes the destruction, so the next case begins
        // without this pair.
        GameObject::Destroy(parent);
        world.Step();
    }
}

TEST_F(LifecycleTest, DestroyInTheMiddleOfAFrameSilencesTheObjectButKeepsItAsAChild) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* first = GameObject::Create("First", parent);
    GameObject* victim = GameObject::Create("Victim", parent);
    // Added before the victim's recorder, so its Update runs first and can strike while the
    // victim's is still due in the same frame.
    Recorder* killer = Add(first, "First");
    Add(victim, "Victim");
    world.Step();

    std::size_t childrenSeenAfterDestroy = 0;
    // Empties at the Destroy call, so a later Update of the killer would find nothing to destroy
    // and leave the count alone.
    engine::Handle<GameObject> victimHandle(victim);
    killer->onUpdate = [&] {
        if (victimHandle) {
            GameObject::Destroy(victimHandle.Get());
            childrenSeenAfterDestroy = parent->childCount();
        }
    };
    // Victim gets neither Update nor LateUpdate in the frame that kills it. Its two closing
    // callbacks follow after First.LateUpdate.
    EXPECT_THAT(Frame(),
                ElementsAre("First.Update", "First.LateUpdate", "Victim.OnDisable", "Victim.OnDestroy"));
    EXPECT_EQ(childrenSeenAfterDestroy, 2u) << "the destroyed child still counts until the end of the frame";
    // The link to the parent goes at the end of the frame: two children were counted during the
    // Update and one is left now.
    EXPECT_EQ(parent->childCount(), 1u);
    EXPECT_FALSE(victimHandle);
}

TEST_F(LifecycleTest, TemplateObjectsAreAllWiredBeforeTheFirstAwake) {
    struct Linked : engine::Component {
        GameObject* partner = nullptr;
        bool partnerHadComponentAtAwake = false;
        // Stays false if the partner isn't linked yet or has no component yet, which is what an
        // Awake run straight from AddComponent would find.
        void Awake() override {
            partnerHadComponentAtAwake = partner != nullptr && partner->GetComponent<Linked>();
        }
    };
    // The builder opens no BuildScope of its own, so the delay of Awake has to come from the
    // Instantiate call.
    engine::TemplateRegistry::Register("Pair", [] {
        GameObject* a = GameObject::Create("A");
        GameObject* b = GameObject::Create("B", a);
        auto* la = a->AddComponent<Linked>();
        auto* lb = b->AddComponent<Linked>();
        la->partner = b; // b's component is added after a's: a's Awake must still see it
        lb->partner = a;
        return a;
    });
    GameObject* root = engine::Instantiate(engine::Template{"Pair"}, engine::Vector3{1, 2, 3}, {});
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->GetComponent<Linked>()->partnerHadComponentAtAwake);
    EXPECT_TRUE(root->GetChild(0)->GetComponent<Linked>()->partnerHadComponentAtAwake);
    // The position passed to Instantiate ends up on the root that the builder returned.
    EXPECT_EQ(root->transform()->position(), (engine::Vector3{1, 2, 3}));

    engine::LogCapture log;
    // A name that was never registered gives null and one logged error rather than an exception.
    EXPECT_EQ(engine::Instantiate(engine::Template{"Missing"}), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unknown template Missing"));
}

// B and C keep the default order, which lies between -1000 and 5, so Drain passes them although it
// was added later. Equal orders fall back to the order of adding.
TEST_F(LifecycleTest, UpdateOrderIsPriorityThenCreation) {
    GameObject* o = GameObject::Create("O");
    Add(o, "B");
    Add(o, "C");
    Recorder* drain = Add(o, "Drain");
    drain->SetUpdateOrder(-1000);
    Recorder* last = Add(o, "Last");
    last->SetUpdateOrder(5);
    world.Step();
    journal.clear();
    world.Step(0.001); // no fixed step
    // The same order holds within each phase, and all Updates finish before the first LateUpdate.
    EXPECT_THAT(journal, ElementsAre("Drain.Update", "B.Update", "C.Update", "Last.Update",
                                     "Drain.LateUpdate", "B.LateUpdate", "C.LateUpdate", "Last.LateUpdate"));
}

TEST_F(LifecycleTest, ThrowingCallbackIsLoggedAndTheNextComponentStillUpdates) {
    struct Thrower : engine::Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    GameObject* o = GameObject::Create("O");
    // Added before the recorder so that its exception comes first; otherwise Next would have
    // updated already and the test would prove nothing.
    o->AddComponent<Thrower>();
    Add(o, "Next");
    engine::LogCapture log;
    journal.clear();
    world.Step(0.001);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Exception in Update: boom"));
    EXPECT_THAT(journal, ElementsAre("Next.Start", "Next.Update", "Next.LateUpdate"));
}

TEST_F(LifecycleTest, HandlesEmptyFromTheDestroyCall) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child", parent);
    Recorder* r = Add(child, "R", false);
    engine::Handle<GameObject> hp(parent), hc(child);
    engine::Handle<Recorder> hr(r);
    // A handle to a derived type converts to one of its base, and the copy must follow the same
    // object's fate.
    engine::Handle<engine::Component> asBase = hr;
    EXPECT_TRUE(hp && hc && hr && asBase);

    GameObject::Destroy(parent);
    // No step has run yet: handles empty at the call, although the callbacks and the freeing wait
    // for the end of the frame.
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc) << "children go with their parent";
    EXPECT_FALSE(hr);
    EXPECT_FALSE(asBase);
    EXPECT_EQ(GameObject::Find("Child"), nullptr);
    world.Step();
    EXPECT_EQ(hr.Get(), nullptr) << "still empty once the memory is gone";

    GameObject* other = GameObject::Create("Other");
    auto* comp = Add(other, "X", false);
    engine::Handle<Recorder> hcomp(comp);
    // Destroys the component alone. Its object lives on and no longer finds it.
    GameObject::DestroyImmediate(comp);
    EXPECT_FALSE(hcomp);
    EXPECT_EQ(other->GetComponent<Recorder>(), nullptr);
}

TEST_F(LifecycleTest, FindsAndComponentLookups) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B", a);
    GameObject* c = GameObject::Create("C", b);
    Recorder* rc = Add(c, "C", false);
    // C's own flag stays on; it counts as inactive only because B above it is off.
    b->SetActive(false);
    EXPECT_EQ(GameObject::Find("C"), nullptr);
    EXPECT_EQ(a->GetComponentInChildren<Recorder>(), nullptr);
    // The true argument widens the search to inactive objects.
    EXPECT_EQ(a->GetComponentInChildren<Recorder>(true), rc);
    // The path starts below A and names each level. Unlike Find, it reaches C while B is hidden.
    EXPECT_EQ(a->FindChild("B/C"), c);
    EXPECT_EQ(GameObject::FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(GameObject::FindObjectOfType<Recorder>(true), rc);
    b->SetActive(true);
    EXPECT_EQ(GameObject::Find("C"), c);
    EXPECT_EQ(GameObject::FindObjectOfType<Recorder>(), rc);
    // The search towards the parents begins with the object itself, where rc sits.
    EXPECT_EQ(c->GetComponentInParent<Recorder>(), rc);
}

TEST_F(LifecycleTest, HierarchyKeepsWorldPoseAndRefusesCycles) {
    GameObject* a = GameObject::Create("A");
    a->transform()->SetPosition({10, 0, 0});
    a->transform()->SetRotation(engine::Quaternion::Euler(0, 90, 0));
    GameObject* b = GameObject::Create("B");
    b->transform()->SetPosition({10, 0, 5});
    // Reparenting keeps the world position, so the local one has to be worked out anew from A's
    // pose.
    b->SetParent(a);
    EXPECT_TRUE(engine::Vector3::ApproxEqual(b->transform()->position(), {10, 0, 5}, 1e-4f));
    // Seen from A at (10, 0, 0), B lies at (0, 0, 5) in world axes. A's turn of 90 degrees about y
    // points its local x axis along world -z, so 5 along +z becomes -5 along local x.
    EXPECT_TRUE(engine::Vector3::ApproxEqual(b->transform()->localPosition(), {-5, 0, 0}, 1e-4f));
    EXPECT_NEAR(a->transform()->eulerAngles().y, 90.0f, 1e-3f);

    engine::LogCapture log;
    // B is already a child of A, so this would close a loop. The call logs one error and leaves A
    // without a parent.
    a->SetParent(b);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);

    GameObject* c = GameObject::Create("C", a);
    // C was created after B and would be second; moving it to the front pushes B from index 0 to
    // 1.
    c->SetAsFirstSibling();
    EXPECT_EQ(a->GetChild(0), c);
    EXPECT_EQ(b->siblingIndex(), 1u);
}

// ---- Singleton

struct Manager : engine::Singleton<Manager> {};

TEST_F(LifecycleTest, SingletonKeepsTheFirstInstanceAndClearsOnlyWithIt) {
    engine::LogCapture log;
    GameObject* first = GameObject::Create("First");
    Manager* m1 = first->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), m1);

    GameObject* second = GameObject::Create("Second");
    Manager* m2 = second->AddComponent<Manager>();
    // Compares the full list of errors, so the duplicate must be reported exactly once and the
    // first instance not at all.
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{"There are 2 Instances of this"});
    EXPECT_EQ(Manager::Instance(), m1);
    EXPECT_FALSE(m2->IsRegisteredInstance());
    world.Step();
    EXPECT_TRUE(engine::IsAlive(m2)) << "the second one keeps running";

    GameObject::Destroy(second);
    world.Step();
    EXPECT_EQ(Manager::Instance(), m1) << "destroying the unregistered one must not clear the registration";

    // With the registered instance gone the place is free, and the third one can take it without
    // another error. That is why the count at the end is still 1.
    GameObject::Destroy(first);
    EXPECT_EQ(Manager::Instance(), nullptr) << "empty from the Destroy call";
    world.Step();

    GameObject* third = GameObject::Create("Third");
    Manager* m3 = third->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), m3);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

TEST_F(LifecycleTest, SingletonCreatedInactiveRegistersOnFirstActivation) {
    GameObject* o = GameObject::Create("Mgr");
    o->SetActive(false);
    Manager* m = o->AddComponent<Manager>();
    // Adding the component to a hidden object isn't enough to register it; that waits for the
    // activation below.
    EXPECT_EQ(Manager::Instance(), nullptr);
    o->SetActive(true);
    EXPECT_EQ(Manager::Instance(), m);
}

TEST_F(LifecycleTest, QuitAndFocusReachComponents) {
    GameObject* o = GameObject::Create("O");
    Add(o, "A", false);
    GameObject* hidden = GameObject::Create("H");
    hidden->SetActive(false);
    Add(hidden, "H", false);
    world.Step();
    journal.clear();
    engine::Application::SetFocused(false);
    // H has never been awake, so it misses the focus change here and the quit and destroy
    // callbacks further down.
    EXPECT_THAT(journal, ElementsAre("A.Blur"));
    journal.clear();
    world.runtime().Shutdown();
    // The second call must add nothing: each callback is expected once in the list below.
    world.runtime().Shutdown();
    EXPECT_THAT(journal, ElementsAre("A.OnApplicationQuit", "A.OnDisable", "A.OnDestroy"));
}

} // namespace
