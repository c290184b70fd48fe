#pragma once

#include "engine/base/handle.h"
#include "engine/physics/geometry.h"
#include "engine/physics/shapes.h"
#include "engine/world/engine_system.h"

#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

namespace engine {

class CharacterController;
class Collider;
class Component;
class Rigidbody;
class World;
enum class CollisionFlags : std::uint8_t;

struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point{};
    Vector3 normal{};
    float distance = 0.0f;
};

// The physics of one runtime. Colliders register while active and enabled; a uniform grid over their
// world boxes keeps queries and pair finding local. Each fixed step it moves the dynamic bodies, then
// finds the trigger pairs (a trigger and a collider, one of the two with a body or a controller) and
// calls enter, stay and exit on both objects' components, in the order of the pairs' instance ids.
// A collider that is deactivated or destroyed leaves its pairs without an exit; shown again it gets
// fresh enters. Pairs of a body that did not move with geometry that did not change are kept without
// testing them again.
//
// Query results come nearest first, equal distances by the collider's instance id; a ray that starts
// inside a collider does not report it. The system reads the colliders' transforms at every fixed step
// and at the first query of each new step or frame; SyncTransforms reads them at once (after a
// teleport, for a query in the same step). Main thread only.
class PhysicsSystem : public EngineSystem {
public:
    static constexpr float kDefaultCellSize = 4.0f;
    explicit PhysicsSystem(World& world, float cellSize = kDefaultCellSize);
    ~PhysicsSystem() override;

    // The runtime's physics, or null when no runtime runs.
    static PhysicsSystem* Current();

    Vector3 gravity{0.0f, -9.81f, 0.0f};

    bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = std::numeric_limits<float>::infinity(),
                 LayerMask mask = LayerMask::Everything(), QueryTriggers triggers = QueryTriggers::Collide);
    // Fills the buffer with the nearest hits; returns how many it holds (never more than its size).
    int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results,
                        float maxDistance = std::numeric_limits<float>::infinity(),
                        LayerMask mask = LayerMask::Everything(),
                        QueryTriggers triggers = QueryTriggers::Collide);
    // The colliders touching the sphere, nearest surface first; returns how many the buffer holds.
    int OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results,
                              LayerMask mask = LayerMask::Everything(),
                              QueryTriggers triggers = QueryTriggers::Collide);
    // The ray against one collider alone, under the rules of Raycast (registered, layer, triggers, a
    // ray starting inside it): what Raycast would report for that collider were it the only one.
    bool RaycastCollider(const Collider* collider, const Ray& ray, RaycastHit* hit,
                         float maxDistance = std::numeric_limits<float>::infinity(),
                         LayerMask mask = LayerMask::Everything(),
                         QueryTriggers triggers = QueryTriggers::Collide);
    // The world box the queries hold for a registered collider (false when it is not registered): a
    // ray that misses it, or meets it only beyond some distance, meets the collider no sooner.
    bool RegisteredBounds(const Collider* collider, Bounds* box);
    // Whether anything lies on the segment from `from` to `to`.
    bool Linecast(Vector3 from, Vector3 to, RaycastHit* hit = nullptr,
                  LayerMask mask = LayerMask::Everything(), QueryTriggers triggers = QueryTriggers::Ignore);
    // Reads every collider's transform now.
    void SyncTransforms();

    // The same queries without the grid: every registered collider is tested. Kept for comparisons.
    bool RaycastBruteForce(const Ray& ray, RaycastHit* hit, float maxDistance, LayerMask mask,
                           QueryTriggers triggers);

    std::size_t colliderCount() const { return entries_.size() - free_.size(); }
    // Moves on whenever a collider registers or leaves (activated, enabled, added, destroyed or the
    // reverse): a caller keeping a set of colliders knows it is still the set of registered ones.
    std::uint64_t registrationVersion() const { return registrationVersion_; }
    std::size_t triggerPairCount() const { return pairs_.size(); }
    // How many narrow-phase pair tests the last step made (a step that reuses cached pairs makes few).
    std::size_t lastStepPairTests() const { return lastStepPairTests_; }

    void FixedStep() override;

    // For the physics components.
    void Add(Collider* collider);
    void Remove(Collider* collider);
    void Add(Rigidbody* body);
    void Remove(Rigidbody* body);
    void Moved(Collider* collider);
    CollisionFlags MoveController(CharacterController& controller, Vector3 motion);

