/*
 * Covers the path from a translation key to the text on a label: table look-up, parameters,
 * placeholders, then font and line order. The fixture writes small language files to a temporary
 * directory and loads them into the static Locale, which the helpers read. Many of the message
 * helpers also read static session state such as the local role and the map, so tests set those
 * before the call. Unknown enum values are expected to give an empty result and an error in the
 * log.
 */
#include "core/game_session_state.h"
#include "core/item_text_keys.h"
#include "core/localized_messages.h"
#include "core/text_localizer.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using core::LocalizedMessages;
using core::TranslationManager;

// Every key of the English table reads "<key>" so a test sees which key was looked up; a few
// carry placeholders or parameters. The right-to-left table has only what the tests need.
class TextsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // The random number keeps test runs that share the temporary directory out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("core_texts_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        Write("languages.json", nlohmann::json::array({{{"code", "en"}, {"name", "English"}},
                                                       {{"code", "ar"}, {"name", "Arabic"}, {"rtl", true}}}));
        // ordered_json keeps the keys in the order they are added, while plain json would sort
        // them. The test of the tips relies on that order.
        nlohmann::ordered_json en;
        // These two entries are not texts to show: they name the font and material that a label
        // receives along with its text in this language.
        en["!Font(DO NOT TRANSLATE!)"] = "LatinFont";
        en["!Material(DO NOT TRANSLATE!)"] = "LatinMaterial";
        for (const char* key : {"Role.Prisoner",
                                "Role.Guard",
                                "GameResult.PrisonersWon",
                                "GameResult.GuardsWon",
                                "GameResult.DaysPassedNoEscapes",
                                "GameResult.AllEscaped",
                                "GameResult.AllGuardsLeft",
                                "GameResult.AllPrisonersLeft",
                                "Popup.GameLeaveReason.Kicked",
                                "Popup.GameLeaveReason.AFK",
                                "Task.Computer.Title",
                                "Task.Wires.Title",
                                "Task.Soccer.Title",
                                "Task.Plants.Title",
                                "Statistics.Term.Escapes",
                                "Statistics.Term.UnlockedGoldenDoor",
                                "Item.Name.3",
                                "Item.Description.3",
                                "Item.Property.ContainsMetal",
                                "Item.Property.CanOpenVent",
                                "Popup.EscapeVehicle.Map2"}) {
            en[key] = std::string("<") + key + ">";
        }
        // Here the values differ from their keys, so that the tests can see which arguments were
        // filled in and in what order.
        en["GameResult.DaysPassed"] = "{0} of {1} escaped";
        en["Popup.GameLeaveReason.LostConnection"] = "Lost: {0}";
        en["Popup.PackageDropMessage"] = "Drop at {0}";
        // Each place names its map and its zero-based index, so "place 2.1" can only come from the
        // second entry of map 2.
        for (int map = 1; map <= 3; ++map) {
            for (int i = 0; i < 3; ++i) {
                en["PackageDrop.Locations.Map" + std::to_string(map) + "." + std::to_string(i)] =
                    "place " + std::to_string(map) + "." + std::to_string(i);
            }
        }
        // A key that is no tip sits between the two tips, so the tips have to be picked by their
        // term and not as a block of neighbouring rows.
        en["Tips.Sentence.0"] = "first tip";
        en["Other.Key"] = "not a tip";
        en["Tips.Sentence.1"] = "press {[ActionKey]}";
        en["ActionKey"] = "E";
        Write("en.json", en);
        nlohmann::ordered_json ar;
        ar["!Font(DO NOT TRANSLATE!)"] = "ArabicFont";
        ar["!Material(DO NOT TRANSLATE!)"] = "ArabicMaterial";
        Write("ar.json", ar);

        // Locale is static, so whatever an earlier test loaded is cleared first. If one of the
        // assertions fails, googletest skips the test body.
        engine::Locale::Reset();
        ASSERT_TRUE(engine::Locale::Load(dir_));
        ASSERT_TRUE(engine::Locale::SetCurrentLanguage("en"));
        core::GameSessionState::ResetToDefaults();
    }
    void TearDown() override {
        engine::Locale::Reset();
        core::GameSessionState::ResetToDefaults();
        // The overload with an error code keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A template because json and ordered_json are different types. The temporary stream closes at
    // the end of the statement, so the file is complete before Locale loads it.
    template <typename J> void Write(const std::string& name, const J& json) {
        std::ofstream(dir_ / name) << json.dump(2);
    }

    engine::Text* MakeText() { return engine::GameObject::Create("Label")->AddComponent<engine::Text>(); }

    fs::path dir_;
};

