// The main menu's paged guide and the one-time guide popups of play, with the calls the server's
// events and the match make to them.
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/guide_popup_triggers.h"
#include "core/local_save_storage.h"
#include "core/settings_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/selectable.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/stamina_and_buffs.h"
#include "server_client/packet_tags.h"
#include "server_client/server_event_applier.h"
#include "tests/support/headless_world.h"
#include "ui/guide.h"
#include "ui/main_menu_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using core::GameSessionState;
using core::GuidePopupType;
using core::HeightLevel;
using core::MapId;
using core::PlayerRole;
using Type = std::optional<GuidePopupType>;

// The local player's id. An event is about the local player when its record carries this id, and
// about someone else when it carries kOtherId.
constexpr int kLocalId = 1;
constexpr int kOtherId = 2;

// Builds the settings, a canvas and the popups manager without a match or server. Tests then fill
// the static session state themselves and read the outcome from the panels and from the store.
class GuidePopupsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // The session state is static and outlives a test, so it is reset here and again in
        // TearDown. Otherwise one test's role, map or night would decide the next test's hints.
        GameSessionState::ResetToDefaults();
        engine::GameObject* global = engine::GameObject::Create("Settings");
        settings = global->AddComponent<core::SettingsManager>();
        settings->Init();
        canvas = engine::GameObject::Create("Canvas");
        popups = ui::BuildGuidePopups(canvas);
        world.Step();
        // Set by hand so that the tests do not depend on the value Init leaves. With the setting
        // off, a request shows nothing.
        settings->GetSettings().ShowGuidePopups = true;
    }
    void TearDown() override {
        GameSessionState::ResetToDefaults();
        HeadlessWorldTest::TearDown();
    }

    // The kind on screen, read from the panels themselves (at most one may be active).
    Type Shown() const {
        // Stays empty when no panel is active, so a comparison with std::nullopt means that no
        // hint is on screen.
        Type shown;
        for (const auto& [type, panel] : popups->guidePopupDictionary) {
            if (panel && panel->activeSelf()) {
                EXPECT_FALSE(shown.has_value()) << "two popups on screen";
                shown = type;
            }
        }
        // The manager's own record has to agree with the panels. Each call of Shown therefore also
        // catches a panel left active after the manager has forgotten it, or the reverse.
        EXPECT_EQ(shown, popups->displayedType());
        return shown;
    }
    // Loads the progress from the store at each call instead of asking the manager, so it proves
    // that a hint was saved and not just remembered.
    static bool Stored(GuidePopupType type) {
        return core::LocalSaveStorage::LoadGuidePopupsProgress().WasShown(type);
    }
    // Counts 60 frames to the second. Adding 0.5 before the cast rounds to the nearest frame: 6.9
    // s gives 414 frames even if the product falls just below 414.
    void Seconds(double seconds) { world.StepFrames(static_cast<int>(seconds * 60.0 + 0.5)); }

    // Writes the state that the triggers and event handlers read, with no server involved. It
    // leaves isDay and localEscaped alone, so a test that needs them sets them after this call.
    void EnterMatch(PlayerRole role, MapId map = MapId::Map1) {
        GameSessionState::localPlayerId = kLocalId;
        GameSessionState::localRole = role;
        GameSessionState::map = map;
        GameSessionState::matchStarted = true;
        GameSessionState::AddPlayer(core::SessionPlayerInfo(kOtherId, "Other", {}, {}, {}, false));
    }
    // A fresh player: nothing seen yet and nothing on screen.
    void Forget() {
        // Both steps are needed for a fresh start: a hint still on screen blocks the next one, and
        // a stored hint is not shown again.
        popups->CloseCurrentPopupIfNeeded();
        core::LocalSaveStorage::ResetGuidePopupsProgress();
    }

    core::SettingsManager* settings = nullptr;
    engine::GameObject* canvas = nullptr;
    ui::GuidePopupsManager* popups = nullptr;
};

