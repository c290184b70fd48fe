// The lobby end to end on the real interface: Play in the main menu creates a game of the test game
// server, the "InGame" scene shows the lobby's panels, a settings change comes back confirmed, a kick
// removes the player's row, and after the start a report of another player is posted.
#include "core/ui_window.h"
#include "core/web_forms_config.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/lobby_ui_manager.h"
#include "match/map_objects.h"
#include "match/match_transitions.h"
#include "tests/support/byte_builder.h"
#include "tests/support/form_receiver.h"
#include "tests/support/menu_script.h"
#include "tests/ui/menu_fixture.h"
#include "ui/lobby_panels.h"
#include "ui/lobby_placement.h"

#include <gtest/gtest.h>

namespace {

using test_support::FormReceiver;
using test_support::MenuScript;
using test_support::TestGameServer;
using ui::MainMenuWindow;

// Drives the real menu and lobby by pointer clicks while a scripted game server, local to each
// test, answers. SetUp registers the scenes and points player reports at a local receiver; a test
// then calls StartOnMain once and waits for LobbyShown before it touches lobby objects. The
// helpers look objects up afresh on each call, because rows and panels come and go with the
// server's messages.
class LobbyFlowTest : public ui_tests::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        match::RegisterLoadGameScene();
        match::RegisterInGameScene(ui::PlaceLobbyPanels);
        match::RegisterMapScenes();
        // The list is reached through a static call and outlives a test, so it is emptied here and
        // again in TearDown; otherwise a player reported in one test would still be listed in the
        // next.
        ui::ReportAPlayerWindow::ReportedList().clear();
        // The receiver starts first because its port goes into the report URL below.
        receiver.Start();
        core::WebFormsConfig config = core::WebFormsConfig::Load();
        config.reportPostUrl = "http://127.0.0.1:" + std::to_string(receiver.Port()) + "/report";
        // These names become the keys of the posted form. The report checks look for "pid",
        // "pname", "rname" and "reason", so a rename here has to be made there too.
        config.reportFields = {"rid", "rname", "pid", "pname", "reason", "details"};
        core::WebFormsConfig::SetOverride(config);
    }
    void TearDown() override {
        // Takes the override away again, so that nothing run later posts to this test's receiver.
        core::WebFormsConfig::SetOverride(std::nullopt);
        ui::ReportAPlayerWindow::ReportedList().clear();
        MenuFixture::TearDown();
    }
    // The menu beside the loader scene, as the program has it.
    void OpenMenuBesideLoader() {
        // The load is asynchronous: the frames stepped next give the scene time to exist before it
        // is made active and its manager is fetched into menu, which ClickMenu depends on.
        engine::SceneManager::LoadSceneAsync("MainMenu", true);
        world.StepFrames(3);
        engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("MainMenu"));
        menu = ui::MainMenuManager::Instance();
    }
    // The path is relative to MenuCanvas. A failed ASSERT ends only this helper, not the calling
    // test, so when several failures are reported the first one is the one to read.
    void ClickMenu(const std::string& path) {
        engine::GameObject* target = menu->gameObject()->FindChild("MenuCanvas/" + path);
        ASSERT_NE(target, nullptr) << path;
        // A button in a window that is not open fails here with its path, so a chain of clicks
        // also proves that each click opened the window the next one needs.
        ASSERT_TRUE(target->activeInHierarchy()) << path;
        Pointer().Click(target);
    }
    void ClickObject(engine::GameObject* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->activeInHierarchy()) << target->name();
        Pointer().Click(target);
    }
    // Gives null when no such object is found, which the ranked test relies on. RowNames and RowOf
    // use the result unchecked, so call them only once the lobby's player list exists.
    template <class T> static T* Find() { return engine::GameObject::FindObjectOfType<T>(); }
    // Returns the texts as displayed, host mark included and in row order, so one comparison
    // covers the names, their order and who is host.
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (auto* row : Find<ui::PlayerListUI>()->Rows()) {
            names.push_back(row->playerNameText->text);
        }
        return names;
    }
    // Null means that the player has no row; the waits for a kick or a leave are built on that.
    ui::PlayerInListUI* RowOf(int playerId) {
        for (auto* row : Find<ui::PlayerListUI>()->Rows()) {
            if (row->playerId() == playerId) {
                return row;
            }
        }
        return nullptr;
    }
    // The setting's enum value serves as the row index, so the panel's rows must keep the order of
    // the enum. With too few rows, at() throws.
    static std::string PanelValue(const ui::GameSettingsDisplayPanel* panel, core::GameSettingType type) {
        return panel->RowTexts().at(static_cast<std::size_t>(type)).second;
    }

    // Connected on the main window (not a first run), with a name typed.
    void StartOnMain(TestGameServer& server) {
        core::LocalSaveStorage::SaveLastLoginDetails();
        core::LocalSaveStorage::ConsumeOneTimeFlag();
        server.Start();
        MakeClient(server);
        OpenMenuBesideLoader();
        // Being connected is not enough: the main window must be open and the connection panel
        // gone before a test can click the menu's buttons.
        ASSERT_TRUE(StepUntil([&] {
            return Connected() &&
                   ui::MainMenuNavigation::Instance()->openWindow() ==
                       static_cast<int>(MainMenuWindow::Main) &&
                   !ui::ConnectionToServerPanel::Instance()->IsShown();
        }));
        // The row lists and the report's "rname" check expect exactly this name.
        menu->playerNameInputField->SetText("Tess Wren");
    }
    bool LobbyShown() {
        auto* lobby = match::LobbyUIManager::Instance();
        // The null check has to come before lobbyUI is read. The result turns false again once the
        // match starts, since the lobby's root is then hidden.
        return server_client::ServerResponsesHandler::gameManagerLoaded.load() && lobby != nullptr &&
               lobby->lobbyUI->activeInHierarchy();
    }
    // Must match the rows' markup character for character, leading blank inside the colour tag
    // included, because RowNames is compared as whole strings.
    std::string HostMark() const {
        return "<color=#4EFBFF> (" + core::TranslationManager::GetTranslation("Lobby.Host") + ")</color>";
    }

    FormReceiver receiver;
};

