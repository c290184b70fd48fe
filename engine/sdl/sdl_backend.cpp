/*
 * Opens an SDL window, or a memory surface, and joins it to the engine. Create builds a renderer,
 * then the painters that draw through it, then sound; the destructor takes them down with the
 * painters ahead of the renderer. Each frame, PumpEvents turns SDL's queue into device input and
 * application events, and Present draws a record and shows it. The two share the cursor state, the
 * minimised flag and a kept copy of the last record, which CaptureFrame redraws. Engine
 * coordinates count rows from the bottom and SDL's from the top, so positions are flipped on the
 * way through.
 */
#include "engine/sdl/sdl_backend.h"

#include "engine/base/log.h"
#include "engine/headless/headless_backend.h"
#include "engine/platform/input_devices.h"
#include "engine/sdl/sdl_audio_output.h"
#include "engine/sdl/sdl_key_map.h"
#include "engine/sdl/sdl_microphone.h"
#include "engine/sdl/sdl_scene_painter.h"
#include "engine/sdl/sdl_ui_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Maximised and windowed both give 0: a maximised window is an ordinary one to SDL, so callers add
// the maximising themselves.
Uint32 FullScreenFlags(FullScreenMode mode) {
    switch (mode) {
    case FullScreenMode::ExclusiveFullScreen:
        return SDL_WINDOW_FULLSCREEN;
    case FullScreenMode::FullScreenWindow:
        return SDL_WINDOW_FULLSCREEN_DESKTOP;
    case FullScreenMode::MaximizedWindow:
    case FullScreenMode::Windowed:
        break;
    }
    return 0;
}

// A variable that is set but empty counts as no display.
bool NamedDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

} // namespace

bool SdlBackend::DisplayAvailable() {
    // With no display named, the driver is never started; only a successful start needs the
    // matching quit below.
    if (!NamedDisplay() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    // A named display that does not answer makes SDL fall back to a driver that draws into memory:
    // a window nobody sees and nobody can close.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool shown =
        driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    // SDL counts subsystem starts, so this undoes only the probe's own and leaves a window that is
    // already open alone.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

// Every early return drops the half-built backend, so the destructor must cope with any member
// still being null.
std::shared_ptr<SdlBackend> SdlBackend::Create(const SdlWindowOptions& options) {
    std::shared_ptr<SdlBackend> b(new SdlBackend());
    // A zero or negative size becomes 1, so neither the surface nor the window is asked for an
    // empty area.
    const int w = std::max(options.width, 1);
    const int h = std::max(options.height, 1);
    if (options.offscreen) {
        b->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        // This renderer draws straight into the surface, so the surface has to outlive it.
        b->renderer_ = b->surface_ != nullptr ? SDL_CreateSoftwareRenderer(b->surface_) : nullptr;
        b->software_ = true;
        if (b->renderer_ == nullptr) {
            Log::Error(std::string("Couldn't make an offscreen renderer: ") + SDL_GetError());
            return nullptr;
        }
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Log::Error(std::string("Couldn't start the video driver: ") + SDL_GetError());
            return nullptr;
        }
        // Our cursor lock warps the pointer itself; and a minimised game keeps its screen mode.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        Uint32 flags = SDL_WINDOW_RESIZABLE | FullScreenFlags(options.mode);
        if (options.mode == FullScreenMode::MaximizedWindow) {
            flags |= SDL_WINDOW_MAXIMIZED;
        }
        b->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      w, h, flags);
        if (b->window_ == nullptr) {
            Log::Error(std::string("Couldn't open the window: ") + SDL_GetError());
            // The destructor quits the video driver only when there is a window, so this path has
            // to do it here.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        if (!b->CreateRenderer(options.vsync)) {
            return nullptr; // the destructor closes the window
        }
        // SDL starts text input with the video driver; it waits here for a text field to be edited.
        SDL_StopTextInput();
    }
    // Both painters take the raw renderer pointer, so they come after the renderer is settled;
    // replacing it later would leave them with a dead one.
    b->scene_ = std::make_unique<SdlScenePainter>(b->renderer_);
    b->painter_ = std::make_unique<SdlUiPainter>(b->renderer_);
    if (!options.noAudio) {
        // Failing to open a device is not fatal: the backend still starts, with the fallback
        // output below.
        b->deviceAudio_ = SdlAudioOutput::Open();
        if (b->deviceAudio_ == nullptr) {
            Log::Warning(std::string("No audio device, sounds are not played: ") + SDL_GetError());
        }
    }
    // Covers both noAudio and a device that failed to open, so audio() has an output to return in
    // either case.
    if (b->deviceAudio_ == nullptr) {
        b->fallbackAudio_ = std::make_unique<HeadlessAudioOutput>();
    }
    if (!options.noAudio) {
        b->microphone_ = std::make_unique<SdlMicrophone>();
    }
    return b;
}

