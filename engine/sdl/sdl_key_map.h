#pragma once

#include "engine/platform/input_devices.h"

#include <SDL.h>

namespace engine {

// The engine key at a physical key position (scan codes, so bindings such as `<Keyboard>/w` stay on
// the same key whatever the layout); Key::None for keys the engine has no name for.
Key KeyFromScancode(SDL_Scancode scancode);

// The engine's mouse button for an SDL button number, false for buttons it does not have.
bool MouseButtonFromSdl(Uint8 button, MouseButton& out);

} // namespace engine
