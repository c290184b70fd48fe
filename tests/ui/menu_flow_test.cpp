// The main menu driven through its real interface against the test game server: the window after
// each connection, the menu music, the game browser, creating and joining by code, the feedback form.
#include "core/system_information.h"
#include "core/web_forms_config.h"
#include "engine/platform/time.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/text_layout.h"
#include "tests/support/form_receiver.h"
#include "tests/support/menu_script.h"
#include "tests/ui/menu_fixture.h"
#include "ui/feedback_window.h"
#include "ui/game_browser.h"

#include <gtest/gtest.h>

namespace {

using test_support::FormReceiver;
using test_support::MenuScript;
using test_support::TestGameServer;
using ui::MainMenuWindow;

// Reports a missing path with a non-fatal EXPECT and still returns the null, since a fatal gtest
// ASSERT cannot be used in a function that returns a value. A caller that goes on to use the
// result has to check it itself, as Click does.
engine::GameObject* Find(engine::GameObject* root, const std::string& path) {
    engine::GameObject* found = root->FindChild(path);
    EXPECT_NE(found, nullptr) << path;
    return found;
}

// Drives the menu by object paths below MenuCanvas. The helpers read `menu` and the navigation
// instance, so they work only after StartConnected or OpenMenu has loaded the scene.
class MenuFlowTest : public ui_tests::MenuFixture {
protected:
    engine::GameObject* Root() { return menu->gameObject(); }
    engine::GameObject* Canvas() { return Find(Root(), "MenuCanvas"); }
    // The navigation keeps the open window as a plain int, which is why the tests cast each
    // MainMenuWindow value before comparing.
    int OpenWindow() { return ui::MainMenuNavigation::Instance()->openWindow(); }
    // The path is relative to MenuCanvas. The pointer steps the world while it clicks, so callers
    // can check the resulting window on the next line. A failed ASSERT here leaves only this
    // helper; the calling test carries on.
    void Click(const std::string& path) {
        engine::GameObject* target = Find(Canvas(), path);
        ASSERT_NE(target, nullptr);
        // An object can be found while its window is closed, so this check turns a press on a
        // hidden button into a failure that names the path.
        ASSERT_TRUE(target->activeInHierarchy()) << path;
        Pointer().Click(target);
    }
};

// Each connection moves the stored first-run state one step on: NewPlayer after the first,
// DE2Virar after the second, Main after the third. The server drops the client between them and
// the client comes back by itself.
TEST_F(MenuFlowTest, ThreeConnectionsOnAFreshStoreOpenFirstRunThenOneTimeThenMainWithTheMusicOn) {
    TestGameServer server;
    StartConnected(server);
    ASSERT_TRUE(StepUntil([&] { return OpenWindow() == static_cast<int>(MainMenuWindow::NewPlayer); }));
    EXPECT_FALSE(ui::ConnectionToServerPanel::Instance()->IsShown());
    EXPECT_TRUE(music->IsOn());
    EXPECT_TRUE(music->audioSource->isPlaying());
    // The device (the headless record) plays the menu's loop.
    const auto& played = world.audioLog().played();
    // Both the clip name and the loop flag have to match, so a single playing of the same clip
    // would not do. The voice found here is then asked whether it is still sounding.
    const auto loop = std::find_if(played.begin(), played.end(), [](const auto& p) {
        return p.request.clip == "MainMenuMusic" && p.request.loop;
    });
    ASSERT_NE(loop, played.end());
    EXPECT_TRUE(world.audioLog().IsPlaying(loop->voice));
    // The first-run window holds the shared name field at its own place.
    world.StepFrames(2);
    // The field's parent is measured, because that is the object the menu moves between the two
    // places; the end of this test checks the same parent's anchored position.
    const engine::Rect name = engine::RectOf(menu->playerNameInputField->gameObject()->parent())->worldRect();
    const engine::Rect target =
        engine::RectOf(menu->gameObject()->FindChild("MenuCanvas/NewPlayer/Column/NameTarget"))->worldRect();
    // Vertical centres are compared rather than top edges, so the field and its target may differ
    // in height. One unit of difference is allowed.
    EXPECT_NEAR(name.y + name.height / 2, target.y + target.height / 2, 1.0f);
    // ...above the window's panel, so that a press there reaches the field.
    Pointer().Click(menu->playerNameInputField->gameObject());
    EXPECT_TRUE(menu->playerNameInputField->isFocused());
    for (MainMenuWindow expected : {MainMenuWindow::DE2Virar, MainMenuWindow::Main}) {
        // Taken before the drop. The server's count does not go down when a client leaves, so a
        // larger number later proves a new connection, which Connected() alone could not while the
        // old one still seemed alive.
        const int connections = server.ConnectionCount();
        ASSERT_TRUE(server.Disconnect());
        // Waiting for the panel makes sure that the client has noticed the drop before the windows
        // are checked.
        ASSERT_TRUE(StepUntil([&] { return ui::ConnectionToServerPanel::Instance()->IsShown(); }));
        // While disconnected the menu stands on Main, whatever the last connection had opened:
        // NewPlayer in the first pass, DE2Virar in the second.
        EXPECT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::Main));
        ASSERT_TRUE(StepUntil([&] { return server.ConnectionCount() > connections && Connected(); }));
        ASSERT_TRUE(StepUntil([&] { return OpenWindow() == static_cast<int>(expected); }));
    }
    // Away from the first-run window the name field is back in its own place.
    EXPECT_EQ(engine::RectOf(menu->playerNameInputField->gameObject()->parent())->anchoredPosition(),
              (engine::Vector2{0.0f, -30.0f}));
    // The music belongs to the global object, which outlives the scene, so it has to be switched
    // off as the menu goes.
    engine::SceneManager::UnloadSceneAsync("MainMenu");
    world.StepFrames(3);
    EXPECT_FALSE(music->IsOn());
}

