// The lobby and in-match panels as templates: the settings editor and its requests, the read-only
// panel, the invite code, the preferred role, the player lists and the report window.
#include "core/game_session_state.h"
#include "core/platform_services.h"
#include "core/web_forms_config.h"
#include "engine/assets/preferences.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "tests/support/byte_builder.h"
#include "tests/support/form_receiver.h"
#include "tests/ui/menu_fixture.h"
#include "ui/lobby_panels.h"

#include <gtest/gtest.h>

namespace {

using core::GameSessionState;
using core::GameSettingType;
using test_support::ByteBuilder;
using test_support::FormReceiver;
using test_support::TestGameServer;

// Builds the settings part of a tag 13 payload: three floats, four packed integers, then four
// bools. The editor test compares whole payloads with it, so the order here has to match the
// sender's order field for field.
ByteBuilder SettingsBytes(const core::GameSettings& s) {
    return ByteBuilder()
        .F32(s.SpeedMultiplier)
        .F32(s.RunningSpeedMultiplier)
        .F32(s.LootDropMultiplier)
        .Packed(s.AmountOfDaysPerGame)
        .Packed(s.DayDurationInSeconds)
        .Packed(s.NightDurationInSeconds)
        .Packed(s.TimeInSolitary)
        .Bool(s.TeleportPrisonersToCellsAtNight)
        .Bool(s.ShowNamesOnStorages)
        .Bool(s.ProximityChat)
        .Bool(s.FogOfSight);
}

// Returns the vector just as the test filled it, with no sorting, so a test fixes the row order by
// the order of its entries. A list sees a change to players when it next asks for them.
class FakeRegistry : public ui::IRemotePlayersView {
public:
    std::vector<ui::RemotePlayerEntry> players;
    std::vector<ui::RemotePlayerEntry> OrderedPlayers() const override { return players; }
};

class LobbyPanelsTest : public ui_tests::MenuFixture {
protected:
    // The local player is id 1 with the name Tess. The tests give the other players different ids,
    // so a row or a payload can be tied to one player.
    void SetUp() override {
        MenuFixture::SetUp();
        StartConnected(server);
        canvas = engine::GameObject::Create("InGameCanvas");
        canvas->AddComponent<engine::Canvas>();
        GameSessionState::localPlayerId = 1;
        GameSessionState::localPlayerName = "Tess";
    }
    // The messages of one tag the server received, in order.
    std::vector<std::vector<std::uint8_t>> Received(std::uint8_t tag) {
        // The AFK request serves as a marker. It goes out after everything the test has sent so
        // far, so once the server has counted it, the earlier messages have arrived too and the
        // list below is complete. A test that sent an AFK request itself would upset this count.
        server_client::ClientRequestsSender::LocalIsAFK();
        const int markers = ++markers_;
        // EXPECT is needed here because gtest's fatal ASSERT macros work only in functions that
        // return void. After a timeout the method still returns what has arrived.
        EXPECT_TRUE(
            server.WaitFor([&] { return server.CountReceived(14) >= markers; }, std::chrono::minutes(1)));
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& m : server.ReceivedMessages()) {
            if (m.tag == tag) {
                out.push_back(m.payload);
            }
        }
        return out;
    }
    // Lives in the fixture and not in SetUp, so it outlasts the test body and TearDown; gtest
    // destroys the fixture after both.
    TestGameServer server;
    engine::GameObject* canvas = nullptr;
    // Markers sent so far in this test. It grows over all calls of Received because the server's
    // count of tag 14 is compared as a running total: the second call waits for two.
    int markers_ = 0;
};

