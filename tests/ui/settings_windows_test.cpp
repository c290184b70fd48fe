// The settings tabs: each change writes exactly its one field into the stored record and applies it;
// rebinding, the resolution list, and the account panel's link toggle.
#include "core/game_services.h"
#include "core/social_services.h"
#include "core/ui_widgets.h"
#include "engine/assets/locale.h"
#include "engine/assets/preferences.h"
#include "engine/platform/input_devices.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "tests/ui/menu_fixture.h"
#include "ui/settings_windows.h"

#include <gtest/gtest.h>

namespace {

using core::SettingsData;

// Reads the record back from the preferences, not from the settings manager, so it shows what was
// really saved. If the text does not parse, the expectation fails the test and a default record is
// returned so the caller can go on.
SettingsData Stored() {
    const auto text = engine::Preferences::GetString(core::LocalSaveStorage::SettingsKey);
    auto settings = SettingsData::FromJson(text, "test");
    EXPECT_TRUE(settings.has_value());
    return settings.value_or(SettingsData{});
}

class SettingsWindowsTest : public ui_tests::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        StartConnected(server);
        ui::MainMenuNavigation::Instance()->OpenWindow(ui::MainMenuWindow::Main);
        menu->OpenSettings();
        world.Step();
        settings = menu->settings.Get();
    }
    // Clicks the tab as a player would, then searches without asking for inactive objects, so
    // finding the panel also shows that the tab opened. The check is not fatal: a null panel is
    // still returned.
    template <class Panel> Panel* ShowTab(const std::string& tab) {
        Pointer().Click(settings->FindChild("Tabs/" + tab));
        Panel* panel = settings->GetComponentInChildren<Panel>();
        EXPECT_NE(panel, nullptr) << tab;
        return panel;
    }
    test_support::TestGameServer server;
    engine::GameObject* settings = nullptr;
};

