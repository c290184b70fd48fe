#pragma once

#include "engine/base/handle.h"
#include "engine/world/routine.h"

#include <coroutine>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace engine {

class Component;
class World;

// Book-keeping of one started routine.
struct RoutineEntry {
    std::uint64_t id = 0;
    World* world = nullptr; // whose frames resume it
    Handle<Component> owner;
    const Component* ownerRaw = nullptr; // identity only, never dereferenced
    std::coroutine_handle<Routine::promise_type> frame;
    RoutineWait wait;
    int waitFrame = 0;           // frame in which the current wait began
    std::uint64_t waitStamp = 0; // order of suspensions, to tell waits begun during a phase
    std::uint64_t parentId = 0;  // the routine that awaits this one nested
    bool running = false;        // on the call stack: its frame must not be destroyed now
    bool stopped = false;
    bool finished = false;
};

// Runs the routines of one runtime (engine internal). Frames are destroyed only when not running.
class RoutineScheduler {
public:
    explicit RoutineScheduler(World* world = nullptr) : world_(world) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Component* owner, Routine routine);
    // Starts `routine` nested under `parent`, which waits for it.
    void StartNested(RoutineEntry& parent, Routine routine);
    void Stop(std::uint64_t id);
    void StopOwnedBy(const Component* owner);
    void StopIfOwnedBy(std::uint64_t id, const Component* owner);
    void StopAll();
    bool IsRunning(std::uint64_t id) const;
    std::size_t Count() const;

    // Resumes the routines whose waits are over: NextFrame, time, predicate, operation and routine
    // waits in the main phase; EndOfFrame waits in the end phase.
    void RunMainPhase(int frame, double scaledTime, double realTime);
    void RunEndOfFramePhase();

    bool Suspend(RoutineEntry& entry, RoutineWait wait, int frame, double scaledTime, double realTime);

private:
    RoutineEntry* Find(std::uint64_t id) const;
    // Takes the frame out of `routine` and registers it under a fresh id, not yet resumed.
    RoutineEntry& Add(Handle<Component> owner, const Component* ownerRaw, std::uint64_t parentId,
                      Routine routine);
    void Resume(RoutineEntry& entry);
    void Finish(RoutineEntry& entry);
    void DestroyFrame(RoutineEntry& entry);
    void Sweep();
    bool Ready(RoutineEntry& entry, int frame, double scaledTime, double realTime);

    World* world_;
    std::map<std::uint64_t, std::unique_ptr<RoutineEntry>> entries_;
    std::uint64_t lastId_ = 0;
    std::uint64_t stamp_ = 0;
    int depth_ = 0;
};

} // namespace engine
