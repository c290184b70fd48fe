#include "engine/physics/physics_system.h"

#include "engine/base/exception_barrier.h"
#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr int kCoordLimit = 1 << 20;
constexpr long long kMaxCellsPerEntry = 4096;
// The most cells the flat lookup table covers (beyond, every lookup hashes).
constexpr long long kMaxDenseCells = 1 << 16;
constexpr float kContactEpsilon = 1e-5f;
// The steepest ground a controller may walk, in degrees, whatever its slopeLimit says.
constexpr float kMaxSlopeLimit = 89.0f;
// Steep contacts facing up at least this much can wedge a controller between them.
constexpr float kMinWedgeNormal = 0.05f;
// Up to this many static triggers, a mover that is no trigger is tried against their list instead of
// walking the grid's cells among every wall and floor around it.
constexpr std::size_t kTriggerListLimit = 64;
// Stands for an infinite query radius: beyond any finite shape, yet its square stays finite.
constexpr float kHugeRadius = 1e18f;

std::uint64_t CellKey(int x, int y, int z) {
    auto part = [](int v) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v + kCoordLimit) & 0x1FFFFFu);
    };
    return part(x) | (part(y) << 21) | (part(z) << 42);
}

int CellOf(float v, float cell) {
    float c = std::floor(v / cell);
    if (std::isnan(c)) {
        return 0; // a NaN shape never reaches the grid; queries made of NaN find nothing there
    }
    return static_cast<int>(
        std::clamp(c, static_cast<float>(-kCoordLimit + 1), static_cast<float>(kCoordLimit - 2)));
}

bool IsFinite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A ray made of NaN or infinite parts (a NaN length included; an infinite one is the default) hits
// nothing.
bool FiniteRay(const Ray& ray, float maxDistance) {
    return IsFinite(ray.origin) && IsFinite(ray.direction) && !std::isnan(maxDistance);
}

bool HitBefore(float d1, std::uint64_t id1, float d2, std::uint64_t id2) {
    return d1 < d2 || (d1 == d2 && id1 < id2);
}

float Component3(Vector3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// Calls `call` on every live, active and enabled component of the collider's object whose type
// overrides that callback (the others do nothing). The list is taken at the start (a component added
// by a callback waits for the next step) into `scratch`, lent out for the call so that a callback
// reaching here again gets a list of its own. The caller holds a dispatch of the world, so a
// component a callback destroys stays readable (and reads as dead) until the list is done.
template <class Call>
void ToComponents(Collider* self, TriggerCallback callback, std::vector<Component*>& scratch, Call call) {
    GameObject* object = self->gameObject();
    if (object == nullptr || !object->MayHandleTrigger(callback)) {
        return;
    }
    std::vector<Component*> targets = std::move(scratch);
    targets.clear();
    for (const auto& c : object->components()) {
        if (c->HandlesTrigger(callback)) {
            targets.push_back(c.get());
        }
    }
    for (Component* c : targets) {
        if (c->isActiveAndEnabled()) {
            RunGuarded("trigger callback", [&] { call(*c); });
        }
    }
    targets.clear();
    scratch = std::move(targets);
}

} // namespace

PhysicsSystem::PhysicsSystem(World& world, float cellSize)
    : world_(world), cellSize_(cellSize > 0.0f ? cellSize : kDefaultCellSize) {}

PhysicsSystem::~PhysicsSystem() {
    for (Entry& e : entries_) {
        if (e.collider != nullptr) {
            e.collider->slot_ = -1;
        }
    }
}

PhysicsSystem* PhysicsSystemOf(const Component& component) {
    World* w = component.world();
    return w != nullptr ? w->Get<PhysicsSystem>() : nullptr;
}

PhysicsSystem* PhysicsSystem::Current() {
    return CurrentSystem<PhysicsSystem>();
}

// Registration.

void PhysicsSystem::Add(Collider* collider) {
    if (collider == nullptr || collider->slot_ >= 0) {
        return;
    }
    int slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<int>(entries_.size());
        entries_.emplace_back();
    }
    Entry& e = entries_[slot];
    e = Entry{};
    e.collider = collider;
    e.id = collider->instanceId();
    e.shape = collider->ComputeShape();
    e.box = e.shape.Aabb();
    e.trigger = collider->isTrigger();
    e.layer = collider->gameObject()->layer();
    e.version = collider->transform()->version();
    collider->slot_ = slot;
    ++registrationVersion_;
    Insert(slot);
    changedStatics_.push_back(slot);
    moverChecks_.push_back(slot);
    staticTriggersDirty_ = true;
}

void PhysicsSystem::Remove(Collider* collider) {
    if (collider == nullptr || collider->slot_ < 0) {
        return;
    }
    int slot = collider->slot_;
    ++registrationVersion_;
    staticTriggersDirty_ = true;
    const Entry& gone = entries_[slot];
    std::uint64_t id = gone.id;
    Erase(slot);
    // Linear in the scene's size only where the collider had pairs or was a mover: an unload of
    // thousands of static colliders stays linear.
    if (gone.paired) {
        for (auto it = pairs_.begin(); it != pairs_.end();) {
            it = (it->first.first == id || it->first.second == id) ? pairs_.erase(it) : std::next(it);
        }
    }
    if (gone.mover) {
        std::erase(movers_, slot);
    } else {
        for (int m : movers_) {
            std::erase(entries_[m].contacts, slot);
        }
    }
    // Stale slots in changedStatics_ and moverChecks_ are harmless: an empty slot is skipped, a
    // reused one is listed again by Add.
    entries_[slot] = Entry{};
    free_.push_back(slot);
    collider->slot_ = -1;
}

void PhysicsSystem::Add(Rigidbody* body) {
    if (body != nullptr && !body->registered_) {
        body->registered_ = true;
        bodies_.emplace_back(body);
        moversDirty_ = true;
    }
}

