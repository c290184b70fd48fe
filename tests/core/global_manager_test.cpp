/*
 * Runs the global manager in a world without a display and checks what it does at start-up, on
 * connecting, on losing the server and on leaving a game, along with the popups it shows. Fakes
 * stand in for the services around it: the network one is a component on the manager's own object,
 * the others are registered for the length of a scope. They count or record calls, and the log
 * gives the order of steps. Session state, locale and platform are process-wide, so the fixture
 * resets them around every test. The last test is different in kind: it gathers text keys and
 * looks each one up in the English table.
 */
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/items_data_provider.h"
#include "core/localized_messages.h"
#include "core/popup_message.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/time.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using core::GlobalManager;
using core::KickReason;

const engine::Color kRed{1, 0, 0, 1};
const engine::Color kGreen{0, 1, 0, 1};
// The colour expected when a popup is shown without one.
const engine::Color kWhite{1, 1, 1, 1};

// A component as well as a service, because the manager looks for its network manager on its own
// object. The log line in Init lets the start-up test place the call among the other steps.
struct FakeNetwork : engine::Component, core::INetworkService {
    int inits = 0;
    void Init() override {
        ++inits;
        engine::Log::Info("network init");
    }
};

// Not a component: the manager finds it through the service registration, so it has to be
// registered before the manager wakes.
struct FakeEconomy : core::IEconomyService {
    int inits = 0;
    void Init() override {
        ++inits;
        engine::Log::Info("economy init");
    }
};

// Records the text and loads nothing, so the active scene stays as the test left it. An empty
// optional means that the menu was asked for without a reason.
struct FakeLoader : core::ILoadService {
    std::vector<std::optional<std::string>> reasons;
    void LoadMainMenu(const std::optional<std::string>& reasonText) override {
        reasons.push_back(reasonText);
    }
};

struct FakeMenu : core::IMainMenuService {
    int connected = 0;
    int disconnected = 0;
    void OnConnectedToServer() override { ++connected; }
    void OnDisconnectedFromServer() override { ++disconnected; }
};

struct FakeKeypad : core::IKeypadDoorService {
    int resets = 0;
    void OnCodeReset() override { ++resets; }
    // Needed only to complete the interface; these tests count resets and enter no code.
    bool IsCode(const std::string&) const override { return false; }
};

struct FakePenalties : core::ILeavePenaltyService {
    int calls = 0;
    bool stillInGame = false;
    void ApplyLeavePenaltyIfNeeded() override {
        ++calls;
        // Samples the session at the moment of the call. This is how a test can tell that the
        // penalty was applied before the session was cleared, which a count alone would not show.
        stillInGame = core::GameSessionState::IsInGame();
    }
};

// True when `expected` appear in `texts` in this order (other lines may come between).
bool InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& expected) {
    // One pass with a cursor that moves on only at a match: for {a, b} the texts a, x, b succeed
    // and b, a fail. A line expected twice must also be logged twice, and an empty expectation
    // succeeds.
    std::size_t next = 0;
    for (const auto& t : texts) {
        if (next < expected.size() && t == expected[next]) {
            ++next;
        }
    }
    return next == expected.size();
}

// Drops the level, so that order can be checked across lines of different severity.
std::vector<std::string> AllTexts(const engine::LogCapture& log) {
    std::vector<std::string> texts;
    for (const auto& e : log.Entries()) {
        texts.push_back(e.text);
    }
    return texts;
}