TEST_F(LobbyPanelsTest, SlidersRoundToOneDecimalOrWholeNumbersAndTheFourButtonsSendTheirRequests) {
    ui::GameSettingsWindow* editor = ui::BuildGameSettingsWindow(canvas);
    std::vector<bool> startShown;
    editor->setStartButtonShown = [&](bool shown) { startShown.push_back(shown); };
    GameSessionState::lobbyStatus = core::LobbyStatus::CreatorCanStart;
    editor->OpenWindow();
    // Opening the editor hides the start button once. The vector is compared before any other
    // action, so it holds just the call made by OpenWindow.
    EXPECT_EQ(startShown, std::vector<bool>{false});
    EXPECT_FALSE(editor->loadButton->interactable) << "nothing saved yet";
    // Looks the slider up again on each call, through the control registered for the setting type.
    const auto slider = [&](GameSettingType type) {
        return editor->controls().at(type)->GetComponentInChildren<engine::Slider>();
    };
    struct Case {
        GameSettingType type;
        float moved;
        float stored;
    };
    // The two speed cases pin down the rounding. 1.25 goes down to 1.2, which rules out rounding
    // halves up, and 1.35 goes up to 1.4, which rules out cutting off digits. The day length is
    // kept in whole seconds, so 120.4 becomes 120.
    for (const Case& c :
         {Case{GameSettingType::Speed, 1.25f, 1.2f}, Case{GameSettingType::Speed, 1.35f, 1.4f},
          Case{GameSettingType::DayDuration, 120.4f, 120.0f}}) {
        slider(c.type)->SetValue(c.moved);
        EXPECT_FLOAT_EQ(*editor->editedSettings().GetNumericSetting(c.type), c.stored);
    }
    EXPECT_EQ(editor->editedSettings().DayDurationInSeconds, 120u);
    // A copy taken before the requests below, because resetting and loading may change what the
    // editor holds. It is compared with the first message at the end.
    const core::GameSettings edited = editor->editedSettings();

    // The window is opened anew between the actions, so each request starts from an open editor.
    // Each of the four actions is expected to send exactly one message.
    editor->ApplySettings();
    editor->OpenWindow();
    editor->ResetToOfficialSettings();
    editor->OpenWindow();
    editor->OnSaveButton();
    // Saving writes the preference key as well as sending. That key is what turns the load button
    // on at the next opening; it was off at the first opening, when nothing was stored.
    EXPECT_TRUE(engine::Preferences::HasKey(core::LocalSaveStorage::CustomGameSettingsKey));
    editor->OpenWindow();
    EXPECT_TRUE(editor->loadButton->interactable);
    editor->OnLoadButton();
    // Received waits for its marker, so the exact count of four also shows that no action sent a
    // second message.
    const auto sent = Received(13);
    ASSERT_EQ(sent.size(), 4u);
    // A custom payload is a false flag followed by all the settings. The official one checked
    // below is the single byte 1, with no settings after it.
    const std::vector<std::uint8_t> custom = ByteBuilder().Bool(false).Raw(SettingsBytes(edited));
    // Apply, Reset, Save, Load (the load sends what Save stored, which was the confirmed settings).
    EXPECT_EQ(sent[0], custom);
    EXPECT_EQ(sent[1], std::vector<std::uint8_t>{1});
    // Only the flag of the saved message is checked by value: 0 means custom. The load must then
    // repeat that message byte for byte.
    EXPECT_EQ(sent[2][0], 0);
    EXPECT_EQ(sent[3], sent[2]);
}

// The status changes while the window is open. An editor that remembered the status from its
// opening would hand over CreatorCanStart and give a player who is no longer the host the
// creator's controls.
TEST_F(LobbyPanelsTest, ClosingTheEditorHandsTheCreatorControlsTheStatusAsItIsNow) {
    ui::GameSettingsWindow* editor = ui::BuildGameSettingsWindow(canvas);
    std::vector<core::LobbyStatus> handled;
    editor->handleGameCreatorUI = [&](core::LobbyStatus status) { handled.push_back(status); };
    GameSessionState::lobbyStatus = core::LobbyStatus::CreatorCanStart;
    editor->OpenWindow();
    // The host role moved to another player while the window was open.
    GameSessionState::lobbyStatus = core::LobbyStatus::NotCreator;
    editor->CloseWindow();
    // The single entry also shows that opening the window does not call the handler.
    EXPECT_EQ(handled, std::vector<core::LobbyStatus>{core::LobbyStatus::NotCreator});
}

TEST_F(LobbyPanelsTest, TheReadOnlyPanelShowsTheConfirmedSettings) {
    ui::GameSettingsDisplayPanel* panel = ui::BuildGameSettingsDisplayPanel(canvas);
    GameSessionState::hasOfficialSettings = false;
    GameSessionState::gameSettings.DayDurationInSeconds = 120;
    GameSessionState::gameSettings.FogOfSight = false;
    panel->UpdateUI();
    EXPECT_EQ(panel->hasOfficialSettingsText->color, panel->customSettingsColor);
    const auto rows = panel->RowTexts();
    // One row for each setting, in the same order as the bytes of SettingsBytes: index 4 is the
    // day length and index 10 the fog of sight.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[4].second, "120s");
    EXPECT_EQ(rows[10].second, core::TranslationManager::GetTranslation("Lobby.GameSettings.No"));
    GameSessionState::hasOfficialSettings = true;
    panel->UpdateUI();
    EXPECT_EQ(panel->hasOfficialSettingsText->color, engine::Color::white());
    // A second update has to refresh the rows in place or replace them. If it appended, there
    // would be 22.
    EXPECT_EQ(panel->RowTexts().size(), 11u);
}

