// The chat: its message heads, the desktop history and the phone popup on the built layouts, and
// both layouts end to end in "InGame" against the scripted test game server (keys, typed text, the
// server's echo, the scripted players' lines, the filter, the proximity rule and the channel key).
#include "tests/match/scripted_match_fixture.h"
#include "tests/support/chat_script.h"
#include "tests/support/headless_world.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/translation_manager.h"
#include "core/ui_window.h"
#include "engine/assets/locale.h"
#include "engine/platform/input_devices.h"
#include "engine/platform/platform.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/map_objects.h"
#include "match/player_labels.h"
#include "match/player_references.h"
#include "match/quick_play.h"
#include "match/remote_players_registry.h"
#include "server_client/packet_tags.h"
#include "ui/chat_ui.h"
#include "ui/inventory_windows.h"
#include "ui/lobby_placement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using core::GameSessionState;
using test_support::ChatScript;
using test_support::TestGameServer;
using ui::ChatChannel;
using ui::ChatSenderType;

// Tests the chat in two stages. The first fixture builds the chat alone in a headless world and
// adds messages straight to it, so heads, fading and popups can be checked frame by frame. The
// second joins a scripted game server, queues keyboard events and waits for the server's answers,
// so a line passes through input, network and display. Platform flag, session state and game
// constants are process-wide, so they are set before a layout is built and put back afterwards.
// Checks that something appears step until it does, while checks that nothing appears step a fixed
// time first.
std::string T(const char* key) {
    return core::TranslationManager::GetTranslation(key);
}

// --- On the built layouts, without a server -------------------------------------------------------

class ChatLayoutTest : public test_support::HeadlessWorldTest {
protected:
    void Build(bool mobile) {
        // The platform flag has to be set before BuildChat, because it decides whether the desktop
        // or the phone chat is created.
        engine::Platform::SetMobile(mobile);
        engine::Locale::Reset();
        engine::Locale::Initialize();
        GameSessionState::ResetToDefaults();
        // Set ahead of BuildChat because the input field is expected to carry this number as its
        // character limit.
        core::GlobalManager::gameConstants.ChatMessageMaxLength = 120;
        core::GlobalManager::gameConstants.MinDelayBetweenMessages = 1.0f;
        windows = engine::GameObject::Create("Windows")->AddComponent<core::UIWindowsManager>();
        canvas = engine::GameObject::Create("Canvas");
        chat = ui::BuildChat(canvas, windows);
        world.Step();
    }
    void TearDown() override {
        // The world goes down first, while the globals still hold the values its objects were
        // built with. The resets after it keep the phone flag, the session and the changed
        // constants from leaking into the next test in the same process.
        HeadlessWorldTest::TearDown();
        engine::Platform::SetMobile(false);
        GameSessionState::ResetToDefaults();
        core::GlobalManager::gameConstants = core::GameConstants{};
        engine::Locale::Reset();
    }
    core::UIWindowsManager* windows = nullptr;
    engine::GameObject* canvas = nullptr;
    // These pointers are set by Build and own nothing. Destroying the canvas takes the chat with
    // it, so neither may be used again until the next Build has assigned new ones.
    ui::ChatUI* chat = nullptr;
};

TEST_F(ChatLayoutTest, EachPlatformKeepsItsOwnLayoutAsTheChatWindow) {
    // Both layouts are built in one test, so the second pass also shows that a new chat can take
    // over the window slot and the instance after the first one is destroyed.
    for (bool mobile : {false, true}) {
        Build(mobile);
        EXPECT_EQ(windows->GetWindow(core::WindowType::Chat), chat);
        EXPECT_EQ(dynamic_cast<ui::ChatMobileUI*>(chat) != nullptr, mobile);
        EXPECT_EQ(ui::ChatUI::Instance(), chat);
        EXPECT_EQ(chat->GetChannel(), ChatChannel::All);
        EXPECT_EQ(chat->chatMessageIF->characterLimit, 120);
        engine::Object::Destroy(canvas);
        // The step stands between Destroy and the check, so the instance is read only after a
        // frame has run on the destroyed canvas.
        world.Step();
        EXPECT_EQ(ui::ChatUI::Instance(), nullptr);
    }
}

