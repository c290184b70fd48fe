/*
 * Runs each callback in a table against actions that destroy, deactivate or reactivate the object
 * it belongs to, and checks that the engine is left in a consistent state. For each pair a new
 * CallbackTable is built, the case arms its callback with the action, and one frame later fires it
 * through input, physics, a tween, an animation or a direct call. ExpectSettled then looks at the
 * world after two more frames. Handles taken before the action tell which objects are gone, since
 * the fixture's raw pointers do not change when their objects are destroyed.
 */
#include "engine/animation/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/dispatch.h"
#include "tests/engine/ui/ui_fixture.h"

#include <functional>
#include <string>

using namespace engine;

namespace {

// The centre of the object under test on the screen.
const Vector2 kCentre{200, 200};

// What a callback does to the object it belongs to.
enum class Act { DestroySelf, DestroyParent, DeactivateSelf, ReactivateSelf };

// The name goes into the trace of a failure, which is the only sign of the pair that was running.
const char* ActName(Act act) {
    switch (act) {
    case Act::DestroySelf:
        return "destroy self at once";
    case Act::DestroyParent:
        return "destroy parent at once";
    case Act::DeactivateSelf:
        return "deactivate self";
    case Act::ReactivateSelf:
        return "reactivate self";
    }
    return "";
}

// Calls its functions from the pointer, lifetime and trigger callbacks it is given.
class Hooks : public UiComponent,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerEnterHandler {
public:
    std::function<void()> onDown, onUp, onEnter, onDisable, onDestroy, onTriggerEnter, onTriggerExit;
    void OnPointerDown(PointerEventData&) override { Call(onDown); }
    void OnPointerUp(PointerEventData&) override { Call(onUp); }
    void OnPointerEnter(PointerEventData&) override { Call(onEnter); }
    void OnDisable() override { Call(onDisable); }
    void OnDestroy() override { Call(onDestroy); }
    void OnTriggerEnter(Collider*) override { Call(onTriggerEnter); }
    void OnTriggerExit(Collider*) override { Call(onTriggerExit); }

private:
    static void Call(const std::function<void()>& f) {
        // A case sets only the function it tests. The others stay empty, and calling an empty
        // std::function would throw.
        if (f) {
            f();
        }
    }
};

// Tells whether its object's enable callbacks are balanced: on exactly while active and enabled.
class Witness : public Component {
public:
    // Compared with activeInHierarchy once the world has settled; a lost or misplaced enable or
    // disable call leaves the two different.
    bool on = false;
    void OnEnable() override { on = true; }
    void OnDisable() override { on = false; }
};

// Sets up a panel with the object under test inside it, supplies the action, and judges the
// result. The object has a parent of its own so that destroying the parent can be told from
// destroying the object.
class CallbackLifetimeTest : public ui_test::UiTest {
protected:
    CallbackLifetimeTest() {
        panel = Place("Panel", canvasObject, 0, 0, 400, 400);
        // It starts at 100 and is 200 wide and high, so its middle is at 100 + 100 = 200 on both
        // axes, which is kCentre.
        self = Box("Self", panel, 100, 100, 200, 200);
        witness = self->AddComponent<Witness>();
        hooks = self->AddComponent<Hooks>();
    }

    // The action, run at most once, from whichever callback it is given to.
    std::function<void()> Action(Act act) {
        // The lambda is copied into listeners and hooks, but the count lives in the fixture, so
        // all copies together act once.
        return [this, act] {
            if (acted > 0) {
                return; // once: a reactivated object may hear the same callback again (a trigger re-entered)
            }
            // Counted before acting, because the action can set off the same callback again while
            // it is still running, as deactivating the object from OnDisable may do. The nested
            // call must find the count already raised.
            ++acted;
            switch (act) {
            case Act::DestroySelf:
                Object::DestroyImmediate(self);
                break;
            case Act::DestroyParent:
                Object::DestroyImmediate(panel);
                break;
            case Act::DeactivateSelf:
                self->SetActive(false);
                break;
            case Act::ReactivateSelf:
                // Off and on again within one callback, with no frame between, so the engine's
                // loop that made the call resumes with an object that looks unchanged but has been
                // through both transitions.
                self->SetActive(false);
                self->SetActive(true);
                break;
            }
        };
    }

