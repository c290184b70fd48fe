/*
 * Keeps three process-wide flags in atomics, so setters and getters may run on different threads
 * without a data race.
 */
#include "engine/platform/platform.h"

#include <atomic>

namespace engine {
namespace {

#ifdef NDEBUG
constexpr bool DefaultDebugBuild = false;
#else
constexpr bool DefaultDebugBuild = true;
#endif

// Each flag stands alone: relaxed ordering keeps a single load or store atomic but doesn't publish
// other data written before it.
std::atomic<bool> mobile{false};
std::atomic<bool> editor{false};
std::atomic<bool> debugBuild{DefaultDebugBuild};

} // namespace

bool Platform::IsMobile() {
    return mobile.load(std::memory_order_relaxed);
}
bool Platform::IsEditor() {
    return editor.load(std::memory_order_relaxed);
}
bool Platform::IsDebugBuild() {
    return debugBuild.load(std::memory_order_relaxed);
}

void Platform::SetMobile(bool value) {
    mobile.store(value, std::memory_order_relaxed);
}
void Platform::SetEditor(bool value) {
    editor.store(value, std::memory_order_relaxed);
}
void Platform::SetDebugBuild(bool value) {
    debugBuild.store(value, std::memory_order_relaxed);
}

// Three separate stores, so a concurrent reader can see one flag already reset and another not
// yet.
void Platform::Reset() {
    SetMobile(false);
    SetEditor(false);
    SetDebugBuild(DefaultDebugBuild);
}

} // namespace engine
