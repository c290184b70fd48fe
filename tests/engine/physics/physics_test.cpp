/*
 * Drives the engine's physics in a headless world with small built scenes and checks what ray and
 * overlap queries, character controllers, rigid bodies and trigger callbacks give back.
 * PhysicsTest holds the helpers that place objects and run one physics step; TriggerTest adds a
 * trigger zone, a kinematic mover and one shared log, which TriggerLog components fill and Take()
 * reads and empties. The usual path is to place objects, step or sync the world, then ask a query
 * or compare the log. The random tests use fixed seeds and hold the engine's answer against an
 * exhaustive check of all colliders. Several tables of cases build on the state left by the row
 * before, so their rows can't be reordered freely.
 */
#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/shapes.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::CharacterController;
using engine::Collider;
using engine::CollisionFlags;
using engine::GameObject;
using engine::LayerMask;
using engine::Physics;
using engine::Quaternion;
using engine::QueryTriggers;
using engine::Ray;
using engine::RaycastHit;
using engine::Rigidbody;
using engine::SphereCollider;
using engine::Vector3;

// Writes every trigger callback its object gets as "<kind> <other object>".
class TriggerLog : public engine::Component {
public:
    // Must be set before the first step that makes a contact, since Add writes through it
    // unchecked. Several objects may share one vector, and then the order in which the two sides
    // of a pair are told can be checked too.
    std::vector<std::string>* out = nullptr;
    void OnTriggerEnter(Collider* other) override { Add("enter", other); }
    void OnTriggerStay(Collider* other) override { Add("stay", other); }
    void OnTriggerExit(Collider* other) override { Add("exit", other); }

private:
    // The listener's own name comes first, so the zone meeting the mover gives "Zone enter Mover"
    // and the mover's side of the same event gives "Mover enter Zone".
    void Add(const char* kind, Collider* other) {
        out->push_back(gameObject()->name() + " " + kind + " " + other->gameObject()->name());
    }
};

// Fixture for everything that needs a world. The helpers return the component and not the object,
// because tests edit component fields and can still reach the object through gameObject() or
// transform().
class PhysicsTest : public test_support::HeadlessWorldTest {
protected:
    // One frame that runs exactly one physics step.
    void PhysicsStep() { world.Step(0.02); }

    // The transform is set before the collider is added, but the size is written after it, so
    // callers rely on an edited shape field being noticed by the next query. Size is the full edge
    // length: a size of 2 at z = 10 has its near face at z = 9.
    BoxCollider* Box(const std::string& name, Vector3 position, Vector3 size, Quaternion rotation = {}) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetPosition(position);
        o->transform()->SetRotation(rotation);
        auto* box = o->AddComponent<BoxCollider>();
        box->size = size;
        return box;
    }
    // With a height of 2 and a radius of 0.5, a controller standing on a floor whose top is y = 0
    // has its centre at y = 1, and one pressed against a wall stops 0.5 short of the face. The
    // expected positions below come from these two numbers. Slope and step limits keep their
    // defaults.
    CharacterController* Controller(Vector3 position) {
        GameObject* o = GameObject::Create("Player");
        o->transform()->SetPosition(position);
        auto* c = o->AddComponent<CharacterController>();
        c->radius = 0.5f;
        c->height = 2.0f;
        return c;
    }
    // Gives access to what the tests ask of the system object itself, such as the brute force ray
    // and the pair counters. It dereferences Current(), so a physics system has to be alive.
    engine::PhysicsSystem& physics() { return *engine::PhysicsSystem::Current(); }
};

