/*
 * Tests a backend that runs without a window by stepping a world and then reading what the backend
 * recorded. Calls go in through the engine's static functions, the audio output or a system that
 * draws, and the checks look at the other end: the last presented frame, the clipboard, the
 * cursor, the display mode and the audio log. Each test builds its own world first, and the static
 * calls are made while it is alive.
 */
#include "engine/base/log.h"
#include "engine/headless/headless_backend.h"
#include "engine/platform/frame_record.h"
#include "engine/platform/screen.h"
#include "engine/world/engine_system.h"
#include "engine/world/world.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

namespace {

// Draws one rectangle per frame while asked to.
struct Painter : engine::EngineSystem {
    explicit Painter(engine::World& w) : world(w) {}
    // Appends without clearing, so the list stays at one rectangle only because the frame record
    // is emptied when a frame begins.
    void EndOfFrame() override {
        if (paint) {
            engine::UiDrawCommand rect;
            rect.rect = {10, 20, 30, 40};
            rect.color = engine::Color::red();
            world.state().frame.uiDrawList.push_back(rect);
        }
    }
    engine::World& world;
    bool paint = true;
};

TEST(HeadlessBackendTest, KeepsTheFramePresentedLastAndStartsEachFrameEmpty) {
    test_support::HeadlessWorld world;
    auto& painter = world.engineWorld().AddSystem<Painter>();
    world.StepFrames(2);
    EXPECT_EQ(world.backend().presentedFrames(), 2);
    EXPECT_EQ(world.lastFrame().frame, 2);
    // Two frames each pushed one rectangle, so a record that carried over would hold 2 here.
    ASSERT_EQ(world.lastFrame().uiDrawList.size(), 1u) << "the record is cleared when a frame begins";
    EXPECT_EQ(world.lastFrame().uiDrawList[0].rect, (engine::Rect{10, 20, 30, 40}));
    painter.paint = false;
    world.Step();
    EXPECT_TRUE(world.lastFrame().uiDrawList.empty());
}

TEST(HeadlessBackendTest, ClipboardCursorAndDisplayModesGoThroughTheBackend) {
    test_support::HeadlessWorld world;
    // Text is checked in both directions: set by the engine and read from the backend, then the
    // reverse.
    engine::Clipboard::SetText("invite 4F2K");
    EXPECT_EQ(world.backend().GetClipboard(), "invite 4F2K");
    world.backend().SetClipboard("pasted");
    EXPECT_EQ(engine::Clipboard::text(), "pasted");

    engine::Cursor::SetVisible(false);
    engine::Cursor::SetLockState(engine::CursorLockMode::Locked);
    EXPECT_EQ(world.backend().cursor(), (engine::CursorState{false, engine::CursorLockMode::Locked}));
    EXPECT_FALSE(engine::Cursor::visible());

    world.backend().SetDisplayModes({{800, 600, 60}, {1920, 1080, 144}});
    EXPECT_EQ(engine::Screen::resolutions().back(), (engine::DisplayMode{1920, 1080, 144}));
    engine::Screen::SetResolution(1920, 1080, engine::FullScreenMode::FullScreenWindow);
    EXPECT_EQ(engine::Screen::width(), 1920);
    EXPECT_EQ(world.backend().displayMode(), engine::FullScreenMode::FullScreenWindow);

    // Must exist before the refused call, since it is what the error is looked up in.
    engine::LogCapture capture;
    engine::Screen::SetResolution(0, 1080, engine::FullScreenMode::Windowed);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Refused screen resolution 0x1080"));
    EXPECT_EQ(engine::Screen::width(), 1920) << "a refused mode keeps the screen as it was";
    EXPECT_EQ(world.backend().displayMode(), engine::FullScreenMode::FullScreenWindow);
}

TEST(HeadlessBackendTest, AudioLogRecordsTheFrameEachVoiceStartedIn) {
    test_support::HeadlessWorld world;
    engine::AudioOutput& out = world.runtime().backend().audio();
    engine::VoiceRequest click;
    click.clip = "Click";
    // Played before any step, so it is logged under frame 0; the door, played after three steps,
    // gets frame 3.
    const engine::VoiceId early = out.Play(click);
    world.StepFrames(3);
    engine::VoiceRequest request;
    request.clip = "Door";
    request.group = "Effects";
    const engine::VoiceId door = out.Play(request);
    out.Stop(door);
    out.Stop(door);
    ASSERT_EQ(world.audioLog().played().size(), 2u);
    EXPECT_EQ(world.audioLog().played()[0].frame, 0);
    EXPECT_EQ(world.audioLog().played()[1].frame, 3);
    EXPECT_EQ(world.audioLog().played()[1].request.group, "Effects");
    // Stopping the door twice leaves one entry, and the click, never stopped, still counts as
    // playing.
    EXPECT_EQ(world.audioLog().stopped(), std::vector<engine::VoiceId>{door}) << "a second stop is ignored";
    EXPECT_TRUE(world.audioLog().IsPlaying(early));
    EXPECT_NE(early, door);
}

} // namespace
