#pragma once

#include "engine/base/async_operation.h"
#include "engine/base/handle.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Component;
class RoutineScheduler;
struct RoutineEntry;

// A routine: a C++20 coroutine returning Routine, started on a component with StartRoutine. It may
// `co_await` NextFrame(), EndOfFrame(), WaitSeconds(s), WaitRealtime(s), WaitUntil(pred),
// WaitWhile(pred), an AsyncOperation, a RoutineHandle (another running routine) or a Routine (run
// nested; the caller resumes when it ends). A routine ends when it returns, when it is stopped, when
// its object is deactivated and when its object or component is destroyed; its frame is then freed
// (never while it runs). An exception thrown inside it is logged and ends that routine only.
//
// Parameters: a routine's parameters taken by value are moved into its frame and live as long as it
// does; parameters taken by reference (and a lambda routine's captures) are not kept, so they must
// outlive the routine. One rule for the compiler we build with (g++ 12): a temporary made with
// braces (`Child(Args{name})`, `Args{...}` of any aggregate) or a lambda that captures by value
// anything with a destructor, written inside a `co_await` expression, is destroyed twice, and the
// routine then reads freed memory. Build such a value first and await the result:
//     Routine child = Child(Args{name});      // or: auto ready = [name] { ... }; WaitUntil(ready)
//     co_await std::move(child);
// Values made with parentheses (`Child(std::string(n, 'x'))`) and lambdas capturing only by
// reference or trivially copied values are unaffected.
class Routine {
public:
    struct promise_type {
        RoutineEntry* entry = nullptr;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    ~Routine();
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a Routine runs it nested on the caller's component.
    struct NestedAwaiter;
    NestedAwaiter operator co_await() &&;

private:
    friend class RoutineScheduler;
    explicit Routine(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> Release() { return std::exchange(handle_, {}); }
    std::coroutine_handle<promise_type> handle_;
};

// Identifies a started routine; reads as not running once it ended or was stopped. It asks the world
// of the component that started it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    RoutineHandle(std::uint64_t id, Component* owner);
    std::uint64_t id() const { return id_; }
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;

private:
    std::uint64_t id_ = 0;
    Handle<Component> owner_;
};

// What a suspended routine waits for. Resumption happens in the frame's routine phase (after Update),
// except EndOfFrame (after LateUpdate) and a finished nested routine (at once). Every wait but an
// already finished operation or nested routine lasts at least until the next frame.
struct RoutineWait {
    enum class Kind {
        None,
        NextFrame,
        EndOfFrame,
        Seconds,
        Realtime,
        Until,
        While,
        Operation,
        Routine,
        Nested
    };
    Kind kind = Kind::None;
    double until = 0.0;
    std::function<bool()> predicate;
    AsyncOperation operation;
    std::uint64_t routineId = 0;
};

namespace detail {
// Records the wait on the suspending routine; false when the routine must not suspend.
bool SuspendRoutine(std::coroutine_handle<Routine::promise_type> h, RoutineWait wait);
} // namespace detail

struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        return detail::SuspendRoutine(h, std::move(wait));
    }
    void await_resume() const noexcept {}
};

// Resume in the next frame, after Update.
WaitAwaiter NextFrame();
// Resume after LateUpdate of this frame (of the next one when already past it).
WaitAwaiter EndOfFrame();
// Resume once `seconds` of scaled time have passed.
WaitAwaiter WaitSeconds(float seconds);
// Resume once `seconds` of real time have passed (ignores the time scale).
WaitAwaiter WaitRealtime(float seconds);
// Resume in the first frame where `predicate` holds (checked once per frame after Update).
WaitAwaiter WaitUntil(std::function<bool()> predicate);
// Resume in the first frame where `predicate` no longer holds.
WaitAwaiter WaitWhile(std::function<bool()> predicate);

struct OperationAwaiter {
    AsyncOperation operation;
    bool await_ready() const noexcept { return operation.isDone(); }
    bool await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};
inline OperationAwaiter operator co_await(const AsyncOperation& operation) {
    return OperationAwaiter{operation};
}

struct RoutineHandleAwaiter {
    RoutineHandle routine;
    bool await_ready() const { return !routine.IsRunning(); }
    bool await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};
inline RoutineHandleAwaiter operator co_await(const RoutineHandle& routine) {
    return RoutineHandleAwaiter{routine};
}

struct Routine::NestedAwaiter {
    Routine routine;
    bool await_ready() const noexcept { return !routine.valid(); }
    bool await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

inline Routine::NestedAwaiter Routine::operator co_await() && {
    return NestedAwaiter{std::move(*this)};
}

} // namespace engine