TEST_F(LobbyPanelsTest, TheInviteCodeShowsByItsStoredChoiceElseByStreamerModeAndIsEscaped) {
    // An empty stored value means that the preference key does not exist, which is a different
    // case from a stored 0.
    struct Case {
        std::optional<int> stored;
        bool streamer;
        bool shown;
    };
    // Without a stored choice the code shows unless streamer mode is on. With one, the stored
    // value decides and streamer mode has no say: 0 hides the code even with the mode off, and 1
    // shows it even with the mode on.
    for (const Case& c :
         {Case{std::nullopt, false, true}, Case{std::nullopt, true, false}, Case{0, false, false},
          Case{0, true, false}, Case{1, false, true}, Case{1, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.stored.value_or(-1) << " " << c.streamer);
        // The key has to be set or deleted in each round, because the toggle further down writes
        // it and the next case would otherwise start from that value.
        if (c.stored) {
            engine::Preferences::SetInt(core::LocalSaveStorage::ShowInviteCodeKey, *c.stored);
        } else {
            engine::Preferences::DeleteKey(core::LocalSaveStorage::ShowInviteCodeKey);
        }
        core::SettingsManager::Instance()->GetSettings().StreamerMode = c.streamer;
        ui::InviteCodeUI* invite = ui::BuildInviteCodeUI(canvas);
        invite->Init("<b>AB12</b>");
        EXPECT_EQ(invite->inviteCodeGO->activeSelf(), c.shown);
        // The copy button is the opposite of the code: it is offered while the code itself is
        // hidden.
        EXPECT_EQ(invite->copyToClipboardButton->activeSelf(), !c.shown);
        invite->ToggleInviteCodeVisibility();
        // The toggle stores the new state as well as showing it. A code that was shown leaves 0
        // behind, a hidden one leaves 1, and the next panel would start from that choice.
        EXPECT_EQ(engine::Preferences::GetInt(core::LocalSaveStorage::ShowInviteCodeKey), c.shown ? 0 : 1);
        EXPECT_EQ(invite->inviteCodeGO->activeSelf(), !c.shown);
        // The code from the server stays text: no bold tag forms.
        EXPECT_EQ(engine::RichText::Parse(invite->inviteCodeText->text, engine::Color::white(), 14).size(),
                  1u);
        // A live tag would vanish when stripped and leave only AB12. The search begins at the
        // letter b, so the test does not depend on how the opening bracket is written in the text.
        EXPECT_NE(engine::RichText::Strip(invite->inviteCodeText->text).find("b>AB12"), std::string::npos);
        // Removed at once, so that the next case builds its panel on a canvas without this one.
        engine::Object::DestroyImmediate(invite->gameObject());
    }
}

TEST_F(LobbyPanelsTest, APreferredRoleOutsideTheRolesReadsAsAnyAndAChoiceIsStoredAndSent) {
    // 7 matches none of the roles. The panel has to fall back to the first toggle, which stands
    // for any role, instead of using the stored number as an index.
    core::LocalSaveStorage::SavePreferredRole(7);
    ui::PreferRoleUI* prefer = ui::BuildPreferRoleUI(canvas);
    // The toggles are read only after a step, which gives the new panel its first frame.
    world.Step();
    EXPECT_TRUE(prefer->selectionToggles[0]->isOn());
    prefer->selectionToggles[2]->SetIsOn(true);
    EXPECT_EQ(core::LocalSaveStorage::LoadPreferredRole(), 2);
    // Exactly one message with the single byte 2. Showing the stored preference at the start must
    // therefore not send anything; only the change made above does.
    EXPECT_EQ(Received(17), (std::vector<std::vector<std::uint8_t>>{{2}}));

    GameSessionState::isRanked = true;
    ui::PreferRoleUI* ranked = ui::BuildPreferRoleUI(canvas);
    world.Step();
    // In a ranked game the panel switches itself off, so no role can be chosen there.
    EXPECT_FALSE(ranked->gameObject()->activeSelf());
}

TEST_F(LobbyPanelsTest, HostAndKickMarksFollowTheHostAndAKickIsSent) {
    FakeRegistry registry;
    // The fields are id, name, store id and host flag. One name carries markup and the other a
    // double space, to show that the list cleans both before display.
    registry.players = {{2, "<b>Guard</b>", {}, false}, {3, "Pris  oner", {}, true}};
    ui::PlayerListUI* list = ui::BuildPlayerListUI(canvas);
    list->registry = &registry;
    GameSessionState::lobbyStatus = core::LobbyStatus::NotCreator;
    list->Rebuild();
    auto rows = list->Rows();
    // The local player's row comes first and is added by the list itself; the registry supplies
    // only the other two.
    ASSERT_EQ(rows.size(), 3u);
    const std::string host =
        "<color=#4EFBFF> (" + core::TranslationManager::GetTranslation("Lobby.Host") + ")</color>";
    EXPECT_EQ(rows[0]->playerNameText->text, "Tess");
    // If the name's tags had been live, stripping would have left just Guard. The letters of the
    // tags remain because the brackets were taken out of the name.
    EXPECT_EQ(engine::RichText::Strip(rows[1]->playerNameText->text), "bGuard/b");
    EXPECT_EQ(rows[2]->playerNameText->text, "Pris oner" + host);
    // A player who is not the creator gets no kick button on any row, the host's included.
    for (auto* row : rows) {
        EXPECT_FALSE(row->kickButton->activeSelf());
    }
    // The host left and named the local player.
    registry.players = {{2, "Guard", {}, false}};
    GameSessionState::lobbyStatus = core::LobbyStatus::CreatorCanStart;
    list->OnHostChange();
    // Taken again after the change: the earlier copy still holds three rows, while the list now
    // has two.
    rows = list->Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The registry holds no entry for the local player, so this host mark follows from the lobby
    // status.
    EXPECT_EQ(rows[0]->playerNameText->text, "Tess" + host);
    EXPECT_FALSE(rows[0]->kickButton->activeSelf());
    EXPECT_TRUE(rows[1]->kickButton->activeSelf());
    EXPECT_FALSE(rows[1]->addFriendButton->activeSelf()) << "no store friends service";
    // A real click tests that the button is connected. The button hides at once, which keeps a
    // second click from sending the kick again, and the request carries the player's id as a
    // 32-bit integer.
    Pointer().Click(rows[1]->kickButton.Get());
    EXPECT_FALSE(rows[1]->kickButton->activeSelf());
    EXPECT_EQ(Received(16), (std::vector<std::vector<std::uint8_t>>{ByteBuilder().I32(2)}));
}

// The registry's view taken from the session's players (the match's registry keeps the same order).
class SessionRegistry : public ui::IRemotePlayersView {
public:
    std::vector<ui::RemotePlayerEntry> OrderedPlayers() const override {
        std::vector<ui::RemotePlayerEntry> out;
        for (const auto& player : GameSessionState::GetOtherPlayers()) {
            // Filled by position, so the order has to stay that of RemotePlayerEntry: id, name,
            // store id, host flag. The entries are made anew on each call, so a player who joined
            // or left shows at the next rebuild.
            out.push_back({player->playerId, player->name, player->platformId, player->isHost});
        }
        return out;
    }
};

TEST_F(LobbyPanelsTest, TheServerPassesTheHostToTheLocalPlayerAndConfirmsTheAppliedSettings) {
    // Out of the fixture's game, into the scripted lobby.
    GameSessionState::ResetToDefaults();
    // Set after the reset, which would otherwise be free to overwrite it, and before joining.
    GameSessionState::localPlayerName = "Tess";
    server_client::ClientRequestsSender::JoinGameWithCode("SCRIPT");
    // Fatal on failure, because everything below needs the lobby's players and status.
    ASSERT_TRUE(StepUntil([] { return GameSessionState::IsInLobby(); }));
    EXPECT_EQ(GameSessionState::lobbyStatus, core::LobbyStatus::NotCreator);
    SessionRegistry registry;
    ui::PlayerListUI* list = ui::BuildPlayerListUI(canvas);
    list->registry = &registry;
    list->Rebuild();
    EXPECT_FALSE(list->Rows().back()->kickButton->activeSelf());

    server.PlayHostPassing(5);
    // The status is the signal that the script has been played to the point the next checks need:
    // one player has joined and another has gone.
    ASSERT_TRUE(
        StepUntil([] { return GameSessionState::lobbyStatus == core::LobbyStatus::CreatorCanStart; }));
    EXPECT_NE(GameSessionState::FindPlayer(test_support::MenuScript::kThirdPlayerId), nullptr);
    EXPECT_EQ(GameSessionState::FindPlayer(test_support::MenuScript::kPrisonerId), nullptr);
    EXPECT_EQ(Popup()->shownText(),
              core::TranslationManager::GetTranslation("Popup.GameEvent.ControlsPassedToYou"));
    // The test calls this itself, once the new status is in place, because the marks and kick
    // buttons are worked out from that status.
    list->OnHostChange();
    const auto rows = list->Rows();
    // The local player and two others. As the new host, the local player can kick both of them but
    // has the host mark on the own row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0]->playerNameText->text.find(core::TranslationManager::GetTranslation("Lobby.Host")),
              std::string::npos);
    EXPECT_TRUE(rows[1]->kickButton->activeSelf());
    EXPECT_TRUE(rows[2]->kickButton->activeSelf());

    // The new host applies custom settings; the server confirms them to every player.
    ui::GameSettingsWindow* editor = ui::BuildGameSettingsWindow(canvas);
    editor->OpenWindow();
    editor->controls()
        .at(GameSettingType::AmountOfDays)
        ->GetComponentInChildren<engine::Slider>()
        ->SetValue(5.0f);
    // Copied before applying, to compare with what comes back from the server.
    const core::GameSettings edited = editor->editedSettings();
    // Set by hand so that the wait below has a change to see. If the flag were already false, the
    // wait would end at once and the settings would be compared before the server's answer had
    // arrived.
    GameSessionState::hasOfficialSettings = true;
    editor->ApplySettings();
    ASSERT_TRUE(StepUntil([&] { return !GameSessionState::hasOfficialSettings; }));
    EXPECT_EQ(GameSessionState::gameSettings, edited);
}