TEST_F(TextsTest, AppliedTextsGetLineFeedsFontAndRightToLeftLineOrder) {
    engine::Text* text = MakeText();
    // The C++ literal holds a backslash followed by the letter n, two characters, which SetText
    // must turn into a real line feed.
    core::TextLocalizer::SetText(text, "first\\nsecond");
    EXPECT_EQ(text->text, "first\nsecond");
    EXPECT_EQ(text->fontName, "LatinFont");
    EXPECT_EQ(text->materialName, "LatinMaterial");

    ASSERT_TRUE(engine::Locale::SetCurrentLanguage("ar"));
    // This mixes an escaped and a real line feed. The escaped one must be converted before the
    // lines are reversed, or "first" and "second" would move as one line.
    core::TextLocalizer::SetText(text, "first\\nsecond\nthird");
    EXPECT_EQ(text->text, "third\nsecond\nfirst");
    EXPECT_EQ(text->fontName, "ArabicFont");
    EXPECT_EQ(text->materialName, "ArabicMaterial");

    core::TextLocalizer::SetText(text, "one line");
    EXPECT_EQ(text->text, "one line");
    core::TextLocalizer::SetText(text, "a\n\nb");
    EXPECT_EQ(text->text, "b\n\na"); // empty lines are kept
}

TEST_F(TextsTest, TranslatedTextsComeFromTheCurrentLanguage) {
    engine::Text* text = MakeText();
    core::TextLocalizer::SetTranslatedText(text, "Role.Guard");
    EXPECT_EQ(text->text, "<Role.Guard>");
    // A missing key gives an empty string, not the key itself.
    EXPECT_EQ(TranslationManager::GetTranslation("Missing.Key"), "");
    // A missing element is reported, not dereferenced.
    engine::LogCapture log;
    core::TextLocalizer::SetText(nullptr, "x");
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
}

TEST_F(TextsTest, TheEnabledManagerServesParametersAndRelocalizes) {
    int localized = 0;
    // Registered before the manager exists, so the count includes the localization that happens
    // when the component is first enabled.
    engine::Locale::AddLocalizer([&] { ++localized; });
    auto* object = engine::GameObject::Create("Translations");
    auto* manager = object->AddComponent<TranslationManager>();
    EXPECT_TRUE(engine::Locale::HasParameterProvider(manager));
    EXPECT_EQ(localized, 1);
    // The manager supplies ActionKey from the table itself, where it is "E", so "press
    // {[ActionKey]}" becomes "press E".
    EXPECT_EQ(engine::Locale::GetTranslation("Tips.Sentence.1", true, 0, true), "press E");
    EXPECT_EQ(manager->GetParameterValue("ActionKey"), "E");
    // An unknown parameter is nullopt, which keeps it apart from a parameter whose value is empty.
    EXPECT_EQ(manager->GetParameterValue("Nope"), std::nullopt);

    // Disabling withdraws the manager as a parameter provider. Switching off and on again raises
    // the count by just one, from 1 to 2.
    object->SetActive(false);
    EXPECT_FALSE(engine::Locale::HasParameterProvider(manager));
    object->SetActive(true);
    EXPECT_EQ(localized, 2);
    engine::Object::DestroyImmediate(object);
    // With the manager destroyed nobody supplies the parameter, and the placeholder stays as
    // written.
    EXPECT_EQ(engine::Locale::GetTranslation("Tips.Sentence.1", true, 0, true), "press {[ActionKey]}");
}

