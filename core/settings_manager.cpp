/*
 * Loads the user's settings and pushes them to the language, key bindings, screen, graphics and
 * audio. Init finds the input actions and the mixer, loads the record into settings_ and calls
 * ApplyAll; SetNewSettings saves, loads again and applies in the same way. The apply steps read
 * settings_, so it must be filled before they run. Screen and graphics steps go through the
 * display target, whose quality member holds the state that both build on.
 */
#include "core/settings_manager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/game_services.h"
#include "core/global_manager.h"
#include "core/in_door_shadow_casters_logic.h"
#include "core/local_save_storage.h"
#include "engine/assets/locale.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/input/input_actions.h"
#include "engine/platform/backend.h"
#include "engine/platform/platform.h"
#include "engine/platform/time.h"
#include "engine/render/render_system.h"

namespace core {

namespace {

constexpr const char* MoveAction = "Move";
constexpr const char* MoveComposite = "WASD";
// Key names that stand for a part of the Move action's composite. ApplyKeyBindings looks all other
// names up as actions of their own.
constexpr const char* MoveParts[] = {"Up", "Down", "Left", "Right"};
constexpr float ShadowDistance = 30.0f;

bool IsMovePart(const std::string& name) {
    return std::find(std::begin(MoveParts), std::end(MoveParts), name) != std::end(MoveParts);
}

// The name must match exactly, including upper and lower case.
bool LanguageKnown(const std::string& name) {
    const auto& languages = engine::Locale::Languages();
    return std::any_of(languages.begin(), languages.end(),
                       [&](const engine::LanguageInfo& info) { return info.name == name; });
}

} // namespace

bool PlatformInfo::IsMobile() {
    return engine::Platform::IsMobile();
}

int DisplaySettingsTarget::Width() const {
    return engine::Screen::width();
}
int DisplaySettingsTarget::Height() const {
    return engine::Screen::height();
}
int DisplaySettingsTarget::RefreshRate() const {
    return engine::Screen::refreshRate();
}
engine::FullScreenMode DisplaySettingsTarget::Mode() const {
    return engine::Screen::fullScreenMode();
}
void DisplaySettingsTarget::SetResolution(int width, int height, engine::FullScreenMode mode,
                                          int refreshRate) {
    // Kept on the target because the engine's call below takes no refresh rate.
    requestedRefreshRate = refreshRate;
    engine::Screen::SetResolution(width, height, mode);
}
void DisplaySettingsTarget::SetTargetFrameRate(int framesPerSecond) {
    engine::Time::SetTargetFrameRate(framesPerSecond);
}
void DisplaySettingsTarget::ApplyQuality(const GraphicsQualityState& state) {
    // Kept before the engine is asked, so that the next ApplyScreen or ApplyGraphics starts from
    // these values even when there is no engine state to write to.
    quality = state;
    engine::QualityState* engineQuality = engine::QualitySettings::state();
    if (engineQuality == nullptr) {
        return;
    }
    engineQuality->vSyncCount = state.vSyncCount;
    engineQuality->masterTextureLimit = state.textureMipLimit;
    engineQuality->antiAliasing = state.antiAliasingSamples;
    engineQuality->renderScale = state.renderScale;
    engineQuality->ambientOcclusion = state.ambientOcclusion;
    engineQuality->shadowDistance = state.shadowDistance;
    engineQuality->lodBias = state.lodBias;
}

// ---------------------------------------------------------------------------------------------------

float SettingsManager::VolumeToDecibels(int volume) {
    const int clamped = std::clamp(volume, 0, 100);
    if (clamped == 0) {
        return SilentDecibels;
    }
    return 20.0f * std::log10(static_cast<float>(clamped) / 100.0f);
}

// The setting is a step, not a sample count: 1, 2 and 3 give 2, 4 and 8 samples. Zero and unknown
// values give 1, which means no multisampling.
int SettingsManager::AntiAliasingSamples(int setting) {
    switch (setting) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 8;
    default:
        return 1;
    }
}

engine::FullScreenMode SettingsManager::ToFullScreenMode(int stored, engine::FullScreenMode current) {
    // The check must come before the cast, since the number comes from a stored record and may be
    // anything; -1 or 4 keeps the current mode.
    if (stored < 0 || stored > static_cast<int>(engine::FullScreenMode::Windowed)) {
        engine::Log::Warning(fmt::format("Unknown full-screen mode {0}, the current one stays", stored));
        return current;
    }
    return static_cast<engine::FullScreenMode>(stored);
}

