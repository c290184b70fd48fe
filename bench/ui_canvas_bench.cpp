// Cost of bringing a canvas up to date each frame:
// - layout and draw-list build when nothing in it changed (the canvas should keep what it built)
//   against when every widget changed;
// - one image of the 300-widget scene changed against every widget changed;
// - one scroll of a list of 10,000 rows (a scroll view over a vertical layout group) against laying
//   out every row again (what is outside the viewport is drawn on neither side).
// The two sides of the last two figures take turns in rounds; each side's figure is its median.

#include "bench/side_by_side.h"
#include "bench/widget_scene.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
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
    return bench::MedianOf(std::move(v));
}

using bench::Alternate;

using BenchClock = std::chrono::steady_clock;

// Microseconds per frame of `frames` frames of `change` (not timed) then the UI's end of frame.
template <class Change> double PerFrame(UiSystem& ui, int frames, Change&& change) {
    double total = 0.0;
    for (int i = 0; i < frames; ++i) {
        change();
        const auto start = BenchClock::now();
        ui.EndOfFrame();
        total += std::chrono::duration<double, std::micro>(BenchClock::now() - start).count();
    }
    return total / frames;
}

// A scroll view of 10,000 rows of one image and one text each, 30 rows high.
struct ScrollList {
    ScrollRect* scroll = nullptr;
    VerticalLayoutGroup* group = nullptr;
};

ScrollList BuildScrollList() {
    GameObject* canvasObject = GameObject::Create("ListCanvas");
    canvasObject->AddComponent<Canvas>();
    GameObject* view = GameObject::Create("View", canvasObject);
    RectTransform* viewRect = RectOf(view);
    viewRect->SetAnchors({0, 1}, {0, 1});
    viewRect->SetPivot({0, 1});
    viewRect->SetSizeDelta({300, 600});
    view->AddComponent<RectMask2D>();
    GameObject* content = GameObject::Create("Content", view);
    RectTransform* contentRect = RectOf(content);
    contentRect->SetAnchors({0, 1}, {1, 1});
    contentRect->SetPivot({0, 1});
    ScrollList list;
    list.group = content->AddComponent<VerticalLayoutGroup>();
    list.group->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 10000; ++i) {
        GameObject* row = GameObject::Create("Row", content);
        row->AddComponent<Image>();
        row->AddComponent<LayoutElement>()->preferredHeight = 20;
        GameObject* label = GameObject::Create("Label", row);
        label->AddComponent<Text>()->text = "Row " + std::to_string(i);
    }
    list.scroll = view->AddComponent<ScrollRect>();
    list.scroll->content = Handle<RectTransform>(contentRect);
    list.scroll->horizontal = false;
    return list;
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
    auto frameCost = [&](bool change) {
        std::vector<double> runs;
        int frame = 0;
        for (int run = 0; run < kRuns; ++run) {
            double total = 0.0;
            for (int i = 0; i < kFrames; ++i) {
                if (change) {
                    ChangeEverything(widgets, ++frame);
                }
                const auto start = BenchClock::now();
                ui.EndOfFrame(); // what the frame does: update the canvases, hand the list to the record
                total += std::chrono::duration<double, std::micro>(BenchClock::now() - start).count();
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

    constexpr int kRounds = 9;
    constexpr int kSceneFrames = 50;
    int step = 0;
    const auto one = Alternate(
        kRounds,
        [&] {
            return PerFrame(ui, kSceneFrames, [&] {
                widgets.images[57]->color = Color{static_cast<float>(++step % 2), 0.5f, 0.5f, 1.0f};
            });
        },
        [&] { return PerFrame(ui, kSceneFrames, [&] { ChangeEverything(widgets, ++step); }); });
    std::printf("ui canvas, one widget changed of 300: ours %.2f us, changed %.2f us, ratio %.3f\n", one.ours,
                one.peer, one.ours / one.peer);
    std::fflush(stdout);

    ScrollList list = BuildScrollList();
    ui.EndOfFrame(); // the first build of the list
    constexpr int kListFrames = 5;
    float position = 0.5f;
    const auto scroll = Alternate(
        kRounds,
        [&] {
            return PerFrame(ui, kListFrames, [&] {
                position = position > 0.5f ? 0.5f : 0.5005f; // a few pixels of a 200,000-pixel list
                list.scroll->SetVerticalNormalizedPosition(position);
            });
        },
        [&] {
            return PerFrame(ui, kListFrames, [&] {
                list.group->spacing = list.group->spacing == 0.0f ? 0.001f : 0.0f; // every row moves
            });
        });
    std::printf("scroll list of 10000 rows, one scroll frame: ours %.2f us, full %.2f us, ratio %.3f\n",
                scroll.ours, scroll.peer, scroll.ours / scroll.peer);
    runtime.Shutdown();
    return 0;
}