// The rule behind the table: outside a match there is no tag. In a match the player's own line is
// tagged by the selected channel, while another player's line is tagged by role, team if the
// sender's role equals the local one and all otherwise. A prisoner's line seen by a prisoner is
// therefore tagged team even with the All channel selected. Lobby and unknown senders share one
// colour and, in a match, get the all tag.
TEST_F(ChatLayoutTest, MessageHeadsFollowSenderPhaseRoleChannelAndEscape) {
    Build(false);
    const std::string team = T("ChatUI.TeamChannelTag"), all = T("ChatUI.AllChannelTag");
    const std::string escapedTag = "<color=#FF7B75>" + T("ChatUI.EscapedTag") + "</color>";
    ASSERT_FALSE(team.empty());
    ASSERT_NE(team, all);
    struct Row {
        ChatSenderType sender;
        bool match;
        core::PlayerRole local;
        ChatChannel channel;
        bool escaped;
        std::string colour;
        std::string tag;
    };
    using R = core::PlayerRole;
    using S = ChatSenderType;
    // The columns are sender, match started, local role, selected channel, escaped, expected
    // colour and expected tag. The last row casts 9, which is outside the named senders, to pin
    // down the fallback.
    const Row rows[] = {
        {S::Lobby, false, R::Prisoner, ChatChannel::All, false, "#D5ECE9", ""},
        {S::IsSender, false, R::Prisoner, ChatChannel::Role, false, "yellow", ""},
        {S::IsSender, true, R::Prisoner, ChatChannel::Role, false, "yellow", team},
        {S::IsSender, true, R::Guard, ChatChannel::All, true, "yellow", all},
        {S::Prisoner, true, R::Prisoner, ChatChannel::All, false, "#FFCD4C", team},
        {S::Prisoner, true, R::Guard, ChatChannel::Role, false, "#FFCD4C", all},
        {S::Guard, true, R::Guard, ChatChannel::All, true, "#00A8FF", team},
        {S::Guard, true, R::Prisoner, ChatChannel::Role, false, "#00A8FF", all},
        {S::Lobby, true, R::Guard, ChatChannel::Role, false, "#D5ECE9", all},
        {static_cast<S>(9), true, R::Guard, ChatChannel::Role, false, "#D5ECE9", all},
    };
    GameSessionState::localPlayerId = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "sender " << static_cast<int>(row.sender) << " match "
                                          << row.match << " local " << static_cast<int>(row.local));
        GameSessionState::matchStarted = row.match;
        GameSessionState::localRole = row.local;
        chat->SetChannel(row.channel);
        // The name contains markup on purpose: it has to come out escaped, or a player could
        // restyle the rest of the line. The escaped tag follows the closing colour tag, so it
        // keeps its own colour and not the sender's.
        EXPECT_EQ(chat->GetMessageTitle("Ann<b>", row.sender, row.escaped),
                  "<color=" + row.colour + "><b>" + engine::RichText::Escape("Ann<b>") + "</b><size=80%>" +
                      row.tag + "</size></color>" + (row.escaped ? escapedTag : ""));
    }
}