// Shared ground for the manager tests. The fakes are members, so they outlive the registrations
// that test bodies hold as locals.
class GlobalManagerTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // State left over from an earlier test is dropped first and the locale is then set up
        // again, since the popup tests compare against translated text.
        engine::Locale::Reset();
        engine::Locale::Initialize();
        engine::Platform::Reset();
        core::GameSessionState::ResetToDefaults();
        for (const char* name : {"LoadGame", "MainMenu", "Map1"}) {
            // The builders are empty: the scenes only have to exist under these names for loading
            // to succeed.
            engine::SceneManager::RegisterScene(name, [](engine::Scene) {});
        }
    }
    void TearDown() override {
        core::GameSessionState::ResetToDefaults();
        engine::Platform::Reset();
        engine::Locale::Reset();
    }

    // Builds the global object with a network fake and the manager, and returns the manager once
    // start-up has run. Tests that check start-up lines must open their log capture before this
    // call. The optional out-pointer hands over the fake.
    GlobalManager* MakeGlobal(FakeNetwork** network = nullptr) {
        engine::GameObject* object = nullptr;
        GlobalManager* manager = nullptr;
        {
            // Both components exist before either wakes, as in a scene.
            engine::BuildScope scope;
            object = engine::GameObject::Create("Global");
            auto* net = object->AddComponent<FakeNetwork>();
            if (network != nullptr) {
                *network = net;
            }
            manager = object->AddComponent<GlobalManager>();
        }
        // Keeps the object alive when EnterScene replaces the active scene.
        engine::GameObject::DontDestroyOnLoad(object);
        return manager;
    }

    // Loading takes several frames, so the world is stepped until the operation is done. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void EnterScene(const char* name) {
        auto op = engine::SceneManager::LoadSceneAsync(name, false);
        ASSERT_TRUE(world.StepUntil([&] { return op.isDone(); }));
        ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), name);
    }

    // Puts the session into a running game. Leaving clears that state, so a test that leaves
    // repeatedly has to call this before each leave.
    void JoinGame() {
        core::GameSessionState::Init(3, "CODE", 8, false, false, core::MapId::Map1, true,
                                     core::GameSettings{}, core::LobbyStatus::NotCreator, {},
                                     core::SkinSet{});
    }

    // Expected texts go through the same lookup as the program's, so the tests don't depend on the
    // wording.
    static std::string Tr(const char* key) { return core::TranslationManager::GetTranslation(key); }

    FakeEconomy economy;
    FakeLoader loader;
    FakeMenu menu;
    FakeKeypad keypad;
    FakePenalties penalties;
};

TEST_F(GlobalManagerTest, StartUpRunsItsStepsInOrder) {
    // Registered ahead of MakeGlobal, because start-up asks for the economy service while the
    // manager wakes.
    core::ScopedGameService<core::IEconomyService> economyRegistration(&economy);
    engine::LogCapture log;
    FakeNetwork* network = nullptr;
    GlobalManager* manager = MakeGlobal(&network);

    EXPECT_EQ(GlobalManager::Instance(), manager);
    // Other lines may come between these, but the order is fixed: data and constants are read
    // before the scene load is requested, and the network starts before the economy.
    EXPECT_TRUE(InOrder(AllTexts(log), {"Start-up: idle-kick timer made", "Start-up: leave penalties loaded",
                                        "Start-up: target frame rate 60", "Finished Loading Item Data",
                                        "Finished Loading Craftable Data", "Start-up: game constants read",
                                        "Start-up: loading scene LoadGame", "network init",
                                        "Start-up: network manager started", "economy init",
                                        "Start-up: economy manager started"}));
    const bool settingsRead = log.Contains(engine::LogLevel::Info, "Start-up: default settings read");
    // Comparing two booleans for inequality demands exactly one of the two lines: read or missing.
    // Either outcome is accepted, provided it agrees with the stored optionals checked next.
    EXPECT_NE(settingsRead,
              log.Contains(engine::LogLevel::Warning,
                           "Start-up: default settings missing, the settings keep their own defaults"));
    EXPECT_EQ(settingsRead,
              manager->defaultPCSettings.has_value() && manager->defaultMobileSettings.has_value());
    EXPECT_EQ(engine::Time::targetFrameRate(), 60);
    EXPECT_EQ(network->inits, 1);
    EXPECT_EQ(economy.inits, 1);
    ASSERT_NE(manager->craftingDataManager, nullptr);
    EXPECT_TRUE(engine::SceneManager::GetSceneByName("LoadGame").IsValid());
    EXPECT_GT(GlobalManager::gameConstants.MaxGuardSearchesLeft, 0);
}

TEST_F(GlobalManagerTest, MobileRunsAtAHundredFramesAndMissingManagersAreSkipped) {
    // Set before the component is added, since the frame rate is chosen during start-up.
    engine::Platform::SetMobile(true);
    engine::LogCapture log;
    auto* object = engine::GameObject::Create("Global");
    // Added outside a build scope, so start-up runs within this call. The object has no network
    // component and no economy service is registered, which gives the two skipped lines.
    object->AddComponent<GlobalManager>();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Start-up: target frame rate 100"));
    EXPECT_EQ(engine::Time::targetFrameRate(), 100);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Info, "Start-up: no network manager on the global object, skipped"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Start-up: no economy manager yet, skipped"));
}

