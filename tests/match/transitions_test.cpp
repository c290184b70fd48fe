/*
 * Drives the match's transition panels and sun lighting on a headless world, building by hand only
 * the child objects each test reads. Inputs reach the code in two ways, as call arguments and
 * through the static GameSessionState, which must therefore be set before the call that reads it.
 * The fixture resets that state and the locale around each test. Timed behaviour is checked by
 * stepping a known number of frames and comparing with a value worked out in the test. The ban
 * panel's test also changes the process's time zone for one call and then puts it back.
 */
#include "match/match_transitions.h"

#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/tween/ease.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/map_references.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

using core::HeightLevel;
using core::MapId;

// Several expected texts come from the locale and several results from session state, both static,
// so both start from defaults here and are left that way.
class TransitionsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        core::GameSessionState::ResetToDefaults();
    }
    void TearDown() override {
        // The world's tear-down comes first, while the state its objects may still read is in
        // place.
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
        engine::Locale::Reset();
    }
};

TEST_F(TransitionsTest, TheSunShowsAboveGroundByDayAndAlwaysOnTheThirdMapAndTheOtherLightBelow) {
    auto* mapObject = engine::GameObject::Create("Map");
    auto* references = mapObject->AddComponent<match::MapReferences>();
    references->sun = engine::GameObject::Create("Sun", mapObject);
    references->lightForNotGroundLevel = engine::GameObject::Create("Below", mapObject);
    auto* game = engine::GameObject::Create("GameManager")->AddComponent<match::GameManager>();
    world.Step();
    struct Row {
        HeightLevel level;
        bool day;
        MapId map;
        bool sun;
        bool below;
    };
    // Above ground the sun follows the day, except on Map3 where it stays on at night. Underground
    // and in the vents it is off whatever the map and the time, and the other light takes its
    // place. The two lights are never on together, but both are off on a Map1 or Map2 night above
    // ground.
    const Row rows[] = {
        {HeightLevel::GroundLevel, true, MapId::Map1, true, false},
        {HeightLevel::GroundLevel, false, MapId::Map1, false, false},
        {HeightLevel::Roof, true, MapId::Map2, true, false},
        {HeightLevel::Roof, false, MapId::Map2, false, false},
        {HeightLevel::GroundLevel, false, MapId::Map3, true, false},
        {HeightLevel::Roof, false, MapId::Map3, true, false},
        {HeightLevel::Underground, true, MapId::Map1, false, true},
        {HeightLevel::Vents, false, MapId::Map3, false, true},
        {HeightLevel::Underground, true, MapId::Map3, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(core::ToString(row.level) + (row.day ? " day " : " night ") + core::ToString(row.map));
        core::GameSessionState::isDay = row.day;
        // The day flag and the map are set before the call, while the level is passed in. One map
        // object serves each row, so a light left over from the row before would show up as a
        // failure.
        references->map = row.map;
        game->UpdateSunVisibility(row.level);
        EXPECT_EQ(references->sun->activeSelf(), row.sun);
        EXPECT_EQ(references->lightForNotGroundLevel->activeSelf(), row.below);
    }
}

TEST_F(TransitionsTest, TheDayAndNightTextsNameTheDayOfTheMatchsDays) {
    EXPECT_EQ(match::TimeOfDayTransitionText(false, 2, 3), "Night 2/3");
    EXPECT_EQ(match::TimeOfDayTransitionText(true, 1, 2), "Day 1/2");
    EXPECT_EQ(match::TimeOfDayTransitionText(true, 10, 10), "Day 10/10");
}

TEST_F(TransitionsTest, TheRatingDifferenceIsSignedAndShownOnlyWithAnOldRank) {
    // Only the parts this test reads are filled in. The other texts and buttons of the panel stay
    // unset, and ShowGameResults has to cope with that.
    auto* panel = engine::GameObject::Create("Results");
    auto* results = panel->AddComponent<match::GameEndResultsUI>();
    results->rankDisplayUIParent = engine::GameObject::Create("Rank", panel);
    results->rankRatingDifferenceText =
        engine::GameObject::Create("Difference", results->rankDisplayUIParent)->AddComponent<engine::Text>();
    world.Step();
    struct Row {
        const char* name;
        int now;
        std::optional<core::RankedData> old;
        bool shown;
        const char* text;
        bool positive;
    };
    // The text is the rating now minus the old one, with its sign written out: 988 - 1000 gives
    // -12, and no change gives +0 in the positive colour. In the last row the old data still has 3
    // games to go before a rank, so the text is worked out as +5 but stays hidden.
    const Row rows[] = {
        {"lost 12", 988, core::RankedData{1000, 0}, true, "-12", false},
        {"no change", 1000, core::RankedData{1000, 0}, true, "+0", true},
        {"won 5", 1005, core::RankedData{1000, 0}, true, "+5", true},
        {"no rank yet", 1005, core::RankedData{1000, 3}, false, "+5", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        core::GameSessionState::localRankedData.rankRating = static_cast<std::uint16_t>(row.now);
        // The new rating is read from session state, while the old one comes in as an argument.
        // The second argument, true here, marks the match as ranked.
        results->ShowGameResults(core::GameEndReason::DaysPassed, true, 0, core::PlayerRole::Guard, row.old,
                                 {}, {});
        EXPECT_EQ(results->rankRatingDifferenceText->text, row.text);
        EXPECT_EQ(results->rankRatingDifferenceText->gameObject()->activeSelf(), row.shown);
        EXPECT_EQ(results->rankRatingDifferenceText->color, row.positive
                                                                ? results->rankRatingDifferencePositiveColor
                                                                : results->rankRatingDifferenceNegativeColor);
    }
    engine::LogCapture log;
    // A ranked match without old data has nothing to subtract from: it is logged and the
    // difference is hidden. In the unranked call below, missing old data is normal and the whole
    // rank parent is hidden.
    results->ShowGameResults(core::GameEndReason::DaysPassed, true, 0, core::PlayerRole::Guard, std::nullopt,
                             {}, {});
    EXPECT_TRUE(log.Contains("oldRankedData is null"));
    EXPECT_FALSE(results->rankRatingDifferenceText->gameObject()->activeSelf());
    results->ShowGameResults(core::GameEndReason::DaysPassed, false, 0, core::PlayerRole::Guard, std::nullopt,
                             {}, {});
    EXPECT_FALSE(results->rankDisplayUIParent->activeSelf());
}

TEST_F(TransitionsTest, TheResultsActOnTheFirstPressOnlyAndOtherwiseGoToTheMenuAfterThirtySeconds) {
    auto* panel = engine::GameObject::Create("Results");
    auto* results = panel->AddComponent<match::GameEndResultsUI>();
    results->toLobbyButton = engine::GameObject::Create("Lobby", panel)->AddComponent<engine::Button>();
    results->toMainMenuButton = engine::GameObject::Create("Menu", panel)->AddComponent<engine::Button>();
    results->resultText = engine::GameObject::Create("Result", panel)->AddComponent<engine::Text>();
    world.Step();
    int lobby = 0;
    int menu = 0;
    results->ShowGameResults(
        core::GameEndReason::AllEscaped, false, 2, core::PlayerRole::Prisoner, std::nullopt, [&] { ++lobby; },
        [&] { ++menu; });
    EXPECT_EQ(results->resultText->text, "Prisoners won");
    // The colour depends on who is looking. "Prisoners won" takes colour 0 for a prisoner and,
    // further down, colour 1 for a guard.
    EXPECT_EQ(results->resultText->color, results->resultTextColors[0]);
    // The first press decides. The second press on the same button and the press on the other one
    // must both be swallowed, and both buttons turn uninteractable.
    results->PressedToLobby();
    results->PressedToLobby();
    results->PressedToMainMenu();
    EXPECT_FALSE(results->toLobbyButton->interactable);
    EXPECT_FALSE(results->toMainMenuButton->interactable);
    // 2400 frames are 40 s at 60 frames a second, well past the thirty-second time-out. A timer
    // still running would have raised the menu count by now.
    world.StepFrames(40 * 60);
    EXPECT_EQ(lobby, 1);
    EXPECT_EQ(menu, 0) << "the first press stopped the time-out";

    // Showing the same panel again must arm it afresh, clearing the earlier press and starting a
    // new time-out.
    results->ShowGameResults(
        core::GameEndReason::AllEscaped, false, 2, core::PlayerRole::Guard, std::nullopt, [&] { ++lobby; },
        [&] { ++menu; });
    EXPECT_EQ(results->resultText->color, results->resultTextColors[1]);
    // Nothing may happen after 29 s. By 31 s the menu callback has run once, and the lobby count
    // still stands at 1 from the first round.
    world.StepFrames(29 * 60);
    EXPECT_EQ(menu, 0);
    world.StepFrames(2 * 60);
    EXPECT_EQ(menu, 1);
    EXPECT_EQ(lobby, 1);
}

TEST_F(TransitionsTest, EachEndedVisitShowsItsTextsTheBanItsEndInLocalTimeAndAnUnknownReasonIsLogged) {
    auto* panel = engine::GameObject::Create("Menu");
    match::ForceQuitGamePanelUI* ui = match::AddForceQuitPanel(panel);
    world.Step();
    // Adding the panel also registers it as the force-quit service, which is how other code
    // reaches it, and leaves it hidden until a reason arrives.
    ASSERT_EQ(core::GameServices<server_client::IForceQuitPanel>::Get(), ui);
    EXPECT_FALSE(ui->gameObject()->activeSelf());
    using server_client::ForceQuitReason;
    struct Row {
        ForceQuitReason reason;
        const char* title;
    };
    // Only the title is compared with its translation. For the body it is enough that some text is
    // there.
    for (const Row& row :
         {Row{ForceQuitReason::WrongVersion, "ServerDisonnect.WrongVersion.Title"},
          Row{ForceQuitReason::FailedToConnectToSteam, "ServerDisonnect.FailedToConnectToSteam.Title"},
          Row{ForceQuitReason::Error, "ServerDisonnect.Error.Title"}}) {
        ui->ShowPanel(row.reason, {});
        EXPECT_TRUE(ui->gameObject()->activeSelf());
        EXPECT_EQ(ui->text1->text, core::TranslationManager::GetTranslation(row.title));
        EXPECT_FALSE(ui->text2->text.empty());
    }

    // 2030-01-02 03:04:05 UTC, shown three hours east of UTC.
    const char* saved = std::getenv("TZ");
    // The value is copied because a later setenv may overwrite the storage that getenv points to.
    // The pointer itself is still used to tell an unset variable from an empty one.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "Etc/GMT-3", 1);
    ::tzset();
    // In POSIX zone names the sign is reversed: Etc/GMT-3 lies three hours ahead of UTC. So
    // 03:04:05 UTC must read 06:04:05 on the panel.
    const auto end = core::DateTime::FromTimePoint(std::chrono::sys_days{std::chrono::year{2030} / 1 / 2} +
                                                   std::chrono::hours{3} + std::chrono::minutes{4} +
                                                   std::chrono::seconds{5});
    ASSERT_TRUE(end);
    // The ban's end is turned into local time during this call, so the changed zone must be in
    // force until it returns. An unset TZ and an empty one mean different things, so each is
    // restored as it was found.
    ui->ShowPanel(ForceQuitReason::Banned, {*end});
    if (saved) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_EQ(ui->text1->text, core::TranslationManager::GetTranslation("ServerDisonnect.Banned.Title"));
    EXPECT_NE(ui->text2->text.find("2030-01-02 06:04:05"), std::string::npos) << ui->text2->text;

    engine::LogCapture log;
    // 7 is a reason the panel has no texts for. Both texts must be emptied, or the player would go
    // on reading the ban message from the call before.
    ui->ShowPanel(static_cast<ForceQuitReason>(7), {});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "missing ServerKickReason"));
    EXPECT_EQ(ui->text1->text, "");
    EXPECT_EQ(ui->text2->text, "");
}

