#include "app/client.h"

#include "app/backend_choice.h"
#include "app/scenes.h"
#include "core/map_scene_names.h"
#include "core/web_forms_config.h"
#include "engine/platform/screen.h"
#include "engine/scene/scene_manager.h"
#include "match/capture_cameras.h"

namespace app {

std::unique_ptr<engine::Runtime> StartClient(const Options& options, engine::RuntimeOptions runtimeOptions) {
    runtimeOptions.backend = ChooseBackend(options);
    const bool window = runtimeOptions.backend != nullptr;
    // Links open in the desktop's browser only with a window; headless they are logged.
    core::SystemBrowser::SetEnabled(window);
    auto runtime = std::make_unique<engine::Runtime>(std::move(runtimeOptions));
    if (window && options.fullscreen) {
        // The window opened full screen; the screen state says so too, so that a first start stores
        // that mode with the settings (the size follows from the window when the first frame begins).
        engine::Screen::SetFullScreenMode(WindowMode(options));
    }
    RegisterScenes(*runtime, options);
    if (options.captureMap != 0) {
        // A developer flying through a map: its scene alone, no connection, no menus.
        const auto map = static_cast<core::MapId>(options.captureMap);
        match::RegisterCaptureScene(map,
                                    options.captureWalk ? match::CaptureMode::Walk : match::CaptureMode::Fly);
        engine::SceneManager::LoadSceneAsync(core::MapSceneNames::GetMapScene(map), false);
        engine::SceneManager::LoadSceneAsync(match::kCaptureScene, true);
        return runtime;
    }
    engine::SceneManager::LoadSceneAsync(kFirstScene, false);
    engine::SceneManager::LoadSceneAsync(kMenuScene, false);
    return runtime;
}

} // namespace app
