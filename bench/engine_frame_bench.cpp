// Engine frame and unload costs, each against its floor:
// - a frame of N updating components against a plain loop of the same virtual calls over a vector of
//   the very same components (same objects, same memory, same calls: only the engine's walk differs);
// - a frame with N components that do not update against a frame of a world without them;
// - unloading a scene of 16k objects against one of 4k, and 4k against 1k (linear is 4);
// - an idle frame (one fixed step) of a world of 10k static colliders, renderers or animators against
//   a frame of a world without them: idle members should cost the systems nothing;
// - the 16k over 4k unload again with a collider, a renderer or an animator on every object.
// The machine is shared while this runs, so the two sides of a figure take turns in rounds (which side
// goes first alternates too) and each side's figure is its median over the rounds: a busy moment
// falls on both sides instead of on one of them.
#include "bench/side_by_side.h"
#include "engine/animation/animator.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/time.h"
#include "engine/render/renderer.h"
#include "engine/runtime.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kComponents = 10000;

struct Updater : engine::Component {
    std::uint64_t ticks = 0;
    void Update() override { ++ticks; }
};

struct Idle : engine::Component {
    int value = 0;
};

// Keeps the compiler from assuming anything about memory across the point (the plain loop must
// really make its calls).
inline void ClobberMemory() {
    asm volatile("" : : : "memory");
}

struct Engine {
    Engine() {
        engine::Log::SetConsoleEnabled(false);
        engine::RuntimeOptions options;
        options.clock = clock;
        runtime = std::make_unique<engine::Runtime>(options);
    }
    void Step() {
        clock->Advance(1.0 / 60.0);
        runtime->Step();
    }
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>(1.0);
    std::unique_ptr<engine::Runtime> runtime;
};

using Clock = std::chrono::steady_clock;

double SecondsOf(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    return bench::MedianOf(std::move(v));
}

using Pair = bench::SideBySide;
using bench::Alternate;

void Figure(const char* figure, double ours, const char* peer, double theirs, const char* unit) {
    std::printf("%s: ours %.3f %s, %s %.3f %s, ratio %.2f\n", figure, ours, unit, peer, theirs, unit,
                theirs > 0.0 ? ours / theirs : 0.0);
    std::fflush(stdout);
}

// Time per frame of a batch of `frames` frames, in microseconds.
double PerFrameMicros(int frames, const std::function<void()>& frame) {
    return SecondsOf([&] {
               for (int i = 0; i < frames; ++i) {
                   frame();
               }
           }) *
           1e6 / frames;
}

void UpdatingFigure(int rounds) {
    Engine e;
    std::vector<engine::Component*> components;
    for (int i = 0; i < kComponents; ++i) {
        components.push_back(engine::GameObject::Create("u")->AddComponent<Updater>());
    }
    e.Step(); // Start
    constexpr int kFrames = 20;
    auto ours = [&] { return PerFrameMicros(kFrames, [&] { e.Step(); }); };
    auto plain = [&] {
        return PerFrameMicros(kFrames, [&] {
            for (engine::Component* c : components) {
                c->Update();
            }
            ClobberMemory();
        });
    };
    ours(); // warm both up
    plain();
    const Pair p = Alternate(rounds, ours, plain);
    Figure("frame cost of 10k updating components", p.ours, "plain", p.peer, "us");
}

// What each object of a bench scene carries besides its transform.
enum class Member { Plain, Collider, Renderer, Animator };

// Puts the member on a new object, objects laid out on a plane 2 units apart.
void AddMember(Member member, int index) {
    engine::GameObject* o = engine::GameObject::Create("o");
    o->transform()->SetPosition(
        {static_cast<float>(index % 100) * 2.0f, 0.0f, static_cast<float>(index / 100) * 2.0f});
    switch (member) {
    case Member::Plain:
        o->AddComponent<Idle>();
        break;
    case Member::Collider:
        o->AddComponent<engine::BoxCollider>();
        break;
    case Member::Renderer:
        o->AddComponent<engine::Renderer>();
        break;
    case Member::Animator:
        o->AddComponent<engine::Animator>();
        break;
    }
}

