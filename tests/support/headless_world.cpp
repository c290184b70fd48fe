/*
 * Runs an engine runtime frame by frame for tests, with game time moving only through Step. The
 * other stepping methods repeat Step and differ in when they stop: after a count, a span of game
 * time or once a predicate holds. Only StepUntilWithin also looks at real time.
 */
#include "tests/support/headless_world.h"

#include "engine/assets/preferences.h"
#include "engine/assets/resources.h"
#include "engine/platform/platform.h"

#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace test_support {

// Game time starts at 100 seconds and the wall clock 18250 days (50 * 365) after its epoch, so
// both are the same in every run.
HeadlessWorld::HeadlessWorld()
    : clock_(std::make_shared<engine::ManualClock>(100.0)),
      wallClock_(std::make_shared<engine::ManualWallClock>(std::chrono::system_clock::time_point{} +
                                                           std::chrono::hours(24 * 365 * 50))) {
    engine::RuntimeOptions options;
    options.clock = clock_;
    options.wallClock = wallClock_;
    backend_ = std::make_shared<engine::HeadlessBackend>();
    options.backend = backend_;
    runtime_ = std::make_unique<engine::Runtime>(options);
    // Every world starts from a clean, private state: an in-memory preferences store (so no test
    // ever touches the user's real store), the build's data folder and desktop platform flags.
    preferences_ = std::make_shared<engine::PreferencesStore>();
    engine::Preferences::SetStore(preferences_);
    engine::Resources::SetDataDirectory(dataDir());
    engine::Platform::Reset();
}

HeadlessWorld::~HeadlessWorld() {
    // Destroyed explicitly because preferences_ is declared after runtime_ and would otherwise be
    // released first.
    runtime_.reset();
}

void HeadlessWorld::Step(double dt) {
    // Time moves first, so the frame already sees the new time.
    clock_->Advance(dt);
    runtime_->Step();
}

void HeadlessWorld::StepFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i) {
        Step(dt);
    }
}

void HeadlessWorld::StepFor(double seconds, double dt) {
    // The small tolerance keeps rounding in the sum from adding a frame. For 0.05 s in steps of
    // 0.02, frames start at 0, 0.02 and 0.04, three in all.
    for (double t = 0; t < seconds - 1e-9; t += dt) {
        Step(dt);
    }
}

bool HeadlessWorld::StepUntil(const std::function<bool()>& predicate, int maxFrames, double dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (predicate()) {
            return true;
        }
        Step(dt);
    }
    // Checks the effect of the last frame, which the loop has not yet seen.
    return predicate();
}

bool HeadlessWorld::StepUntilWithin(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                                    double dt) {
    // Uses the steady clock, as the manual one advances with the frames and cannot measure a wait
    // on another thread.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Step(dt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

engine::InputDevices& HeadlessWorld::devices() {
    return runtime_->world().state().devices;
}

std::string HeadlessWorld::dataDir() const {
    return DataDir();
}

std::filesystem::path PrivateTempPath(const std::string& name) {
    // For "prefs" in process 4242 the last part is "prefs_4242". Only the path is built; no file
    // or folder is created.
    return std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
}

std::string DataDir() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("GAME_DATA_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
#ifdef GAME_SOURCE_DIR
    return std::string(GAME_SOURCE_DIR) + "/data";
#else
    return "data";
#endif
}

} // namespace test_support