TEST_F(LobbyPanelsTest, TheRoleTableSkipsAPlayerWhoLeftAndShowsNoRanksInACasualGame) {
    // Player 2 is in the session and player 9 is not, so the table below holds one entry without a
    // player.
    GameSessionState::AddPlayer(core::SessionPlayerInfo(2, "Gus", {}, {}, {}, false));
    ui::PlayerRoleTableUI* table = ui::BuildPlayerRoleTableUI(canvas);
    // Starts before Init, so that it catches the message about the skipped player.
    engine::LogCapture log;
    table->Init({{1, core::PlayerRole::Prisoner, 0, {}},
                 {2, core::PlayerRole::Guard, 0, {}},
                 {9, core::PlayerRole::Guard, 0, {}}});
    EXPECT_TRUE(log.ContainsPart("no player 9"));
    // Two guards were passed in, but only Gus gets a row. The entry for player 9 is logged and
    // left out, and the entries around it are still built.
    ASSERT_EQ(table->guardsTableParent->childCount(), 1u);
    ASSERT_EQ(table->prisonersTableParent->childCount(), 1u);
    auto* local = table->prisonersTableParent->GetChild(0)->GetComponent<ui::PlayerRoleRowUI>();
    EXPECT_EQ(local->playerNameText->text, "Tess");
    // The local player's name has its own colour, which sets it apart in the table.
    EXPECT_EQ(local->playerNameText->color, (engine::Color{1.0f, 0.92156863f, 0.015686275f, 1.0f}));
    EXPECT_FALSE(local->rankImage->gameObject()->activeSelf());
}

