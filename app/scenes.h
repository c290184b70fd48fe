#pragma once

#include "app/options.h"

#include <string>

namespace engine {
class Runtime;
}

namespace app {

// The scene the client loads first.
inline constexpr const char* kFirstScene = "Boot";

// Registers the client's scenes and templates with the runtime and hands the options to the layers
// that need them (data folder to resources, prefs folder to preferences, server address).
void RegisterScenes(engine::Runtime& runtime, const Options& options);

} // namespace app