TEST_F(ChatLayoutTest, DesktopHistoryKeepsTenAndFadesWhileClosed) {
    Build(false);
    auto* desktop = dynamic_cast<ui::ChatStandaloneUI*>(chat);
    ASSERT_NE(desktop, nullptr);
    for (int i = 0; i < 11; ++i) {
        desktop->AddMessage("P", "line " + std::to_string(i), ChatSenderType::Lobby, false);
    }
    ASSERT_EQ(desktop->Messages().size(), 10u);
    EXPECT_NE(desktop->Messages().front()->messageText->text.find("line 1"), std::string::npos)
        << "the eleventh message removes the first";
    // The newest stands second under the history's first child.
    EXPECT_EQ(desktop->messagesParent->gameObject()->GetChild(1), desktop->Messages().back()->gameObject());

    // The pointer is kept across the whole fade. That works because an expired line is only
    // deactivated and stays in the history, ready to be shown again on opening.
    ui::ChatStandaloneMessageUI* line = desktop->Messages().back().Get();
    // 470 frames at 1/60 s are about 7.83 s, inside the last of the line's 8 seconds, so its alpha
    // must lie strictly between 0 and 1. The 30 frames further down bring it to about 8.33 s, past
    // the end.
    for (int frame = 0; frame < 7 * 60 + 50; ++frame) {
        world.Step(1.0 / 60.0);
    }
    EXPECT_TRUE(line->gameObject()->activeSelf());
    EXPECT_LT(line->messageText->color.a, 1.0f) << "fading during its last second";
    EXPECT_GT(line->messageText->color.a, 0.0f);
    world.StepFrames(30, 1.0 / 60.0);
    EXPECT_FALSE(line->gameObject()->activeSelf()) << "gone after its 8 s";
    EXPECT_EQ(line->messageText->color.a, 1.0f) << "white again for the next opening";

    // Opening shows the whole history at full strength; closing hides it.
    desktop->AddMessage("P", "fresh", ChatSenderType::Lobby, false);
    // 450 frames are 7.5 s, so the fresh line is half way through its fade and the older ones are
    // already hidden. Opening the window must therefore undo both states to pass the loop below.
    world.StepFrames(60 * 7 + 30, 1.0 / 60.0);
    windows->OpenWindow(core::WindowType::Chat);
    for (const auto& message : desktop->Messages()) {
        EXPECT_TRUE(message->gameObject()->activeSelf());
        EXPECT_EQ(message->messageText->color.a, 1.0f);
    }
    // Two more seconds would take the fresh line to 9.5 s, well past its 8, so it can only still
    // be active if an open chat stops the expiry.
    world.StepFrames(120, 1.0 / 60.0);
    EXPECT_TRUE(desktop->Messages().back()->gameObject()->activeSelf()) << "no fade while open";
    windows->CloseWindowIfOpen(core::WindowType::Chat);
    for (const auto& message : desktop->Messages()) {
        EXPECT_FALSE(message->gameObject()->activeSelf());
    }
}

TEST_F(ChatLayoutTest, PhonePopupIsReplacedByTheNextLineAndGoesAfterItsTime) {
    Build(true);
    auto* phone = dynamic_cast<ui::ChatMobileUI*>(chat);
    ASSERT_NE(phone, nullptr);
    phone->AddMessage("A", "first", ChatSenderType::Lobby, false);
    // This pointer is good only until the next line arrives, since that line replaces the popup.
    // Later checks ask Popup() again.
    ui::ChatMobileMessageUI* first = phone->Popup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->messageText->text, "first");
    EXPECT_EQ(first->backgroundImage->color, phone->popUpMessageColor);
    world.StepFrames(60, 1.0 / 60.0);
    phone->AddMessage("B", "second", ChatSenderType::Lobby, false);
    // One frame runs before the children are counted, so the replaced popup has left its parent by
    // then.
    world.Step();
    ASSERT_NE(phone->Popup(), nullptr);
    EXPECT_EQ(phone->Popup()->messageText->text, "second");
    EXPECT_EQ(phone->messagePopupParent->gameObject()->childCount(), 1u) << "one popup at a time";
    EXPECT_EQ(phone->History().size(), 2u) << "the history keeps every line";
    EXPECT_EQ(phone->History()[1]->backgroundImage->color, phone->History()[1]->othersMessageColor);
    // 250 frames are a little over 4 s, counted from the second line, which gets its full time and
    // does not inherit what was left of the first one's.
    world.StepFrames(4 * 60 + 10, 1.0 / 60.0);
    EXPECT_EQ(phone->Popup(), nullptr) << "gone after popUpMessageDestroyTime";

    // While open, a line goes to the history only.
    windows->OpenWindow(core::WindowType::Chat);
    // Sent as the local player, so the newest entry takes myMessageColor, where the earlier lines
    // from others took othersMessageColor.
    phone->AddMessage("C", "third", ChatSenderType::IsSender, false);
    EXPECT_EQ(phone->Popup(), nullptr);
    EXPECT_EQ(phone->History().back()->backgroundImage->color, phone->History().back()->myMessageColor);
}