// A broken shared asset is one error line naming it and a start-up line saying the constants were
// not read; no success line follows it.
TEST_F(GlobalManagerTest, BrokenConstantsAreReportedNotCelebrated) {
    // A private folder that will hold the altered shared asset and nothing else, so the shipped
    // data is not touched.
    const auto folder = test_support::PrivateTempPath("broken_constants");
    std::filesystem::create_directories(folder);
    {
        std::ifstream in(world.dataDir() + "/ServerClientSharedData.json", std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto at = text.find("\"PlayerBaseSpeed\": 4.0");
        ASSERT_NE(at, std::string::npos);
        // 22 is the length of the text found above, quotes and number included. The replacement is
        // valid JSON and fits a double, so it is refused as a field and not by the parser.
        text.replace(at, 22, "\"PlayerBaseSpeed\": 1e300");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the manager reads it.
        std::ofstream(folder / "ServerClientSharedData.json") << text;
    }
    // Redirected only while the manager starts and then put back, so the later steps use the
    // normal data again.
    engine::Resources::SetDataDirectory(folder);
    engine::LogCapture log;
    MakeGlobal();
    engine::Resources::SetDataDirectory(world.dataDir());

    const auto errors = log.Texts(engine::LogLevel::Error);
    // Exactly one line: a second report of the same failure, from another layer, would fail here
    // too.
    EXPECT_EQ(
        std::count(errors.begin(), errors.end(),
                   "Couldn't read data asset Data/ServerClientSharedData: invalid PlayerBaseSpeed: 1e+300"),
        1);
    // Expected, since the folder has no item data. It also shows that one unreadable asset doesn't
    // stop the reading of the next.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Couldn't read data asset Data/ItemsData: not found"),
              1);
    EXPECT_FALSE(log.ContainsPart("Resource not found"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Start-up: game constants not read, the match keeps its defaults"));
    EXPECT_FALSE(log.Contains("Start-up: game constants read"));
    // After the failed read the vent must still be refused to a prisoner without a tool, so the
    // defaults have to carry that rule.
    EXPECT_FALSE(GlobalManager::gameConstants.HasRequiredItemForInteraction(
        static_cast<std::uint8_t>(core::InteractableType::Vent), nullptr, core::PlayerRole::Prisoner));
}

TEST_F(GlobalManagerTest, ASecondGlobalManagerDestroysItselfAndTheFirstStays) {
    GlobalManager* first = MakeGlobal();
    engine::LogCapture log;
    auto* secondObject = engine::GameObject::Create("Global (2)");
    secondObject->AddComponent<GlobalManager>();
    // The handle tells whether the object still counts as alive; it reads false below even before
    // the world is stepped.
    engine::Handle<engine::GameObject> second(secondObject);

    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "There are 2 instances of global game manager!!!"));
    // The duplicate must stop before the start-up steps, or it would read the constants and load
    // the first scene a second time.
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "Start-up: game constants read"));
    EXPECT_FALSE(second);
    // Gives the destruction a frame to finish. The instance must still be the first manager
    // afterwards, so tearing down the duplicate may not clear it.
    world.Step();
    EXPECT_EQ(GlobalManager::Instance(), first);
    first->ShowPopupMessage("still here");
    EXPECT_EQ(first->GetPopupMessage()->shownText(), "still here");
}

