/*
 * Runs coroutines as routines driven by the phases of a frame. Start wraps a coroutine in an entry
 * and resumes it at once; a wait it then awaits is recorded on the entry, and a later phase
 * resumes the entry when that wait is met. A nested routine gets an entry of its own, and its end
 * resumes the parent. A stop that hits a running coroutine only marks it: the frame is destroyed
 * after control has left it, and Sweep erases entries only when depth_ is zero.
 */
#include "engine/world/routine.h"

#include "engine/base/exception_barrier.h"
#include "engine/base/log.h"
#include "engine/world/component.h"
#include "engine/world/routine_scheduler.h"
#include "engine/world/world.h"

namespace engine {

// ---- Routine ----

void Routine::promise_type::unhandled_exception() {
    // The exception goes no further: the coroutine counts as done, and a parent awaiting it
    // carries on as after a normal end.
    LogEscapedException("routine", std::current_exception());
}

Routine& Routine::operator=(Routine&& other) noexcept {
    // Without this check a self-move would destroy the frame and then keep a handle to it.
    if (this != &other) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    // A routine never started owns its frame.
    if (handle_) {
        handle_.destroy();
    }
}

RoutineHandle::RoutineHandle(std::uint64_t id, Component* owner) : id_(id), owner_(owner) {}

bool RoutineHandle::IsRunning() const {
    const Component* owner = owner_.Get();
    World* w = owner != nullptr ? owner->world() : nullptr;
    return id_ != 0 && w != nullptr && w->routines().IsRunning(id_);
}

// ---- awaitables ----

namespace {
RoutineWait MakeWait(RoutineWait::Kind kind, double value = 0.0) {
    RoutineWait w;
    w.kind = kind;
    // For Seconds and Realtime this is still a duration; Suspend turns it into a deadline.
    w.until = value;
    return w;
}
} // namespace

WaitAwaiter NextFrame() {
    return {MakeWait(RoutineWait::Kind::NextFrame)};
}
WaitAwaiter EndOfFrame() {
    return {MakeWait(RoutineWait::Kind::EndOfFrame)};
}
WaitAwaiter WaitSeconds(float seconds) {
    return {MakeWait(RoutineWait::Kind::Seconds, seconds)};
}
WaitAwaiter WaitRealtime(float seconds) {
    return {MakeWait(RoutineWait::Kind::Realtime, seconds)};
}
WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    RoutineWait w = MakeWait(RoutineWait::Kind::Until);
    w.predicate = std::move(predicate);
    return {std::move(w)};
}
WaitAwaiter WaitWhile(std::function<bool()> predicate) {
    RoutineWait w = MakeWait(RoutineWait::Kind::While);
    w.predicate = std::move(predicate);
    return {std::move(w)};
}

namespace detail {
// The result is that of await_suspend: true leaves the coroutine suspended, false lets it continue
// at once.
bool SuspendRoutine(std::coroutine_handle<Routine::promise_type> h, RoutineWait wait) {
    RoutineEntry* entry = h.promise().entry;
    World* world = entry != nullptr ? entry->world : nullptr;
    if (entry == nullptr || world == nullptr) {
        // Not driven by a scheduler (cannot normally happen): do not hang, just go on.
        return false;
    }
    const TimeState& t = world->state().frameClock.time();
    // The last argument is real time counted from startClock. RunMainPhase must be given realTime
    // on the same base, because Ready compares the two.
    return world->routines().Suspend(*entry, std::move(wait), t.frameCount, t.time,
                                     world->state().frameClock.clock().Now() - t.startClock);
}
} // namespace detail

bool OperationAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Operation;
    w.operation = operation;
    return detail::SuspendRoutine(h, std::move(w));
}

bool RoutineHandleAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Routine;
    // Waits by id only. Stopping this routine does not stop the awaited one, and an id that is no
    // longer found counts as ended.
    w.routineId = routine.id();
    return detail::SuspendRoutine(h, std::move(w));
}

bool Routine::NestedAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    RoutineEntry* entry = h.promise().entry;
    World* world = entry != nullptr ? entry->world : nullptr;
    if (entry == nullptr || world == nullptr) {
        return false;
    }
    // Runs the child up to its first wait before returning. Meanwhile the child may have ended, or
    // may have stopped this routine, hence the checks that follow.
    world->routines().StartNested(*entry, std::move(routine));
    if (entry->stopped) {
        return true; // the scheduler frees this frame once the stack unwinds to it
    }
    // A child that already ended clears the wait: carry on without suspending.
    return entry->wait.kind == RoutineWait::Kind::Nested;
}

// ---- scheduler ----

RoutineScheduler::~RoutineScheduler() {
    for (auto& [id, entry] : entries_) {
        // Destroying a coroutine that is not suspended is undefined behaviour, so a running frame
        // is passed over.
        if (entry->frame && !entry->running) {
            entry->frame.destroy();
            entry->frame = {};
        }
    }
}

RoutineEntry* RoutineScheduler::Find(std::uint64_t id) const {
    auto it = entries_.find(id);
    return it != entries_.end() ? it->second.get() : nullptr;
}