// --- End to end against the test game server ------------------------------------------------------

class ChatFlowTest : public match_tests::ScriptedMatchFixture {
protected:
    ChatFlowTest() : ScriptedMatchFixture(ui::PlaceLobbyPanels) {}

    void TearDown() override {
        ScriptedMatchFixture::TearDown();
        // The phone test switches the flag on before Start, so it is cleared here for whichever
        // test runs next.
        engine::Platform::SetMobile(false);
    }

    // The shipped match script, its events held for the test, up to the loaded lobby.
    void Start(bool proximity) {
        // The proximity setting is edited in the script before the lobby opens, so the client
        // receives it with the other game settings.
        OpenScriptedLobby(
            [&](nlohmann::json& script) { script["game"]["settings"]["proximity"] = proximity; });
        // SendNext releases one held event and returns false once none is waiting. The steps after
        // each give the client time to apply it before the next.
        while (server->matchScript()->SendNext()) {
            StepFor(100ms);
        }
        chat = ui::ChatUI::Instance();
        // A failed ASSERT returns only from the helper it stands in, so the calling test runs on.
        // It also requires helpers such as this one to return void.
        ASSERT_NE(chat, nullptr);
    }
    void StartMatch() {
        server_client::ClientRequestsSender::StartGame();
        ASSERT_TRUE(StepUntil([] { return GameSessionState::matchStarted; }));
        // Past the role reveal and its input block.
        for (int frame = 0; frame < 7 * 60; ++frame) {
            // 420 frames of 1/60 s make 7 s of world time. Keys pressed before that would fall
            // into the input block and be lost.
            world.Step(1.0 / 60.0);
        }
    }
    void Press(engine::Key key) {
        // Press and release are each followed by two frames, so the game sees a separate edge for
        // both. Without the release, a second Return straight after the first would not count as a
        // new press.
        world.devices().keyboard.QueueKey(key, true);
        world.StepFrames(2);
        world.devices().keyboard.QueueKey(key, false);
        world.StepFrames(2);
    }
    void Type(const std::string& text) {
        // Only text is queued here, with no key going down, so this fills the field but cannot
        // show whether typed letters leak into the game. TypeOnKeys is for that.
        world.devices().keyboard.QueueText(text);
        world.StepFrames(2);
    }
    // As a desktop keyboard types: each character's key goes down in the frame its text arrives.
    void TypeOnKeys(const std::string& text) {
        for (const char c : text) {
            // Space is the fallback for whatever is neither a lowercase letter nor a digit, so
            // test strings should keep to those and blanks.
            engine::Key key = engine::Key::Space;
            if (c >= 'a' && c <= 'z') {
                // Works by offset from the first key of the run: 'c' is A + 2 and, below, '1' is
                // Alpha0 + 1. Both need the enum to keep letters and digits consecutive.
                key = static_cast<engine::Key>(static_cast<int>(engine::Key::A) + (c - 'a'));
            } else if (c >= '0' && c <= '9') {
                key = static_cast<engine::Key>(static_cast<int>(engine::Key::Alpha0) + (c - '0'));
            }
            // Key and text are queued with no step between them, so both arrive in the same frame.
            world.devices().keyboard.QueueKey(key, true);
            world.devices().keyboard.QueueText(std::string(1, c));
            world.StepFrames(2);
            world.devices().keyboard.QueueKey(key, false);
            world.StepFrames(2);
        }
    }
    // The chat requests the server got, as (channel, text).
    std::vector<std::pair<std::uint8_t, std::string>> Sent() const {
        // Rebuilt from everything the server has received so far, so its size is a running total
        // over the test and not the number of new requests.
        std::vector<std::pair<std::uint8_t, std::string>> sent;
        for (const auto& message : server->ReceivedMessages()) {
            if (message.tag == ChatScript::kClientChatMessage) {
                sent.push_back(*ChatScript::Read(message.payload));
            }
        }
        return sent;
    }
    // Sends the lines; with `settle` waits until the client would have shown them.
    void Say(const std::vector<test_support::ByteBuilder>& lines, bool settle = false) {
        // The lines are joined into one buffer and sent in a single call, so several messages can
        // reach the client together.
        std::vector<std::uint8_t> bytes;
        for (const auto& line : lines) {
            bytes.insert(bytes.end(), line.Bytes().begin(), line.Bytes().end());
        }
        ASSERT_TRUE(server->SendRaw(bytes));
        if (settle) {
            // Meant for lines that should not show: there is no condition to wait for, so a fixed
            // time passes before the caller checks that nothing changed.
            StepFor(300ms);
        }
    }
    match::PlayerChatBubbleLogic* Bubble(int id) {
        match::RemotePlayer* player = match::RemotePlayersRegistry::GetPlayer(id, false);
        // Null when the id is unknown or the player has no scene references yet, so callers assert
        // the result before using it.
        return player && player->references ? player->references->playerChatBubbleLogic.Get() : nullptr;
    }