// Tries an accelerated renderer first and a software one second, with the same vsync request;
// software_ records which attempt was made last.
bool SdlBackend::CreateRenderer(bool vsync) {
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    const Uint32 sync = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | sync);
    software_ = false;
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | sync);
        software_ = true;
    }
    if (renderer_ == nullptr) {
        Log::Error(std::string("Couldn't make a renderer: ") + SDL_GetError());
        return false;
    }
    return true;
}

// Takes things down in reverse order of dependence: the sound devices, the painters, the renderer,
// and last the surface or window it draws to.
SdlBackend::~SdlBackend() {
    microphone_.reset();
    deviceAudio_.reset();
    scene_.reset();
    painter_.reset(); // its textures belong to the renderer
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
    }
    if (window_ != nullptr) {
        // The window, the text input and the video driver belong together: an offscreen backend
        // started none of them, so it skips all three.
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// Asks the renderer on each call, so a resize shows at once; the result stays 0 if SDL cannot
// tell.
int SdlBackend::outputWidth() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int SdlBackend::outputHeight() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

// With 720 rows, SDL's y of 0 becomes 719 and its 719 becomes 0; without the 1 taken off, the top
// row would land outside the screen.
Vector2 SdlBackend::ScreenPoint(float x, float y) const {
    // SDL counts rows from the top; the engine from the bottom, each pixel keeping its own row.
    return {x, static_cast<float>(outputHeight()) - 1.0f - y};
}

void SdlBackend::HandleWindowEvent(const SDL_WindowEvent& e, BackendEvents& events) {
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        events.Resized(e.data1, e.data2);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        events.FocusChanged(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        events.FocusChanged(false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimised_ = true;
        events.PauseChanged(true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        // A window can be maximised or restored without having been minimised; the flag makes each
        // resume answer an earlier pause.
        if (minimised_) {
            minimised_ = false;
            events.PauseChanged(false);
        }
        break;
    // Closing the last window normally makes SDL send SDL_QUIT as well, so QuitRequested can
    // arrive twice for one click.
    case SDL_WINDOWEVENT_CLOSE:
        events.QuitRequested();
        break;
    default:
        break;
    }
}

// Drains the whole SDL queue in order, so several presses and releases within one frame are all
// queued to the devices.
void SdlBackend::PumpEvents(BackendEvents& events) {
    InputDevices& devices = events.devices();
    if (!sizeReported_) {
        sizeReported_ = true; // the screen state starts from the size the window really got
        events.Resized(outputWidth(), outputHeight());
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
        case SDL_QUIT:
            events.QuitRequested();
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(e.window, events);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat is dropped here, so a held key is one press and one release; repeated
            // characters still come through as text input.
            if (e.key.repeat == 0) {
                devices.keyboard.QueueKey(KeyFromScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
            }
            break;
        case SDL_TEXTINPUT:
            // Committed text ends the composition, so the pending string is cleared before the
            // final text is queued.
            devices.keyboard.QueueComposition("");
            devices.keyboard.QueueText(e.text.text);
            break;
        case SDL_TEXTEDITING:
            devices.keyboard.QueueComposition(e.edit.text);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) {
                break; // the finger arrives as a touch
            }
            // A locked pointer has no useful position, so only its movement is passed on. The sign
            // of y is turned because SDL counts downwards: moving 5 down gives -5.
            if (cursor_.lockState == CursorLockMode::Locked) {
                devices.mouse.QueueMotion(
                    {static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)});
            } else {
                devices.mouse.QueuePosition(
                    ScreenPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            MouseButton button{};
            // Clicks that SDL makes up from touches are skipped, as are buttons the engine has no
            // name for.
            if (e.button.which != SDL_TOUCH_MOUSEID && MouseButtonFromSdl(e.button.button, button)) {
                // The position is queued before the button, so the click lands where the pointer
                // was when it happened, even with no motion event before it.
                if (cursor_.lockState != CursorLockMode::Locked) {
                    devices.mouse.QueuePosition(
                        ScreenPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                }
                devices.mouse.QueueButton(button, e.type == SDL_MOUSEBUTTONDOWN);
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports both axes with the opposite sign; multiplying by -1 brings
            // them back to the usual direction.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            devices.mouse.QueueScroll({e.wheel.preciseX * flip, e.wheel.preciseY * flip});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                              : TouchPhase::Moved;
            // Finger ids start at 0 on some drivers; the devices keep 0 for a free slot.
            const int id = static_cast<int>(e.tfinger.fingerId & 0x3FFFFFFF) + 1;
            // SDL gives finger positions as fractions of the window: 0.5 across an output 1280
            // wide is pixel 640.
            const Vector2 p = ScreenPoint(e.tfinger.x * static_cast<float>(outputWidth()),
                                          e.tfinger.y * static_cast<float>(outputHeight()));
            devices.touchscreen.QueueTouch(id, phase, p);
            break;
        }
        default:
            break;
        }
    }
}

// Resets blend mode, colour and clip first, because the painters share this renderer and its state
// carries over from the previous frame.
void SdlBackend::Draw(const FrameRecord& frame) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderClear(renderer_);
    painter_->SetFocused(frame.keyboardFocus);
    // The scene painter calls back with a camera's id, which lets that camera's UI be drawn during
    // the scene pass; the remaining UI pass follows once the scene is done.
    scene_->Paint(frame, outputWidth(), outputHeight(), [&](std::uint64_t camera) {
        painter_->PaintCameraUi(frame, camera, outputWidth(), outputHeight());
    });
    painter_->Paint(frame, outputWidth(), outputHeight());
}

void SdlBackend::Attach(RuntimeState* state) {
    painter_->Attach(state);
    if (deviceAudio_ != nullptr) {
        deviceAudio_->Attach(state);
    }
}

void SdlBackend::Present(const FrameRecord& frame) {
    // Kept before the minimised check, so a capture can draw the newest record even when it was
    // never shown.
    last_ = frame;
    // Any count above 0 just means on: 1 and 2 have the same effect here.
    SetVSync(frame.quality.vSyncCount > 0);
    ApplyTextInput(frame);
    if (minimised_) {
        return; // nothing is seen; a vsync'd present could block on a hidden window
    }
    Draw(frame);
    SDL_RenderPresent(renderer_);
}

// Draws the last record again, because the back buffer's contents are not dependable after a
// present. The result has four bytes per pixel with the top row first, and rgba is left untouched
// on failure.
bool SdlBackend::CaptureFrame(int width, int height, std::vector<std::uint8_t>& rgba) {
    Draw(last_);
    const int w = outputWidth();
    const int h = outputHeight();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (w < 1 || h < 1 || width < 1 || height < 1 ||
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0) {
        Log::Error(std::string("Couldn't read the window's pixels: ") + SDL_GetError());
        return false;
    }
    if (width == w && height == h) {
        rgba = std::move(pixels);
        return true;
    }
    // Nearest pixel, so that a scaled capture keeps hard edges.
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Scales by whole-number division, which rounds down and so stays inside the source: going
        // from 720 rows to 360, row 359 reads row 718.
        const auto sy = static_cast<std::size_t>(static_cast<long>(y) * h / height);
        for (int x = 0; x < width; ++x) {
            const auto sx = static_cast<std::size_t>(static_cast<long>(x) * w / width);
            std::memcpy(&rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4],
                        &pixels[(sy * static_cast<std::size_t>(w) + sx) * 4], 4);
        }
    }
    return true;
}

// Create leaves exactly one of the two outputs set, so the reference is valid for as long as the
// backend lives.
AudioOutput& SdlBackend::audio() {
    if (deviceAudio_ != nullptr) {
        return *deviceAudio_;
    }
    return *fallbackAudio_;
}

Microphone* SdlBackend::microphone() {
    return microphone_.get();
}

// The clipboard belongs to the video driver, which an offscreen backend never starts; it gets an
// empty string.
std::string SdlBackend::GetClipboard() {
    if (window_ == nullptr) {
        return {};
    }
    char* text = SDL_GetClipboardText();
    std::string out = text != nullptr ? text : "";
    // SDL allocated the text, so SDL must free it; a null pointer is accepted too.
    SDL_free(text);
    return out;
}

void SdlBackend::SetClipboard(const std::string& text) {
    if (window_ != nullptr) {
        SDL_SetClipboardText(text.c_str());
    }
}

std::vector<DisplayMode> SdlBackend::DisplayModes() {
    std::vector<DisplayMode> modes;
    if (window_ == nullptr) {
        // An offscreen target has a single mode, its own size, with a nominal rate of 60.
        modes.push_back({outputWidth(), outputHeight(), 60});
        return modes;
    }
    // SDL answers with a negative index on failure; the first display is used then.
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) == 0) {
            // A rate of 0 means the driver does not say, and is listed as 60. Modes that differ
            // only in pixel format become equal here, so the search below keeps one of them.
            DisplayMode mode{m.w, m.h, m.refresh_rate > 0 ? m.refresh_rate : 60};
            if (std::find(modes.begin(), modes.end(), mode) == modes.end()) {
                modes.push_back(mode);
            }
        }
    }
    std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return std::tie(a.width, a.height, a.refreshRate) < std::tie(b.width, b.height, b.refreshRate);
    });
    return modes;
}

