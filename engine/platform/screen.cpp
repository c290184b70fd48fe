/*
 * Answers screen, cursor and clipboard calls from the current runtime's state, looked up afresh on
 * each call. With no current runtime, getters return defaults and setters do nothing. A resolution
 * is stored only after the backend accepts it, whereas cursor state is stored first and then
 * passed on whole.
 */
#include "engine/platform/screen.h"

#include "engine/base/log.h"
#include "engine/base/png_writer.h"
#include "engine/platform/runtime_state.h"

#include <vector>

namespace engine {

namespace {
RuntimeState* Ambient() {
    return RuntimeState::Current();
}
const ScreenState& State() {
    // Static, so the returned reference stays valid after the call; its member defaults give 1280
    // x 720, windowed, at 60 Hz.
    static const ScreenState kIdle{};
    const RuntimeState* state = Ambient();
    return state != nullptr ? state->screen : kIdle;
}
} // namespace

int Screen::width() {
    return State().width;
}
int Screen::height() {
    return State().height;
}
int Screen::refreshRate() {
    return State().refreshRate;
}
float Screen::dpi() {
    return State().dpi;
}
FullScreenMode Screen::fullScreenMode() {
    return State().mode;
}

std::vector<DisplayMode> Screen::resolutions() {
    RuntimeState* s = Ambient();
    return s != nullptr ? s->backend->DisplayModes() : std::vector<DisplayMode>{};
}

void Screen::SetResolution(int width, int height, FullScreenMode mode) {
    RuntimeState* s = Ambient();
    if (s == nullptr) {
        return;
    }
    // Short-circuiting keeps sizes below 1 from reaching the backend, and a refusal returns before
    // the stored screen changes.
    if (width < 1 || height < 1 || !s->backend->SetDisplayMode(width, height, mode)) {
        Log::Error("Refused screen resolution " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    s->screen.width = width;
    s->screen.height = height;
    s->screen.mode = mode;
}

void Screen::SetFullScreenMode(FullScreenMode mode) {
    if (RuntimeState* s = Ambient(); s != nullptr) {
        // Goes through the same check with the stored size, so a refused mode is logged as a
        // refused resolution.
        SetResolution(s->screen.width, s->screen.height, mode);
    }
}

bool Cursor::visible() {
    RuntimeState* s = Ambient();
    return s == nullptr || s->cursor.visible;
}

void Cursor::SetVisible(bool visible) {
    // Setting the value already stored makes no backend call.
    if (RuntimeState* s = Ambient(); s != nullptr && s->cursor.visible != visible) {
        s->cursor.visible = visible;
        s->backend->SetCursor(s->cursor);
    }
}

CursorLockMode Cursor::lockState() {
    RuntimeState* s = Ambient();
    return s != nullptr ? s->cursor.lockState : CursorLockMode::None;
}

void Cursor::SetLockState(CursorLockMode mode) {
    if (RuntimeState* s = Ambient(); s != nullptr && s->cursor.lockState != mode) {
        s->cursor.lockState = mode;
        s->backend->SetCursor(s->cursor);
    }
}

std::string Clipboard::text() {
    RuntimeState* s = Ambient();
    return s != nullptr ? s->backend->GetClipboard() : std::string{};
}

void Clipboard::SetText(const std::string& text) {
    if (RuntimeState* s = Ambient()) {
        s->backend->SetClipboard(text);
    }
}

bool Screen::CaptureScreenshot(const std::string& path, int scale) {
    if (scale < 1) {
        Log::Error("Screenshot scale must be at least 1");
        return false;
    }
    // At scale 2, a 1280 x 720 screen gives a 2560 x 1440 image.
    const int w = width() * scale;
    const int h = height() * scale;
    // The window's own pixels where the backend has them; else the UI as last drawn, over black.
    std::vector<std::uint8_t> pixels;
    RuntimeState* state = Ambient();
    // The backend is asked for the scaled size, while rasterizeUi below takes the unscaled size
    // and the scale separately.
    const bool fromBackend = state != nullptr && state->backend->CaptureFrame(w, h, pixels);
    if (!fromBackend && state != nullptr && state->rasterizeUi) {
        state->rasterizeUi(width(), height(), scale, pixels);
    } else if (!fromBackend) {
        // Four bytes per pixel, so 2560 x 1440 needs 14,745,600; widening before multiplying
        // computes that product in size_t rather than int.
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
        // Alpha is every fourth byte (3, 7, 11, ...); setting it to 255 turns the zeroed,
        // transparent pixels into opaque black.
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = 255;
        }
    }
    if (!PngWriter::WriteFile(path, w, h, pixels)) {
        Log::Error("Couldn't write screenshot " + path);
        return false;
    }
    return true;
}

} // namespace engine
