// Every screen of the main menu in each shipped language: every label has its text and none shows a
// raw term.
#include "core/ui_widgets.h"
#include "engine/assets/locale.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/text.h"
#include "tests/ui/menu_fixture.h"
#include "ui/menu_widgets.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ui::MainMenuWindow;

// Adds nothing to the fixture; it gives the test its own suite name.
class MenuLanguagesTest : public ui_tests::MenuFixture {};

// Goes through language, window and, for the settings, tab, looking at the texts on show at each
// stop. The menu stays open while the language changes, so labels have to follow the switch and
// not just read their text once. The fixture's TearDown sets English again.
TEST_F(MenuLanguagesTest, EveryScreenInEveryLanguageHasNoEmptyLabelAndNoRawTerm) {
    test_support::TestGameServer server;
    StartConnected(server);
    const auto terms = engine::Locale::GetTermsList();
    // A label that was not translated shows its term as its text, so any text found in this set
    // counts as raw.
    const std::set<std::string> termSet(terms.begin(), terms.end());
    auto* navigation = ui::MainMenuNavigation::Instance();
    engine::GameObject* canvas = menu->gameObject()->FindChild("MenuCanvas");
    ASSERT_NE(canvas, nullptr);
    for (const auto& language : engine::Locale::Languages()) {
        ASSERT_TRUE(engine::Locale::SetCurrentLanguage(language.code));
        for (MainMenuWindow window :
             {MainMenuWindow::Main, MainMenuWindow::Play, MainMenuWindow::FindAGame,
              MainMenuWindow::CreateGame, MainMenuWindow::JoinWithCode, MainMenuWindow::Feedback,
              MainMenuWindow::About, MainMenuWindow::NewPlayer, MainMenuWindow::DE2Virar}) {
            navigation->OpenWindow(window);
            // The settings panel opens on top of Main, so it is checked in that window's turn.
            const bool settings = window == MainMenuWindow::Main;
            if (settings) {
                menu->OpenSettings();
            }
            world.Step();
            // The settings tabs one after the other; other windows once.
            std::vector<engine::GameObject*> tabs;
            if (settings) {
                tabs = menu->settings->FindChild("Content")->children();
            }
            // Windows without tabs still need one pass, because their empty tab list would give
            // none.
            const int passes = settings ? static_cast<int>(tabs.size()) : 1;
            for (int pass = 0; pass < passes; ++pass) {
                // Leaves exactly one tab active: with three tabs, pass 1 sets off, on, off.
                for (std::size_t t = 0; t < tabs.size(); ++t) {
                    tabs[t]->SetActive(static_cast<int>(t) == pass);
                }
                world.Step();
                for (auto* localized : canvas->GetComponentsInChildren<ui::LocalizedText>()) {
                    SCOPED_TRACE(testing::Message() << language.code << " window " << static_cast<int>(window)
                                                    << " " << localized->term);
                    const auto* text = localized->gameObject()->GetComponent<engine::Text>();
                    ASSERT_NE(text, nullptr);
                    // Catches a label whose term is misspelt or absent from the table, apart from
                    // what it happens to show.
                    EXPECT_TRUE(engine::Locale::HasTerm(localized->term));
                    EXPECT_FALSE(text->text.empty());
                    EXPECT_EQ(termSet.count(text->text), 0u) << text->text;
                }
            }
            // Option lists of dropdowns and arrow buttons too (the resolution list holds numbers).
            for (auto* dropdown : canvas->GetComponentsInChildren<engine::Dropdown>(true)) {
                for (const auto& option : dropdown->options) {
                    EXPECT_FALSE(option.text.empty()) << language.code;
                    EXPECT_EQ(termSet.count(option.text), 0u) << option.text;
                }
            }
            for (auto* arrows : canvas->GetComponentsInChildren<core::UIArrowsButton>(true)) {
                // A dropdown without options passes the loop above, but an arrow button has to
                // have at least one.
                EXPECT_FALSE(arrows->options.empty());
                for (const auto& option : arrows->options) {
                    EXPECT_FALSE(option.empty()) << language.code;
                    EXPECT_EQ(termSet.count(option), 0u) << option;
                }
            }
            if (settings) {
                // Closed again so that the panel does not lie over the next window.
                menu->CloseSettings();
            }
        }
    }
}

} // namespace