// Width and height matter for exclusive full screen and for windows; FullScreenWindow takes the
// desktop's size and ignores them.
bool SdlBackend::SetDisplayMode(int width, int height, FullScreenMode mode) {
    if (width < 1 || height < 1) {
        return false;
    }
    if (window_ == nullptr) {
        // The offscreen surface cannot change size, so the request succeeds only if it already
        // matches.
        return width == outputWidth() && height == outputHeight();
    }
    if (mode == FullScreenMode::ExclusiveFullScreen) {
        // Format and refresh rate stay 0, which tells SDL there is no preference.
        SDL_DisplayMode want{};
        want.w = width;
        want.h = height;
        SDL_DisplayMode closest{};
        const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
        // The mode has to be set before going full screen, as that is when SDL applies it. No
        // closest mode is found when all of them are smaller than the request.
        if (SDL_GetClosestDisplayMode(display, &want, &closest) == nullptr ||
            SDL_SetWindowDisplayMode(window_, &closest) != 0) {
            return false;
        }
    }
    if (SDL_SetWindowFullscreen(window_, FullScreenFlags(mode)) != 0) {
        Log::Error(std::string("Couldn't change the screen mode: ") + SDL_GetError());
        return false;
    }
    // Restoring comes first because a maximised window may not take a new size; maximising comes
    // last, so the size given is what the window later restores to.
    if (mode == FullScreenMode::Windowed || mode == FullScreenMode::MaximizedWindow) {
        SDL_RestoreWindow(window_);
        SDL_SetWindowSize(window_, width, height);
        if (mode == FullScreenMode::MaximizedWindow) {
            SDL_MaximizeWindow(window_);
        }
    }
    return true;
}