    ui::ChatUI* chat = nullptr;
};

TEST_F(ChatFlowTest, DesktopEnterOpensSendsAndClosesAndTheEchoAndScriptedLinesShow) {
    Start(false);
    auto* desktop = dynamic_cast<ui::ChatStandaloneUI*>(chat);
    ASSERT_NE(desktop, nullptr);

    Press(engine::Key::Return);
    ASSERT_TRUE(chat->IsWindowOpen());
    EXPECT_TRUE(chat->chatMessageIF->isFocused());
    // The chat key closes a chat with an empty field again, and nothing is sent.
    Press(engine::Key::Return);
    EXPECT_FALSE(chat->IsWindowOpen());
    Press(engine::Key::Return);
    ASSERT_TRUE(chat->IsWindowOpen());
    EXPECT_TRUE(Sent().empty()) << "neither the opening Enter nor an empty field sends";

    // The earlier Enter left the chat open and focused, so the text goes straight into the field.
    Type("hello yard");
    Press(engine::Key::Return);
    EXPECT_FALSE(chat->IsWindowOpen()) << "a desktop send closes the chat";
    // A second send right after keeps the field focused and sends nothing.
    Press(engine::Key::Return);
    Type("again");
    Press(engine::Key::Return);
    EXPECT_TRUE(chat->IsWindowOpen());
    EXPECT_TRUE(chat->chatMessageIF->isFocused());
    EXPECT_EQ(chat->chatMessageIF->text(), "again");
    // The chat key leaves an open chat that holds text open.
    chat->HandleKeyToTogglePressed();
    EXPECT_TRUE(chat->IsWindowOpen());

    // Both conditions are needed: the request reaches the server first, and the line shows only
    // after the server's echo has come back.
    ASSERT_TRUE(StepUntil([&] { return Sent().size() == 1 && desktop->Messages().size() == 1; }));
    // The first number is the channel on the wire: 0 for All here, and 1 for the role channel in
    // the match further down.
    EXPECT_EQ(Sent()[0], std::make_pair(std::uint8_t{0}, std::string("hello yard")));
    EXPECT_EQ(desktop->Messages()[0]->messageText->text,
              chat->GetMessageTitle(GameSessionState::localPlayerName, ChatSenderType::IsSender, false) +
                  ": hello yard");
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(desktop->Messages()[0]->messageText->text.rfind("<color=yellow><b>", 0), 0u);

    // The channel key does nothing in the lobby.
    Press(engine::Key::Tab);
    EXPECT_EQ(chat->GetChannel(), ChatChannel::All);
    // 70 frames are about 1.17 s, enough for the delay between messages to pass. The refused
    // "again" is still in the field, so the next Enter sends it without retyping.
    for (int frame = 0; frame < 70; ++frame) {
        world.Step(1.0 / 60.0);
    }
    Press(engine::Key::Return);
    ASSERT_TRUE(StepUntil([&] { return Sent().size() == 2 && desktop->Messages().size() == 2; }));
    EXPECT_EQ(Sent()[1].second, "again");

    // A scripted player's lines: tags and blank runs gone, the long one cut, both in its bubble too.
    const std::size_t before = desktop->Messages().size();
    Say(ChatScript::ScriptedLines(2, core::GlobalManager::gameConstants.ChatMessageMaxLength));
    ASSERT_TRUE(StepUntil([&] { return desktop->Messages().size() == before + 2; }));
    const std::string head = chat->GetMessageTitle("Scripted Guard", ChatSenderType::Lobby, false);
    EXPECT_EQ(desktop->Messages()[before]->messageText->text, head + ": bmeet/b at the color=redyard/color");
    // Skips the head and the two characters of ": ", leaving the message body alone, whose length
    // must be exactly the maximum.
    const std::string cut = desktop->Messages()[before + 1]->messageText->text.substr(head.size() + 2);
    EXPECT_EQ(cut.size(), static_cast<std::size_t>(core::GlobalManager::gameConstants.ChatMessageMaxLength));
    ASSERT_NE(Bubble(2), nullptr);
    EXPECT_TRUE(Bubble(2)->IsShown());

    // An unknown sender is skipped.
    Say({ChatScript::Line(77, "who")}, true);
    EXPECT_EQ(desktop->Messages().size(), before + 2);

    // In the match the chat starts on the role channel; the key switches it only while open.
    StartMatch();
    EXPECT_EQ(chat->GetChannel(), ChatChannel::Role);
    EXPECT_NE(desktop->inputFieldPlaceholder->text.find(T("ChatUI.Computer.TabToSwitchChannels")),
              std::string::npos);
    chat->CloseWindow();
    // The match's keys reach the chat through the game manager.
    auto* keys = core::GameServices<core::IMatchInputService>::Get();
    ASSERT_NE(keys, nullptr);
    // Goes through the service and not the Tab key, so it tests the chat's own check that it is
    // open, whatever the keyboard handling does.
    keys->SwitchChatChannels();
    EXPECT_EQ(chat->GetChannel(), ChatChannel::Role) << "the channel key needs the chat open";
    Press(engine::Key::Return);
    ASSERT_TRUE(chat->IsWindowOpen());
    Press(engine::Key::Tab);
    EXPECT_EQ(chat->GetChannel(), ChatChannel::All);
    keys->SwitchChatChannels();
    EXPECT_EQ(chat->GetChannel(), ChatChannel::Role);
    Type("to my team");
    Press(engine::Key::Return);
    const auto lastEndsWith = [&](const std::string& text) {
        const std::string& last = desktop->Messages().back()->messageText->text;
        // The size test must come first: with a text longer than the line, the subtraction would
        // wrap around and compare would throw.
        return last.size() >= text.size() && last.compare(last.size() - text.size(), text.size(), text) == 0;
    };
    ASSERT_TRUE(StepUntil([&] { return Sent().size() == 3 && lastEndsWith(": to my team"); }));
    EXPECT_EQ(Sent()[2], std::make_pair(std::uint8_t{1}, std::string("to my team")));
    EXPECT_NE(desktop->Messages().back()->messageText->text.find(T("ChatUI.TeamChannelTag")),
              std::string::npos);

    // A guard's line during the match, seen by the local prisoner: the all-players tag.
    Say({ChatScript::Line(2, "stop")});
    ASSERT_TRUE(StepUntil([&] { return lastEndsWith(": stop"); }));
    EXPECT_EQ(desktop->Messages().back()->messageText->text,
              "<color=#00A8FF><b>Scripted Guard</b><size=80%>" + T("ChatUI.AllChannelTag") +
                  "</size></color>: stop");
}