TEST_F(LobbyPanelsTest, EveryPanelIsATemplateThatTheMatchScenesCanPlace) {
    // The templates are found by name, so they have to be registered before the first Instantiate.
    ui::RegisterLobbyTemplates();
    const auto place = [&](const char* name) { return engine::Instantiate(engine::Template{name}, canvas); };
    EXPECT_NE(place("GameSettingsWindow")->GetComponent<ui::GameSettingsWindow>(), nullptr);
    EXPECT_NE(place("GameSettingsDisplayPanel")->GetComponent<ui::GameSettingsDisplayPanel>(), nullptr);
    EXPECT_NE(place("InviteCodeUI")->GetComponent<ui::InviteCodeUI>(), nullptr);
    EXPECT_NE(place("PreferRoleUI")->GetComponent<ui::PreferRoleUI>(), nullptr);
    EXPECT_NE(place("PlayerListUI")->GetComponent<ui::PlayerListUI>(), nullptr);
    EXPECT_NE(place("PlayerRoleTableUI")->GetComponent<ui::PlayerRoleTableUI>(), nullptr);
    EXPECT_NE(place("ReportAPlayerWindow")->GetComponent<ui::ReportAPlayerWindow>(), nullptr);
    // Kept in a variable because the parent is checked too: an instance has to hang under the
    // canvas it was placed on.
    auto* table = place("ActiveGamePlayersTableUI")->GetComponent<ui::ActiveGamePlayersTableUI>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->gameObject()->parent(), canvas);
}

