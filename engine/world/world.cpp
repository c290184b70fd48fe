/*
 * Runs a tree of game objects and their components frame by frame, delivering their lifecycle
 * callbacks and loading and unloading scenes. A new object gets its components through Attach,
 * which puts them in the phase lists; they are awoken when their object is active and not being
 * built, and started by a later start pass. Step drives a frame in a fixed order and ends by
 * flushing the destroys asked for during it. Destruction has three stages: marking dead at once,
 * then OnDisable and OnDestroy, then freeing when the outermost Dispatch ends. Callbacks may
 * create, destroy, hide or reparent almost anything, which is why lists are copied, walked by
 * index or held as handles, and why flags are set before the callback they guard.
 */
#include "engine/world/world.h"

#include "engine/base/exception_barrier.h"
#include "engine/base/log.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace engine {

namespace {
// Rounds of destroying what destroy callbacks made, at shutdown and unload, before they are cut off.
constexpr int kMaxTeardownRounds = 64;

// Pre-order list of `root` and the descendants reached through active objects; the root is taken
// whatever its own flag (callers decide about it).
void CollectActiveSubtree(GameObject* root, std::vector<Handle<GameObject>>& out) {
    // Handles, not raw pointers: the callbacks run for earlier nodes may destroy later ones before
    // the caller's walk gets to them.
    out.emplace_back(root);
    for (GameObject* child : root->children()) {
        // A child switched off itself ends the descent. With A over B over C and B switched off,
        // showing or hiding A changes nothing for B or C, so neither belongs in the list.
        if (child->IsAlive() && child->activeSelf()) {
            CollectActiveSubtree(child, out);
        }
    }
}

// Takes the whole subtree, inactive and destroyed objects included, with parents before their
// children. FreeObject relies on that order when it walks the list backwards. The pointers hold
// only as long as nothing in the subtree is freed.
void CollectSubtree(GameObject* root, std::vector<GameObject*>& out) {
    out.push_back(root);
    for (GameObject* child : root->children()) {
        CollectSubtree(child, out);
    }
}

// A snapshot, so that callbacks may add or remove components while the caller walks it. A
// component added meanwhile is not in it; Attach delivers its first callbacks by itself.
std::vector<Handle<Component>> ComponentHandles(GameObject* object) {
    std::vector<Handle<Component>> out;
    out.reserve(object->components().size());
    for (const auto& c : object->components()) {
        out.emplace_back(c.get());
    }
    return out;
}
} // namespace

// The two delivery callbacks capture this, so the world has to stay at its address while they are
// set; the destructor clears them before anything else.
World::World(RuntimeState& state) : state_(state), routines_(this) {
    state_.world = this;
    state_.deliverFocus = [this](bool focused) { SetFocused(focused); };
    state_.deliverPause = [this](bool paused) { SetPaused(paused); };
    mainThread_ = std::this_thread::get_id();
}

World::~World() {
    // Shutdown has normally run; whatever is left is freed without callbacks. The systems go after
    // the objects, newest first.
    state_.deliverFocus = nullptr;
    state_.deliverPause = nullptr;
    routines_.StopAll();
    std::vector<GameObject*> roots;
    for (const auto& object : objects_) {
        if (object != nullptr && object->parent() == nullptr) {
            roots.push_back(object.get());
        }
    }
    {
        // No callbacks any more, but every system hears of each component it holds.
        Dispatch dispatch(*this);
        // Closes before the systems are popped below, so with no outer dispatch the components'
        // memory goes while the systems still exist.
        for (GameObject* root : roots) {
            FreeWithEngineHooks(root);
        }
    }
    // A vector leaves open in which order it destroys its elements, so they are popped one by one
    // to fix the order.
    while (!systems_.empty()) {
        systems_.pop_back();
    }
}

// ---------------------------------------------------------------- systems

EngineSystem* World::FindSystem(std::type_index type) const {
    // A system unregistered during a phase still sits in the list with its type set to void, so a
    // lookup by its old type already misses it.
    for (const SystemEntry& e : systems_) {
        if (e.type == type && e.system != nullptr) {
            return e.system.get();
        }
    }
    return nullptr;
}

// For a type that is already present the first system stays, and the one passed in is destroyed on
// return. The reference points at the system itself and not at its list entry, so it survives
// growth of the list and ends when the system is unregistered.
EngineSystem& World::RegisterSystem(std::type_index type, std::unique_ptr<EngineSystem> system) {
    if (EngineSystem* existing = FindSystem(type)) {
        Log::Error(std::string("Engine system ") + type.name() + " is already registered");
        return *existing;
    }
    systems_.push_back({type, std::move(system)});
    return *systems_.back().system;
}

