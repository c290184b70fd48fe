// The physics of a prison-sized map against brute force over the same scene: 2000 static boxes,
// 200 trigger volumes and 50 character controllers. One fixed step (the controllers' moves, the
// step's transform read and trigger pairs) against testing every pair of colliders; 10000 rays
// through the grid against the same rays tested on every collider.

#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/runtime.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using engine::Vector3;

// Builds one random scene from a fixed seed and answers two questions about it in two ways:
// through the physics system and by testing every collider. Build returns the scene as raw
// pointers, which the timed lambdas in main use again and again. The step figure comes first and
// moves the controllers; the rays are cast afterwards, when nothing moves any more, so both ray
// sides see the same scene. Overlaps and hits are counted and decide the exit code, which keeps
// the measured work in use.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one sample. The 35 step samples give index 17 and the five brute samples
    // index 2, both the exact middle.
    return v[v.size() / 2];
}

template <class F> double Seconds(F&& f) {
    auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// `walk[i]` is the move of `controllers[i]`, so the two must grow together. The controllers are
// also in `colliders`, which makes 2000 + 200 + 50 = 2250 entries. The pointers do not own the
// objects.
struct Scene {
    std::vector<engine::Collider*> colliders;
    std::vector<engine::CharacterController*> controllers;
    std::vector<Vector3> walk;
};

Scene Build(std::mt19937& rng) {
    Scene s;
    std::uniform_real_distribution<float> pos(-100, 100);
    std::uniform_real_distribution<float> size(0.5f, 4);
    std::uniform_real_distribution<float> yaw(0, 360);
    auto box = [&](Vector3 p, Vector3 extent, float turn, bool trigger) {
        engine::GameObject* o = engine::GameObject::Create("Box");
        o->transform()->SetPosition(p);
        o->transform()->SetRotation(engine::Quaternion::Euler(0, turn, 0));
        auto* b = o->AddComponent<engine::BoxCollider>();
        b->size = extent;
        b->SetIsTrigger(trigger);
        s.colliders.push_back(b);
    };
    // The floor's top is at y = 0, where the boxes, centred at 1 and 2 high, stand. It counts as
    // the first of the 2000 boxes, so the loop below starts at 1.
    box({0, -0.5f, 0}, {220, 1, 220}, 0, false); // the floor
    for (int i = 1; i < 2000; ++i) {
        box({pos(rng), 1, pos(rng)}, {size(rng), 2, size(rng)}, yaw(rng), false);
    }
    for (int i = 0; i < 200; ++i) {
        box({pos(rng), 1, pos(rng)}, {3, 2, 3}, 0, true);
    }
    std::uniform_real_distribution<float> dir(-1, 1);
    for (int i = 0; i < 50; ++i) {
        engine::GameObject* o = engine::GameObject::Create("Player");
        o->transform()->SetPosition({pos(rng), 1.05f, pos(rng)});
        auto* c = o->AddComponent<engine::CharacterController>();
        s.controllers.push_back(c);
        s.colliders.push_back(c);
        // Only the horizontal part is normalised, so each controller moves 0.1 sideways per step
        // whatever its direction; the 1 downwards is added afterwards and pushes it towards the
        // floor.
        s.walk.push_back(Vector3{dir(rng), 0, dir(rng)}.normalized() * 0.1f + Vector3{0, -1, 0});
    }
    return s;
}

// Every pair of colliders: those that can make a trigger pair (a trigger, and a controller on one
// side) are tested shape against shape.
std::size_t AllPairs(const Scene& s) {
    // Shapes and flags are gathered once per pass, inside the timed call, so the pair loop below
    // reads plain arrays.
    std::vector<engine::WorldShape> shapes;
    std::vector<bool> trigger;
    std::vector<bool> mover;
    for (engine::Collider* c : s.colliders) {
        shapes.push_back(c->ComputeShape());
        trigger.push_back(c->isTrigger());
        mover.push_back(dynamic_cast<engine::CharacterController*>(c) != nullptr);
    }
    std::size_t overlaps = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Starting at i + 1 visits each pair once and never a collider with itself: 2250 * 2249 /
        // 2 = 2,530,125 pairs. The flags are tested first, so the costlier shape test runs only
        // for the few pairs that pass.
        for (std::size_t j = i + 1; j < shapes.size(); ++j) {
            if ((trigger[i] || trigger[j]) && (mover[i] || mover[j]) &&
                engine::ShapesOverlap(shapes[i], shapes[j])) {
                ++overlaps;
            }
        }
    }
    return overlaps;
}

} // namespace

