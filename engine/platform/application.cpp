#include "engine/platform/application.h"

#include "engine/world/world.h"

namespace engine {

namespace {
// The world the static entry points of this file act on.
World* CurrentWorld() {
    return World::Current();
}
} // namespace

void Application::Quit() {
    if (World* w = CurrentWorld(); w != nullptr) {
        w->state().app.quitRequested = true;
    }
}
bool Application::isQuitRequested() {
    World* w = CurrentWorld();
    return w != nullptr && w->state().app.quitRequested;
}
bool Application::isFocused() {
    World* w = CurrentWorld();
    return w == nullptr || w->state().app.focused;
}
bool Application::isPaused() {
    World* w = CurrentWorld();
    return w != nullptr && w->state().app.paused;
}
void Application::SetFocused(bool focused) {
    if (World* w = CurrentWorld(); w != nullptr) {
        w->SetFocused(focused);
    }
}
void Application::SetPaused(bool paused) {
    if (World* w = CurrentWorld(); w != nullptr) {
        w->SetPaused(paused);
    }
}
Event<>& Application::quitting() {
    static Event<> detached;
    World* w = CurrentWorld();
    return w != nullptr ? w->state().app.quitting : detached;
}

} // namespace engine