// Adds a local form receiver, one reportable guard and the two windows that work together: the
// player table, whose rows open the report window, and the report window, which posts the form.
class ReportTest : public LobbyPanelsTest {
protected:
    void SetUp() override {
        LobbyPanelsTest::SetUp();
        // The list is static and outlives a window and a test. A player left on it would make the
        // next test's report post nothing, so it is cleared here and again in TearDown.
        ui::ReportAPlayerWindow::ReportedList().clear();
        receiver.Start();
        core::WebFormsConfig config;
        // The receiver is started first, since the address needs the port it listens on.
        config.reportPostUrl = "http://127.0.0.1:" + std::to_string(receiver.Port()) + "/report";
        config.reportFields = {"rid", "rname", "pid", "pname", "reason", "details"};
        core::WebFormsConfig::SetOverride(config);
        GameSessionState::matchStarted = true;
        GameSessionState::localRole = core::PlayerRole::Prisoner;
        // The session record has taken the angle brackets out already.
        core::SessionPlayerInfo other(5, "Rude <i>Ray</i>", {}, {}, core::OptionalPlatformId(77), false);
        // The role is set before the record is handed over, and the table is built only after
        // that, so it finds a complete player.
        other.role = core::PlayerRole::Guard;
        GameSessionState::AddPlayer(other);
        report = ui::BuildReportAPlayerWindow(canvas);
        // The table is given the report window so that pressing a row's report button can open it
        // for that player.
        table = ui::BuildActiveGamePlayersTableUI(canvas, report);
        table->Build();
    }
    void TearDown() override {
        LobbyPanelsTest::TearDown();
        // The override is static as well, and would otherwise still point later tests to a
        // receiver that no longer exists.
        core::WebFormsConfig::SetOverride(std::nullopt);
        ui::ReportAPlayerWindow::ReportedList().clear();
    }
    // Takes the same path as a player: open the table, press report on row 5, tick reasons, type
    // and send. It only switches toggles on, so it relies on the report window starting each time
    // without earlier choices. A failed ASSERT leaves this helper, not the calling test.
    void ReportRay(std::initializer_list<int> reasons, const std::string& details) {
        table->OpenWindow();
        table->Row(5)->OnReportPressed();
        ASSERT_TRUE(report->IsWindowOpen());
        EXPECT_FALSE(table->IsWindowOpen());
        for (int reason : reasons) {
            report->reasonToggles[static_cast<std::size_t>(reason)]->SetIsOn(true);
        }
        report->reasonText->SetText(details);
        report->SendReport();
    }
    FormReceiver receiver;
    ui::ReportAPlayerWindow* report = nullptr;
    ui::ActiveGamePlayersTableUI* table = nullptr;
};

