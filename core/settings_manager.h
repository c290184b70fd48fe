#pragma once

#include <memory>
#include <string_view>

#include "core/settings_data.h"
#include "engine/base/handle.h"
#include "engine/platform/screen.h"
#include "engine/world/component.h"

namespace engine {
class AudioMixer;
class InputActionAsset;
class InputActionMap;
} // namespace engine

namespace core {

// Whether the program runs as a phone or a desktop build; the settings defaults differ by it.
class PlatformInfo {
public:
    static bool IsMobile();
    static bool IsStandalone() { return !IsMobile(); }
};

// The graphics values of the settings as the renderer will read them.
struct GraphicsQualityState {
    int vSyncCount = 0;
    int textureMipLimit = 0;
    int antiAliasingSamples = 1;
    float renderScale = 1.0f;
    bool ambientOcclusion = false;
    float shadowDistance = 0.0f;
    float lodBias = 1.0f;
    friend bool operator==(const GraphicsQualityState&, const GraphicsQualityState&) = default;
};

// What the screen and graphics steps act on. This one applies to the engine's screen, frame-rate and
// quality state (the window takes its vertical sync from the latter) and keeps the last quality values.
class DisplaySettingsTarget {
public:
    virtual ~DisplaySettingsTarget() = default;
    virtual int Width() const;
    virtual int Height() const;
    virtual int RefreshRate() const;
    virtual engine::FullScreenMode Mode() const;
    // The display picks the refresh rate of the mode it finds; the one asked for is kept here.
    virtual void SetResolution(int width, int height, engine::FullScreenMode mode, int refreshRate);
    virtual void SetTargetFrameRate(int framesPerSecond);
    virtual void ApplyQuality(const GraphicsQualityState& state);

    GraphicsQualityState quality;
    int requestedRefreshRate = 0;
};

// Owns the user's settings record: loads it once before the first frame, applies every setting
// (language, key bindings, screen and frame rate, graphics, mixer volumes, voice chat), re-applies
// the scene-dependent ones when a match scene loads, and saves and re-applies on every change.
// Lives on the global object. A second Init logs and takes over. Main thread only.
class SettingsManager : public engine::Component {
public:
    static constexpr float SilentDecibels = -80.0f;

    static SettingsManager* Instance() { return instance_.Get(); }

    // The program's action set and the mixer whose exposed parameters the volumes name. When none
    // was set, Init takes the runtime's "PlayerControls" set and the game mixer.
    engine::InputActionAsset* inputActions = nullptr;
    engine::AudioMixer* audioMixer = nullptr;
    std::unique_ptr<DisplaySettingsTarget> display = std::make_unique<DisplaySettingsTarget>();

    void Init();
    SettingsData& GetSettings() { return settings_; }
    void SetNewSettings(const SettingsData& settings);
    void ResetSettings();
    SettingsData GetDefaultSettings() const;
    // False when the platform's default settings asset was not read: the defaults above are then the
    // record's own empty ones, which are used for this run but never stored.
    bool HasDefaultSettingsAsset() const;
    void OnGameLoaded();
    void SetMouseVisibility();
    void ApplyAll();

    // 0 gives -80 dB, v gives 20 log10(v / 100); values outside 0..100 are clamped first.
    static float VolumeToDecibels(int volume);
    // 1 gives 2 samples, 2 gives 4, 3 gives 8, anything else 1.
    static int AntiAliasingSamples(int setting);
    // The engine's mode for a stored number; a number outside the engine's modes keeps `current`.
    static engine::FullScreenMode ToFullScreenMode(int stored, engine::FullScreenMode current);

private:
    void ApplyLanguage();
    void ApplyKeyBindings();
    void ApplyScreen();
    void ApplyGraphics();
    void ApplyVolumes();
    // Reads the stored record, storing the defaults where it is missing or unreadable only when they
    // are the real ones.
    SettingsData LoadStored() const;

    static inline engine::Handle<SettingsManager> instance_;
    SettingsData settings_;
    engine::InputActionMap* playerMap_ = nullptr;
};

} // namespace core
