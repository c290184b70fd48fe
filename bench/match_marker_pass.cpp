// Cost of the map markers each frame: 40 pins whose targets move around the camera, placed after the
// frame, then the heads-up canvas (300 widgets of lists, plus the markers) brought up to date. Ours:
// only the markers moved; the peer: the same frame with every widget of that canvas changed as well,
// so the canvas redraws all of it. Rounds alternate the sides; each side's figure is its median.

#include "bench/side_by_side.h"
#include "bench/widget_scene.h"
#include "engine/base/log.h"
#include "engine/platform/screen.h"
#include "engine/platform/time.h"
#include "engine/render/camera.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"
#include "match/pin_points.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPins = 40;
constexpr int kFrames = 200;

struct Scene {
    Scene() {
        engine::Log::SetConsoleEnabled(false);
        engine::RuntimeOptions options;
        options.clock = std::make_shared<engine::ManualClock>(0.0);
        runtime = std::make_unique<engine::Runtime>(options);
        engine::Screen::SetResolution(1280, 720, engine::FullScreenMode::Windowed);
        engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->AddComponent<engine::Camera>();
        widgets = bench::BuildWidgetScene();
        engine::GameObject* canvas = widgets.texts.front()->gameObject()->parent()->parent()->parent();
        engine::GameObject* parent = engine::GameObject::Create("PinPoints", canvas);
        engine::RectOf(parent)->Stretch();
        match::RegisterPinPointTemplate();
        pins = engine::GameObject::Create("Pins")->AddComponent<match::PinPointsManager>();
        pins->pinPointsParent = engine::Handle<engine::GameObject>(parent);
        pins->pinPointTemplate = engine::Template{match::kPinPointTemplate};
        for (int i = 0; i < kPins; ++i) {
            targets.push_back(engine::GameObject::Create("Target " + std::to_string(i)));
            pins->AddPinPoint(targets.back(), match::PinPointKind::GuardTask, 0.0f);
        }
        ui = runtime->world().Get<engine::UiSystem>();
        runtime->Step();
    }
    ~Scene() { runtime->Shutdown(); }

    // Every target on its own circle round the camera, some behind it, a step further each frame.
    void MoveTargets() {
        ++frame;
        for (int i = 0; i < kPins; ++i) {
            const float angle = static_cast<float>(frame) * 0.01f + static_cast<float>(i) * 0.157f;
            const float radius = 5.0f + static_cast<float>(i % 7) * 3.0f;
            targets[static_cast<std::size_t>(i)]->transform()->SetPosition(
                {radius * std::cos(angle), static_cast<float>(i % 3) - 1.0f, radius * std::sin(angle)});
        }
    }
    void ChangeEveryWidget() {
        for (std::size_t i = 0; i < widgets.texts.size(); ++i) {
            widgets.texts[i]->text = "<b>Item</b> " + std::to_string(frame * 1000 + static_cast<int>(i));
        }
        const float shade = static_cast<float>(frame % 2) * 0.5f;
        for (engine::Image* image : widgets.images) {
            image->color = engine::Color{shade, 0.5f, 0.5f, 1.0f};
        }
    }
    // Microseconds per frame of the marker pass and the canvas update.
    double Batch(bool everyWidget) {
        double total = 0.0;
        for (int i = 0; i < kFrames; ++i) {
            MoveTargets();
            if (everyWidget) {
                ChangeEveryWidget();
            }
            const auto start = std::chrono::steady_clock::now();
            pins->UpdatePinPoints();
            ui->EndOfFrame();
            total +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        return total / kFrames;
    }

    std::unique_ptr<engine::Runtime> runtime;
    bench::Widgets widgets;
    match::PinPointsManager* pins = nullptr;
    engine::UiSystem* ui = nullptr;
    std::vector<engine::GameObject*> targets;
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::RoundsArgument(argc, argv, 9);
    Scene scene;
    const bench::SideBySide figure = bench::Alternate(
        rounds, [&] { return scene.Batch(false); }, [&] { return scene.Batch(true); });
    // Both sides placed every marker.
    std::fprintf(stderr, "pins at the end: %zu\n", scene.pins->pinsByTarget().size());
    bench::PrintFigure("marker pass, 40 moving pins", figure, "full", "us");
    return 0;
}