// No step runs between building the scene and the first ray, so this also checks that colliders
// made in this frame are already found, with their final sizes.
TEST_F(PhysicsTest, RaysHitEachShapeAtItsSurfaceAndMissFromInside) {
    auto* box = Box("Box", {0, 0, 10}, {2, 2, 2});
    auto* turned = Box("Turned", {20, 0, 0}, {2, 2, 2}, Quaternion::Euler(0, 45, 0));
    GameObject* s = GameObject::Create("Sphere");
    s->transform()->SetPosition({0, 10, 0});
    s->AddComponent<SphereCollider>()->radius = 1.0f;
    GameObject* c = GameObject::Create("Capsule");
    c->transform()->SetPosition({-10, 0, 0});
    auto* capsule = c->AddComponent<CapsuleCollider>();
    capsule->radius = 0.5f;
    capsule->height = 3.0f;
    (void)box;
    (void)turned;
    // The turned box is approached square to one face. The origin is 5 * sqrt(2) back in both x
    // and z, which is 10 from the centre; less the half extent of 1, the hit is at 9. The
    // direction {1, 0, 1} isn't of unit length, so the distance must be in world units and not in
    // multiples of the direction.
    const float diagonal = std::sqrt(2.0f);
    struct Case {
        const char* what;
        Vector3 origin;
        Vector3 direction;
        const char* hit; // null: no hit
        Vector3 point;
        Vector3 normal;
        float distance;
    };
    // The capsule's height includes its round ends: height 3 reaches 1.5 below the centre, so a
    // ray from y = -5 travels 3.5. A ray that starts inside a shape reports nothing, not even the
    // far surface it leaves through.
    const Case cases[] = {
        {"box face", {0, 0, 0}, {0, 0, 1}, "Box", {0, 0, 9}, {0, 0, -1}, 9},
        {"box from above", {0.5f, 5, 10}, {0, -1, 0}, "Box", {0.5f, 1, 10}, {0, 1, 0}, 4},
        {"turned box face",
         {20 - 5 * diagonal, 0, -5 * diagonal},
         {1, 0, 1},
         "Turned",
         {20 - 0.5f * diagonal, 0, -0.5f * diagonal},
         {-0.7071068f, 0, -0.7071068f},
         9},
        {"sphere", {0, 4, 0}, {0, 1, 0}, "Sphere", {0, 9, 0}, {0, -1, 0}, 5},
        {"capsule side", {-14, 0, 0}, {1, 0, 0}, "Capsule", {-10.5f, 0, 0}, {-1, 0, 0}, 3.5f},
        {"capsule end", {-10, -5, 0}, {0, 1, 0}, "Capsule", {-10, -1.5f, 0}, {0, -1, 0}, 3.5f},
        {"inside the box", {0, 0, 10}, {0, 0, 1}, nullptr, {}, {}, 0},
        {"inside the sphere", {0, 10.5f, 0}, {0, 1, 0}, nullptr, {}, {}, 0},
        {"inside the capsule", {-10, 1, 0}, {-1, 0, 0}, nullptr, {}, {}, 0},
        {"too short", {0, 0, 0}, {0, 0, 1}, nullptr, {}, {}, 0},
        {"past everything", {0, 0, 0}, {0, 0, -1}, nullptr, {}, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RaycastHit hit;
        // The box face is 9 away, so a length of 8.5 stops just before it. The other rows get 100,
        // which is more than any distance in the table.
        float length = std::string(k.what) == "too short" ? 8.5f : 100.0f;
        bool found = Physics::Raycast(Ray(k.origin, k.direction), &hit, length);
        // Has to end the test on a mismatch: an unexpected hit would otherwise go on to compare a
        // name with the null k.hit.
        ASSERT_EQ(found, k.hit != nullptr);
        if (found) {
            EXPECT_EQ(hit.collider->gameObject()->name(), k.hit);
            EXPECT_TRUE(Vector3::ApproxEqual(hit.point, k.point, 1e-4f));
            EXPECT_TRUE(Vector3::ApproxEqual(hit.normal, k.normal, 1e-4f));
            EXPECT_NEAR(hit.distance, k.distance, 1e-4f);
        }
    }
}

// Along the ray the near faces are at z = 4 (Near, layer 3), 9 (Trigger) and 14 (both twins). Each
// query removes some of them by layer or trigger flag and checks which one is then the first.
TEST_F(PhysicsTest, MasksTriggersOrderAndBuffersOfRays) {
    auto* near = Box("Near", {0, 0, 5}, {2, 2, 2});
    near->gameObject()->SetLayer(3);
    auto* trigger = Box("Trigger", {0, 0, 10}, {2, 2, 2});
    trigger->SetIsTrigger(true);
    auto* twinA = Box("TwinA", {0, 0, 15}, {2, 2, 2});
    // Exactly the same box as TwinA, so both give the same distance and only the tie rule can
    // order them.
    auto* twinB = Box("TwinB", {0, 0, 15}, {2, 2, 2});
    // The tie check below means something only if TwinA really has the lower id, so this is
    // asserted first.
    ASSERT_LT(twinA->instanceId(), twinB->instanceId());
    const Ray ray({0, 0, 0}, {0, 0, 1});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(ray, &hit));
    EXPECT_EQ(hit.collider, near);
    // Leaving out layer 3 removes Near, and the trigger is reported because queries collide with
    // triggers unless told otherwise.
    ASSERT_TRUE(Physics::Raycast(ray, &hit, 100, LayerMask::Everything().Without(3)));
    EXPECT_EQ(hit.collider, trigger);
    // Layer 0 leaves out Near and Ignore leaves out the trigger, so the twins at 14 are the
    // nearest that remain.
    ASSERT_TRUE(Physics::Raycast(ray, &hit, 100, LayerMask::Layer(0), QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider, twinA) << "equal distances go by instance id";

    // More room than the four hits, so the returned count shows how many were found and not how
    // many fit.
    std::array<RaycastHit, 8> all{};
    ASSERT_EQ(Physics::RaycastNonAlloc(ray, all, 100), 4);
    EXPECT_EQ(all[0].collider, near);
    EXPECT_EQ(all[1].collider, trigger);
    EXPECT_EQ(all[2].collider, twinA);
    EXPECT_EQ(all[3].collider, twinB);

    // A short buffer keeps the nearest hits and nothing is written past it.
    std::array<RaycastHit, 3> guarded{};
    // A marker in the slot after the span handed over. It keeps its value only if the query
    // respects the span's length and not the array's.
    guarded[2].distance = -7;
    EXPECT_EQ(Physics::RaycastNonAlloc(ray, std::span<RaycastHit>(guarded.data(), 2), 100), 2);
    EXPECT_EQ(guarded[1].collider, trigger);
    EXPECT_EQ(guarded[2].distance, -7);

    // Switching the trigger flag at run time is seen by the next query.
    trigger->SetIsTrigger(false);
    // No step or sync comes between the flag change and this query. With the flag cleared, the
    // same mask and Ignore that gave TwinA above now give the box at 9.
    ASSERT_TRUE(Physics::Raycast(ray, &hit, 100, LayerMask::Layer(0), QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider, trigger);

    // Near's face at z = 4 blocks the line to z = 12, while the next line ends at 3.5, before it.
    // The third runs at y = 5, above the boxes, whose tops are at y = 1.
    EXPECT_FALSE(Physics::LineOfSight({0, 0, 0}, {0, 0, 12}));
    EXPECT_TRUE(Physics::LineOfSight({0, 0, 0}, {0, 0, 3.5f}));
    EXPECT_TRUE(Physics::LineOfSight({0, 5, 0}, {0, 5, 20}));
    near->gameObject()->SetActive(false);
    Physics::SyncTransforms();
    EXPECT_TRUE(Physics::Raycast(ray, &hit));
    EXPECT_EQ(hit.collider, trigger) << "an inactive collider is not hit";
}

// One collider asked alone answers what the full query would answer for it were it the only one, and
// follows it when it moves, leaves, changes its flag or sits behind another collider; registrations
// are counted so a caller holding a set of colliders knows when to look again.
TEST_F(PhysicsTest, OneColliderAloneFollowsItsMovesFlagsMaskAndRegistration) {
    // One unit thick, so its near face is at 9.5. Front covers it completely from the ray's
    // origin, and a normal ray would stop there at 4.5.
    auto* wall = Box("Wall", {0, 0, 10}, {4, 4, 1});
    auto* front = Box("Front", {0, 0, 5}, {4, 4, 1});
    const Ray ray({0, 0, 0}, {0, 0, 1});
    RaycastHit hit;
    ASSERT_TRUE(physics().RaycastCollider(wall, ray, &hit, 100));
    EXPECT_EQ(hit.collider, wall) << "what stands in front does not hide it";
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
    engine::Bounds box;
    ASSERT_TRUE(physics().RegisteredBounds(wall, &box));
    EXPECT_TRUE(Vector3::ApproxEqual(box.center, {0, 0, 10}, 1e-5f));

    // Kept from before the table runs. Later it is only checked to be different, not to have grown
    // by a certain amount.
    const std::uint64_t before = physics().registrationVersion();
    // One change to the wall, followed by one query with the given length, mask and trigger rule.
    // The distance is compared only when a hit is expected, so rows without one leave it 0.
    struct Case {
        const char* what;
        std::function<void()> change;
        float length;
        LayerMask mask;
        QueryTriggers triggers;
        bool hits;
        float distance;
    };
    // Each row starts from what the previous ones did to the wall. The row where the trigger is
    // collided with, for example, changes nothing itself and needs the flag and the position z =
    // 10 set just before it.
    const Case cases[] = {
        {"too short", [] {}, 9.0f, LayerMask::Everything(), QueryTriggers::Collide, false, 0},
        {"masked out", [] {}, 100, LayerMask::Everything().Without(0), QueryTriggers::Collide, false, 0},
        {"moved nearer in the same frame",
         [&] {
             // The near face goes to 7 - 0.5 = 6.5. There is no frame in between, so
             // SyncTransforms is what carries the move to the query.
             wall->transform()->SetPosition({0, 0, 7});
             Physics::SyncTransforms();
         },
         100, LayerMask::Everything(), QueryTriggers::Collide, true, 6.5f},
        {"moved aside in a later frame",
         [&] {
             // At x = 10 the wall covers x from 8 to 12, and the ray along x = 0 passes it. The
             // move is picked up by the frame's step this time, without an explicit sync.
             wall->transform()->SetPosition({10, 0, 7});
             world.Step();
         },
         100, LayerMask::Everything(), QueryTriggers::Collide, false, 0},
        {"back, then made a trigger",
         [&] {
             wall->transform()->SetPosition({0, 0, 10});
             wall->SetIsTrigger(true);
             world.Step();
         },
         100, LayerMask::Everything(), QueryTriggers::Ignore, false, 0},
        {"a trigger the query collides with", [] {}, 100, LayerMask::Everything(), QueryTriggers::Collide,
         true, 9.5f},
        {"disabled",
         [&] {
             // The flag is cleared together with the disabling, so that the next row finds a solid
             // wall again after only switching the component on.
             wall->SetIsTrigger(false);
             wall->SetEnabled(false);
         },
         100, LayerMask::Everything(), QueryTriggers::Collide, false, 0},
        {"enabled again", [&] { wall->SetEnabled(true); }, 100, LayerMask::Everything(),
         QueryTriggers::Collide, true, 9.5f},
        {"its object hidden", [&] { wall->gameObject()->SetActive(false); }, 100, LayerMask::Everything(),
         QueryTriggers::Collide, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.change();
        RaycastHit alone;
        ASSERT_EQ(physics().RaycastCollider(wall, ray, &alone, k.length, k.mask, k.triggers), k.hits);
        if (k.hits) {
            EXPECT_EQ(alone.collider, wall);
            EXPECT_NEAR(alone.distance, k.distance, 1e-4f);
        }
    }
    EXPECT_FALSE(physics().RegisteredBounds(wall, &box)) << "a hidden collider has no box in the queries";
    EXPECT_NE(physics().registrationVersion(), before) << "disabling and hiding left and joined again";

    // The front box still answers for itself; destroyed, it answers nothing and is counted as gone.
    ASSERT_TRUE(physics().RaycastCollider(front, ray, &hit, 100));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    const std::uint64_t withFront = physics().registrationVersion();
    // Taken while the collider is alive. Once the object is destroyed the raw pointer can't be
    // used, so the query below goes through the handle.
    engine::Handle<Collider> gone(front);
    GameObject::Destroy(front->gameObject());
    world.Step();
    EXPECT_NE(physics().registrationVersion(), withFront);
    EXPECT_FALSE(physics().RaycastCollider(gone.Get(), ray, &hit, 100));
    // Asking about no collider at all is allowed and counts as a miss.
    EXPECT_FALSE(Physics::RaycastCollider(nullptr, ray, &hit, 100));
}

// A query passes over colliders of other layers by the layer it read at the last look; a layer or
// trigger flag changed since, within the same frame and after a query, is still what the next
// query goes by, in both directions.
TEST_F(PhysicsTest, LayersAndTriggerFlagsChangedWithinAFrameAreSeenByTheNextQuery) {
    // Both boxes stand across the ray, the wall's face at 9.5 and the floor's at 19.5. The wall
    // wins whenever both pass the filter, so a hit on the floor shows that the wall was left out.
    auto* wall = Box("Wall", {0, 0, 10}, {4, 4, 1});
    auto* floor = Box("Floor", {0, 0, 20}, {4, 4, 1});
    floor->gameObject()->SetLayer(3);
    // Lets a frame go by so that the layers have been read once. The table then changes them
    // within a single frame, with a query between one change and the next.
    world.Step();
    const Ray ray({0, 0, 0}, {0, 0, 1});
    const LayerMask three = LayerMask::Layer(3);
    struct Case {
        const char* what;
        std::function<void()> change;
        LayerMask mask;
        QueryTriggers triggers;
        const Collider* hit;
    };
    // The rows add up. After the fourth, the wall is on layer 5 and the floor on layer 0, so
    // nothing is left on layer 3 and the expected hit is null.
    const Case cases[] = {
        {"the floor's layer only", [] {}, three, QueryTriggers::Ignore, floor},
        {"the wall moved onto it", [&] { wall->gameObject()->SetLayer(3); }, three, QueryTriggers::Ignore,
         wall},
        {"and off again", [&] { wall->gameObject()->SetLayer(5); }, three, QueryTriggers::Ignore, floor},
        {"the floor off it", [&] { floor->gameObject()->SetLayer(0); }, three, QueryTriggers::Ignore,
         nullptr},
        {"everything", [] {}, LayerMask::Everything(), QueryTriggers::Ignore, wall},
        {"the wall a trigger", [&] { wall->SetIsTrigger(true); }, LayerMask::Everything(),
         QueryTriggers::Ignore, floor},
        {"solid again", [&] { wall->SetIsTrigger(false); }, LayerMask::Everything(), QueryTriggers::Ignore,
         wall},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.change();
        RaycastHit hit;
        const bool found = Physics::Raycast(ray, &hit, 100, k.mask, k.triggers);
        // On a miss the collider is replaced by null, so a single comparison covers both the miss
        // rows and the hit rows.
        EXPECT_EQ(found ? hit.collider : nullptr, k.hit);
    }
    // The next frame reads the layers afresh and answers the same.
    world.Step();
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(ray, &hit, 100, three, QueryTriggers::Ignore));
    // The opposite direction, across a frame: the wall joins layer 3, and the ray that just found
    // nothing has to find it after the step.
    wall->gameObject()->SetLayer(3);
    world.Step();
    ASSERT_TRUE(Physics::Raycast(ray, &hit, 100, three, QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider, wall);
}

TEST_F(PhysicsTest, SphereOverlapNearestFirstWithinMaskAndBuffer) {
    auto* far = Box("Far", {3, 0, 0}, {1, 1, 1});        // surface 2.5 away
    auto* close = Box("Close", {0, 0, 1.5f}, {1, 1, 1}); // surface 1 away
    auto* other = Box("OtherLayer", {0, 1.2f, 0}, {1, 1, 1});
    other->gameObject()->SetLayer(5);
    Box("Outside", {0, 0, 5}, {1, 1, 1});
    auto* trigger = Box("Trigger", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    trigger->SetIsTrigger(true);

    std::array<Collider*, 10> found{};
    ASSERT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 2.6f, found), 4);
    EXPECT_EQ(found[0], trigger); // the centre is inside it
    EXPECT_EQ(found[1], other);
    EXPECT_EQ(found[2], close);
    EXPECT_EQ(found[3], far);
    // Layer 0 drops OtherLayer and Ignore drops the trigger. The two that remain move to the front
    // of the same buffer, still nearest first; slots beyond the returned count aren't looked at.
    ASSERT_EQ(
        Physics::OverlapSphereNonAlloc({0, 0, 0}, 2.6f, found, LayerMask::Layer(0), QueryTriggers::Ignore),
        2);
    EXPECT_EQ(found[0], close);
    EXPECT_EQ(found[1], far);
    // With room for one, the return value is the number written, not the four that lie within
    // reach.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 2.6f, std::span<Collider*>(found.data(), 1)), 1);
}

// A large random scene: every ray through the grid answers what testing every collider answers.
TEST_F(PhysicsTest, GridQueriesAgreeWithTestingEveryCollider) {
    // The fixed seed repeats the same scene and rays on each run of a build, so the index printed
    // by a failure leads back to the same ray.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-60, 60);
    std::uniform_real_distribution<float> size(0.2f, 6);
    std::uniform_real_distribution<float> angle(0, 360);
    for (int i = 0; i < 400; ++i) {
        // The height is scaled to a fifth, from -12 to 12, which keeps the scene flat and dense
        // enough for many rays to hit something.
        Vector3 p{pos(rng), pos(rng) * 0.2f, pos(rng)};
        if (i % 3 == 0) {
            GameObject* o = GameObject::Create("S");
            o->transform()->SetPosition(p);
            o->AddComponent<SphereCollider>()->radius = size(rng) * 0.5f;
        } else {
            Box("B", p, {size(rng), size(rng), size(rng)}, Quaternion::Euler(angle(rng), angle(rng), 0));
        }
    }
    // Its top at y = -19.5 is below the lowest ray origin of -18, so rays start above it. It is a
    // test of its own for colliders that the cells don't hold.
    Box("Floor", {0, -20, 0}, {100000, 1, 100000}); // larger than the grid keeps in cells
    std::uniform_real_distribution<float> dir(-1, 1);
    for (int i = 0; i < 3000; ++i) {
        // Origins reach 90 units out in x and z while the shapes are centred within 60, so some
        // rays enter the populated area from outside. The directions aren't normalized.
        Ray ray({pos(rng) * 1.5f, pos(rng) * 0.3f, pos(rng) * 1.5f}, {dir(rng), dir(rng), dir(rng)});
        // Even rays have no end and have to stop by themselves once nothing more can be met; odd
        // ones end at 40, so hits beyond that must be dropped.
        float length = i % 2 == 0 ? std::numeric_limits<float>::infinity() : 40.0f;
        RaycastHit a;
        RaycastHit b;
        bool ga = physics().Raycast(ray, &a, length, LayerMask::Everything(), QueryTriggers::Collide);
        bool gb =
            physics().RaycastBruteForce(ray, &b, length, LayerMask::Everything(), QueryTriggers::Collide);
        ASSERT_EQ(ga, gb) << i << " " << ray.origin.x << "," << ray.origin.y << "," << ray.origin.z << " d "
                          << ray.direction.x << "," << ray.direction.y << "," << ray.direction.z << " hit "
                          << b.distance << " " << b.collider->gameObject()->name();
        if (ga) {
            ASSERT_EQ(a.collider, b.collider) << i;
            // Compared exactly, without a tolerance. The distance decides which collider is
            // nearest, so both ways have to arrive at the same float.
            ASSERT_EQ(a.distance, b.distance) << i;
        }
    }
}

// Queries for some layers pass by the cells holding nothing of them, by the layers each cell keeps of
// its members. Random steps change what the cells hold (colliders move to other cells, change layer,
// become triggers and solid again, switch off and on, are destroyed and replaced, grow over more
// cells); after each, probes down onto one layer and random rays under random masks answer what testing
// every collider answers, in the next frame (layers read and held) and in the frame of the change.
TEST_F(PhysicsTest, RaysByLayerAgreeWithTestingEveryColliderWhateverTheCellsHold) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(-12, 12);
    std::uniform_real_distribution<float> size(0.3f, 3);
    std::uniform_real_distribution<float> unit(0, 1);
    // Four layers only, so a random layer or mask often matches something and often leaves
    // something out.
    std::uniform_int_distribution<int> layer(0, 3);
    // Used for the first 90 boxes and for each replacement, so the mix of layers and the share of
    // triggers, about a fifth, stays similar throughout the run.
    auto addBox = [&] {
        BoxCollider* b = Box("B", {pos(rng), pos(rng) * 0.2f, pos(rng)}, {size(rng), size(rng), size(rng)});
        b->gameObject()->SetLayer(layer(rng));
        b->SetIsTrigger(unit(rng) < 0.2f);
        return b;
    };
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 90; ++i) {
        boxes.push_back(addBox());
    }
    std::uniform_real_distribution<float> dir(-1, 1);
    std::size_t hits = 0;
    // ASSERT returns from the lambda and not from the test, which is why the lambda has no return
    // value. After a failure the remaining queries still run and report with their step number.
    auto compare = [&](const Ray& ray, float length, LayerMask mask, QueryTriggers triggers, int step) {
        RaycastHit a;
        RaycastHit b;
        const bool ga = physics().Raycast(ray, &a, length, mask, triggers);
        const bool gb = physics().RaycastBruteForce(ray, &b, length, mask, triggers);
        ASSERT_EQ(ga, gb) << "step " << step << " mask " << mask.value << " triggers "
                          << static_cast<int>(triggers);
        if (ga) {
            ++hits;
            ASSERT_EQ(a.collider, b.collider) << "step " << step;
            ASSERT_EQ(a.distance, b.distance) << "step " << step;
        }
    };
    // Runs 40 rounds of two rays: a probe straight down under a single layer, and a slanted ray
    // under a random mask. Even rounds ignore triggers, odd ones collide with them.
    auto queries = [&](int step) {
        for (int k = 0; k < 40; ++k) {
            const LayerMask one = LayerMask::Layer(layer(rng));
            const QueryTriggers triggers = k % 2 == 0 ? QueryTriggers::Ignore : QueryTriggers::Collide;
            // Starts above all boxes: a centre reaches at most y = 2.4 and a half height 1.5, so
            // the tops stay at or below 3.9. A probe that started inside a box would miss it. A
            // length of 8 ends at -4, just below the lowest possible bottom at -3.9.
            compare(Ray({pos(rng), 4, pos(rng)}, {0, -1, 0}), 8.0f, one, triggers, step);
            // The values 0 to 15 are the combinations of the four layers in use. 0 is among them,
            // a mask of no layers, for which both ways must find nothing.
            const LayerMask some(std::uniform_int_distribution<std::uint32_t>(0, 15)(rng));
            compare(Ray({pos(rng), pos(rng) * 0.2f, pos(rng)}, {dir(rng), dir(rng) * 0.3f, dir(rng)}), 30.0f,
                    some, triggers, step);
        }
    };
    for (int step = 0; step < 200; ++step) {
        // Five changes before each comparison, so different kinds of change can fall together in
        // one frame and even on the same box.
        for (int k = 0; k < 5; ++k) {
            const std::size_t i = std::uniform_int_distribution<std::size_t>(0, boxes.size() - 1)(rng);
            BoxCollider* b = boxes[i];
            // One draw picks the change by share: 25% layer, 20% trigger flag, 15% position, 10%
            // size, 10% enabled, 10% active and 10% destroyed and replaced.
            const float what = unit(rng);
            if (what < 0.25f) {
                b->gameObject()->SetLayer(layer(rng));
            } else if (what < 0.45f) {
                b->SetIsTrigger(!b->isTrigger());
            } else if (what < 0.6f) {
                b->transform()->SetPosition({pos(rng), pos(rng) * 0.2f, pos(rng)});
            } else if (what < 0.7f) {
                // Width and depth can grow to 9 so that the box covers more cells. The height
                // isn't tripled, because a taller box could reach above y = 4, where the probes
                // start.
                b->size = Vector3{size(rng) * 3, size(rng), size(rng) * 3};
            } else if (what < 0.8f) {
                b->SetEnabled(!b->enabled());
            } else if (what < 0.9f) {
                b->gameObject()->SetActive(!b->gameObject()->activeSelf());
            } else {
                // The replacement goes into the same slot at once, so the list holds no pointer to
                // a destroyed box when the next change picks one.
                GameObject::DestroyImmediate(b->gameObject());
                boxes[i] = addBox();
            }
        }
        // In the frame of the change the layers held are not trusted yet; from the next they are.
        queries(step);
        world.Step();
        queries(step);
    }
    EXPECT_GT(hits, 2000u); // the rays meet things: the comparison is not of misses alone
}