TEST_F(GuidePopupsTest, EveryPanelStartsHiddenAndTheManagerIsWhatTheLowerLayersReach) {
    // One panel is expected for each popup type, so a new type without a panel fails here.
    EXPECT_EQ(popups->guidePopupDictionary.size(), static_cast<std::size_t>(core::GuidePopupTypeCount));
    EXPECT_EQ(Shown(), std::nullopt);
    EXPECT_EQ(core::GameServices<core::IGuidePopupsService>::Get(), popups);
    engine::Object::Destroy(popups->gameObject());
    // The frame lets the destruction finish before the service is read. The manager must withdraw
    // its registration as it goes, or callers would reach a destroyed object.
    world.Step();
    EXPECT_EQ(core::GameServices<core::IGuidePopupsService>::Get(), nullptr);
    // The match's triggers then do nothing rather than fail.
    core::GuidePopupTriggers::Show(GuidePopupType::PrisonerLoot);
    core::GuidePopupTriggers::ShowNightGuideDelayed();
    EXPECT_FALSE(Stored(GuidePopupType::PrisonerLoot));
}

TEST_F(GuidePopupsTest, AHintShowsOnceIsStoredAndClosesAfterItsDuration) {
    popups->ShowGuidePopupIfNeeded(GuidePopupType::PrisonerLoot, true);
    EXPECT_EQ(Shown(), GuidePopupType::PrisonerLoot);
    // The hint is stored as soon as it opens, not when it closes, so quitting while it is on
    // screen still counts as having seen it.
    EXPECT_TRUE(Stored(GuidePopupType::PrisonerLoot));
    Seconds(6.9);
    EXPECT_EQ(Shown(), GuidePopupType::PrisonerLoot) << "shown for the default 7 s";
    // Brings the total to 426 frames, or 7.1 s. The 7 s limit is frame 420, which lies between the
    // two checks.
    Seconds(0.2);
    EXPECT_EQ(Shown(), std::nullopt);

    popups->ShowGuidePopupIfNeeded(GuidePopupType::PrisonerLoot, true);
    EXPECT_EQ(Shown(), std::nullopt) << "a seen hint never comes back";

    // An override replaces the default duration; without auto-close it stays until closed.
    popups->guidePopupDurationOverrideDictionary[GuidePopupType::GuardRoof] = 2.0f;
    popups->ShowGuidePopupIfNeeded(GuidePopupType::GuardRoof, true);
    Seconds(2.1);
    EXPECT_EQ(Shown(), std::nullopt);
    popups->ShowGuidePopupIfNeeded(GuidePopupType::GuardTasks, false);
    // Far longer than the default 7 s, so a timer started despite the false argument would have
    // closed the hint by now.
    Seconds(30);
    EXPECT_EQ(Shown(), GuidePopupType::GuardTasks);
}

TEST_F(GuidePopupsTest, WithTheSettingOffOrAnotherHintOnScreenNothingIsMarkedAndItShowsLater) {
    // Changed after the manager was built, so the setting has to be read at each request and not
    // once at construction.
    settings->GetSettings().ShowGuidePopups = false;
    popups->ShowGuidePopupIfNeeded(GuidePopupType::GeneralNight, true);
    EXPECT_EQ(Shown(), std::nullopt);
    EXPECT_FALSE(Stored(GuidePopupType::GeneralNight));

    settings->GetSettings().ShowGuidePopups = true;
    popups->ShowGuidePopupIfNeeded(GuidePopupType::PrisonerCraft, false);
    // This request is dropped, not queued. Closing the craft hint below leaves the screen empty,
    // and the night hint appears only when it is requested again. Since it was not stored, that
    // later request succeeds.
    popups->ShowGuidePopupIfNeeded(GuidePopupType::GeneralNight, true);
    EXPECT_EQ(Shown(), GuidePopupType::PrisonerCraft);
    EXPECT_FALSE(Stored(GuidePopupType::GeneralNight));

    popups->ClosePopupIfOpen(GuidePopupType::GeneralNight);
    EXPECT_EQ(Shown(), GuidePopupType::PrisonerCraft) << "only its own kind closes a hint";
    popups->ClosePopupIfOpen(GuidePopupType::PrisonerCraft);
    EXPECT_EQ(Shown(), std::nullopt);
    popups->ShowGuidePopupIfNeeded(GuidePopupType::GeneralNight, true);
    EXPECT_EQ(Shown(), GuidePopupType::GeneralNight);
}

