#pragma once

#include "app/options.h"
#include "engine/platform/screen.h"

#include <memory>

namespace engine {
class Backend;
}

namespace app {

// The backend the client runs on: the desktop window when a display is present and --headless was
// not given, else null (the runtime then runs headless). A window that fails to open is logged and
// the client runs headless.
std::shared_ptr<engine::Backend> ChooseBackend(const Options& options);

// The screen mode the window opens in: --fullscreen gives a full-screen window on the desktop.
engine::FullScreenMode WindowMode(const Options& options);

} // namespace app