// Colliders walking far across the grid keep making and emptying cells (many more than the grid keeps
// empty, so they are swept out on the way): every ray still answers what testing every collider
// answers, and a ray aimed at a walker finds it in the cell it just entered.
TEST_F(PhysicsTest, GridFollowsCollidersThatWalkIntoNewCells) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-40, 40);
    for (int i = 0; i < 60; ++i) {
        // These walls span y from -1 to 1, while the walkers are spheres between 4.5 and 5.5. The
        // downward rays below therefore can't meet a wall before their walker.
        Box("Wall", {pos(rng), 0, pos(rng)}, {3, 2, 0.5f});
    }
    std::vector<GameObject*> walkers;
    for (int i = 0; i < 30; ++i) {
        GameObject* o = GameObject::Create("Walker");
        o->transform()->SetPosition({pos(rng), 5, pos(rng)});
        o->AddComponent<SphereCollider>()->radius = 0.5f;
        // Kinematic, so that gravity doesn't pull them down and each one stays at the height of 5
        // it is given.
        o->AddComponent<Rigidbody>()->isKinematic = true;
        walkers.push_back(o);
    }
    std::uniform_real_distribution<float> dir(-1, 1);
    for (int step = 0; step < 120; ++step) {
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            // Out to 600 units and back, each on its own heading: mostly cells nobody was in.
            const float a = static_cast<float>(i) * 0.7f;
            // The radius grows by 10 a step, from 10 at step 0 to 610 at step 60, then shrinks to
            // 20 at step 119. A walker just 1 unit wide thus jumps well clear of its old place on
            // each step.
            const float r = 10.0f + static_cast<float>(step < 60 ? step : 120 - step) * 10.0f;
            walkers[i]->transform()->SetPosition({r * std::cos(a), 5, r * std::sin(a)});
        }
        PhysicsStep();
        for (std::size_t i = 0; i < walkers.size(); i += 7) {
            // Read back after the step, so the ray is aimed at where the walker is now. A ray down
            // through a sphere's centre meets that sphere at its highest point, so the right one
            // is nearest even where two overlap: walkers 0 and 9 are only about 0.17 apart at
            // radius 10.
            const Vector3 at = walkers[i]->transform()->position();
            RaycastHit hit;
            ASSERT_TRUE(physics().Raycast(Ray(at + Vector3{0, 3, 0}, {0, -1, 0}), &hit, 10.0f))
                << step << " " << i;
            EXPECT_EQ(hit.collider->gameObject(), walkers[i]) << step << " " << i;
        }
        for (int k = 0; k < 20; ++k) {
            Ray ray({pos(rng), dir(rng) * 6, pos(rng)}, {dir(rng), dir(rng) * 0.2f, dir(rng)});
            RaycastHit a;
            RaycastHit b;
            // A length of 700 is enough for the farthest walker: 610 out from the middle, plus at
            // most about 57 for the ray's own offset in x and z.
            const bool ga =
                physics().Raycast(ray, &a, 700.0f, LayerMask::Everything(), QueryTriggers::Collide);
            const bool gb =
                physics().RaycastBruteForce(ray, &b, 700.0f, LayerMask::Everything(), QueryTriggers::Collide);
            ASSERT_EQ(ga, gb) << step << " " << k;
            if (ga) {
                ASSERT_EQ(a.collider, b.collider) << step << " " << k;
                ASSERT_EQ(a.distance, b.distance) << step << " " << k;
            }
        }
    }
}