void World::UnregisterSystem(std::type_index type) {
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        if (systems_[i].type != type || systems_[i].system == nullptr) {
            continue;
        }
        if (systemStepDepth_ > 0) {
            // Freed when the phase ends: its own step may still be on the stack.
            systems_[i].type = typeid(void);
            systemsRemoved_ = true;
        } else {
            // Taken out first, so that the system's destructor runs after its entry has left the
            // list and finds the list whole if it looks at it.
            auto doomed = std::move(systems_[i].system);
            systems_.erase(systems_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

// Steps the systems in registration order. The loop goes by index because a step may register a
// system and so move the vector's storage.
void World::RunSystems(void (EngineSystem::*step)(), const char* what) {
    ++systemStepDepth_;
    const std::size_t count = systems_.size(); // systems added now step from the next phase on
    for (std::size_t i = 0; i < count; ++i) {
        // Tested at each turn, since an earlier system's step may have unregistered this one
        // during the same phase.
        if (systems_[i].type == typeid(void)) {
            continue;
        }
        EngineSystem* system = systems_[i].system.get();
        RunGuarded(what, [&] { (system->*step)(); });
    }
    // Phases may nest, and an outer loop still counts on its indices, so the entries are erased
    // only when the last one ends. The removed systems are gathered and destroyed after the loop,
    // when the list is consistent again.
    if (--systemStepDepth_ == 0 && systemsRemoved_) {
        systemsRemoved_ = false;
        std::vector<std::unique_ptr<EngineSystem>> doomed;
        for (auto it = systems_.begin(); it != systems_.end();) {
            if (it->type == typeid(void)) {
                doomed.push_back(std::move(it->system));
                it = systems_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// ---------------------------------------------------------------- frame

namespace {
// Makes a world current for a scope: the static facades used inside its callbacks then act on it,
// whichever runtime was made last.
class CurrentStateScope {
public:
    explicit CurrentStateScope(RuntimeState* state) : previous_(RuntimeState::Current()) {
        RuntimeState::SetCurrent(state);
    }
    ~CurrentStateScope() { RuntimeState::SetCurrent(previous_); }
    // A copy would put the previous state back a second time, at the end of its own life.
    CurrentStateScope(const CurrentStateScope&) = delete;
    CurrentStateScope& operator=(const CurrentStateScope&) = delete;

private:
    RuntimeState* previous_;
};
} // namespace

// Does not return, so callers need no path for going on after the check has failed.
void World::FailOffMainThread(const char* what) {
    Log::Error(std::string(what) + " called off the main thread");
    std::abort();
}

// The order of the calls below is the contract that components, systems and hooks see. Scene
// operations come before the start passes, so the components of a scene loaded now can start in
// the same frame. Once Shutdown has begun, a call does nothing.
void World::Step() {
    if (state_.app.shutDown) {
        return;
    }
    CheckMainThread("Step");
    CurrentStateScope current(&state_);
    // Spans the whole frame, so what is destroyed during it keeps its memory until the frame ends,
    // and raw pointers held by the calls below stay readable.
    Dispatch dispatch(*this);
    state_.frameClock.Advance();
    TimeState& time = state_.frameClock.time();
    // Moved out and back around the reset, which would otherwise drop the list along with the rest
    // of last frame's record.
    RendererList kept = std::move(state_.frame.renderers); // the render system updates it in place
    state_.frame = FrameRecord{};
    state_.frame.renderers = std::move(kept);
    state_.frame.frame = time.frameCount;
    state_.backend->audio().Update(time.frameCount, time.unscaledDeltaTime);
    state_.mainThreadQueue.Drain();
    state_.devices.BeginFrame();
    AdvanceSceneOperations();
    RunSystems(&EngineSystem::FrameStart, "FrameStart");
    RunHooks(FramePhase::FrameStart);

    RunPendingStarts();
    // Caps the catch-up work of one frame. With a maximum delta of 0.5 and a fixed delta of 0.125
    // this gives 4 + 1 = 5: five steps run, and if a sixth is still due the fixed clock jumps to
    // the present instead.
    const int maxSteps = static_cast<int>(time.maximumDeltaTime / time.fixedDeltaTime) + 1;
    int steps = 0;
    // Runs as many whole steps as fit. With the fixed clock at 1.0, a delta of 0.25 and the time
    // at 1.6, steps run for 1.25 and 1.5; 1.75 lies ahead, so the remaining 0.1 carries over to
    // the next frame. The small tolerance keeps rounding from putting off a step that is due
    // exactly now.
    while (time.fixedTime + time.fixedDeltaTime <= time.time + 1e-9) {
        if (++steps > maxSteps) {
            time.fixedTime = time.time; // too far behind: drop the debt rather than spiral
            break;
        }
        // Moved on before the callbacks, so that they read the time of the step they belong to.
        time.fixedTime += time.fixedDeltaTime;
        time.inFixedStep = true;
        WalkPhase(kPhaseFixedUpdate,
                  [](Component& c) { RunGuarded("FixedUpdate", [&] { c.FixedUpdate(); }); });
        RunSystems(&EngineSystem::FixedStep, "FixedStep");
        RunHooks(FramePhase::FixedStep);
        time.inFixedStep = false;
    }

    // A second pass, so that components made during the fixed steps have their Start before this
    // frame's Update.
    RunPendingStarts();
    WalkPhase(kPhaseUpdate, [](Component& c) { RunGuarded("Update", [&] { c.Update(); }); });
    RunSystems(&EngineSystem::Update, "Update");
    RunHooks(FramePhase::Update);
    // Timed calls and routines run between Update and LateUpdate, so LateUpdate sees what they
    // changed.
    timedCalls_.Run(time.time);
    routines_.RunMainPhase(time.frameCount, time.time, time.realtime);
    WalkPhase(kPhaseLateUpdate, [](Component& c) { RunGuarded("LateUpdate", [&] { c.LateUpdate(); }); });
    RunSystems(&EngineSystem::LateUpdate, "LateUpdate");
    RunHooks(FramePhase::LateUpdate);
    routines_.RunEndOfFramePhase();
    RunSystems(&EngineSystem::EndOfFrame, "EndOfFrame");
    RunHooks(FramePhase::EndOfFrame);
    // Comes last: objects passed to Destroy during the frame read as destroyed at once, but get
    // their OnDisable and OnDestroy here.
    FlushDestroys();
}

// The count is taken anew for each phase, so a hook added for a later phase can still run in the
// current frame.
void World::RunHooks(FramePhase phase) {
    const std::size_t count = hooks_.size(); // hooks added now run from the next frame
    for (std::size_t i = 0; i < count; ++i) {
        if (hooks_[i].phase == phase && !hooks_[i].removed) {
            auto hook = hooks_[i].hook; // the vector may grow while it runs
            RunGuarded("frame hook", hook);
        }
    }
    // RemoveFrameHook only sets a mark, which lets a hook remove itself or another while the loop
    // above goes by index. The sweep takes marked hooks of all phases, not just this one.
    std::erase_if(hooks_, [](const Hook& h) { return h.removed; });
}

// Returns 0 when the function is empty and nothing was added. Otherwise the id is what
// RemoveFrameHook takes.
FrameHookId World::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    if (!hook) {
        return 0;
    }
    hooks_.push_back({++lastHookId_, phase, std::move(hook)});
    return lastHookId_;
}

// Takes effect at once, since RunHooks tests the mark before each call; an unknown id is ignored.
void World::RemoveFrameHook(FrameHookId id) {
    for (auto& h : hooks_) {
        if (h.id == id) {
            h.removed = true;
        }
    }
}

// ---------------------------------------------------------------- component phases

bool World::RunsBefore(const Component* a, const Component* b) {
    // Lower order first, and among equals the one attached earlier, since Attach hands out rising
    // sequence numbers. Components with (order, sequence) of (0, 7), (0, 3) and (-5, 9) run as
    // (-5, 9), (0, 3), (0, 7).
    return a->updateOrder_ != b->updateOrder_ ? a->updateOrder_ < b->updateOrder_
                                              : a->sequence_ < b->sequence_;
}

void World::AddToPhases(Component* c) {
    for (std::size_t p = 0; p < kPhaseCount; ++p) {
        // Bit p of the mask says that the component takes part in phase p: a mask of 5 enters it
        // in the lists 0 and 2 and skips list 1.
        if ((c->phases_ & (1u << p)) == 0) {
            continue;
        }
        PhaseList& list = phases_[p];
        // Any running walk holds the component back, even one of another phase, because growing a
        // list could move entries that a walk points into. The special slot tells RemoveFromPhases
        // to look in the joining list.
        if (phaseWalks_ > 0) {
            c->phaseSlots_[p] = kJoiningSlot;
            list.joining.push_back(c);
        } else {
            AppendToPhase(list, p, c);
        }
    }
}

void World::AppendToPhase(PhaseList& list, std::size_t phase, Component* c) {
    if (!list.items.empty()) {
        const Component* last = list.items.back().component;
        // Comparing with the last entry is enough, as the entries before it are either in order or
        // the flag is already set. A hole at the end has nothing to compare with, so the order
        // counts as unknown.
        if (last == nullptr || RunsBefore(c, last)) {
            list.unsorted = true;
        }
    }
    c->phaseSlots_[phase] = static_cast<std::uint32_t>(list.items.size());
    list.items.push_back({c, TakesPart(c)});
}

// Has to run before a component's memory goes, because the lists hold raw pointers to it.
void World::RemoveFromPhases(Component* c) {
    for (std::size_t p = 0; p < kPhaseCount; ++p) {
        if ((c->phases_ & (1u << p)) == 0) {
            continue;
        }
        PhaseList& list = phases_[p];
        const std::uint32_t slot = c->phaseSlots_[p];
        if (slot == kJoiningSlot) {
            // Comparing the entry with the component makes a second removal harmless: the slot is
            // then a hole or belongs to another. A hole is left instead of erasing, so the other
            // components' slots stay right and a running walk is not disturbed.
            std::erase(list.joining, c);
        } else if (slot < list.items.size() && list.items[slot].component == c) {
            list.items[slot] = {nullptr, false};
            ++list.holes;
        }
    }
}

// Has to follow each change of state that TakesPart reads, because WalkPhase goes by the copy kept
// in the entry. It is written in place, so it also counts for a walk under way: a component
// disabled by an earlier one is skipped in the same phase.
void World::RefreshTakesPart(Component* c) {
    const bool runs = TakesPart(c);
    for (std::size_t p = 0; p < kPhaseCount; ++p) {
        if ((c->phases_ & (1u << p)) == 0) {
            continue;
        }
        std::vector<PhaseEntry>& items = phases_[p].items;
        const std::uint32_t slot = c->phaseSlots_[p];
        if (slot < items.size() && items[slot].component == c) {
            items[slot].runs = runs; // a joining component reads its state when it joins
        }
    }
}

// Sets only the flags. The sorting waits for the next PreparePhase, so a change of order made
// inside a walk moves nothing under it.
void World::MarkOrderDirty() {
    for (PhaseList& list : phases_) {
        list.unsorted = true;
    }
}

// To be called only while no phase is walked, since it moves entries.
void World::PreparePhase(ComponentPhase phase) {
    PhaseList& list = phases_[phase];
    // Appending may set the unsorted flag, so this has to come before the test below.
    for (Component* c : std::exchange(list.joining, {})) {
        AppendToPhase(list, phase, c);
    }
    // A sorted list is left alone until more than half of it is holes: ten entries with five holes
    // stay, with six they are compacted. This keeps single removals from costing a pass over the
    // list.
    if (!list.unsorted && list.holes * 2 <= list.items.size()) {
        return;
    }
    // Holes go before the sort, whose comparison reads through the component pointers.
    std::erase_if(list.items, [](const PhaseEntry& e) { return e.component == nullptr; });
    list.holes = 0;
    if (list.unsorted) {
        std::stable_sort(list.items.begin(), list.items.end(), [](const PhaseEntry& a, const PhaseEntry& b) {
            return RunsBefore(a.component, b.component);
        });
        list.unsorted = false;
    }
    // Erasing and sorting both move entries, so the slot kept in each component is written again.
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        list.items[i].component->phaseSlots_[phase] = static_cast<std::uint32_t>(i);
    }
}

template <class F> void World::WalkPhase(ComponentPhase phase, F&& call) {
    // A walk started from within another one takes the list as it stands; tidying it would move
    // the entries of the outer walk. Components that are joining wait for the next outermost walk.
    if (phaseWalks_ == 0) {
        PreparePhase(phase);
    }
    // The callable must not let an exception out, or the count would stay raised and later joins
    // would wait for good. The callers pass lambdas that go through RunGuarded.
    ++phaseWalks_;
    // Up to the size at the start: the list neither grows nor moves while it is walked (see
    // PhaseList), and an entry that stops taking part is cleared in place.
    const PhaseEntry* entries = phases_[phase].items.data();
    const std::size_t count = phases_[phase].items.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Debug builds check that every change of a component's state reached its entry.
        assert(entries[i].runs == (entries[i].component != nullptr && TakesPart(entries[i].component)));
        // Read when the entry's turn comes and not beforehand, so changes made by earlier
        // callbacks of this walk are respected.
        if (entries[i].runs) {
            call(*entries[i].component);
        }
    }
    --phaseWalks_;
}

// Puts the components of the whole world in update order, whatever object they sit on. It returns
// handles because callers run callbacks from the list, and one of those may destroy a component
// further on.
std::vector<Handle<Component>> World::AllComponentsInOrder(bool awokenOnly) const {
    std::vector<Component*> all;
    for (const auto& object : objects_) {
        if (object == nullptr) {
            continue;
        }
        for (const auto& c : object->components_) {
            if (!awokenOnly || c->awoken_) {
                all.push_back(c.get());
            }
        }
    }
    std::stable_sort(all.begin(), all.end(), &World::RunsBefore);
    return {all.begin(), all.end()};
}

void World::RunPendingStarts() {
    if (pendingStarts_.empty()) {
        return;
    }
    std::vector<Component*> batch;
    // The list is emptied first, so a component awoken by a Start in this pass waits for the next
    // pass.
    for (const auto& h : std::exchange(pendingStarts_, {})) {
        if (Component* c = h.Get(); c != nullptr && !c->started_) {
            batch.push_back(c);
        }
    }
    std::stable_sort(batch.begin(), batch.end(), &World::RunsBefore);
    std::vector<Handle<Component>> handles(batch.begin(), batch.end());
    for (const auto& h : handles) {
        Component* c = h.Get();
        // Checked again, because a Start that ran earlier in the batch may have destroyed this
        // component, and because one listed twice must start once.
        if (c == nullptr || c->started_) {
            continue;
        }
        if (!c->isActiveAndEnabled()) {
            // Starts at the first start pass after it is next active and enabled: its enabling puts
            // it back in the list, so a disabled component costs the passes nothing meanwhile.
            if (c->enableDelivered_) {
                pendingStarts_.push_back(h); // enabled without its enabling passing here: ask again
            } else {
                // EnableDelivered clears this mark and queues the component again.
                c->startWaiting_ = true;
            }
            continue;
        }
        // Set before the call, so a Start that fails is not repeated, and its phase entry is
        // brought up to date with the new state.
        c->started_ = true;
        RefreshTakesPart(c);
        RunGuarded("Start", [&] { c->Start(); });
    }
}

// ---------------------------------------------------------------- objects

std::uint32_t World::TargetSceneForNew(GameObject* parent) {
    // A parent's scene comes first, since a subtree shares one scene. Without a parent, the
    // innermost scene under construction wins over the active one, so what a scene builder creates
    // lands in its own scene.
    if (parent != nullptr) {
        return parent->sceneId_;
    }
    if (!buildTargets_.empty()) {
        return buildTargets_.back();
    }
    return scenes_.EnsureActiveScene().id;
}

// An unusable parent does not make the call fail: it is logged, and the object becomes a root. The
// world owns the object; the returned pointer is only borrowed.
GameObject* World::CreateObject(std::string name, GameObject* parent) {
    CheckMainThread("Create");
    if (parent != nullptr && !parent->IsAlive()) {
        Log::Error("Couldn't create " + name + " under a destroyed parent");
        parent = nullptr;
    }
    if (parent != nullptr && parent->world_ != this) {
        Log::Error("Couldn't create " + name + " under a parent of another runtime");
        parent = nullptr;
    }
    std::unique_ptr<GameObject> object(new GameObject(std::move(name)));
    GameObject* raw = object.get();
    raw->world_ = this;
    // Inside BeginBuild and EndBuild the object is held back: its components get no Awake until
    // the outermost build ends.
    raw->building_ = buildDepth_ > 0;
    if (raw->building_) {
        building_.emplace_back(raw);
    }
    raw->sceneId_ = TargetSceneForNew(parent);
    // The object's index in the store, by which FreeObject finds its entry without a search.
    // CompactObjects has to keep it right.
    raw->storeSlot_ = static_cast<std::uint32_t>(objects_.size());
    objects_.push_back(std::move(object));
    if (parent != nullptr) {
        raw->parent_ = parent;
        parent->children_.push_back(raw);
        raw->activeInHierarchy_ = parent->activeInHierarchy_;
    } else if (SceneData* scene = scenes_.Find(raw->sceneId_); scene != nullptr) {
        scene->roots.push_back(raw);
    }
    return raw;
}

// Takes ownership in any case: when the object is refused, the component is destroyed with the
// argument. True says that it was attached, not that it still lives, since its own Awake may have
// destroyed it.
bool World::Attach(GameObject* object, std::unique_ptr<Component> component) {
    CheckMainThread("AddComponent");
    if (!IsAlive(object) || object->world_ != this) {
        Log::Error("Couldn't add a component to a destroyed object");
        return false;
    }
    Component* c = component.get();
    c->gameObject_ = object;
    c->sequence_ = ++componentSequence_;
    // Set before AddToPhases, which works out from the component's state whether its entry runs.
    c->objectActive_ = object->activeInHierarchy_ && !object->building_;
    object->components_.push_back(std::move(component));
    AddToPhases(c);
    // On an inactive object the callbacks wait for Activate, and on one being built for EndBuild.
    if (!object->building_ && object->activeInHierarchy()) {
        DeliverAwakeEnable(c);
    }
    return true;
}

// Expects the component's object to be active. Awake comes once in a component's life and does not
// depend on its enabled flag; OnEnable does.
void World::DeliverAwakeEnable(Component* c) {
    Handle<Component> h(c);
    if (!c->awoken_) {
        // Set before the callback: an Awake that hides and shows its own object comes back here
        // and must not run again.
        c->awoken_ = true;
        pendingStarts_.emplace_back(c);
        c->EngineBeforeAwake();
        RunGuarded("Awake", [&] { c->Awake(); });
    }
    // All conditions are read after Awake, which may have destroyed or disabled the component,
    // hidden its object, or already brought about its enabling through a nested call.
    if (h && c->enabled_ && !c->enableDelivered_ && c->gameObject_->activeInHierarchy()) {
        EnableDelivered(c);
    }
}

void World::EnableDelivered(Component* c) {
    // Set before the callbacks, so that a nested call does not enable twice. The engine's hook
    // runs ahead of OnEnable, and DisableDelivered mirrors that order, so both user callbacks run
    // between the engine's two.
    c->enableDelivered_ = true;
    if (c->startWaiting_) {
        c->startWaiting_ = false;
        pendingStarts_.emplace_back(c);
    }
    RunGuarded("engine enable", [&] { c->EngineOnEnable(); });
    RunGuarded("OnEnable", [&] { c->OnEnable(); });
}

void World::DisableDelivered(Component* c) {
    // Keeps the callbacks paired: a component that never got its OnEnable gets no OnDisable
    // either.
    if (!c->enableDelivered_) {
        return;
    }
    c->enableDelivered_ = false;
    RunGuarded("OnDisable", [&] { c->OnDisable(); });
    // In this case EngineOnEnable has run a second time with no EngineOnDisable between the two
    // calls.
    if (c->enableDelivered_) {
        return; // enabled again from its own OnDisable: it keeps its place in its system
    }
    RunGuarded("engine disable", [&] { c->EngineOnDisable(); });
}

void World::DeliverAwakeEnable(GameObject* object) {
    for (const auto& h : ComponentHandles(object)) {
        // Tested before each component, since an earlier Awake or OnEnable may hide or destroy the
        // object. The remaining components then get theirs when it is next shown.
        if (Component* c = h.Get(); c != nullptr && object->IsAlive() && object->activeInHierarchy()) {
            DeliverAwakeEnable(c);
        }
    }
}

// Goes from parents to children. Objects still being built are passed over, because EndBuild
// delivers to them.
void World::Activate(GameObject* root) {
    std::vector<Handle<GameObject>> nodes;
    CollectActiveSubtree(root, nodes);
    for (const auto& h : nodes) {
        GameObject* o = h.Get();
        if (o != nullptr && !o->building_ && o->activeInHierarchy()) {
            DeliverAwakeEnable(o);
        }
    }
}

// Expects the activity flags of the subtree to be updated already, so that an object that reads as
// active in the loop must have been shown again by a callback.
void World::Deactivate(GameObject* root) {
    std::vector<Handle<GameObject>> nodes;
    CollectActiveSubtree(root, nodes);
    for (const auto& h : nodes) {
        GameObject* o = h.Get();
        if (o == nullptr) {
            continue;
        }
        for (const auto& ch : ComponentHandles(o)) {
            // Checked before each component: an OnDisable may have destroyed the object (its memory
            // stays for the dispatch) or shown it again, and then the rest keep their state.
            if (!o->IsAlive() || o->activeInHierarchy()) {
                break;
            }
            Component* c = ch.Get();
            if (c == nullptr) {
                continue;
            }
            // Hiding an object stops its components' routines, whereas disabling a single
            // component through SetEnabled leaves them running.
            if (c->hadRoutines_) {
                routines_.StopOwnedBy(c);
            }
            DisableDelivered(c);
        }
    }
}

// An object being built counts as inactive here, which keeps its components out of the phases
// until EndBuild calls this again.
void World::RefreshComponentsActive(GameObject* object) {
    const bool active = object->activeInHierarchy_ && !object->building_;
    for (const auto& c : object->components_) {
        if (c->objectActive_ != active) {
            c->objectActive_ = active;
            RefreshTakesPart(c.get());
        }
    }
}

void World::RefreshActiveInHierarchy(GameObject* object) {
    const bool active =
        object->activeSelf_ && (object->parent_ == nullptr || object->parent_->activeInHierarchy_);
    // The children's state depends on this object only through this flag, so when it does not
    // change the whole branch below is right already.
    if (active == object->activeInHierarchy_) {
        return;
    }
    object->activeInHierarchy_ = active;
    RefreshComponentsActive(object);
    for (GameObject* child : object->children_) {
        RefreshActiveInHierarchy(child);
    }
}

void World::SetActive(GameObject* object, bool active) {
    CheckMainThread("SetActive");
    if (!IsAlive(object) || object->activeSelf_ == active) {
        return;
    }
    Dispatch dispatch(*this);
    const bool wasActive = object->activeInHierarchy();
    object->activeSelf_ = active;
    // The flags of the whole subtree change before any callback runs, so a callback never sees
    // half of the switch.
    RefreshActiveInHierarchy(object);
    const bool isActive = object->activeInHierarchy();
    // Compares the state in the hierarchy and not the object's own flag. Switching on an object
    // under a hidden parent gives false before and after, so no callback runs until the parent is
    // shown.
    if (wasActive && !isActive) {
        Deactivate(object);
    } else if (!wasActive && isActive) {
        Activate(object);
    }
}

void World::SetEnabled(Component* c, bool enabled) {
    CheckMainThread("SetEnabled");
    if (!IsAlive(c) || c->enabled_ == enabled) {
        return;
    }
    Dispatch dispatch(*this);
    c->enabled_ = enabled;
    // Done before the callbacks and before the early return, so the phase entry is right even when
    // nothing is delivered.
    RefreshTakesPart(c);
    GameObject* o = c->gameObject_;
    // The flag alone is kept here; when the object is shown or its build ends, DeliverAwakeEnable
    // reads it.
    if (o == nullptr || o->building_ || !o->activeInHierarchy()) {
        return;
    }
    if (enabled) {
        DeliverAwakeEnable(c);
    } else {
        DisableDelivered(c);
    }
}

// Builds may nest, and each call needs its EndBuild; until the outermost one, new objects gather
// in a shared list.
void World::BeginBuild() {
    ++buildDepth_;
}

void World::EndBuild() {
    // A call without an open build is ignored, and an inner one only lowers the depth, so a
    // template built inside a scene wakes together with that scene.
    if (buildDepth_ == 0 || --buildDepth_ > 0) {
        return;
    }
    // Taken out first, because an Awake below may open a build of its own, which fills the list
    // anew.
    std::vector<Handle<GameObject>> built = std::move(building_);
    building_.clear();
    // Two passes: every object leaves the building state before the first Awake, so an Awake that
    // reaches for another object of the build finds it complete. The second pass goes in order of
    // creation.
    for (const auto& h : built) {
        if (GameObject* o = h.Get()) {
            o->building_ = false;
            RefreshComponentsActive(o);
        }
    }
    for (const auto& h : built) {
        GameObject* o = h.Get();
        if (o != nullptr && o->activeInHierarchy()) {
            DeliverAwakeEnable(o);
        }
    }
}

// Null when the object is a root whose scene can no longer be found; callers have to allow for
// that.
std::vector<GameObject*>* World::SiblingsOf(GameObject* object) {
    if (object->parent_ != nullptr) {
        return &object->parent_->children_;
    }
    SceneData* scene = scenes_.Find(object->sceneId_);
    return scene != nullptr ? &scene->roots : nullptr;
}

// Afterwards the object is in no sibling list, though it keeps its scene id; the caller has to
// file it again or free it.
void World::DetachFromParent(GameObject* object) {
    if (std::vector<GameObject*>* siblings = SiblingsOf(object)) {
        std::erase(*siblings, object);
    }
    object->parent_ = nullptr;
}

// Each object stores its own copy of the scene id, so a move has to reach every descendant.
void World::SetSceneRecursive(GameObject* object, std::uint32_t sceneId) {
    object->sceneId_ = sceneId;
    for (GameObject* child : object->children_) {
        SetSceneRecursive(child, sceneId);
    }
}

void World::SetParent(GameObject* object, GameObject* parent, bool worldPositionStays) {
    CheckMainThread("SetParent");
    if (!IsAlive(object) || object->parent_ == parent) {
        return;
    }
    Dispatch dispatch(*this);
    if (parent != nullptr && parent->world_ != this) {
        Log::Error("Couldn't set the parent of " + object->name() +
                   ": the parent belongs to another runtime");
        return;
    }
    // Hanging an object under itself or one of its descendants would cut the branch off from its
    // root and make the recursive walks endless.
    if (parent != nullptr && (!parent->IsAlive() || parent == object || parent->IsChildOf(object))) {
        Log::Error("Couldn't set the parent of " + object->name() +
                   ": it would form a cycle or use a destroyed object");
        return;
    }
    Transform* t = object->transform();
    // Read while the object still hangs under its old parent, as these values depend on the parent
    // chain.
    const Vector3 worldPos = t->position();
    const Quaternion worldRot = t->rotation();
    const Vector3 worldScale = t->lossyScale();
    const bool wasActive = object->activeInHierarchy();

    std::uint32_t sceneId = object->sceneId_;
    DetachFromParent(object);
    if (parent != nullptr) {
        object->parent_ = parent;
        parent->children_.push_back(object);
        SetSceneRecursive(object, parent->sceneId_);
    } else if (SceneData* scene = scenes_.Find(sceneId)) {
        scene->roots.push_back(object);
    }
    ++hierarchyVersion_;
    RefreshActiveInHierarchy(object);
    t->MarkChanged();
    // When this is false the local values stay, so the object moves along with its new parent.
    if (worldPositionStays) {
        t->SetPosition(worldPos);
        t->SetRotation(worldRot);
        Vector3 parentScale = parent != nullptr ? parent->transform()->lossyScale() : Vector3::one();
        // The local scale is the old world scale divided by the parent's, axis by axis: 2 under a
        // parent of 4 gives 0.5. Where the parent's scale is practically zero the world value is
        // kept, which avoids dividing by it.
        auto div = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
        t->SetLocalScale({div(worldScale.x, parentScale.x), div(worldScale.y, parentScale.y),
                          div(worldScale.z, parentScale.z)});
    }
    const bool isActive = object->activeInHierarchy();
    if (wasActive && !isActive) {
        Deactivate(object);
    } else if (!wasActive && isActive && !object->building_) {
        Activate(object);
    }
}

void World::SetSiblingIndex(GameObject* object, std::size_t index) {
    std::vector<GameObject*>* siblings = SiblingsOf(object);
    if (siblings == nullptr) {
        return;
    }
    // The object is taken out before the index is applied, so the index counts among the others:
    // in A B C D, moving A to 2 gives B C A D. An index past the end makes it the last.
    std::erase(*siblings, object);
    index = std::min(index, siblings->size());
    siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(index), object);
}

// Creation order, because new objects are appended and compaction keeps the order of the rest.
std::vector<GameObject*> World::AllObjectsInOrder() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& object : objects_) {
        if (object != nullptr && object->IsAlive()) {
            out.push_back(object.get());
        }
    }
    return out;
}

void World::MoveToScene(GameObject* object, std::uint32_t sceneId) {
    // Only roots move by themselves; for a child the call does nothing, since its scene is its
    // parent's.
    if (!IsAlive(object) || object->parent_ != nullptr || object->sceneId_ == sceneId) {
        return;
    }
    SceneData* target = scenes_.Find(sceneId);
    if (target == nullptr) {
        Log::Error("Couldn't move " + object->name() + " to a scene that is not loaded");
        return;
    }
    DetachFromParent(object);
    SetSceneRecursive(object, sceneId);
    target->roots.push_back(object);
}

void World::DontDestroyOnLoad(GameObject* object) {
    if (!IsAlive(object)) {
        return;
    }
    // Moves the entire tree from its topmost object, as a child cannot change scenes alone.
    MoveToScene(object->root(), scenes_.persistentSceneId());
}

// ---------------------------------------------------------------- destruction

void World::MarkDead(Component* c) {
    // Ends what would still call into the component: its phase entries, routines and timed calls.
    // Its OnDisable and OnDestroy are still to come, and its memory stays.
    if (!c->IsAlive()) {
        return;
    }
    c->MarkDestroyed();
    RefreshTakesPart(c);
    if (c->hadRoutines_) {
        routines_.StopOwnedBy(c);
    }
    if (c->hadInvokes_) {
        timedCalls_.CancelAllOf(c);
    }
}

// The shared list serves as a stack. A caller keeps the returned start, works on the entries from
// there and shrinks the list back to it when done. Entries are to be reached by index, since a
// nested push may move the storage.
std::size_t World::PushSubtree(GameObject* root) {
    const std::size_t begin = subtrees_.size();
    CollectSubtree(root, subtrees_);
    return begin;
}

// Marks the whole subtree at once, so that children read as destroyed as soon as their parent
// does, well before their callbacks.
void World::MarkDead(GameObject* object) {
    const std::size_t begin = PushSubtree(object);
    for (std::size_t i = begin; i < subtrees_.size(); ++i) {
        GameObject* o = subtrees_[i];
        o->MarkDestroyed();
        for (const auto& c : o->components_) {
            MarkDead(c.get());
        }
    }
    subtrees_.resize(begin);
}

void World::Destroy(Object* object) {
    CheckMainThread("Destroy");
    if (!IsAlive(object)) {
        return;
    }
    if (auto* o = dynamic_cast<GameObject*>(object)) {
        MarkDead(o);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        MarkDead(c);
    } else {
        return;
    }
    // The token lets FlushDestroys learn whether the object has been freed since, without touching
    // the pointer. A repeated Destroy does not get here, because the object is no longer alive.
    pendingDestroys_.push_back({object, object->lifeToken()});
}

void Object::Destroy(Object* object) {
    if (object != nullptr && object->IsAlive()) {
        if (World* w = object->OwnerWorld()) {
            w->Destroy(object);
        }
    }
}

void Object::DestroyImmediate(Object* object) {
    // Unlike Destroy, this does not ask whether the object is alive: one already marked by Destroy
    // still has its callbacks to come, and the world goes by its finalized flag instead.
    if (object != nullptr) {
        if (World* w = object->OwnerWorld()) {
            w->DestroyImmediate(object);
        }
    }
}

void World::DeliverDisable(Component* c) {
    DisableDelivered(c);
}

void World::DeliverDestroy(Component* c) {
    // A component that was never awoken gets no OnDestroy, but the engine's hook below runs for it
    // all the same.
    if (c->awoken_ && !c->destroyDelivered_) {
        c->destroyDelivered_ = true;
        RunGuarded("OnDestroy", [&] { c->OnDestroy(); });
    }
    c->EngineAfterDestroy();
}

void World::FinalizeComponent(Component* c) {
    // Destroy callbacks run even though the component already reads as destroyed.
    DeliverDisable(c);
    DeliverDestroy(c);
}

void World::FinalizeObject(GameObject* object) {
    // The whole subtree counts as destroyed at once: a callback that destroys one of its objects at
    // once again finds it done. All OnDisable first, then all OnDestroy, each component once (one
    // that a callback destroyed at once on its own has had both). Nothing is freed while callbacks
    // run (see DestroyImmediate), and a destroyed object takes no new children or components.
    const std::size_t begin = PushSubtree(object);
    // The end is fixed here: callbacks that destroy something else push their own subtrees above
    // it and remove them again before they return.
    const std::size_t end = subtrees_.size();
    for (std::size_t i = begin; i < end; ++i) {
        subtrees_[i]->finalized_ = true;
    }
    for (const bool destroy : {false, true}) {
        for (std::size_t i = begin; i < end; ++i) {
            GameObject* o = subtrees_[i];
            for (std::size_t k = 0; k < o->components_.size(); ++k) {
                Component* c = o->components_[k].get();
                if (c->finalized_) {
                    continue;
                }
                if (destroy) {
                    c->finalized_ = true;
                    DeliverDestroy(c);
                } else {
                    DeliverDisable(c);
                }
            }
        }
    }
    subtrees_.resize(begin);
}

// Pass false for detach when the object has already been taken out of its sibling list, as
// FreeDeferred does.
void World::FreeObject(GameObject* object, bool detach) {
    if (detach) {
        DetachFromParent(object);
    }
    object->parent_ = nullptr;
    const std::size_t begin = PushSubtree(object);
    // Children first, so that no parent's memory goes while its children still point at it.
    for (std::size_t i = subtrees_.size(); i-- > begin;) {
        GameObject* o = subtrees_[i];
        for (const auto& c : o->components_) {
            c->MarkDestroyed();
            if (c->hadRoutines_) {
                routines_.StopOwnedBy(c.get());
            }
            RemoveFromPhases(c.get());
        }
        o->MarkDestroyed();
        // Leaves an empty slot instead of erasing it, so the slot numbers of other objects stay
        // right until CompactObjects renumbers them.
        objects_[o->storeSlot_].reset();
        ++objectHoles_;
    }
    subtrees_.resize(begin);
}

void World::CompactObjects() {
    // Waits until more than half the slots are empty: with 100 slots, 50 holes are left and 51
    // trigger the pass. The cost of moving everything is thus spread over many frees.
    if (objectHoles_ * 2 <= objects_.size()) {
        return;
    }
    std::erase(objects_, nullptr);
    objectHoles_ = 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        objects_[i]->storeSlot_ = static_cast<std::uint32_t>(i);
    }
}

