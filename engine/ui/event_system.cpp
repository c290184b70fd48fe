/*
 * Runs once at each frame start and turns the state of the pointer into handler calls on game
 * objects. Process finds the object under the pointer, then handles press, release, hover, move,
 * drag, scroll and the selected object in that order. What a gesture remembers between frames is
 * held in handles, and the raw pointers in the event data are refreshed from them. Handlers may
 * destroy objects, so these references are renewed after the calls, before later steps rely on
 * them.
 */
#include "engine/ui/event_system.h"

#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/physics_raycaster.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"
#include "engine/world/world.h"

#include <algorithm>

namespace engine {

EventSystem::EventSystem(World& world) : world_(world) {}

namespace {

// What the 3D side of the scene shows under the pointer: the nearest collider of the deepest camera
// whose physics raycaster is on.
GameObject* RaycastWorld(Vector2 position) {
    std::vector<Camera*> cameras = Camera::allCameras();
    // Walks the cameras from the back; one whose ray hits no collider lets the next one try.
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        const auto* raycaster = (*it)->GetComponent<PhysicsRaycaster>();
        RaycastHit hit;
        if (raycaster != nullptr && raycaster->Raycast(position, &hit) && hit.collider != nullptr) {
            return hit.collider->gameObject();
        }
    }
    return nullptr;
}

} // namespace

EventSystem* EventSystem::Current() {
    return CurrentSystem<EventSystem>();
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
    if (selecting_) {
        return; // a select or deselect handler may not start another change
    }
    // A handle to a destroyed object also yields null, so the handles are compared too: selecting
    // null then still goes on and replaces the stale handle.
    if (selected_.Get() == object && selected_ == Handle<GameObject>(object)) {
        return;
    }
    selecting_ = true;
    GameObject* previous = selected_.Get();
    // Stored before the handlers run, so both of them already see the new selection.
    selected_ = Handle<GameObject>(object);
    ExecuteEvents::Execute<IDeselectHandler>(previous, [](IDeselectHandler& h) { h.OnDeselect(); });
    ExecuteEvents::Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
    selecting_ = false;
}

void EventSystem::FrameStart() {
    Process();
}

// Copies the handles into the raw pointers that handlers read, so a destroyed object shows up as
// null. A drag whose object has died ends here without an end-drag event.
void EventSystem::ReleaseDeadReferences() {
    pointer_.pointerEnter = enter_.Get();
    pointer_.pointerPress = press_.Get();
    pointer_.rawPointerPress = rawPress_.Get();
    pointer_.pointerDrag = drag_.Get();
    if (!drag_) {
        pointer_.dragging = false;
    }
    std::erase_if(hoveredChain_, [](const Handle<GameObject>& h) { return !h; });
}

void EventSystem::HandleEnterExit(GameObject* target) {
    if (!IsAlive(target)) {
        target = nullptr; // destroyed by an earlier handler this frame
    }
    GameObject* current = enter_.Get();
    // A null target needs the extra test: the hovered object may have been destroyed while its
    // ancestors are still in the chain and have yet to get their exit.
    if (target == current && (target != nullptr || hoveredChain_.empty())) {
        return;
    }
    // The common ancestor keeps its hover; everything below it on the old side exits.
    GameObject* common = nullptr;
    if (current != nullptr && target != nullptr) {
        for (GameObject* a = current; a != nullptr && common == nullptr; a = a->parent()) {
            for (GameObject* b = target; b != nullptr; b = b->parent()) {
                if (a == b) {
                    common = a;
                    break;
                }
            }
        }
    }
    // With Label, Button, Panel in the chain and the pointer moving to Icon in the same Panel,
    // Label and Button leave, Panel is kept, and the chain becomes Icon, Panel. Without a common
    // ancestor everything leaves.
    std::vector<Handle<GameObject>> keep;
    std::vector<Handle<GameObject>> leaving;
    bool belowCommon = common != nullptr;
    for (const auto& h : hoveredChain_) { // ordered from the innermost object outwards
        if (h.Get() == common) {
            belowCommon = false;
        }
        (common != nullptr && !belowCommon ? keep : leaving).push_back(h);
    }
    hoveredChain_ = keep;
    for (const auto& h : leaving) {
        ExecuteEvents::Execute<IPointerExitHandler>(
            h.Get(), [&](IPointerExitHandler& e) { e.OnPointerExit(pointer_); });
    }
    // Changed only after the exits, so exit handlers still see the old object and enter handlers
    // the new one.
    enter_ = Handle<GameObject>(target);
    pointer_.pointerEnter = target;
    std::vector<Handle<GameObject>> entering;
    for (GameObject* o = target; o != nullptr && o != common; o = o->parent()) {
        entering.emplace_back(o);
    }
    for (const auto& h : entering) {
        ExecuteEvents::Execute<IPointerEnterHandler>(
            h.Get(), [&](IPointerEnterHandler& e) { e.OnPointerEnter(pointer_); });
    }
    // New objects go in front of the kept ones, which preserves the innermost-first order that the
    // split above depends on.
    entering.insert(entering.end(), hoveredChain_.begin(), hoveredChain_.end());
    hoveredChain_ = std::move(entering);
}