// A capsule against boxes, turned and not, near and far: the overlap answer matches the nearest
// distance from many points along the capsule's segment (cases within a hair of touching skipped).
TEST(ShapesTest, CapsuleBoxOverlapMatchesTheSegmentsNearestPoint) {
    // Needs no world or fixture, since the shapes are built directly and passed to the free
    // functions.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-4, 4);
    std::uniform_real_distribution<float> half(0.1f, 3);
    std::uniform_real_distribution<float> angle(0, 360);
    int overlapping = 0;
    int apart = 0;
    for (int i = 0; i < 4000; ++i) {
        const Quaternion rotation = i % 2 == 0 ? Quaternion{} : Quaternion::Euler(angle(rng), angle(rng), 0);
        const engine::WorldShape box = engine::WorldShape::Box({pos(rng), pos(rng), pos(rng)}, rotation,
                                                               {half(rng), half(rng), half(rng)});
        const Vector3 a{pos(rng) * 2, pos(rng) * 2, pos(rng) * 2};
        // In every fifth case the two ends coincide and the capsule is really a sphere. A segment
        // of zero length must not upset the overlap test.
        const Vector3 b = i % 5 == 0 ? a : Vector3{pos(rng) * 2, pos(rng) * 2, pos(rng) * 2};
        const float radius = half(rng) * 0.5f;
        const engine::WorldShape capsule = engine::WorldShape::Swept(a, b, radius);
        float nearest = std::numeric_limits<float>::infinity();
        // The reference answer: 2001 evenly spaced points from one end to the other, both
        // included, each measured against the box. The smallest distance stands for the whole
        // segment.
        for (int k = 0; k <= 2000; ++k) {
            nearest = std::min(nearest,
                               engine::ShapeDistance(box, a + (b - a) * (static_cast<float>(k) / 2000.0f)));
        }
        // The samples can only overstate the nearest distance. The longest segment is about 27.7,
        // so points are at most 0.014 apart and the true nearest one is within 0.007 of a sample.
        // Skipping cases closer than 0.01 to touching keeps that error from deciding the expected
        // answer.
        if (std::fabs(nearest - radius) < 0.01f) {
            continue;
        }
        const bool expected = nearest <= radius;
        (expected ? overlapping : apart) += 1;
        // Asked in both orders, because the answer must not depend on which shape comes first.
        ASSERT_EQ(engine::ShapesOverlap(capsule, box), expected) << i;
        ASSERT_EQ(engine::ShapesOverlap(box, capsule), expected) << i;
    }
    // Both answers were really asked for.
    EXPECT_GT(overlapping, 100);
    EXPECT_GT(apart, 100);
}

