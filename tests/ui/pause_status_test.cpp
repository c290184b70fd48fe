// The pause window and the status displays in the scripted match on the real "InGame" scene: the
// escape key, the leave with its penalty warning, the day clock and the stamina bar of a run.
#include "tests/match/scripted_match_fixture.h"

#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/leave_penalty.h"
#include "core/ui_window.h"
#include "engine/assets/locale.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "match/active_game_ui_manager.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/map_objects.h"
#include "match/quick_play.h"
#include "match/stamina_and_buffs.h"
#include "match/status_displays.h"
#include "ui/lobby_placement.h"
#include "ui/pause_menu.h"
#include "ui/phone_window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using test_support::TestGameServer;

// The tests match these tags against what the test server received, so each value must equal the
// one the client sends.
constexpr std::uint8_t kFinishedLoading = 8, kLeaveGame = 9, kRequestEscapeVehicle = 38;

// Drives a whole client against the test server: input is queued on the world's devices, stepping
// the world lets the client act on it, and the checks then read the interface, the shared game
// state or the messages that reached the server.
class PauseStatusTest : public match_tests::ScriptedMatchFixture {
protected:
    PauseStatusTest() : ScriptedMatchFixture(ui::PlaceLobbyPanels) {}

    // The shipped match script with every event held, started by the start request; the role
    // reveal (6 s and its one-second fade) is over when this returns.
    void StartMatch() {
        OpenScriptedLobby();
        server_client::ClientRequestsSender::StartGame();
        // The start is a round trip through the server, so the helper polls for it. An ASSERT in a
        // helper ends only that helper, not the test that called it.
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
        // 7.5 s covers the 7 s of reveal and fade with half a second to spare.
        Run(7.5);
    }
    // Advances game time in fixed steps, 60 to the second by default, so Run(1.5) is about 90
    // frames however long they take to compute.
    void Run(double seconds, double dt = 1.0 / 60.0) { world.StepFor(seconds, dt); }
    void Key(engine::Key key, bool down) { world.devices().keyboard.QueueKey(key, down); }
    // Press and release each get a frame of their own. Queued together they could fall into one
    // frame, and without the last step a following Press would queue its key down before the
    // release was handled.
    void Press(engine::Key key) {
        Key(key, true);
        world.Step();
        Key(key, false);
        world.Step();
    }
    // Goes through the pointer, not the button's handler, so the target must be active along with
    // all its parents. The pointer steps the world itself, so a click also costs frames.
    void Click(engine::GameObject* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->activeInHierarchy()) << target->name();
        engine::SyntheticPointer pointer([this] { world.Step(); });
        pointer.Click(target);
    }
    // Also finds children that are switched off, which the tests need for checking that a panel is
    // hidden.
    static engine::GameObject* PauseChild(const std::string& path) {
        return engine::GameObject::Find("PauseMenu")->FindChild(path);
    }
    // A missing window manager counts as closed.
    static bool PauseOpen() {
        auto* windows = core::UIWindowsManager::Instance();
        return windows != nullptr && windows->IsWindowOpen(core::WindowType::PauseMenu);
    }
    static int InputBlocks() { return core::InputManager::Instance()->InputBlockCount(); }
};