TEST_F(GlobalManagerTest, LeavingAGameClearsItAndGoesBackToTheMenu) {
    GlobalManager* manager = MakeGlobal();
    core::ScopedGameService<core::ILoadService> loaderRegistration(&loader);
    core::ScopedGameService<core::ILeavePenaltyService> penaltyRegistration(&penalties);
    const core::DisconnectInfo timeout{"Timed out"};
    struct Case {
        KickReason reason;
        int penaltyCalls;
    };
    // Only leaving by request and being AFK apply the penalty; losing the connection, being kicked
    // or the game ending do not.
    const Case cases[] = {
        {KickReason::Requested, 1},   {KickReason::LostConnection, 0}, {KickReason::AlreadyInGame, 0},
        {KickReason::GameClosing, 0}, {KickReason::GameFinished, 0},   {KickReason::Kicked, 0},
        {KickReason::AFK, 1}};
    for (const auto& c : cases) {
        JoinGame();
        // Assigning a new value resets the counters in place. The address stays the same, so the
        // registration made above still points at this fake.
        penalties = FakePenalties{};
        loader.reasons.clear();
        engine::LogCapture log;
        manager->OnGameLeave(c.reason, timeout, true);

        const std::string name = core::ToString(c.reason);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "leaving a game with reason: " + name));
        EXPECT_EQ(penalties.calls, c.penaltyCalls) << name;
        if (c.penaltyCalls > 0) {
            // The penalty service must find the session still in a game, so the manager has to
            // call it before clearing the state.
            EXPECT_TRUE(penalties.stillInGame) << name;
        }
        EXPECT_FALSE(core::GameSessionState::IsInGame()) << name;
        ASSERT_EQ(loader.reasons.size(), 1u) << name;
        EXPECT_EQ(loader.reasons[0], core::LocalizedMessages::GetLeaveReasonText(c.reason, timeout)) << name;
    }
    // The list is cleared for each row, so index 0 holds the text of the last one, AFK.
    EXPECT_EQ(loader.reasons[0], Tr("Popup.GameLeaveReason.AFK"));

    JoinGame();
    loader.reasons.clear();
    // With false as the last argument the session is cleared just the same, but no menu is loaded.
    manager->OnGameLeave(KickReason::GameFinished, std::nullopt, false);
    EXPECT_TRUE(loader.reasons.empty());
    EXPECT_FALSE(core::GameSessionState::IsInGame());
}

TEST_F(GlobalManagerTest, LosingTheServerInAMatchLeavesTheGame) {
    GlobalManager* manager = MakeGlobal();
    core::ScopedGameService<core::ILoadService> loaderRegistration(&loader);
    core::ScopedGameService<core::IMainMenuService> menuRegistration(&menu);
    // The manager reacts differently in the main menu, so a match scene has to be active.
    EnterScene("Map1");
    JoinGame();

    manager->OnDisconnectedFromServer(core::DisconnectInfo{"Server closed"}, true);
    EXPECT_FALSE(core::GameSessionState::IsInGame());
    ASSERT_EQ(loader.reasons.size(), 1u);
    EXPECT_EQ(loader.reasons[0], core::LocalizedMessages::GetLeaveReasonText(
                                     KickReason::LostConnection, core::DisconnectInfo{"Server closed"}));
    // In a match the reason travels with the request to load the menu, so neither the menu service
    // nor a popup is used for it.
    EXPECT_EQ(menu.disconnected, 0);
    EXPECT_EQ(manager->GetPopupMessage(), nullptr);
}

TEST_F(GlobalManagerTest, LosingTheServerInTheMainMenuTellsTheMenu) {
    GlobalManager* manager = MakeGlobal();
    core::ScopedGameService<core::ILoadService> loaderRegistration(&loader);
    core::ScopedGameService<core::IMainMenuService> menuRegistration(&menu);
    EnterScene("MainMenu");

    // Without disconnect details and with false, the menu is told but the player sees no message.
    manager->OnDisconnectedFromServer(std::nullopt, false);
    EXPECT_EQ(manager->GetPopupMessage(), nullptr);
    EXPECT_EQ(menu.disconnected, 1);

    const core::DisconnectInfo error{"Timed out"};
    // With details the popup appears as well, and the menu is still told. No menu load is
    // requested, as that scene is already active.
    manager->OnDisconnectedFromServer(error, true);
    EXPECT_EQ(menu.disconnected, 2);
    EXPECT_TRUE(loader.reasons.empty());
    ASSERT_NE(manager->GetPopupMessage(), nullptr);
    EXPECT_EQ(manager->GetPopupMessage()->shownText(),
              *core::LocalizedMessages::GetLeaveReasonText(KickReason::LostConnection, error));
    EXPECT_EQ(manager->GetPopupMessage()->shownColor(), kRed);
}