void PhysicsSystem::Remove(Rigidbody* body) {
    if (body != nullptr && body->registered_) {
        body->registered_ = false;
        std::erase_if(bodies_, [body](const Handle<Rigidbody>& h) { return h.Get() == body || !h; });
        moversDirty_ = true;
    }
}

void PhysicsSystem::Moved(Collider* collider) {
    if (collider != nullptr && collider->slot_ >= 0) {
        Refresh(collider->slot_);
    }
}

// The grid.

PhysicsSystem::CellRange PhysicsSystem::RangeOf(const Bounds& box) const {
    Vector3 lo = box.min();
    Vector3 hi = box.max();
    return {CellOf(lo.x, cellSize_), CellOf(lo.y, cellSize_), CellOf(lo.z, cellSize_),
            CellOf(hi.x, cellSize_), CellOf(hi.y, cellSize_), CellOf(hi.z, cellSize_)};
}

void PhysicsSystem::Insert(int slot) {
    Entry& e = entries_[slot];
    e.cells = RangeOf(e.box);
    long long count = static_cast<long long>(e.cells.x1 - e.cells.x0 + 1) * (e.cells.y1 - e.cells.y0 + 1) *
                      (e.cells.z1 - e.cells.z0 + 1);
    e.nonFinite = !std::isfinite(e.box.center.x + e.box.extents.x + e.box.center.y + e.box.extents.y +
                                 e.box.center.z + e.box.extents.z);
    e.large = !e.nonFinite && count > kMaxCellsPerEntry;
    if (e.nonFinite) {
        return;
    }
    if (e.large) {
        large_.push_back(slot);
        return;
    }
    GrowGridBounds(e.box);
    const std::uint32_t layerBit = LayerMask::Layer(e.layer).value;
    for (int x = e.cells.x0; x <= e.cells.x1; ++x) {
        for (int y = e.cells.y0; y <= e.cells.y1; ++y) {
            for (int z = e.cells.z0; z <= e.cells.z1; ++z) {
                auto [it, made] = cells_.try_emplace(CellKey(x, y, z));
                if (made) {
                    InvalidateDense();
                } else if (it->second.slots.empty()) {
                    --emptyCells_;
                }
                Cell& cell = it->second;
                cell.slots.push_back(slot);
                cell.layers |= layerBit;
                if (!e.trigger) {
                    cell.solidLayers |= layerBit;
                }
            }
        }
    }
}

void PhysicsSystem::GrowGridBounds(const Bounds& box) {
    if (hasGridBounds_) {
        gridBounds_.Encapsulate(box);
    } else {
        gridBounds_ = box;
        hasGridBounds_ = true;
    }
}

void PhysicsSystem::Erase(int slot) {
    Entry& e = entries_[slot];
    if (e.nonFinite) {
        return;
    }
    if (e.large) {
        std::erase(large_, slot);
        return;
    }
    // The box around the grid only clips rays, so it may stay larger than its entries: it is made
    // again only when the entry leaving reached one of its faces.
    const Vector3 lo = e.box.min();
    const Vector3 hi = e.box.max();
    const Vector3 gridLo = gridBounds_.min();
    const Vector3 gridHi = gridBounds_.max();
    if (!(lo.x > gridLo.x && lo.y > gridLo.y && lo.z > gridLo.z && hi.x < gridHi.x && hi.y < gridHi.y &&
          hi.z < gridHi.z)) {
        gridBoundsDirty_ = true;
    }
    for (int x = e.cells.x0; x <= e.cells.x1; ++x) {
        for (int y = e.cells.y0; y <= e.cells.y1; ++y) {
            for (int z = e.cells.z0; z <= e.cells.z1; ++z) {
                auto it = cells_.find(CellKey(x, y, z));
                if (it == cells_.end()) {
                    continue;
                }
                auto& list = it->second.slots;
                auto pos = std::find(list.begin(), list.end(), slot);
                if (pos != list.end()) {
                    *pos = list.back();
                    list.pop_back();
                }
                Remask(it->second);
                // A moving collider leaves and enters cells every step: its empty cells are kept for
                // its return, and swept out together once they outnumber the rest.
                if (list.empty() && ++emptyCells_ > std::max<std::size_t>(1024, cells_.size() / 2)) {
                    std::erase_if(cells_, [](const auto& cell) { return cell.second.slots.empty(); });
                    emptyCells_ = 0;
                    InvalidateDense();
                }
            }
        }
    }
}

void PhysicsSystem::Remask(Cell& cell) const {
    cell.layers = 0;
    cell.solidLayers = 0;
    for (int s : cell.slots) {
        const Entry& member = entries_[s];
        const std::uint32_t bit = LayerMask::Layer(member.layer).value;
        cell.layers |= bit;
        if (!member.trigger) {
            cell.solidLayers |= bit;
        }
    }
}

void PhysicsSystem::RemaskCellsOf(int slot) {
    const Entry& e = entries_[slot];
    if (e.large || e.nonFinite) {
        return;
    }
    for (int x = e.cells.x0; x <= e.cells.x1; ++x) {
        for (int y = e.cells.y0; y <= e.cells.y1; ++y) {
            for (int z = e.cells.z0; z <= e.cells.z1; ++z) {
                if (auto it = cells_.find(CellKey(x, y, z)); it != cells_.end()) {
                    Remask(it->second);
                }
            }
        }
    }
}