const char* NameOf(Member member) {
    switch (member) {
    case Member::Collider:
        return "colliders";
    case Member::Renderer:
        return "renderers";
    case Member::Animator:
        return "animators";
    case Member::Plain:
        break;
    }
    return "components";
}

void IdleMemberFigure(int rounds, Member member) {
    Engine empty;
    engine::Time::SetFixedDeltaTime(1.0f / 64.0f); // at least one fixed step in every 1/60 s frame
    Engine full;                                   // current from here: the objects below go to it
    engine::Time::SetFixedDeltaTime(1.0f / 64.0f);
    for (int i = 0; i < kComponents; ++i) {
        AddMember(member, i);
    }
    for (int i = 0; i < 3; ++i) { // settle: starts, first records, first physics pass
        full.Step();
        empty.Step();
    }
    constexpr int kFrames = 200;
    const Pair p = Alternate(
        rounds, [&] { return PerFrameMicros(kFrames, [&] { full.Step(); }); },
        [&] { return PerFrameMicros(kFrames, [&] { empty.Step(); }); });
    const std::string figure = member == Member::Plain
                                   ? std::string("frame cost of 10k idle components")
                                   : std::string("idle frame, 10k static ") + NameOf(member);
    Figure(figure.c_str(), p.ours, "empty", p.peer, "us");
}

void UnloadFigures(int rounds, Member member) {
    Engine e;
    engine::SceneManager::SetOperationFrames(1);
    const std::string prefix = std::string("Big") + NameOf(member);
    for (int objects : {1000, 4000, 16000}) {
        engine::SceneManager::RegisterScene(prefix + std::to_string(objects),
                                            [objects, member](engine::Scene) {
                                                for (int i = 0; i < objects; ++i) {
                                                    AddMember(member, i);
                                                }
                                            });
    }
    // Loads the scene of `objects` objects, then times its unload, in milliseconds.
    auto unload = [&](int objects) {
        const std::string name = prefix + std::to_string(objects);
        auto load = engine::SceneManager::LoadSceneAsync(name, true);
        while (!load.isDone()) {
            e.Step();
        }
        e.Step(); // a frame with the scene loaded: systems have seen every member
        auto op = engine::SceneManager::UnloadSceneAsync(name);
        return SecondsOf([&] {
                   while (!op.isDone()) {
                       e.Step();
                   }
               }) *
               1e3;
    };
    unload(16000); // warm-up: the allocator has seen the largest scene once
    std::vector<double> times[3];
    const int sizes[3] = {1000, 4000, 16000};
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 3; ++k) {
            const int i = r % 2 == 0 ? k : 2 - k;
            times[i].push_back(unload(sizes[i]));
        }
    }
    const double t1 = Median(times[0]);
    const double t4 = Median(times[1]);
    const double t16 = Median(times[2]);
    if (member == Member::Plain) {
        Figure("scene unload 4k over 1k", t4, "quarter", t1, "ms");
        Figure("scene unload 16k over 4k", t16, "quarter", t4, "ms");
        return;
    }
    const std::string figure = std::string("scene unload 16k over 4k with ") + NameOf(member);
    Figure(figure.c_str(), t16, "quarter", t4, "ms");
}

} // namespace

// Options: --rounds N (default 61 for the frame figures; the unload figures take two thirds of it),
// --only frame|idle|unload|members (one group of figures, for profiling).
int main(int argc, char** argv) {
    int rounds = 61;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--only") {
            only = argv[i + 1];
        }
    }
    if (only.empty() || only == "frame") {
        UpdatingFigure(rounds);
    }
    if (only.empty() || only == "idle") {
        IdleMemberFigure(rounds, Member::Plain);
    }
    if (only.empty() || only == "unload") {
        UnloadFigures(std::max(3, rounds * 2 / 3), Member::Plain);
    }
    if (only.empty() || only == "members") {
        for (Member m : {Member::Collider, Member::Renderer, Member::Animator}) {
            IdleMemberFigure(rounds, m);
        }
        for (Member m : {Member::Collider, Member::Renderer, Member::Animator}) {
            UnloadFigures(std::max(3, rounds / 3), m);
        }
    }
    return 0;
}
