#pragma once

// Engine internal: the state behind the static engine facades. Game code uses the facades.

#include "engine/base/async_operation.h"
#include "engine/base/event.h"
#include "engine/base/math.h"
#include "engine/platform/runtime_state.h"
#include "engine/world/component.h"
#include "engine/world/engine_system.h"
#include "engine/world/routine_scheduler.h"
#include "engine/world/scene_set.h"
#include "engine/world/timed_calls.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine {

class Component;
class GameObject;
struct Template;

// The world of one runtime: the frame, the objects and the registry of engine systems; the books of its
// scenes, routines and timed calls have owners of their own. Every object keeps a pointer to its world,
// so two runtimes alive at once keep their objects apart; the static facades act on Current().
class World {
public:
    // `state` must outlive the world (the runtime declares it first).
    explicit World(RuntimeState& state);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current() {
        RuntimeState* state = RuntimeState::Current();
        return state != nullptr ? state->world : nullptr;
    }

    // Frame.
    void Step();
    void Shutdown();
    FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(FrameHookId id);

    // Engine systems. AddSystem constructs T(world, args...) and appends it: its steps run after
    // those of the systems added before it, from the next phase on when added during a step. A
    // second system of the same type is refused (logged) and the first one returned.
    template <class T, class... Args> T& AddSystem(Args&&... args);
    // The system of exactly type T, or null.
    template <class T> T* Get() const;
    // Destroys the system of type T; during a step it stops stepping at once and is freed when the
    // phase ends.
    template <class T> void RemoveSystem();

    // Objects.
    GameObject* CreateObject(std::string name, GameObject* parent);
    bool Attach(GameObject* object, std::unique_ptr<Component> component);
    void Destroy(Object* object);
    void DestroyImmediate(Object* object);
    void SetActive(GameObject* object, bool active);
    void SetEnabled(Component* component, bool enabled);
    void SetParent(GameObject* object, GameObject* parent, bool worldPositionStays);
    void SetSiblingIndex(GameObject* object, std::size_t index);
    std::vector<GameObject*>* SiblingsOf(GameObject* object);
    std::vector<GameObject*> AllObjectsInOrder() const;
    // The lifetime rule of the engine: every engine entry point that calls game code (the frame,
    // activation, enabling, destroying, shutdown, scene changes) holds a dispatch for its whole run.
    // An object destroyed at once inside one gets its callbacks and reads as destroyed at once, but
    // its memory is freed only when the outermost dispatch returns, so no engine caller further up
    // the stack is left holding freed memory; callers still check liveness before each use.
    class Dispatch {
    public:
        explicit Dispatch(World& world) : world_(world) { ++world_.dispatchDepth_; }
        ~Dispatch() {
            if (--world_.dispatchDepth_ == 0) {
                world_.FreeDeferred();
            }
        }
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;

    private:
        World& world_;
    };
    // Update orders changed: the phase lists are sorted again before their next walk.
    void MarkOrderDirty();
    void BeginBuild();
    void EndBuild();
    void DontDestroyOnLoad(GameObject* object);
    void MoveToScene(GameObject* object, std::uint32_t sceneId);

    // Templates.
    GameObject* Instantiate(const Template& tmpl, GameObject* parent, const Vector3* position,
                            const Quaternion* rotation);

    // Scenes and templates, routines and timed calls.
    SceneSet& scenes() { return scenes_; }
    RoutineScheduler& routines() { return routines_; }
    TimedCalls& timedCalls() { return timedCalls_; }

    // Application.
    void SetFocused(bool focused);
    void SetPaused(bool paused);

    // The runtime's state: clocks, input devices, screen, cursor, application flags, frame record,
    // main-thread queue and backend.
    RuntimeState& state() { return state_; }
    // Counts re-parentings: a system that caches what an object's ancestors hold (a collider's
    // body) looks again when it moved on.
    std::uint64_t hierarchyVersion() const { return hierarchyVersion_; }
    // A stamp later than every one handed out before (transform versions).
    std::uint64_t NextTransformStamp() { return ++transformStamp_; }
    // The newest stamp handed out: unchanged since a reader last looked, no transform moved.
    std::uint64_t transformStamp() const { return transformStamp_; }

private:
    struct Hook {
        FrameHookId id;
        FramePhase phase;
        std::function<void()> hook;
        bool removed = false;
    };

    struct SystemEntry {
        std::type_index type;
        std::unique_ptr<EngineSystem> system;
    };

    EngineSystem* FindSystem(std::type_index type) const;
    EngineSystem& RegisterSystem(std::type_index type, std::unique_ptr<EngineSystem> system);
    void UnregisterSystem(std::type_index type);
    void RunSystems(void (EngineSystem::*step)(), const char* what);
    void EnableDelivered(Component* component);
    void DisableDelivered(Component* component);

