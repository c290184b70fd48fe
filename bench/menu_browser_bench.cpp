// The game browser with 2,000 rows. Refresh: from the server's answer to the first drawn frame; ours
// reuses the rows it has and lays the list out once, the peer ("full") destroys every row, makes
// them again, lays them out and draws. Scroll frame: one frame after the list moved; the peer lays
// the whole list out again in every such frame. Alternating runs, medians of seven.

#include "engine/assets/resources.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/world/game_object.h"
#include "ui/game_browser.h"
#include "ui/main_menu_scene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<core::GameBrowserEntry> Entries(int count, int salt) {
    std::vector<core::GameBrowserEntry> entries;
    for (int i = 0; i < count; ++i) {
        core::GameBrowserEntry e;
        e.gameId = 1000 + i;
        e.name = "G" + std::to_string(i + salt);
        e.inGame = i % 3 == 0;
        e.playerCount = static_cast<std::uint8_t>(1 + (i + salt) % 8);
        e.maxPlayers = 8;
        e.language = static_cast<std::uint8_t>(i % 24);
        e.map = static_cast<core::MapId>(1 + i % 3);
        e.hasOfficialSettings = i % 2 == 0;
        entries.push_back(e);
    }
    return entries;
}

// The peer: every row destroyed and made again, laid out, drawn.
void FullRebuild(engine::RectTransform* content, const std::vector<core::GameBrowserEntry>& entries) {
    const std::vector<engine::GameObject*> rows = content->gameObject()->children();
    for (engine::GameObject* row : rows) {
        engine::Object::DestroyImmediate(row);
    }
    for (const auto& entry : entries) {
        ui::BuildBrowserRow(content->gameObject())->Init(entry);
    }
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    content->SetSizeDelta({0.0f, engine::LayoutUtility::GetPreferredHeight(content)});
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
}

} // namespace

int main() {
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::ManualClock>(0.0);
    engine::Runtime runtime(options);
    engine::Resources::SetDataDirectory(GAME_SOURCE_DIR "/data");
    constexpr int kRows = 2000;
    constexpr int kRuns = 7;

    // Ours: the real browser window.
    engine::GameObject* oursCanvas = engine::GameObject::Create("Ours");
    oursCanvas->AddComponent<engine::Canvas>();
    ui::BuildBrowserWindow(oursCanvas, nullptr);
    // The peer: the same window, its list filled the naive way.
    engine::GameObject* fullCanvas = engine::GameObject::Create("Full");
    fullCanvas->AddComponent<engine::Canvas>();
    engine::GameObject* fullWindow = ui::BuildBrowserWindow(fullCanvas, nullptr);
    runtime.Step();
    ui::GameBrowserManager* browser = ui::GameBrowserManager::Instance();
    engine::RectTransform* fullContent = engine::RectOf(fullWindow->FindChild("ScrollView/Content"));
    auto* fullScroll = fullWindow->FindChild("ScrollView")->GetComponent<engine::ScrollRect>();
    // The naive list: a layout group places every row.
    auto* group = fullContent->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
    group->spacing = 4;
    group->childForceExpandHeight = false;
    // One canvas shows at a time, as one browser does.
    const auto show = [&](bool ours) {
        oursCanvas->SetActive(ours);
        fullCanvas->SetActive(!ours);
    };
    show(true);
    browser->AddToGamesList(Entries(kRows, 0));
    runtime.Step();
    show(false);
    FullRebuild(fullContent, Entries(kRows, 0));
    runtime.Step();

    std::vector<double> oursRefresh;
    std::vector<double> fullRefresh;
    std::vector<double> oursScroll;
    std::vector<double> fullScrollFrame;
    for (int run = 0; run < kRuns; ++run) {
        const auto entries = Entries(kRows, run + 1);
        show(true);
        auto start = Clock::now();
        browser->ClearList();
        browser->AddToGamesList(entries);
        runtime.Step();
        oursRefresh.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        show(false);
        start = Clock::now();
        FullRebuild(fullContent, entries);
        runtime.Step();
        fullRefresh.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        constexpr int kScrollFrames = 20;
        show(true);
        start = Clock::now();
        for (int f = 0; f < kScrollFrames; ++f) {
            browser->scrollRect->SetVerticalNormalizedPosition(1.0f -
                                                               static_cast<float>(f + 1) / kScrollFrames);
            runtime.Step();
        }
        oursScroll.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                             kScrollFrames);

        show(false);
        start = Clock::now();
        for (int f = 0; f < kScrollFrames; ++f) {
            fullScroll->SetVerticalNormalizedPosition(1.0f - static_cast<float>(f + 1) / kScrollFrames);
            engine::LayoutRebuilder::ForceRebuildLayoutImmediate(fullContent);
            runtime.Step();
        }
        fullScrollFrame.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                                  kScrollFrames);
    }
    const double oursR = Median(oursRefresh);
    const double fullR = Median(fullRefresh);
    const double oursS = Median(oursScroll);
    const double fullS = Median(fullScrollFrame);
    std::printf("game browser refresh, %d rows: ours %.2f ms, full %.2f ms, ratio %.2f\n", kRows, oursR,
                fullR, oursR / fullR);
    std::printf("game browser scroll frame, %d rows: ours %.0f us, full %.0f us, ratio %.2f\n", kRows, oursS,
                fullS, oursS / fullS);
    runtime.Shutdown();
    return 0;
}
