// The match's status displays on a headless world with its manual clock: the day clock's fill and the
// prisoners' warning before night, the solitary countdown, the stamina bar's showing and hiding.
#include "core/game_session_state.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/status_displays.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kFrame = 1.0 / 60.0;
const std::string kNightWarning = "Night is coming. Get back to your cell!";

// Locale and session state are process-wide statics, so the fixture resets both before and after
// each test. Without that, a role or setting left by one test would change the next.
class StatusDisplaysTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        core::GameSessionState::ResetToDefaults();
    }
    void TearDown() override {
        // The base tear-down runs before the resets, so whatever it does still sees this test's
        // state and texts.
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
        engine::Locale::Reset();
    }
    void Run(double seconds) { world.StepFor(seconds, kFrame); }
    // Builds a clock by hand with just the two children these tests read, a fill image and a text.
    // The warning threshold is set to 30 s here, and the times in the warning test depend on it.
    match::TimeUI* MakeClock() {
        engine::GameObject* object = engine::GameObject::Create("TimeUI");
        auto* clock = object->AddComponent<match::TimeUI>();
        clock->clockFill = engine::Handle<engine::Image>(
            engine::GameObject::Create("Fill", object)->AddComponent<engine::Image>());
        clock->clockText = engine::Handle<engine::Text>(
            engine::GameObject::Create("Text", object)->AddComponent<engine::Text>());
        clock->timeLeftToShowPrisonerNotification = 30.0f;
        // Handed out inactive, so that a test can see StartClock switch it on.
        object->SetActive(false);
        return clock;
    }
    // Counts log entries that contain the text. An entry holding it twice still counts once.
    static int Count(const engine::LogCapture& log, const std::string& part) {
        const auto entries = log.Entries();
        return static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [&](const engine::LogEntry& entry) {
                return entry.text.find(part) != std::string::npos;
            }));
    }
};

TEST_F(StatusDisplaysTest, TheClockFillsOverThePhaseAndAPhaseOfNoLengthIsFull) {
    match::TimeUI* clock = MakeClock();
    clock->StartClock(120, false, 2);
    EXPECT_TRUE(clock->gameObject()->activeSelf());
    EXPECT_EQ(clock->clockText->text, "Night 2");
    // 30 s of a 120 s phase is 30 / 120 = 0.25. The next 60 s bring it to 90 / 120 = 0.75.
    Run(30.0);
    EXPECT_NEAR(clock->clockFill->fillAmount, 0.25f, 0.01f);
    Run(60.0);
    EXPECT_NEAR(clock->clockFill->fillAmount, 0.75f, 0.01f);

    // A phase of 0 s would make the fill 0 / 0, which is NaN and not a drawable amount. It has to
    // come out as a full clock instead.
    clock->StartClock(0, true, 3);
    Run(0.5);
    EXPECT_FALSE(std::isnan(clock->clockFill->fillAmount));
    EXPECT_FLOAT_EQ(clock->clockFill->fillAmount, 1.0f);

    // The look-testing override wins over the time.
    clock->overrideTime = true;
    clock->debugTimePercent = 0.4f;
    world.Step(kFrame);
    EXPECT_FLOAT_EQ(clock->clockFill->fillAmount, 0.4f);
}

TEST_F(StatusDisplaysTest, OnlyPrisonersLeftOutAtNightAreWarnedAndOncePerDay) {
    struct Case {
        bool teleportAtNight;
        core::PlayerRole role;
        bool isDay;
        int warnings;
    } cases[] = {
        {false, core::PlayerRole::Prisoner, true, 1},
        {true, core::PlayerRole::Prisoner, true, 0},
        {false, core::PlayerRole::Guard, true, 0},
        {false, core::PlayerRole::Prisoner, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "teleport " << c.teleportAtNight << " role "
                                        << static_cast<int>(c.role) << " day " << c.isDay);
        core::GameSessionState::gameSettings.TeleportPrisonersToCellsAtNight = c.teleportAtNight;
        core::GameSessionState::localRole = c.role;
        // Each row gets its own clock and its own log capture, so a warning already given in one
        // row can neither silence nor add to the next.
        match::TimeUI* clock = MakeClock();
        engine::LogCapture log;
        clock->StartClock(60, c.isDay, 1);
        // Across the threshold and on to the end of the phase: the check runs every frame.
        Run(29.0);
        // After 29 s of 60 there are 31 s left, still above the 30 s threshold. The next 31 s
        // cross it and reach the end of the phase.
        EXPECT_EQ(Count(log, kNightWarning), 0);
        Run(31.0);
        EXPECT_EQ(Count(log, kNightWarning), c.warnings);
        // The step after Destroy lets the old clock go before the next row builds another.
        engine::Object::Destroy(clock->gameObject());
        world.Step(kFrame);
    }
}

TEST_F(StatusDisplaysTest, TheSolitaryCountdownShowsOneUnitAndHidesAtZero) {
    engine::GameObject* object = engine::GameObject::Create("SolitaryUI");
    auto* text = object->AddComponent<engine::Text>();
    auto* solitary = object->AddComponent<match::SolitaryUI>();
    solitary->timeLeftInSolitary = engine::Handle<engine::Text>(text);
    object->SetActive(false);

    solitary->OnSolitary(90.0);
    world.Step(kFrame);
    ASSERT_TRUE(object->activeSelf());
    // One frame into 90 s leaves about 89.98 s, shown as whole minutes only. With 45 s more gone,
    // about 44.98 s are left and show as 44s, so the value is rounded down.
    EXPECT_EQ(text->text, "Time left in solitary: 1m");
    Run(45.0);
    EXPECT_EQ(text->text, "Time left in solitary: 44s");
    Run(43.5);
    // About 1.48 s are left here, so the panel must still be up. The last 1.5 s take the count
    // past zero.
    EXPECT_TRUE(object->activeSelf());
    Run(1.5);
    EXPECT_FALSE(object->activeSelf());
}

TEST_F(StatusDisplaysTest, TheStaminaBarShowsBelowFullAndAFullFillEveryFrameDoesNotKeepItShown) {
    engine::GameObject* object = engine::GameObject::Create("StaminaUI");
    auto* bar = object->AddComponent<match::StaminaUI>();
    bar->fill = engine::Handle<engine::Image>(
        engine::GameObject::Create("Fill", object)->AddComponent<engine::Image>());
    EXPECT_FALSE(object->activeSelf()) << "hidden when created";

    for (int frame = 0; frame < 30; ++frame) {
        bar->SetFill(1.0f);
        world.Step(kFrame);
    }
    EXPECT_FALSE(object->activeSelf()) << "a full tank shows nothing";

    bar->SetFill(0.5f);
    world.Step(kFrame);
    EXPECT_TRUE(object->activeSelf());
    EXPECT_FLOAT_EQ(bar->fill->fillAmount, 0.5f);
    // Full again, told so every frame: hidden `timeToHide` after it filled.
    bar->SetFill(1.0f);
    // The bar must outlast 0.9 s of full reports and be gone after about 1.1 s. If each full
    // report restarted the delay, the bar would never hide.
    for (double t = 0; t < 0.9; t += kFrame) {
        bar->SetFill(1.0f);
        world.Step(kFrame);
    }
    EXPECT_TRUE(object->activeSelf());
    for (double t = 0; t < 0.2; t += kFrame) {
        bar->SetFill(1.0f);
        world.Step(kFrame);
    }
    EXPECT_FALSE(object->activeSelf());
}

} // namespace
