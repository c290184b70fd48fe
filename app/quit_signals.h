#pragma once

namespace engine {
class Runtime;
}

namespace app {

// SIGINT and SIGTERM as a user's quit: the first one asks the runtime to quit on the main thread, the
// same path as closing the window (the server is told, the components get OnApplicationQuit and the
// program exits 0). A second one, while that quit is still under way, ends the process at once with
// the signal's own default action, so a quit that hangs can always be cut short.
//
// Install before any library that would take the signals for itself (the desktop backend leaves a
// handler that is already there alone).
void InstallQuitSignals();

// Has the runtime quit at the start of the first frame after a signal arrived.
void ForwardQuitSignals(engine::Runtime& runtime);

// True once a quit signal arrived.
bool QuitSignalReceived();

} // namespace app
