#pragma once

#include "engine/base/handle.h"
#include "engine/world/component.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

// The timed calls of one world (Component::Invoke and InvokeRepeating). A call keeps running while its
// component is inactive and ends with the component. The world runs them once a frame, after Update.
class TimedCalls {
public:
    // Schedules `action` for `owner` at scaled time `due`, then every `period` seconds when above 0.
    // Returns 0, scheduling nothing, for a dead owner or an empty action.
    InvokeId Add(Component* owner, std::function<void()> action, double due, double period);
    void Cancel(const Component* owner, InvokeId id);
    // Cancels every call of `owner`, and those whose owner is gone.
    void CancelAllOf(const Component* owner);
    bool HasAny(const Component* owner) const;
    // Runs the calls due by scaled time `now`; calls added meanwhile wait for a later pass.
    void Run(double now);
    void Clear() { calls_.clear(); }

private:
    struct Call {
        InvokeId id;
        Handle<Component> owner;
        std::function<void()> action;
        double due;
        double period;
        std::uint64_t stamp;
        bool cancelled = false;
    };

    std::vector<Call> calls_;
    InvokeId lastId_ = 0;
    std::uint64_t stamp_ = 0;
};

} // namespace engine