TEST_F(GlobalManagerTest, ConnectingNeedsAMainMenu) {
    GlobalManager* manager = MakeGlobal();
    {
        engine::LogCapture log;
        manager->OnConnectedToServer();
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 "This shouldn't happen, we should connect to the server only in main menu"));
    }
    core::ScopedGameService<core::IMainMenuService> menuRegistration(&menu);
    engine::LogCapture log;
    manager->OnConnectedToServer();
    EXPECT_EQ(menu.connected, 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(GlobalManagerTest, OnePopupObjectIsReusedAndSurvivesSceneChanges) {
    GlobalManager* manager = MakeGlobal();
    manager->ShowPopupMessage("");
    // An empty text is ignored before the popup object is made, so it is first created by the next
    // call.
    EXPECT_FALSE(manager->popupInstance);

    manager->ShowPopupMessage("first", kRed);
    engine::Handle<engine::GameObject> popupObject = manager->popupInstance;
    ASSERT_TRUE(popupObject);
    // Under the overlay canvas of the persistent global object.
    ASSERT_NE(popupObject->parent(), nullptr);
    EXPECT_TRUE(popupObject->parent()->CompareTag("MainCanvas"));
    EXPECT_NE(popupObject->parent()->GetComponent<engine::Canvas>(), nullptr);
    // The canvas hangs under the global object, which is kept across scene loads; this is why the
    // popup survives the scene changes below.
    EXPECT_EQ(popupObject->parent()->parent(), manager->gameObject());

    manager->ShowPopupMessage("second");
    EXPECT_EQ(manager->popupInstance, popupObject);
    core::PopupMessage* popup = manager->GetPopupMessage();
    EXPECT_EQ(popup->shownText(), "second");
    // The second call gives no colour and must go back to white instead of keeping the red of the
    // first.
    EXPECT_EQ(popup->shownColor(), kWhite);
    // Two and not three: the empty message was not counted.
    EXPECT_EQ(popup->shownCount(), 2);
    ASSERT_TRUE(popup->uiText);
    EXPECT_EQ(popup->uiText->text, "second");

    EnterScene("MainMenu");
    EnterScene("Map1");
    EXPECT_TRUE(popupObject);
    manager->ShowPopupMessage("third");
    EXPECT_EQ(manager->popupInstance, popupObject);
}

TEST_F(GlobalManagerTest, PopupFadesInItsLastSecondAndHidesAfterItsTime) {
    GlobalManager* manager = MakeGlobal();
    manager->ShowPopupMessage("short", kRed);
    engine::Handle<engine::GameObject> popupObject = manager->popupInstance;
    core::PopupMessage* popup = manager->GetPopupMessage();
    // Four seconds in tenths: still opaque.
    world.StepFrames(39, 0.1);
    EXPECT_TRUE(popupObject->activeSelf());
    EXPECT_FLOAT_EQ(popup->uiText->color.a, 1.0f);
    // Into the last second: every frame takes a tenth of the way to transparent.
    world.StepFrames(5, 0.1);
    EXPECT_TRUE(popupObject->activeSelf());
    // At a tenth of the remaining way per frame the opacity goes 1, 0.9, 0.81, 0.729, 0.656, so
    // passing below 0.7 takes four fading frames of the five stepped.
    EXPECT_LT(popup->uiText->color.a, 0.7f);
    EXPECT_GT(popup->uiText->color.a, 0.0f);
    world.StepFrames(8, 0.1);
    // 52 frames are 5.2 s. The fade alone only approaches zero, so it is the elapsed time that
    // hides the popup; the object is deactivated, not destroyed.
    EXPECT_FALSE(popupObject->activeSelf());
    // A new message shows opaque in its own colour again.
    manager->ShowPopupMessage("again");
    EXPECT_TRUE(popupObject->activeSelf());
    EXPECT_FLOAT_EQ(popup->uiText->color.a, 1.0f);
}

TEST_F(GlobalManagerTest, NotificationsShowTheirTextInTheRolesColour) {
    GlobalManager* manager = MakeGlobal();
    // Set directly, without joining a game: the notification reads nothing but the role here.
    core::GameSessionState::localRole = core::PlayerRole::Guard;
    manager->ShowNetworkedNotification(core::NetworkedNotification::EntranceDoorOpened);
    EXPECT_EQ(manager->GetPopupMessage()->shownText(), Tr("Popup.Notification.EntranceDoorOpened"));
    EXPECT_EQ(manager->GetPopupMessage()->shownColor(), kRed);

    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    manager->ShowNetworkedNotification(core::NetworkedNotification::NoItemsFoundOnStorageSearch);
    EXPECT_EQ(manager->GetPopupMessage()->shownText(), Tr("Popup.Notification.NoItemsFoundStorage"));
    // The colour depends on the notification as well as on the role: a prisoner gets green here,
    // but red when the entrance door closes.
    EXPECT_EQ(manager->GetPopupMessage()->shownColor(), kGreen);

    engine::LogCapture log;
    manager->ShowNetworkedNotification(static_cast<core::NetworkedNotification>(20));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing notification 20"));
    // The unknown value is logged by number and shows nothing, so the count stays at the two
    // messages above.
    EXPECT_EQ(manager->GetPopupMessage()->shownCount(), 2);
}

TEST_F(GlobalManagerTest, ClosedEntranceDoorResetsTheKeypadOnlyWhenThereIsOne) {
    GlobalManager* manager = MakeGlobal();
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;

    // No keypad is registered yet, and the message must still appear.
    manager->ShowNetworkedNotification(core::NetworkedNotification::EntraceDoorClosed);
    EXPECT_EQ(manager->GetPopupMessage()->shownText(), Tr("Popup.Notification.EntranceDoorClosed"));
    EXPECT_EQ(manager->GetPopupMessage()->shownColor(), kRed);

    core::ScopedGameService<core::IKeypadDoorService> keypadRegistration(&keypad);
    manager->ShowNetworkedNotification(core::NetworkedNotification::EntraceDoorClosed);
    EXPECT_EQ(keypad.resets, 1);
    // Both closings showed a popup, with and without a keypad; the reset comes in addition to the
    // message.
    EXPECT_EQ(manager->GetPopupMessage()->shownCount(), 2);
    manager->ShowNetworkedNotification(core::NetworkedNotification::EntranceDoorOpened);
    // Opening the door leaves the code alone.
    EXPECT_EQ(keypad.resets, 1);
}

TEST_F(GlobalManagerTest, ErrorWantedAndInteractionPopups) {
    GlobalManager* manager = MakeGlobal();
    using core::LocalizedMessages;
    struct Case {
        // The calls take no manager, so they must reach the popup through the global instance.
        // Wrapping them lets one loop check popups from three functions.
        std::function<void()> show;
        const char* key;
    };
    // Keys are spelled out because they don't always follow the enumerator: NotAllowedIntoRoom
    // uses the key ending in NotAllowedInRoom, and FailToRequestTrade the one ending in
    // FailedToRequestTrade.
    const std::vector<Case> cases = {
        {[] { LocalizedMessages::ShowServerErrorPopup(core::ServerErrorCode::GameFull); },
         "Popup.ErrorsFromServer.GameFull"},
        {[] { LocalizedMessages::ShowServerErrorPopup(core::ServerErrorCode::NotAllowedIntoRoom); },
         "Popup.ErrorsFromServer.NotAllowedInRoom"},
        {[] { LocalizedMessages::ShowServerErrorPopup(core::ServerErrorCode::FailToRequestTrade); },
         "Popup.ErrorsFromServer.FailedToRequestTrade"},
        {[] { LocalizedMessages::ShowWantedPopup(core::WantedReason::WitnessedInRestrictedArea); },
         "Popup.Wanted.WitnessedInRestricted"},
        {[] { LocalizedMessages::ShowWantedPopup(core::WantedReason::IllegalItemsFoundInStorage); },
         "Popup.Wanted.IllegalItemsInStorage"},
        {[] { LocalizedMessages::ShowInteractionFailPopup(core::InteractableType::GoldenDoor); },
         "Popup.InteractionFail.GoldenDoor"},
        {[] { LocalizedMessages::ShowInteractionFailPopup(core::InteractableType::Vent); },
         "Popup.InteractionFail.Vent"},
    };
    for (const auto& c : cases) {
        c.show();
        EXPECT_EQ(manager->GetPopupMessage()->shownText(), Tr(c.key));
        EXPECT_EQ(manager->GetPopupMessage()->shownColor(), kRed);
    }
    // Taken before the calls that may only log, so that any extra popup would change the count.
    const int shown = manager->GetPopupMessage()->shownCount();

    engine::LogCapture log;
    LocalizedMessages::ShowServerErrorPopup(core::ServerErrorCode::AlreadyInGame);
    LocalizedMessages::ShowServerErrorPopup(static_cast<core::ServerErrorCode>(10));
    LocalizedMessages::ShowWantedPopup(static_cast<core::WantedReason>(4));
    LocalizedMessages::ShowInteractionFailPopup(core::InteractableType::Lootable);
    // Values with a name are logged by it and unknown ones by number. AlreadyInGame and Lootable
    // are real enumerators that simply have no popup text.
    const std::vector<std::string> expected = {"Error: AlreadyInGame", "Error: 10", "Missing message 4",
                                               "Missing message Lootable"};
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), expected);
    EXPECT_EQ(manager->GetPopupMessage()->shownCount(), shown);
}