// With a limit of 20, say, the stored name would be 19 letters, a character of two units and an x,
// 22 units in all. A plain cut at 20 would keep half of the character. The expected result is the
// 19 letters: the character goes whole, and the x does not move up into the free place.
TEST_F(MenuFlowTest, AStoredNameLongerThanTheLimitIsCutWithoutSplittingACharacter) {
    TestGameServer server;
    server.Start();
    MakeClient(server);
    const int limit = core::GlobalManager::gameConstants.PlayerNameMaxLength;
    // Keeps limit - 1 positive before the casts to size_t below; a negative number would become a
    // huge length.
    ASSERT_GT(limit, 2);
    // One unit short of the limit, then a character of two UTF-16 units: it cannot fit whole.
    core::LocalSaveStorage::SavePlayerName(std::string(static_cast<std::size_t>(limit - 1), 'n') +
                                           "\xF0\x9F\x98\x80" + "x");
    // The menu is opened after the name is stored, because it fills the field from the store as it
    // opens.
    OpenMenu();
    EXPECT_EQ(menu->playerNameInputField->text(), std::string(static_cast<std::size_t>(limit - 1), 'n'));
    EXPECT_EQ(menu->gameVersionText->text, "1.0.0.0");
}

class BrowserTest : public MenuFlowTest {
protected:
    // Leaves the test on the game browser with a connected client, going through the buttons a
    // player would press. The two storage calls have to come before the connection, since the
    // window shown after connecting depends on them.
    void OpenBrowserOnMain(TestGameServer& server) {
        core::LocalSaveStorage::SaveLastLoginDetails(); // not a first run
        // Uses up the one-time window as well; otherwise this connection would open DE2Virar
        // instead of Main.
        core::LocalSaveStorage::ConsumeOneTimeFlag();
        StartConnected(server);
        ASSERT_TRUE(StepUntil([&] {
            return OpenWindow() == static_cast<int>(MainMenuWindow::Main) &&
                   !ui::ConnectionToServerPanel::Instance()->IsShown();
        }));
        // The create test later expects this name inside the default game name.
        menu->playerNameInputField->SetText("Tess Wren");
        Click("Main/MainButtons/PlayButton");
        ASSERT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::Play));
        Click("Play/Column/FindAGame");
        ASSERT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::FindAGame));
        // Fetched after the window is open, and checked here because the tests use the pointer
        // without a check.
        browser = ui::GameBrowserManager::Instance();
        ASSERT_NE(browser, nullptr);
    }
    // Null until OpenBrowserOnMain has run to its end.
    ui::GameBrowserManager* browser = nullptr;
};