TEST_F(ChatFlowTest, KeysTypedIntoTheChatDoNotDriveTheGame) {
    Start(false);
    StartMatch();
    auto* input = core::InputManager::Instance();
    ASSERT_NE(input, nullptr);
    const auto interacts = [&] {
        std::size_t count = 0;
        for (const auto& message : server->ReceivedMessages()) {
            // The comparison adds 1 for an Interact message and 0 for others.
            count += message.tag == static_cast<std::uint8_t>(server_client::ClientPacketTag::Interact);
        }
        return count;
    };
    // Out of the chat the same keys are the game's: "e" at the lootable interacts.
    const std::size_t before = interacts();
    Press(engine::Key::E);
    ASSERT_TRUE(StepUntil([&] { return interacts() == before + 1; }));
    StepFor(300ms);
    // The interaction may have opened a window, and a window left open would spoil the later check
    // that only the chat is open.
    core::UIWindowsManager::Instance()->CloseAllWindows();
    StepFor(100ms);

    Press(engine::Key::Return);
    ASSERT_TRUE(chat->IsWindowOpen());
    const ChatChannel channel = chat->GetChannel();
    auto* bar = ui::InventoryUI::Instance();
    ASSERT_NE(bar, nullptr);
    const std::uint8_t slot = bar->GetSelectedSlot();
    // Walking, interacting, slot, map, talk and channel keys, all typed as text.
    TypeOnKeys("we meet at 1 m vbt dsa");
    EXPECT_EQ(chat->chatMessageIF->text(), "we meet at 1 m vbt dsa");
    EXPECT_TRUE(chat->IsWindowOpen()) << "no window opened or closed by the letters";
    // The argument names the window to leave out: the chat is open at this point, yet the answer
    // has to be false.
    EXPECT_FALSE(core::UIWindowsManager::Instance()->AnyWindowOpen(core::WindowType::Chat));
    EXPECT_EQ(chat->GetChannel(), channel);
    EXPECT_EQ(bar->GetSelectedSlot(), slot) << "the typed 1 selected a slot";
    EXPECT_EQ(input->GetMovementInput(), (engine::Vector2{0, 0}));
    // An Interact sent by mistake would need time to reach the server, so the count is read only
    // after a pause.
    StepFor(300ms);
    EXPECT_EQ(interacts(), before + 1) << "the typed e interacted";
    // Keys that type nothing still reach the game: Tab switches the channel, Enter sends.
    Press(engine::Key::Tab);
    EXPECT_NE(chat->GetChannel(), channel);
    Press(engine::Key::Return);
    EXPECT_FALSE(chat->IsWindowOpen());
    ASSERT_TRUE(StepUntil([&] { return !Sent().empty(); }));
    EXPECT_EQ(Sent().back().second, "we meet at 1 m vbt dsa");
    // Closed again, "w" walks.
    world.devices().keyboard.QueueKey(engine::Key::W, true);
    // Queued by hand because Press would release the key before the movement could be read.
    world.StepFrames(2);
    EXPECT_EQ(input->GetMovementInput(), (engine::Vector2{0, 1}));
    world.devices().keyboard.QueueKey(engine::Key::W, false);
    world.StepFrames(2);
}