RoutineEntry& RoutineScheduler::Add(Handle<Component> owner, const Component* ownerRaw,
                                    std::uint64_t parentId, Routine routine) {
    // Held on the heap so that its address stays the same when the map changes; the promise and
    // the callers up the stack point to it.
    auto entry = std::make_unique<RoutineEntry>();
    entry->id = ++lastId_;
    entry->world = world_;
    entry->owner = std::move(owner);
    entry->ownerRaw = ownerRaw;
    entry->parentId = parentId;
    entry->frame = routine.Release();
    // Must be set before the first resume: SuspendRoutine finds the entry through it and would
    // otherwise not suspend at all.
    entry->frame.promise().entry = entry.get();
    RoutineEntry& e = *entry;
    entries_.emplace(e.id, std::move(entry));
    return e;
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    if (!routine.valid() || !IsAlive(owner)) {
        return {};
    }
    RoutineEntry& e = Add(Handle<Component>(owner), owner, 0, std::move(routine));
    // Built before Resume and Sweep, because a routine that ends in its first run may be erased by
    // that Sweep. The caller then gets a handle that is already not running.
    RoutineHandle handle(e.id, owner);
    Resume(e);
    Sweep();
    return handle;
}

void RoutineScheduler::StartNested(RoutineEntry& parent, Routine routine) {
    if (!routine.valid() || parent.stopped) {
        return;
    }
    // The child takes over the parent's owner, so StopOwnedBy finds it as well.
    RoutineEntry& e = Add(parent.owner, parent.ownerRaw, parent.id, std::move(routine));
    // The wait must be in place before the child runs: if the child ends at once, Finish looks for
    // exactly this kind and id on the parent.
    parent.wait = {};
    parent.wait.kind = RoutineWait::Kind::Nested;
    parent.wait.routineId = e.id;
    Resume(e);
}

void RoutineScheduler::Resume(RoutineEntry& entry) {
    if (!entry.frame || entry.stopped || entry.finished) {
        return;
    }
    // While this is set, DestroyFrame leaves the frame alone, so a routine can stop itself or its
    // owner's routines from within.
    entry.running = true;
    entry.wait = {};
    ++depth_;
    entry.frame.resume(); // exceptions end in unhandled_exception, which logs
    --depth_;
    entry.running = false;
    if (entry.frame.done()) {
        Finish(entry);
    } else if (entry.stopped) {
        // Stop came while the frame was running and could only set the flag; now that it is
        // suspended it can be destroyed.
        DestroyFrame(entry);
    }
}

void RoutineScheduler::Finish(RoutineEntry& entry) {
    entry.finished = true;
    DestroyFrame(entry);
    RoutineEntry* parent = entry.parentId != 0 ? Find(entry.parentId) : nullptr;
    // Only a parent still waiting for this very child is woken.
    if (parent == nullptr || parent->stopped || parent->finished ||
        parent->wait.kind != RoutineWait::Kind::Nested || parent->wait.routineId != entry.id) {
        return;
    }
    // The child ended inside StartNested, before the parent suspended. Resuming the parent here
    // would re-enter a running coroutine; with the wait cleared, NestedAwaiter returns false
    // instead.
    if (parent->running) {
        parent->wait = {}; // still inside its await: it continues without suspending
    } else {
        // The parent goes on immediately, without waiting for the next phase.
        Resume(*parent);
    }
}

void RoutineScheduler::DestroyFrame(RoutineEntry& entry) {
    if (entry.frame && !entry.running) {
        entry.frame.destroy();
        entry.frame = {};
    }
}

void RoutineScheduler::Stop(std::uint64_t id) {
    RoutineEntry* entry = Find(id);
    if (entry == nullptr || entry->stopped || entry->finished) {
        return;
    }
    // Set before anything is destroyed, so that a Stop of the same id from a destructor in the
    // frame returns early. The nested child is stopped first, as it may use things that live in
    // the parent's frame.
    entry->stopped = true;
    if (entry->wait.kind == RoutineWait::Kind::Nested) {
        Stop(entry->wait.routineId);
    }
    DestroyFrame(*entry);
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
    // Collected first, since destroying a frame runs destructors that may start or stop routines
    // and so change the map.
    std::vector<std::uint64_t> ids;
    for (auto& [id, entry] : entries_) {
        // Compares plain addresses, which still works when the owner's handle no longer resolves.
        if (entry->ownerRaw == owner) {
            ids.push_back(id);
        }
    }
    for (std::uint64_t id : ids) {
        Stop(id);
    }
    Sweep();
}

void RoutineScheduler::StopIfOwnedBy(std::uint64_t id, const Component* owner) {
    RoutineEntry* entry = Find(id);
    if (entry != nullptr && entry->ownerRaw == owner) {
        Stop(id);
        Sweep();
    }
}

void RoutineScheduler::StopAll() {
    std::vector<std::uint64_t> ids;
    for (auto& [id, entry] : entries_) {
        ids.push_back(id);
    }
    for (std::uint64_t id : ids) {
        Stop(id);
    }
    Sweep();
}

