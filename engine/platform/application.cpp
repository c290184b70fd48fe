#include "engine/platform/application.h"

#include "engine/world/world.h"

namespace engine {

void Application::Quit() {
    if (World* w = World::Current(); w != nullptr) {
        w->state().app.quitRequested = true;
    }
}
bool Application::isQuitRequested() {
    World* w = World::Current();
    return w != nullptr && w->state().app.quitRequested;
}
bool Application::isFocused() {
    World* w = World::Current();
    return w == nullptr || w->state().app.focused;
}
bool Application::isPaused() {
    World* w = World::Current();
    return w != nullptr && w->state().app.paused;
}
void Application::SetFocused(bool focused) {
    if (World* w = World::Current(); w != nullptr) {
        w->SetFocused(focused);
    }
}
void Application::SetPaused(bool paused) {
    if (World* w = World::Current(); w != nullptr) {
        w->SetPaused(paused);
    }
}
Event<>& Application::quitting() {
    static Event<> detached;
    World* w = World::Current();
    return w != nullptr ? w->state().app.quitting : detached;
}

} // namespace engine
