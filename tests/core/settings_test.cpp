/*
 * Runs the settings manager in a headless world and reads back what a settings record did to the
 * screen, quality, mixer, key bindings, language, cursor and stored preferences. Start builds the
 * global object with a counting display and the manager that holds the defaults, then steps one
 * frame, so the fixture's tests call it before using the members it fills. From there most changes
 * go through SetNewSettings, which stores the record and applies it at once. Platform, locale and
 * data folder are shared by the whole process, so tests that change them must put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/game_services.h"
#include "core/global_manager.h"
#include "core/in_door_shadow_casters_logic.h"
#include "core/local_save_storage.h"
#include "core/settings_manager.h"
#include "engine/assets/locale.h"
#include "engine/assets/preferences.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/input/input_actions.h"
#include "engine/platform/backend.h"
#include "engine/platform/platform.h"
#include "engine/platform/screen.h"
#include "engine/platform/time.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

namespace {

using core::SettingsData;
using core::SettingsManager;

// The engine-backed target, counting the resolution changes it is asked for.
struct CountingDisplay : core::DisplaySettingsTarget {
    int resolutionChanges = 0;
    // Counts the call and still passes it on, so a test can check both how often a change was
    // asked for and what the screen became.
    void SetResolution(int width, int height, engine::FullScreenMode mode, int refreshRate) override {
        ++resolutionChanges;
        DisplaySettingsTarget::SetResolution(width, height, mode, refreshRate);
    }
};

// The settings write the button flag; the other two are inputs that a test sets to steer the
// cursor rule. The flag starts false so that showing the buttons is a visible change.
struct FakeMatchView : core::IMatchViewService {
    bool buttonsVisible = false;
    bool pauseOpen = false;
    bool firstPerson = true;
    void SetInteractionButtonsVisible(bool visible) override { buttonsVisible = visible; }
    bool IsPauseMenuOpen() const override { return pauseOpen; }
    bool IsFirstPersonView() const override { return firstPerson; }
};

struct FakeVoice : core::IVoiceChatSettingsService {
    int applied = 0;
    void ApplySettings() override { ++applied; }
};

class SettingsTest : public test_support::HeadlessWorldTest {
protected:
    // Language and platform outlive a single world, so they are reset here as well as in TearDown
    // and a test does not depend on the one before it.
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        engine::Platform::Reset();
    }
    void TearDown() override {
        // The world is torn down first, while the platform and language are still those its
        // objects ran with.
        HeadlessWorldTest::TearDown();
        engine::Platform::Reset();
        engine::Locale::Reset();
    }

    // The global object as the first scene makes it; Init runs before the first frame.
    SettingsManager* Start() {
        auto* object = engine::GameObject::Create("Global");
        settings_ = object->AddComponent<SettingsManager>();
        auto display = std::make_unique<CountingDisplay>();
        // The manager takes ownership on the next line, so this raw pointer is valid only as long
        // as the manager keeps that display.
        display_ = display.get();
        settings_->display = std::move(display);
        global_ = object->AddComponent<core::GlobalManager>();
        // The display and both components must be in place before this step, because the settings
        // are initialised and applied for the first time during it.
        world.Step();
        return settings_;
    }

    // Gives the path in force for an action of the Player map. With a part name it looks inside
    // the WASD composite, such as "Up" of Move; without one it takes the first binding that
    // belongs to no composite. The action and the part must exist, since neither lookup is checked
    // here.
    std::string PathOf(const char* action, std::optional<const char*> part = std::nullopt) const {
        auto* a = settings_->inputActions->FindAction(std::string("Player/") + action);
        const auto index = part ? a->FindCompositePart("WASD", *part) : a->FirstPlainBinding();
        return a->bindings()[*index].effectivePath();
    }

    // Null until Start runs, and replaced by each further Start.
    SettingsManager* settings_ = nullptr;
    core::GlobalManager* global_ = nullptr;
    CountingDisplay* display_ = nullptr;
    // The game mixer's parameter in dB.
    float Mixer(const char* name) const {
        // A value far above any the settings produce, so a parameter that could not be read does
        // not pass for a real level.
        float db = 1000.0f;
        EXPECT_TRUE(engine::AudioSystem::Current()->mixer().GetFloat(name, db)) << name;
        return db;
    }
    // Sets 5 dB, which the settings cannot produce because full volume is 0 dB. A parameter that a
    // change failed to write therefore stands out.
    static void ResetMixer() {
        for (const char* name : {"Master", "Effects", "Music", "UI", "VoiceChat", "Ambience"}) {
            engine::AudioSystem::Current()->mixer().SetFloat(name, 5.0f);
        }
    }
};

TEST(SettingsVolumeTest, VolumesBecomeDecibelsWithinZeroToHundred) {
    // The level is 20 * log10(volume / 100): 50 gives about -6.02, 10 gives -20 and 1 gives -40.
    // Volumes above 100 are held at 0 dB, and zero or less becomes -80, because the logarithm of
    // zero is not finite.
    const std::pair<int, float> cases[] = {{100, 0.0f}, {50, -6.0206f}, {10, -20.0f}, {0, -80.0f},
                                           {150, 0.0f}, {-5, -80.0f},   {1, -40.0f},  {2147483647, 0.0f}};
    for (const auto& [volume, db] : cases) {
        const float result = SettingsManager::VolumeToDecibels(volume);
        EXPECT_TRUE(std::isfinite(result)) << volume;
        EXPECT_NEAR(result, db, 0.001f) << volume;
    }
    // The setting is a power of two: 0, 1 and 3 give 1, 2 and 8 samples. A setting of 4 is outside
    // the range and falls back to 1 sample instead of 16.
    EXPECT_EQ(SettingsManager::AntiAliasingSamples(0), 1);
    EXPECT_EQ(SettingsManager::AntiAliasingSamples(1), 2);
    EXPECT_EQ(SettingsManager::AntiAliasingSamples(3), 8);
    EXPECT_EQ(SettingsManager::AntiAliasingSamples(4), 1);
}

TEST_F(SettingsTest, AFreshInstallStoresThePlatformDefaultsWithTheCurrentScreen) {
    Start();
    ASSERT_EQ(SettingsManager::Instance(), settings_);
    // Read back from the preferences and not from the manager, to show that a first start also
    // writes the record.
    const auto stored =
        SettingsData::FromJson(engine::Preferences::GetString(core::LocalSaveStorage::SettingsKey), "stored");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, settings_->GetSettings());
    EXPECT_EQ(stored->resolutionWidth, engine::Screen::width());
    EXPECT_EQ(stored->refreshRate, engine::Screen::refreshRate());
    EXPECT_EQ(stored->maxFPS, engine::Screen::refreshRate());
    EXPECT_EQ(stored->KeyboardKeys, global_->defaultPCSettings->KeyboardKeys);
    // The screen's own size and refresh rate replace those of the default record before it is
    // applied, so nothing is left to change.
    EXPECT_EQ(display_->resolutionChanges, 0) << "the stored screen is the current one";
    EXPECT_EQ(engine::Time::targetFrameRate(), engine::Screen::refreshRate());
    // The default music volume is 60, so the level is 20 * log10(0.6), about -4.44 dB.
    EXPECT_NEAR(Mixer("Music"), 20.0f * std::log10(0.6f), 0.001f);
    EXPECT_EQ(Mixer("Master"), 0.0f);
    EXPECT_EQ(Mixer("Ambience"), 0.0f);
    // In order: no vertical sync, texture limit 0, 4 samples, render scale 1, ambient occlusion
    // on, shadow distance 30 and level-of-detail bias 10.
    EXPECT_EQ(display_->quality, (core::GraphicsQualityState{0, 0, 4, 1.0f, true, 30.0f, 10.0f}));
    EXPECT_EQ(PathOf("Move", "Up"), "<Keyboard>/w");
}

// Each stored change and what it leaves in the engine's state, the mixer and the bindings.
TEST_F(SettingsTest, StoredSettingsAreAppliedToTheEngine) {
    Start();
    // Each case changes its own copy of this record, so a check sees the effect of that one
    // change.
    const SettingsData base = settings_->GetSettings();
    struct Case {
        const char* name;
        std::function<void(SettingsData&)> change;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"volumes",
         [](SettingsData& s) {
             // This replaces the whole map. The last two entries are out of range on purpose: 140
             // is held at 0 dB and -3 at -80 dB.
             s.Volumes = {{"Master", 0}, {"Effects", 50}, {"UI", 140}, {"Music", -3}};
         },
         [&] {
             EXPECT_EQ(Mixer("Master"), -80.0f);
             EXPECT_NEAR(Mixer("Effects"), -6.0206f, 0.001f);
             EXPECT_EQ(Mixer("UI"), 0.0f);
             EXPECT_EQ(Mixer("Music"), -80.0f);
         }},
        {"streamer mode",
         [](SettingsData& s) {
             s.StreamerMode = true;
             // Full volume is set together with streamer mode, to show that the mode silences the
             // music whatever its slider says.
             s.Volumes["Music"] = 100;
         },
         [&] { EXPECT_EQ(Mixer("Music"), -80.0f); }},
        {"resolution",
         [](SettingsData& s) {
             s.resolutionWidth = 1920;
             s.resolutionHeight = 1080;
             s.fullscreenMode = 3;
         },
         [&] {
             EXPECT_EQ(engine::Screen::width(), 1920);
             EXPECT_EQ(engine::Screen::height(), 1080);
             EXPECT_EQ(engine::Screen::fullScreenMode(), engine::FullScreenMode::Windowed);
             // Width, height and mode change together in one request, not one request for each
             // field.
             EXPECT_EQ(display_->resolutionChanges, 1);
         }},
        {"same screen, new frame rate and sync",
         [](SettingsData& s) {
             s.maxFPS = 30;
             s.vSync = true;
         },
         [&] {
             // The frame rate and sync are applied on their own; asking for the same screen again
             // would be a needless mode switch.
             EXPECT_EQ(display_->resolutionChanges, 0);
             EXPECT_EQ(engine::Time::targetFrameRate(), 30);
             EXPECT_EQ(display_->quality.vSyncCount, 1);
         }},
        {"same size, another refresh rate", [&](SettingsData& s) { s.refreshRate = base.refreshRate + 15; },
         [&] {
             // The refresh rate is part of the comparison: a difference in it alone is enough to
             // ask for a new screen mode.
             EXPECT_EQ(display_->resolutionChanges, 1);
             EXPECT_EQ(display_->requestedRefreshRate, base.refreshRate + 15);
         }},
        {"no frame cap", [](SettingsData& s) { s.maxFPS = 0; },
         [] { EXPECT_EQ(engine::Time::targetFrameRate(), 0); }},
        {"unknown full-screen mode",
         [](SettingsData& s) {
             // 7 matches no known mode. The width changes too, so a resolution request must still
             // go out, carrying the current mode in place of the unknown one.
             s.fullscreenMode = 7;
             s.resolutionWidth = 800;
         },
         [&] {
             EXPECT_EQ(engine::Screen::width(), 800);
             EXPECT_EQ(engine::Screen::fullScreenMode(),
                       static_cast<engine::FullScreenMode>(base.fullscreenMode));
         }},
        {"phone size before the screen was read",
         [](SettingsData& s) {
             // A zero size means that no screen has been recorded yet, so it must not be passed on
             // as a resolution.
             s.resolutionWidth = 0;
             s.resolutionHeight = 0;
         },
         [&] { EXPECT_EQ(display_->resolutionChanges, 0); }},
        {"graphics",
         [](SettingsData& s) {
             s.shadowQuality = 0;
             s.textureQuality = 1;
             s.antiAliasing = 3;
             s.renderScale = 0.5f;
             s.ambientOcclusion = false;
         },
         [&] {
             // Shadow quality 0 gives shadow distance 0, texture quality 1 gives limit 2, and
             // anti-aliasing 3 gives 8 samples. Scale and occlusion pass straight through, and the
             // level-of-detail bias keeps its desktop value of 10.
             EXPECT_EQ(display_->quality, (core::GraphicsQualityState{0, 2, 8, 0.5f, false, 0.0f, 10.0f}));
             // The engine's recorded quality (what the window and renderers read) follows.
             const engine::QualityState* engineQuality = engine::QualitySettings::state();
             ASSERT_NE(engineQuality, nullptr);
             EXPECT_EQ(engineQuality->masterTextureLimit, 2);
             EXPECT_EQ(engineQuality->antiAliasing, 8);
             EXPECT_EQ(engineQuality->renderScale, 0.5f);
             EXPECT_EQ(engineQuality->shadowDistance, 0.0f);
             EXPECT_EQ(engineQuality->lodBias, 10.0f);
         }},
        {"key bindings",
         [](SettingsData& s) {
             // Up is a part of the Move composite and Run has a plain binding, so both ways of
             // rebinding are covered. Down is left alone and must keep its key.
             s.KeyboardKeys["Up"] = "<Keyboard>/upArrow";
             s.KeyboardKeys["Run"] = "<Keyboard>/rightShift";
         },
         [&] {
             EXPECT_EQ(PathOf("Move", "Up"), "<Keyboard>/upArrow");
             EXPECT_EQ(PathOf("Move", "Down"), "<Keyboard>/s");
             EXPECT_EQ(PathOf("Run"), "<Keyboard>/rightShift");
         }},
        {"language", [](SettingsData& s) { s.language = "Arabic"; },
         [] { EXPECT_EQ(engine::Locale::CurrentLanguage(), "Arabic"); }},
        {"unknown language", [](SettingsData& s) { s.language = "Klingon"; },
         [&] {
             EXPECT_EQ(engine::Locale::CurrentLanguage(), "English");
             // The record in memory is corrected as well, so a settings menu would show the
             // language that is really in use.
             EXPECT_EQ(settings_->GetSettings().language, "English");
         }},
    };
    for (const auto& c : cases) {
        // Undoes the previous case. It has to come before the counter and mixer are reset, because
        // going back to the base record may itself change the resolution and volumes.
        settings_->SetNewSettings(base);
        display_->resolutionChanges = 0;
        ResetMixer();
        SettingsData changed = base;
        c.change(changed);
        // Opened after the return to the base record, so it holds only the messages of the change
        // under test.
        engine::LogCapture log;
        settings_->SetNewSettings(changed);
        SCOPED_TRACE(c.name);
        c.check();
        // In this case the preferences still say "Klingon" while the manager already says
        // "English", so the two records must differ.
        const bool languageFallback = std::string(c.name) == "unknown language";
        // The fallback language is stored with the next change, not at once.
        EXPECT_EQ(engine::Preferences::GetString(core::LocalSaveStorage::SettingsKey) ==
                      settings_->GetSettings().ToJson(),
                  !languageFallback)
            << "saved and read back";
        if (languageFallback) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Language not found"));
        }
        if (changed.fullscreenMode == 7) {
            EXPECT_TRUE(
                log.Contains(engine::LogLevel::Warning, "Unknown full-screen mode 7, the current one stays"));
        }
    }
}

TEST_F(SettingsTest, ResettingOnAPhoneStoresTheMobileDefaults) {
    // Must come before Start, because the choice between desktop and mobile defaults depends on
    // the platform.
    engine::Platform::SetMobile(true);
    Start();
    SettingsData changed = settings_->GetSettings();
    changed.renderScale = 2.0f;
    changed.Volumes["Music"] = 5;
    settings_->SetNewSettings(changed);
    // Set directly in the locale and not through the settings, to show that a reset keeps the
    // language in use instead of the one in the default record.
    engine::Locale::SetCurrentLanguage("Arabic");
    engine::LogCapture log;
    settings_->ResetSettings();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "resetting settings"));
    // A reset gives the mobile defaults with the current language and screen filled in, and the
    // frame cap set to the screen's refresh rate.
    SettingsData expected = *global_->defaultMobileSettings;
    expected.language = "Arabic";
    expected.resolutionWidth = engine::Screen::width();
    expected.resolutionHeight = engine::Screen::height();
    expected.refreshRate = engine::Screen::refreshRate();
    expected.fullscreenMode = static_cast<int>(engine::Screen::fullScreenMode());
    expected.maxFPS = engine::Screen::refreshRate();
    EXPECT_EQ(settings_->GetSettings(), expected);
    // An empty record is passed in, so the full result can only have come from storage.
    EXPECT_EQ(core::LocalSaveStorage::LoadSettings(SettingsData{}), expected);
    // Phones use a bias of 1 where the desktop uses 10.
    EXPECT_EQ(display_->quality.lodBias, 1.0f);
}

// A data folder whose default settings cannot be read: the record's own empty defaults (no key
// bindings, no volumes, render scale 0) serve this run, but never replace or create a stored record.
TEST_F(SettingsTest, DefaultsMadeForAMissingAssetAreNeverStored) {
    namespace fs = std::filesystem;
    const fs::path data = test_support::PrivateTempPath("settings_no_defaults");
    // Leftovers of an interrupted run are removed first, since the copy throws if a target file
    // already exists.
    fs::remove_all(data);
    fs::copy(test_support::DataDir(), data, fs::copy_options::recursive);
    // Only the desktop defaults are taken away; the rest of the data still loads, so a failure
    // points to this one asset.
    fs::remove(data / "DefaultPCSettingsData.json");
    engine::Resources::SetDataDirectory(data);

    // These values differ from the empty defaults, for example a render scale of 1.5 against 0, so
    // it is clear which record was applied.
    SettingsData stored;
    stored.renderScale = 1.5f;
    stored.KeyboardKeys["Run"] = "<Keyboard>/rightShift";
    stored.Volumes["Music"] = 30;
    struct Case {
        const char* name;
        std::optional<std::string> before; // the stored record, if any
    };
    for (const Case& c : {Case{"no stored record", std::nullopt}, Case{"a stored record", stored.ToJson()},
                          Case{"an unreadable record", std::string("{not json")}}) {
        SCOPED_TRACE(c.name);
        engine::Preferences::DeleteAll();
        if (c.before) {
            engine::Preferences::SetString(core::LocalSaveStorage::SettingsKey, *c.before);
        }
        engine::LogCapture log;
        Start();
        EXPECT_FALSE(global_->defaultPCSettings.has_value());
        EXPECT_TRUE(log.ContainsPart("The default settings were not read"));
        settings_->ResetSettings();
        // Neither the start nor the explicit reset may write: a key exists afterwards only if it
        // existed before. Even the unreadable text has to survive unchanged.
        EXPECT_EQ(engine::Preferences::HasKey(core::LocalSaveStorage::SettingsKey), c.before.has_value());
        if (c.before) {
            EXPECT_EQ(engine::Preferences::GetString(core::LocalSaveStorage::SettingsKey), *c.before);
        }
        if (c.before == stored.ToJson()) {
            EXPECT_EQ(settings_->GetSettings(), stored) << "the stored settings still apply";
            EXPECT_EQ(PathOf("Run"), "<Keyboard>/rightShift");
        }
        // The next round calls Start again, and a manager left alive would make that a second
        // instance. The fixture's pointers are dangling from here until that Start.
        engine::Object::DestroyImmediate(global_->gameObject());
    }
    // The process-wide data folder is switched back before the copy is deleted, so later tests do
    // not look in a folder that is gone.
    engine::Resources::ResetDataDirectory();
    fs::remove_all(data);
}

TEST_F(SettingsTest, MatchSceneEffectsAndTheCursorRule) {
    Start();
    EXPECT_TRUE(engine::Cursor::visible()) << "outside a match the cursor is free";
    FakeMatchView match;
    FakeVoice voice;
    // Both registrations are declared after the fakes, so they end first and the registry does not
    // hold a pointer to a destroyed fake.
    core::ScopedGameService<core::IMatchViewService> matchRegistration(&match);
    core::ScopedGameService<core::IVoiceChatSettingsService> voiceRegistration(&voice);
    settings_->OnGameLoaded();
    EXPECT_TRUE(match.buttonsVisible);
    EXPECT_EQ(voice.applied, 1);
    // In a match the cursor is hidden and locked while the view is first person and the pause menu
    // is closed; either condition failing frees it.
    EXPECT_FALSE(engine::Cursor::visible());
    EXPECT_EQ(engine::Cursor::lockState(), engine::CursorLockMode::Locked);
    match.pauseOpen = true;
    // Changing the fake alone has no effect on the cursor; the rule has to be evaluated again.
    settings_->SetMouseVisibility();
    EXPECT_TRUE(engine::Cursor::visible());
    EXPECT_EQ(engine::Cursor::lockState(), engine::CursorLockMode::None);
    match.pauseOpen = false;
    match.firstPerson = false;
    SettingsData hidden = settings_->GetSettings();
    hidden.hideInteractionButtons = true;
    // Saving settings during a match applies the match effects again too: the buttons are hidden,
    // the voice settings are applied a second time, and the cursor is free because the view is no
    // longer first person.
    settings_->SetNewSettings(hidden);
    EXPECT_FALSE(match.buttonsVisible);
    EXPECT_TRUE(engine::Cursor::visible());
    EXPECT_EQ(voice.applied, 2);
}

TEST_F(SettingsTest, ASecondInitLogsAndTakesOver) {
    Start();
    auto* second = engine::GameObject::Create("Other")->AddComponent<SettingsManager>();
    engine::LogCapture log;
    // The newer manager replaces the first after logging the error, so code that asks for the
    // instance gets the one initialised last.
    second->Init();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "2 Instances of this"));
    EXPECT_EQ(SettingsManager::Instance(), second);
}

} // namespace

// The casters swap the materials of the renderers below them: the fake one at shadow quality 0,
// the real one at 2. After the first frame a settings change must reach them straight away, which
// is why the later checks do not step the world.
TEST_F(SettingsTest, IndoorShadowCastersFollowTheShadowSetting) {
    Start();
    auto* indoor = engine::GameObject::Create("Indoor");
    auto* casters = indoor->AddComponent<core::InDoorShadowCastersLogic>();
    casters->realShadowCaster = "RealShadowCaster";
    casters->fakeShadowCaster = "FakeShadowCaster";
    std::vector<engine::Renderer*> renderers;
    for (const char* name : {"Wall", "Shelf"}) {
        auto* child = engine::GameObject::Create(name, indoor);
        renderers.push_back(child->AddComponent<engine::Renderer>());
        // Starts with a material that is neither of the two, so the first check cannot pass unless
        // the casters really replaced it.
        renderers.back()->SetMaterial("Transparent");
    }
    auto materialsAre = [&](const char* expected) {
        for (auto* renderer : renderers) {
            // The material must be replaced and not added. A failed assertion leaves only this
            // lambda, so the test itself goes on.
            ASSERT_EQ(renderer->materials().size(), 1u);
            EXPECT_EQ(renderer->materials().front().name, expected);
        }
    };

    SettingsData settings = settings_->GetSettings();
    settings.shadowQuality = 0;
    settings_->SetNewSettings(settings);
    world.Step(); // the casters apply themselves before their first frame too
    materialsAre("FakeShadowCaster");

    settings.shadowQuality = 2;
    settings_->SetNewSettings(settings);
    materialsAre("RealShadowCaster");
    EXPECT_EQ(engine::QualitySettings::state()->shadowDistance, 30.0f);

    // Going back to the fake material shows that the swap can be repeated and does not depend on
    // the material each renderer began with.
    settings.shadowQuality = 0;
    settings_->SetNewSettings(settings);
    materialsAre("FakeShadowCaster");
}