TEST_F(BrowserTest, ListsLobbyGamesFirstNewestOnTopAndMarksOnlyAFullLobbyGameRed) {
    TestGameServer server;
    OpenBrowserOnMain(server);
    // Thirteen rows are the six games with named ids and the seven from 107 to 113. The list
    // arrives from the server, so it has to be waited for.
    ASSERT_TRUE(StepUntil([&] { return browser->Rows().size() == 13; }));
    std::vector<std::int32_t> ids;
    for (auto* row : browser->Rows()) {
        ids.push_back(row->gameId());
    }
    // Comparing the whole list catches a wrong order, a missing game and a duplicate in one check.
    // The running games follow the lobby games even where they are full.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{MenuScript::kFullLobby, MenuScript::kLobbyC,
                                              MenuScript::kLobbyB, MenuScript::kLobbyA, MenuScript::kRunningD,
                                              MenuScript::kFullRunning, 107, 108, 109, 110, 111, 112, 113}));
    for (auto* row : browser->Rows()) {
        SCOPED_TRACE(row->gameId());
        const bool red = row->playerCountText->color == engine::Color::red();
        // Comparing two booleans tests both directions: the full lobby game has to be red, and
        // every other row, the full running game included, must not be.
        EXPECT_EQ(red, row->gameId() == MenuScript::kFullLobby);
        // Every name stays on one line.
        EXPECT_EQ(row->gameNameText->text.find('\n'), std::string::npos);
    }
    const auto rowOf = [&](std::int32_t id) {
        for (auto* row : browser->Rows()) {
            if (row->gameId() == id) {
                return row;
            }
        }
        // The cast gives both returns of the lambda the same type; a bare nullptr would make the
        // deduction fail.
        return static_cast<ui::GameBrowserButton*>(nullptr);
    };
    // Game 110 shows a bare number where game 108 shows the name of a language.
    EXPECT_EQ(rowOf(110)->languageText->text, "<nobr>30");
    EXPECT_EQ(rowOf(108)->languageText->text, "<nobr>Korean");
    // The tag words stay but the angle brackets are gone, so the name holds nothing that the text
    // component could read as markup.
    EXPECT_EQ(rowOf(111)->gameNameText->text, "color=redTagged/color bname/b");
    EXPECT_EQ(rowOf(113)->gameNameText->text, "Linebreak");
    EXPECT_EQ(rowOf(MenuScript::kLobbyB)->mapImage->sprite, "Maps/Map2");
    // Compared with the row's own colour field, so the test holds when that colour is changed.
    EXPECT_EQ(rowOf(107)->gameSettingsText->color, rowOf(107)->customSettingsColor);
    EXPECT_EQ(rowOf(MenuScript::kRunningD)->gameStatusText->text,
              "<color=#FF5445>" + core::TranslationManager::GetTranslation("GameState.InGame") + "</color>");

    // A press on a full lobby game asks the server, which refuses; a lobby game joins.
    const int popups = PopupCount();
    // The popup count was noted before the press. Waiting for it to grow ties the text checked
    // next to this press and not to an earlier popup.
    Pointer().Click(rowOf(MenuScript::kFullLobby)->gameObject());
    ASSERT_TRUE(StepUntil([&] { return PopupCount() > popups; }));
    EXPECT_EQ(Popup()->shownText(),
              core::TranslationManager::GetTranslation("Popup.ErrorsFromServer.GameFull"));
    Pointer().Click(rowOf(MenuScript::kLobbyA)->gameObject());
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::IsInGame(); }));
}