// One continuous session in which each stage needs the state left by the one before: the kick
// leaves two players, the start needs the server's permission, and the report needs a running
// match. Moving a stage changes the counts expected after it.
TEST_F(LobbyFlowTest, PlayCreatesALobbyWhoseSettingsKickAndReportGoThroughTheServer) {
    TestGameServer server;
    StartOnMain(server);
    ClickMenu("Main/MainButtons/PlayButton");
    ClickMenu("Play/Column/CreateGame");
    ClickMenu("CreateGame/Column/Buttons/Create");

    // The join shows the lobby: the player list, the settings panel, the invite code, the roles.
    ASSERT_TRUE(StepUntil([&] { return LobbyShown(); }));
    world.StepFrames(2);
    auto* lobby = match::LobbyUIManager::Instance();
    const std::string host = HostMark();
    EXPECT_EQ(RowNames(),
              (std::vector<std::string>{"Tess Wren" + host, "Scripted Guard", "Scripted Prisoner"}));
    for (int id : {MenuScript::kGuardId, MenuScript::kPrisonerId}) {
        ASSERT_NE(RowOf(id), nullptr);
        EXPECT_TRUE(RowOf(id)->kickButton->activeInHierarchy()) << id;
    }
    auto* invite = Find<ui::InviteCodeUI>();
    ASSERT_TRUE(invite->gameObject()->activeInHierarchy());
    EXPECT_TRUE(invite->IsShown());
    // Searches for the code instead of comparing the whole text, so any label around it does not
    // matter.
    EXPECT_NE(invite->inviteCodeText->text.find(MenuScript::kInviteCode), std::string::npos);
    EXPECT_TRUE(Find<ui::PreferRoleUI>()->gameObject()->activeInHierarchy());
    auto* panel = Find<ui::GameSettingsDisplayPanel>();
    ASSERT_TRUE(panel->gameObject()->activeInHierarchy());
    EXPECT_EQ(panel->hasOfficialSettingsText->text,
              core::TranslationManager::GetTranslation("Lobby.GameSettings.OfficialSettings"));
    EXPECT_EQ(lobby->playerCountText->text, "3/8");
    // A created game's host may not start alone with this status: shown, not interactable.
    EXPECT_TRUE(lobby->startGameButton->gameObject()->activeInHierarchy());
    EXPECT_FALSE(lobby->startGameButton->interactable);
    EXPECT_EQ(lobby->startGameButton->gameObject()->FindChild("Text")->GetComponent<engine::Text>()->text,
              core::TranslationManager::GetTranslation("Lobby.StartGame"));

    // Settings: the editor hides the start button; the panel changes only with the server's answer.
    const std::string before = PanelValue(panel, core::GameSettingType::FogOfSight);
    ClickObject(lobby->gameSettingsButton->gameObject());
    auto* editor = Find<ui::GameSettingsWindow>();
    ASSERT_TRUE(editor->IsWindowOpen());
    EXPECT_FALSE(lobby->startGameButton->gameObject()->activeInHierarchy());
    // Which value the click selects is not checked; the test only needs it to differ from the
    // value read before.
    ClickObject(editor->controls().at(core::GameSettingType::FogOfSight));
    EXPECT_EQ(PanelValue(panel, core::GameSettingType::FogOfSight), before);
    // The slash separates parent and child; the dots belong to the button's name.
    ClickObject(editor->gameObject()->FindChild("Buttons/Lobby.GameSettings.Apply"));
    EXPECT_FALSE(editor->IsWindowOpen());
    EXPECT_TRUE(lobby->startGameButton->gameObject()->activeInHierarchy());
    ASSERT_TRUE(StepUntil([&] { return PanelValue(panel, core::GameSettingType::FogOfSight) != before; }));
    // Counted after the answer has arrived, so the request is surely in. Exactly one means that
    // the click on the control sent nothing by itself and only Apply did.
    EXPECT_EQ(server.CountReceived(13), 1);
    EXPECT_EQ(panel->hasOfficialSettingsText->text,
              core::TranslationManager::GetTranslation("Lobby.GameSettings.CustomSettings"));

    // Kick: the server's leave removes the row.
    ClickObject(RowOf(MenuScript::kGuardId)->kickButton.Get());
    ASSERT_TRUE(StepUntil([&] { return RowOf(MenuScript::kGuardId) == nullptr; }));
    EXPECT_EQ(server.CountReceived(16), 1);
    EXPECT_EQ(RowNames().size(), 2u);
    // Three players less the kicked guard gives 2; the limit of 8 stays.
    EXPECT_EQ(lobby->playerCountText->text, "2/8");

    // The server lets the host start; the start opens the match, whose players table reports.
    ASSERT_TRUE(
        server.SendRaw(test_support::ByteBuilder()
                           .Message(9, test_support::ByteBuilder().Packed(MenuScript::kLocalPlayerId).U8(2))
                           .Bytes()));
    // The button was shown but not interactable until now, so the click has to wait until the
    // message has been handled.
    ASSERT_TRUE(StepUntil([&] { return lobby->startGameButton->interactable; }));
    ClickObject(lobby->startGameButton->gameObject());
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    EXPECT_FALSE(lobby->lobbyUI->activeInHierarchy());
    // The reveal's table: the kicked guard is not in the game any more; both prisoners are.
    auto* roleTable = Find<ui::PlayerRoleTableUI>();
    ASSERT_NE(roleTable, nullptr);
    // Three joined and the guard was kicked, which leaves no guards and two prisoners: the local
    // player and the scripted one.
    EXPECT_EQ(roleTable->guardsTableParent->childCount(), 0u);
    EXPECT_EQ(roleTable->prisonersTableParent->childCount(), 2u);
    // The role reveal covers the screen until it ends.
    auto* reveal = match::GameManager::Instance()->roleRevealTransition;
    ASSERT_TRUE(StepUntil([&] { return !reveal->gameObject()->activeSelf(); }, 0.1));
    // The table sits in its window slot, closed.
    auto* windows = core::UIWindowsManager::Instance();
    auto* table = dynamic_cast<ui::ActiveGamePlayersTableUI*>(
        windows->GetWindow(core::WindowType::ActiveGamePlayersTable));
    // The cast gives null both for an empty slot and for a window of another type, so this one
    // check covers both.
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<ui::GameSettingsWindow*>(windows->GetWindow(core::WindowType::GameSettings)),
              nullptr);
    windows->OpenWindow(core::WindowType::ActiveGamePlayersTable);
    ASSERT_TRUE(table->IsWindowOpen());
    ASSERT_NE(table->Row(MenuScript::kPrisonerId), nullptr);
    ClickObject(table->Row(MenuScript::kPrisonerId)->reportButton.Get());
    auto* report = dynamic_cast<ui::ReportAPlayerWindow*>(windows->GetWindow(core::WindowType::Report));
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->IsWindowOpen());
    EXPECT_FALSE(table->IsWindowOpen());
    // The same index picks the toggle here and the expected text from Reasons() below, so both
    // lists must share one order.
    ClickObject(report->reasonToggles[2]->gameObject());
    ClickObject(report->gameObject()->FindChild("Column/Send"));
    // The post arrives over HTTP, so this waits for the receiver for up to a minute.
    ASSERT_TRUE(receiver.WaitForPosts(1, std::chrono::minutes(1)));
    const auto fields = FormReceiver::DecodeForm(receiver.Posts().front().body);
    // Looks for the key together with its value anywhere in the form, so the order of the fields
    // does not matter.
    const auto has = [&](const std::string& key, const std::string& value) {
        return std::find(fields.begin(), fields.end(), std::make_pair(key, value)) != fields.end();
    };
    // The report carries the player's platform id, not the in-game id by which the row was found.
    EXPECT_TRUE(has("pid", std::to_string(TestGameServer::kScriptedPrisonerPlatformId)));
    EXPECT_TRUE(has("pname", "Scripted Prisoner"));
    EXPECT_TRUE(has("rname", "Tess Wren"));
    EXPECT_TRUE(has("reason", ui::ReportAPlayerWindow::Reasons()[2]));

    // A player who leaves during the match keeps a row, marked.
    ASSERT_TRUE(server.SendRaw(
        test_support::ByteBuilder()
            .Message(7, test_support::ByteBuilder().Packed(MenuScript::kPrisonerId).Bool(false))
            .Bytes()));
    const std::string left = core::TranslationManager::GetTranslation("PlayerState.LeftGame");
    ASSERT_TRUE(StepUntil([&] {
        // Unlike the lobby's list after the kick, the table must still return a row for this id;
        // the mark is searched for within the name text.
        return table->Row(MenuScript::kPrisonerId)->playerNameText->text.find(left) != std::string::npos;
    }));
}

