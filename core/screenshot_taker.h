#pragma once

#include "engine/base/event.h"
#include "engine/input/input.h"
#include "engine/world/component.h"

#include <filesystem>
#include <string>

namespace core {

// A capture tool for making store pictures and trailers: a key press writes the screen to the
// next free numbered PNG in a folder. It exists only in the editor and in debug builds; anywhere
// else it removes itself when created, so a scene that carries it costs nothing in a release.
class ScreenshotTaker : public engine::Component {
public:
    engine::Key key = engine::Key::E;
    // Raised before each screenshot (to hide interface parts, for instance).
    engine::Event<> actionBeforeScreenshot;
    std::string fileNamePrefix = "Screenshot.";
    int counter = 0;
    // Capture at the end of the frame at screen size instead of through the engine's scaled capture.
    bool captureWithWriter = false;
    int scaleFactor = 8;
    std::filesystem::path screenshotsFolder = std::filesystem::current_path() / "Screenshots";

    void Awake() override;
    void Update() override;

    // The first free file from counter + 1 on; the counter moves to that number.
    std::filesystem::path NextScreenshotPath();
    // Writes the next screenshot; returns its path.
    std::filesystem::path TakeScreenshot();
};

} // namespace core
