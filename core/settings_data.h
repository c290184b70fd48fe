#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// How the microphone opens for voice chat; the number is what the settings record stores.
enum class MicrophoneActivationMode : std::uint8_t {
    PushToTalk = 0,
    Activation = 1,
    None = 2,
};

// The user's settings record, stored as one JSON text whose keys are the field names. A plain value.
// `fullscreenMode` uses the engine's numbering (engine::FullScreenMode: 0 exclusive full screen,
// 1 full-screen window, 2 maximized window, 3 windowed); `maxFPS` 0 or less means no frame cap of
// our own (the backend's pacing, vertical sync when it is on).
struct SettingsData {
    std::string language = "English";
    bool censorProfanity = true;
    float sensitivity = 1.0f;
    bool hideInteractionButtons = false;
    bool StreamerMode = false;
    bool ShowGuidePopups = false;
    std::map<std::string, std::string> KeyboardKeys;
    int resolutionWidth = 0;
    int resolutionHeight = 0;
    int refreshRate = 0;
    int fullscreenMode = 0;
    bool vSync = false;
    int maxFPS = 0;
    int shadowQuality = 0;
    int textureQuality = 0;
    int antiAliasing = 0;
    float renderScale = 0.0f;
    bool ambientOcclusion = false;
    MicrophoneActivationMode VoiceChatSpeakingMode = MicrophoneActivationMode::PushToTalk;
    std::map<std::string, int> Volumes;

    std::string ToJson() const;
    // Nullopt (logged under `name`) only for text that is not a JSON object. A field of the wrong
    // kind or out of range is logged and keeps its default; a missing one keeps it silently.
    static std::optional<SettingsData> FromJson(std::string_view text, std::string_view name);

    friend bool operator==(const SettingsData&, const SettingsData&) = default;
};

} // namespace core