TEST_F(ReportTest, TwoReasonsPostTwoFieldsAndASecondReportOfThePlayerPostsNothing) {
    // Row 1 is the local player, who cannot report themselves.
    EXPECT_FALSE(table->Row(1)->reportButton->activeSelf());
    EXPECT_TRUE(table->Row(5)->reportButton->activeSelf());
    ReportRay({0, 4}, "");
    ASSERT_TRUE(receiver.WaitForPosts(1, std::chrono::minutes(1)));
    EXPECT_EQ(Popup()->shownText(), core::TranslationManager::GetTranslation("Report.Sent"));
    EXPECT_FALSE(report->IsWindowOpen());
    // The field names come from the configuration. Each ticked reason becomes its own field of the
    // same name, here toggles 0 and 4, and an empty text is still sent. The pid is the store id
    // 77, not the session id 5, and a fixed text stands in when the local player has no store id.
    EXPECT_EQ(FormReceiver::DecodeForm(receiver.Posts()[0].body),
              (std::vector<std::pair<std::string, std::string>>{{"rid", "missing local steam id"},
                                                                {"rname", "Tess"},
                                                                {"pid", "77"},
                                                                {"pname", "Rude iRay/i"},
                                                                {"reason", "Text Chat Abuse"},
                                                                {"reason", "AFK"},
                                                                {"details", ""}}));
    // Lets the answer to the first post be dealt with before the popups are counted.
    world.StepFrames(3);
    // Thanked again, nothing posted.
    const int popups = PopupCount();
    ReportRay({}, "again");
    EXPECT_EQ(PopupCount(), popups + 1);
    EXPECT_EQ(Popup()->shownText(), core::TranslationManager::GetTranslation("Report.Sent"));
    // Gives an unwanted second post time to go out before the count is checked.
    world.StepFrames(5);
    EXPECT_EQ(receiver.Posts().size(), 1u);
    // Neither reason nor text: the window stays and asks for more.
    ReportRay({}, "");
    // The player is already on the reported list, yet the window still asks for more. The check
    // for an empty report therefore comes before the check for a repeated one, and the earlier
    // reasons and text have not been carried over.
    EXPECT_TRUE(report->IsWindowOpen());
    EXPECT_EQ(Popup()->shownText(), core::TranslationManager::GetTranslation("Report.MoreInfo"));
}

TEST_F(ReportTest, AFailedPostTakesThePlayerOffTheListSoALaterReportPosts) {
    receiver.SetStatus(500);
    engine::LogCapture log;
    ReportRay({2}, "aimbot");
    // A sent report puts the player on the list and a failed answer takes them off again. Without
    // that, the second report would only be thanked and never posted.
    ASSERT_TRUE(StepUntil([&] { return ui::ReportAPlayerWindow::ReportedList().empty(); }));
    EXPECT_TRUE(log.ContainsPart("Report post failed: status 500"));
    receiver.SetStatus(200);
    ReportRay({2}, "aimbot");
    // The refused post reached the receiver too, so the successful one is the second.
    ASSERT_TRUE(receiver.WaitForPosts(2, std::chrono::minutes(1)));
}

TEST_F(ReportTest, APlayerWhoEscapedAndLeftShowsBothMarks) {
    table->OnEscaped(5);
    table->OnLeft(5);
    const std::string text = table->Row(5)->playerNameText->text;
    const std::string escaped = core::TranslationManager::GetTranslation("ChatUI.EscapedTag");
    const std::string left = core::TranslationManager::GetTranslation("PlayerState.LeftGame");
    // The marks are added side by side, escaped before left; leaving does not replace the earlier
    // mark.
    EXPECT_LT(text.find(escaped), text.find(left));
    // The local player's row is coloured by a tag in the text, and the marks of player 5 do not
    // touch it.
    EXPECT_EQ(table->Row(1)->playerNameText->text, "<color=yellow>Tess</color>");
}

// The desktop store platform's stand-in: a player whose store id the server sent gets the add-friend
// button (nobody is a friend yet), and pressing it logs that the overlay is not available.
TEST_F(LobbyPanelsTest, TheStoreStandInShowsAddFriendForAStoreUserAndLogsThatTheOverlayIsMissing) {
    engine::GameObject* store = engine::GameObject::Create("Store");
    store->AddComponent<core::SteamManager>();
    // The store component gets its first frame before the list is built, because the list decides
    // on the add-friend buttons while building its rows.
    world.Step();
    FakeRegistry registry;
    // The id does not fit in 32 bits, so it also checks that the full number reaches the log
    // message below.
    registry.players = {{2, "Store user", core::OptionalPlatformId(76561190000000002ull), false},
                        {3, "No store id", {}, false}};
    ui::PlayerListUI* list = ui::BuildPlayerListUI(canvas);
    list->registry = &registry;
    list->Rebuild();
    auto rows = list->Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]->addFriendButton->activeSelf()) << "the local row";
    EXPECT_TRUE(rows[1]->addFriendButton->activeSelf());
    // Without a store id there is nobody to add, so the button stays hidden even though the store
    // is present.
    EXPECT_FALSE(rows[2]->addFriendButton->activeSelf());
    engine::LogCapture log;
    Pointer().Click(rows[1]->addFriendButton.Get());
    EXPECT_TRUE(log.Contains(
        engine::LogLevel::Warning,
        "The store's add-friend overlay is not available in this build (user 76561190000000002)"));
}

} // namespace