    // After the callback's frame and one more: the state a later frame sees.
    void ExpectSettled(Act act, const Handle<GameObject>& selfHandle, const Handle<GameObject>& panelHandle) {
        world.StepFrames(2);
        // Without this a case whose callback never fired would pass, at least for the action that
        // leaves the object as it was.
        EXPECT_EQ(acted, 1) << "the callback ran";
        EventSystem* events = world.system<EventSystem>();
        ASSERT_NE(events, nullptr);
        const PointerEventData& p = events->pointer();
        // The event system keeps these pointers from one frame to the next, so each must have been
        // cleared or still name a living object.
        for (GameObject* o : {p.pointerEnter, p.pointerPress, p.rawPointerPress, p.pointerDrag,
                              p.pointerCurrentRaycast, events->currentSelectedGameObject()}) {
            EXPECT_TRUE(o == nullptr || o->IsAlive()) << "the event system holds a destroyed object";
        }
        // A handle turns false once its object is destroyed. Destroying the panel takes the child
        // with it, so both handles are false then, while destroying the child leaves the panel.
        switch (act) {
        case Act::DestroySelf:
            EXPECT_FALSE(selfHandle);
            EXPECT_TRUE(panelHandle);
            break;
        case Act::DestroyParent:
            EXPECT_FALSE(selfHandle);
            EXPECT_FALSE(panelHandle);
            break;
        case Act::DeactivateSelf:
        case Act::ReactivateSelf:
            // An assertion, because the next lines read through self and witness.
            ASSERT_TRUE(selfHandle);
            EXPECT_EQ(self->activeSelf(), act == Act::ReactivateSelf);
            EXPECT_EQ(witness->on, self->activeInHierarchy()) << "enable callbacks out of balance";
            break;
        }
        // After a destroying action self must not be used, so the raycast is judged only where the
        // object lives.
        if (selfHandle) {
            // Whatever the callback left, the object's image catches the pointer exactly while it is
            // active, as a fresh one would.
            Graphic* hit = ui().Raycast(kCentre);
            // A hit on a child counts too: the input field and the scroll case put elements of
            // their own inside the object. For a deactivated object the hit must be nothing or
            // something outside it.
            const bool onSelf =
                hit != nullptr && (hit->gameObject() == self || hit->gameObject()->IsChildOf(self));
            EXPECT_EQ(onSelf, self->activeInHierarchy());
        }
    }