TEST_F(PhysicsTest, ControllerSlidesAlongAWallAndStopsInACorner) {
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    Box("Wall", {0, 1, 3}, {40, 2, 1}); // its face at z = 2.5
    Box("Side", {3, 1, 0}, {1, 2, 40}); // its face at x = 2.5
    CharacterController* c = Controller({-5, 1, 0});
    // Unhindered, 200 moves would cover 10 in x and 20 in z. The wall is reached after about 20
    // moves and the corner after about 140 (7 / 0.05), so the loop goes well past both.
    for (int i = 0; i < 200; ++i) {
        c->Move({0.05f, -0.1f, 0.1f});
    }
    Vector3 p = c->transform()->position();
    EXPECT_NEAR(p.z, 2.0f, 0.02f) << "held at the wall's face minus the radius";
    EXPECT_NEAR(p.x, 2.0f, 0.02f) << "slid along the wall into the corner";
    EXPECT_NEAR(p.y, 1.0f, 0.02f);
    for (int i = 0; i < 20; ++i) {
        c->Move({0.05f, -0.1f, 0.1f});
    }
    EXPECT_TRUE(Vector3::ApproxEqual(c->transform()->position(), p, 0.01f)) << "a corner stops it";
    // Flags and grounding describe the last Move, which still pushed into both walls and down onto
    // the floor.
    EXPECT_TRUE(HasFlag(c->collisionFlags(), CollisionFlags::Sides));
    EXPECT_TRUE(c->isGrounded());
}

// The two controllers make the same 30 moves, 3 units forward in all, so the height of the
// obstacle is the only difference. The step limit isn't set here, so the test expects the default
// to lie between 0.2 and 0.5.
TEST_F(PhysicsTest, ControllerClimbsLowStepsButNotHighOnes) {
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    Box("Step", {0, 0.1f, 3}, {4, 0.2f, 2});    // 0.2 high, from z = 2
    Box("Ledge", {10, 0.25f, 3}, {4, 0.5f, 2}); // 0.5 high
    CharacterController* low = Controller({0, 1, 0});
    CharacterController* high = Controller({10, 1, 0});
    for (int i = 0; i < 30; ++i) {
        low->Move({0, -0.1f, 0.1f});
        high->Move({0, -0.1f, 0.1f});
    }
    // Standing on the step puts the centre at 0.2 + 1. The full 3.0 in z means that climbing cost
    // no forward movement.
    EXPECT_NEAR(low->transform()->position().y, 1.2f, 0.02f);
    EXPECT_NEAR(low->transform()->position().z, 3.0f, 0.02f);
    EXPECT_TRUE(low->isGrounded());
    EXPECT_NEAR(high->transform()->position().y, 1.0f, 0.02f);
    // Stopped at the ledge's face, z = 2, less the radius of 0.5, and still at floor height.
    EXPECT_NEAR(high->transform()->position().z, 1.5f, 0.02f);
}

TEST_F(PhysicsTest, ControllerStaysOnAWalkableSlopeAndCannotClimbASteepOne) {
    // A 20 degree ramp rising towards +z and a 60 degree one further along x.
    Box("Ramp", {0, 0, 0}, {6, 1, 20}, Quaternion::Euler(-20, 0, 0));
    Box("Steep", {20, 0, 0}, {6, 1, 20}, Quaternion::Euler(-60, 0, 0));
    Box("Floor", {0, -8, 0}, {100, 1, 100});
    CharacterController* c = Controller({0, 3, 0});
    for (int i = 0; i < 10; ++i) {
        c->Move({0, -1, 0}); // the local player's downward push on every step
    }
    // Where it came to rest after the first ten pushes. The later positions are compared with this
    // one, so the exact resting height on the ramp needn't be known.
    Vector3 rest = c->transform()->position();
    EXPECT_TRUE(c->isGrounded());
    for (int i = 0; i < 50; ++i) {
        c->Move({0, -1, 0});
    }
    EXPECT_TRUE(Vector3::ApproxEqual(c->transform()->position(), rest, 1e-3f)) << "no sliding down the slope";
    for (int i = 0; i < 20; ++i) {
        c->Move({0, -1, 0.1f});
    }
    // Two units forward on a 20 degree slope rise 2 * tan(20), about 0.73, so 0.5 leaves some
    // margin for the contact.
    EXPECT_GT(c->transform()->position().y, rest.y + 0.5f) << "walked up the slope";
    EXPECT_TRUE(c->isGrounded());

    // Starts just above the low floor, before the foot of the steep ramp. Resting there its centre
    // is at -7.5 + 1 = -6.5. The forward moves would bring it to z = -2, where the ramp's surface
    // is already at about -2.5, so staying below -5 shows that it didn't climb.
    CharacterController* s = Controller({20, -6, -12});
    for (int i = 0; i < 100; ++i) {
        s->Move({0, -1, 0.1f});
    }
    EXPECT_LT(s->transform()->position().y, -5.0f) << "the steep ramp acts as a wall";
}

// Move on a disabled controller reports no contact and leaves the position exactly unchanged,
// instead of moving without collisions.
TEST_F(PhysicsTest, DisabledControllerDoesNotMove) {
    CharacterController* c = Controller({0, 0, 0});
    c->SetEnabled(false);
    EXPECT_EQ(c->Move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(c->transform()->position(), (Vector3{0, 0, 0}));
}

// Fifty steps of 0.02 make one second. The falling body then has a speed of 9.81 and has dropped
// close to 5 units; the pushed one got 4 / 2 = 2 units per second from the impulse and is at x =
// 2.
TEST_F(PhysicsTest, BodiesFallUnderGravityAndTakeForces) {
    GameObject* falling = GameObject::Create("Falling");
    auto* body = falling->AddComponent<Rigidbody>();
    GameObject* still = GameObject::Create("Kinematic");
    still->AddComponent<Rigidbody>()->isKinematic = true;
    GameObject* pushed = GameObject::Create("Pushed");
    auto* push = pushed->AddComponent<Rigidbody>();
    push->useGravity = false;
    push->mass = 2;
    push->AddForce({4, 0, 0}, engine::ForceMode::Impulse);
    for (int i = 0; i < 50; ++i) {
        PhysicsStep();
    }
    EXPECT_NEAR(body->velocity.y, -9.81f, 0.01f);
    EXPECT_LT(falling->transform()->position().y, -4.5f);
    EXPECT_EQ(still->transform()->position(), Vector3::zero());
    EXPECT_NEAR(pushed->transform()->position().x, 2.0f, 1e-3f);
}

// Colliders are read again only when their transform (or an ancestor's) has a new version or a shape
// field was edited; each kind of change must still reach the queries, in a step or in a later frame.
TEST_F(PhysicsTest, ChangedCollidersAreReadAgainAndIdleOnesKeepTheirShape) {
    GameObject* parent = GameObject::Create("Parent");
    BoxCollider* box = Box("Box", {0, 0, 10}, {2, 2, 2});
    box->gameObject()->SetParent(parent);
    // Gives the z where a forward ray from the given x meets this box, or -1 if it misses or meets
    // something else. Real hits in this test lie at positive z, so the two can't be confused.
    auto hitZ = [&](float x) {
        RaycastHit hit;
        return Physics::Raycast(Ray({x, 0, 0}, {0, 0, 1}), &hit) && hit.collider == box ? hit.point.z : -1.0f;
    };
    for (int i = 0; i < 5; ++i) {
        PhysicsStep(); // idle steps: nothing is read again, nothing drifts
    }
    EXPECT_NEAR(hitZ(0), 9.0f, 1e-4f);

    struct Case {
        const char* change;
        std::function<void()> apply;
        float x;        // where the ray starts across
        float expected; // where it meets the box
    };
    // The changes pile up. The size edit gives a near face at 10 - 3 = 7, and the centre edit then
    // moves that to 11 - 3 = 8. The later rows start from this shape, so a new row belongs at the
    // end.
    const std::vector<Case> cases = {
        {"the parent moves",
         [&] {
             // Only the parent's transform is written. The box keeps its local position and has to
             // notice the change through its ancestor.
             parent->transform()->SetPosition({20, 0, 0});
         },
         20, 9},
        {"the size is edited",
         [&] {
             box->size = Vector3{2, 2, 6};
         },
         20, 7},
        {"the centre is edited",
         [&] {
             box->center = Vector3{0, 0, 1};
         },
         20, 8},
        // Half extents 3 across and 1 along the ray now, the centre one unit to the side.
        {"the object itself turns", [&] { box->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0)); },
         20, 9},
        // Everything doubles about the parent: centre at z 20, half extent 2 along the ray.
        {"the parent scales",
         [&] {
             parent->transform()->SetLocalScale({2, 2, 2});
         },
         20, 18},
    };
    for (const Case& c : cases) {
        c.apply();
        PhysicsStep();
        EXPECT_NEAR(hitZ(c.x), c.expected, 1e-3f) << c.change << ", after a step";
    }
    // Outside a fixed step the first query of a new frame reads the moved transform too.
    engine::Time::SetFixedDeltaTime(1.0f);
    parent->transform()->SetPosition({-20, 0, 0});
    // A frame of 0.001 is far shorter than the fixed step of 1, so no physics step runs in it and
    // the query itself has to pick up the move.
    world.Step(0.001);
    EXPECT_NEAR(hitZ(-20), 18.0f, 1e-3f) << "moved between steps";
    EXPECT_LT(hitZ(20), 0.0f) << "gone from where it was";
}

