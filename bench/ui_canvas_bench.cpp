// Cost of bringing a canvas up to date each frame: layout and draw-list build when nothing in it
// changed (the canvas should keep what it built) against when every widget changed.

#include "bench/widget_scene.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace engine;
using namespace bench;

namespace {

void ChangeEverything(Widgets& w, int frame) {
    for (std::size_t i = 0; i < w.texts.size(); ++i) {
        w.texts[i]->text = "<b>Item</b> " + std::to_string(frame * 1000 + static_cast<int>(i));
    }
    const float shade = static_cast<float>(frame % 2) * 0.5f;
    for (Image* image : w.images) {
        image->color = Color{shade, 0.5f, 0.5f, 1.0f};
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    RuntimeOptions options;
    options.clock = std::make_shared<ManualClock>(0.0);
    Runtime runtime(options);
    Widgets widgets = BuildWidgetScene();
    World& world = runtime.world();
    UiSystem& ui = *world.Get<UiSystem>();
    runtime.Step();

    constexpr int kFrames = 200;
    constexpr int kRuns = 7;
    using Clock = std::chrono::steady_clock;
    auto frameCost = [&](bool change) {
        std::vector<double> runs;
        int frame = 0;
        for (int run = 0; run < kRuns; ++run) {
            double total = 0.0;
            for (int i = 0; i < kFrames; ++i) {
                if (change) {
                    ChangeEverything(widgets, ++frame);
                }
                const auto start = Clock::now();
                ui.EndOfFrame(); // what the frame does: update the canvases, hand the list to the record
                total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            }
            runs.push_back(total / kFrames);
        }
        return Median(runs);
    };
    const std::uint64_t buildsBefore = ui.buildCount();
    const double unchanged = frameCost(false);
    const bool skipped = ui.buildCount() == buildsBefore;
    const double changed = frameCost(true);
    std::printf("ui canvas update, 300 widgets and 100 texts: ours %.2f us, changed %.2f us, ratio %.3f\n",
                unchanged, changed, unchanged / changed);
    if (!skipped) {
        std::fprintf(stderr, "warning: the unchanged canvas was rebuilt\n");
    }
    runtime.Shutdown();
    return 0;
}
