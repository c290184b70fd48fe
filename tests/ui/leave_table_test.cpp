// The pause window's leave: whether it leaves at once or first warns with the penalty's length, for
// every combination of match started, explore mode, ranked, private game, escaped prisoner and the
// penalty that leaving now would apply.
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/leave_penalty.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "tests/support/client_global.h"
#include "tests/support/headless_world.h"
#include "ui/pause_menu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

class LeaveTableTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        core::GameSessionState::ResetToDefaults();
        // Nothing listens there: the connection never comes, which a leave decision does not need.
        global = test_support::MakeClientGlobal(9);
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        canvas->AddComponent<engine::Canvas>();
        pause = ui::BuildPauseMenu(canvas);
        world.StepFrames(2);
        core::GameSessionState::Init(1, "CODE", 8, false, false, core::MapId::Map1, true,
                                     core::GameSettings{}, core::LobbyStatus::NotCreator, {},
                                     core::SkinSet::None());
        pause->OpenWindow();
    }
    void TearDown() override {
        core::GameSessionState::ResetToDefaults();
        HeadlessWorldTest::TearDown();
        engine::Locale::Reset();
    }
    engine::GameObject* global = nullptr;
    ui::PauseMenu* pause = nullptr;
};

TEST_F(LeaveTableTest, ALeaveThatCostsAPenaltyWarnsWithItsLengthAndAnyOtherLeavesAtOnce) {
    auto* penalties = core::GlobalManager::Instance()->leavePenaltyManager.get();
    ASSERT_NE(penalties, nullptr);
    // The long form of each length the tables give for a first and a second penalty of the day.
    const std::map<int, std::string> spelled{{180, "3 minutes"}, {300, "5 minutes"}, {1200, "20 minutes"}};
    for (const bool earlierPenalty : {false, true}) {
        if (earlierPenalty) {
            // One penalty of each kind earlier today, lifted: the next one is the second length.
            for (auto location : {core::LeavePenaltyLocation::Normal, core::LeavePenaltyLocation::Ranked}) {
                penalties->ApplyPenalty(location);
                penalties->LiftPenalty(location);
            }
        }
        for (int bits = 0; bits < 32; ++bits) {
            const bool started = bits & 1, explore = bits & 2, ranked = bits & 4, isPrivate = bits & 8,
                       escaped = bits & 16;
            core::GameSessionState::matchStarted = started;
            core::GameSessionState::exploreMode = explore;
            core::GameSessionState::isRanked = ranked;
            core::GameSessionState::isPrivate = isPrivate;
            core::GameSessionState::localRole = core::PlayerRole::Prisoner;
            core::GameSessionState::localEscaped = escaped;
            const bool due = started && !explore && (ranked || (!escaped && !isPrivate));
            const int next = ranked ? (earlierPenalty ? 1200 : 300) : (earlierPenalty ? 180 : 0);
            const int seconds = due ? next : 0;
            const std::string row =
                fmt::format("started {} explore {} ranked {} private {} escaped {} earlier {}", started,
                            explore, ranked, isPrivate, escaped, earlierPenalty);

            pause->leaveGameButton->interactable = true;
            pause->HidePenaltyWindow();
            engine::LogCapture log;
            pause->LeaveGame();
            engine::GameObject* warning = pause->leavePenaltyWarningUI->gameObject();
            if (seconds > 0) {
                EXPECT_TRUE(warning->activeSelf()) << row;
                EXPECT_FALSE(pause->buttons->activeSelf()) << row;
                EXPECT_EQ(pause->leavePenaltyWarningUI->messageText->text,
                          "Leaving now will keep you from joining a new game for " + spelled.at(seconds) +
                              ". Leave anyway?")
                    << row;
                EXPECT_TRUE(pause->leaveGameButton->interactable) << row << ": nothing left yet";
            } else {
                EXPECT_FALSE(warning->activeSelf()) << row;
                EXPECT_FALSE(pause->leaveGameButton->interactable) << row << ": the leave started";
                EXPECT_TRUE(log.Contains("Leave pressed without a game manager")) << row;
            }
        }
    }
}

} // namespace
