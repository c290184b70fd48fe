/*
 * Checks how long a player is blocked after leaving matches, who is blocked at all, and when an
 * idle player is warned and reported. The record tests pass their times in and need no world; the
 * others set the world's wall clock to a fixed start and move time by hand. The penalty manager
 * reads the static session state to decide on a penalty, updates the record for casual or ranked
 * play and saves it, so results are checked both in the manager and in storage. Session state
 * outlives a test, so the fixture resets it before and after.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/afk_kick_timer.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/leave_penalty.h"
#include "core/local_save_storage.h"
#include "core/popup_message.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

namespace {

using core::LeavePenaltyLocation;
using core::LeavePenaltyRecord;
using core::UtcTime;
using namespace std::chrono;

// One minute before central European clocks go forward, so a penalty of 300 s that starts here
// runs across the change.
const UtcTime kStart = UtcTime(sys_days(year{2026} / 3 / 29)) + minutes(59); // 00:59 UTC

TEST(LeavePenaltyRecordTest, EachPenaltyInTheWindowLastsLonger) {
    struct Case {
        LeavePenaltyLocation location;
        std::vector<int> waits; // seconds blocked after the 1st, 2nd, ... penalty
    };
    const Case cases[] = {
        {LeavePenaltyLocation::Normal, {0, 180, 240, 300, 360, 360, 360}},
        {LeavePenaltyLocation::Ranked, {300, 1200, 3600, 3600, 3600, 3600}},
    };
    // Each wait is asked for first and then applied at the same instant, so the announced duration
    // and the real one are compared with the same table entry. Past the last distinct duration the
    // longest one repeats.
    for (const auto& c : cases) {
        LeavePenaltyRecord record(c.location);
        UtcTime now = kStart;
        for (std::size_t i = 0; i < c.waits.size(); ++i) {
            EXPECT_EQ(record.GetNextPenaltyDuration(now), c.waits[i])
                << core::ToString(c.location) << " #" << i + 1;
            record.AddPenalty(now);
            EXPECT_EQ(record.penaltiesInWindow, static_cast<int>(i) + 1);
            UtcTime lift;
            // The first casual penalty has a duration of 0: it raises the count, but no lift time
            // is set and the output argument comes back as the minimum time.
            if (c.waits[i] == 0) {
                EXPECT_FALSE(record.HasActivePenalty(lift)) << "counted but blocks nothing";
                EXPECT_EQ(lift, core::UtcTimeText::MinValue());
            } else {
                ASSERT_TRUE(record.HasActivePenalty(lift));
                // The block runs from the newest penalty and is not added to what is left of the
                // previous one. Ranked #3 comes at 20 minutes, while #2 would still last until 30,
                // and lifts at 20 + 60 = 80 minutes.
                EXPECT_EQ(lift, now + seconds(c.waits[i])) << core::ToString(c.location) << " #" << i + 1;
            }
            // Ten minutes apart, even seven penalties span only one hour and stay inside the 24
            // hour window.
            now += minutes(10);
        }
        // The window stays anchored at the first penalty; later ones do not push it forward.
        EXPECT_EQ(record.firstPenaltyInWindowTime, kStart);
    }
}

TEST(LeavePenaltyRecordTest, APenaltyAfterTheWindowStartsANewOne) {
    struct Case {
        seconds after;
        int expectedWait;
        int expectedCount;
    };
    const Case cases[] = {
        {hours(24), 1200, 2},             // the window still holds at exactly 24 h
        {hours(24) + seconds(1), 300, 1}, // past it: first duration, new window
        {hours(24 * 30), 300, 1},
    };
    // Two ranked penalties per case, and only their distance differs. Inside the window the second
    // one takes the second duration, 1200 s; outside it the count restarts at 1, the duration at
    // 300 s and the window at the later time.
    for (const auto& c : cases) {
        LeavePenaltyRecord record(LeavePenaltyLocation::Ranked);
        record.AddPenalty(kStart);
        const UtcTime later = kStart + c.after;
        record.AddPenalty(later);
        EXPECT_EQ(record.penaltiesInWindow, c.expectedCount) << c.after.count();
        EXPECT_EQ(*record.penaltyLiftTime, later + seconds(c.expectedWait)) << c.after.count();
        EXPECT_EQ(record.firstPenaltyInWindowTime, c.expectedCount == 1 ? later : kStart);
    }
}

// The times are instants of UTC: the device's zone and its daylight-saving change (01:00 UTC on
// 2026-03-29 in central Europe) change neither the stored text nor the length of a penalty.
TEST(LeavePenaltyRecordTest, TimesAreStoredAndComparedInUtcWhateverTheZone) {
    // The value is copied because the pointer from getenv may no longer be valid after setenv. The
    // pointer itself is later only tested for null, to tell a variable that was unset from one
    // that was set.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    // POSIX rules, so no zone database is needed. The second zone changes its clocks on the very
    // day of kStart, and the third has changed already, earlier in March.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        LeavePenaltyRecord record(LeavePenaltyLocation::Ranked);
        record.AddPenalty(kStart);
        // 00:59 plus 300 s is 01:04 in UTC. A detour through local time could show up here as a
        // shift of whole hours.
        EXPECT_EQ(core::UtcTimeText::Format(*record.penaltyLiftTime), "2026-03-29T01:04:00.000Z") << zone;
        const auto stored = LeavePenaltyRecord::FromJson(record.ToJson(), "test");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored->penaltyLiftTime - kStart, seconds(300)) << zone;
        EXPECT_EQ(stored->firstPenaltyInWindowTime, kStart) << zone;
    }
    // The zone belongs to the whole process, so it is put back for the tests that run afterwards.
    if (previous) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

class PenaltyWorldTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        core::GameSessionState::ResetToDefaults();
        // Moved over as a duration since the epoch, which gives the world's clock the same instant
        // in its own time type.
        world.wallClock().Set(system_clock::time_point(kStart.time_since_epoch()));
    }
    void TearDown() override {
        core::GameSessionState::ResetToDefaults();
        HeadlessWorldTest::TearDown();
    }
    // Puts the session into a lobby. The match has not started yet, and the tests rely on that
    // difference: leaving a lobby costs nothing.
    static void Join(bool isPrivate, bool isRanked) {
        core::GameSessionState::Init(3, "CODE", 8, isPrivate, isRanked, core::MapId::Map1, true,
                                     core::GameSettings{}, core::LobbyStatus::NotCreator, {},
                                     core::SkinSet{});
    }
    // Turns the joined session into a started match with the given role. The tests call it after
    // Join.
    static void StartAs(core::PlayerRole role) {
        core::PlayerRoleInfo info;
        info.role = role;
        core::GameSessionState::StartMatch(info);
    }
};

// The rule behind the table: a penalty needs a started match outside explore mode. Ranked play
// then always counts, even when private or after an escape. Casual play counts only in public
// games and not for a prisoner who has escaped; the escape flag on a guard changes nothing.
TEST_F(PenaltyWorldTest, WhoIsPenalizedForLeaving) {
    using core::PlayerRole;
    struct Case {
        const char* name;
        bool join, isPrivate, isRanked, start;
        PlayerRole role;
        bool escaped, explore;
        bool penalized;
    };
    const Case cases[] = {
        {"not in a game", false, false, false, false, PlayerRole::Prisoner, false, false, false},
        {"in the lobby", true, false, false, false, PlayerRole::Prisoner, false, false, false},
        {"casual public prisoner", true, false, false, true, PlayerRole::Prisoner, false, false, true},
        {"casual public guard", true, false, false, true, PlayerRole::Guard, false, false, true},
        {"casual escaped prisoner", true, false, false, true, PlayerRole::Prisoner, true, false, false},
        {"casual escaped flag on a guard", true, false, false, true, PlayerRole::Guard, true, false, true},
        {"casual private", true, true, false, true, PlayerRole::Prisoner, false, false, false},
        {"ranked escaped prisoner", true, false, true, true, PlayerRole::Prisoner, true, false, true},
        {"ranked private", true, true, true, true, PlayerRole::Guard, false, false, true},
        {"explore mode", true, false, true, true, PlayerRole::Prisoner, false, true, false},
    };
    for (const auto& c : cases) {
        // Session and stored records both start fresh, otherwise the count of one penalized case
        // would carry over into the next.
        core::GameSessionState::ResetToDefaults();
        engine::Preferences::DeleteAll();
        if (c.join) {
            Join(c.isPrivate, c.isRanked);
        }
        if (c.start) {
            StartAs(c.role);
            core::GameSessionState::localEscaped = c.escaped;
            core::GameSessionState::SetExploreMode(c.explore);
        }
        EXPECT_EQ(core::LeavePenaltyManager::ShouldPenalizeLeave(), c.penalized) << c.name;
        core::LeavePenaltyManager manager;
        manager.Init();
        manager.ApplyLeavePenaltyIfNeeded();
        const auto location = c.isRanked ? LeavePenaltyLocation::Ranked : LeavePenaltyLocation::Normal;
        // The count is compared and not the block, because a first casual penalty lasts 0 s and
        // would not show as active.
        EXPECT_EQ(manager.Find(location)->penaltiesInWindow, c.penalized ? 1 : 0) << c.name;
        // Read back through storage, so a manager that changed its record only in memory would
        // fail here.
        const auto stored = core::LocalSaveStorage::LoadLeavePenalty(location);
        EXPECT_EQ(stored->penaltiesInWindow, c.penalized ? 1 : 0) << c.name << ": saved after the change";
    }
}

TEST_F(PenaltyWorldTest, APenaltyLiftsInTheFirstFrameItsTimeIsReached) {
    Join(false, true);
    StartAs(core::PlayerRole::Prisoner);
    core::LeavePenaltyManager manager;
    manager.Init();
    EXPECT_EQ(manager.GetCurrentLocation(), LeavePenaltyLocation::Ranked);
    EXPECT_EQ(manager.GetNextPenaltyDuration(), 300);
    manager.ApplyLeavePenaltyIfNeeded();
    EXPECT_TRUE(manager.HasActivePenalty(LeavePenaltyLocation::Ranked));
    EXPECT_FALSE(manager.HasActivePenalty(LeavePenaltyLocation::Normal));
    EXPECT_EQ(manager.GetNextPenaltyDuration(), 1200);

    // 299.5 s of the 300 s have passed, so half a second is left. The next advance lands exactly
    // on the lift time, which already counts as reached.
    world.wallClock().Advance(milliseconds(299500));
    manager.Tick();
    EXPECT_DOUBLE_EQ(manager.GetSecondsLeft(LeavePenaltyLocation::Ranked), 0.5);
    EXPECT_TRUE(manager.HasActivePenalty(LeavePenaltyLocation::Ranked));
    world.wallClock().Advance(milliseconds(500));
    manager.Tick();
    EXPECT_FALSE(manager.HasActivePenalty(LeavePenaltyLocation::Ranked));
    // The lift is saved as well: the stored record no longer has a lift time.
    EXPECT_FALSE(
        core::LocalSaveStorage::LoadLeavePenalty(LeavePenaltyLocation::Ranked)->penaltyLiftTime.has_value());

    // Without a session there is no right answer, so the manager logs an error and falls back to
    // the casual location.
    core::GameSessionState::Clear();
    engine::LogCapture log;
    EXPECT_EQ(manager.GetCurrentLocation(), LeavePenaltyLocation::Normal);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Tried to get penalty location when we are not in game!"));
}

// The global manager loads the records at start, lifts one that ran out while the program was
// closed in its first frame, and counts a penalty when the player quits a started match.
TEST_F(PenaltyWorldTest, TheGlobalManagerDrivesThePenalties) {
    // Two penalties are needed to get a lift time at all, since the first casual one lasts 0 s.
    // The second lasts 180 s and so ran out almost two hours before kStart.
    LeavePenaltyRecord expired(LeavePenaltyLocation::Normal);
    expired.AddPenalty(kStart - hours(2));
    expired.AddPenalty(kStart - hours(2));
    // Has to be stored before the component is added, because that is when the manager loads its
    // records.
    core::LocalSaveStorage::SaveLeavePenalty(expired, LeavePenaltyLocation::Normal);

    auto* object = engine::GameObject::Create("Global");
    auto* manager = object->AddComponent<core::GlobalManager>();
    ASSERT_NE(manager->leavePenaltyManager, nullptr);
    // Still reported as active although its time is over: the state follows the stored lift time
    // and changes only when a frame checks the clock.
    EXPECT_TRUE(manager->leavePenaltyManager->HasActivePenalty(LeavePenaltyLocation::Normal));
    EXPECT_EQ(core::GameServices<core::ILeavePenaltyService>::Get(), manager->leavePenaltyManager.get());
    world.Step();
    EXPECT_FALSE(manager->leavePenaltyManager->HasActivePenalty(LeavePenaltyLocation::Normal));

    Join(false, false);
    StartAs(core::PlayerRole::Prisoner);
    manager->OnGameLeave(core::KickReason::Requested, std::nullopt, false);
    // The two penalties from two hours earlier are still inside the 24 hour window, so this one is
    // the third and takes the third casual duration, 240 s.
    EXPECT_EQ(manager->leavePenaltyManager->Find(LeavePenaltyLocation::Normal)->penaltiesInWindow, 3);
    EXPECT_EQ(manager->leavePenaltyManager->GetSecondsLeft(LeavePenaltyLocation::Normal), 240.0);

    Join(false, true);
    StartAs(core::PlayerRole::Guard);
    // OnGameLeave is not called by the test this time; shutting down the runtime has to apply and
    // save the penalty by itself.
    world.runtime().Shutdown();
    EXPECT_EQ(core::LocalSaveStorage::LoadLeavePenalty(LeavePenaltyLocation::Ranked)->penaltiesInWindow, 1)
        << "quitting a started ranked match counts";
}

struct FakeIdleNotice : core::IIdleNoticeService {
    int sent = 0;
    void LocalIsAFK() override { ++sent; }
};

class AfkKickTimerTest : public PenaltyWorldTest {
protected:
    void SetUp() override {
        PenaltyWorldTest::SetUp();
        engine::Locale::Reset();
        engine::Locale::Initialize();
        object_ = engine::GameObject::Create("Global");
        manager_ = object_->AddComponent<core::GlobalManager>();
        // The callback reads the member whenever it is called, so a test can switch input on and
        // off between frames. It can only be set once the global manager component exists with its
        // timer.
        manager_->afkKickTimer->inputSource = [this] { return input_; };
    }
    void TearDown() override {
        engine::Locale::Reset();
        PenaltyWorldTest::TearDown();
    }
    // A missing popup counts as no warnings. The number is a running total over the whole test and
    // not what is on screen now.
    int WarningsShown() const {
        const auto* popup = manager_->GetPopupMessage();
        return popup == nullptr ? 0 : popup->shownCount();
    }

    engine::GameObject* object_ = nullptr;
    core::GlobalManager* manager_ = nullptr;
    bool input_ = false;
    FakeIdleNotice notice_;
};

TEST_F(AfkKickTimerTest, WarnsAtHundredSecondsAndReportsAtHundredTwenty) {
    core::ScopedGameService<core::IIdleNoticeService> registration(&notice_);
    Join(false, false);
    manager_->OnJoinedGame();
    struct Step {
        double seconds; // frame lengths run until this many seconds after joining
        int warnings;
        int notices;
    };
    // A warning comes after 100 idle seconds and a report after 120. The report starts the count
    // again, so the next pair falls at 120 + 100 = 220 and 120 + 120 = 240 seconds. The
    // checkpoints sit on both sides of these times and not on them.
    const Step steps[] = {{99.5, 0, 0},  {99.75, 0, 0}, {100.25, 1, 0}, {100.5, 1, 0},
                          {119.5, 1, 0}, {120.5, 1, 1}, {220.5, 2, 1},  {240.5, 2, 2}};
    double elapsed = 0.0;
    for (const auto& s : steps) {
        // The elapsed time runs on from one checkpoint to the next, and steps of 0.25 add up
        // without rounding error.
        while (elapsed < s.seconds) {
            world.Step(0.25);
            elapsed += 0.25;
        }
        EXPECT_EQ(WarningsShown(), s.warnings) << "at " << s.seconds << " s";
        EXPECT_EQ(notice_.sent, s.notices) << "at " << s.seconds << " s";
    }
    // The report shows no popup of its own, so the last message is still the warning.
    EXPECT_EQ(manager_->GetPopupMessage()->shownText(),
              core::TranslationManager::GetTranslation("Popup.Warning.AFKKick"));
    EXPECT_EQ(manager_->GetPopupMessage()->shownColor(), engine::Color::red());
}

TEST_F(AfkKickTimerTest, InputEscapeAndPrivateGamesKeepThePlayerIn) {
    core::ScopedGameService<core::IIdleNoticeService> registration(&notice_);
    struct Case {
        const char* name;
        bool join, isPrivate, start, escaped, inputEvery50s;
        int notices;
    };
    const Case cases[] = {
        {"idle in a public lobby", true, false, false, false, false, 2},
        {"input now and then", true, false, false, false, true, 0},
        {"private game", true, true, false, false, false, 0},
        {"escaped prisoner", true, false, true, true, false, 0},
        {"not in a game", false, false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        core::GameSessionState::ResetToDefaults();
        // All cases share one fake and one manager, so its count has to start at 0 for each.
        notice_.sent = 0;
        if (c.join) {
            Join(c.isPrivate, false);
            manager_->OnJoinedGame();
        }
        if (c.start) {
            StartAs(core::PlayerRole::Prisoner);
            core::GameSessionState::localEscaped = c.escaped;
        }
        // 250 seconds are enough for reports at about 120 and 240, which gives the 2 of the first
        // case. Input in one frame out of 50 keeps the idle time well below the 100 seconds of a
        // warning.
        for (int frame = 1; frame <= 250; ++frame) {
            input_ = c.inputEvery50s && frame % 50 == 0;
            world.Step(1.0);
        }
        EXPECT_EQ(notice_.sent, c.notices) << c.name;
    }
}

} // namespace
