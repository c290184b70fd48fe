#pragma once

#include "engine/base/handle.h"
#include "engine/base/object.h"
#include "engine/world/routine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace engine {

class GameObject;
class Transform;
class Collider; // the physics layer's collider component
class World;

// Identifies one timed call started with Invoke or InvokeRepeating; 0 is none.
using InvokeId = std::uint64_t;

// The three trigger callbacks, as bits of what a component type overrides.
enum class TriggerCallback : std::uint8_t { Enter = 0, Stay = 1, Exit = 2 };

// Behaviour attached to a GameObject. The engine calls the virtual callbacks below:
// - Awake once, on the object's first activation (after the whole scene or template is built);
// - OnEnable on every activation while enabled, OnDisable on every deactivation and before OnDestroy;
// - Start once, before the first Update (or FixedUpdate);
// - Update / FixedUpdate / LateUpdate and the trigger callbacks only while the object is active in
//   the hierarchy and the component is enabled; none at all once Destroy was called;
// - application focus / pause / quit.
// Components run in ascending updateOrder, then creation order. Every callback runs inside the
// engine's exception barrier: a throw is logged and the frame goes on.
class Component : public Object {
public:
    Component();
    ~Component() override;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerStay(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    // The world of its object; null before the component is attached.
    World* world() const;

    bool enabled() const { return enabled_; }
    // Disabling calls OnDisable (when the object is active); enabling calls OnEnable.
    void SetEnabled(bool enabled);
    // Enabled, alive, and its object active in the hierarchy: the component takes part in the frame.
    bool isActiveAndEnabled() const { return enabled_ && objectActive_ && IsAlive(); }

    // Whether the concrete type (or a base between it and Component) overrides that trigger callback:
    // the physics calls none of the others, which do nothing.
    bool HandlesTrigger(TriggerCallback callback) const {
        return (triggerCallbacks_ & (1u << static_cast<unsigned>(callback))) != 0;
    }

    // Lower runs first in every per-frame phase. May be changed at any time.
    int updateOrder() const { return updateOrder_; }
    void SetUpdateOrder(int order);

    // Shortcuts to the object's component look-ups.
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;

    // Starts a routine owned by this component; it runs at once up to its first co_await. A routine
    // cannot start while the object is inactive (logged, empty handle returned).
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& routine);
    void StopAllRoutines();

    // Calls `action` after `delay` seconds of scaled time. Timed calls keep running while the object is
    // inactive or the component disabled and end when it is destroyed.
    InvokeId Invoke(std::function<void()> action, float delay);
    // First call after `delay`, then every `period` seconds (period must be > 0).
    InvokeId InvokeRepeating(std::function<void()> action, float delay, float period);
    void CancelInvoke(InvokeId id);
    void CancelInvokes();
    bool IsInvoking() const;

private:
    friend class World;
    friend class GameObject;
    World* OwnerWorld() const override { return world(); }
    // Enters the world's timed calls, checking the main thread first as every world entry does.
    InvokeId ScheduleCall(World& w, std::function<void()> action, double delay, double period);
    GameObject* gameObject_ = nullptr;
    std::uint64_t sequence_ = 0;
    // Which per-frame callbacks the concrete type overrides (ComponentPhase bits), and where the
    // component sits in the world's list of each.
    std::uint8_t phases_ = 0;
    std::uint8_t triggerCallbacks_ = 0; // TriggerCallback bits of the overridden ones
    std::array<std::uint32_t, 3> phaseSlots_{};
    bool hadRoutines_ = false; // a routine was ever started: destroy must look for them
    bool hadInvokes_ = false;
    int updateOrder_ = 0;
    bool enabled_ = true;
    bool objectActive_ = false; // its object is active in the hierarchy and not being built
    // Life-cycle bookkeeping kept by the World.
    bool awoken_ = false;
    bool enableDelivered_ = false; // OnEnable delivered and OnDisable not yet
    bool started_ = false;
    // Awoken but inactive or disabled when its start came: out of the list of starts until enabled.
    bool startWaiting_ = false;
    bool destroyDelivered_ = false;

    // Hooks for engine-level bases (Singleton, the components of an engine system) that must run
    // around the user's callbacks without relying on overrides calling the base: before Awake, right
    // before OnEnable, right after OnDisable (also when an enabled component is destroyed), and after
    // OnDestroy.
    virtual void EngineBeforeAwake() {}
    virtual void EngineOnEnable() {}
    virtual void EngineOnDisable() {}
    virtual void EngineAfterDestroy() {}
};

// The per-frame callbacks the world walks in lists of their own, so that a component that does not
// override one costs nothing in that phase.
enum ComponentPhase : std::uint8_t {
    kPhaseUpdate = 0,
    kPhaseFixedUpdate = 1,
    kPhaseLateUpdate = 2,
    kPhaseCount = 3,
};

namespace detail {
// Whether T (or a base between it and Component) declares the callback; when the override is not
// accessible from here, it is assumed to exist.
template <class T, class = void> struct OverridesUpdate : std::true_type {};
template <class T>
struct OverridesUpdate<T, std::enable_if_t<std::is_same_v<decltype(&T::Update), void (Component::*)()>>>
    : std::false_type {};
template <class T, class = void> struct OverridesFixedUpdate : std::true_type {};
template <class T>
struct OverridesFixedUpdate<
    T, std::enable_if_t<std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>>> : std::false_type {
};
template <class T, class = void> struct OverridesLateUpdate : std::true_type {};
template <class T>
struct OverridesLateUpdate<T,
                           std::enable_if_t<std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>>>
    : std::false_type {};

template <class T, class = void> struct OverridesTriggerEnter : std::true_type {};
template <class T>
struct OverridesTriggerEnter<
    T, std::enable_if_t<std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider*)>>>
    : std::false_type {};
template <class T, class = void> struct OverridesTriggerStay : std::true_type {};
template <class T>
struct OverridesTriggerStay<
    T, std::enable_if_t<std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider*)>>>
    : std::false_type {};
template <class T, class = void> struct OverridesTriggerExit : std::true_type {};
template <class T>
struct OverridesTriggerExit<
    T, std::enable_if_t<std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider*)>>>
    : std::false_type {};

template <class T> constexpr std::uint8_t TriggerCallbacksOf() {
    constexpr auto bit = [](TriggerCallback c) { return 1u << static_cast<unsigned>(c); };
    return static_cast<std::uint8_t>((OverridesTriggerEnter<T>::value ? bit(TriggerCallback::Enter) : 0u) |
                                     (OverridesTriggerStay<T>::value ? bit(TriggerCallback::Stay) : 0u) |
                                     (OverridesTriggerExit<T>::value ? bit(TriggerCallback::Exit) : 0u));
}

template <class T> constexpr std::uint8_t PhasesOf() {
    return static_cast<std::uint8_t>((OverridesUpdate<T>::value ? 1u << kPhaseUpdate : 0u) |
                                     (OverridesFixedUpdate<T>::value ? 1u << kPhaseFixedUpdate : 0u) |
                                     (OverridesLateUpdate<T>::value ? 1u << kPhaseLateUpdate : 0u));
}
} // namespace detail

} // namespace engine