// Compares colours by channel with a small tolerance, since a colour reached by blending may
// differ from the exact one in its last bits.
void ExpectColorNear(engine::Color actual, engine::Color expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

// The sun and moon turn and the border fades over 3 s of real time, eased in and out; each frame's
// value is the ease at the time passed. Turning to day goes on through 360, never back; the border
// fades from the colour of the time that ends to the colour of the time that begins.
TEST_F(TransitionsTest, TheDayAndNightTurnAndFadeFollowTheEaseFrameByFrameAndEndOnTheNewTime) {
    auto* panel = engine::GameObject::Create("TimeOfDay");
    auto* transition = panel->AddComponent<match::TimeOfDayTransition>();
    transition->sunMoonRoot = engine::GameObject::Create("SunMoon", panel);
    transition->timeOfDayBorder = engine::GameObject::Create("Border", panel)->AddComponent<engine::Image>();
    world.Step();
    // Index 0 of the border colours belongs to the night and index 1 to the day.
    const engine::Color night = transition->borderColors[0];
    const engine::Color day = transition->borderColors[1];
    struct Row {
        const char* name;
        bool toDay;
        float from;
        float to;
        engine::Color colorFrom;
        engine::Color colorTo;
    };
    // Both turns count upwards: night from 0 to 180 degrees, day from 180.1 to 360. The border
    // starts in the colour of the time that is ending.
    const Row rows[] = {
        {"to night", false, 0.0f, 180.0f, day, night},
        {"to day", true, 180.1f, 360.0f, night, day},
    };
    constexpr double kFrame = 1.0 / 64.0; // a binary fraction: the clock's sums stay exact
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int continued = 0;
        transition->Begin(r.toDay, 1, [&] { ++continued; });
        EXPECT_FLOAT_EQ(transition->sunMoonAngle(), r.from);
        EXPECT_EQ(transition->timeOfDayBorder->color, r.colorFrom);
        int frames = 0;
        // At 1/64 s a frame these are about 0.016, 0.5, 1.5, 2 and 3 s of the 3 s turn. Frame 96
        // is the halfway point, where the ease gives 0.5: the angle is 90 on the way to night and
        // 270.05 on the way to day.
        for (const int at : {1, 32, 96, 128, 192}) {
            // The list holds total frame counts, so only the difference since the last check is
            // stepped: 1, then 31, then 64 and so on.
            world.StepFrames(at - frames, kFrame);
            frames = at;
            const float eased =
                engine::EaseValue(engine::Ease::InOutQuint, static_cast<float>(at * kFrame / 3.0));
            SCOPED_TRACE(at);
            EXPECT_NEAR(transition->sunMoonAngle(), r.from + (r.to - r.from) * eased, 1e-3f);
            // Turning the x axis by the object's own rotation shows that the reported angle really
            // reaches the transform, about the z axis and anticlockwise. At 90 degrees the hand
            // points to (0, 1).
            const engine::Vector3 hand =
                transition->sunMoonRoot->transform()->localRotation() * engine::Vector3{1.0f, 0.0f, 0.0f};
            const float radians = transition->sunMoonAngle() * 3.14159265f / 180.0f;
            EXPECT_NEAR(hand.x, std::cos(radians), 1e-4f);
            EXPECT_NEAR(hand.y, std::sin(radians), 1e-4f);
            const engine::Color color = transition->timeOfDayBorder->color;
            EXPECT_NEAR(color.r, r.colorFrom.r + (r.colorTo.r - r.colorFrom.r) * eased, 1e-4f);
            EXPECT_NEAR(color.b, r.colorFrom.b + (r.colorTo.b - r.colorFrom.b) * eased, 1e-4f);
        }
        EXPECT_FLOAT_EQ(transition->sunMoonAngle(), r.to);
        ExpectColorNear(transition->timeOfDayBorder->color, r.colorTo);
        EXPECT_EQ(continued, 1) << "the panel's wait ends with the turn";
        // The continuation has already run by the last frame of the turn. The panel itself is
        // given one more second to hide.
        world.StepFrames(64, kFrame);
        EXPECT_FALSE(panel->activeSelf());
    }

    // A transition that starts before the last one ended takes over from its own start values.
    transition->Begin(false, 1, {});
    // One second into a three-second turn to night, the turn to day begins. It must start at 180.1
    // and not at the half-turned angle, and then take its own full 192 frames. The empty callbacks
    // must be accepted too.
    world.StepFrames(64, kFrame);
    transition->Begin(true, 2, {});
    EXPECT_FLOAT_EQ(transition->sunMoonAngle(), 180.1f);
    world.StepFrames(192, kFrame);
    EXPECT_FLOAT_EQ(transition->sunMoonAngle(), 360.0f);
    ExpectColorNear(transition->timeOfDayBorder->color, day);
}