TEST_F(ChatFlowTest, OutOfProximityALineShowsOnlyInTheSendersBubble) {
    Start(true);
    StartMatch();
    auto* desktop = dynamic_cast<ui::ChatStandaloneUI*>(chat);
    ASSERT_NE(desktop, nullptr);
    match::RemotePlayer* guard = match::RemotePlayersRegistry::GetPlayer(2, false);
    ASSERT_TRUE(guard && guard->references && match::PlayerReferences::LocalPlayer());
    const engine::Vector3 local = match::PlayerReferences::LocalPlayer()->transform()->position();

    // The guard is placed 30 units away here and 10 units away below, so the chat's range has to
    // lie between the two.
    guard->references->transform()->SetPosition(local + engine::Vector3{30.0f, 0.0f, 0.0f});
    Say({ChatScript::Line(2, "far away")}, true);
    EXPECT_TRUE(desktop->Messages().empty());
    ASSERT_NE(Bubble(2), nullptr);
    EXPECT_TRUE(Bubble(2)->IsShown());

    guard->references->transform()->SetPosition(local + engine::Vector3{10.0f, 0.0f, 0.0f});
    Say({ChatScript::Line(2, "close by")});
    ASSERT_TRUE(StepUntil([&] { return desktop->Messages().size() == 1; }));
    EXPECT_NE(desktop->Messages()[0]->messageText->text.find("close by"), std::string::npos);
}