private:
    struct CellRange {
        int x0 = 0, y0 = 0, z0 = 0, x1 = -1, y1 = -1, z1 = -1;
        friend bool operator==(const CellRange&, const CellRange&) = default;
    };
    struct Entry {
        Collider* collider = nullptr;
        std::uint64_t id = 0;
        WorldShape shape;
        Bounds box;
        CellRange cells;
        bool large = false;     // too big for the grid: tested by every query
        bool nonFinite = false; // NaN or infinite shape: in neither the grid nor any query
        bool trigger = false;
        int layer = 0;             // of the collider's object, as of the last read
        bool mover = false;        // has a body or is a controller
        bool changed = true;       // moved or reshaped since the last trigger pass
        bool retest = true;        // a mover whose static contacts must be found again
        bool paired = false;       // has been part of a trigger pair since it registered
        std::uint64_t version = 0; // of the transform the shape was built from
        std::uint32_t stamp = 0;
        std::vector<int> contacts; // for movers: static slots it overlaps, as of the last test
    };
    // One cell of the grid: the slots of the entries whose boxes reach into it, and the layers they
    // are on as the entries hold them (all of them, and those of the entries that are no trigger),
    // so that a walk for other layers passes the cell by without reading its members.
    struct Cell {
        std::vector<int> slots;
        std::uint32_t layers = 0;
        std::uint32_t solidLayers = 0;
    };
    struct Pair {
        Handle<Collider> a; // the lower instance id
        Handle<Collider> b;
    };
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    struct PairEvent {
        enum class Kind { Enter, Stay, Exit };
        Kind kind;
        Pair pair;
    };
    struct NearestHit;

    void SyncIfStale();
    // The collider's slot here, transforms read as for a query; -1 when it is not registered here.
    int RegisteredSlot(const Collider* collider);
    void Refresh(int slot);
    void Insert(int slot);
    void Erase(int slot);
    // Makes the cell's layers those of its members again.
    void Remask(Cell& cell) const;
    // The same for every cell of the entry in the slot, after its layer or trigger flag changed.
    void RemaskCellsOf(int slot);
    void GrowGridBounds(const Bounds& box);
    CellRange RangeOf(const Bounds& box) const;
    void PrepareDense();
    void InvalidateDense();
    std::size_t DenseIndex(int x, int y, int z) const;
    const Cell* CellAt(int x, int y, int z) const;
    template <class Visit> void ForCandidates(const Bounds& box, Visit&& visit);
    template <class Visit, class Skip> void ForCandidates(const Bounds& box, Visit&& visit, Skip&& skip);
    // A cell whose members are on none of `layers` (of those no trigger, with `solidOnly`) is passed
    // by: the caller asks for it only while the entries' flags are current.
    template <class Visit>
    void ForRayCandidates(const Ray& ray, float maxDistance, Visit&& visit,
                          std::uint32_t layers = 0xFFFFFFFFu, bool solidOnly = false);
    bool Accepts(const Entry& e, LayerMask mask, QueryTriggers triggers) const;
    // Whether the layers and trigger flags the entries hold are the colliders' own: no field was
    // edited since they were read.
    bool EntryFlagsCurrent() const;
    void UpdateMoverFlags();
    bool CheckMover(int slot);
    void FindPairs(std::vector<PairKey>& out);
    void DeliverPairs(const std::vector<PairKey>& current);
    bool Solid(const Entry& e, const Collider* self) const;
    Vector3 Depenetrate(CharacterController& c, Vector3 position, Vector3& motion, bool pushUp,
                        CollisionFlags& flags);
    Vector3 Slide(CharacterController& c, Vector3 position, Vector3 delta, bool pushUp,
                  CollisionFlags& flags);

    World& world_;
    float cellSize_;
    std::vector<Entry> entries_;
    std::vector<int> free_;
    std::unordered_map<std::uint64_t, Cell> cells_;
    std::size_t emptyCells_ = 0;     // cells_ entries kept with nobody in them
    std::vector<const Cell*> dense_; // the cells of cells_ over denseRange_, or null
    CellRange denseRange_;
    bool denseValid_ = false;
    std::vector<int> large_;
    Bounds gridBounds_; // around every entry in the cells, for clipping rays
    bool hasGridBounds_ = false;
    bool gridBoundsDirty_ = false;
    std::vector<int> changedStatics_;
    bool staticsRemoved_ = false;
    bool moversDirty_ = true;      // every collider's mover flag must be found again (bodies changed)
    std::vector<int> moverChecks_; // colliders registered since: only their flag is unknown
    std::vector<int> movers_;      // the slots of every mover, by instance id
    std::vector<std::size_t> triggerMovers_; // scratch of FindPairs: where the triggers are in movers_
    // The slots of the static triggers (registered, not movers, finite), in no order: all that a mover
    // that is no trigger can pair with. Made again when a registration, a trigger or mover flag or a
    // shape's finiteness changed.
    std::vector<int> staticTriggers_;
    bool staticTriggersDirty_ = true;
    std::vector<Component*> callbackTargets_; // scratch of DeliverPairs
    // Scratch of each step, kept for their capacity.
    std::vector<Handle<Rigidbody>> bodiesScratch_;
    std::vector<PairKey> currentPairs_;
    std::vector<int> changedScratch_;
    std::vector<PairEvent> pairEvents_;
    std::uint64_t seenHierarchy_ = 0; // the world's hierarchy version the mover flags were made for
    std::vector<Handle<Rigidbody>> bodies_;
    std::map<PairKey, Pair> pairs_;
    std::uint32_t stamp_ = 0;
    std::uint64_t registrationVersion_ = 0;
    std::size_t lastStepPairTests_ = 0;
    // When the transforms were last read: frame count and fixed-step count.
    int syncedFrame_ = -1;
    std::uint64_t syncedStep_ = 0;
    double syncedFixedTime_ = -1.0;
    std::uint64_t stepCount_ = 0;
    bool everSynced_ = false;
    // What the shapes were last checked against: nothing moved or was edited since, nothing to read.
    std::uint64_t checkedTransformStamp_ = 0;
    std::uint64_t checkedFieldEdits_ = 0;
    bool everChecked_ = false;
};