class TriggerTest : public PhysicsTest {
protected:
    // The zone covers -1 to 1 on each axis and the mover's sphere starts 3.5 away from it. The
    // zone is the trigger and the mover has the body, which together is what a pair needs. Both
    // log into the same vector, the zone's line first in the expected lists.
    void SetUp() override {
        zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
        zone->SetIsTrigger(true);
        zone->gameObject()->AddComponent<TriggerLog>()->out = &log;
        mover = GameObject::Create("Mover");
        mover->transform()->SetPosition({5, 0, 0});
        mover->AddComponent<SphereCollider>()->radius = 0.5f;
        mover->AddComponent<Rigidbody>()->isKinematic = true;
        mover->AddComponent<TriggerLog>()->out = &log;
    }
    // Empties the log while returning it, so each check sees only what happened since the last
    // call. Tests also call it just to throw away the events of their set-up.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    BoxCollider* zone = nullptr;
    GameObject* mover = nullptr;
    std::vector<std::string> log;
};

// Takes one pair through its whole life: nothing, one enter on each side, a stay in the next step,
// one exit, then silence. At x = 0.5 the sphere covers 0 to 1, inside the zone.
TEST_F(TriggerTest, EnterStayExitAcrossSteps) {
    PhysicsStep();
    EXPECT_TRUE(Take().empty());
    mover->transform()->SetPosition({0.5f, 0, 0});
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone"}));
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone stay Mover", "Mover stay Zone"}));
    mover->transform()->SetPosition({5, 0, 0});
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone exit Mover", "Mover exit Zone"}));
    PhysicsStep();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(physics().triggerPairCount(), 0u);
}

// Hiding a side forgets the contact instead of ending it with an exit. When it is shown again
// without having moved, the pair counts as new, and the callback is an enter and not a stay.
TEST_F(TriggerTest, DeactivationDropsPairsSilentlyAndShowingAgainEntersAfresh) {
    mover->transform()->SetPosition({0, 0, 0});
    PhysicsStep();
    Take();
    mover->SetActive(false);
    PhysicsStep();
    EXPECT_TRUE(Take().empty()) << "no exit for a deactivated collider";
    mover->SetActive(true);
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone"}));
    // The same for switching off only the trigger's collider component.
    zone->SetEnabled(false);
    PhysicsStep();
    EXPECT_TRUE(Take().empty());
    zone->SetEnabled(true);
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone"}));
}

TEST_F(TriggerTest, DestroyedObjectLeavesNoPair) {
    mover->transform()->SetPosition({0, 0, 0});
    PhysicsStep();
    Take();
    GameObject::Destroy(mover);
    PhysicsStep();
    // A second step, so that an exit sent one step late would show up in the log as well.
    PhysicsStep();
    EXPECT_EQ(physics().triggerPairCount(), 0u);
    EXPECT_EQ(Take(), std::vector<std::string>{}) << "the zone hears no exit either";
}