    void AdvanceSceneOperations();
    void RunHooks(FramePhase phase);
    // One per-frame callback's components, in update order. Each entry caches whether its component
    // takes part (started, enabled, alive, object active), so a walk reads one dense array and
    // touches a component only to call it. Entries are never added or moved during a walk: the
    // components attached meanwhile join the list before the next one, those freed leave a hole.
    struct PhaseEntry {
        Component* component; // null: a hole
        bool runs;
    };
    struct PhaseList {
        std::vector<PhaseEntry> items;
        std::vector<Component*> joining;
        std::size_t holes = 0;
        bool unsorted = false;
    };
    static constexpr std::uint32_t kJoiningSlot = 0xffffffffu;
    static bool RunsBefore(const Component* a, const Component* b);
    static bool TakesPart(const Component* c) { return c->started_ && c->isActiveAndEnabled(); }
    void AddToPhases(Component* component);
    // Appends outside a walk; the list is marked for sorting when the component runs before the last.
    static void AppendToPhase(PhaseList& list, std::size_t phase, Component* component);
    void RemoveFromPhases(Component* component);
    // Copies the component's state into its entries; called after every change of a flag TakesPart reads.
    void RefreshTakesPart(Component* component);
    void PreparePhase(ComponentPhase phase);
    template <class F> void WalkPhase(ComponentPhase phase, F&& call);
    void RunPendingStarts();
    // Every component in update order, built afresh (focus, pause and quit only).
    std::vector<Handle<Component>> AllComponentsInOrder(bool awokenOnly) const;
    void FlushDestroys();
    void RefreshActiveInHierarchy(GameObject* object);
    // Copies the object's state into its components' cached flag (read by every per-frame check).
    void RefreshComponentsActive(GameObject* object);

public:
    // Fails loudly (logged, then abort) when called off the thread that made the world; checked in
    // builds with GAME_MAIN_THREAD_CHECKS (every build type but Release).
    void CheckMainThread(const char* what) const {
#ifdef GAME_MAIN_THREAD_CHECKS
        if (std::this_thread::get_id() != mainThread_) {
            FailOffMainThread(what);
        }
#else
        (void)what;
#endif
    }

private:
    [[noreturn]] static void FailOffMainThread(const char* what);

    void Activate(GameObject* root);
    void Deactivate(GameObject* root);
    void DeliverAwakeEnable(GameObject* object);
    void DeliverAwakeEnable(Component* component);
    void MarkDead(GameObject* object);
    void MarkDead(Component* component);
    void FinalizeObject(GameObject* object);
    void FinalizeComponent(Component* component);
    void DeliverDisable(Component* component);
    void DeliverDestroy(Component* component);
    void FreeDeferred();
    void FreeObject(GameObject* object, bool detach);
    // Destroys a subtree with no game callbacks, only the engine hooks (systems let go of its
    // components), and frees it when the outermost dispatch ends: the way out when callbacks would
    // never stop, and for what the world still holds when it goes.
    void FreeWithEngineHooks(GameObject* root);
    void CompactObjects();
    // Appends the pre-order subtree of `root` to subtrees_ and returns where it begins.
    std::size_t PushSubtree(GameObject* root);
    void DetachFromParent(GameObject* object);
    void SetSceneRecursive(GameObject* object, std::uint32_t sceneId);
    std::uint32_t TargetSceneForNew(GameObject* parent);
    void ExecuteLoad(SceneSet::Operation& op);
    void ExecuteUnload(SceneSet::Operation& op);
    void DestroySceneObjects(SceneData& scene);
    void RemoveScene(std::uint32_t id);

    RuntimeState& state_;
    // Destroyed after the object store below (members go in reverse order).
    std::vector<SystemEntry> systems_;
    int systemStepDepth_ = 0;
    bool systemsRemoved_ = false;

    std::thread::id mainThread_;
    // Every object in creation order; a freed one leaves a null slot until the next compaction.
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::size_t objectHoles_ = 0;
    // Subtrees being walked by the destroy steps, one range per call on the stack (read by index:
    // a callback may push a range of its own).
    std::vector<GameObject*> subtrees_;
    std::array<PhaseList, kPhaseCount> phases_;
    int phaseWalks_ = 0; // phase walks on the stack: lists are sorted and compacted only outside them
    std::vector<Handle<Component>> pendingStarts_; // awoken, not yet started
    std::uint64_t componentSequence_ = 0;
    std::uint64_t transformStamp_ = 0;
    std::uint64_t hierarchyVersion_ = 0;
    // Destroyed, finalized at the end of the frame; the token tells whether it was freed meanwhile.
    struct PendingDestroy {
        Object* object;
        std::shared_ptr<LifeToken> life;
    };
    std::vector<PendingDestroy> pendingDestroys_;
    // Dispatches on the stack (see Dispatch): nothing is freed while one runs.
    int dispatchDepth_ = 0;
    std::vector<GameObject*> deferredObjectFrees_;
    std::vector<Component*> deferredComponentFrees_;

    int buildDepth_ = 0;
    std::vector<Handle<GameObject>> building_;
    std::vector<std::uint32_t> buildTargets_;

    SceneSet scenes_;
    RoutineScheduler routines_;
    TimedCalls timedCalls_;

    std::vector<Hook> hooks_;
    FrameHookId lastHookId_ = 0;
};

// The system of type T in the current world, or null. The systems' static Current() entry points, which
// game code calls, are defined through it.
template <class T> T* CurrentSystem() {
    World* w = World::Current();
    return w != nullptr ? w->Get<T>() : nullptr;
}

template <class T, class... Args> T& World::AddSystem(Args&&... args) {
    static_assert(std::is_base_of_v<EngineSystem, T>, "AddSystem needs an EngineSystem type");
    if (FindSystem(typeid(T)) != nullptr) {
        return static_cast<T&>(RegisterSystem(typeid(T), nullptr)); // refused: the first one
    }
    return static_cast<T&>(
        RegisterSystem(typeid(T), std::make_unique<T>(*this, std::forward<Args>(args)...)));
}

template <class T> T* World::Get() const {
    return static_cast<T*>(FindSystem(typeid(T)));
}

template <class T> void World::RemoveSystem() {
    UnregisterSystem(typeid(T));
}

} // namespace engine