void PhysicsSystem::Refresh(int slot) {
    Entry& e = entries_[slot];
    e.version = e.collider->transform()->version();
    const int layer = e.collider->gameObject()->layer();
    const bool relayered = layer != e.layer;
    e.layer = layer;
    WorldShape shape = e.collider->ComputeShape();
    bool trigger = e.collider->isTrigger();
    if (shape == e.shape && trigger == e.trigger) {
        if (relayered) {
            RemaskCellsOf(slot);
        }
        return;
    }
    e.shape = shape;
    const bool wasNonFinite = e.nonFinite;
    const bool retriggered = trigger != e.trigger;
    if (retriggered) {
        e.trigger = trigger;
        staticTriggersDirty_ = true;
    }
    Bounds box = shape.Aabb();
    bool regrid = e.large || e.nonFinite || RangeOf(box) != e.cells;
    if (regrid) {
        Erase(slot);
    }
    e.box = box;
    if (regrid) {
        Insert(slot);
        staticTriggersDirty_ = staticTriggersDirty_ || e.nonFinite != wasNonFinite;
    } else if (relayered || retriggered) {
        RemaskCellsOf(slot);
    }
    e.changed = true;
    if (e.mover) {
        e.retest = true;
    } else {
        changedStatics_.push_back(slot);
    }
}

void PhysicsSystem::SyncTransforms() {
    // Idle colliders cost nothing: with no transform moved and no shape field edited since the last
    // look there is nothing to read; with only transforms moved, only the colliders whose transform
    // (or an ancestor's) has a new version are read again.
    const std::uint64_t transformStamp = world_.transformStamp();
    const std::uint64_t fieldEdits = FieldEdits::count();
    const bool edited = !everChecked_ || fieldEdits != checkedFieldEdits_;
    if (edited || transformStamp != checkedTransformStamp_) {
        for (int slot = 0; slot < static_cast<int>(entries_.size()); ++slot) {
            Entry& e = entries_[slot];
            if (e.collider != nullptr && (edited || e.collider->transform()->version() != e.version)) {
                Refresh(slot);
            }
        }
        checkedTransformStamp_ = transformStamp;
        checkedFieldEdits_ = fieldEdits;
        everChecked_ = true;
    }
    everSynced_ = true;
    syncedFrame_ = world_.state().frameClock.time().frameCount;
    syncedStep_ = stepCount_;
    syncedFixedTime_ = world_.state().frameClock.time().fixedTime;
}

void PhysicsSystem::SyncIfStale() {
    const TimeState& t = world_.state().frameClock.time();
    if (!everSynced_ || t.frameCount != syncedFrame_ || stepCount_ != syncedStep_ ||
        t.fixedTime != syncedFixedTime_) {
        SyncTransforms();
    }
}

// The walks look cells up by the thousand: over the grid's box they read a flat table of the cells
// instead of hashing. The table holds the cells that existed when it was made (their lists stay where
// they are while the map rehashes); a new cell or a sweep makes it again at the next walk, and a cell
// outside its range is looked up in the map.
void PhysicsSystem::PrepareDense() {
    if (denseValid_) {
        return;
    }
    denseValid_ = true;
    dense_.clear();
    denseRange_ = CellRange{};
    if (!hasGridBounds_ || gridBoundsDirty_) {
        return; // the range is unknown: every cell is looked up in the map until the next change
    }
    const CellRange r = RangeOf(gridBounds_);
    const long long count = static_cast<long long>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) * (r.z1 - r.z0 + 1);
    if (count <= 0 || count > kMaxDenseCells) {
        return;
    }
    denseRange_ = r;
    dense_.assign(static_cast<std::size_t>(count), nullptr);
    for (int x = r.x0; x <= r.x1; ++x) {
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int z = r.z0; z <= r.z1; ++z) {
                auto it = cells_.find(CellKey(x, y, z));
                if (it != cells_.end()) {
                    dense_[DenseIndex(x, y, z)] = &it->second;
                }
            }
        }
    }
}

void PhysicsSystem::InvalidateDense() {
    denseValid_ = false;
    denseRange_ = CellRange{}; // empty: until the table is made again every lookup hashes
    dense_.clear();
}

std::size_t PhysicsSystem::DenseIndex(int x, int y, int z) const {
    const CellRange& r = denseRange_;
    return (static_cast<std::size_t>(x - r.x0) * static_cast<std::size_t>(r.y1 - r.y0 + 1) +
            static_cast<std::size_t>(y - r.y0)) *
               static_cast<std::size_t>(r.z1 - r.z0 + 1) +
           static_cast<std::size_t>(z - r.z0);
}

const PhysicsSystem::Cell* PhysicsSystem::CellAt(int x, int y, int z) const {
    const CellRange& r = denseRange_;
    if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1 && z >= r.z0 && z <= r.z1) {
        return dense_[DenseIndex(x, y, z)];
    }
    auto it = cells_.find(CellKey(x, y, z));
    return it != cells_.end() ? &it->second : nullptr;
}

template <class Visit> void PhysicsSystem::ForCandidates(const Bounds& box, Visit&& visit) {
    ForCandidates(box, visit, [](const Entry&) { return false; });
}

// `skip(entry)` passes over an entry before its box is even compared.
template <class Visit, class Skip>
void PhysicsSystem::ForCandidates(const Bounds& box, Visit&& visit, Skip&& skip) {
    ++stamp_;
    for (int slot : large_) {
        Entry& e = entries_[slot];
        e.stamp = stamp_;
        if (!skip(e) && e.box.Intersects(box)) {
            visit(slot);
        }
    }
    CellRange r = RangeOf(box);
    long long count = static_cast<long long>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) * (r.z1 - r.z0 + 1);
    if (count > static_cast<long long>(entries_.size()) * 4 + 64) {
        for (int slot = 0; slot < static_cast<int>(entries_.size()); ++slot) {
            Entry& e = entries_[slot];
            if (e.collider != nullptr && !e.nonFinite && e.stamp != stamp_ && !skip(e) &&
                e.box.Intersects(box)) {
                e.stamp = stamp_;
                visit(slot);
            }
        }
        return;
    }
    for (int x = r.x0; x <= r.x1; ++x) {
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int z = r.z0; z <= r.z1; ++z) {
                const Cell* cell = CellAt(x, y, z);
                if (cell == nullptr) {
                    continue;
                }
                for (int slot : cell->slots) {
                    Entry& e = entries_[slot];
                    if (e.stamp != stamp_) {
                        e.stamp = stamp_;
                        if (!skip(e) && e.box.Intersects(box)) {
                            visit(slot);
                        }
                    }
                }
            }
        }
    }
}

