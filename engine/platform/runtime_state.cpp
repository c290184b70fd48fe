/*
 * Builds a runtime's state by moving the backend and clocks out of the options.
 */
#include "engine/platform/runtime_state.h"

#include <utility>

namespace engine {

RuntimeState::RuntimeState(RuntimeOptions options)
    : backend(std::move(options.backend)),
      frameClock(std::move(options.clock), std::move(options.wallClock)) {
    // Width and height fall back independently: 0 x 900 becomes 1280 x 900.
    screen.width = options.screenWidth > 0 ? options.screenWidth : 1280;
    screen.height = options.screenHeight > 0 ? options.screenHeight : 720;
}

} // namespace engine