    GameObject* panel = nullptr;
    // Not reset when the object is destroyed; ask a Handle before using it after the action.
    GameObject* self = nullptr;
    Witness* witness = nullptr;
    Hooks* hooks = nullptr;
    // Never reset, so a fixture serves for one pair of callback and action only.
    int acted = 0;
};

// Declared ahead because CallbackCase names it in its signatures, while the class itself takes a
// CallbackCase.
class CallbackTable;

// A callback: `arm` gives the action to it, `fire` makes the engine call it.
struct CallbackCase {
    const char* name;
    std::function<void(CallbackTable&, std::function<void()>)> arm;
    std::function<void(CallbackTable&)> fire;
};

// Makes the fixture an ordinary object that one test can create many times. The using declarations
// open its protected members to the lambdas of the table, which are not members.
class CallbackTable : public CallbackLifetimeTest {
public:
    void Run(const CallbackCase& c, Act act) {
        SCOPED_TRACE(std::string(c.name) + " x " + ActName(act));
        // Taken before arming, because some callbacks could destroy the objects from then on.
        const Handle<GameObject> selfHandle(self);
        const Handle<GameObject> panelHandle(panel);
        c.arm(*this, Action(act));
        // Gives the components added by arm a frame before the input or movement that fires the
        // callback.
        world.Step();
        c.fire(*this);
        ExpectSettled(act, selfHandle, panelHandle);
        // Called by hand, since gtest runs TearDown only for the fixtures it creates itself.
        TearDown();
    }
    // TestBody is pure virtual in gtest's Test, so the class could not be created without this;
    // the work is done in Run.
    void TestBody() override {}
    using CallbackLifetimeTest::hooks;
    using CallbackLifetimeTest::keyboard;
    using CallbackLifetimeTest::pointer;
    using CallbackLifetimeTest::self;
    using CallbackLifetimeTest::world;
};

// A kinematic body on the object and a trigger zone away from it, which MoveZone brings over it.
void ArmTrigger(CallbackTable& t) {
    t.self->AddComponent<SphereCollider>()->radius = 0.5f;
    t.self->AddComponent<Rigidbody>()->isKinematic = true;
    GameObject* zone = GameObject::Create("Zone");
    // Far from the object, so that nothing overlaps until MoveZone brings the zone over.
    zone->transform()->SetPosition({-1000, 0, 0});
    zone->AddComponent<BoxCollider>()->SetIsTrigger(true);
}

void MoveZone(CallbackTable& t, bool over) {
    t.world.Step(); // the element's rectangle is laid out: its position is where it shows
    GameObject* zone = GameObject::Find("Zone");
    ASSERT_NE(zone, nullptr);
    // The position is read after the step above. Read earlier, it could be that of an element not
    // yet laid out, and the zone would miss it.
    zone->transform()->SetPosition(over ? t.self->transform()->position() : Vector3{-1000, 0, 0});
    t.world.Step(0.02);
}

// Each entry holds a name, the arm function and the fire function. Several share the same click
// and differ only in which callback carries the action, so the action strikes at different points
// of the same gesture.
std::vector<CallbackCase> Cases() {
    return {
        {"button click",
         [](CallbackTable& t, const std::function<void()>& f) {
             t.self->AddComponent<Button>()->onClick.AddListener(f);
         },
         [](CallbackTable& t) { t.pointer.Click(kCentre); }},
        {"pointer down", [](CallbackTable& t, const std::function<void()>& f) { t.hooks->onDown = f; },
         [](CallbackTable& t) { t.pointer.Click(kCentre); }},
        {"pointer up", [](CallbackTable& t, const std::function<void()>& f) { t.hooks->onUp = f; },
         [](CallbackTable& t) { t.pointer.Click(kCentre); }},
        {"pointer enter", [](CallbackTable& t, const std::function<void()>& f) { t.hooks->onEnter = f; },
         [](CallbackTable& t) { t.pointer.MoveTo(kCentre); }},
        {"toggle",
         [](CallbackTable& t, const std::function<void()>& f) {
             // Captured by copy: f refers to an argument of arm that is gone when arm returns,
             // while the listener is called later. The new value is of no interest and is dropped.
             t.self->AddComponent<Toggle>()->onValueChanged.AddListener([f](bool) { f(); });
         },
         [](CallbackTable& t) { t.pointer.Click(kCentre); }},
        {"slider",
         [](CallbackTable& t, const std::function<void()>& f) {
             // The click in the middle has to change the slider's value, or the listener would not
             // be called.
             t.self->AddComponent<Slider>()->onValueChanged.AddListener([f](float) { f(); });
         },
         [](CallbackTable& t) { t.pointer.Click(kCentre); }},
        {"input field end edit",
         [](CallbackTable& t, const std::function<void()>& f) {
             auto* field = t.self->AddComponent<InputField>();
             // The label is a child that covers the whole field, so it can be what the pointer
             // hits in place of the field.
             field->textComponent =
                 test_support::PlaceElement("Label", t.self, 0, 0, 200, 200)->AddComponent<Text>();
             field->onEndEdit.AddListener([f](const std::string&) { f(); });
         },
         [](CallbackTable& t) {
             // The click puts the field into editing, the letter changes its text and Return ends
             // the edit, so the action runs from inside the keyboard handling.
             t.pointer.Click(kCentre);
             t.keyboard.Type("a");
             t.keyboard.Press(Key::Return);
         }},
        {"scroll",
         [](CallbackTable& t, const std::function<void()>& f) {
             // The content is 1000 high in a view of 200, and its offset of 800 is just the
             // difference. It therefore lies at one end of its range, and the wheel has room to
             // move it.
             GameObject* content = test_support::PlaceElement("Content", t.self, 0, -800, 200, 1000);
             auto* scroll = t.self->AddComponent<ScrollRect>();
             scroll->horizontal = false;
             scroll->content = content->GetComponent<RectTransform>();
             scroll->onValueChanged.AddListener([f](Vector2) { f(); });
         },
         [](CallbackTable& t) {
             t.pointer.Scroll(kCentre, {0, -2});
         }},
        {"OnDisable", [](CallbackTable& t, const std::function<void()>& f) { t.hooks->onDisable = f; },
         [](CallbackTable& t) { t.hooks->SetEnabled(false); }},
        {"OnDestroy", [](CallbackTable& t, const std::function<void()>& f) { t.hooks->onDestroy = f; },
         [](CallbackTable& t) { Object::DestroyImmediate(t.hooks); }},
        {"trigger enter",
         [](CallbackTable& t, const std::function<void()>& f) {
             t.hooks->onTriggerEnter = f;
             ArmTrigger(t);
         },
         [](CallbackTable& t) { MoveZone(t, true); }},
        {"trigger exit",
         [](CallbackTable& t, const std::function<void()>& f) {
             t.hooks->onTriggerExit = f;
             ArmTrigger(t);
             // An exit needs an enter before it, so the zone is brought over while arming.
             // onTriggerEnter is empty here, so the action is not used up early.
             MoveZone(t, true);
         },
         [](CallbackTable& t) { MoveZone(t, false); }},
        {"tween completion",
         [](CallbackTable& t, const std::function<void()>& f) {
             // The six frames of the fire function must outlast this duration, or the completion
             // would not come while the case is firing.
             TweenSystem::Current()->Scale(t.self->transform(), 2.0f, 0.05f).OnComplete(f);
         },
         [](CallbackTable& t) { t.world.StepFrames(6); }},
        {"animator event",
         [](CallbackTable& t, const std::function<void()>& f) {
             // Clip and controller are static because the animator is given the controller's
             // address, which must stay valid beyond this lambda. All runs of the case share them.
             static AnimationClip clip = [] {
                 AnimationClip c;
                 c.name = "Wave";
                 c.length = 1.0f;
                 // At time 0 the event is due as soon as the clip plays, long before its end at 1.
                 c.events = {{0.0f, "Waved"}};
                 return c;
             }();
             static AnimatorController controller = [] {
                 AnimatorController c;
                 c.name = "Waving";
                 c.clips.push_back(clip);
                 return c;
             }();
             t.self->AddComponent<Animator>()->SetController(&controller);
             // The name must match that of the clip's event, which reaches the handler through the
             // message table. The handler belongs to hooks and so to the object that the action
             // destroys.
             MessageTable::Of(t.self)->Register(t.hooks, "Waved", f);
         },
         [](CallbackTable& t) { t.world.Step(0.1); }},
    };
}

// Fourteen callbacks with four actions each make 56 runs, every one in a world of its own.
TEST(CallbackLifetime, EveryCallbackSurvivesEveryActionOnItsOwnObject) {
    for (const CallbackCase& c : Cases()) {
        for (Act act : {Act::DestroySelf, Act::DestroyParent, Act::DeactivateSelf, Act::ReactivateSelf}) {
            // Created inside the inner loop because a run may destroy the panel and uses up the
            // single action.
            CallbackTable table;
            table.Run(c, act);
        }
    }
}

} // namespace