// Walks the grid cells along the ray in order (a 3D digital differential analyser). `visit(slot)`
// returns the distance of the nearest hit found so far; the walk stops once a cell starts beyond it.
template <class Visit>
void PhysicsSystem::ForRayCandidates(const Ray& ray, float maxDistance, Visit&& visit, std::uint32_t layers,
                                     bool solidOnly) {
    ++stamp_;
    float best = maxDistance;
    for (int slot : large_) {
        entries_[slot].stamp = stamp_;
        best = std::min(best, visit(slot));
    }
    if (cells_.empty() || ray.direction.sqrMagnitude() == 0.0f) {
        return;
    }
    // Clip the ray to the box around everything in the grid.
    if (gridBoundsDirty_) {
        gridBoundsDirty_ = false;
        hasGridBounds_ = false;
        for (const Entry& e : entries_) {
            if (e.collider != nullptr && !e.large) {
                GrowGridBounds(e.box);
            }
        }
    }
    if (!hasGridBounds_) {
        return;
    }
    PrepareDense();
    const Bounds& all = gridBounds_;
    float t0 = all.IntersectRay(ray, best);
    if (t0 < 0.0f) {
        return;
    }
    float tEnd = best;
    {
        // Where the ray leaves the box (bounded by the query length).
        Vector3 lo = all.min();
        Vector3 hi = all.max();
        for (int i = 0; i < 3; ++i) {
            float d = Component3(ray.direction, i);
            if (std::fabs(d) > 1e-12f) {
                float o = Component3(ray.origin, i);
                float tl = (Component3(lo, i) - o) / d;
                float th = (Component3(hi, i) - o) / d;
                tEnd = std::min(tEnd, std::max(tl, th));
            }
        }
    }
    Vector3 p = ray.GetPoint(t0);
    int cell[3] = {CellOf(p.x, cellSize_), CellOf(p.y, cellSize_), CellOf(p.z, cellSize_)};
    int step[3];
    float tMax[3];
    float tDelta[3];
    for (int i = 0; i < 3; ++i) {
        float d = Component3(ray.direction, i);
        float o = Component3(p, i);
        if (d > 1e-12f) {
            step[i] = 1;
            tMax[i] = t0 + ((static_cast<float>(cell[i]) + 1.0f) * cellSize_ - o) / d;
            tDelta[i] = cellSize_ / d;
        } else if (d < -1e-12f) {
            step[i] = -1;
            tMax[i] = t0 + (static_cast<float>(cell[i]) * cellSize_ - o) / d;
            tDelta[i] = -cellSize_ / d;
        } else {
            step[i] = 0;
            tMax[i] = std::numeric_limits<float>::infinity();
            tDelta[i] = std::numeric_limits<float>::infinity();
        }
    }
    for (int guard = 0; guard < 1000000; ++guard) {
        const Cell* at = CellAt(cell[0], cell[1], cell[2]);
        if (at != nullptr && ((solidOnly ? at->solidLayers : at->layers) & layers) != 0) {
            for (int slot : at->slots) {
                Entry& e = entries_[slot];
                if (e.stamp != stamp_) {
                    e.stamp = stamp_;
                    best = std::min(best, visit(slot));
                }
            }
        }
        int axis = tMax[0] <= tMax[1] ? (tMax[0] <= tMax[2] ? 0 : 2) : (tMax[1] <= tMax[2] ? 1 : 2);
        float cellExit = tMax[axis];
        if (cellExit > best || cellExit > tEnd || !std::isfinite(cellExit)) {
            return;
        }
        cell[axis] += step[axis];
        tMax[axis] += tDelta[axis];
    }
}

bool PhysicsSystem::EntryFlagsCurrent() const {
    return everChecked_ && FieldEdits::count() == checkedFieldEdits_;
}

bool PhysicsSystem::Accepts(const Entry& e, LayerMask mask, QueryTriggers triggers) const {
    if (e.collider == nullptr || e.nonFinite) {
        return false;
    }
    if (triggers == QueryTriggers::Ignore && e.collider->isTrigger()) {
        return false;
    }
    return mask.Contains(e.collider->gameObject()->layer());
}

// Queries.

// The nearest accepted hit of one ray over the candidates a walk offers.
struct PhysicsSystem::NearestHit {
    PhysicsSystem& system;
    const Ray& ray;
    float maxDistance;
    LayerMask mask;
    QueryTriggers triggers;
    int slot = -1;
    ShapeHit best{std::numeric_limits<float>::infinity(), {}};
    // While the entries' flags are the colliders' own, a collider of another layer (a crowd of
    // avatars under a floor probe) is passed over without reading its object.
    bool flagsCurrent = system.EntryFlagsCurrent();

    float Consider(int candidate) {
        const Entry& e = system.entries_[candidate];
        if (flagsCurrent && (!mask.Contains(e.layer) || (triggers == QueryTriggers::Ignore && e.trigger))) {
            return best.distance;
        }
        ShapeHit h;
        // The box first: it is at hand, while the mask and trigger test read the collider's object
        // (unless the flags held here, tested above, are its own).
        if (e.box.IntersectRay(ray, best.distance) >= 0.0f &&
            (flagsCurrent ? e.collider != nullptr && !e.nonFinite : system.Accepts(e, mask, triggers)) &&
            RayShape(e.shape, ray, maxDistance, h) &&
            (slot < 0 || HitBefore(h.distance, e.id, best.distance, system.entries_[slot].id))) {
            best = h;
            slot = candidate;
        }
        return best.distance;
    }
    bool Report(RaycastHit* hit) const {
        if (slot >= 0 && hit != nullptr) {
            *hit = RaycastHit{system.entries_[slot].collider, ray.GetPoint(best.distance), best.normal,
                              best.distance};
        }
        return slot >= 0;
    }
};