// The current runtime's physics queries, for game code.
struct Physics {
    static bool Raycast(const Ray& ray, RaycastHit* hit,
                        float maxDistance = std::numeric_limits<float>::infinity(),
                        LayerMask mask = LayerMask::Everything(),
                        QueryTriggers triggers = QueryTriggers::Collide);
    static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results,
                               float maxDistance = std::numeric_limits<float>::infinity(),
                               LayerMask mask = LayerMask::Everything(),
                               QueryTriggers triggers = QueryTriggers::Collide);
    static int OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results,
                                     LayerMask mask = LayerMask::Everything(),
                                     QueryTriggers triggers = QueryTriggers::Collide);
    static bool Linecast(Vector3 from, Vector3 to, RaycastHit* hit = nullptr,
                         LayerMask mask = LayerMask::Everything(),
                         QueryTriggers triggers = QueryTriggers::Ignore);
    static bool RaycastCollider(const Collider* collider, const Ray& ray, RaycastHit* hit,
                                float maxDistance = std::numeric_limits<float>::infinity(),
                                LayerMask mask = LayerMask::Everything(),
                                QueryTriggers triggers = QueryTriggers::Collide);
    // True when nothing of `mask` (triggers ignored) lies between the two points.
    static bool LineOfSight(Vector3 from, Vector3 to, LayerMask mask = LayerMask::Everything());
    static void SyncTransforms();
};

// The physics system of the component's own world, or null: where its colliders and bodies register.
PhysicsSystem* PhysicsSystemOf(const Component& component);

} // namespace engine
