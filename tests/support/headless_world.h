#pragma once

#include "engine/assets/preferences.h"
#include "engine/headless/headless_backend.h"
#include "engine/platform/time.h"
#include "engine/runtime.h"
#include "engine/world/world.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

// The build's data folder: GAME_DATA_DIR when set (ctest sets it), else the source tree's data folder,
// so a suite started by hand reads the same assets.
std::string DataDir();

// `name` under the test temporary folder, with this process's id in it, so that two builds' suites
// (or two runs) at once never share a folder or file.
std::filesystem::path PrivateTempPath(const std::string& name);

// A headless engine runtime on manual clocks for tests: nothing moves until the test steps frames.
// Construct one per test (or use HeadlessWorldTest); it becomes the current runtime for its life.
class HeadlessWorld {
public:
    static constexpr double kDefaultFrame = 1.0 / 60.0;

    HeadlessWorld();
    ~HeadlessWorld();

    // Advances the clock by `dt` and runs one frame.
    void Step(double dt = kDefaultFrame);
    void StepFrames(int frames, double dt = kDefaultFrame);
    // Frames of `dt` until `seconds` of game time have passed (the last frame may end just past it).
    void StepFor(double seconds, double dt = kDefaultFrame);
    // Steps until `predicate` holds (checked before each frame); false if it never did within
    // `maxFrames` frames.
    bool StepUntil(const std::function<bool()>& predicate, int maxFrames = 600, double dt = kDefaultFrame);
    // Steps frames of `dt` with 1 ms of real time between them until `predicate` holds, for waits on
    // another thread (a loopback exchange); `timeout` of real time only ends a failing wait.
    bool StepUntilWithin(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                         double dt = kDefaultFrame);

    engine::Runtime& runtime() { return *runtime_; }
    engine::World& engineWorld() { return runtime_->world(); }
    // What the runtime presented last, the sounds it played, its clipboard and cursor.
    engine::HeadlessBackend& backend() { return *backend_; }
    const engine::FrameRecord& lastFrame() const { return backend_->lastFrame(); }
    engine::HeadlessAudioOutput& audioLog() { return backend_->headlessAudio(); }
    // Where test input goes (the synthetic pointer and typer queue their events here); events apply
    // when the next frame begins.
    engine::InputDevices& devices();
    // An engine system of this runtime, or null.
    template <class T> T* system() { return engineWorld().template Get<T>(); }
    engine::ManualClock& clock() { return *clock_; }
    engine::ManualWallClock& wallClock() { return *wallClock_; }
    // The build's data folder (GAME_DATA_DIR, else <source>/data).
    std::string dataDir() const;

    // The in-memory preferences store installed for this world's life.
    engine::PreferencesStore& preferences() { return *preferences_; }

private:
    std::shared_ptr<engine::ManualClock> clock_;
    std::shared_ptr<engine::ManualWallClock> wallClock_;
    std::shared_ptr<engine::HeadlessBackend> backend_;
    std::unique_ptr<engine::Runtime> runtime_;
    std::shared_ptr<engine::PreferencesStore> preferences_;
};

// GoogleTest fixture owning a HeadlessWorld named `world`. TearDown shuts the runtime down (quit and
// destroy callbacks) while the derived fixture's members, which components may point at, still live.
class HeadlessWorldTest : public ::testing::Test {
protected:
    void TearDown() override { world.runtime().Shutdown(); }
    HeadlessWorld world;
};

} // namespace test_support