bool PhysicsSystem::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, LayerMask mask,
                            QueryTriggers triggers) {
    if (!FiniteRay(ray, maxDistance)) {
        return false;
    }
    SyncIfStale();
    NearestHit nearest{*this, ray, maxDistance, mask, triggers};
    // While the entries' flags are current, the cells' layers are too: a floor probe passes the
    // cells of a crowd of avatars by.
    const bool byCell = nearest.flagsCurrent;
    ForRayCandidates(
        ray, maxDistance, [&](int slot) { return nearest.Consider(slot); },
        byCell ? mask.value : LayerMask::Everything().value, byCell && triggers == QueryTriggers::Ignore);
    return nearest.Report(hit);
}

int PhysicsSystem::RegisteredSlot(const Collider* collider) {
    if (collider == nullptr || collider->slot_ < 0) {
        return -1;
    }
    SyncIfStale();
    const int slot = collider->slot_;
    // A slot of another world's physics is not this system's.
    return slot < static_cast<int>(entries_.size()) && entries_[slot].collider == collider ? slot : -1;
}

bool PhysicsSystem::RaycastCollider(const Collider* collider, const Ray& ray, RaycastHit* hit,
                                    float maxDistance, LayerMask mask, QueryTriggers triggers) {
    if (!FiniteRay(ray, maxDistance)) {
        return false;
    }
    const int slot = RegisteredSlot(collider);
    if (slot < 0) {
        return false;
    }
    NearestHit nearest{*this, ray, maxDistance, mask, triggers};
    nearest.Consider(slot);
    return nearest.Report(hit);
}

bool PhysicsSystem::RegisteredBounds(const Collider* collider, Bounds* box) {
    const int slot = RegisteredSlot(collider);
    if (slot < 0 || entries_[slot].nonFinite) {
        return false;
    }
    if (box != nullptr) {
        *box = entries_[slot].box;
    }
    return true;
}

bool PhysicsSystem::RaycastBruteForce(const Ray& ray, RaycastHit* hit, float maxDistance, LayerMask mask,
                                      QueryTriggers triggers) {
    SyncIfStale();
    NearestHit nearest{*this, ray, maxDistance, mask, triggers};
    for (int slot = 0; slot < static_cast<int>(entries_.size()); ++slot) {
        nearest.Consider(slot);
    }
    return nearest.Report(hit);
}

int PhysicsSystem::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance,
                                   LayerMask mask, QueryTriggers triggers) {
    if (!FiniteRay(ray, maxDistance)) {
        return 0;
    }
    SyncIfStale();
    std::vector<std::pair<std::uint64_t, RaycastHit>> found;
    ForRayCandidates(ray, maxDistance, [&](int slot) {
        const Entry& e = entries_[slot];
        ShapeHit h;
        if (Accepts(e, mask, triggers) && RayShape(e.shape, ray, maxDistance, h)) {
            found.push_back({e.id, RaycastHit{e.collider, ray.GetPoint(h.distance), h.normal, h.distance}});
        }
        return maxDistance;
    });
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        return HitBefore(x.second.distance, x.first, y.second.distance, y.first);
    });
    std::size_t n = std::min(found.size(), results.size());
    for (std::size_t i = 0; i < n; ++i) {
        results[i] = found[i].second;
    }
    return static_cast<int>(n);
}

int PhysicsSystem::OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results,
                                         LayerMask mask, QueryTriggers triggers) {
    if (!IsFinite(position) || std::isnan(radius)) {
        return 0;
    }
    SyncIfStale();
    // An infinite radius reaches every collider; the sphere is then as large as the grid's floats allow.
    WorldShape sphere = WorldShape::Swept(position, position, std::min(radius, kHugeRadius));
    struct Found {
        float distance;
        std::uint64_t id;
        Collider* collider;
    };
    std::vector<Found> found;
    ForCandidates(sphere.Aabb(), [&](int slot) {
        const Entry& e = entries_[slot];
        if (Accepts(e, mask, triggers) && ShapesOverlap(sphere, e.shape)) {
            found.push_back({ShapeDistance(e.shape, position), e.id, e.collider});
        }
    });
    std::sort(found.begin(), found.end(),
              [](const Found& x, const Found& y) { return HitBefore(x.distance, x.id, y.distance, y.id); });
    std::size_t n = std::min(found.size(), results.size());
    for (std::size_t i = 0; i < n; ++i) {
        results[i] = found[i].collider;
    }
    return static_cast<int>(n);
}

bool PhysicsSystem::Linecast(Vector3 from, Vector3 to, RaycastHit* hit, LayerMask mask,
                             QueryTriggers triggers) {
    Vector3 d = to - from;
    float length = d.magnitude();
    if (length <= Mathf::Epsilon) {
        return false;
    }
    return Raycast(Ray(from, d), hit, length, mask, triggers);
}

// The step.

// Whether the collider in the slot moves (a character controller, or a collider under an enabled
// body); a change of the flag is handled here. True when the flag changed.
bool PhysicsSystem::CheckMover(int slot) {
    Entry& e = entries_[slot];
    Rigidbody* body = e.collider->attachedRigidbody();
    bool mover = dynamic_cast<CharacterController*>(e.collider) != nullptr ||
                 (body != nullptr && body->isActiveAndEnabled());
    if (mover == e.mover) {
        return false;
    }
    e.mover = mover;
    e.contacts.clear();
    e.retest = true;
    staticTriggersDirty_ = true;
    if (mover) {
        for (int m : movers_) {
            std::erase(entries_[m].contacts, slot);
        }
    } else {
        changedStatics_.push_back(slot);
    }
    return true;
}