TEST_F(TriggerTest, OnlyPairsWithABodyOrControllerAndOnlyWithATrigger) {
    // Two static triggers touching, and a solid static box inside the zone: nothing.
    auto* other = Box("OtherZone", {0.5f, 0, 0}, {2, 2, 2});
    // It overlaps the zone from x = -0.5 to 1, but neither has a body. Both sides have a log, so
    // an event on either one would be seen.
    other->SetIsTrigger(true);
    other->gameObject()->AddComponent<TriggerLog>()->out = &log;
    Box("Crate", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    PhysicsStep();
    EXPECT_TRUE(Take().empty());
    // A solid mover against a solid box: no trigger involved, no event; switching the box to a
    // trigger at run time makes the pair.
    auto* crate = Box("Box", {10, 0, 0}, {1, 1, 1});
    mover->transform()->SetPosition({10, 0, 0});
    PhysicsStep();
    EXPECT_TRUE(Take().empty());
    crate->SetIsTrigger(true);
    PhysicsStep();
    // Just one line, because this box has no TriggerLog; only the mover's side is recorded.
    EXPECT_EQ(Take(), (std::vector<std::string>{"Mover enter Box"}));
}

TEST_F(TriggerTest, UnmovedBodiesAreNotTestedAgainAndChangesAreSeen) {
    mover->transform()->SetPosition({0.5f, 0, 0});
    PhysicsStep();
    PhysicsStep();
    // The stay of the second step is told from the remembered contact. With neither side changed,
    // no shapes are compared.
    EXPECT_EQ(physics().lastStepPairTests(), 0u);
    // The log still holds both enters from the first step, so only its last entry is looked at.
    EXPECT_EQ(Take().back(), "Mover stay Zone");
    // The static trigger moves: the unmoved body is tested against it again.
    zone->transform()->SetPosition({0.2f, 0, 0});
    PhysicsStep();
    EXPECT_EQ(physics().lastStepPairTests(), 1u);
    Take();
    zone->transform()->SetPosition({0, 10, 0});
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone exit Mover", "Mover exit Zone"}));
}

// A contact is remembered between steps while the body stands still. If it outlived the zone, the
// new collider, far away from the mover, could be told of a contact it never had.
TEST_F(TriggerTest, StaleContactsNeverReachAColliderThatTakesAFreedSlot) {
    mover->transform()->SetPosition({0.5f, 0, 0});
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone"}));
    GameObject::DestroyImmediate(zone->gameObject()); // the mover's contact with it must go too
    BoxCollider* far = Box("Far", {50, 0, 0}, {2, 2, 2});
    far->SetIsTrigger(true);
    far->gameObject()->AddComponent<TriggerLog>()->out = &log;
    PhysicsStep();
    PhysicsStep();
    EXPECT_EQ(Take(), std::vector<std::string>{});
    EXPECT_EQ(physics().triggerPairCount(), 0u);
    // A collider put under the body after it registered moves with it and finds its pairs.
    GameObject* arm = GameObject::Create("Arm");
    arm->SetParent(mover);
    arm->transform()->SetPosition({50, 0, 0});
    // The arm has no body of its own and counts as moving through its parent's. The event goes to
    // the object that owns the collider, so the log names Arm, and the mover's own TriggerLog
    // hears nothing.
    arm->AddComponent<SphereCollider>()->radius = 0.5f;
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Far enter Arm"}));
    EXPECT_EQ(physics().triggerPairCount(), 1u);
    GameObject::DestroyImmediate(arm);
    EXPECT_EQ(physics().triggerPairCount(), 0u) << "the removed mover's pair is dropped at once";
}

TEST_F(TriggerTest, ATriggerEditedOntoAnUnmovedBodyIsEntered) {
    // The zone now covers x from 2 to 4 and the sphere starts at 4.5. The two steps settle this
    // state, so the body is at rest and already tested when the size changes.
    zone->transform()->SetPosition({3, 0, 0});
    PhysicsStep();
    PhysicsStep();
    EXPECT_EQ(Take(), std::vector<std::string>{});
    zone->size = Vector3{5, 2, 2}; // reaches x = 5.5 now, without any transform moving
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Zone enter Mover", "Mover enter Zone"}));
}

TEST_F(TriggerTest, CallbacksMayDestroyWhatTheyTouch) {
    class Killer : public engine::Component {
    public:
        // Destroys the other object at once, in the middle of the step that is delivering the
        // callback. The step must cope with the rest of the pair disappearing under it.
        void OnTriggerEnter(Collider* other) override { GameObject::DestroyImmediate(other->gameObject()); }
    };
    zone->gameObject()->AddComponent<Killer>();
    mover->transform()->SetPosition({0, 0, 0});
    PhysicsStep();
    PhysicsStep();
    EXPECT_EQ(physics().triggerPairCount(), 0u);
    // Only the zone's own collider remains, so the destroyed mover left the register as well as
    // the pair list.
    EXPECT_EQ(physics().colliderCount(), 1u);
}

// Every step's pairs are the ones a fresh test of every pair of colliders finds (one of them moving,
// one a trigger), while boxes move, turn into triggers and back, switch off and on, appear and go,
// gain and lose a working body, and movers stand still, walk and hide; the static triggers are fewer
// than the list a mover is tried against for a while, then more.
TEST_F(TriggerTest, PairsOfEveryStepAreWhatTestingEveryPairOfCollidersFinds) {
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    // Records enter and stay alike, so a mover hears each of its pairs once per step for as long
    // as it lasts. Exits aren't recorded, since the comparison is about the pairs that exist now.
    struct PairsHeard : engine::Component {
        std::vector<Key>* out = nullptr;
        void OnTriggerEnter(Collider* other) override { Add(other); }
        void OnTriggerStay(Collider* other) override { Add(other); }
        void Add(Collider* other) {
            // The mover's own id goes first. The expected keys below are built in the same order.
            out->emplace_back(GetComponent<Collider>()->instanceId(), other->instanceId());
        }
    };
    // The fixture's two objects would add pairs of their own, so they go before the random scene
    // is built.
    GameObject::DestroyImmediate(zone->gameObject());
    GameObject::DestroyImmediate(mover);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-15, 15);
    std::uniform_real_distribution<float> size(0.5f, 5);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Collider*> boxes;
    auto addBox = [&] {
        BoxCollider* b = Box("B", {pos(rng), pos(rng) * 0.1f, pos(rng)}, {size(rng), size(rng), size(rng)},
                             unit(rng) < 0.3f ? Quaternion::Euler(0, 360 * unit(rng), 0) : Quaternion{});
        b->SetIsTrigger(unit(rng) < 0.4f);
        if (unit(rng) < 0.25f) { // moves with a body whenever the body is switched on
            auto* body = b->gameObject()->AddComponent<Rigidbody>();
            body->isKinematic = true;
            body->SetEnabled(false);
        }
        boxes.push_back(b);
    };
    // With 110 boxes, a trigger share of 0.3 gives about 33 triggers and one of 0.8 about 88,
    // before switched-off and moving ones are taken out. The two halves of the run thus fall on
    // different sides of the 64 counted below.
    for (int i = 0; i < 110; ++i) {
        addBox();
    }
    std::vector<Key> heard;
    std::vector<Collider*> movers;
    for (int i = 0; i < 8; ++i) {
        GameObject* o = GameObject::Create("M");
        o->transform()->SetPosition({pos(rng), 0, pos(rng)});
        auto* sphere = o->AddComponent<SphereCollider>();
        sphere->radius = 0.3f + unit(rng);
        o->AddComponent<Rigidbody>()->isKinematic = true;
        // Boxes get no listener, so callbacks are checked from the movers' side only. Pairs
        // between two boxes are covered by the pair count.
        o->AddComponent<PairsHeard>()->out = &heard;
        movers.push_back(sphere);
    }
    // The test's own rule for what counts as moving: an active, enabled body on the same object.
    // Looking no further is enough here, because nothing in this scene has a parent.
    auto moving = [](const Collider* c) {
        const Rigidbody* body = c->gameObject()->GetComponent<Rigidbody>();
        return body != nullptr && body->isActiveAndEnabled();
    };
    std::size_t fewer = 0;
    std::size_t more = 0;
    for (int step = 0; step < 240; ++step) {
        const float triggerShare = step < 120 ? 0.3f : 0.8f;
        // The flags of all boxes are drawn again at half time, so the number of triggers jumps in
        // one step instead of drifting there over many.
        if (step == 120) {
            for (Collider* b : boxes) {
                b->SetIsTrigger(unit(rng) < triggerShare);
            }
        }
        // Every third step only bodies are switched: nothing else tells the step what moves now.
        if (step % 3 == 0) {
            for (Collider* b : boxes) {
                if (auto* body = b->gameObject()->GetComponent<Rigidbody>();
                    body != nullptr && unit(rng) < 0.5f) {
                    body->SetEnabled(!body->enabled());
                }
            }
        }
        for (int k = 0; k < (step % 3 == 0 ? 0 : 6); ++k) {
            Collider* b = boxes[std::uniform_int_distribution<std::size_t>(0, boxes.size() - 1)(rng)];
            const float what = unit(rng);
            if (what < 0.5f) {
                b->SetIsTrigger(unit(rng) < triggerShare);
            } else if (what < 0.6f) {
                // Mostly switches on, so disabled boxes don't pile up over the 240 steps.
                b->SetEnabled(unit(rng) < 0.85f);
            } else if (what < 0.7f) {
                if (auto* body = b->gameObject()->GetComponent<Rigidbody>()) {
                    body->SetEnabled(!body->enabled());
                }
            } else if (what < 0.9f) {
                b->transform()->SetPosition({pos(rng), pos(rng) * 0.1f, pos(rng)});
            } else {
                GameObject::Destroy(b->gameObject());
                // Taken out of the list right after the destroy and replaced, so the expected
                // pairs of this step don't include it and the number of boxes stays at 110.
                std::erase(boxes, b);
                addBox();
            }
        }
        // About half of the movers do nothing in a step, which leaves remembered contacts to be
        // carried on. The others walk up to 1.5 along each axis, or now and then hide or show
        // themselves.
        for (Collider* m : movers) {
            const float what = unit(rng);
            if (what < 0.4f) {
                m->transform()->SetPosition(m->transform()->position() +
                                            Vector3{pos(rng), 0, pos(rng)} * 0.1f);
            } else if (what < 0.45f) {
                m->gameObject()->SetActive(!m->gameObject()->activeSelf());
            }
        }
        // Cleared right before the step, so that it holds this step's callbacks alone.
        heard.clear();
        PhysicsStep();
        std::vector<Collider*> all = boxes;
        all.insert(all.end(), movers.begin(), movers.end());
        std::erase_if(all, [](const Collider* c) { return !c->isActiveAndEnabled(); });
        std::size_t staticTriggers = 0;
        for (const Collider* c : all) {
            staticTriggers += c->isTrigger() && !moving(c) ? 1 : 0;
        }
        (staticTriggers <= 64 ? fewer : more) += 1;
        std::vector<Key> expected; // as the movers without a trigger of their own hear them
        std::size_t pairs = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                Collider* x = all[i];
                Collider* y = all[j];
                // The rule written out: at least one side moves, at least one is a trigger, and
                // the shapes, computed afresh from the current transforms, overlap. Starting j
                // after i counts each pair once.
                if ((moving(x) || moving(y)) && (x->isTrigger() || y->isTrigger()) &&
                    engine::ShapesOverlap(x->ComputeShape(), y->ComputeShape())) {
                    ++pairs;
                    if (std::find(movers.begin(), movers.end(), x) != movers.end()) {
                        expected.emplace_back(x->instanceId(), y->instanceId());
                    }
                    if (std::find(movers.begin(), movers.end(), y) != movers.end()) {
                        expected.emplace_back(y->instanceId(), x->instanceId());
                    }
                }
            }
        }
        // Both lists are sorted because the order of callbacks isn't part of the check. Repeated
        // keys stay in, so a callback sent twice for one pair would still fail.
        std::sort(expected.begin(), expected.end());
        std::sort(heard.begin(), heard.end());
        ASSERT_EQ(heard, expected) << "step " << step << " with " << staticTriggers << " static triggers";
        ASSERT_EQ(physics().triggerPairCount(), pairs) << "step " << step;
    }
    // Makes sure that both sizes of the trigger list really occurred, each in more than 20 of the
    // 240 steps.
    EXPECT_GT(fewer, 20u);
    EXPECT_GT(more, 20u);
}

// Each kind hears exactly the callbacks it overrides, however the override is reached: declared on
// the type, inherited from a base between it and Component, or declared private; a kind with none
// of its own (also one below a base that has none) hears nothing.
class EntersOnly : public engine::Component {
public:
    std::vector<std::string>* out = nullptr;
    void OnTriggerEnter(Collider* /*other*/) override { out->push_back("EntersOnly enter"); }
};
// Declares nothing itself. It writes the text of the inherited method, so its line in the log
// can't be told from the one of an EntersOnly.
class InheritsEnter : public EntersOnly {};
class PrivateStayAndExit : public engine::Component {
public:
    std::vector<std::string>* out = nullptr;

private:
    // A private override can still be called through the public virtual method of the base, so
    // access must not decide whether the callback is heard.
    void OnTriggerStay(Collider* /*other*/) override { out->push_back("PrivateStayAndExit stay"); }
    void OnTriggerExit(Collider* /*other*/) override { out->push_back("PrivateStayAndExit exit"); }
};
class NoneOfItsOwn : public engine::Component {
public:
    // Overrides something, but no trigger callback. That alone must not make the type a listener.
    void Update() override {}
};
class BelowNone : public NoneOfItsOwn {
public:
    std::vector<std::string>* out = nullptr;
    void OnTriggerStay(Collider* /*other*/) override { out->push_back("BelowNone stay"); }
};