// Every key the core tables can produce, and every item's texts, are in the shipped English table.
TEST_F(GlobalManagerTest, TheEnglishTableHasEveryKeyTheProgramAsksFor) {
    // The check is about the English table, so the test stops if that language can't be selected.
    ASSERT_TRUE(engine::Locale::SetCurrentLanguage("en"));
    std::vector<std::string> keys = {"Role.Prisoner",
                                     "Role.Guard",
                                     "GameResult.PrisonersWon",
                                     "GameResult.GuardsWon",
                                     "GameResult.DaysPassed",
                                     "GameResult.DaysPassedNoEscapes",
                                     "GameResult.AllEscaped",
                                     "GameResult.AllGuardsLeft",
                                     "GameResult.AllPrisonersLeft",
                                     "Popup.GameLeaveReason.LostConnection",
                                     "Popup.GameLeaveReason.Kicked",
                                     "Popup.GameLeaveReason.AFK",
                                     "Popup.PackageDropMessage",
                                     "Task.Computer.Title",
                                     "Task.Wires.Title",
                                     "Task.Soccer.Title",
                                     "Task.Plants.Title",
                                     "Popup.Wanted.CarryIllegal",
                                     "Popup.Wanted.WitnessedInRestricted",
                                     "Popup.Wanted.IllegalActivity",
                                     "Popup.Wanted.IllegalItemsInStorage",
                                     "Popup.InteractionFail.Vent",
                                     "Popup.InteractionFail.DoorToEscape",
                                     "Popup.InteractionFail.Fence",
                                     "Popup.InteractionFail.GoldenDoor",
                                     "!Font(DO NOT TRANSLATE!)",
                                     "!Material(DO NOT TRANSLATE!)"};
    // Goes through the program's own mapping for values 0 to 8, so a key changed there is looked
    // up without an edit here. The colour is required by the call but not checked.
    for (int n = 0; n <= 8; ++n) {
        std::string key;
        engine::Color color;
        ASSERT_TRUE(core::LocalizedMessages::GetNotification(static_cast<core::NetworkedNotification>(n), key,
                                                             color));
        keys.push_back(key);
    }
    for (const char* e :
         {"GameNotFound", "GameFull", "GameStarted", "NoJoinableGameWasFound", "NotAllowedInRoom",
          "AuthFailed", "NotReadyToStartGame", "LootableAlreadyOpen", "FailedToRequestTrade"}) {
        // These are the key endings, which differ from the enumerator names in places, so they
        // can't be derived from the enum.
        keys.push_back(std::string("Popup.ErrorsFromServer.") + e);
    }
    for (int s = 0; s <= 11; ++s) {
        // The returned optional is dereferenced directly, so each of the twelve values 0 to 11
        // must have a key.
        keys.push_back(*core::LocalizedMessages::GetStatTermKey(static_cast<core::StatType>(s)));
    }
    for (int p = 0; p <= 6; ++p) {
        keys.push_back("Item.Property." +
                       std::string(core::ItemPropertyName(static_cast<core::ItemProperty>(p))));
    }
    // Each map needs one vehicle text and three drop locations numbered from 0, which makes four
    // keys per map and twelve in all.
    for (int map = 1; map <= 3; ++map) {
        keys.push_back("Popup.EscapeVehicle.Map" + std::to_string(map));
        for (int i = 0; i < 3; ++i) {
            keys.push_back("PackageDrop.Locations.Map" + std::to_string(map) + "." + std::to_string(i));
        }
    }
    // No manager is made in this test, so the item table has to be loaded here; without it the
    // lookups below could find no items and add no keys.
    core::ItemsDataProvider::LoadItemsData();
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would never end.
    // Ids without an item are passed over.
    for (int id = 0; id < 256; ++id) {
        if (core::ItemsDataProvider::FindItem(static_cast<std::uint8_t>(id)) != nullptr) {
            keys.push_back("Item.Name." + std::to_string(id));
            keys.push_back("Item.Description." + std::to_string(id));
        }
    }
    for (const auto& key : keys) {
        // A missing key doesn't end the loop, so one run lists all of them.
        EXPECT_TRUE(engine::Locale::HasTerm(key)) << key;
    }
}

} // namespace