int main() {
    engine::Log::SetConsoleEnabled(false);
    engine::Runtime runtime;
    std::mt19937 rng(2024);
    Scene scene = Build(rng);
    engine::PhysicsSystem& physics = *engine::PhysicsSystem::Current();
    // One sync and one step run untimed, so that the first step after building the scene is not
    // among the samples.
    physics.SyncTransforms();
    physics.FixedStep();

    // The sides take turns (a brute pass is several steps long), so a busy moment falls on both.
    std::vector<double> ours;
    std::vector<double> brute;
    std::size_t sink = 0;
    for (int run = 0; run < 5; ++run) {
        // Seven steps are timed one by one for each brute pass, which gives 35 samples against 5.
        // The pass then tests the controllers where these steps left them.
        for (int step = 0; step < 7; ++step) {
            ours.push_back(Seconds([&] {
                for (std::size_t i = 0; i < scene.controllers.size(); ++i) {
                    scene.controllers[i]->Move(scene.walk[i]);
                }
                physics.FixedStep();
            }));
        }
        brute.push_back(Seconds([&] { sink += AllPairs(scene); }));
    }
    double o = Median(ours) * 1e3;
    double b = Median(brute) * 1e3;
    std::printf(
        "fixed step, 2000 boxes 200 triggers 50 controllers: ours %.3f ms, brute %.3f ms, ratio %.4f\n", o, b,
        o / b);

    std::uniform_real_distribution<float> pos(-100, 100);
    std::uniform_real_distribution<float> dir(-1, 1);
    std::vector<engine::Ray> rays;
    for (int i = 0; i < 10000; ++i) {
        // The vertical part is scaled down to keep the rays rather flat. They start at y = 1, the
        // middle height of the boxes.
        Vector3 d{dir(rng), dir(rng) * 0.2f, dir(rng)};
        rays.emplace_back(Vector3{pos(rng), 1.0f, pos(rng)}, d);
    }
    std::size_t hits = 0;
    auto cast = [&](bool grid) {
        return Seconds([&] {
            for (const engine::Ray& r : rays) {
                engine::RaycastHit hit;
                // The brute side names its layer mask and trigger handling, while the grid side
                // relies on the defaults of Raycast. The figures compare like with like only as
                // long as those defaults mean the same.
                bool found = grid ? physics.Raycast(r, &hit, 30.0f)
                                  : physics.RaycastBruteForce(r, &hit, 30.0f, engine::LayerMask::Everything(),
                                                              engine::QueryTriggers::Collide);
                hits += found ? 1 : 0;
            }
        });
    };
    std::vector<double> oursRays;
    std::vector<double> bruteRays;
    for (int run = 0; run < 5; ++run) {
        oursRays.push_back(cast(true));
        bruteRays.push_back(cast(false));
    }
    double ro = Median(oursRays) * 1e3;
    double rb = Median(bruteRays) * 1e3;
    std::printf("10000 raycasts into that scene: ours %.3f ms, brute %.3f ms, ratio %.4f\n", ro, rb, ro / rb);
    // Exits with 1 when no pass found an overlap and no ray hit anything, as the timings would
    // then describe an empty scene.
    return sink + hits == 0 ? 1 : 0;
}
