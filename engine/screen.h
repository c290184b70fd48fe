#pragma once

#include <cstdint>
#include <string>

namespace engine {

enum class FullScreenMode : std::uint8_t {
    ExclusiveFullScreen = 0,
    FullScreenWindow = 1,
    MaximizedWindow = 2,
    Windowed = 3,
};

// The display the frame is drawn to. The headless backend has a fixed-size blank frame at 60 Hz.
class Screen {
public:
    static int width();
    static int height();
    static int refreshRate();
    static float dpi();
    static FullScreenMode fullScreenMode();
    static bool fullScreen() { return fullScreenMode() != FullScreenMode::Windowed; }
    // Requests a resolution and mode; sizes below 1 are refused (logged).
    static void SetResolution(int width, int height, FullScreenMode mode);
    static void SetFullScreenMode(FullScreenMode mode);
    // Writes the current frame as a PNG file of (width * scale) x (height * scale) pixels.
    // Returns false (logged) when the file cannot be written or the scale is below 1.
    static bool CaptureScreenshot(const std::string& path, int scale = 1);
};

} // namespace engine