TEST_F(BrowserTest, TheRefreshAsksAtMostOncePerTwoSecondsOfRealTime) {
    TestGameServer server;
    OpenBrowserOnMain(server);
    // Waits with frames of zero length, so the game clock stands still while the answer travels
    // and the two-second span is not used up by the wait.
    ASSERT_TRUE(StepUntil([&] { return server.CountReceived(1) == 1 && !browser->Rows().empty(); }, 0.0));
    // The opening press counts as the first, at time 0; then presses at 0.5, 1.9 and 2.1 s.
    const double start = engine::Time::realtimeSinceStartupAsDouble();
    for (double at : {0.5, 1.9, 2.1}) {
        // Steps by what is left to the target time, so rounding does not add up: the presses at
        // 0.5, 1.9 and 2.1 are reached with steps of about 0.5, 1.4 and 0.2 seconds.
        world.Step(start + at - engine::Time::realtimeSinceStartupAsDouble());
        browser->RequestGameBrowserData();
    }
    world.Step(0.0);
    // Sent as a marker. Once the server has this message, tag 14, any refresh sent before it has
    // been counted too, so a suppressed request can be told from one that is merely late.
    server_client::ClientRequestsSender::LocalIsAFK();
    ASSERT_TRUE(server.WaitFor([&] { return server.CountReceived(14) == 1; }, std::chrono::minutes(1)));
    // The opening request and the press at 2.1 s; those at 0.5 and 1.9 s fall inside the two
    // seconds and send nothing.
    EXPECT_EQ(server.CountReceived(1), 2);
}

TEST_F(BrowserTest, TwoThousandRowsAllShow) {
    TestGameServer::Options options;
    options.menus.browserRows = 2000;
    TestGameServer server(options);
    OpenBrowserOnMain(server);
    ASSERT_TRUE(StepUntil([&] { return browser->Rows().size() == 2000; }));
    world.Step();
    // Every row has its own place, one under the other, and the list is tall enough for all.
    const auto rows = browser->Rows();
    // Row 0 sits at 0, row 1 at -RowPitch, row 2 at -2 * RowPitch. The fatal assert stops at the
    // first wrong row instead of reporting up to two thousand.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_FLOAT_EQ(engine::RectOf(rows[i]->gameObject())->anchoredPosition().y,
                        -static_cast<float>(i) * ui::GameBrowserManager::RowPitch);
    }
    EXPECT_GE(browser->serverListParent->rect().height, 2000 * ui::GameBrowserManager::RowPitch);
    // Only the rows inside the view are drawn; scrolled to the end, the last rows are.
    const auto activeRows = [&] {
        // Every row object exists all the time; rows outside the view are switched off, so the
        // active ones are those the list keeps in view.
        return std::count_if(rows.begin(), rows.end(), [](auto* r) { return r->gameObject()->activeSelf(); });
    };
    EXPECT_LT(activeRows(), 20);
    EXPECT_TRUE(rows.front()->gameObject()->activeSelf());
    // Zero is the bottom of the list. The frames after it let the scroll position take effect and
    // the rows be switched.
    browser->scrollRect->SetVerticalNormalizedPosition(0.0f);
    world.StepFrames(2);
    EXPECT_TRUE(rows.back()->gameObject()->activeSelf());
    EXPECT_FALSE(rows.front()->gameObject()->activeSelf());
    EXPECT_LT(activeRows(), 20);
    bool drawnLast = false;
    // An active row could still fail to reach the screen, so the last frame's draw commands are
    // searched for the text of the last row.
    for (const auto& command : world.lastFrame().uiDrawList) {
        drawnLast = drawnLast || command.text == rows.back()->gameNameText->text;
    }
    EXPECT_TRUE(drawnLast);
}