TEST_F(GuidePopupsTest, AClosedHintCancelsItsTimerSoTheNextOneKeepsItsWholeDuration) {
    popups->ShowGuidePopupIfNeeded(GuidePopupType::GeneralLobby, true);
    // Leaves 2 s on the lobby hint's timer. If closing did not cancel it, it would fire 2 s into
    // the next hint.
    Seconds(5);
    popups->CloseCurrentPopupIfNeeded();
    popups->ShowGuidePopupIfNeeded(GuidePopupType::GeneralEnergized, true);
    // Now 8 s after the first hint opened and 3 s after the second, so a surviving first timer
    // would already have fired.
    Seconds(3);
    EXPECT_EQ(Shown(), GuidePopupType::GeneralEnergized) << "the first hint's timer must not close it";
    // The second hint has now had 7.1 s of its own, just over its full 7 s.
    Seconds(4.1);
    EXPECT_EQ(Shown(), std::nullopt);
}

TEST_F(GuidePopupsTest, TheShownSetSurvivesARestartAndItsResetLetsEveryHintShowAgain) {
    popups->ShowGuidePopupIfNeeded(GuidePopupType::PrisonerVents, true);
    engine::Object::Destroy(popups->gameObject());
    world.Step();
    // The next run's match builds its popups anew from the same store.
    popups = ui::BuildGuidePopups(canvas);
    world.Step();
    // The new manager has shown nothing itself, so only the stored progress can hold this hint
    // back.
    popups->ShowGuidePopupIfNeeded(GuidePopupType::PrisonerVents, true);
    EXPECT_EQ(Shown(), std::nullopt);
    // The reset goes straight to the store while the manager is alive. The next request must
    // notice it, so the manager may not rely on its own copy of the shown set.
    core::LocalSaveStorage::ResetGuidePopupsProgress();
    popups->ShowGuidePopupIfNeeded(GuidePopupType::PrisonerVents, true);
    EXPECT_EQ(Shown(), GuidePopupType::PrisonerVents);
}

// Needs no world or session state: these functions choose from their arguments alone, so each role
// can be checked directly against each event.
TEST(GuidePopupTriggerChoices, EachEventPicksTheHintOfTheLocalRole) {
    using T = core::GuidePopupTriggers;
    EXPECT_EQ(T::MetalDetectorGuide(PlayerRole::Prisoner), GuidePopupType::PrisonerMetalDetector);
    EXPECT_EQ(T::MetalDetectorGuide(PlayerRole::Guard), GuidePopupType::GuardMetalDetector);

    // One row of the height level table. An empty expected value means that reaching this level as
    // this role calls for no hint.
    struct Area {
        PlayerRole role;
        HeightLevel level;
        Type expected;
    };
    // Covers both roles on all four levels listed. The roles differ on purpose: vents give a hint
    // to a prisoner but not to a guard, and the roof does the opposite.
    const std::vector<Area> areas{
        {PlayerRole::Prisoner, HeightLevel::Underground, GuidePopupType::PrisonerUnderground},
        {PlayerRole::Prisoner, HeightLevel::Vents, GuidePopupType::PrisonerVents},
        {PlayerRole::Prisoner, HeightLevel::Roof, std::nullopt},
        {PlayerRole::Prisoner, HeightLevel::GroundLevel, std::nullopt},
        {PlayerRole::Guard, HeightLevel::Underground, GuidePopupType::GuardUnderground},
        {PlayerRole::Guard, HeightLevel::Roof, GuidePopupType::GuardRoof},
        {PlayerRole::Guard, HeightLevel::Vents, std::nullopt},
        {PlayerRole::Guard, HeightLevel::GroundLevel, std::nullopt},
    };
    for (const Area& c : areas) {
        EXPECT_EQ(T::AreaGuide(c.role, c.level), c.expected)
            << "role " << static_cast<int>(c.role) << " level " << static_cast<int>(c.level);
    }

    struct Start {
        PlayerRole role;
        MapId map;
        Type expected;
    };
    // A guard gets the tasks hint, while a prisoner's hint depends on the map. The value 9 has no
    // hint of its own and must give none instead of falling back to another map's.
    const std::vector<Start> starts{
        {PlayerRole::Guard, MapId::Map2, GuidePopupType::GuardTasks},
        {PlayerRole::Prisoner, MapId::Map1, GuidePopupType::PrisonerStartMap1},
        {PlayerRole::Prisoner, MapId::Map2, GuidePopupType::PrisonerStartMap2},
        {PlayerRole::Prisoner, MapId::Map3, GuidePopupType::PrisonerStartMap3},
        {PlayerRole::Prisoner, static_cast<MapId>(9), std::nullopt},
    };
    for (const Start& c : starts) {
        EXPECT_EQ(T::MapStartGuide(c.role, c.map), c.expected) << "map " << static_cast<int>(c.map);
    }
}

