/*
 * Gives static access to the current runtime's quit, focus and pause state. Queries read its
 * flags, while focus and pause changes go through its delivery callbacks; with no current runtime,
 * setters do nothing and queries return defaults.
 */
#include "engine/platform/application.h"

#include "engine/platform/runtime_state.h"

namespace engine {

namespace {
// The runtime state the static entry points of this file act on.
RuntimeState* CurrentState() {
    return RuntimeState::Current();
}
} // namespace

void Application::Quit() {
    if (RuntimeState* s = CurrentState(); s != nullptr) {
        s->app.quitRequested = true;
    }
}
bool Application::isQuitRequested() {
    RuntimeState* s = CurrentState();
    return s != nullptr && s->app.quitRequested;
}
bool Application::isFocused() {
    RuntimeState* s = CurrentState();
    // Without a runtime the application counts as focused, whereas quit and pause read false.
    return s == nullptr || s->app.focused;
}
bool Application::isPaused() {
    RuntimeState* s = CurrentState();
    return s != nullptr && s->app.paused;
}
void Application::SetFocused(bool focused) {
    if (RuntimeState* s = CurrentState(); s != nullptr && s->deliverFocus) {
        s->deliverFocus(focused);
    }
}
void Application::SetPaused(bool paused) {
    if (RuntimeState* s = CurrentState(); s != nullptr && s->deliverPause) {
        s->deliverPause(paused);
    }
}
Event<>& Application::quitting() {
    // A reference must be returned even without a runtime, so such calls share this separate
    // event.
    static Event<> detached;
    RuntimeState* s = CurrentState();
    return s != nullptr ? s->app.quitting : detached;
}

} // namespace engine
