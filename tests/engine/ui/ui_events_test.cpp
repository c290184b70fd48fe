#include "engine/physics/collider.h"
#include "engine/platform/input_devices.h"
#include "engine/render/camera.h"
#include "engine/render/physics_raycaster.h"
#include "engine/ui/event_system.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;

namespace {

// Writes "<object>.<Event>" (with the click count for clicks) for every pointer event it gets.
class Probe : public UiComponent,
              public IPointerEnterHandler,
              public IPointerExitHandler,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler {
public:
    explicit Probe(std::vector<std::string>* log) : log_(log) {}
    void OnPointerEnter(PointerEventData&) override { Note("Enter"); }
    void OnPointerExit(PointerEventData&) override { Note("Exit"); }
    void OnPointerDown(PointerEventData&) override { Note("Down"); }
    void OnPointerUp(PointerEventData&) override { Note("Up"); }
    void OnPointerClick(PointerEventData& data) override { Note("Click" + std::to_string(data.clickCount)); }

protected:
    void Note(const std::string& what) { log_->push_back(gameObject()->name() + "." + what); }
    std::vector<std::string>* log_;
};

class DragProbe : public Probe,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler,
                  public IDropHandler,
                  public IScrollHandler {
public:
    using Probe::Probe;
    void OnBeginDrag(PointerEventData&) override { Note("BeginDrag"); }
    void OnDrag(PointerEventData&) override { Note("Drag"); }
    void OnEndDrag(PointerEventData&) override { Note("EndDrag"); }
    void OnDrop(PointerEventData& data) override { Note("Drop:" + data.pointerDrag->name()); }
    void OnScroll(PointerEventData& data) override {
        Note("Scroll" + std::to_string(static_cast<int>(data.scrollDelta.y)));
    }
};

// The same notes for an object in the 3D scene, which has no rectangle.
class WorldProbe : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerMoveHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IDropHandler {
public:
    explicit WorldProbe(std::vector<std::string>* log) : log_(log) {}
    void OnPointerEnter(PointerEventData&) override { Note("Enter"); }
    void OnPointerExit(PointerEventData&) override { Note("Exit"); }
    void OnPointerDown(PointerEventData&) override { Note("Down"); }
    void OnPointerMove(PointerEventData& data) override {
        Note("Move" + std::to_string(static_cast<int>(data.delta.x)));
    }
    void OnBeginDrag(PointerEventData&) override { Note("BeginDrag"); }
    void OnDrag(PointerEventData&) override {}
    void OnEndDrag(PointerEventData&) override { Note("EndDrag"); }
    void OnDrop(PointerEventData& data) override { Note("Drop:" + data.pointerDrag->name()); }

private:
    void Note(const std::string& what) { log_->push_back(gameObject()->name() + "." + what); }
    std::vector<std::string>* log_;
};

class UiEventsTest : public ui_test::UiTest {
protected:
    template <class P = Probe>
    GameObject* Probed(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
        GameObject* o = Box(name, parent, x, y, w, h);
        o->AddComponent<P>(&log);
        return o;
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(UiEventsTest, HoverEntersAndExitsUpToTheCommonAncestor) {
    GameObject* a = Probed("A", canvasObject, 0, 0, 100, 100);
    GameObject* b = Probed("B", canvasObject, 200, 0, 100, 100);
    Probed("C", b, 10, 10, 20, 20); // inside B
    pointer.MoveTo({50, 50});
    EXPECT_EQ(Take(), (Log{"A.Enter"}));
    pointer.MoveTo({250, 50});
    EXPECT_EQ(Take(), (Log{"A.Exit", "B.Enter"}));
    pointer.MoveTo({215, 15}); // onto the child: B stays hovered
    EXPECT_EQ(Take(), (Log{"C.Enter"}));
    pointer.MoveTo({250, 50});
    EXPECT_EQ(Take(), (Log{"C.Exit"}));
    pointer.MoveTo({500, 500});
    EXPECT_EQ(Take(), (Log{"B.Exit"}));
    // A hovered element that is destroyed gets no exit later, and nothing breaks.
    pointer.MoveTo({50, 50});
    Take();
    Object::Destroy(a);
    world.Step();
    pointer.MoveTo({250, 50});
    EXPECT_EQ(Take(), (Log{"B.Enter"}));
}

TEST_F(UiEventsTest, ClickNeedsPressAndReleaseOnTheSameObjectAndCountsDoubleClicks) {
    Probed("A", canvasObject, 0, 0, 100, 100);
    Probed("B", canvasObject, 200, 0, 100, 100);
    pointer.Click(Vector2{50, 50});
    EXPECT_EQ(Take(), (Log{"A.Enter", "A.Down", "A.Up", "A.Click1"}));

    // A click right after the last one is its second click.
    pointer.Click(Vector2{50, 50});
    EXPECT_EQ(Take(), (Log{"A.Down", "A.Up", "A.Click2"}));
    world.StepFrames(30);
    pointer.DoubleClick(Vector2{50, 50});
    EXPECT_EQ(Take(), (Log{"A.Down", "A.Up", "A.Click1", "A.Down", "A.Up", "A.Click2"}));

    // Too slow for a double click: the count starts again.
    world.StepFrames(30);
    pointer.Click(Vector2{50, 50});
    EXPECT_EQ(Take(), (Log{"A.Down", "A.Up", "A.Click1"}));

    // Pressed on A, released on B: A gets its up, nobody a click.
    pointer.Press({50, 50});
    pointer.MoveTo({205, 50}); // a move below the drag threshold from A's point of view is irrelevant here
    pointer.Release();
    EXPECT_EQ(Take(), (Log{"A.Down", "A.Exit", "B.Enter", "A.Up"}));
}

TEST_F(UiEventsTest, ATapIsAClickOfThePrimaryFinger) {
    Probed("A", canvasObject, 0, 0, 100, 100);
    Touchscreen& screen = world.engineWorld().state().devices.touchscreen;
    screen.QueueTouch(7, TouchPhase::Began, {50, 50});
    world.Step();
    screen.QueueTouch(7, TouchPhase::Ended, {50, 50});
    world.Step();
    world.Step();
    EXPECT_EQ(Take(), (Log{"A.Enter", "A.Down", "A.Up", "A.Click1"}));
}

TEST_F(UiEventsTest, TopmostGraphicIsHitAndPassThroughElementsAreNot) {
    Probed("Under", canvasObject, 0, 0, 100, 100);
    GameObject* over = Probed("Over", canvasObject, 0, 0, 100, 100);
    pointer.Click(Vector2{50, 50});
    EXPECT_EQ(Take(), (Log{"Over.Enter", "Over.Down", "Over.Up", "Over.Click1"}));

    over->GetComponent<Image>()->raycastTarget = false;
    pointer.Click(Vector2{40, 40});
    EXPECT_EQ(Take(), (Log{"Over.Exit", "Under.Enter", "Under.Down", "Under.Up", "Under.Click1"}));

    // A group that does not block lets the pointer through everything below it.
    over->GetComponent<Image>()->raycastTarget = true;
    GameObject* front = Probed("Front", canvasObject, 0, 0, 100, 100);
    front->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    pointer.Click(Vector2{30, 30});
    EXPECT_EQ(Take(), (Log{"Under.Exit", "Over.Enter", "Over.Down", "Over.Up", "Over.Click1"}));

    // A canvas with a higher sort order is on top though it was made later... or earlier.
    GameObject* popupCanvas = GameObject::Create("Popup canvas");
    popupCanvas->AddComponent<Canvas>()->sortOrder = 5;
    Probed("Popup", popupCanvas, 0, 0, 100, 100);
    GameObject* lateCanvas = GameObject::Create("Late canvas");
    lateCanvas->AddComponent<Canvas>()->sortOrder = 1;
    Probed("Late", lateCanvas, 0, 0, 100, 100);
    pointer.Click(Vector2{20, 20});
    EXPECT_EQ(Take(), (Log{"Over.Exit", "Popup.Enter", "Popup.Down", "Popup.Up", "Popup.Click1"}));
}

TEST_F(UiEventsTest, DragBeginsPastTheThresholdAndDropComesBeforeEndDrag) {
    Probed<DragProbe>("Item", canvasObject, 0, 0, 50, 50);
    Probed<DragProbe>("Slot", canvasObject, 200, 0, 50, 50);

    // Moving less than the threshold is still a click.
    pointer.Drag({25, 25}, {30, 25}, 2);
    EXPECT_EQ(Take(), (Log{"Item.Enter", "Item.Down", "Item.Up", "Item.Click1"}));

    pointer.Drag({25, 25}, {225, 25}, 4);
    Log events = Take();
    std::erase_if(events, [](const std::string& e) { return e.ends_with("Enter") || e.ends_with("Exit"); });
    // The first move passes the threshold (begin, then drag); the release sends up, drop to what is
    // under the pointer, then end-drag; no click, since the pointer left the pressed element.
    EXPECT_EQ(events, (Log{"Item.Down", "Item.BeginDrag", "Item.Drag", "Item.Drag", "Item.Drag", "Item.Drag",
                           "Item.Up", "Slot.Drop:Item", "Item.EndDrag"}));
}

TEST_F(UiEventsTest, ScrollGoesToTheNearestAncestorThatScrolls) {
    GameObject* list = Probed<DragProbe>("List", canvasObject, 0, 0, 200, 200);
    Probed("Row", list, 0, 0, 200, 20);
    pointer.MoveTo({10, 10});
    Take();
    pointer.Scroll({10, 10}, {0, -3});
    EXPECT_EQ(Take(), (Log{"List.Scroll-3"}));
}

// Selection and keyboard focus: a press selects the control under it (deselecting the previous one);
// a press on nothing selectable clears the selection; the selected object is updated every frame.
class Focusable : public UiComponent,
                  public IPointerDownHandler,
                  public ISelectHandler,
                  public IDeselectHandler,
                  public IUpdateSelectedHandler {
public:
    explicit Focusable(std::vector<std::string>* log) : log_(log) {}
    void OnPointerDown(PointerEventData&) override {
        EventSystem::Current()->SetSelectedGameObject(gameObject());
    }
    void OnSelect() override { log_->push_back(gameObject()->name() + ".Select"); }
    void OnDeselect() override { log_->push_back(gameObject()->name() + ".Deselect"); }
    void OnUpdateSelected() override { ++updates; }
    int updates = 0;

private:
    std::vector<std::string>* log_;
};

TEST_F(UiEventsTest, PressesMoveTheSelectionAndTheSelectedObjectIsUpdatedEachFrame) {
    GameObject* first = Box("First", canvasObject, 0, 0, 100, 100);
    auto* firstFocus = first->AddComponent<Focusable>(&log);
    GameObject* second = Box("Second", canvasObject, 200, 0, 100, 100);
    second->AddComponent<Focusable>(&log);
    Box("Background", canvasObject, 400, 0, 100, 100);

    pointer.Click(first);
    EXPECT_EQ(Take(), (Log{"First.Select"}));
    EXPECT_EQ(EventSystem::Current()->currentSelectedGameObject(), first);
    const int before = firstFocus->updates;
    world.StepFrames(3);
    EXPECT_EQ(firstFocus->updates, before + 3);

    pointer.Click(second);
    EXPECT_EQ(Take(), (Log{"First.Deselect", "Second.Select"}));
    pointer.Click(Vector2{450, 50});
    EXPECT_EQ(Take(), (Log{"Second.Deselect"}));
    EXPECT_EQ(EventSystem::Current()->currentSelectedGameObject(), nullptr);
}

TEST_F(UiEventsTest, PointerReachesCollidersThroughAnEnabledPhysicsRaycasterBehindTheCanvas) {
    GameObject* cameraObject = GameObject::Create("Camera");
    auto* camera = cameraObject->AddComponent<Camera>();
    auto* raycaster = cameraObject->AddComponent<PhysicsRaycaster>();
    const auto box = [&](const std::string& name, Vector3 at) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetPosition(at);
        o->AddComponent<BoxCollider>();
        o->AddComponent<WorldProbe>(&log);
        return o;
    };
    GameObject* base = box("Base", {-1.5f, 0.0f, 6.0f});
    GameObject* target = box("Target", {1.5f, 0.0f, 6.0f});
    world.Step();
    const auto screen = [&](GameObject* o) {
        const Vector3 p = camera->WorldToScreenPoint(o->transform()->position());
        return Vector2{p.x, p.y};
    };

    // A drag from one collider onto the other: down, begin, drop on what is under the release, end.
    pointer.Drag(screen(base), screen(target), 3);
    Log events = Take();
    std::erase_if(events, [](const std::string& e) { return e.find(".Move") != std::string::npos; });
    EXPECT_EQ(events, (Log{"Base.Enter", "Base.Down", "Base.Exit", "Base.BeginDrag", "Target.Enter",
                           "Target.Drop:Base", "Base.EndDrag"}));

    // The pointer moving over a collider tells it the move; standing still tells nothing.
    pointer.MoveTo(screen(base));
    Take();
    pointer.MoveTo(screen(base) + Vector2{3.0f, 0.0f});
    pointer.MoveTo(screen(base) + Vector2{3.0f, 0.0f});
    EXPECT_EQ(Take(), (Log{"Base.Move3"}));

    // A graphic over the collider takes the pointer; with the raycaster off the colliders get nothing.
    GameObject* cover = Box("Cover", canvasObject, 0, 0, 4000, 4000);
    world.Step();
    pointer.Click(screen(base));
    EXPECT_EQ(Take(), (Log{"Base.Exit"}));
    cover->SetActive(false);
    raycaster->SetEnabled(false);
    pointer.Drag(screen(base), screen(target), 3);
    EXPECT_EQ(Take(), Log{});
}

} // namespace