TEST_F(LobbyFlowTest, WhenTheHostLeavesAndPassesTheHostTheListAndTheStartButtonFollow) {
    TestGameServer::Options options;
    // Makes the server play its lobby changes by itself after the join. Without this option the
    // lobby stays as the next test expects it.
    options.lobbyScriptAfterJoin = true;
    TestGameServer server(options);
    StartOnMain(server);
    ui::MainMenuNavigation::Instance()->OpenWindow(MainMenuWindow::JoinWithCode);
    menu->inviteCodeInputField->SetText(MenuScript::kInviteCode);
    ClickMenu("JoinWithCode/Column/Join");
    ASSERT_TRUE(StepUntil([&] { return LobbyShown(); }));
    auto* lobby = match::LobbyUIManager::Instance();
    // The script runs right after the join: a third player, the host gone, the host passed on.
    ASSERT_TRUE(StepUntil([&] {
        // Waits for the status and both row changes together, since any one of them alone could be
        // seen while the others are still outstanding.
        return core::GameSessionState::lobbyStatus == core::LobbyStatus::CreatorCanStart &&
               RowOf(MenuScript::kPrisonerId) == nullptr && RowOf(MenuScript::kThirdPlayerId) != nullptr;
    }));
    world.StepFrames(2);
    // Three players at the join, a fourth added and the old host gone leaves three, hence "3/8"
    // below. The mark has moved to the local player.
    EXPECT_EQ(RowNames(),
              (std::vector<std::string>{"Tess Wren" + HostMark(), "Scripted Guard", "Scripted Third"}));
    for (int id : {MenuScript::kGuardId, MenuScript::kThirdPlayerId}) {
        EXPECT_TRUE(RowOf(id)->kickButton->activeInHierarchy()) << id;
    }
    EXPECT_TRUE(lobby->startGameButton->gameObject()->activeInHierarchy());
    // Here the new host can start at once, while the creator in the first test had to wait for a
    // further message.
    EXPECT_TRUE(lobby->startGameButton->interactable);
    EXPECT_TRUE(lobby->gameSettingsButton->interactable);
    EXPECT_EQ(lobby->playerCountText->text, "3/8");
}

