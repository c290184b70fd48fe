/*
 * Tests the static Locale, whose languages, localizers, listeners and parameter providers are
 * shared by the process; the fixture therefore resets it around each test and loads a small set of
 * test tables. Changing the language first runs the localizers and then the change listeners. A
 * translation is looked up in the current table only, then has its parameters filled in, and is
 * finally put into display order if the language reads right to left. The LocaleLoading tests do
 * their own loading, to cover failure and the shipped tables.
 */
#include "engine/assets/locale.h"
#include "engine/assets/resources.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace {
using engine::LanguageInfo;
using engine::Locale;

const std::filesystem::path TestTables = std::filesystem::path(GAME_SOURCE_DIR) / "tests/engine/data/i18n";

using Values = std::map<std::string, std::string>;

// Answers from a fixed map and records every name it is asked for, found or not, so a test can
// tell whether Locale consulted it at all.
class MapProvider : public engine::ILocalizationParamsProvider {
public:
    explicit MapProvider(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    std::optional<std::string> GetParameterValue(std::string_view name) override {
        asked.emplace_back(name);
        auto it = values_.find(std::string(name));
        // The second branch names the optional type because nullopt and a plain string have no
        // common type. An empty result makes Locale go on to the next provider.
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::vector<std::string> asked;

private:
    std::map<std::string, std::string> values_;
};

// Translates a parameter as the game's translation door does: the term of the same name.
class TermProvider : public engine::ILocalizationParamsProvider {
public:
    std::optional<std::string> GetParameterValue(std::string_view name) override {
        // The false leaves the value in its stored order, since the display-order step belongs to
        // the finished text.
        return Locale::TryGetTranslation(name, false);
    }
};

class CountingTarget : public engine::ILocalizeTarget {
public:
    void OnLocalize() override {
        ++calls;
        // Noted during the call, to show that the new language is already current when the
        // localizers run.
        seenLanguage = Locale::CurrentLanguageCode();
    }
    int calls = 0;
    std::string seenLanguage;
};

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::Reset();
        // The load messages appear here, before a test body starts, and the capture ends with this
        // function, so the entries are copied out for the tests.
        engine::LogCapture capture;
        ASSERT_TRUE(Locale::Load(TestTables));
        loadLog_ = capture.Entries();
    }
    void TearDown() override { Locale::Reset(); }

    std::vector<engine::LogEntry> loadLog_;
};

TEST_F(LocaleTest, LanguagesLoadInOrderAndBadEntriesAreSkippedWithALog) {
    std::vector<std::string> codes;
    for (const LanguageInfo& language : Locale::Languages()) {
        codes.push_back(language.code);
    }
    // A language whose table cannot be read (fr) stays in the list, while entries with a bad,
    // missing or repeated code are dropped. The first language of the list becomes the current
    // one.
    EXPECT_EQ(codes, (std::vector<std::string>{"en", "he", "fr"}));
    EXPECT_EQ(Locale::CurrentLanguageCode(), "en");
    EXPECT_EQ(Locale::CurrentLanguage(), "English");

    auto logged = [&](std::string_view text) {
        return std::any_of(loadLog_.begin(), loadLog_.end(), [&](const auto& e) { return e.text == text; });
    };
    EXPECT_TRUE(logged("Invalid language code: ../escape"));
    EXPECT_TRUE(logged("Language entry without a code"));
    EXPECT_TRUE(logged("Duplicate language code: en"));
    EXPECT_TRUE(logged("Language table missing or malformed: fr"));
    EXPECT_TRUE(logged("Language table en: term Number is not a text"));
}

TEST_F(LocaleTest, TermsKeepTableOrderAndTheGameCanPickItsTips) {
    const std::vector<std::string> expected = {"Tips.Sentence.2", "Menu.Play", "Tips.Sentence.0", "Greeting",
                                               "Unclosed", "Self", "Tips.Sentence.1",
                                               "!Font(DO NOT TRANSLATE!)", "!Material(DO NOT TRANSLATE!)",
                                               // then what only the later tables have, in their order
                                               "Version", "Two.Lines", "Long", "Only.Hebrew"};
    EXPECT_EQ(Locale::GetTermsList(), expected);

    // The tips come out as 2, 0, 1, the order of the table and not of their numbers. Sorting the
    // term list would change which tip a position means.
    std::vector<std::string> tips;
    for (const auto& term : Locale::GetTermsList()) {
        if (term.starts_with("Tips.Sentence")) {
            tips.push_back(Locale::GetTranslation(term));
        }
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"Vents connect the cells.", "Guards buy equipment.",
                                              "Dig with a shovel."}));
}

