#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class FullScreenMode : std::uint8_t {
    ExclusiveFullScreen = 0,
    FullScreenWindow = 1,
    MaximizedWindow = 2,
    Windowed = 3,
};

struct DisplayMode;

// The display the frame is drawn to. The headless backend has a fixed-size blank frame at 60 Hz.
class Screen {
public:
    static int width();
    static int height();
    static int refreshRate();
    static float dpi();
    static FullScreenMode fullScreenMode();
    static bool fullScreen() { return fullScreenMode() != FullScreenMode::Windowed; }
    // The resolutions the display offers, smallest first.
    static std::vector<DisplayMode> resolutions();
    // Requests a resolution and mode from the backend; sizes below 1, and those the display refuses,
    // are logged and leave the screen as it was.
    static void SetResolution(int width, int height, FullScreenMode mode);
    static void SetFullScreenMode(FullScreenMode mode);
    // Writes the current frame (the UI as last drawn, over black) as a PNG file of
    // (width * scale) x (height * scale) pixels.
    // Returns false (logged) when the file cannot be written or the scale is below 1.
    static bool CaptureScreenshot(const std::string& path, int scale = 1);
};

enum class CursorLockMode : std::uint8_t;

// The pointer's look and confinement, handed to the backend on every change.
class Cursor {
public:
    static bool visible();
    static void SetVisible(bool visible);
    static CursorLockMode lockState();
    static void SetLockState(CursorLockMode mode);
};

// The system clipboard (the headless backend keeps it in memory).
class Clipboard {
public:
    static std::string text();
    static void SetText(const std::string& text);
};

} // namespace engine
