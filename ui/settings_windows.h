#pragma once

#include "core/settings_data.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class Dropdown;
class GameObject;
class Slider;
class Text;
class Toggle;
} // namespace engine

namespace core {
class UIArrowsButton;
class UIToggleWithText;
} // namespace core

namespace ui {

class MainMenuManager;

// Every settings panel reads the settings record when it is shown and, on each change of one control,
// writes that one field into a copy of the record and hands it to the settings manager, which saves
// and applies it at once.
namespace settings_panels {
// The settings record now (defaults when no settings manager runs).
core::SettingsData Current();
void Change(const std::function<void(core::SettingsData&)>& edit);
// A float cut toward zero to `decimals` places on its shortest decimal text.
float CutDecimals(float value, int decimals);
// The float's shortest decimal text ("1.23", "120").
std::string FloatText(float value);
} // namespace settings_panels

class SettingsAudioWindow : public engine::Component {
public:
    static constexpr int VolumeCount = 6;
    static constexpr int AmbienceIndex = 5;
    // Sliders and value texts of the volumes 0..4; the ambience (5) is the toggle.
    std::array<engine::Handle<engine::Slider>, AmbienceIndex> audioSliders;
    std::array<engine::Handle<engine::Text>, AmbienceIndex> audioTexts;
    engine::Handle<engine::Toggle> ambientToggle;
    engine::Handle<engine::Dropdown> microphoneSpeakingModeDropDown;

    void Awake() override;
    void OnEnable() override;
    void OnVolumeChange(int index);
    void OnMicrophoneSpeakingModeChange(int option);
    // "Master", "Effects", "Music", "UI", "VoiceChat", "Ambience"; none (logged "Missing") otherwise.
    static std::optional<std::string> VolumeName(int index);
    static std::optional<std::string> MicrophoneModeLabel(core::MicrophoneActivationMode mode);
};

struct SettingsControlButton {
    engine::Handle<engine::GameObject> gameObject;
    std::string controlKey;
};

class SettingsControlsWindow : public engine::Component {
public:
    std::vector<SettingsControlButton> controlButtons;

    void OnEnable() override;
    void Update() override;
    void OnControlBindButtonPress(engine::GameObject* button);
    // Each button shows the binding of its own control (empty when the record has none).
    void RefreshLabels();
    const std::optional<std::string>& rebinding() const { return rebinding_; }
    // The label of a control path: "<Keyboard>/" and "<Mouse>/" dropped.
    static std::string PathLabel(std::string path);

private:
    std::optional<std::string> rebinding_;
    int startFrame_ = -1;
};

class SettingsGameplayWindow : public engine::Component {
public:
    engine::Handle<engine::Toggle> streamerModeToggle;
    engine::Handle<engine::Toggle> hideInteractionButtonsToggle;
    engine::Handle<engine::Toggle> censorProfanityToggle;
    engine::Handle<engine::Toggle> showGuidePopupsToggle;
    engine::Handle<engine::Slider> sensitivitySlider;
    engine::Handle<engine::Text> sensitivityText;
    engine::Handle<engine::Dropdown> languageDropDown;

    void OnEnable() override;
    void OnSensitivityChange(float value);
    void OnLanguageSelected(int option);
    void OnResetSettingsPressed();
    void OnResetGuideProgress();
};

class SettingsGraphicsWindow : public engine::Component {
public:
    engine::Handle<core::UIArrowsButton> shadowQualityButton;
    engine::Handle<core::UIArrowsButton> textureQualityButton;
    engine::Handle<core::UIArrowsButton> antiAliasingButton;
    engine::Handle<engine::Toggle> ambientOcclusionToggle;
    engine::Handle<engine::Slider> renderScaleSlider;
    engine::Handle<engine::Text> renderScaleText;

    void OnEnable() override;
    void OnRenderScaleChange(float value);
};

class SettingsVideoWindow : public engine::Component {
public:
    struct Resolution {
        int width = 0;
        int height = 0;
        int refreshRate = 0;
    };
    engine::Handle<engine::Dropdown> resolutionDropDown;
    engine::Handle<engine::Dropdown> fullscreenModeDropDown;
    engine::Handle<engine::Toggle> vSyncToggle;
    engine::Handle<engine::Slider> maxFpsSlider;
    engine::Handle<engine::Text> maxFpsText;

    void OnEnable() override;
    void OnResolutionChange(int option);
    void OnMaxFPSChange(float value);
    // Of each run of equal sizes in the screen's list (differing only in refresh rate) the last stays.
    const std::vector<Resolution>& DistinctResolutions();
    // For tests: the list is computed from this instead of the screen.
    std::function<std::vector<Resolution>()> screenResolutions;

private:
    std::optional<std::vector<Resolution>> cache_;
};

// The account number and the social-login link toggle.
class SettingsAccountWindow : public engine::Singleton<SettingsAccountWindow> {
public:
    engine::Handle<engine::Text> accountIdText;
    engine::Handle<core::UIToggleWithText> facebookLinkButton;

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void UpdateUI();
    void LinkFacebookAccount();
    void OnFacebookLogin(const std::optional<std::string>& token);
    bool waitingForLogin() const { return waiting_; }

private:
    bool waiting_ = false;
};

// Asks which account to keep when the social account is linked to another game account already.
class ExistingLinkDialogUI : public engine::Component {
public:
    engine::Handle<engine::Text> title;
    engine::Handle<engine::Text> creationTimeCurrent;
    engine::Handle<engine::Text> creationTimeOther;

    void Init(std::uint8_t platform, std::int64_t currentCreationTicks, std::int64_t otherCreationTicks);
    void KeepCurrent();
    void KeepOther();
    // The social service's current token for the platform; none (logged) for another platform.
    std::optional<std::string> GetToken() const;

private:
    std::uint8_t platform_ = 0;
};

// The settings panel with its six tabs; `onClose` runs on its Back button.
engine::GameObject* BuildSettingsPanel(engine::GameObject* parent, std::function<void()> onClose);
// The link-conflict dialog (hidden until the server reports a conflict).
void BuildAccountDialogs(engine::GameObject* canvas, MainMenuManager* manager);

} // namespace ui