TEST_F(LocaleTest, LanguageIsChosenByCodeOrName) {
    struct Case {
        const char* given;
        const char* code;
    };
    // The cases alternate between Hebrew and English, starting from English, so each call is a
    // real switch and none can pass by leaving the language as it was. Upper and lower case do not
    // matter for codes or names.
    for (const Case& c : {Case{"he", "he"}, Case{"English", "en"}, Case{"HEBREW", "he"}, Case{"EN", "en"}}) {
        SCOPED_TRACE(c.given);
        EXPECT_TRUE(Locale::SetCurrentLanguage(c.given));
        EXPECT_EQ(Locale::CurrentLanguageCode(), c.code);
    }
}

TEST_F(LocaleTest, UnknownLanguageIsLoggedAndKeepsTheCurrentOne) {
    // Hebrew is not the first language, so falling back to the default would be noticed below.
    Locale::SetCurrentLanguage("he");
    int changes = 0;
    Locale::AddLanguageChangedListener([&](const LanguageInfo&) { ++changes; });
    engine::LogCapture capture;
    EXPECT_FALSE(Locale::SetCurrentLanguage("Klingon"));
    EXPECT_TRUE(capture.Contains("Unknown language: Klingon"));
    EXPECT_EQ(Locale::CurrentLanguageCode(), "he");
    EXPECT_EQ(changes, 0);
}

TEST_F(LocaleTest, SwitchingLanguageReLocalizesThenRaisesTheEvent) {
    CountingTarget target;
    std::vector<std::string> order;
    Locale::AddLocalizer(&target);
    Locale::AddLocalizer(&target); // once only
    Locale::AddLocalizer([&] { order.push_back("localizer:" + Locale::GetTranslation("Menu.Play", false)); });
    Locale::AddLanguageChangedListener([&](const LanguageInfo& language) {
        order.push_back("changed:" + language.code + (language.rightToLeft ? ":rtl" : ""));
    });
    // Two are counted: the target, though added twice, and the function. The language listener is
    // kept apart and does not count.
    EXPECT_EQ(Locale::LocalizerCount(), 2u);

    ASSERT_TRUE(Locale::SetCurrentLanguage("Hebrew"));
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(target.seenLanguage, "he");
    // The localizer's text is already Hebrew and stands before the change event, so whoever
    // handles the event finds the labels refreshed.
    EXPECT_EQ(order, (std::vector<std::string>{"localizer:שחק", "changed:he:rtl"}));

    // The same language again changes nothing.
    Locale::SetCurrentLanguage("he");
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(order.size(), 2u);

    // LocalizeAll on request, without an event.
    Locale::LocalizeAll();
    EXPECT_EQ(target.calls, 2);
    EXPECT_EQ(order.size(), 3u);

    Locale::RemoveLocalizer(&target);
    Locale::SetCurrentLanguage("en");
    EXPECT_EQ(target.calls, 2);
}

TEST_F(LocaleTest, LocalizersRemovedOrFailingDuringARunDoNotStopTheOthers) {
    CountingTarget last;
    // Filled in only after the first localizer is registered. That lambda captures it by reference
    // and so sees the real id when it runs.
    Locale::ListenerId second = 0;
    int secondCalls = 0;
    Locale::AddLocalizer([&] {
        Locale::RemoveLocalizer(second); // a window closed by another one's refresh
        throw std::runtime_error("broken label");
    });
    second = Locale::AddLocalizer([&] { ++secondCalls; });
    Locale::AddLocalizer(&last);

    engine::LogCapture capture;
    // The first callback removes the second before its turn and then throws. The removed one must
    // not be called, and the last must still run, with the failure logged.
    Locale::LocalizeAll();
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(last.calls, 1);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Localization callback failed: broken label"));
}