TEST_F(PauseStatusTest, EscapeTogglesThePauseAndALeaveWithAPenaltyDueAsksFirstAndLeavesOnce) {
    StartMatch();
    auto* game = match::GameManager::Instance();
    // Blocks are counted, so the test compares with the number held before the first opening: one
    // more while paused, the same number again afterwards.
    const int blocks = InputBlocks();
    ASSERT_FALSE(PauseOpen());

    Press(engine::Key::Escape);
    ASSERT_TRUE(PauseOpen());
    EXPECT_TRUE(game->IsPauseMenuOpen());
    EXPECT_EQ(InputBlocks(), blocks + 1);
    Press(engine::Key::Escape);
    EXPECT_FALSE(PauseOpen());
    EXPECT_FALSE(game->IsPauseMenuOpen());
    EXPECT_EQ(InputBlocks(), blocks);

    // The settings replace the buttons; closing the window brings the buttons back for next time.
    Press(engine::Key::Escape);
    Click(PauseChild("Buttons/Column/Settings"));
    EXPECT_FALSE(PauseChild("Buttons")->activeSelf());
    // The first press closes the window straight from the settings, the second opens it again, and
    // only then are the buttons checked.
    Press(engine::Key::Escape);
    Press(engine::Key::Escape);
    ASSERT_TRUE(PauseOpen());
    EXPECT_TRUE(PauseChild("Buttons")->activeSelf());

    // One penalty earlier today: the next leave would cost the second duration, 3 minutes.
    core::GlobalManager::Instance()->leavePenaltyManager->ApplyPenalty(core::LeavePenaltyLocation::Normal);
    // Lifting ends the running penalty but still leaves it counted, so the next duration is 180 s,
    // the 3 minutes in the warning's text.
    core::GlobalManager::Instance()->leavePenaltyManager->LiftPenalty(core::LeavePenaltyLocation::Normal);
    ASSERT_EQ(core::GlobalManager::Instance()->leavePenaltyManager->GetNextPenaltyDuration(), 180);
    Click(PauseChild("Buttons/Column/LeaveGame"));
    engine::GameObject* warning = PauseChild("LeavePenaltyWarning");
    ASSERT_TRUE(warning->activeSelf());
    EXPECT_FALSE(PauseChild("Buttons")->activeSelf());
    EXPECT_EQ(warning->FindChild("Column/Message")->GetComponent<engine::Text>()->text,
              "Leaving now will keep you from joining a new game for 3 minutes. Leave anyway?");
    Click(warning->FindChild("Column/Buttons/Back"));
    EXPECT_FALSE(warning->activeSelf());
    EXPECT_TRUE(PauseChild("Buttons")->activeSelf());
    // Gives a leave request sent by mistake time to reach the server before the count is expected
    // to be zero.
    StepFor(150ms);
    EXPECT_EQ(server->CountReceived(kLeaveGame), 0);

    Click(PauseChild("Buttons/Column/LeaveGame"));
    engine::GameObject* confirm = warning->FindChild("Column/Buttons/Leave");
    auto* confirmButton = confirm->GetComponent<engine::Button>();
    // Two presses in one frame: the first leaves, the second finds the button off.
    confirmButton->onClick.Invoke();
    EXPECT_FALSE(confirmButton->interactable);
    confirmButton->onClick.Invoke();
    // Waits for at least one, so that a duplicate does not stall the wait; the exact count follows
    // after the return to the menu and another 150 ms.
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kLeaveGame) >= 1; }, 60s));
    ASSERT_TRUE(StepUntil([] { return engine::SceneManager::GetActiveScene().name() == "MainMenu"; }));
    StepFor(150ms);
    EXPECT_EQ(server->CountReceived(kLeaveGame), 1);
}