void EventSystem::Process() {
    UiSystem* ui = world_.Get<UiSystem>();
    if (ui == nullptr) {
        return;
    }
    // Has to come before the hit test, which should see the canvases as they are now.
    ui->UpdateCanvasesForInput();
    ReleaseDeadReferences();

    // The primary finger, while one touches, is the pointer; otherwise the mouse and its left button.
    const TouchState& touch = world_.state().devices.touchscreen.primaryTouch();
    const bool touching = touch.phase != TouchPhase::None;
    const Vector2 position = touching ? touch.position : Input::pointerPosition();
    const bool pressed =
        touching ? touch.press.pressedThisFrame : Input::GetMouseButtonDown(MouseButton::Left);
    const bool released =
        touching ? touch.press.releasedThisFrame : Input::GetMouseButtonUp(MouseButton::Left);
    const bool held = touching ? touch.press.held : Input::GetMouseButton(MouseButton::Left);
    // The first frame has no earlier position, so its movement is zero.
    pointer_.delta = havePosition_ ? position - lastPosition_ : Vector2{};
    lastPosition_ = position;
    havePosition_ = true;
    pointer_.position = position;
    pointer_.scrollDelta = Input::scrollDelta();
    pointer_.button = MouseButton::Left;
    Graphic* hit = ui->Raycast(position);
    GameObject* over = hit != nullptr ? hit->gameObject() : RaycastWorld(position);
    hovered_ = over != nullptr;
    pointer_.pointerCurrentRaycast = over;
    // A handler may destroy what is under the pointer at once; its memory stays for the frame (see
    // World::Dispatch), so after each handler the object is checked again, never used blindly.
    const auto recheck = [&] {
        if (!IsAlive(over)) {
            over = nullptr;
            hovered_ = false;
            pointer_.pointerCurrentRaycast = nullptr;
        }
        ReleaseDeadReferences();
    };

    if (pressed) {
        pointer_.eligibleForClick = true;
        // A finger can land far from the last position; that jump must not count as a move or a
        // drag.
        pointer_.delta = {};
        pointer_.dragging = false;
        pointer_.pressPosition = position;
        HandleEnterExit(over);

        // Pressing somewhere else than the selected control takes the selection away.
        GameObject* selectable = ExecuteEvents::GetEventHandler<ISelectHandler>(over);
        // This step only clears. It comes before the down event, so a selection made by a down
        // handler is not taken away again.
        if (selectable != selected_.Get()) {
            SetSelectedGameObject(nullptr);
        }
        GameObject* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
            over, [&](IPointerDownHandler& h) { h.OnPointerDown(pointer_); });
        recheck();
        if (!IsAlive(pressed)) {
            pressed = nullptr;
        }
        // With no down handler around, the nearest click handler takes the press, so that the
        // release can match it.
        if (pressed == nullptr) {
            pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        }
        const double now = world_.state().frameClock.time().realtime;
        // The time runs from press to press. With a limit of 0.3, presses on one object at 1.0,
        // 1.2 and 1.6 seconds count 1, 2 and 1.
        if (pressed != nullptr && pressed == lastPress_.Get() && now - pointer_.clickTime < doubleClickTime) {
            ++pointer_.clickCount;
        } else {
            pointer_.clickCount = 1;
        }
        pointer_.clickTime = now;
        press_ = Handle<GameObject>(pressed);
        lastPress_ = Handle<GameObject>(pressed);
        rawPress_ = Handle<GameObject>(over);
        drag_ = Handle<GameObject>(ExecuteEvents::GetEventHandler<IDragHandler>(over));
        ReleaseDeadReferences();
    }

    // Tested apart from the press and after it, so a press and release within one frame still make
    // a click.
    if (released) {
        ExecuteEvents::Execute<IPointerUpHandler>(press_.Get(),
                                                  [&](IPointerUpHandler& h) { h.OnPointerUp(pointer_); });
        recheck();
        GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        // The click needs the object that took the press to be the nearest click handler at
        // release. The test of the handle keeps two nulls from matching.
        if (press_ && press_.Get() == clickHandler && pointer_.eligibleForClick) {
            ExecuteEvents::Execute<IPointerClickHandler>(
                clickHandler, [&](IPointerClickHandler& h) { h.OnPointerClick(pointer_); });
        }
        recheck();
        if (drag_ && pointer_.dragging) {
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, [&](IDropHandler& h) { h.OnDrop(pointer_); });
            recheck();
        }
        pointer_.eligibleForClick = false;
        press_.Reset();
        rawPress_.Reset();
        ReleaseDeadReferences();
        // Tested again because a drop handler may have destroyed the dragged object. The dragging
        // flag is still true during OnEndDrag.
        if (drag_ && pointer_.dragging) {
            ExecuteEvents::Execute<IEndDragHandler>(drag_.Get(),
                                                    [&](IEndDragHandler& h) { h.OnEndDrag(pointer_); });
        }
        pointer_.dragging = false;
        drag_.Reset();
        recheck();
    }

    // Runs after the release, so up and click arrive before the exit when the pointer has moved
    // off in the same frame.
    HandleEnterExit(over);
    recheck();

    if (pointer_.delta != Vector2{}) {
        ExecuteEvents::ExecuteHierarchy<IPointerMoveHandler>(
            over, [&](IPointerMoveHandler& h) { h.OnPointerMove(pointer_); });
        recheck();
    }

    if (held && drag_) {
        const Vector2 moved = position - pointer_.pressPosition;
        // Compares squares to avoid a root: with a threshold of 10, a move of (6, 8) gives 100 and
        // starts the drag, while (6, 7) gives 85 and does not.
        if (!pointer_.dragging && moved.sqrMagnitude() >= pixelDragThreshold * pixelDragThreshold) {
            pointer_.dragging = true;
            ExecuteEvents::Execute<IBeginDragHandler>(drag_.Get(),
                                                      [&](IBeginDragHandler& h) { h.OnBeginDrag(pointer_); });
            ReleaseDeadReferences();
        }
        // The begin handler may have destroyed the dragged object, so the state is tested again. A
        // drag can begin and send its first OnDrag in one frame.
        if (pointer_.dragging && drag_ && pointer_.delta != Vector2{}) {
            // A drag that leaves the pressed control cancels its click.
            if (press_ && press_.Get() != drag_.Get()) {
                ExecuteEvents::Execute<IPointerUpHandler>(
                    press_.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(pointer_); });
                pointer_.eligibleForClick = false;
                // Forgetting the press keeps the release from sending a second up event. When one
                // object takes both press and drag, this branch is skipped and its click stays
                // possible.
                press_.Reset();
                rawPress_.Reset();
                ReleaseDeadReferences();
            }
            ExecuteEvents::Execute<IDragHandler>(drag_.Get(), [&](IDragHandler& h) { h.OnDrag(pointer_); });
            recheck();
        }
    }

    if (pointer_.scrollDelta != Vector2{}) {
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(over,
                                                        [&](IScrollHandler& h) { h.OnScroll(pointer_); });
    }

    if (GameObject* selected = selected_.Get()) {
        ExecuteEvents::Execute<IUpdateSelectedHandler>(
            selected, [](IUpdateSelectedHandler& h) { h.OnUpdateSelected(); });
    } else if (selected_ != Handle<GameObject>()) {
        // The selected object was destroyed; dropping its handle leaves a plain empty selection.
        selected_.Reset();
    }
    ReleaseDeadReferences();
}

} // namespace engine
