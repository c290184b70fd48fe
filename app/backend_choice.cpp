/*
 * Picks between an SDL window and a null backend, and maps the full-screen flag to the engine's
 * window mode.
 */
#include "app/backend_choice.h"

#include "engine/base/log.h"
#include "engine/sdl/sdl_backend.h"

namespace app {

engine::FullScreenMode WindowMode(const Options& options) {
    return options.fullscreen ? engine::FullScreenMode::FullScreenWindow : engine::FullScreenMode::Windowed;
}

std::shared_ptr<engine::Backend> ChooseBackend(const Options& options) {
    // Tested before the display, so with --headless no SdlBackend call is made at all.
    if (options.headless) {
        return nullptr;
    }
    if (!engine::SdlBackend::DisplayAvailable()) {
        engine::Log::Info("No display, running headless");
        return nullptr;
    }
    engine::SdlWindowOptions window;
    window.width = options.windowWidth;
    window.height = options.windowHeight;
    window.mode = WindowMode(options);
    auto backend = engine::SdlBackend::Create(window);
    if (backend == nullptr) {
        engine::Log::Warning("The window did not open, running headless");
    }
    // Null after a failed Create, the same value as the headless returns above.
    return backend;
}

} // namespace app