TEST_F(GuidePopupsTest, TheStartOfMapHintComesASecondAfterTheStartTransition) {
    // The trigger takes no arguments and finds the role and map in the session state, so they have
    // to be set before the call.
    EnterMatch(PlayerRole::Prisoner, MapId::Map3);
    core::GuidePopupTriggers::ShowMapStartGuideDelayed();
    // Frame 54 of the 60 that make up the delay. The next wait reaches frame 66, just past it.
    Seconds(0.9);
    EXPECT_EQ(Shown(), std::nullopt);
    Seconds(0.2);
    EXPECT_EQ(Shown(), GuidePopupType::PrisonerStartMap3);
}

TEST_F(GuidePopupsTest, APrisonersFirstNightExplainsTheWaysAroundAndTheSecondShowsTheNightHint) {
    EnterMatch(PlayerRole::Prisoner);
    GameSessionState::isDay = false;
    core::GuidePopupTriggers::ShowNightGuideDelayed();
    // Long enough for the one-second delay to run out, short enough that the hint it opens is
    // still on screen.
    Seconds(1.1);
    EXPECT_EQ(Shown(), GuidePopupType::PrisonerUndergroundVentsExplaination);
    EXPECT_FALSE(Stored(GuidePopupType::GeneralNight)) << "one hint at a time: the night waits";
    // Outlasts the 7 s display, so the second night finds the screen empty. The explanation is
    // stored by then, which is why that night moves on to the general hint.
    Seconds(8);
    ASSERT_EQ(Shown(), std::nullopt);

    core::GuidePopupTriggers::ShowNightGuideDelayed();
    Seconds(1.1);
    EXPECT_EQ(Shown(), GuidePopupType::GeneralNight);

    // A guard's first night goes straight to the night hint; a night over within the second, none.
    Forget();
    GameSessionState::localRole = PlayerRole::Guard;
    core::GuidePopupTriggers::ShowNightGuideDelayed();
    // Day breaks while the delay is running. The trigger must therefore look at isDay when the
    // delay ends, not just when it is called.
    GameSessionState::isDay = true;
    Seconds(1.1);
    EXPECT_EQ(Shown(), std::nullopt);
    GameSessionState::isDay = false;
    // The cancelled attempt must not have stored the hint, or this night would show nothing.
    core::GuidePopupTriggers::ShowNightGuideDelayed();
    Seconds(1.1);
    EXPECT_EQ(Shown(), GuidePopupType::GeneralNight);
}

