#pragma once

#include "app/options.h"

#include <string>

namespace engine {
class Runtime;
}

namespace app {

// The scene the client loads first.
inline constexpr const char* kFirstScene = "Boot";
// The scene that follows it; the global object stays across the switch.
inline constexpr const char* kMenuScene = "MainMenu";

// Registers the client's scenes and templates with the runtime and hands the options to the layers
// that need them (data folder to resources, prefs folder to preferences, server address).
void RegisterScenes(engine::Runtime& runtime, const Options& options);

} // namespace app