TEST_F(LobbyFlowTest, AJoinedLobbyShowsTheOldHostMarkedAndNoHostControlsBeforeTheHostMoves) {
    TestGameServer server;
    StartOnMain(server);
    ui::MainMenuNavigation::Instance()->OpenWindow(MainMenuWindow::JoinWithCode);
    menu->inviteCodeInputField->SetText(MenuScript::kInviteCode);
    ClickMenu("JoinWithCode/Column/Join");
    ASSERT_TRUE(StepUntil([&] { return LobbyShown(); }));
    world.StepFrames(2);
    auto* lobby = match::LobbyUIManager::Instance();
    // The local player heads the list even without being host; the mark sits on the scripted
    // prisoner in the last row.
    EXPECT_EQ(RowNames(),
              (std::vector<std::string>{"Tess Wren", "Scripted Guard", "Scripted Prisoner" + HostMark()}));
    for (int id : {MenuScript::kGuardId, MenuScript::kPrisonerId}) {
        EXPECT_FALSE(RowOf(id)->kickButton->activeInHierarchy()) << id;
    }
    EXPECT_FALSE(lobby->startGameButton->gameObject()->activeInHierarchy());
    // The start button must be hidden altogether, but for the settings button only the lack of
    // interaction is checked.
    EXPECT_FALSE(lobby->gameSettingsButton->interactable);
}

TEST_F(LobbyFlowTest, ARankedLobbyHasNoInviteCodeNoPreferredRoleAndWaitsForPlayers) {
    TestGameServer server;
    StartOnMain(server);
    ClickMenu("Main/MainButtons/PlayButton");
    ClickMenu("Play/Column/Ranked");
    ASSERT_TRUE(StepUntil([&] { return LobbyShown(); }));
    world.StepFrames(2);
    auto* lobby = match::LobbyUIManager::Instance();
    EXPECT_FALSE(lobby->inviteCodeUI);
    EXPECT_EQ(Find<ui::InviteCodeUI>(), nullptr);
    EXPECT_TRUE(lobby->waitingForPlayersTextGO->activeInHierarchy());
    EXPECT_EQ(Find<ui::PreferRoleUI>(), nullptr) << "hidden in a ranked game";
    EXPECT_FALSE(lobby->startGameButton->gameObject()->activeInHierarchy());
    // No row carries the host mark, not even the local player's, which fits the hidden start
    // button.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Tess Wren", "Ranked Guard", "Ranked Prisoner"}));
}

} // namespace
