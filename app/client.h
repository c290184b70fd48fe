#pragma once

#include "app/options.h"
#include "engine/runtime.h"

#include <memory>

namespace app {

// Starts the client on a new runtime (which becomes the current one): the backend the options choose,
// the screen state as the window opened, the client's scenes registered and the first two loading.
// The caller runs the frames. `runtimeOptions` carries the clocks; its backend is chosen here.
std::unique_ptr<engine::Runtime> StartClient(const Options& options,
                                             engine::RuntimeOptions runtimeOptions = {});

} // namespace app