void SettingsManager::Init() {
    if (Instance() != nullptr) {
        engine::Log::Error("2 Instances of this");
    }
    instance_ = engine::Handle<SettingsManager>(this);
    // Input actions and a mixer that were already set are kept; only absent ones are looked up.
    if (inputActions == nullptr) {
        if (auto* system = engine::InputActionSystem::Current()) {
            inputActions = system->LoadAsset("PlayerControls");
        }
    }
    if (audioMixer == nullptr) {
        if (auto* audio = engine::AudioSystem::Current()) {
            audioMixer = &audio->mixer();
        }
    }
    // Stays null without the actions or the map, and ApplyKeyBindings then does nothing while the
    // other settings still apply.
    playerMap_ = inputActions ? inputActions->FindActionMap("Player") : nullptr;
    if (playerMap_ == nullptr) {
        engine::Log::Error("The input actions have no Player map; key bindings are not applied");
    }
    if (!HasDefaultSettingsAsset()) {
        engine::Log::Warning("The default settings were not read: stored settings are used as they are, "
                             "and none are stored in their place");
    }
    settings_ = LoadStored();
    ApplyAll();
}

// The defaults are passed in both cases. Without the platform's asset they are only the struct's
// values with the current language and screen, so the call that merely reads is used and they do
// not get stored as the user's settings.
SettingsData SettingsManager::LoadStored() const {
    return HasDefaultSettingsAsset() ? LocalSaveStorage::LoadSettings(GetDefaultSettings())
                                     : LocalSaveStorage::ReadSettings(GetDefaultSettings());
}

void SettingsManager::SetNewSettings(const SettingsData& settings) {
    LocalSaveStorage::SaveSettings(settings);
    // Read back instead of copied from the argument, so settings_ holds what the storage gives and
    // matches what the next start would load.
    settings_ = LoadStored();
    ApplyAll();
}

void SettingsManager::ResetSettings() {
    // Without the asset the defaults would be bare struct values, such as a render scale of 0, and
    // saving them would overwrite the user's record.
    if (!HasDefaultSettingsAsset()) {
        engine::Log::Warning("The default settings were not read, the settings are not reset");
        return;
    }
    engine::Log::Info("resetting settings");
    // Language, resolution and screen mode come out as they are now, because GetDefaultSettings
    // takes them from the running game.
    SetNewSettings(GetDefaultSettings());
}

bool SettingsManager::HasDefaultSettingsAsset() const {
    const GlobalManager* global = GlobalManager::Instance();
    if (global == nullptr) {
        return false;
    }
    return PlatformInfo::IsMobile() ? global->defaultMobileSettings.has_value()
                                    : global->defaultPCSettings.has_value();
}

// Built in layers: struct values, then the platform's asset if it was read, then the current
// language and screen. The last layer must follow the asset copy, which would otherwise overwrite
// it.
SettingsData SettingsManager::GetDefaultSettings() const {
    SettingsData defaults;
    if (const GlobalManager* global = GlobalManager::Instance()) {
        const auto& platformDefaults =
            PlatformInfo::IsMobile() ? global->defaultMobileSettings : global->defaultPCSettings;
        if (platformDefaults) {
            defaults = *platformDefaults;
        }
    }
    if (const auto language = engine::Locale::CurrentLanguage(); !language.empty()) {
        defaults.language = language;
    }
    defaults.resolutionWidth = display->Width();
    defaults.resolutionHeight = display->Height();
    defaults.refreshRate = display->RefreshRate();
    defaults.fullscreenMode = static_cast<int>(display->Mode());
    // The frame cap follows the display: a 144 Hz screen gives a default cap of 144.
    defaults.maxFPS = display->RefreshRate();
    return defaults;
}

// Repeats the two steps that hand settings to services found through GameServices, which may not
// have been registered when Init ran.
void SettingsManager::OnGameLoaded() {
    ApplyLanguage();
    ApplyVolumes();
}

void SettingsManager::ApplyAll() {
    ApplyLanguage();
    ApplyKeyBindings();
    ApplyScreen();
    ApplyGraphics();
    ApplyVolumes();
}

void SettingsManager::ApplyLanguage() {
    if (!LanguageKnown(settings_.language)) {
        engine::Log::Error("Language not found");
        // Changed in memory only; the stored record keeps the unknown name until settings are
        // saved again.
        settings_.language = "English";
    }
    engine::Locale::SetCurrentLanguage(settings_.language);
    // Outside a match there is no such service, and the buttons and cursor are left alone.
    if (auto* match = GameServices<IMatchViewService>::Get()) {
        match->SetInteractionButtonsVisible(!settings_.hideInteractionButtons);
        SetMouseVisibility();
    }
}

