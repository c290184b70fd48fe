#pragma once

#include "engine/base/exception_barrier.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/input/input.h"
#include "engine/world/engine_system.h"

#include <string>
#include <vector>

namespace engine {

class GameObject;
class World;

// What a handler is told about the pointer. Objects are the ones the event system is dealing with
// in this gesture: the one under the pointer, the one that took the press, the one being dragged.
struct PointerEventData {
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    Vector2 scrollDelta;
    MouseButton button = MouseButton::Left;
    // 1 for a single click, 2 for the second click of a double click, ...
    int clickCount = 0;
    double clickTime = -1.0;
    bool dragging = false;
    bool eligibleForClick = false;
    GameObject* pointerEnter = nullptr;
    GameObject* pointerPress = nullptr;
    GameObject* rawPointerPress = nullptr;
    GameObject* pointerDrag = nullptr;
    GameObject* pointerCurrentRaycast = nullptr;
};

// Handler interfaces: a component implements the ones it reacts to. An event goes to the object
// under the pointer or, when that object has no handler of its kind, to its nearest ancestor that
// has one; every enabled handler component on that object gets it.
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& data) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& data) = 0;
};
// Every frame the pointer moved, on the object under it (or up its parents).
class IPointerMoveHandler {
public:
    virtual ~IPointerMoveHandler() = default;
    virtual void OnPointerMove(PointerEventData& data) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& data) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& data) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& data) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& data) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& data) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& data) = 0;
};
class IDropHandler {
public:
    virtual ~IDropHandler() = default;
    virtual void OnDrop(PointerEventData& data) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& data) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};
// Called every frame on the selected object: where a focused text field reads the keyboard.
class IUpdateSelectedHandler {
public:
    virtual ~IUpdateSelectedHandler() = default;
    virtual void OnUpdateSelected() = 0;
};

// Sends one event to the handlers on an object (or up its parents).
class ExecuteEvents {
public:
    // Every active, enabled component of `object` implementing H gets `call`; true when any did.
    template <class H, class F> static bool Execute(GameObject* object, F&& call);
    // The first of `object` and its ancestors that has an H handler, or null.
    template <class H> static GameObject* GetEventHandler(GameObject* object);
    // Execute on GetEventHandler<H>(object); returns the object that handled it.
    template <class H, class F> static GameObject* ExecuteHierarchy(GameObject* object, F&& call) {
        GameObject* target = GetEventHandler<H>(object);
        return target != nullptr && Execute<H>(target, std::forward<F>(call)) ? target : nullptr;
    }
};

// Turns the pointer and keyboard into UI events each frame (at frame start, after the devices; the
// pointer is the primary finger while one touches the screen, else the mouse with its left button):
// the pointer is hit-tested against the canvases' graphics in draw order (topmost first) and, where no
// graphic catches it, against the 3D colliders seen by the cameras that carry an enabled physics
// raycaster (the deepest camera first); a move of the pointer sends move to what is under it; moving
// onto an element sends enter (and exit to what it left, up to the common ancestor); a press sends
// down, a release up and, on the object that took the press, click with the click count (a press on
// the same object within doubleClickTime of the last one counts up); moving a pressed pointer more
// than pixelDragThreshold begins a drag, then drag on each move; a release while dragging sends drop
// to what is under the pointer before end-drag to the dragged object. The wheel scrolls what is
// under the pointer. A press selects the pressed control (or clears the selection); the selected
// object gets OnUpdateSelected every frame and holds the keyboard focus.
class EventSystem : public EngineSystem {
public:
    explicit EventSystem(World& world);

    // The current runtime's event system, or null.
    static EventSystem* Current();

    float pixelDragThreshold = 10.0f;
    double doubleClickTime = 0.3;

    GameObject* currentSelectedGameObject() const { return selected_.Get(); }
    void SetSelectedGameObject(GameObject* object);
    // Whether the pointer is over an element that catches it.
    bool IsPointerOverGameObject() const { return pointer_.pointerEnter != nullptr && hovered_; }
    const PointerEventData& pointer() const { return pointer_; }

    void FrameStart() override;

private:
    void Process();
    void HandleEnterExit(GameObject* target);
    void ReleaseDeadReferences();

    World& world_;
    PointerEventData pointer_;
    Handle<GameObject> enter_;
    Handle<GameObject> press_;
    Handle<GameObject> rawPress_;
    Handle<GameObject> drag_;
    Handle<GameObject> lastPress_;
    Handle<GameObject> selected_;
    std::vector<Handle<GameObject>> hoveredChain_;
    bool hovered_ = false;
    bool selecting_ = false;
    Vector2 lastPosition_;
    bool havePosition_ = false;
};

} // namespace engine

#include "engine/world/game_object.h"

namespace engine {

template <class H, class F> bool ExecuteEvents::Execute(GameObject* object, F&& call) {
    if (object == nullptr || !object->IsAlive() || !object->activeInHierarchy()) {
        return false;
    }
    std::vector<Handle<Component>> targets;
    for (const auto& c : object->components()) {
        if (c->IsAlive() && c->enabled() && dynamic_cast<H*>(c.get()) != nullptr) {
            targets.emplace_back(c.get());
        }
    }
    for (const auto& target : targets) {
        if (Component* c = target.Get(); c != nullptr && c->isActiveAndEnabled()) {
            RunGuarded("UI event", [&] { call(*dynamic_cast<H*>(c)); });
        }
    }
    return !targets.empty();
}

template <class H> GameObject* ExecuteEvents::GetEventHandler(GameObject* object) {
    for (GameObject* o = object; o != nullptr; o = o->parent()) {
        if (!o->IsAlive()) {
            return nullptr;
        }
        for (const auto& c : o->components()) {
            if (c->IsAlive() && c->enabled() && dynamic_cast<H*>(c.get()) != nullptr) {
                return o;
            }
        }
    }
    return nullptr;
}

} // namespace engine