TEST_F(PauseStatusTest, TheClockCountsTheScriptedDayAndTheStaminaBarFollowsARun) {
    StartMatch();
    auto* hud = match::ActiveGameUIManager::Instance();
    ASSERT_TRUE(hud->timeUI);
    auto* clock = hud->timeUI->GetComponent<match::TimeUI>();
    EXPECT_FALSE(hud->timeUI->activeSelf());

    // The match's first time change is day 1 with 120 s left.
    for (int sent = 0; sent < 4 && !hud->timeUI->activeSelf(); ++sent) {
        // Held events are released one by one, four at most, until the clock shows. SendNext needs
        // an event waiting, hence the wait before it.
        ASSERT_TRUE(server->WaitFor([&] { return server->matchScript()->Waiting() > 0; }, 60s));
        ASSERT_TRUE(server->matchScript()->SendNext());
        StepFor(150ms);
    }
    ASSERT_TRUE(hud->timeUI->activeSelf());
    EXPECT_EQ(clock->clockText->text, "Day 1");
    const float start = clock->clockFill->fillAmount;
    EXPECT_LT(start, 0.1f);
    Run(60.0);
    // 60 of the day's 120 s fill half the clock. Measuring from the start value leaves out the
    // time that passed before it was read.
    EXPECT_NEAR(clock->clockFill->fillAmount, start + 0.5f, 0.01f);

    auto* bar = match::StaminaUI::Instance();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->gameObject()->activeSelf()) << "full stamina shows no bar";
    // Both keys stay down across the following runs until their releases are queued.
    Key(engine::Key::LeftShift, true);
    Key(engine::Key::W, true);
    Run(1.5);
    ASSERT_TRUE(bar->gameObject()->activeInHierarchy());
    const float halfway = bar->fill->fillAmount;
    // The bar must show the stamina logic's own value, not a separate count.
    EXPECT_NEAR(halfway, match::RunStaminaLogic::Instance()->Fill(), 1e-6f);
    EXPECT_LT(halfway, 0.7f);
    Run(1.0);
    EXPECT_LT(bar->fill->fillAmount, halfway);
    Key(engine::Key::W, false);
    Key(engine::Key::LeftShift, false);
    // Refilled after 3.5 s (a second's pause, then 2.5 at one per second), hidden a second later.
    Run(4.0);
    EXPECT_FLOAT_EQ(bar->fill->fillAmount, 1.0f);
    // At 4.0 s the bar is full but stays until 4.5 s; the next 0.8 s lead to 4.8 s, past the
    // hiding.
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    Run(0.8);
    EXPECT_FALSE(bar->gameObject()->activeSelf());
}

TEST_F(PauseStatusTest, ThePhoneOnMap1HasSignalOnlyOnTheRoofAndCallsToTheLastChosenPlace) {
    StartMatch();
    auto* windows = core::UIWindowsManager::Instance();
    auto* phone = dynamic_cast<ui::PhoneWindowUI*>(windows->GetWindow(core::WindowType::Phone));
    ASSERT_NE(phone, nullptr);
    ui::RequestAnObjectPhoneAppUI* app = phone->requestAnObjectApp.Get();

    windows->OpenWindow(core::WindowType::Phone);
    EXPECT_TRUE(phone->noSignalPanel->activeSelf());
    EXPECT_FALSE(phone->requestObjectPanel->activeSelf());
    windows->CloseWindowIfOpen(core::WindowType::Phone);

    // The height is set directly instead of walking the player to the roof. The phone was closed
    // first, so the next opening meets the new level.
    core::GameSessionState::localHeightLevel = core::HeightLevel::Roof;
    windows->OpenWindow(core::WindowType::Phone);
    ASSERT_TRUE(phone->requestObjectPanel->activeInHierarchy());
    EXPECT_EQ(app->requestObjectTitle->text, "Call a Helicopter");
    // The match start built the map's three places, in order, from the first child on.
    ASSERT_EQ(app->placeButtons().size(), 3u);
    ASSERT_EQ(app->locationButtonsParent->childCount(), 3u);
    for (std::size_t place = 0; place < 3; ++place) {
        EXPECT_EQ(app->locationButtonsParent->GetChild(place), app->placeButtons()[place]->gameObject());
    }
    EXPECT_FALSE(app->requestButton->interactable);
    Click(app->placeButtons()[1]->gameObject());
    // The chosen place's button is switched off, and choosing another switches it on again, so one
    // place at a time is marked.
    EXPECT_FALSE(app->placeButtons()[1]->interactable);
    EXPECT_TRUE(app->requestButton->interactable);
    Click(app->placeButtons()[0]->gameObject());
    EXPECT_TRUE(app->placeButtons()[1]->interactable);
    EXPECT_FALSE(app->placeButtons()[0]->interactable);
    Click(app->requestButton->gameObject());
    EXPECT_FALSE(windows->IsWindowOpen(core::WindowType::Phone));
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kRequestEscapeVehicle) == 1; }, 60s));
    for (const auto& message : server->ReceivedMessages()) {
        if (message.tag == kRequestEscapeVehicle) {
            // The payload is a single byte, the index of the place. Place 1 was chosen first and
            // place 0 last, so 0 shows that the later choice replaced the earlier one.
            EXPECT_EQ(message.payload, std::vector<std::uint8_t>{0});
        }
    }
}

} // namespace