TEST_F(TextsTest, ItemKeysAndProperties) {
    EXPECT_EQ(core::ItemTextKeys::GetItemName(3), "<Item.Name.3>");
    EXPECT_EQ(core::ItemTextKeys::GetDescription(3), "<Item.Description.3>");
    EXPECT_EQ(core::ItemTextKeys::GetPropertyText(core::ItemProperty::ContainsMetal),
              "<Item.Property.ContainsMetal>");
    EXPECT_EQ(core::ItemTextKeys::GetPropertyText(core::ItemProperty::CanOpenVent),
              "<Item.Property.CanOpenVent>");
    // These properties have no text to show. nullopt tells the caller so, where a failed look-up
    // would give an empty string.
    for (auto hidden :
         {core::ItemProperty::GoldenKey, core::ItemProperty::Raft, core::ItemProperty::SpaceshipRepair}) {
        EXPECT_EQ(core::ItemTextKeys::GetPropertyText(hidden), std::nullopt);
    }
}

TEST_F(TextsTest, TipsAreEveryTipTermInTableOrderWithParameters) {
    // Without an enabled manager the second tip would keep its {[ActionKey]} placeholder.
    engine::GameObject::Create("Translations")->AddComponent<TranslationManager>();
    const std::vector<std::string> expected = {"first tip", "press E"};
    EXPECT_EQ(core::ItemTextKeys::GetTipSentences(), expected);
}

TEST_F(TextsTest, RoleAndResultTexts) {
    EXPECT_EQ(LocalizedMessages::GetRoleName(core::PlayerRole::Prisoner), "<Role.Prisoner>");
    EXPECT_EQ(LocalizedMessages::GetRoleName(core::PlayerRole::Guard), "<Role.Guard>");
    EXPECT_EQ(LocalizedMessages::GetWinnerText(core::PlayerRole::Prisoner), "<GameResult.PrisonersWon>");
    EXPECT_EQ(LocalizedMessages::GetWinnerText(core::PlayerRole::Guard), "<GameResult.GuardsWon>");

    // The session now has two prisoners, the local player and player 1, whose role is set on the
    // stored entry after it was added. That is where the 2 in "1 of 2 escaped" comes from.
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    core::GameSessionState::AddPlayer(
        core::SessionPlayerInfo(1, "a", {}, {}, core::OptionalPlatformId{}, false));
    core::GameSessionState::GetPlayer(1)->role = core::PlayerRole::Prisoner;
    using R = core::GameEndReason;
    // No escapes at all selects a separate sentence in place of "0 of 2 escaped".
    EXPECT_EQ(LocalizedMessages::GetGameEndText(R::DaysPassed, 0), "<GameResult.DaysPassedNoEscapes>");
    EXPECT_EQ(LocalizedMessages::GetGameEndText(R::DaysPassed, 1), "1 of 2 escaped");
    EXPECT_EQ(LocalizedMessages::GetGameEndText(R::AllEscaped, 2), "<GameResult.AllEscaped>");
    EXPECT_EQ(LocalizedMessages::GetGameEndText(R::AllGuardsLeft, 0), "<GameResult.AllGuardsLeft>");
    EXPECT_EQ(LocalizedMessages::GetGameEndText(R::AllPrisonersLeft, 0), "<GameResult.AllPrisonersLeft>");

    engine::LogCapture log;
    // The casts build values outside the enums. The number appears in the log, which makes an
    // unhandled value traceable.
    EXPECT_EQ(LocalizedMessages::GetWinnerText(static_cast<core::PlayerRole>(7)), std::nullopt);
    EXPECT_EQ(LocalizedMessages::GetGameEndText(static_cast<R>(9), 0), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing role 7"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing game end reason 9"));
}