TEST_F(LocaleTest, LocalizerBoundToAnOwnerEndsWithIt) {
    auto owner = std::make_shared<engine::LifeToken>();
    int calls = 0;
    auto killer = [&] { owner->alive = false; }; // the owner destroyed by an earlier refresh
    Locale::ListenerId first = Locale::AddLocalizer(killer);
    Locale::AddLocalizer(owner, [&] { ++calls; });
    EXPECT_EQ(Locale::LocalizerCount(), 2u);

    // The first callback ends the owner's life in the middle of the run, so the second is skipped,
    // and its entry is dropped, which takes the count from 2 to 1.
    Locale::LocalizeAll();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Locale::LocalizerCount(), 1u);

    Locale::RemoveLocalizer(first);
    // An owner that is already dead gets nothing registered, and the returned id 0 says so.
    EXPECT_EQ(Locale::AddLocalizer(owner, [&] { ++calls; }), 0u); // already gone
    Locale::LocalizeAll();
    EXPECT_EQ(calls, 0);
}

TEST_F(LocaleTest, RightToLeftFlagFollowsTheLanguage) {
    EXPECT_FALSE(Locale::IsRightToLeft());
    Locale::SetCurrentLanguage("he");
    EXPECT_TRUE(Locale::IsRightToLeft());
    Locale::Reset();
    EXPECT_FALSE(Locale::IsRightToLeft()); // nothing loaded
}

TEST_F(LocaleTest, RightToLeftTextsAreTurnedIntoDisplayOrder) {
    Locale::SetCurrentLanguage("he");
    struct Case {
        const char* key;
        int maxLineLength;
        const char* display;
    };
    const Case cases[] = {
        {"Menu.Play", 0, "קחש"},
        {"Version", 0, "(השדח) 1.25 הסרג"}, // numbers read left to right, brackets mirrored
        {"Two.Lines", 0, "דג בא\nוה"},      // line order is the caller's business
        {"Long", 5, "דג בא\nחז וה"},
        {"Long", 0, "חז וה דג בא"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Locale::GetTranslation(c.key, true, c.maxLineLength), c.display);
    }
    // With false the text comes back as stored, for callers that do not want display order.
    EXPECT_EQ(Locale::GetTranslation("Version", false), "גרסה 1.25 (חדשה)");

    Locale::SetCurrentLanguage("en");
    // The line length has no effect for a left-to-right language: the sentence stays whole even
    // with a limit of 4.
    EXPECT_EQ(Locale::GetTranslation("Tips.Sentence.1", true, 4), "Dig with a shovel.");
}

TEST_F(LocaleTest, ParametersComeFromTheFirstProviderThatHasThem) {
    MapProvider first(Values{{"PLAYER", "Ada"}});
    MapProvider second(Values{{"PLAYER", "Bo"}, {"DAY", "3"}});
    Locale::AddParameterProvider(&first);
    Locale::AddParameterProvider(&second);
    // Adding a provider again has no effect. This shows further down, where a single removal is
    // enough for it not to be asked any more.
    Locale::AddParameterProvider(&first);
    EXPECT_TRUE(Locale::HasParameterProvider(&first));

    // PLAYER comes from the first provider, although the second has it too, and DAY is missing in
    // the first and so falls through to the second.
    EXPECT_EQ(Locale::GetTranslation("Greeting"), "Hello Ada, day 3!");
    EXPECT_EQ(Locale::GetTranslation("Greeting", true, 0, false), "Hello {[PLAYER]}, day {[DAY]}!");
    // A placeholder without its closing part is left in the text as it stands.
    EXPECT_EQ(Locale::GetTranslation("Unclosed"), "Value {[PLAYER");

    Locale::RemoveParameterProvider(&first);
    // Clears the names asked so far, so that the list shows only what happens after the removal.
    first.asked.clear();
    EXPECT_EQ(Locale::GetTranslation("Greeting"), "Hello Bo, day 3!");
    EXPECT_TRUE(first.asked.empty());

    Locale::RemoveParameterProvider(&second);
    EXPECT_EQ(Locale::GetTranslation("Greeting"), "Hello {[PLAYER]}, day {[DAY]}!");

    // Parameters are applied before the display-order fix.
    Locale::AddParameterProvider(&first);
    Locale::SetCurrentLanguage("he");
    // The name stays readable because it was in the text when the order was fixed: the Hebrew word
    // is turned and the Latin run keeps its direction.
    EXPECT_EQ(Locale::GetTranslation("Greeting"), "Ada םולש");
}