TEST_F(BrowserTest, CreateSendsTheChosenMapAndACodeGoesUpperCaseAndAnUnknownOneIsNotFound) {
    TestGameServer server;
    OpenBrowserOnMain(server);
    Click("FindAGame/Buttons/Back");
    Click("Play/Column/CreateGame");
    ASSERT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::CreateGame));
    Click("CreateGame/Column/Maps/Map3");
    Click("CreateGame/Column/Private");
    Click("CreateGame/Column/Buttons/Create");
    // Tag 2 is the create request and tag 4, further down, the join by code.
    ASSERT_TRUE(server.WaitFor([&] { return server.CountReceived(2) == 1; }, std::chrono::minutes(1)));
    // Called on the spot to copy out the first create payload. If there is none it gives an empty
    // one, which the size check below stops before any byte is read.
    const auto created = [&] {
        for (const auto& m : server.ReceivedMessages()) {
            if (m.tag == 2) {
                return m.payload;
            }
        }
        return std::vector<std::uint8_t>{};
    }();
    ASSERT_GE(created.size(), 4u);
    // Maps are numbered from one in the message, and the map is its last byte.
    EXPECT_EQ(created.back(), 3) << "the third map";
    // The private flag is the fourth byte from the end; counting from the back keeps the check
    // independent of the length of the game name.
    EXPECT_EQ(created[created.size() - 4], 1) << "private";
    const std::string gameName =
        "Tess Wren" + core::TranslationManager::GetTranslation("CreateGame.DefaultNameSuffix");
    // Looks for the name's bytes anywhere in the payload, so the test does not depend on where the
    // string starts.
    EXPECT_NE(std::search(created.begin(), created.end(), gameName.begin(), gameName.end()), created.end());
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::IsInGame(); }));

    // Out of that game again (the session keeps the player's name).
    core::GameSessionState::ResetToDefaults();
    core::GameSessionState::localPlayerName = "Tess Wren";
    ui::MainMenuNavigation::Instance()->OpenWindow(MainMenuWindow::JoinWithCode);
    // Both codes are typed in lower case. The first leads into a game, the second brings the
    // not-found popup.
    for (const char* code : {"script", "nope"}) {
        menu->inviteCodeInputField->SetText(code);
        const int popups = PopupCount();
        Click("JoinWithCode/Column/Join");
        if (std::string(code) == "script") {
            ASSERT_TRUE(StepUntil([] { return core::GameSessionState::IsInGame(); }));
            // Checked in the first pass alone, because the second code adds a request of its own.
            EXPECT_EQ(server.CountReceived(4), 1);
            // Leaves the game again, so the second code is entered from outside a game like the
            // first.
            core::GameSessionState::ResetToDefaults();
            core::GameSessionState::localPlayerName = "Tess Wren";
        } else {
            ASSERT_TRUE(StepUntil([&] { return PopupCount() > popups; }));
            EXPECT_EQ(Popup()->shownText(),
                      core::TranslationManager::GetTranslation("Popup.ErrorsFromServer.GameNotFound"));
        }
    }
}

// A machine with fixed values, so the posted body is known to the byte.
class FixedSystem : public core::ISystemInformationSource {
public:
    // Fills in two fields and leaves the rest at their defaults. The test calls Read again to
    // build the expected text, so both sides come from the same values.
    core::SystemInformation Read() override {
        core::SystemInformation info;
        info.deviceModel = "Test Box";
        info.platform = "Linux";
        return info;
    }
};

// Points the feedback form at a local receiver and a made-up machine. Both settings are global to
// the process, so they have to be taken back after each test.
class FeedbackTest : public MenuFlowTest {
protected:
    void SetUp() override {
        MenuFlowTest::SetUp();
        // The receiver starts first, because its port is known only then and goes into the address
        // below.
        receiver.Start();
        core::WebFormsConfig config;
        config.feedbackPostUrl = "http://127.0.0.1:" + std::to_string(receiver.Port()) + "/feedback";
        config.feedbackField = "entry.42";
        core::WebFormsConfig::SetOverride(config);
        core::SystemInformationSource::Set(std::make_shared<FixedSystem>());
    }
    void TearDown() override {
        // The menu is shut down before the overrides go, so the form runs under them for as long
        // as it exists.
        MenuFlowTest::TearDown();
        core::WebFormsConfig::SetOverride(std::nullopt);
        core::SystemInformationSource::Set(nullptr);
    }
    // Opens the window through the navigation, not a button, and steps a frame so that the window
    // is up before its component is used.
    ui::FeedbackWindowUI* OpenFeedback() {
        ui::MainMenuNavigation::Instance()->OpenWindow(MainMenuWindow::Feedback);
        world.Step();
        return Find(Canvas(), "Feedback")->GetComponent<ui::FeedbackWindowUI>();
    }
    FormReceiver receiver;
};