TEST_F(GuidePopupsTest, TheServersEventsShowTheHintOfWhatHappenedToWhom) {
    using server_client::ServerEventApplier;
    using Reason = server_client::ForcePositionReason;
    // The level defaults to the ground, which has no hint for either role. A case that passes just
    // a reason thus tests the reason alone.
    const auto forced = [](int playerId, Reason reason, HeightLevel level = HeightLevel::GroundLevel) {
        server_client::ForcePositionRecord r;
        r.playerId = playerId;
        r.reason = static_cast<std::uint8_t>(reason);
        r.heightLevel = level;
        ServerEventApplier::HandleForcePosition(r);
    };
    // The searched player is the other one, as the local player is the guard in both search cases.
    const auto searched = [](bool found) {
        server_client::SearchResultRecord r;
        r.found = found;
        r.playerId = kOtherId;
        ServerEventApplier::HandlePrisonerSearchResult(r);
    };
    const auto wanted = [](int playerId, bool isWanted) {
        ServerEventApplier::ApplyPlayerWanted({playerId, isWanted, core::WantedReason::CarryingIllegalItem});
    };
    // The event is kept as a function so that it runs inside the loop, after the session has been
    // set up for its row, and not while the table is built.
    struct Case {
        const char* name;
        PlayerRole role;
        bool escaped;
        std::function<void()> event;
        Type expected;
    };
    // Most rows that show a hint have a counterpart with the other outcome, player or role. An
    // arrest, for example, gives a hint to the arrested prisoner and to a watching guard, but none
    // to another prisoner.
    const std::vector<Case> cases{
        {"local wanted", PlayerRole::Prisoner, false, [&] { wanted(kLocalId, true); },
         GuidePopupType::PrisonerWanted},
        {"local no longer wanted", PlayerRole::Prisoner, false, [&] { wanted(kLocalId, false); },
         std::nullopt},
        {"another wanted", PlayerRole::Guard, false, [&] { wanted(kOtherId, true); }, std::nullopt},
        {"search found", PlayerRole::Guard, false, [&] { searched(true); },
         GuidePopupType::GuardSuccessfulSearch},
        {"search not found", PlayerRole::Guard, false, [&] { searched(false); },
         GuidePopupType::GuardFirstSearch},
        {"local arrested", PlayerRole::Prisoner, false, [&] { forced(kLocalId, Reason::ToSolitary); },
         GuidePopupType::PrisonerSolitary},
        {"a guard sees an arrest", PlayerRole::Guard, false, [&] { forced(kOtherId, Reason::ToSolitary); },
         GuidePopupType::GuardArrest},
        {"a prisoner sees an arrest", PlayerRole::Prisoner, false,
         [&] { forced(kOtherId, Reason::ToSolitary); }, std::nullopt},
        {"prisoner moved into the vents", PlayerRole::Prisoner, false,
         [&] { forced(kLocalId, Reason::NoReason, HeightLevel::Vents); }, GuidePopupType::PrisonerVents},
        {"guard moved onto the roof", PlayerRole::Guard, false,
         [&] { forced(kLocalId, Reason::NoReason, HeightLevel::Roof); }, GuidePopupType::GuardRoof},
        {"moved to the ground", PlayerRole::Prisoner, false,
         [&] { forced(kLocalId, Reason::NoReason, HeightLevel::GroundLevel); }, std::nullopt},
        {"another moved underground", PlayerRole::Guard, false,
         [&] { forced(kOtherId, Reason::NoReason, HeightLevel::Underground); }, std::nullopt},
        {"escaped prisoner moved", PlayerRole::Prisoner, true,
         [&] { forced(kLocalId, Reason::NoReason, HeightLevel::Underground); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's role and escape flag. It has to come before EnterMatch, whose
        // values it would otherwise wipe.
        GameSessionState::ResetToDefaults();
        EnterMatch(c.role);
        GameSessionState::localEscaped = c.escaped;
        // Without this, the hint left open by the previous row would block this row's hint.
        Forget();
        c.event();
        // Checked without stepping a frame: these hints open within the event call itself, unlike
        // the delayed map start and night hints.
        EXPECT_EQ(Shown(), c.expected);
    }
}

TEST_F(GuidePopupsTest, EnergyShowsTheEnergizedHint) {
    auto* buffs = engine::GameObject::Create("Buffs")->AddComponent<match::PlayerBuffsManager>();
    world.Step();
    // The hint follows from gaining the energy and needs no match in progress. It is on screen as
    // soon as the call returns.
    buffs->AddEnergy(5);
    EXPECT_EQ(Shown(), GuidePopupType::GeneralEnergized);
}

// The real "MainMenu" scene, without a server: its connecting panel is put away so that the
// pointer reaches the guide.
class GuideWindowTest : public test_support::HeadlessWorldTest {
protected:
    // Only registers the scene. Loading is left to OpenMenu so that a test can first prepare the
    // store the menu reads.
    void SetUp() override {
        engine::SceneManager::SetOperationFrames(1);
        ui::RegisterMainMenuScene();
    }
    void OpenMenu() {
        engine::SceneManager::LoadSceneAsync("MainMenu", false);
        // The load is set to take one operation frame; the extra frames give the new scene time to
        // start before its navigation is looked up.
        world.StepFrames(3);
        nav = ui::MainMenuNavigation::Instance();
        ASSERT_NE(nav, nullptr);
        if (auto* panel = ui::ConnectionToServerPanel::Instance()) {
            panel->SetActive(false);
        }
        world.Step();
        guide = nav->GetWindow(ui::MainMenuWindow::Guide)->GetComponent<ui::GuideManager>();
        ASSERT_NE(guide, nullptr);
    }
    engine::SyntheticPointer Pointer() {
        // The pointer is handed the world's step as a callback, so its input is processed by real
        // frames. The callback holds this fixture, which outlives the temporary pointer.
        return engine::SyntheticPointer([this] { world.Step(); });
    }
    engine::GameObject* Child(ui::MainMenuWindow window, const std::string& name) {
        return nav->GetWindow(window)->FindChild(name);
    }
    std::vector<bool> PagesShown() const {
        std::vector<bool> shown;
        for (const auto& page : guide->pages) {
            // Reads each page's own flag, so the result does not depend on whether the guide
            // window is open.
            shown.push_back(page->activeSelf());
        }
        return shown;
    }
    // The colour and the next button change together: yellow with a button while pages remain,
    // white without one on the last page. The button is checked in the hierarchy, so the window
    // must be open.
    void ExpectPage(const std::string& number, engine::Color color, bool nextShown) {
        EXPECT_EQ(guide->pageNumberText->text, number);
        EXPECT_EQ(guide->pageNumberText->color, color);
        EXPECT_EQ(guide->nextButton->gameObject()->activeInHierarchy(), nextShown);
    }

    ui::MainMenuNavigation* nav = nullptr;
    ui::GuideManager* guide = nullptr;
};

TEST_F(GuideWindowTest, TheGuideOpensFromTheMenuAndPagesForwardAndBack) {
    const engine::Color yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    OpenMenu();
    ASSERT_EQ(guide->pages.size(), 3u);
    engine::GameObject* marker = guide->guideRecommandationGO.Get();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->activeInHierarchy()) << "recommended until the first opening";

    Pointer().Click(Child(ui::MainMenuWindow::Main, "MainButtons/Buttons/Guide"));
    world.Step();
    ASSERT_EQ(nav->openWindow(), static_cast<int>(ui::MainMenuWindow::Guide));
    // Despite its name, this flag turns true once the guide has been opened, and it is what keeps
    // the marker hidden afterwards.
    EXPECT_TRUE(core::LocalSaveStorage::HasGuideRecommendation());
    EXPECT_FALSE(marker->activeSelf());
    EXPECT_EQ(PagesShown(), (std::vector<bool>{true, false, false}));
    ExpectPage("1/3", yellow, true);

    engine::GameObject* next = Child(ui::MainMenuWindow::Guide, "Next");
    // Two clicks go from page 1 to page 3, the last one.
    Pointer().Click(next);
    Pointer().Click(next);
    EXPECT_EQ(PagesShown(), (std::vector<bool>{false, false, true}));
    ExpectPage("3/3", engine::Color::white(), false);

    engine::GameObject* back = Child(ui::MainMenuWindow::Guide, "Back");
    Pointer().Click(back);
    EXPECT_EQ(PagesShown(), (std::vector<bool>{false, true, false}));
    ExpectPage("2/3", yellow, true);
    // From page 2, the first click returns to page 1 and the second leaves the guide for the main
    // window.
    Pointer().Click(back);
    Pointer().Click(back);
    EXPECT_EQ(nav->openWindow(), static_cast<int>(ui::MainMenuWindow::Main)) << "back from the first page";

    // Opened again, it starts from the first page.
    nav->OpenWindow(ui::MainMenuWindow::Guide);
    world.Step();
    EXPECT_EQ(PagesShown(), (std::vector<bool>{true, false, false}));
}

TEST_F(GuideWindowTest, TheRecommendationIsGoneForGoodAfterTheFirstOpening) {
    // Stored before the menu is built, as if an earlier run had opened the guide. After OpenMenu
    // it would be too late to affect the marker's initial state.
    core::LocalSaveStorage::SaveGuideRecommendation();
    OpenMenu();
    EXPECT_FALSE(guide->guideRecommandationGO->activeSelf()) << "a later run's menu shows no marker";
}

} // namespace