void World::DestroyImmediate(Object* object) {
    CheckMainThread("DestroyImmediate");
    // Goes by finalized and not by alive, so an object waiting in the Destroy queue still gets its
    // callbacks now, while a second immediate destroy of the same object ends here.
    if (object == nullptr || object->finalized_) {
        return;
    }
    // A destroy callback may destroy at once what is being destroyed further up the stack (its own
    // object, its parent): the callbacks run now, the memory goes when the outermost dispatch ends.
    Dispatch dispatch(*this);
    if (auto* o = dynamic_cast<GameObject*>(object)) {
        MarkDead(o);
        FinalizeObject(o);
        // Only the top of the subtree is queued, since FreeObject takes its descendants along. A
        // child destroyed on its own earlier in the dispatch has an entry of its own, which
        // FreeDeferred allows for.
        deferredObjectFrees_.push_back(o);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        // Set before the callbacks, so that an OnDestroy which destroys its own component again
        // returns at the guard above.
        c->finalized_ = true;
        MarkDead(c);
        FinalizeComponent(c);
        deferredComponentFrees_.push_back(c);
    }
}

// Tears a subtree down without OnDisable or OnDestroy. Systems still hear of each component not
// yet finalized, with EngineOnDisable limited to those whose enabling was delivered.
void World::FreeWithEngineHooks(GameObject* root) {
    Dispatch dispatch(*this);
    MarkDead(root);
    const std::size_t begin = PushSubtree(root);
    const std::size_t end = subtrees_.size();
    for (std::size_t i = begin; i < end; ++i) {
        GameObject* o = subtrees_[i];
        o->finalized_ = true;
        for (const auto& c : o->components_) {
            if (c->finalized_) {
                continue;
            }
            c->finalized_ = true;
            if (c->enableDelivered_) {
                c->enableDelivered_ = false;
                RunGuarded("engine disable", [&] { c->EngineOnDisable(); });
            }
            RunGuarded("engine destroy", [&] { c->EngineAfterDestroy(); });
        }
    }
    subtrees_.resize(begin);
    deferredObjectFrees_.push_back(root);
}