TEST_F(TextsTest, LeaveReasonTexts) {
    using K = core::KickReason;
    const core::DisconnectInfo timeout{"Timed out"};
    struct Case {
        K reason;
        std::optional<core::DisconnectInfo> error;
        std::optional<std::string> expected;
    };
    // Only LostConnection uses the disconnect text; AFK ignores the one it is given. The last four
    // reasons have no message, and GameFinished stays without one even when a disconnect is
    // passed.
    const std::vector<Case> cases = {
        {K::LostConnection, timeout, "Lost: Timed out"},
        {K::LostConnection, std::nullopt, "Lost: "}, // the kick path passes no disconnect
        {K::Kicked, std::nullopt, "<Popup.GameLeaveReason.Kicked>"},
        {K::AFK, timeout, "<Popup.GameLeaveReason.AFK>"},
        {K::Requested, std::nullopt, std::nullopt},
        {K::AlreadyInGame, std::nullopt, std::nullopt},
        {K::GameClosing, std::nullopt, std::nullopt},
        {K::GameFinished, timeout, std::nullopt},
    };
    engine::LogCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizedMessages::GetLeaveReasonText(c.reason, c.error), c.expected)
            << core::ToString(c.reason);
    }
    // nullopt is a proper answer for those four reasons, so unlike an unknown enum value it must
    // not log an error.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(TextsTest, NotificationKeysAndColoursFollowTheLocalRole) {
    using N = core::NetworkedNotification;
    const engine::Color red{1, 0, 0, 1};
    const engine::Color green{0, 1, 0, 1};
    struct Case {
        N id;
        const char* key;
        engine::Color prisoner;
        engine::Color guard;
    };
    // The door events swap colour with the role: an opened door is green for a prisoner and red
    // for a guard, a closed one the reverse. The other rows look the same to both roles. Some keys
    // differ from the enumerator, as with NoItemsFoundStorage, so a key cannot be derived from the
    // enumerator's name.
    const Case cases[] = {
        {N::NoItemsFoundOnSearch, "Popup.Notification.NoItemsFoundOnSearch", green, green},
        {N::NoItemsFoundOnStorageSearch, "Popup.Notification.NoItemsFoundStorage", green, green},
        {N::UndergroundDoorOpened, "Popup.Notification.UndergroundDoorOpened", green, red},
        {N::EntranceDoorOpened, "Popup.Notification.EntranceDoorOpened", green, red},
        {N::EntraceDoorClosed, "Popup.Notification.EntranceDoorClosed", red, green},
        {N::InventoryFull, "Popup.Notification.InventoryFull", red, red},
        {N::MaxSearches, "Popup.Notification.MaxSearches", red, red},
        {N::ReachedBuyLimit, "Popup.Notification.ReachedBuyLimit", red, red},
        {N::MissingItemsToBuild, "Popup.Notification.MissingItemsToBuild", red, red},
    };
    for (const auto& c : cases) {
        for (auto role : {core::PlayerRole::Prisoner, core::PlayerRole::Guard}) {
            // GetNotification takes no role and reads it from the session, so it has to be set
            // before each call.
            core::GameSessionState::localRole = role;
            std::string key;
            engine::Color color;
            ASSERT_TRUE(LocalizedMessages::GetNotification(c.id, key, color));
            // The key itself is returned, not a translation; the English table above has no entry
            // for it.
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(color, role == core::PlayerRole::Prisoner ? c.prisoner : c.guard) << c.key;
        }
    }
    engine::LogCapture log;
    // Both outputs start with values the call must replace. On an unknown id they end up as an
    // empty key and red, so a caller that ignores the result does not show stale data.
    std::string key = "stale";
    engine::Color color = green;
    EXPECT_FALSE(LocalizedMessages::GetNotification(static_cast<N>(9), key, color));
    EXPECT_EQ(key, "");
    EXPECT_EQ(color, red);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing notification 9"));
}

