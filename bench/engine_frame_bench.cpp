// Engine frame and unload costs. Google Benchmark measures; the figure lines at the end compare:
// - a frame of N updating components with a plain loop of the same virtual calls (the floor);
// - a frame with N components that do not update with a frame without them (should not grow);
// - unloading a scene of 16k objects with one of 4k, and 4k with 1k (linear is 4).
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene_manager.h"
#include "engine/time.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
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

void FrameWithUpdaters(benchmark::State& state) {
    Engine e;
    for (int i = 0; i < kComponents; ++i) {
        engine::GameObject::Create("u")->AddComponent<Updater>();
    }
    e.Step();
    for (auto _ : state) {
        e.Step();
    }
}

void PlainVirtualLoop(benchmark::State& state) {
    Engine e;
    std::vector<engine::Component*> components;
    for (int i = 0; i < kComponents; ++i) {
        components.push_back(engine::GameObject::Create("u")->AddComponent<Updater>());
    }
    for (auto _ : state) {
        for (engine::Component* c : components) {
            c->Update();
        }
        benchmark::ClobberMemory();
    }
}

void FrameWithIdle(benchmark::State& state) {
    Engine e;
    for (int i = 0; i < state.range(0); ++i) {
        engine::GameObject::Create("i")->AddComponent<Idle>();
    }
    e.Step();
    for (auto _ : state) {
        e.Step();
    }
}

void SceneUnload(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    Engine e;
    engine::SceneManager::SetOperationFrames(1);
    engine::SceneManager::RegisterScene("Big", [objects](engine::Scene) {
        for (int i = 0; i < objects; ++i) {
            engine::GameObject::Create("o")->AddComponent<Idle>();
        }
    });
    for (auto _ : state) {
        auto load = engine::SceneManager::LoadSceneAsync("Big", true);
        while (!load.isDone()) {
            e.Step();
        }
        auto unload = engine::SceneManager::UnloadSceneAsync("Big");
        const auto start = std::chrono::steady_clock::now();
        while (!unload.isDone()) {
            e.Step();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The machine is shared while it runs: every figure is the median of several repetitions.
BENCHMARK(FrameWithUpdaters)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(PlainVirtualLoop)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(FrameWithIdle)
    ->Arg(0)
    ->Arg(kComponents)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(SceneUnload)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Keeps the median real time of every benchmark (one run each when not repeated).
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
                const std::string name =
                    r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
                times[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void Figure(const char* figure, double ours, const char* peer, double theirs, const char* unit) {
    std::printf("%s: ours %.3f %s, %s %.3f %s, ratio %.2f\n", figure, ours, unit, peer, theirs, unit,
                theirs > 0.0 ? ours / theirs : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& t = collector.times;
    Figure("frame cost of 10k updating components", t["FrameWithUpdaters"], "plain", t["PlainVirtualLoop"],
           "us");
    Figure("frame cost of 10k idle components", t["FrameWithIdle/10000"], "empty", t["FrameWithIdle/0"],
           "us");
    Figure("scene unload 4k over 1k", t["SceneUnload/4000"], "quarter", t["SceneUnload/1000"], "ms");
    Figure("scene unload 16k over 4k", t["SceneUnload/16000"], "quarter", t["SceneUnload/4000"], "ms");
    benchmark::Shutdown();
    return 0;
}