bool RoutineScheduler::IsRunning(std::uint64_t id) const {
    RoutineEntry* entry = Find(id);
    // A routine whose owner is gone counts as ended even before a phase stops it; Count looks at
    // the flags alone and still includes it.
    return entry != nullptr && !entry->stopped && !entry->finished && entry->owner.Get() != nullptr;
}

std::size_t RoutineScheduler::Count() const {
    std::size_t n = 0;
    for (const auto& [id, entry] : entries_) {
        n += (!entry->stopped && !entry->finished) ? 1 : 0;
    }
    return n;
}

bool RoutineScheduler::Suspend(RoutineEntry& entry, RoutineWait wait, int frame, double scaledTime,
                               double realTime) {
    if (entry.stopped) {
        // Suspends without recording a wait; Resume then sees the flag and destroys the frame.
        return true;
    }
    if (wait.kind == RoutineWait::Kind::Seconds) {
        // From duration to deadline: a wait of 2 seconds begun at scaled time 10.5 becomes 12.5.
        wait.until += scaledTime;
    } else if (wait.kind == RoutineWait::Kind::Realtime) {
        wait.until += realTime;
    }
    entry.wait = std::move(wait);
    entry.waitFrame = frame;
    entry.waitStamp = ++stamp_;
    return true;
}

bool RoutineScheduler::Ready(RoutineEntry& entry, int frame, double scaledTime, double realTime) {
    using Kind = RoutineWait::Kind;
    const RoutineWait& w = entry.wait;
    // Keeps timed and predicate waits from ending in the frame they began: a wait of 0 seconds
    // begun in frame 7 is ready in frame 8 at the earliest. Operation and Routine waits do not
    // need a later frame.
    const bool laterFrame = entry.waitFrame < frame;
    switch (w.kind) {
    case Kind::NextFrame:
        return laterFrame;
    case Kind::Seconds:
        return laterFrame && scaledTime >= w.until;
    case Kind::Realtime:
        return laterFrame && realTime >= w.until;
    case Kind::Until:
    case Kind::While: {
        if (!laterFrame) {
            return false;
        }
        bool value = false;
        // A missing or failing predicate stops the routine, so it is not tried again every frame.
        if (!w.predicate || !RunGuarded("routine wait predicate", [&] { value = w.predicate(); })) {
            Stop(entry.id);
            return false;
        }
        return w.kind == Kind::Until ? value : !value;
    }
    case Kind::Operation:
        return w.operation.isDone();
    case Kind::Routine:
        return !IsRunning(w.routineId);
    // These are not resumed from here: EndOfFrame has its own phase, and Nested is ended by the
    // child's Finish.
    case Kind::None:
    case Kind::EndOfFrame:
    case Kind::Nested:
        return false;
    }
    return false;
}

void RoutineScheduler::RunMainPhase(int frame, double scaledTime, double realTime) {
    // Works on a snapshot of ids, so routines started during the phase do not take part in it.
    std::vector<std::uint64_t> ids;
    ids.reserve(entries_.size());
    for (auto& [id, entry] : entries_) {
        ids.push_back(id);
    }
    ++depth_; // keeps entries in place while predicates or resumed routines stop others
    for (std::uint64_t id : ids) {
        RoutineEntry* entry = Find(id);
        if (entry == nullptr || entry->stopped || entry->finished || entry->running) {
            continue;
        }
        if (entry->owner.Get() == nullptr) {
            Stop(id);
            continue;
        }
        // The predicate run by Ready may have stopped this very routine, hence the second look at
        // the flag.
        if (Ready(*entry, frame, scaledTime, realTime) && !entry->stopped) {
            Resume(*entry);
        }
    }
    --depth_;
    Sweep();
}

void RoutineScheduler::RunEndOfFramePhase() {
    // Separates older waits from those begun during this phase. If the phase takes stamp 41, a
    // routine that awaits the end of frame again gets at least 42, fails the check below and is
    // left for the next frame.
    const std::uint64_t phaseStamp = ++stamp_;
    std::vector<std::uint64_t> ids;
    for (auto& [id, entry] : entries_) {
        if (entry->wait.kind == RoutineWait::Kind::EndOfFrame) {
            ids.push_back(id);
        }
    }
    ++depth_;
    for (std::uint64_t id : ids) {
        RoutineEntry* entry = Find(id);
        if (entry == nullptr || entry->stopped || entry->finished || entry->running ||
            entry->wait.kind != RoutineWait::Kind::EndOfFrame || entry->waitStamp > phaseStamp) {
            continue;
        }
        if (entry->owner.Get() == nullptr) {
            Stop(id);
            continue;
        }
        Resume(*entry);
    }
    // Must come before Sweep, which does nothing while the depth is above zero.
    --depth_;
    Sweep();
}

void RoutineScheduler::Sweep() {
    // Some Resume or phase further up the stack may still hold a reference to an entry; the
    // outermost call does the erasing.
    if (depth_ != 0) {
        return;
    }
    std::erase_if(entries_, [](const auto& kv) {
        const RoutineEntry& e = *kv.second;
        return (e.stopped || e.finished) && !e.frame && !e.running;
    });
}

} // namespace engine