void PhysicsSystem::UpdateMoverFlags() {
    if (world_.hierarchyVersion() != seenHierarchy_) {
        seenHierarchy_ = world_.hierarchyVersion(); // a collider may have moved under or away from a body
        moversDirty_ = true;
    }
    auto byId = [this](int x, int y) { return entries_[x].id < entries_[y].id; };
    if (moversDirty_) {
        moversDirty_ = false;
        moverChecks_.clear();
        std::vector<int> movers;
        for (int slot = 0; slot < static_cast<int>(entries_.size()); ++slot) {
            if (entries_[slot].collider != nullptr) {
                CheckMover(slot);
                if (entries_[slot].mover) {
                    movers.push_back(slot);
                }
            }
        }
        std::sort(movers.begin(), movers.end(), byId);
        movers_ = std::move(movers);
        return;
    }
    // Only colliders registered since the last step can have a flag not yet known.
    for (int slot : moverChecks_) {
        if (entries_[slot].collider != nullptr && CheckMover(slot) && entries_[slot].mover) {
            movers_.insert(std::lower_bound(movers_.begin(), movers_.end(), slot, byId), slot);
        }
    }
    moverChecks_.clear();
}

void PhysicsSystem::FindPairs(std::vector<PairKey>& out) {
    lastStepPairTests_ = 0;
    auto key = [](std::uint64_t x, std::uint64_t y) { return x < y ? PairKey{x, y} : PairKey{y, x}; };
    // Statics that changed since the last pass, each once.
    ++stamp_;
    const std::uint32_t changedMark = stamp_;
    std::vector<int>& changed = changedScratch_;
    changed.clear();
    for (int slot : changedStatics_) {
        Entry& e = entries_[slot];
        if (e.collider != nullptr && !e.mover && e.stamp != changedMark) {
            e.stamp = changedMark;
            changed.push_back(slot);
        }
    }
    if (staticTriggersDirty_) {
        staticTriggersDirty_ = false;
        staticTriggers_.clear();
        for (int slot = 0; slot < static_cast<int>(entries_.size()); ++slot) {
            const Entry& o = entries_[slot];
            if (o.collider != nullptr && o.trigger && !o.mover && !o.nonFinite) {
                staticTriggers_.push_back(slot);
            }
        }
    }
    const bool scanTriggers = staticTriggers_.size() <= kTriggerListLimit;
    for (int m : movers_) {
        Entry& e = entries_[m];
        if (e.nonFinite) {
            e.contacts.clear();
            continue;
        }
        if ((e.changed || e.retest) && !e.trigger && scanTriggers) {
            // What the grid would offer it: the static triggers its box meets.
            e.contacts.clear();
            for (int s : staticTriggers_) {
                if (e.box.Intersects(entries_[s].box)) {
                    ++lastStepPairTests_;
                    if (ShapesOverlap(e.shape, entries_[s].shape)) {
                        e.contacts.push_back(s);
                    }
                }
            }
            e.retest = false;
        } else if (e.changed || e.retest) {
            e.contacts.clear();
            // Only a trigger pairs with anything; another mover is paired below.
            ForCandidates(
                e.box,
                [&](int s) {
                    ++lastStepPairTests_;
                    if (ShapesOverlap(e.shape, entries_[s].shape)) {
                        e.contacts.push_back(s);
                    }
                },
                [&](const Entry& o) { return o.mover || !(e.trigger || o.trigger); });
            e.retest = false;
        } else if (!changed.empty()) {
            std::erase_if(e.contacts, [&](int s) {
                return std::find(changed.begin(), changed.end(), s) != changed.end();
            });
            for (int s : changed) {
                const Entry& o = entries_[s];
                if ((e.trigger || o.trigger) && !o.nonFinite && e.box.Intersects(o.box)) {
                    ++lastStepPairTests_;
                    if (ShapesOverlap(e.shape, o.shape)) {
                        e.contacts.push_back(s);
                    }
                }
            }
        }
        for (int s : e.contacts) {
            out.push_back(key(e.id, entries_[s].id));
        }
    }
    // Two movers pair only when one of them is a trigger: each trigger mover is tried against every
    // other mover, and a pair of two triggers once (from the earlier of the two).
    triggerMovers_.clear();
    for (std::size_t i = 0; i < movers_.size(); ++i) {
        if (entries_[movers_[i]].trigger) {
            triggerMovers_.push_back(i);
        }
    }
    for (std::size_t i : triggerMovers_) {
        const Entry& x = entries_[movers_[i]];
        for (std::size_t j = 0; j < movers_.size(); ++j) {
            const Entry& y = entries_[movers_[j]];
            if (j == i || (y.trigger && j < i)) {
                continue;
            }
            if (!x.nonFinite && !y.nonFinite && x.box.Intersects(y.box)) {
                ++lastStepPairTests_;
                // In the movers' order, as the narrow phase always saw them.
                if (i < j ? ShapesOverlap(x.shape, y.shape) : ShapesOverlap(y.shape, x.shape)) {
                    out.push_back(key(x.id, y.id));
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void PhysicsSystem::DeliverPairs(const std::vector<PairKey>& current) {
    // Whatever the callbacks destroy is freed only once every list below is done with it.
    World::Dispatch dispatch(world_);
    using Kind = PairEvent::Kind;
    std::vector<PairEvent>& events = pairEvents_;
    events.clear();
    // Both in key order: one walk finds the kept pairs that are current no more.
    auto now = current.begin();
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        while (now != current.end() && *now < it->first) {
            ++now;
        }
        if (now == current.end() || it->first < *now) {
            events.push_back({Kind::Exit, it->second});
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
    auto byId = [this](std::uint64_t id) -> Collider* {
        for (int m : movers_) {
            if (entries_[m].id == id) {
                return entries_[m].collider;
            }
        }
        return nullptr;
    };
    // Both in key order: one walk over the kept pairs finds each current one.
    auto kept = pairs_.begin();
    for (const PairKey& k : current) {
        while (kept != pairs_.end() && kept->first < k) {
            ++kept;
        }
        if (kept != pairs_.end() && kept->first == k) {
            events.push_back({Kind::Stay, kept->second});
            continue;
        }
        // One side is a mover; find the other among the mover's contacts or the movers.
        Collider* a = byId(k.first);
        Collider* b = byId(k.second);
        Collider* mover = a != nullptr ? a : b;
        if (mover == nullptr) {
            continue;
        }
        std::uint64_t otherId = mover == a ? k.second : k.first;
        Collider* other = mover == a ? b : a;
        if (other == nullptr) {
            for (int s : entries_[mover->slot_].contacts) {
                if (entries_[s].id == otherId) {
                    other = entries_[s].collider;
                    break;
                }
            }
        }
        if (other == nullptr) {
            continue;
        }
        Pair p = mover->instanceId() < other->instanceId() ? Pair{mover, other} : Pair{other, mover};
        pairs_.emplace_hint(kept, k, p);
        entries_[mover->slot_].paired = true;
        entries_[other->slot_].paired = true;
        events.push_back({Kind::Enter, p});
    }
    for (const PairEvent& ev : events) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? ev.pair.a.Get() : ev.pair.b.Get();
            Collider* other = side == 0 ? ev.pair.b.Get() : ev.pair.a.Get();
            // A collider switched off by an earlier callback of this step hears nothing more.
            if (self == nullptr || other == nullptr || self->slot_ < 0 || other->slot_ < 0) {
                break;
            }
            const TriggerCallback callback = ev.kind == Kind::Enter  ? TriggerCallback::Enter
                                             : ev.kind == Kind::Stay ? TriggerCallback::Stay
                                                                     : TriggerCallback::Exit;
            ToComponents(self, callback, callbackTargets_, [&](Component& c) {
                if (ev.kind == Kind::Enter) {
                    c.OnTriggerEnter(other);
                } else if (ev.kind == Kind::Stay) {
                    c.OnTriggerStay(other);
                } else {
                    c.OnTriggerExit(other);
                }
            });
        }
    }
}

void PhysicsSystem::FixedStep() {
    float dt = static_cast<float>(world_.state().frameClock.time().fixedDeltaTime);
    // A copy: a body's motion may reach game code that adds or removes bodies.
    bodiesScratch_.assign(bodies_.begin(), bodies_.end());
    for (const Handle<Rigidbody>& h : bodiesScratch_) {
        if (Rigidbody* body = h.Get(); body != nullptr && body->isActiveAndEnabled()) {
            body->Integrate(gravity, dt);
        }
    }
    SyncTransforms();
    UpdateMoverFlags();
    std::vector<PairKey>& current = currentPairs_;
    current.clear();
    FindPairs(current);
    changedStatics_.clear();
    for (int m : movers_) { // only a mover's flag is read
        entries_[m].changed = false;
    }
    ++stepCount_;
    syncedStep_ = stepCount_;
    DeliverPairs(current);
}

// The character controller.

bool PhysicsSystem::Solid(const Entry& e, const Collider* self) const {
    return e.collider != nullptr && !e.nonFinite && e.collider != self && !e.mover &&
           !e.collider->isTrigger();
}

namespace {
WorldShape ControllerAt(const CharacterController& c, Vector3 position) {
    WorldShape now = c.ComputeShape();
    Vector3 offset = position - c.transform()->position();
    return WorldShape::Swept(now.a + offset, now.b + offset, now.radius);
}
} // namespace

Vector3 PhysicsSystem::Depenetrate(CharacterController& c, Vector3 position, Vector3& motion, bool pushUp,
                                   CollisionFlags& flags) {
    // Below 90 degrees whatever was asked: a wall must never count as ground (the lift below divides
    // by the normal's height). fmax maps NaN to 0.
    const float limit = std::fmin(std::fmax(c.slopeLimit, 0.0f), kMaxSlopeLimit);
    const float walkable = std::cos(limit * Mathf::Deg2Rad) - 1e-4f;
    // The last steep contact's sideways push: two steep sides pushing against each other (a V gap
    // narrower than the controller) hold it up like ground instead of passing it to and fro.
    Vector3 steepPush{};
    for (int iteration = 0; iteration < 8; ++iteration) {
        WorldShape shape = ControllerAt(c, position);
        float deepest = kContactEpsilon;
        std::uint64_t deepestId = 0;
        Vector3 normal{};
        ForCandidates(shape.Aabb(), [&](int slot) {
            const Entry& e = entries_[slot];
            Vector3 n;
            float depth = 0.0f;
            if (Solid(e, &c) && SweptPenetration(shape, e.shape, n, depth) &&
                (depth > deepest || (depth == deepest && e.id < deepestId))) {
                deepest = depth;
                deepestId = e.id;
                normal = n;
            }
        });
        if (deepestId == 0) {
            break;
        }
        const Vector3 flat = Vector3{normal.x, 0.0f, normal.z}.normalized();
        const bool wedged = normal.y >= kMinWedgeNormal && Vector3::Dot(flat, steepPush) < -0.5f;
        if (normal.y >= walkable || wedged) {
            flags = flags | CollisionFlags::Below;
            // Ground is left by lifting, so that standing on a slope does not slide down it.
            position.y +=
                pushUp || motion.y <= 0.0f ? deepest / std::max(normal.y, kMinWedgeNormal) : deepest;
            if (motion.y < 0.0f) {
                motion.y = 0.0f;
            }
        } else if (normal.y <= -0.3f) {
            flags = flags | CollisionFlags::Above;
            position += normal * deepest;
            if (motion.y > 0.0f) {
                motion.y = 0.0f;
            }
        } else {
            flags = flags | CollisionFlags::Sides;
            // Walls and ground too steep to walk push sideways only: they cannot be climbed.
            const Vector3 side = flat.sqrMagnitude() == 0.0f ? normal : flat;
            position += side * (deepest / std::max(Vector3::Dot(normal, side), 0.1f));
            float into = Vector3::Dot(motion, side);
            if (into < 0.0f) {
                motion -= side * into;
            }
            if (normal.y >= kMinWedgeNormal) {
                steepPush = flat;
            }
        }
    }
    return position;
}

Vector3 PhysicsSystem::Slide(CharacterController& c, Vector3 position, Vector3 delta, bool pushUp,
                             CollisionFlags& flags) {
    float length = delta.magnitude();
    if (length <= 0.0f) {
        return position;
    }
    float radius = std::max(ControllerAt(c, position).radius, 0.02f);
    // Counted in floats first: a huge move or a NaN radius must not reach the cast.
    const float want = std::ceil(length / (radius * 0.5f));
    int steps = want >= 1.0f ? static_cast<int>(std::min(want, 256.0f)) : 1;
    Vector3 motion = delta / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
        position += motion;
        position = Depenetrate(c, position, motion, pushUp, flags);
    }
    return position;
}

CollisionFlags PhysicsSystem::MoveController(CharacterController& c, Vector3 motion) {
    if (!IsFinite(motion)) {
        Log::Warning("CharacterController.Move called with a non-finite motion");
        return c.flags_;
    }
    if (motion.magnitude() < c.minMoveDistance) {
        return c.flags_;
    }
    SyncIfStale();
    Transform* t = c.transform();
    const Vector3 start = t->position();
    Vector3 position = start;
    CollisionFlags flags = CollisionFlags::None;
    Vector3 horizontal{motion.x, 0.0f, motion.z};
    if (horizontal.sqrMagnitude() > 0.0f) {
        CollisionFlags plain = CollisionFlags::None;
        Vector3 slid = Slide(c, position, horizontal, false, plain);
        Vector3 chosen = slid;
        CollisionFlags chosenFlags = plain;
        if (HasFlag(plain, CollisionFlags::Sides) && c.stepOffset > 0.0f) {
            // Try the same move from higher up and settle back down: a ledge lower than the step
            // offset is climbed when that gets further.
            CollisionFlags up = CollisionFlags::None;
            Vector3 raised = Slide(c, position, Vector3::up() * c.stepOffset, false, up);
            CollisionFlags across = CollisionFlags::None;
            Vector3 moved = Slide(c, raised, horizontal, false, across);
            CollisionFlags down = CollisionFlags::None;
            Vector3 landed = Slide(c, moved, Vector3::down() * (raised.y - position.y), true, down);
            Vector3 dir = horizontal.normalized();
            float plainProgress = Vector3::Dot(slid - position, dir);
            float stepProgress = Vector3::Dot(landed - position, dir);
            if (HasFlag(down, CollisionFlags::Below) && stepProgress > plainProgress + 1e-4f) {
                chosen = landed;
                chosenFlags = across | down;
            }
        }
        position = chosen;
        flags = flags | chosenFlags;
    }
    if (motion.y != 0.0f) {
        position = Slide(c, position, Vector3{0.0f, motion.y, 0.0f}, motion.y < 0.0f, flags);
    }
    t->SetPosition(position);
    const TimeState& time = world_.state().frameClock.time();
    double dt = time.inFixedStep ? time.fixedDeltaTime : time.deltaTime;
    c.velocity_ = dt > 0.0 ? (position - start) / static_cast<float>(dt) : Vector3::zero();
    c.flags_ = flags;
    Moved(&c);
    return flags;
}

// The facade.

namespace {
PhysicsSystem* Need() {
    return PhysicsSystem::Current();
}
} // namespace

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, LayerMask mask,
                      QueryTriggers triggers) {
    PhysicsSystem* p = Need();
    return p != nullptr && p->Raycast(ray, hit, maxDistance, mask, triggers);
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, LayerMask mask,
                             QueryTriggers triggers) {
    PhysicsSystem* p = Need();
    return p != nullptr ? p->RaycastNonAlloc(ray, results, maxDistance, mask, triggers) : 0;
}

int Physics::OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results,
                                   LayerMask mask, QueryTriggers triggers) {
    PhysicsSystem* p = Need();
    return p != nullptr ? p->OverlapSphereNonAlloc(position, radius, results, mask, triggers) : 0;
}

bool Physics::RaycastCollider(const Collider* collider, const Ray& ray, RaycastHit* hit, float maxDistance,
                              LayerMask mask, QueryTriggers triggers) {
    PhysicsSystem* p = Need();
    return p != nullptr && p->RaycastCollider(collider, ray, hit, maxDistance, mask, triggers);
}

bool Physics::Linecast(Vector3 from, Vector3 to, RaycastHit* hit, LayerMask mask, QueryTriggers triggers) {
    PhysicsSystem* p = Need();
    return p != nullptr && p->Linecast(from, to, hit, mask, triggers);
}

bool Physics::LineOfSight(Vector3 from, Vector3 to, LayerMask mask) {
    return !Linecast(from, to, nullptr, mask, QueryTriggers::Ignore);
}

void Physics::SyncTransforms() {
    if (PhysicsSystem* p = Need()) {
        p->SyncTransforms();
    }
}

} // namespace engine
