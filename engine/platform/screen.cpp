#include "engine/platform/screen.h"

#include "engine/base/log.h"
#include "engine/base/png_writer.h"
#include "engine/ui/ui_raster.h"
#include "engine/ui/ui_system.h"
#include "engine/world/world.h"

#include <vector>

namespace engine {

namespace {
const ScreenState& State() {
    static const ScreenState kIdle{};
    return World::Current() != nullptr ? World::Current()->state().screen : kIdle;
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
    World* w = World::Current();
    return w != nullptr ? w->state().backend->DisplayModes() : std::vector<DisplayMode>{};
}

void Screen::SetResolution(int width, int height, FullScreenMode mode) {
    World* w = World::Current();
    if (w == nullptr) {
        return;
    }
    if (width < 1 || height < 1 || !w->state().backend->SetDisplayMode(width, height, mode)) {
        Log::Error("Refused screen resolution " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    w->state().screen.width = width;
    w->state().screen.height = height;
    w->state().screen.mode = mode;
}

void Screen::SetFullScreenMode(FullScreenMode mode) {
    if (World* w = World::Current(); w != nullptr) {
        SetResolution(w->state().screen.width, w->state().screen.height, mode);
    }
}

bool Cursor::visible() {
    World* w = World::Current();
    return w == nullptr || w->state().cursor.visible;
}

void Cursor::SetVisible(bool visible) {
    if (World* w = World::Current(); w != nullptr && w->state().cursor.visible != visible) {
        w->state().cursor.visible = visible;
        w->state().backend->SetCursor(w->state().cursor);
    }
}

CursorLockMode Cursor::lockState() {
    World* w = World::Current();
    return w != nullptr ? w->state().cursor.lockState : CursorLockMode::None;
}

void Cursor::SetLockState(CursorLockMode mode) {
    if (World* w = World::Current(); w != nullptr && w->state().cursor.lockState != mode) {
        w->state().cursor.lockState = mode;
        w->state().backend->SetCursor(w->state().cursor);
    }
}

std::string Clipboard::text() {
    World* w = World::Current();
    return w != nullptr ? w->state().backend->GetClipboard() : std::string{};
}

void Clipboard::SetText(const std::string& text) {
    if (World* w = World::Current()) {
        w->state().backend->SetClipboard(text);
    }
}

bool Screen::CaptureScreenshot(const std::string& path, int scale) {
    if (scale < 1) {
        Log::Error("Screenshot scale must be at least 1");
        return false;
    }
    const int w = width() * scale;
    const int h = height() * scale;
    // The window's own pixels where the backend has them; else the UI as last drawn, over black.
    std::vector<std::uint8_t> pixels;
    World* world = World::Current();
    UiSystem* ui = world != nullptr ? world->Get<UiSystem>() : nullptr;
    const bool fromBackend = world != nullptr && world->state().backend->CaptureFrame(w, h, pixels);
    if (!fromBackend && ui != nullptr) {
        RasterizeUi(ui->drawList(), ui->fonts(), width(), height(), scale, pixels);
    } else if (!fromBackend) {
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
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