TEST_F(LocaleTest, ATermThatNamesItselfEnds) {
    TermProvider provider;
    Locale::AddParameterProvider(&provider);
    // The term's text contains a placeholder for itself, so each filling brings in another one.
    // Locale has to stop after a limited number of rounds, which leaves an unfilled placeholder in
    // the result.
    std::string text = Locale::GetTranslation("Self");
    EXPECT_TRUE(text.starts_with("loop loop ")) << text;
    EXPECT_NE(text.find("{[Self]}"), std::string::npos) << text;
}

TEST_F(LocaleTest, MissingTermIsEmpty) {
    EXPECT_EQ(Locale::GetTranslation("No.Such.Term"), "");
    // The optional tells a missing term apart from one whose text is empty; GetTranslation gives
    // "" for both.
    EXPECT_FALSE(Locale::TryGetTranslation("No.Such.Term").has_value());
    EXPECT_FALSE(Locale::HasTerm("Only.Hebrew")); // other tables do not fill in
    EXPECT_EQ(Locale::GetTranslation("Only.Hebrew"), "");
    Locale::SetCurrentLanguage("fr"); // its table failed to load
    EXPECT_EQ(Locale::GetTranslation("Menu.Play"), "");
}

TEST_F(LocaleTest, FontAndMaterialAreTermsOfTheLanguage) {
    EXPECT_EQ(Locale::GetFontName(), "LatinFont");
    EXPECT_EQ(Locale::GetMaterialName(), "LatinFont Outline");
    Locale::SetCurrentLanguage("he");
    // The names are stored as ordinary terms of each table, but they are identifiers to look up
    // and not text to show, so the right-to-left step must not touch them.
    EXPECT_EQ(Locale::GetFontName(), "HebrewFont"); // never reversed
    EXPECT_EQ(Locale::GetMaterialName(), "HebrewFont Outline");
}

TEST_F(LocaleTest, ReloadKeepsTheCurrentLanguage) {
    Locale::SetCurrentLanguage("he");
    // Loading again without a Reset in between refreshes the tables only; the choice of language
    // survives.
    ASSERT_TRUE(Locale::Load(TestTables));
    EXPECT_EQ(Locale::CurrentLanguageCode(), "he");
}

TEST(LocaleLoading, MissingOrMalformedLanguageListFails) {
    // Clears anything loaded earlier in the process, which would otherwise make the IsLoaded check
    // below fail.
    Locale::Reset();
    for (const char* folder : {"tests/engine/data/nowhere", "tests/engine/data/i18n_broken"}) {
        SCOPED_TRACE(folder);
        engine::LogCapture capture;
        EXPECT_FALSE(Locale::Load(std::filesystem::path(GAME_SOURCE_DIR) / folder));
        EXPECT_TRUE(capture.ContainsPart("Language list missing or malformed: "));
        EXPECT_FALSE(Locale::IsLoaded());
    }
}

TEST(LocaleLoading, ShippedTablesStartWithEnglishAndHaveARightToLeftLanguage) {
    Locale::Reset();
    // Drops any data directory set by other tests. The 0 passed to setenv below keeps a
    // GAME_DATA_DIR that the environment already has, and the source tree's data is used only
    // without one.
    engine::Resources::ResetDataDirectory();
    ::setenv("GAME_DATA_DIR", GAME_SOURCE_DIR "/data", 0);
    engine::LogCapture capture;
    ASSERT_TRUE(Locale::Initialize());
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 0u);
    ASSERT_FALSE(Locale::Languages().empty());
    EXPECT_EQ(Locale::CurrentLanguageCode(), "en");
    EXPECT_TRUE(std::any_of(Locale::Languages().begin(), Locale::Languages().end(),
                            [](const LanguageInfo& l) { return l.rightToLeft; }));
    EXPECT_FALSE(Locale::GetFontName().empty());

    // Settings may choose the language before any text was asked for.
    Locale::Reset();
    // Nothing calls Initialize after the Reset above, so success means that SetCurrentLanguage
    // loads the tables itself when none are loaded.
    EXPECT_TRUE(Locale::SetCurrentLanguage("Arabic"));
    EXPECT_TRUE(Locale::IsRightToLeft());
    Locale::Reset();
}

} // namespace
