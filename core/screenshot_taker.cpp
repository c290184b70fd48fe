/*
 * Saves the screen to numbered files when a key is pressed. Update raises the event and calls
 * TakeScreenshot, which picks a free path and captures either at once with the scale factor or
 * through a routine at the end of the frame.
 */
#include "core/screenshot_taker.h"

#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/screen.h"
#include "engine/world/routine.h"

#include <system_error>

namespace core {
namespace {

// The path is taken by value because the routine outlives the call that starts it; a reference
// would dangle after the wait.
engine::Routine CaptureAtEndOfFrame(std::string path) {
    co_await engine::EndOfFrame();
    engine::Screen::CaptureScreenshot(path, 1);
}

} // namespace

void ScreenshotTaker::Awake() {
    if (!engine::Platform::IsEditor() && !engine::Platform::IsDebugBuild()) {
        engine::Object::Destroy(this);
        return;
    }
    // With an error code the call does not throw; a failure is logged and the component stays.
    std::error_code error;
    std::filesystem::create_directories(screenshotsFolder, error);
    if (error) {
        engine::Log::Error("Couldn't make the screenshots folder " + screenshotsFolder.string() + ": " +
                           error.message());
    }
}

void ScreenshotTaker::Update() {
    if (engine::Input::GetKeyDown(key)) {
        actionBeforeScreenshot.Invoke();
        TakeScreenshot();
    }
}

std::filesystem::path ScreenshotTaker::NextScreenshotPath() {
    int number = counter + 1;
    std::error_code error;
    // With counter 0 and files 1 and 2 present, this stops at 3, and the next search starts at 4.
    // A failed check counts as not existing and also ends the loop.
    while (std::filesystem::exists(screenshotsFolder / (fileNamePrefix + std::to_string(number) + ".png"),
                                   error)) {
        ++number;
    }
    counter = number;
    return screenshotsFolder / (fileNamePrefix + std::to_string(number) + ".png");
}

std::filesystem::path ScreenshotTaker::TakeScreenshot() {
    const auto path = NextScreenshotPath();
    if (captureWithWriter) {
        StartRoutine(CaptureAtEndOfFrame(path.string()));
    } else {
        engine::Screen::CaptureScreenshot(path.string(), scaleFactor);
    }
    engine::Log::Info("Screenshot " + path.string());
    return path;
}

} // namespace core