TEST_F(TransitionsTest, RankedResultsShowTheRankAfterTheMatchInTheirRankDisplay) {
    auto* panel = engine::GameObject::Create("Results");
    auto* results = panel->AddComponent<match::GameEndResultsUI>();
    results->rankDisplayUIParent = engine::GameObject::Create("Rank", panel);
    world.Step();
    // The rating is 1234, and the second number, the games still to play before a rank, is 0, so a
    // rank is shown.
    core::GameSessionState::localRankedData = core::RankedData{1234, 0};
    {
        // A casual match refreshes the hidden display too, which has never been shown.
        engine::LogCapture log;
        results->ShowGameResults(core::GameEndReason::DaysPassed, false, 0, core::PlayerRole::Guard,
                                 std::nullopt, {}, {});
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
        EXPECT_FALSE(results->rankDisplayUIParent->activeSelf());
    }
    results->ShowGameResults(core::GameEndReason::DaysPassed, true, 0, core::PlayerRole::Guard,
                             core::RankedData{1200, 0}, {}, {});
    ASSERT_TRUE(results->rankDisplayUI);
    // activeInHierarchy also covers the parents. The display could be active itself and still be
    // unseen under a hidden rank parent.
    EXPECT_TRUE(results->rankDisplayUI->gameObject()->activeInHierarchy());
    // Progress is counted within a step of 100 points: 1234 is 34 past 1200, hence 34/100.
    EXPECT_EQ(results->rankDisplayUI->rankProgressText->text, "34/100");
    EXPECT_EQ(results->rankDisplayUI->rankImage->sprite, "Ranks/Warden1");
    // The next ranked results refresh the same display.
    core::GameSessionState::localRankedData = core::RankedData{1190, 2};
    results->ShowGameResults(core::GameEndReason::DaysPassed, true, 0, core::PlayerRole::Guard,
                             core::RankedData{1234, 0}, {}, {});
    // The second ranked result must reuse the display made for the first. A new one each time
    // would leave two under the same parent. With 2 games still to play, the progress gives way to
    // the games-left text.
    EXPECT_EQ(results->rankDisplayUIParent->GetComponentsInChildren<core::RankDisplayUI>().size(), 1u);
    EXPECT_FALSE(results->rankDisplayUI->rankProgressParent->activeSelf());
    EXPECT_EQ(results->rankDisplayUI->gamesToRankText->text, "Play 2 more games to get a rank");
}

} // namespace