TEST_F(SettingsWindowsTest, EachChangeStoresItsOneFieldAtOnce) {
    // `change` works the widget, and `expected` makes the same change by hand on a copy of the
    // record taken beforehand.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void(SettingsData&)> expected;
    };
    auto* audio = ShowTab<ui::SettingsAudioWindow>("Settings.Tab.Audio");
    // The order matters, as each case starts from the record the one before it left. Ambience goes
    // off first and stores 0, so turning it on is a real change and stores 100.
    const std::vector<Case> audioCases = {
        // A whole-number slider: 42.7 stands at 43.
        {"music volume", [&] { audio->audioSliders[2]->SetValue(42.7f); },
         [](SettingsData& s) { s.Volumes["Music"] = 43; }},
        {"ambience off", [&] { audio->ambientToggle->SetIsOn(false); },
         [](SettingsData& s) { s.Volumes["Ambience"] = 0; }},
        {"ambience on", [&] { audio->ambientToggle->SetIsOn(true); },
         [](SettingsData& s) { s.Volumes["Ambience"] = 100; }},
        {"microphone", [&] { audio->microphoneSpeakingModeDropDown->SetValue(2); },
         [](SettingsData& s) { s.VoiceChatSpeakingMode = core::MicrophoneActivationMode::None; }},
    };
    const auto run = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The copy is taken before the change, so a toggle's expectation is the opposite of
            // whatever was stored. Comparing whole records also catches a change that writes a
            // second field.
            SettingsData expected = Stored();
            c.expected(expected);
            c.change();
            EXPECT_EQ(Stored(), expected);
            EXPECT_EQ(core::SettingsManager::Instance()->GetSettings(), expected);
        }
    };
    run(audioCases);
    EXPECT_EQ(audio->audioTexts[2]->text, "43");

    auto* gameplay = ShowTab<ui::SettingsGameplayWindow>("Settings.Tab.Gameplay");
    // The slider value is cut to two decimals, not rounded: 1.239 is stored as 1.23, where
    // rounding would give 1.24. The label shows the stored value.
    run({
        {"streamer mode",
         [&] { gameplay->streamerModeToggle->SetIsOn(!gameplay->streamerModeToggle->isOn()); },
         [](SettingsData& s) { s.StreamerMode = !s.StreamerMode; }},
        {"sensitivity", [&] { gameplay->sensitivitySlider->SetValue(1.239f); },
         [](SettingsData& s) { s.sensitivity = 1.23f; }},
    });
    EXPECT_EQ(gameplay->sensitivityText->text, "1.23x");

    auto* graphics = ShowTab<ui::SettingsGraphicsWindow>("Settings.Tab.Graphics");
    // Shadow quality stops at 3: a stored 2 becomes 3, and a stored 3 stays 3. The render scale is
    // cut like the sensitivity, so 0.777 becomes 0.77.
    run({
        {"shadows", [&] { graphics->shadowQualityButton->Next(); },
         [&](SettingsData& s) { s.shadowQuality = std::min(s.shadowQuality + 1, 3); }},
        {"render scale", [&] { graphics->renderScaleSlider->SetValue(0.777f); },
         [](SettingsData& s) { s.renderScale = 0.77f; }},
        {"ambient occlusion",
         [&] { graphics->ambientOcclusionToggle->SetIsOn(!graphics->ambientOcclusionToggle->isOn()); },
         [](SettingsData& s) { s.ambientOcclusion = !s.ambientOcclusion; }},
    });
    EXPECT_EQ(graphics->renderScaleText->text, "0.77");

    auto* video = ShowTab<ui::SettingsVideoWindow>("Settings.Tab.Video");
    run({
        {"vsync", [&] { video->vSyncToggle->SetIsOn(!video->vSyncToggle->isOn()); },
         [](SettingsData& s) { s.vSync = !s.vSync; }},
        {"frame rate", [&] { video->maxFpsSlider->SetValue(90.0f); }, [](SettingsData& s) { s.maxFPS = 90; }},
        {"screen mode", [&] { video->fullscreenModeDropDown->SetValue(3); },
         [](SettingsData& s) { s.fullscreenMode = 3; }},
    });
}

TEST_F(SettingsWindowsTest, ALanguageChangeRelabelsTheScreens) {
    auto* gameplay = ShowTab<ui::SettingsGameplayWindow>("Settings.Tab.Gameplay");
    // This is the label of the main menu's Settings button, outside the settings panel, so it
    // shows that a language change reaches other screens. The same text object is checked
    // throughout, so it must be relabelled in place.
    engine::Text* playLabel = menu->gameObject()
                                  ->FindChild("MenuCanvas/Main/MainButtons/Buttons/Settings/Label")
                                  ->GetComponent<engine::Text>();
    EXPECT_EQ(playLabel->text, "Settings");
    const auto& options = gameplay->languageDropDown->options;
    // The entry is found by its text, so the test does not depend on where the language stands in
    // the list.
    const auto arabic =
        std::find_if(options.begin(), options.end(), [](const auto& o) { return o.text == "Arabic"; });
    ASSERT_NE(arabic, options.end());
    gameplay->languageDropDown->SetValue(static_cast<int>(arabic - options.begin()));
    EXPECT_EQ(Stored().language, "Arabic");
    world.Step();
    // Both checks are needed: if the translation were missing and came back in English, the first
    // would still pass and the second would fail.
    EXPECT_EQ(playLabel->text, core::TranslationManager::GetTranslation("Menu.Settings"));
    EXPECT_NE(playLabel->text, "Settings");
    gameplay->languageDropDown->SetValue(0);
    world.Step();
    EXPECT_EQ(playLabel->text, "Settings");
}