TEST_F(TriggerTest, EachKindHearsTheCallbacksItOverridesAndNoOthers) {
    // Placed well away from the fixture's zone and mover, which share the log, so that only the
    // area below can cause events.
    GameObject* body = GameObject::Create("Body");
    body->transform()->SetPosition({20, 0, 0});
    body->AddComponent<SphereCollider>()->radius = 0.5f;
    body->AddComponent<Rigidbody>()->isKinematic = true;
    body->AddComponent<EntersOnly>()->out = &log;
    body->AddComponent<InheritsEnter>()->out = &log;
    body->AddComponent<PrivateStayAndExit>()->out = &log;
    body->AddComponent<NoneOfItsOwn>();
    body->AddComponent<BelowNone>()->out = &log;
    BoxCollider* area = Box("Area", {30, 0, 0}, {2, 2, 2});
    area->SetIsTrigger(true);
    PhysicsStep();
    EXPECT_TRUE(Take().empty());
    body->transform()->SetPosition({30, 0, 0});
    PhysicsStep();
    // Two equal lines: one from EntersOnly, one from InheritsEnter through its base. The kinds
    // with only stay or exit are silent here.
    EXPECT_EQ(Take(), (std::vector<std::string>{"EntersOnly enter", "EntersOnly enter"}));
    PhysicsStep();
    // The lines follow the order in which the components were added to the body.
    EXPECT_EQ(Take(), (std::vector<std::string>{"PrivateStayAndExit stay", "BelowNone stay"}));
    body->transform()->SetPosition({20, 0, 0});
    PhysicsStep();
    EXPECT_EQ(Take(), (std::vector<std::string>{"PrivateStayAndExit exit"}));
    // An object whose components handled none hears its callbacks once a kind that does is added.
    area->gameObject()->AddComponent<EntersOnly>()->out = &log;
    body->transform()->SetPosition({30, 0, 0});
    PhysicsStep();
    // One enter from the area's new listener and two from the body's components. The texts are
    // equal, so this checks the number and not who came first.
    EXPECT_EQ(Take(), (std::vector<std::string>(3, "EntersOnly enter")));
}

} // namespace

// ---------------------------------------------------------------- extreme input

namespace extreme {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One NaN or infinite component is enough to make the whole vector count as not finite.
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace extreme

TEST_F(PhysicsTest, ControllerWithAnyslopeLimitNeverClimbsOrPassesAWall) {
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    Box("Wall", {3, 1, 0}, {1, 6, 10});
    // From an almost vertical limit to values that make no sense as an angle. Comparisons with NaN
    // are false, so a limit test written one way round could let any slope pass.
    for (float limit : {89.0f, 90.0f, 120.0f, 360.0f, extreme::kInf, -extreme::kInf, extreme::kNaN}) {
        SCOPED_TRACE(limit);
        CharacterController* c = Controller({0, 1.01f, 0});
        c->slopeLimit = limit;
        // The moves ask for 10 units in x, while the wall's face at 2.5 less the radius allows 2.
        // The wall reaches up to y = 4, so it can't be taken for a step.
        for (int i = 0; i < 40; ++i) {
            c->Move({0.25f, -0.1f, 0});
        }
        const Vector3 at = c->transform()->position();
        ASSERT_TRUE(extreme::Finite(at)) << at.x << "," << at.y << "," << at.z;
        EXPECT_LT(at.x, 2.01f) << "through the wall";
        EXPECT_LT(at.y, 2.0f) << "up the wall";
        // The next limit starts from the same spot, so the old controller has to be out of its
        // way.
        GameObject::DestroyImmediate(c->gameObject());
    }
}

TEST_F(PhysicsTest, ControllerIsHeldInAVGapNarrowerThanItself) {
    // Two slabs leaning outwards, 70 degrees steep (the limit is 45): the gap closes below.
    Box("Left", {-1.0f, 0, 0}, {0.2f, 10, 4}, Quaternion::Euler(0, 0, 20));
    Box("Right", {1.0f, 0, 0}, {0.2f, 10, 4}, Quaternion::Euler(0, 0, -20));
    CharacterController* c = Controller({0, 6, 0});
    // Thirty units down are asked for, which would take it from 6 to -24 if nothing held it.
    for (int i = 0; i < 60; ++i) {
        c->Move({0, -0.5f, 0});
    }
    const float held = c->transform()->position().y;
    EXPECT_GT(held, -3.0f) << "fell through the gap";
    // Each slab alone is too steep to stand on, but being held from both sides counts as ground.
    EXPECT_TRUE(c->isGrounded());
    for (int i = 0; i < 20; ++i) {
        c->Move({0, -0.5f, 0});
    }
    EXPECT_NEAR(c->transform()->position().y, held, 0.05f) << "wedged, it stays";
    // A gap wider than the controller is no trap: it drops through.
    CharacterController* narrow = Controller({10, 6, 0});
    narrow->radius = 0.2f;
    Box("WideLeft", {8.0f, 0, 0}, {0.2f, 10, 4}, Quaternion::Euler(0, 0, 20));
    Box("WideRight", {12.0f, 0, 0}, {0.2f, 10, 4}, Quaternion::Euler(0, 0, -20));
    for (int i = 0; i < 60; ++i) {
        narrow->Move({0, -0.5f, 0});
    }
    // The slabs' lower ends are at about -4.7, so below -10 it has really left the gap and isn't
    // just deeper inside it.
    EXPECT_LT(narrow->transform()->position().y, -10.0f);
}

TEST_F(PhysicsTest, ReparentingUnderOrAwayFromABodyChangesWhetherItMoves) {
    GameObject* body = GameObject::Create("Body");
    auto* rb = body->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->isKinematic = true;
    auto* zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
    zone->SetIsTrigger(true);
    std::vector<std::string> log;
    zone->gameObject()->AddComponent<TriggerLog>()->out = &log;
    // Has no body and so starts out static. The step that follows registers it that way before its
    // parent changes.
    auto* loose = Box("Loose", {0, 10, 0}, {1, 1, 1});
    PhysicsStep();
    // Under the body the collider is part of it: brought into the zone, it enters.
    loose->gameObject()->SetParent(body, true);
    // Lets the step see the new parent while the box is still outside the zone, so the enter below
    // comes from the move alone.
    PhysicsStep();
    loose->transform()->SetPosition({0, 0, 0});
    PhysicsStep();
    EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Loose"}));
    // Away from it, it is static again: two statics never pair, so it leaves.
    log.clear();
    loose->gameObject()->SetParent(nullptr, true);
    PhysicsStep();
    // The box still lies inside the zone, so the exit comes from its turning static. The second
    // step must add neither another exit nor a new enter.
    PhysicsStep();
    EXPECT_EQ(log, (std::vector<std::string>{"Zone exit Loose"}));
}

TEST_F(PhysicsTest, NonFiniteShapesTakePartInNoQuery) {
    // Its near face is at z = 9, behind the place where most of the bad boxes stand. If one of
    // those took part, it would be hit first or spoil the result.
    auto* solid = Box("Solid", {0, 0, 10}, {2, 2, 2});
    struct Case {
        const char* name;
        Vector3 position;
        Vector3 size;
    };
    const Case cases[] = {
        {"NaN size", {0, 0, 5}, {extreme::kNaN, 1, 1}},
        {"infinite size", {0, 0, 5}, {extreme::kInf, 1, 1}},
        {"NaN position", {extreme::kNaN, 0, 5}, {1, 1, 1}},
        {"infinite position", {0, -extreme::kInf, 5}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bad = Box("Bad", c.position, c.size);
        Physics::SyncTransforms();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
        EXPECT_EQ(hit.collider, solid);
        std::array<RaycastHit, 4> hits{};
        EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), hits), 1);
        std::array<Collider*, 4> found{};
        EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 5}, 1.0f, found), 0);
        // The valid box is still found, so a bad shape doesn't hide its neighbours either.
        EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 10}, 1.0f, found), 1);
        CharacterController* walker = Controller({0, 0, 5});
        // The controller starts where the bad box is meant to be. A NaN taken from that shape into
        // the movement would show up in its position.
        walker->Move({0.1f, 0, 0});
        EXPECT_TRUE(extreme::Finite(walker->transform()->position()));
        GameObject::DestroyImmediate(walker->gameObject());
        // Both extra objects go before the next case, so each one starts with the solid box alone.
        GameObject::DestroyImmediate(bad->gameObject());
    }
    // Queries made of NaN find nothing; an infinite radius reaches everything.
    std::array<Collider*, 4> found{};
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, extreme::kNaN, found), 0);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({extreme::kNaN, 0, 0}, 1.0f, found), 0);
    Box("Far", {5000, 0, 0}, {1, 1, 1});
    Physics::SyncTransforms();
    // Also reaches the box 5000 units away, and the order by distance still holds: the solid box
    // comes first.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, extreme::kInf, found), 2);
    EXPECT_EQ(found[0], solid);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(Ray({extreme::kNaN, 0, 0}, {0, 0, 1}), &hit));
    // A NaN length is a miss, although the same ray without a length limit hits the solid box.
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit, extreme::kNaN));
}
