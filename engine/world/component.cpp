#include "engine/world/component.h"

#include "engine/base/log.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>

namespace engine {

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const {
    return gameObject_ != nullptr ? gameObject_->transform() : nullptr;
}

World* Component::world() const {
    return gameObject_ != nullptr ? gameObject_->world() : nullptr;
}

void Component::SetEnabled(bool enabled) {
    World* w = world();
    if (w != nullptr && gameObject_ != nullptr) {
        w->SetEnabled(this, enabled);
    } else {
        enabled_ = enabled;
    }
}

void Component::SetUpdateOrder(int order) {
    if (updateOrder_ == order) {
        return;
    }
    updateOrder_ = order;
    if (World* w = world(); w != nullptr && gameObject_ != nullptr) {
        w->MarkOrderDirty();
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    World* w = world();
    if (w == nullptr || !IsAlive() || gameObject_ == nullptr) {
        Log::Error("Couldn't start a routine on a destroyed component");
        return {};
    }
    if (!gameObject_->activeInHierarchy()) {
        Log::Error("Couldn't start a routine on inactive object " + gameObject_->name());
        return {};
    }
    w->CheckMainThread("StartRoutine");
    hadRoutines_ = true;
    return w->routines().Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& routine) {
    World* w = world();
    if (w == nullptr || routine.id() == 0) {
        return;
    }
    // Only this component's own routines.
    if (w->routines().IsRunning(routine.id())) {
        w->routines().StopIfOwnedBy(routine.id(), this);
    }
}

void Component::StopAllRoutines() {
    if (World* w = world()) {
        w->routines().StopOwnedBy(this);
    }
}

InvokeId Component::ScheduleCall(World& w, std::function<void()> action, double delay, double period) {
    w.CheckMainThread("Invoke");
    const InvokeId id = w.timedCalls().Add(this, std::move(action),
                                           w.state().frameClock.time().time + std::max(0.0, delay), period);
    if (id != 0) {
        hadInvokes_ = true;
    }
    return id;
}

InvokeId Component::Invoke(std::function<void()> action, float delay) {
    World* w = world();
    return w != nullptr ? ScheduleCall(*w, std::move(action), delay, 0.0) : 0;
}

InvokeId Component::InvokeRepeating(std::function<void()> action, float delay, float period) {
    World* w = world();
    if (w == nullptr) {
        return 0;
    }
    if (!(period > 0.0f)) {
        Log::Error("A repeating call needs a period above 0");
        return 0;
    }
    return ScheduleCall(*w, std::move(action), delay, period);
}

void Component::CancelInvoke(InvokeId id) {
    if (World* w = world()) {
        w->timedCalls().Cancel(this, id);
    }
}

void Component::CancelInvokes() {
    if (World* w = world()) {
        w->timedCalls().CancelAllOf(this);
    }
}

bool Component::IsInvoking() const {
    World* w = world();
    return w != nullptr && w->timedCalls().HasAny(this);
}

} // namespace engine
