// Every way into a game goes through the same two guards: no running leave penalty for its place,
// and an acceptable player name. Each attempt sends exactly one request or shows exactly one red
// popup.
#include "core/leave_penalty.h"
#include "tests/support/byte_builder.h"
#include "tests/ui/menu_fixture.h"
#include "ui/game_browser.h"

#include <gtest/gtest.h>

namespace {

using test_support::ByteBuilder;
using test_support::TestGameServer;

enum class Entry { Quick, Code, Browser, Create, Ranked };
enum class Penalty { None, Casual, Ranked };

struct Name {
    const char* label;
    std::string text;
    // The popup key when the name is refused, else empty.
    const char* refusal;
};

// The join profile the client writes for a name: the name, not a new player, no skins, any role.
ByteBuilder Profile(const std::string& name) {
    return ByteBuilder().Str(name).Bool(false).NoSkins().U8(0);
}

class JoinGuardsTest : public ui_tests::MenuFixture {
protected:
    TestGameServer server{Scripted(false)};

    // Runs one entry and returns what the server received for it (the marker request that follows
    // every attempt tells where the attempt's messages end).
    std::vector<TestGameServer::Received> Attempt(Entry entry) {
        const std::size_t before = server.ReceivedMessages().size();
        const int markers = server.CountReceived(14);
        switch (entry) {
        case Entry::Quick:
            menu->JoinAnyGame(false);
            break;
        case Entry::Code:
            menu->inviteCodeInputField->SetText("script");
            menu->JoinGame();
            break;
        case Entry::Browser:
            ui::GameBrowserManager::Instance()->TryToJoinGame(101);
            break;
        case Entry::Create:
            menu->createGameUI->gameNameInputField->SetText("Night Shift");
            menu->createGameUI->CreateGame();
            break;
        case Entry::Ranked:
            menu->FindRankedGame();
            break;
        }
        server_client::ClientRequestsSender::LocalIsAFK();
        EXPECT_TRUE(
            server.WaitFor([&] { return server.CountReceived(14) > markers; }, std::chrono::minutes(1)));
        auto all = server.ReceivedMessages();
        std::vector<TestGameServer::Received> sent(all.begin() + static_cast<std::ptrdiff_t>(before),
                                                   all.end());
        std::erase_if(sent, [](const TestGameServer::Received& m) { return m.tag == 14; });
        return sent;
    }

    static std::pair<std::uint8_t, std::vector<std::uint8_t>> Expected(Entry entry, const std::string& name) {
        switch (entry) {
        case Entry::Quick:
            return {5, Profile(name)};
        case Entry::Code:
            return {4, ByteBuilder().Str("SCRIPT").Raw(Profile(name))};
        case Entry::Browser:
            return {3, ByteBuilder().I32(101).Raw(Profile(name))};
        case Entry::Create:
            // Named "Night Shift", public, no explore mode, any language, the first map.
            return {2,
                    ByteBuilder().Raw(Profile(name)).Str("Night Shift").Bool(false).Bool(false).U8(0).U8(1)};
        case Entry::Ranked:
            return {6, Profile(name)};
        }
        return {};
    }
};

TEST_F(JoinGuardsTest, EachEntryPenaltyAndNameGivesOneRequestOrOneRedPopup) {
    StartConnected(server);
    // The browser and the create form wake when their windows first show.
    for (auto window :
         {ui::MainMenuWindow::FindAGame, ui::MainMenuWindow::CreateGame, ui::MainMenuWindow::Main}) {
        ui::MainMenuNavigation::Instance()->OpenWindow(window);
        world.Step();
    }
    ASSERT_NE(ui::GameBrowserManager::Instance(), nullptr);
    const auto& constants = core::GlobalManager::gameConstants;
    ASSERT_GT(constants.PlayerNameMinLength, 1);
    const std::string shortest(static_cast<std::size_t>(constants.PlayerNameMinLength), 'a');
    const Name names[] = {
        {"ok", "Tess Wren", nullptr},
        {"bad word", "idiot", "Popup.Notification.Error.Name"},
        {"double blank", "Tess  Wren", "Popup.Notification.Error.Name"},
        {"edge blank", " Tess", "Popup.Notification.Error.Name"},
        {"double underscore", "Tess__Wren", "Popup.Notification.Error.Name"},
        {"one short", shortest.substr(1), "Popup.Notification.Error.NameShort"},
        {"shortest", shortest, nullptr},
    };
    auto& penalties = *globalManager->leavePenaltyManager;
    for (Penalty penalty : {Penalty::None, Penalty::Casual, Penalty::Ranked}) {
        penalties.LiftPenalty(core::LeavePenaltyLocation::Normal);
        penalties.LiftPenalty(core::LeavePenaltyLocation::Ranked);
        if (penalty != Penalty::None) {
            // The first early leave of a window may cost nothing; leave until one costs time.
            const auto location = penalty == Penalty::Casual ? core::LeavePenaltyLocation::Normal
                                                             : core::LeavePenaltyLocation::Ranked;
            for (int leave = 0; leave < 5 && !penalties.HasActivePenalty(location); ++leave) {
                penalties.ApplyPenalty(location);
            }
            ASSERT_TRUE(penalties.HasActivePenalty(location));
        }
        for (Entry entry : {Entry::Quick, Entry::Code, Entry::Browser, Entry::Create, Entry::Ranked}) {
            for (const Name& name : names) {
                SCOPED_TRACE(testing::Message() << "penalty " << static_cast<int>(penalty) << ", entry "
                                                << static_cast<int>(entry) << ", name " << name.label);
                menu->playerNameInputField->SetText(name.text);
                const int popups = PopupCount();
                const auto sent = Attempt(entry);
                const bool penalised = (penalty == Penalty::Casual && entry != Entry::Ranked) ||
                                       (penalty == Penalty::Ranked && entry == Entry::Ranked);
                if (penalised || name.refusal != nullptr) {
                    EXPECT_TRUE(sent.empty());
                    ASSERT_EQ(PopupCount(), popups + 1);
                    EXPECT_EQ(Popup()->shownColor(), engine::Color::red());
                    const std::string key = penalised ? "Popup.PenaltyError" : name.refusal;
                    if (penalised) {
                        // The penalty text names the time left, so only its start is fixed.
                        const std::string start = core::TranslationManager::GetTranslation(key).substr(0, 20);
                        EXPECT_EQ(Popup()->shownText().substr(0, 20), start);
                    } else {
                        EXPECT_EQ(Popup()->shownText(), core::TranslationManager::GetTranslation(key));
                    }
                } else {
                    EXPECT_EQ(PopupCount(), popups);
                    ASSERT_EQ(sent.size(), 1u);
                    const auto [tag, payload] = Expected(entry, name.text);
                    EXPECT_EQ(sent[0].tag, tag);
                    EXPECT_EQ(sent[0].payload, payload);
                }
            }
        }
    }
}

} // namespace
