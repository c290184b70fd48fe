/*
 * Holds delayed and repeating actions in one list and runs the due ones when Run is called.
 * Cancelling only sets a flag; flagged entries are erased at the end of Run, so indices hold
 * during its loop while actions add or cancel calls.
 */
#include "engine/world/timed_calls.h"

#include "engine/base/exception_barrier.h"

#include <algorithm>
#include <utility>

namespace engine {

InvokeId TimedCalls::Add(Component* owner, std::function<void()> action, double due, double period) {
    if (!IsAlive(owner) || !action) {
        return 0;
    }
    calls_.push_back({++lastId_, Handle<Component>(owner), std::move(action), due, period, ++stamp_});
    return lastId_;
}

void TimedCalls::Cancel(const Component* owner, InvokeId id) {
    for (auto& call : calls_) {
        if (call.id == id && call.owner.Get() == owner) {
            call.cancelled = true;
        }
    }
}

void TimedCalls::CancelAllOf(const Component* owner) {
    for (auto& call : calls_) {
        if (call.owner.Get() == owner || call.owner.Get() == nullptr) {
            call.cancelled = true;
        }
    }
}

bool TimedCalls::HasAny(const Component* owner) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&](const Call& call) { return !call.cancelled && call.owner.Get() == owner; });
}

void TimedCalls::Run(double now) {
    // Calls added by an action get a larger stamp and are skipped: if this pass takes 6, they get
    // 7 or more.
    const std::uint64_t phaseStamp = ++stamp_;
    // Index loop: actions may add new timed calls (they wait for a later pass).
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].cancelled || calls_[i].stamp > phaseStamp || calls_[i].due > now) {
            continue;
        }
        if (calls_[i].owner.Get() == nullptr) {
            calls_[i].cancelled = true;
            continue;
        }
        // Copied because the action may add calls, and a growing vector would move the stored one
        // while it runs.
        auto action = calls_[i].action;
        if (calls_[i].period > 0.0) {
            // Counts from the old due time, so lateness does not add up. A late call runs once per
            // pass: due 1.0, period 0.5, now 2.2 leaves it due at 1.5.
            calls_[i].due += calls_[i].period;
        } else {
            calls_[i].cancelled = true;
        }
        RunGuarded("timed call", action);
    }
    std::erase_if(calls_, [](const Call& call) { return call.cancelled || call.owner.Get() == nullptr; });
}

} // namespace engine