TEST_F(FeedbackTest, TheFormCarriesCategoryTextAndDeviceBlockAndOnlyA2xxEmptiesTheField) {
    TestGameServer server;
    StartConnected(server);
    ui::FeedbackWindowUI* feedback = OpenFeedback();
    // The post's time-out only bounds a failure: a busy machine must not turn this answer into one.
    feedback->timeoutSeconds = 60.0;
    // Empty: nothing is posted, no popup.
    const int popups = PopupCount();
    // That nothing was posted shows further down, where the receiver holds exactly one post after
    // the second press.
    Click("Feedback/Column/Buttons/Send");
    EXPECT_EQ(PopupCount(), popups);

    feedback->inputField->SetText("The door sticks");
    // Options count from zero; number 1 is the one that appears as Suggestion in the posted text.
    feedback->dropDown->SetValue(1);
    Click("Feedback/Column/Buttons/Send");
    // Checked with no frame in between, so posting has to start within the press itself. The
    // disabled button then keeps a second press from sending the same text twice.
    EXPECT_TRUE(feedback->isPosting());
    EXPECT_FALSE(feedback->sendButton->interactable);
    EXPECT_EQ(feedback->inputField->text(), "The door sticks") << "kept while posting";
    ASSERT_TRUE(StepUntil([&] { return !feedback->isPosting(); }));
    ASSERT_EQ(receiver.Posts().size(), 1u);
    const auto fields = FormReceiver::DecodeForm(receiver.Posts()[0].body);
    // Category, text and device block travel together in one form field, whose name is the one set
    // in the configuration.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].first, "entry.42");
    EXPECT_EQ(fields[0].second, "Category: Suggestion\nContent:\nThe door sticks\n" +
                                    core::DeviceInformationBlock(FixedSystem().Read(), "1.0.0.0"));
    EXPECT_EQ(feedback->inputField->text(), "");
    EXPECT_TRUE(feedback->sendButton->interactable);
    EXPECT_EQ(Popup()->shownText(), core::TranslationManager::GetTranslation("Popup.Feedback.Submitted"));
    EXPECT_EQ(Popup()->shownColor(), engine::Color::green());
}

// Three ways to fail share one outcome: an error status, a receiver that does not answer, and a
// port where nobody listens.
TEST_F(FeedbackTest, AFailedPostShowsTheFailureAndKeepsTheText) {
    TestGameServer server;
    StartConnected(server);
    ui::FeedbackWindowUI* feedback = OpenFeedback();
    // The silent receiver is given up only at the time-out, so a short one keeps that case quick.
    feedback->timeoutSeconds = 0.5;
    // Starts a receiver just to learn a port, then lets it go when the lambda returns. The address
    // is well formed but has no listener.
    const std::string closedPort = [] {
        FormReceiver gone;
        gone.Start();
        return "http://127.0.0.1:" + std::to_string(gone.Port()) + "/feedback";
    }();
    struct Case {
        const char* name;
        int status;
        bool closed;
    };
    for (const Case& c :
         {Case{"status 500", 500, false}, Case{"no answer", 0, false}, Case{"closed port", 200, true}}) {
        SCOPED_TRACE(c.name);
        receiver.SetStatus(c.status);
        // The closed port comes last in the list, since this override stays in place until
        // TearDown and the other two cases need the receiver's address.
        if (c.closed) {
            core::WebFormsConfig config = core::WebFormsConfig::Load();
            config.feedbackPostUrl = closedPort;
            core::WebFormsConfig::SetOverride(config);
        }
        feedback->inputField->SetText("Keep me");
        Click("Feedback/Column/Buttons/Send");
        ASSERT_TRUE(StepUntil([&] { return !feedback->isPosting(); }));
        // The text is what the player would send again, so it has to survive, and the button has
        // to work again for another try.
        EXPECT_EQ(feedback->inputField->text(), "Keep me");
        EXPECT_EQ(Popup()->shownText(), core::TranslationManager::GetTranslation("Popup.Feedback.Failed"));
        EXPECT_EQ(Popup()->shownColor(), engine::Color::red());
        EXPECT_TRUE(feedback->sendButton->interactable);
    }
}

} // namespace