TEST_F(SettingsWindowsTest, RebindingTakesTheNextPressAndEscapeCancels) {
    auto* controls = ShowTab<ui::SettingsControlsWindow>("Settings.Tab.Controls");
    ASSERT_GE(controls->controlButtons.size(), 2u);
    const auto label = [&](std::size_t i) {
        return controls->controlButtons[i].gameObject->GetComponentInChildren<engine::Text>(true)->text;
    };
    // Kept to compare with after each cancelled rebinding. Labels show the control without its
    // device prefix, as "<Mouse>/rightButton" is shown as "rightButton" below.
    const std::string first = label(0);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.find("<Keyboard>/"), std::string::npos);
    Pointer().Click(controls->controlButtons[0].gameObject.Get());
    EXPECT_EQ(label(0), "Binding");
    // A second button restores the first label.
    Pointer().Click(controls->controlButtons[1].gameObject.Get());
    EXPECT_EQ(label(0), first);
    EXPECT_EQ(label(1), "Binding");
    // A mouse button binds, pressed away from the rebind buttons (a press on one is its click).
    Pointer().MoveTo(engine::Vector2{5.0f, 5.0f});
    // Press and release are queued in separate steps, so each is seen in a frame of its own.
    world.devices().mouse.QueueButton(engine::MouseButton::Right, true);
    world.Step();
    world.devices().mouse.QueueButton(engine::MouseButton::Right, false);
    world.Step();
    const std::string key1 = controls->controlButtons[1].controlKey;
    EXPECT_EQ(Stored().KeyboardKeys[key1], "<Mouse>/rightButton");
    EXPECT_EQ(label(1), "rightButton");
    EXPECT_FALSE(controls->rebinding().has_value());
    // Escape cancels: nothing is stored and the label comes back.
    const SettingsData before = Stored();
    Pointer().Click(controls->controlButtons[0].gameObject.Get());
    engine::KeyboardTyper([this] { world.Step(); }).Press(engine::Key::Escape);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(label(0), first);
}

TEST_F(SettingsWindowsTest, ResolutionsDifferingOnlyInRefreshRateGiveOneEntryWithTheLastRate) {
    // The panel is fetched while its tab is still closed, hence the search that includes inactive
    // objects. The replaced resolution source has to be in place before ShowTab opens the tab and
    // the list is read.
    auto* video = settings->GetComponentInChildren<ui::SettingsVideoWindow>(true);
    video->screenResolutions = [] {
        return std::vector<ui::SettingsVideoWindow::Resolution>{
            {1280, 720, 60}, {1920, 1080, 60}, {1920, 1080, 144}};
    };
    ShowTab<ui::SettingsVideoWindow>("Settings.Tab.Video");
    // Three modes give two entries: 1280 x 720, and one 1920 x 1080 standing for both 60 and 144.
    // Choosing that entry stores 144, the rate listed last.
    ASSERT_EQ(video->resolutionDropDown->options.size(), 2u);
    EXPECT_EQ(video->resolutionDropDown->options[1].text, "1920 x 1080");
    // Selecting entry 0 first makes the move to entry 1 a real change, whichever entry was
    // selected at the start.
    video->resolutionDropDown->SetValue(0);
    video->resolutionDropDown->SetValue(1);
    EXPECT_EQ(Stored().resolutionWidth, 1920);
    EXPECT_EQ(Stored().resolutionHeight, 1080);
    EXPECT_EQ(Stored().refreshRate, 144);
}

// A social login that ends each attempt when the test says so.
class FakeLogin : public core::ISocialLoginService {
public:
    bool IsLoggedIn() const override { return false; }
    // There is no token here even after a login has delivered one through its callback. The
    // conflict dialog's test relies on this.
    std::optional<std::string> AccessToken() const override { return std::nullopt; }
    // Keeps the callback and returns, so the login stays open until the test calls `pending`: with
    // nullopt for a cancelled login, or with a string for a token. A new login replaces the
    // callback.
    void Login(std::function<void(const std::optional<std::string>&)> done) override {
        pending = std::move(done);
    }
    void Logout() override {}
    std::function<void(const std::optional<std::string>&)> pending;
};