void World::FreeDeferred() {
    // Freeing runs no callbacks, so nothing is added while this runs. Components destroyed on their
    // own go first, while their objects are surely still there.
    for (Component* c : std::exchange(deferredComponentFrees_, {})) {
        RemoveFromPhases(c);
        if (GameObject* owner = c->gameObject_) {
            std::erase_if(owner->components_,
                          [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
    }
    // Every object is first taken out of its sibling list, one pass per list, so that freeing many
    // roots stays linear; then no doomed object is reached through another one's children.
    std::vector<GameObject*> doomed = std::exchange(deferredObjectFrees_, {});
    std::vector<std::vector<GameObject*>*> lists;
    std::vector<GameObject*>* last = nullptr;
    for (GameObject* o : doomed) {
        o->freeing_ = true;
        std::vector<GameObject*>* siblings = SiblingsOf(o);
        // Roots of one scene mostly follow each other, so comparing with the last list saves most
        // repeats; the sort below removes those that are left, as in A, B, A.
        if (siblings != nullptr && siblings != last) {
            lists.push_back(siblings);
            last = siblings;
        }
    }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    for (std::vector<GameObject*>* list : lists) {
        std::erase_if(*list, [](const GameObject* o) { return o->freeing_; });
    }
    for (GameObject* o : doomed) {
        FreeObject(o, false);
    }
    CompactObjects();
}

void World::FlushDestroys() {
    // Destroy callbacks may destroy more; keep going until nothing is left. The memory is freed once,
    // when all of them are done; an object freed since its Destroy call is passed over.
    Dispatch dispatch(*this);
    while (!pendingDestroys_.empty()) {
        // Taken out as a batch, because the callbacks may queue further destroys; those form the
        // next turn of the loop.
        std::vector<PendingDestroy> batch = std::move(pendingDestroys_);
        pendingDestroys_.clear();
        for (const PendingDestroy& p : batch) {
            if (!p.life->freed) {
                DestroyImmediate(p.object);
            }
        }
    }
}

// ---------------------------------------------------------------- application

void World::SetFocused(bool focused) {
    // Telling the same state twice has no effect, so components hear changes only.
    if (state_.app.focused == focused) {
        return;
    }
    state_.app.focused = focused;
    if (!focused) {
        state_.devices.Reset(); // keys held across the focus change must not stay down
    }
    for (const auto& h : AllComponentsInOrder(false)) {
        // Asked at delivery, so a component that an earlier callback disabled or destroyed is
        // passed over.
        if (Component* c = h.Get(); c != nullptr && c->isActiveAndEnabled()) {
            RunGuarded("OnApplicationFocus", [&] { c->OnApplicationFocus(focused); });
        }
    }
}

void World::SetPaused(bool paused) {
    if (state_.app.paused == paused) {
        return;
    }
    state_.app.paused = paused;
    // Follows the same path as SetFocused but leaves the input devices as they are.
    for (const auto& h : AllComponentsInOrder(false)) {
        if (Component* c = h.Get(); c != nullptr && c->isActiveAndEnabled()) {
            RunGuarded("OnApplicationPause", [&] { c->OnApplicationPause(paused); });
        }
    }
}

void World::Shutdown() {
    if (state_.app.shutDown) {
        return;
    }
    CurrentStateScope current(&state_);
    // Set before any callback, so a quitting handler that calls Shutdown again returns at once and
    // Step no longer runs.
    state_.app.shutDown = true;
    state_.app.quitting.Invoke();
    // Reaches components that have been awoken, including those that are disabled or hidden at the
    // moment.
    for (const auto& h : AllComponentsInOrder(true)) {
        if (Component* c = h.Get()) {
            RunGuarded("OnApplicationQuit", [&] { c->OnApplicationQuit(); });
        }
    }
    FlushDestroys();
    // Destroy callbacks may make objects, in any scene: destroy every root again until none is
    // left. A guard ends callbacks that never stop making them; what they made is then freed through
    // the engine's hooks alone, so that no system keeps a pointer into it.
    for (int round = 0;; ++round) {
        // Opened per round, so that the collected roots stay readable through the round even when
        // a callback of one destroys another.
        Dispatch dispatch(*this);
        std::vector<GameObject*> roots;
        for (const auto& object : objects_) {
            if (object != nullptr && object->parent_ == nullptr && !object->finalized_) {
                roots.push_back(object.get());
            }
        }
        if (roots.empty()) {
            break;
        }
        // The rounds 0 to 63 destroy with callbacks; round 64 cuts off.
        if (round == kMaxTeardownRounds) {
            Log::Error(
                "Shutdown: destroy callbacks kept making objects; the rest is freed without callbacks");
            for (GameObject* root : roots) {
                FreeWithEngineHooks(root);
            }
            break;
        }
        for (GameObject* root : roots) {
            DestroyImmediate(root);
        }
    }
    // Done after the last destroy callbacks, since those may start routines or timed calls too.
    routines_.StopAll();
    timedCalls_.Clear();
}

// ---------------------------------------------------------------- scene operations

void World::DestroySceneObjects(SceneData& scene) {
    // The memory is freed once, after every root's callbacks, which keeps a large unload linear; so
    // the copied list stays valid even when a callback destroys other roots of it.
    Dispatch dispatch(*this);
    const std::vector<GameObject*> roots = scene.roots;
    for (GameObject* root : roots) {
        DestroyImmediate(root);
    }
}

void World::RemoveScene(std::uint32_t id) {
    SceneData* scene = scenes_.FindListed(id);
    if (scene == nullptr) {
        return;
    }
    // Destroy callbacks may make roots in the scene (or add and drop scenes): destroy its roots again
    // until none is left, finding the scene anew each time; a guard ends callbacks that never stop,
    // and what they made is freed through the engine's hooks alone, so nothing outlives its scene.
    for (int round = 0;; ++round) {
        scene = scenes_.FindListed(id);
        if (scene == nullptr) {
            return;
        }
        std::vector<GameObject*> live;
        for (GameObject* root : scene->roots) {
            // A root already destroyed stays in the list while an outer dispatch, such as that of
            // Step, holds its memory back. Waiting for the list itself to become empty would
            // therefore spend all rounds for nothing.
            if (!root->finalized_) {
                live.push_back(root);
            }
        }
        if (live.empty()) {
            break;
        }
        if (round == kMaxTeardownRounds) {
            Log::Error("Unloading scene " + scene->name +
                       ": destroy callbacks kept making objects; the rest is freed without callbacks");
            for (GameObject* root : live) {
                FreeWithEngineHooks(root);
            }
            break;
        }
        DestroySceneObjects(*scene);
    }
    if (!scenes_.Remove(id)) {
        return;
    }
    // Raised after the scene has left the set, so handlers get its id but can no longer find its
    // objects there.
    scenes_.sceneUnloaded().Invoke(Scene(id));
}

void World::ExecuteLoad(SceneSet::Operation& op) {
    SceneData* scene = scenes_.Find(op.sceneId);
    if (scene == nullptr) {
        // The argument says whether the operation failed, as the last line of this method shows.
        op.operation.Complete(true);
        return;
    }
    if (!op.additive) {
        // The ids are copied first, because removing scenes changes the list they come from.
        // Scenes that are not loaded yet are left alone.
        std::vector<std::uint32_t> others;
        for (const auto& s : scenes_.loadedScenes()) {
            if (s->id != op.sceneId && s->loaded) {
                others.push_back(s->id);
            }
        }
        for (std::uint32_t id : others) {
            RemoveScene(id);
        }
        // The destroy callbacks of the other scenes may have dropped the one being loaded, so it
        // is looked up again.
        scene = scenes_.Find(op.sceneId);
        if (scene == nullptr) {
            op.operation.Complete(true);
            return;
        }
    }
    const SceneBuilder* builder = scenes_.FindSceneBuilder(op.name);
    bool ok = false;
    BeginBuild();
    // Objects the builder creates without a parent go to this scene, even though another one may
    // still be the active scene.
    buildTargets_.push_back(op.sceneId);
    if (builder != nullptr) {
        SceneBuilder build = *builder; // the registry may change while it builds
        ok = RunGuarded("scene " + op.name, [&] { build(Scene(op.sceneId)); });
    }
    buildTargets_.pop_back();
    scene = scenes_.Find(op.sceneId);
    if (scene != nullptr) {
        // Comes before EndBuild, so that an Awake in the new scene already finds it marked as
        // loaded.
        scenes_.MarkLoaded(*scene, op.additive);
    }
    EndBuild();
    if (scene != nullptr) {
        // Handlers run after Awake and OnEnable of the new objects, but before their Start, which
        // waits for the next start pass.
        scenes_.sceneLoaded().Invoke(Scene(op.sceneId));
    }
    op.operation.Complete(!ok || scene == nullptr);
}

void World::ExecuteUnload(SceneSet::Operation& op) {
    if (scenes_.Find(op.sceneId) == nullptr) {
        op.operation.Complete(true);
        return;
    }
    RemoveScene(op.sceneId);
    op.operation.Complete(false);
}

// Handles at most one operation per call, and Step calls it once a frame, so three loads asked for
// together take at least three frames.
void World::AdvanceSceneOperations() {
    // Operations asked for from here on queue behind; this one runs to its end.
    std::optional<SceneSet::Operation> op = scenes_.Advance();
    if (!op) {
        return;
    }
    if (op->load) {
        ExecuteLoad(*op);
    } else {
        ExecuteUnload(*op);
    }
}

// ---------------------------------------------------------------- templates

GameObject* World::Instantiate(const Template& tmpl, GameObject* parent, const Vector3* position,
                               const Quaternion* rotation) {
    const TemplateBuilder* found = scenes_.FindTemplate(tmpl.name);
    if (found == nullptr) {
        Log::Error("Unknown template " + tmpl.name);
        return nullptr;
    }
    TemplateBuilder builder = *found; // the registry may change while it builds
    GameObject* root = nullptr;
    // Holds back Awake, so that the parent, position and rotation are in place when the new
    // components first run.
    BeginBuild();
    const bool ok = RunGuarded("template " + tmpl.name, [&] { root = builder(); });
    if (ok && IsAlive(root)) {
        if (parent != nullptr) {
            // Keeps the local values the template was built with. The parent is set first, so that
            // a given position and rotation, applied afterwards, are the final world values.
            SetParent(root, parent, false);
        }
        if (position != nullptr) {
            root->transform()->SetPosition(*position);
        }
        if (rotation != nullptr) {
            root->transform()->SetRotation(*rotation);
        }
    } else {
        if (ok) {
            Log::Error("Template " + tmpl.name + " built no object");
        }
        root = nullptr;
    }
    // Within an outer build this only lowers the depth, so the object is returned before its
    // components have had their Awake.
    EndBuild();
    return IsAlive(root) ? root : nullptr;
}

} // namespace engine
