#pragma once

#include "engine/platform/backend.h"
#include "engine/platform/frame_record.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class HeadlessAudioOutput;
class SdlAudioOutput;
class SdlMicrophone;
class SdlScenePainter;
class SdlUiPainter;

struct SdlWindowOptions {
    int width = 1280;
    int height = 720;
    FullScreenMode mode = FullScreenMode::Windowed;
    std::string title = "Prison Client";
    bool vsync = false;
    // Draws into memory with the software renderer and opens no window (benchmarks, captures).
    bool offscreen = false;
    // Opens no audio device: sounds go to the recording output.
    bool noAudio = false;
};

// The desktop backend: one resizable SDL window with a renderer (hardware where the driver has one,
// software otherwise) that draws every frame record, the keyboard, mouse, text input and touch of
// that window fed into the engine's devices, focus, minimise and close reported as application
// focus, pause and quit, and sound through an SDL audio device. Text input (and with it the input
// method) is on only while the frame record names a text field being edited, with the candidate
// window at that field. Main thread only; at most one per process (SDL's event queue is global).
class SdlBackend : public Backend {
public:
    // Null (logged) when the video driver, the window or every renderer fails.
    static std::shared_ptr<SdlBackend> Create(const SdlWindowOptions& options);
    // Whether a window could be opened here: an X11 or Wayland display is named and the video
    // driver starts.
    static bool DisplayAvailable();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void Attach(RuntimeState* state) override;
    void PumpEvents(BackendEvents& events) override;
    void Present(const FrameRecord& frame) override;
    AudioOutput& audio() override;
    // Null with `noAudio`: the client then neither plays nor captures.
    Microphone* microphone() override;
    std::string GetClipboard() override;
    void SetClipboard(const std::string& text) override;
    std::vector<DisplayMode> DisplayModes() override;
    bool SetDisplayMode(int width, int height, FullScreenMode mode) override;
    void SetCursor(const CursorState& cursor) override;
    // Turns the renderer's vsync on or off; a renderer that refuses is logged once and left as it is.
    void SetVSync(bool on);
    bool CaptureFrame(int width, int height, std::vector<std::uint8_t>& rgba) override;

    // Draws a frame record into the back buffer without showing it.
    void Draw(const FrameRecord& frame);
    // The size of what is drawn, in pixels.
    int outputWidth() const;
    int outputHeight() const;
    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    bool softwareRenderer() const { return software_; }
    // Whether the renderer waits for the display's refresh, as the renderer itself reports it.
    bool vsync() const;
    // How the text field's rectangle (window coordinates, top-left origin) reaches SDL. SDL keeps
    // the rectangle to itself, so a test puts a recorder in front of the real call.
    using TextInputRectCall = std::function<void(const SDL_Rect&)>;
    void SetTextInputRectCall(TextInputRectCall call) { setTextInputRect_ = std::move(call); }
    // The SDL device output, or null when sounds go to the recording output.
    SdlAudioOutput* deviceAudio() const { return deviceAudio_.get(); }

private:
    SdlBackend() = default;
    bool CreateRenderer(bool vsync);
    void HandleWindowEvent(const SDL_WindowEvent& e, BackendEvents& events);
    Vector2 ScreenPoint(float x, float y) const;
    void ApplyTextInput(const FrameRecord& frame);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr; // offscreen target
    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;
    bool vsyncRefusalLogged_ = false;
    std::optional<SDL_Rect> textInputRect_; // as last handed to SDL
    TextInputRectCall setTextInputRect_ = [](const SDL_Rect& r) { SDL_SetTextInputRect(&r); };
    bool minimised_ = false;
    bool sizeReported_ = false;
    CursorState cursor_;
    std::unique_ptr<SdlScenePainter> scene_;
    std::unique_ptr<SdlUiPainter> painter_;
    std::unique_ptr<SdlAudioOutput> deviceAudio_;
    std::unique_ptr<HeadlessAudioOutput> fallbackAudio_;
    std::unique_ptr<SdlMicrophone> microphone_; // opened only when voice chat asks for it
    FrameRecord last_;
};

} // namespace engine