void SdlBackend::SetCursor(const CursorState& cursor) {
    // Stored even without a window, because PumpEvents reads the lock state to choose between
    // motion and position.
    cursor_ = cursor;
    if (window_ == nullptr) {
        return;
    }
    SDL_ShowCursor(cursor.visible ? SDL_ENABLE : SDL_DISABLE);
    // Each call sets both relative mode and grab, so moving from one lock state to another also
    // switches the previous one off.
    SDL_SetRelativeMouseMode(cursor.lockState == CursorLockMode::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(window_, cursor.lockState == CursorLockMode::Confined ? SDL_TRUE : SDL_FALSE);
}

bool SdlBackend::vsync() const {
    SDL_RendererInfo info{};
    return renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
           (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

// Present calls this every frame, so it does nothing while the renderer already agrees.
void SdlBackend::SetVSync(bool on) {
    // An offscreen target has no display to wait for.
    if (window_ == nullptr || on == vsync()) {
        return;
    }
    // The state is read back as well, since a call that reports success may still leave vsync as
    // it was. The flag keeps a refusal from being logged every frame.
    if ((SDL_RenderSetVSync(renderer_, on ? 1 : 0) != 0 || vsync() != on) && !vsyncRefusalLogged_) {
        vsyncRefusalLogged_ = true;
        Log::Warning(std::string("The renderer cannot turn vsync ") + (on ? "on" : "off") + ": " +
                     SDL_GetError());
    }
}

void SdlBackend::ApplyTextInput(const FrameRecord& frame) {
    if (window_ == nullptr) {
        return;
    }
    if (!frame.textInputRect) {
        if (SDL_IsTextInputActive() == SDL_TRUE) {
            SDL_StopTextInput();
        }
        // Forgetting the rectangle makes the next edited field send its own, even if it sits in
        // the same place.
        textInputRect_.reset();
        return;
    }
    // The record counts renderer pixels from the bottom; SDL wants window points from the top.
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    // At least 1, so the scales below never divide by zero.
    const float outW = static_cast<float>(std::max(outputWidth(), 1));
    const float outH = static_cast<float>(std::max(outputHeight(), 1));
    // Window points per renderer pixel: a window 1280 points wide with 2560 pixels of output gives
    // 0.5.
    const float sx = static_cast<float>(windowW) / outW;
    const float sy = static_cast<float>(windowH) / outH;
    const Rect& r = *frame.textInputRect;
    // The top edge is the output height less the field's bottom and height: with 720 rows at scale
    // 1, a field at y 100 and 30 high starts at 590.
    const SDL_Rect rect{
        static_cast<int>(std::lround(r.x * sx)), static_cast<int>(std::lround((outH - r.y - r.height) * sy)),
        static_cast<int>(std::lround(r.width * sx)), static_cast<int>(std::lround(r.height * sy))};
    // Compares the rounded values, so movement too small to change a whole point is not sent
    // again.
    const bool moved = !textInputRect_ || textInputRect_->x != rect.x || textInputRect_->y != rect.y ||
                       textInputRect_->w != rect.w || textInputRect_->h != rect.h;
    // The rectangle goes first, so that the input method opens where the field is.
    if (moved) {
        setTextInputRect_(rect);
        textInputRect_ = rect;
    }
    if (SDL_IsTextInputActive() == SDL_FALSE) {
        SDL_StartTextInput();
    }
}

} // namespace engine