TEST_F(SettingsWindowsTest, TheLinkToggleWaitsForTheLoginAndACancelledOneSendsNothing) {
    auto* account = ShowTab<ui::SettingsAccountWindow>("Settings.Tab.Account");
    // Without a social-login service the toggle cannot be used.
    EXPECT_FALSE(account->facebookLinkButton->button->interactable);
    FakeLogin login;
    core::ScopedGameService<core::ISocialLoginService> registration(&login);
    // The service was registered after the panel opened, so the panel has to be refreshed before
    // the toggle becomes usable.
    account->UpdateUI();
    ASSERT_TRUE(account->facebookLinkButton->button->interactable);
    EXPECT_EQ(account->accountIdText->text, "Account ID: 0");

    Pointer().Click(account->facebookLinkButton->gameObject());
    ASSERT_TRUE(login.pending);
    EXPECT_TRUE(account->waitingForLogin());
    EXPECT_FALSE(account->facebookLinkButton->button->interactable);
    login.pending(std::nullopt);
    EXPECT_FALSE(account->waitingForLogin());
    EXPECT_TRUE(account->facebookLinkButton->button->interactable);
    // The AFK message serves as a marker. Messages arrive in the order sent, so once tag 14 is
    // there, an account request from the cancelled login would have arrived too, and a count of 0
    // for tag 7 can be relied on.
    server_client::ClientRequestsSender::LocalIsAFK();
    ASSERT_TRUE(server.WaitFor([&] { return server.CountReceived(14) == 1; }, std::chrono::minutes(1)));
    EXPECT_EQ(server.CountReceived(7), 0);

    // A token links; the server's answer shows the account as linked.
    Pointer().Click(account->facebookLinkButton->gameObject());
    login.pending(std::string("token-1"));
    // The token alone does not switch the toggle on; that comes with the server's answer, which
    // also changes the shown account id from 0 to 4242.
    ASSERT_TRUE(StepUntil([&] { return account->facebookLinkButton->IsOn; }));
    EXPECT_EQ(account->accountIdText->text, "Account ID: 4242");
}

TEST_F(SettingsWindowsTest, TheConflictDialogSendsOneRequestPerButtonOrNothingWithoutAToken) {
    FakeLogin login;
    // Registered before the tab opens, so the toggle is usable from the start and no UpdateUI call
    // is needed.
    core::ScopedGameService<core::ISocialLoginService> registration(&login);
    auto* account = ShowTab<ui::SettingsAccountWindow>("Settings.Tab.Account");
    Pointer().Click(account->facebookLinkButton->gameObject());
    // The scripted server answers this token with a conflict, and that answer opens the dialog, so
    // the test has to wait for it.
    login.pending(std::string(test_support::MenuScript::kConflictToken));
    ui::ExistingLinkDialogUI* dialog = menu->existingLinkDialogUI.Get();
    ASSERT_TRUE(StepUntil([&] { return dialog->gameObject()->activeSelf(); }));
    EXPECT_NE(dialog->title->text.find("Facebook"), std::string::npos);
    // A result of 0 from rfind with start position 0 means the text begins with this heading; the
    // time after it is left unchecked.
    EXPECT_EQ(dialog->creationTimeCurrent->text.rfind("Creation Time\n", 0), 0u);
    // The fake has no token to give: the button sends nothing, logs and hides.
    const int accountRequests = server.CountReceived(7);
    engine::LogCapture log;
    dialog->KeepCurrent();
    EXPECT_FALSE(dialog->gameObject()->activeSelf());
    EXPECT_TRUE(log.ContainsPart("sends nothing"));
    // The same marker as in the link test: when it arrives, anything KeepCurrent had sent would
    // have arrived before it.
    server_client::ClientRequestsSender::LocalIsAFK();
    ASSERT_TRUE(server.WaitFor([&] { return server.CountReceived(14) == 1; }, std::chrono::minutes(1)));
    EXPECT_EQ(server.CountReceived(7), accountRequests);
}

} // namespace