TEST_F(ChatFlowTest, PhoneStaysOpenAfterSendingAndItsButtonWaitsForTheDelay) {
    // Has to come before Start, since the layout is chosen while the lobby's interface is being
    // built.
    engine::Platform::SetMobile(true);
    Start(false);
    auto* phone = dynamic_cast<ui::ChatMobileUI*>(chat);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->titleText->text, T("ChatUI.Mobile.Title.All"));

    // A line while closed pops up; the history keeps it.
    Say({ChatScript::Line(3, "psst")});
    ASSERT_TRUE(StepUntil([&] { return phone->Popup() != nullptr; }));
    // The phone popup's text field holds the bare message, unlike a desktop line, where head and
    // message share one text.
    EXPECT_EQ(phone->Popup()->messageText->text, "psst");

    core::UIWindowsManager::Instance()->OpenWindow(core::WindowType::Chat);
    world.StepFrames(2);
    EXPECT_FALSE(phone->sendMessageButton->interactable) << "nothing typed";
    Type("on my way");
    world.StepFrames(2);
    EXPECT_TRUE(phone->sendMessageButton->interactable);
    // Runs the button's click handlers directly, without a pointer. Nothing on this path tests
    // interactable, so it is checked separately above.
    phone->sendMessageButton->onClick.Invoke();
    EXPECT_TRUE(phone->IsWindowOpen()) << "a phone send keeps the chat open";
    // Sending by the button leaves the field without a guaranteed focus, so it is activated again
    // before more text is typed.
    chat->chatMessageIF->ActivateInputField();
    Type("more");
    world.StepFrames(2);
    EXPECT_FALSE(phone->sendMessageButton->interactable) << "within MinDelayBetweenMessages";
    // The history then holds two lines: "psst", received while the chat was closed, and the echo
    // of "on my way".
    ASSERT_TRUE(StepUntil([&] { return Sent().size() == 1 && phone->History().size() == 2; }));
    EXPECT_EQ(Sent()[0].second, "on my way");
    EXPECT_EQ(phone->History().back()->messageText->text, "on my way");
    EXPECT_EQ(phone->History().back()->backgroundImage->color, phone->History().back()->myMessageColor);
    for (int frame = 0; frame < 70; ++frame) {
        world.Step(1.0 / 60.0);
    }
    // "more" is still in the field, so once the delay has passed both conditions for the button
    // hold again.
    EXPECT_TRUE(phone->sendMessageButton->interactable);

    StartMatch();
    // The match starts on the role channel, so title and switch button change from the All look to
    // the local prisoner's without any key or tap.
    EXPECT_EQ(phone->titleText->text, T("ChatUI.Mobile.Title.Prisoner"));
    EXPECT_EQ(phone->channelSwitchButtonImage->sprite, phone->prisonerHeadSprite);
}

} // namespace