void SettingsManager::ApplyKeyBindings() {
    if (playerMap_ == nullptr) {
        return;
    }
    engine::InputAction* move = playerMap_->FindAction(MoveAction);
    // Only names present in the map are touched; an action without an entry keeps the binding it
    // has.
    for (const auto& [name, path] : settings_.KeyboardKeys) {
        if (IsMovePart(name)) {
            const auto index = move != nullptr ? move->FindCompositePart(MoveComposite, name) : std::nullopt;
            // A missing Move action also leaves the index empty, so testing the index first keeps
            // the null pointer from being used.
            if (!index || !move->ApplyBindingOverride(*index, path)) {
                engine::Log::Warning(fmt::format("No movement binding {0} to give {1}", name, path));
            }
            continue;
        }
        engine::InputAction* action = playerMap_->FindAction(name);
        if (action == nullptr || !action->ApplyBindingOverride(path)) {
            engine::Log::Warning(fmt::format("No input action {0} to give {1}", name, path));
        }
    }
}

void SettingsManager::ApplyScreen() {
    // Resolved before the comparison, so an unknown stored mode counts as the current one and does
    // not cause a screen change by itself.
    const auto mode = ToFullScreenMode(settings_.fullscreenMode, display->Mode());
    const bool unchanged = display->Width() == settings_.resolutionWidth &&
                           display->Height() == settings_.resolutionHeight &&
                           display->RefreshRate() == settings_.refreshRate && display->Mode() == mode;
    // A stored size of 0 (a phone's defaults before the screen was read) keeps the screen as it is.
    if (!unchanged && settings_.resolutionWidth > 0 && settings_.resolutionHeight > 0) {
        display->SetResolution(settings_.resolutionWidth, settings_.resolutionHeight, mode,
                               settings_.refreshRate);
    }
    // A copy of the last applied state with one field changed, so the values set by ApplyGraphics
    // survive.
    auto quality = display->quality;
    quality.vSyncCount = settings_.vSync ? 1 : 0;
    display->ApplyQuality(quality);
    // 0 or less: no cap of our own, the frame loop keeps its default pacing.
    display->SetTargetFrameRate(settings_.maxFPS);
}

void SettingsManager::ApplyGraphics() {
    auto quality = display->quality;
    // The limit runs against the setting: quality 3 gives 0, the full textures, and quality 0
    // gives 3, the smallest.
    quality.textureMipLimit = 3 - settings_.textureQuality;
    quality.antiAliasingSamples = AntiAliasingSamples(settings_.antiAliasing);
    quality.renderScale = settings_.renderScale;
    quality.ambientOcclusion = settings_.ambientOcclusion;
    // Here the shadow quality only switches shadows on or off; 1 and 3 both give a distance of 30.
    quality.shadowDistance = settings_.shadowQuality != 0 ? ShadowDistance : 0.0f;
    quality.lodBias = PlatformInfo::IsMobile() ? 1.0f : 10.0f;
    display->ApplyQuality(quality);
    if (auto* casters = InDoorShadowCastersLogic::Instance()) {
        casters->ApplySettings();
    }
}

void SettingsManager::ApplyVolumes() {
    if (audioMixer != nullptr) {
        for (const auto& [name, volume] : settings_.Volumes) {
            if (!audioMixer->SetFloat(name, VolumeToDecibels(volume))) {
                engine::Log::Warning("No mixer parameter " + name);
            }
        }
        // Must follow the loop, which would otherwise set the music level again. With Music at 80
        // the loop sets about -1.9 dB and this silences it; settings_ keeps the 80 for when
        // streamer mode is off.
        if (settings_.StreamerMode) {
            audioMixer->SetFloat("Music", SilentDecibels);
        }
    }
    // Told even when there is no mixer, since it does not depend on one.
    if (auto* voice = GameServices<IVoiceChatSettingsService>::Get()) {
        voice->ApplySettings();
    }
}

// The cursor is hidden and locked only in first-person view with the pause menu closed. With no
// match, an open menu or another view, it is visible and free.
void SettingsManager::SetMouseVisibility() {
    bool free = true;
    if (const auto* match = GameServices<IMatchViewService>::Get()) {
        free = match->IsPauseMenuOpen() || !match->IsFirstPersonView();
    }
    engine::Cursor::SetVisible(free);
    engine::Cursor::SetLockState(free ? engine::CursorLockMode::None : engine::CursorLockMode::Locked);
}

} // namespace core
