#include "app/quit_signals.h"

#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/runtime.h"

#include <atomic>
#include <csignal>

namespace app {

namespace {

// Zero until a signal arrives, then its number. Written only from the handler.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written from a signal handler");

void OnQuitSignal(int number) {
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, number)) {
        // The second signal: no more waiting for the orderly end.
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
}

} // namespace

void InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted calls: the frame loop's sleep and the libraries' reads carry on as before.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ForwardQuitSignals(engine::Runtime& runtime) {
    runtime.AddFrameHook(engine::FramePhase::FrameStart, [reported = false]() mutable {
        const int number = g_signal.load();
        if (number == 0 || reported) {
            return;
        }
        reported = true;
        engine::Log::Info(number == SIGINT ? "Interrupted, quitting" : "Asked to stop, quitting");
        engine::Application::Quit();
    });
}

bool QuitSignalReceived() {
    return g_signal.load() != 0;
}

} // namespace app