TEST_F(TextsTest, TaskAndStatisticTables) {
    using T = core::TaskType;
    // The title key follows the table and not the enumerator: DeleteFiles is found under Computer.
    EXPECT_EQ(LocalizedMessages::GetTaskTitle(T::DeleteFiles), "<Task.Computer.Title>");
    EXPECT_EQ(LocalizedMessages::GetTaskTitle(T::Wires), "<Task.Wires.Title>");
    EXPECT_EQ(LocalizedMessages::GetTaskTitle(T::Soccer), "<Task.Soccer.Title>");
    EXPECT_EQ(LocalizedMessages::GetTaskTitle(T::Plants), "<Task.Plants.Title>");
    // This returns the term unresolved, so it works for BlocksDigged although the test table has
    // no such entry. GetStatName goes on to translate the term.
    EXPECT_EQ(LocalizedMessages::GetStatTermKey(core::StatType::BlocksDigged),
              "Statistics.Term.BlocksDigged");
    EXPECT_EQ(LocalizedMessages::GetStatName(core::StatType::Escapes), "<Statistics.Term.Escapes>");
    EXPECT_EQ(LocalizedMessages::GetStatName(core::StatType::UnlockedGoldenDoor),
              "<Statistics.Term.UnlockedGoldenDoor>");

    engine::LogCapture log;
    EXPECT_EQ(LocalizedMessages::GetTaskTitle(static_cast<T>(4)), std::nullopt);
    EXPECT_EQ(LocalizedMessages::GetStatName(static_cast<core::StatType>(12)), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing task 4"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "missing stat - 12"));
}

TEST_F(TextsTest, PackageDropAndVehicleTablesAreBoundsChecked) {
    const std::vector<std::string> map2 = {"place 2.0", "place 2.1", "place 2.2"};
    EXPECT_EQ(LocalizedMessages::GetPackageDropLocations(core::MapId::Map2), map2);
    // The message takes its map from the session and only the index from the caller. Index 1 on
    // Map3 is "place 3.1", which then fills {0} in "Drop at {0}".
    core::GameSessionState::map = core::MapId::Map3;
    EXPECT_EQ(LocalizedMessages::GetPackageDropMessage(1), "Drop at place 3.1");
    EXPECT_EQ(LocalizedMessages::GetEscapeVehicleText(core::MapId::Map2), "<Popup.EscapeVehicle.Map2>");

    engine::LogCapture log;
    // Each map has locations 0 to 2, so 3 and -1 are the nearest indices outside on either side.
    EXPECT_EQ(LocalizedMessages::GetPackageDropMessage(3), std::nullopt);
    EXPECT_EQ(LocalizedMessages::GetPackageDropMessage(-1), std::nullopt);
    EXPECT_EQ(LocalizedMessages::GetPackageDropLocations(static_cast<core::MapId>(4)), std::nullopt);
    EXPECT_EQ(LocalizedMessages::GetEscapeVehicleText(static_cast<core::MapId>(0)), std::nullopt);
    // Index 0 would be valid on a real map, so here the map alone causes the failure. It is
    // reported once, as a missing map and not also as a missing location.
    core::GameSessionState::map = static_cast<core::MapId>(0); // outside any game
    EXPECT_EQ(LocalizedMessages::GetPackageDropMessage(0), std::nullopt);
    const auto errors = log.Texts(engine::LogLevel::Error);
    // Five failing calls give five errors, in the order of the calls. The count is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], "Missing package drop location 3");
    EXPECT_EQ(errors[1], "Missing package drop location -1");
    EXPECT_EQ(errors[2], "Missing package drop locations of map 4");
    EXPECT_EQ(errors[3], "Missing escape vehicle of map 0");
    EXPECT_EQ(errors[4], "Missing package drop locations of map 0");
}

} // namespace
