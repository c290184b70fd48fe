/*
 * Builds the settings panel with its six tabs and the dialog for an account link that already
 * exists, and connects their controls to the stored settings. Each settings tab fills its controls
 * from the current record in OnEnable, and a control's change goes through
 * settings_panels::Change, which reads the record, edits it and hands it back whole. Filling
 * mostly uses setters that don't notify, so showing a tab doesn't store it again. The account tab
 * works with the social login service and the server instead, and refreshes when the server's
 * account data changes. The builders at the end create the widgets, set the component fields and
 * attach handle-guarded listeners.
 */
#include "ui/settings_windows.h"

#include "core/game_services.h"
#include "core/local_save_storage.h"
#include "core/safe_string_format.h"
#include "core/settings_manager.h"
#include "core/social_services.h"
#include "core/translation_manager.h"
#include "core/ui_widgets.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/platform/input_devices.h"
#include "engine/platform/screen.h"
#include "engine/platform/time.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"
#include "server_client/account_traffic.h"
#include "server_client/server_event_applier.h"
#include "ui/main_menu_manager.h"
#include "ui/menu_widgets.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;
namespace w = widgets;

constexpr int kVolumeNames = SettingsAudioWindow::VolumeCount;
// The position is the volume index shared with the sliders, the value texts and the terms in
// BuildAudio; the string is the key in SettingsData::Volumes. Reordering or renaming an entry
// means changing those too.
const char* const kVolumeNameTable[kVolumeNames] = {"Master", "Effects",   "Music",
                                                    "UI",     "VoiceChat", "Ambience"};

// Erases each match and puts nothing in its place. The search goes on from the point of the
// erasure, so a match formed across the joint is left: taking "ab" out of "aabb" gives "ab". The
// searched text must not be empty, because find would then match without anything being erased and
// the loop would not end.
std::string Replace(std::string text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
    return text;
}

std::string LocalDateTime(std::int64_t ticks) {
    constexpr std::int64_t kUnixEpochTicks = 621355968000000000;
    // Ticks are 100 nanoseconds long, ten million to a second. A value 10,000,000 above the epoch
    // constant becomes Unix second 1, which is 1970-01-01 00:00:01 in UTC before the shift to
    // local time. Fractions of a second are dropped.
    const std::time_t seconds = static_cast<std::time_t>((ticks - kUnixEpochTicks) / 10'000'000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return "unknown";
    }
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

} // namespace

namespace settings_panels {

// Returns a copy, so editing the result stores nothing; Change is the way to store. Without a
// manager the panels show the default record.
core::SettingsData Current() {
    auto* manager = core::SettingsManager::Instance();
    return manager != nullptr ? manager->GetSettings() : core::SettingsData{};
}

// Reads the record afresh for each edit, so a control overwrites its own field and keeps what
// other panels have stored since this one was filled. The edit runs before Change returns, which
// is why callers can capture their locals by reference.
void Change(const std::function<void(core::SettingsData&)>& edit) {
    auto* manager = core::SettingsManager::Instance();
    if (manager == nullptr) {
        engine::Log::Warning("No settings manager: the change is not kept");
        return;
    }
    core::SettingsData settings = manager->GetSettings();
    edit(settings);
    manager->SetNewSettings(settings);
}

std::string FloatText(float value) {
    // Gives the shortest text that reads back as the same float, so 0.1f shows as 0.1 and not as
    // 0.100000001. CutDecimals relies on this form.
    return fmt::format("{}", value);
}

// Cuts digits off the text instead of scaling the number, because scaling can lose a step: 1.18f *
// 100 comes out just under 118 and would be cut to 1.17, while the text "1.18" stays as it is.
// Digits are dropped, not rounded: 1.239 with two decimals gives 1.23.
float CutDecimals(float value, int decimals) {
    std::string text = FloatText(value);
    // Exponent text such as "1e-05" can't be cut at the dot, so these values are scaled and
    // truncated: 0.00001 with two decimals gives 0.
    if (text.find_first_of("eE") != std::string::npos) {
        const float scale = std::pow(10.0f, static_cast<float>(decimals));
        return std::trunc(value * scale) / scale;
    }
    const std::size_t dot = text.find('.');
    // Too few decimals, or no dot at all, leaves the text whole. For "1.239" the dot is at 1, so
    // the text is cut to 1 + 1 + 2 = 4 characters.
    if (dot != std::string::npos && text.size() > dot + 1 + static_cast<std::size_t>(decimals)) {
        text.resize(dot + 1 + static_cast<std::size_t>(decimals));
    }
    return std::stof(text);
}

} // namespace settings_panels

// Answers with no value for an index outside the table; OnVolumeChange takes that as the sign to
// store nothing.
std::optional<std::string> SettingsAudioWindow::VolumeName(int index) {
    if (index < 0 || index >= kVolumeNames) {
        engine::Log::Error("Missing");
        return std::nullopt;
    }
    return kVolumeNameTable[index];
}

std::optional<std::string> SettingsAudioWindow::MicrophoneModeLabel(core::MicrophoneActivationMode mode) {
    switch (mode) {
    case core::MicrophoneActivationMode::PushToTalk:
        return "Push To Talk";
    case core::MicrophoneActivationMode::Activation:
        return "Activation";
    case core::MicrophoneActivationMode::None:
        return "None";
    }
    // Reached by a number cast to the enum that matches none of the cases above.
    engine::Log::Error("Missing MicrophoneActivationMode");
    return std::nullopt;
}

void SettingsAudioWindow::Awake() {
    if (microphoneSpeakingModeDropDown) {
        microphoneSpeakingModeDropDown->ClearOptions();
        // The order must follow the numeric values of MicrophoneActivationMode: OnEnable casts the
        // stored mode to an option index, and OnMicrophoneSpeakingModeChange casts the index back.
        microphoneSpeakingModeDropDown->AddOptions(
            {core::TranslationManager::GetTranslation("Settings.Audio.Mode.PushToTalk"),
             core::TranslationManager::GetTranslation("Settings.Audio.Mode.Activation"),
             core::TranslationManager::GetTranslation("Settings.Audio.Mode.None")});
    }
}

// Fills the controls through the setters that don't notify. With the notifying ones, opening the
// tab would run OnVolumeChange for the values just read and store them again.
void SettingsAudioWindow::OnEnable() {
    const core::SettingsData settings = settings_panels::Current();
    const auto volume = [&](const std::string& name) {
        const auto it = settings.Volumes.find(name);
        // A volume that is absent from the record counts as 0, so its slider stands at the bottom
        // and ambience shows as off.
        return it != settings.Volumes.end() ? it->second : 0;
    };
    for (int i = 0; i < AmbienceIndex; ++i) {
        const int value = volume(kVolumeNameTable[i]);
        if (audioSliders[static_cast<std::size_t>(i)]) {
            audioSliders[static_cast<std::size_t>(i)]->SetValueWithoutNotify(static_cast<float>(value));
        }
        if (audioTexts[static_cast<std::size_t>(i)]) {
            audioTexts[static_cast<std::size_t>(i)]->text = std::to_string(value);
        }
    }
    if (ambientToggle) {
        // Ambience is stored like the other volumes but used as a switch. Exactly 100 is on; any
        // other number, such as 50, shows as off.
        ambientToggle->SetIsOnWithoutNotify(volume("Ambience") == 100);
    }
    if (microphoneSpeakingModeDropDown) {
        microphoneSpeakingModeDropDown->SetValueWithoutNotify(
            static_cast<int>(settings.VoiceChatSpeakingMode));
    }
}

// Reads the value from the control that belongs to the index, not from the event, so sliders and
// the ambience toggle can share this one handler.
void SettingsAudioWindow::OnVolumeChange(int index) {
    const auto name = VolumeName(index);
    if (!name) {
        return;
    }
    int value = 0;
    if (index == AmbienceIndex) {
        // Stored as 100 or 0, the two values that OnEnable can show again without loss.
        value = ambientToggle && ambientToggle->isOn() ? 100 : 0;
    } else {
        const auto& slider = audioSliders[static_cast<std::size_t>(index)];
        value = slider ? static_cast<int>(slider->value()) : 0;
        if (audioTexts[static_cast<std::size_t>(index)]) {
            audioTexts[static_cast<std::size_t>(index)]->text = std::to_string(value);
        }
    }
    settings_panels::Change([&](core::SettingsData& s) { s.Volumes[*name] = value; });
}

void SettingsAudioWindow::OnMicrophoneSpeakingModeChange(int option) {
    // The range matches the three options added in Awake. A number outside it is refused here,
    // before the cast, so it can't reach the stored record.
    if (option < 0 || option > 2) {
        engine::Log::Error("Missing MicrophoneActivationMode");
        return;
    }
    settings_panels::Change([&](core::SettingsData& s) {
        s.VoiceChatSpeakingMode = static_cast<core::MicrophoneActivationMode>(option);
    });
}

// Shortens a stored path for display: "<Keyboard>/space" becomes "space". The record keeps the
// full path, whose prefix tells the device.
std::string SettingsControlsWindow::PathLabel(std::string path) {
    return Replace(Replace(std::move(path), "<Keyboard>/"), "<Mouse>/");
}

void SettingsControlsWindow::OnEnable() {
    // Forgets a rebinding that was still waiting when the tab was hidden, so a later key press
    // isn't taken for it.
    rebinding_.reset();
    RefreshLabels();
}

void SettingsControlsWindow::RefreshLabels() {
    const core::SettingsData settings = settings_panels::Current();
    for (const auto& button : controlButtons) {
        if (!button.gameObject) {
            continue;
        }
        auto* label = button.gameObject->GetComponentInChildren<engine::Text>(true);
        if (label == nullptr) {
            continue;
        }
        const auto it = settings.KeyboardKeys.find(button.controlKey);
        // A control with no stored key gets an empty label, which also wipes a binding prompt left
        // on it.
        label->text = it != settings.KeyboardKeys.end() ? PathLabel(it->second) : std::string();
    }
}

// Starts waiting for a new key for the control that belongs to the clicked object; Update picks up
// the press. An object that isn't in controlButtons changes nothing.
void SettingsControlsWindow::OnControlBindButtonPress(GameObject* object) {
    for (const auto& button : controlButtons) {
        if (button.gameObject.Get() != object) {
            continue;
        }
        // Another control, or this one, may already show the prompt. The labels are restored
        // before the new prompt is written; done afterwards, the refresh would wipe that prompt
        // too.
        if (rebinding_) {
            RefreshLabels();
        }
        if (auto* label = object->GetComponentInChildren<engine::Text>(true)) {
            label->text = core::TranslationManager::GetTranslation("Settings.Controls.Binding");
        }
        rebinding_ = button.controlKey;
        // The press that started the rebinding is not the new binding.
        startFrame_ = engine::Time::frameCount();
        return;
    }
}

// Polls for the press that ends a rebinding. It does nothing while none is waiting, or in the
// frame whose click started it. The press then cancels the rebinding or is stored, and the labels
// are rebuilt from the record either way.
void SettingsControlsWindow::Update() {
    if (!rebinding_ || world() == nullptr || engine::Time::frameCount() == startFrame_) {
        return;
    }
    const engine::InputDevices& devices = world()->state().devices;
    std::optional<std::string> pressed;
    // Stops at the first pressed key, so of two keys pressed in one frame the one with the lower
    // enum value wins. The "anyKey" control is left out because it would be stored in place of the
    // key that was really pressed.
    for (int k = 1; k < static_cast<int>(engine::Key::Count) && !pressed; ++k) {
        const auto key = static_cast<engine::Key>(k);
        const std::string_view name = engine::Keyboard::ControlName(key);
        if (!name.empty() && name != "anyKey" && devices.keyboard.key(key).pressedThisFrame) {
            pressed = "<Keyboard>/" + std::string(name);
        }
    }
    // Indexed by the value of engine::MouseButton, so the names must stay in the order of that
    // enum.
    static constexpr const char* kMouseButtons[] = {"leftButton", "rightButton", "middleButton",
                                                    "forwardButton", "backButton"};
    // A press on one of the rebind buttons is that button's click (it starts its own rebinding), not
    // a binding for the waiting control.
    bool overAButton = false;
    const engine::Vector2 pointer = devices.mouse.position();
    for (const auto& button : controlButtons) {
        // Hidden buttons are passed over, as their rectangles can't receive the click.
        if (button.gameObject && button.gameObject->activeInHierarchy()) {
            const engine::Rect r = engine::RectOf(button.gameObject.Get())->worldRect();
            overAButton = overAButton || (pointer.x >= r.x && pointer.x <= r.x + r.width &&
                                          pointer.y >= r.y && pointer.y <= r.y + r.height);
        }
    }
    // Keyboard keys were looked at first, so a key and a mouse button pressed in the same frame
    // bind the key.
    for (std::size_t b = 0; b < std::size(kMouseButtons) && !pressed && !overAButton; ++b) {
        if (devices.mouse.button(static_cast<engine::MouseButton>(b)).pressedThisFrame) {
            pressed = std::string("<Mouse>/") + kMouseButtons[b];
        }
    }
    if (!pressed) {
        return;
    }
    // Copied out before the reset, since the name is still needed as the key for the new binding.
    const std::string control = *rebinding_;
    rebinding_.reset();
    // Escape cancels: the stored binding stays and its label comes back. This also means that
    // Escape can't be chosen as a binding here.
    if (pressed->find("escape") != std::string::npos) {
        engine::Log::Info("escape");
        RefreshLabels();
        return;
    }
    settings_panels::Change([&](core::SettingsData& s) { s.KeyboardKeys[control] = *pressed; });
    RefreshLabels();
}

// Fills the tab from the record. The toggles and the language list are set without notifying,
// because their listeners would write each value straight back.
void SettingsGameplayWindow::OnEnable() {
    const core::SettingsData settings = settings_panels::Current();
    if (streamerModeToggle) {
        streamerModeToggle->SetIsOnWithoutNotify(settings.StreamerMode);
    }
    if (hideInteractionButtonsToggle) {
        hideInteractionButtonsToggle->SetIsOnWithoutNotify(settings.hideInteractionButtons);
    }
    if (censorProfanityToggle) {
        censorProfanityToggle->SetIsOnWithoutNotify(settings.censorProfanity);
    }
    if (showGuidePopupsToggle) {
        showGuidePopupsToggle->SetIsOnWithoutNotify(settings.ShowGuidePopups);
    }
    if (sensitivitySlider) {
        // This setter fires the handler when the value differs, which stores it again and sets the text.
        sensitivitySlider->SetValue(settings.sensitivity);
    }
    // Written here as well because the slider's handler stays silent when the slider already holds
    // this value, which would leave the text unset.
    if (sensitivityText) {
        sensitivityText->text = settings_panels::FloatText(settings.sensitivity) + "x";
    }
    if (languageDropDown) {
        languageDropDown->ClearOptions();
        // A stored language that matches no name in the list leaves the first entry selected.
        // Nothing is stored by that, so the record keeps its language until the player picks one.
        int selected = 0;
        const auto& languages = engine::Locale::Languages();
        std::vector<std::string> names;
        for (std::size_t i = 0; i < languages.size(); ++i) {
            names.push_back(languages[i].name);
            if (languages[i].name == settings.language) {
                selected = static_cast<int>(i);
            }
        }
        languageDropDown->AddOptions(names);
        languageDropDown->SetValueWithoutNotify(selected);
        languageDropDown->RefreshShownValue();
    }
}

void SettingsGameplayWindow::OnSensitivityChange(float value) {
    const float cut = settings_panels::CutDecimals(value, 2);
    if (sensitivityText) {
        sensitivityText->text = settings_panels::FloatText(cut) + "x";
    }
    settings_panels::Change([&](core::SettingsData& s) { s.sensitivity = cut; });
}

void SettingsGameplayWindow::OnLanguageSelected(int option) {
    if (!languageDropDown || option < 0 || option >= static_cast<int>(languageDropDown->options.size())) {
        return;
    }
    // The option's text is what gets stored, and OnEnable finds the entry again by comparing that
    // same text. The options must therefore stay the plain names from Locale::Languages.
    const std::string language = languageDropDown->options[static_cast<std::size_t>(option)].text;
    settings_panels::Change([&](core::SettingsData& s) { s.language = language; });
}

void SettingsGameplayWindow::OnResetSettingsPressed() {
    if (auto* manager = core::SettingsManager::Instance()) {
        manager->ResetSettings();
    }
    // Refills this tab from the reset record. The other tabs read the record when they are next
    // enabled.
    OnEnable();
}

void SettingsGameplayWindow::OnResetGuideProgress() {
    // The progress of the guide popups is kept in local save storage, apart from the settings
    // record, so resetting the settings above doesn't call this.
    core::LocalSaveStorage::ResetGuidePopupsProgress();
}

// Shows the stored graphics values without running their listeners. The quality settings are plain
// indices into the option lists that BuildGraphics creates, so they have meaning only together
// with the order of those lists.
void SettingsGraphicsWindow::OnEnable() {
    const core::SettingsData settings = settings_panels::Current();
    if (shadowQualityButton) {
        shadowQualityButton->ChangeIndexWithoutNotify(settings.shadowQuality);
    }
    if (textureQualityButton) {
        textureQualityButton->ChangeIndexWithoutNotify(settings.textureQuality);
    }
    if (antiAliasingButton) {
        antiAliasingButton->ChangeIndexWithoutNotify(settings.antiAliasing);
    }
    if (ambientOcclusionToggle) {
        ambientOcclusionToggle->SetIsOnWithoutNotify(settings.ambientOcclusion);
    }
    if (renderScaleSlider) {
        renderScaleSlider->SetValueWithoutNotify(settings.renderScale);
    }
    if (renderScaleText) {
        renderScaleText->text = settings_panels::FloatText(settings.renderScale);
    }
}

void SettingsGraphicsWindow::OnRenderScaleChange(float value) {
    // The slider delivers arbitrary fractions; both the text and the record take the value cut to
    // two decimals, so 0.756 becomes 0.75.
    const float cut = settings_panels::CutDecimals(value, 2);
    if (renderScaleText) {
        renderScaleText->text = settings_panels::FloatText(cut);
    }
    settings_panels::Change([&](core::SettingsData& s) { s.renderScale = cut; });
}

// Reduces the screen's modes to one entry per size and keeps the result. The cache matters for
// more than speed: the dropdown hands back an index, and OnResolutionChange must look it up in the
// same list that OnEnable showed.
const std::vector<SettingsVideoWindow::Resolution>& SettingsVideoWindow::DistinctResolutions() {
    if (!cache_) {
        std::vector<Resolution> all;
        // A screenResolutions function, when set, replaces the engine's list completely.
        if (screenResolutions) {
            all = screenResolutions();
        } else {
            for (const auto& mode : engine::Screen::resolutions()) {
                all.push_back({mode.width, mode.height, mode.refreshRate});
            }
        }
        std::vector<Resolution> distinct;
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Keeps the last entry of each run of equal sizes: 1920x1080 at 60, 1920x1080 at 144
            // and 2560x1440 at 60 leave the second and third. Only neighbours are compared, so
            // equal sizes must stand together to be merged. The end test comes first, which keeps
            // all[i + 1] inside the vector.
            if (i + 1 == all.size() || all[i + 1].width != all[i].width ||
                all[i + 1].height != all[i].height) {
                distinct.push_back(all[i]);
            }
        }
        cache_ = std::move(distinct);
    }
    return *cache_;
}

void SettingsVideoWindow::OnEnable() {
    const core::SettingsData settings = settings_panels::Current();
    if (resolutionDropDown) {
        const auto& resolutions = DistinctResolutions();
        std::vector<std::string> options;
        // If the stored size isn't among the modes, the first entry is shown while the record
        // keeps its own size.
        int selected = 0;
        for (std::size_t i = 0; i < resolutions.size(); ++i) {
            options.push_back(
                core::SafeStringFormat::Format("{0} x {1}", {resolutions[i].width, resolutions[i].height}));
            if (resolutions[i].width == settings.resolutionWidth &&
                resolutions[i].height == settings.resolutionHeight) {
                selected = static_cast<int>(i);
            }
        }
        resolutionDropDown->ClearOptions();
        resolutionDropDown->AddOptions(options);
        resolutionDropDown->SetValueWithoutNotify(selected);
        resolutionDropDown->RefreshShownValue();
    }
    if (fullscreenModeDropDown) {
        // The stored mode is the option's position, so it depends on the order in which BuildVideo
        // adds the four modes.
        fullscreenModeDropDown->SetValueWithoutNotify(settings.fullscreenMode);
        fullscreenModeDropDown->RefreshShownValue();
    }
    if (vSyncToggle) {
        vSyncToggle->SetIsOnWithoutNotify(settings.vSync);
    }
    if (maxFpsSlider) {
        maxFpsSlider->SetValueWithoutNotify(static_cast<float>(settings.maxFPS));
    }
    if (maxFpsText) {
        maxFpsText->text = std::to_string(settings.maxFPS);
    }
}

// Stores size and refresh rate together, from one entry of the cached list. The rate isn't shown
// in the dropdown; it is that of the mode that DistinctResolutions kept for this size.
void SettingsVideoWindow::OnResolutionChange(int option) {
    const auto& resolutions = DistinctResolutions();
    if (option < 0 || option >= static_cast<int>(resolutions.size())) {
        return;
    }
    const Resolution chosen = resolutions[static_cast<std::size_t>(option)];
    settings_panels::Change([&](core::SettingsData& s) {
        s.resolutionWidth = chosen.width;
        s.resolutionHeight = chosen.height;
        s.refreshRate = chosen.refreshRate;
    });
}

void SettingsVideoWindow::OnMaxFPSChange(float value) {
    const int fps = static_cast<int>(value);
    if (maxFpsText) {
        maxFpsText->text = std::to_string(fps);
    }
    settings_panels::Change([&](core::SettingsData& s) { s.maxFPS = fps; });
}

// Lets the server's account updates refresh this tab. The target is a single slot, so an instance
// that isn't the registered one leaves it alone and doesn't displace the callback already there.
void SettingsAccountWindow::Awake() {
    if (!IsRegisteredInstance()) {
        return;
    }
    Handle<SettingsAccountWindow> self(this);
    server_client::ServerEventApplier::Targets().onAccountInfoChanged = [self] {
        if (self) {
            self->UpdateUI();
        }
    };
}

void SettingsAccountWindow::OnDestroy() {
    // The same test as in Awake: a duplicate that is destroyed must not clear the registered
    // window's callback.
    if (IsRegisteredInstance()) {
        server_client::ServerEventApplier::Targets().onAccountInfoChanged = nullptr;
    }
}

void SettingsAccountWindow::OnEnable() {
    UpdateUI();
}

// Runs when the tab is enabled and after each account update from the server, so it may come in
// the middle of a login and has to respect waiting_.
void SettingsAccountWindow::UpdateUI() {
    if (facebookLinkButton) {
        // In the current language.
        facebookLinkButton->onText = core::TranslationManager::GetTranslation("Settings.Account.Linked");
        facebookLinkButton->offText = core::TranslationManager::GetTranslation("Settings.Account.NotLinked");
        // Comes after the two texts, so that the state is applied with the words of the current
        // language.
        facebookLinkButton->SetState(server_client::AccountInfoState::facebookLinked);
        // Without a social-login service the toggle cannot be used.
        if (facebookLinkButton->button) {
            // The waiting_ part keeps an account update that arrives during a login from enabling
            // the button again.
            facebookLinkButton->button->interactable =
                !waiting_ && core::GameServices<core::ISocialLoginService>::Get() != nullptr;
        }
    }
    if (accountIdText) {
        accountIdText->text = core::TranslationManager::GetTranslation("Account.AccountId") +
                              std::to_string(server_client::AccountInfoState::accountId);
    }
}

// Handles a click on the link button in one of three ways: a toggle that is on logs out and turns
// off; an existing login is used at once; otherwise a login is started and its answer comes to
// OnFacebookLogin. Without a login service, or while an answer is awaited, the click does nothing.
void SettingsAccountWindow::LinkFacebookAccount() {
    auto* login = core::GameServices<core::ISocialLoginService>::Get();
    if (login == nullptr || waiting_) {
        return;
    }
    if (facebookLinkButton && facebookLinkButton->IsOn) {
        if (login->IsLoggedIn()) {
            login->Logout();
        }
        facebookLinkButton->SetState(false);
        return;
    }
    // Set before either path below, because OnFacebookLogin ignores calls while this is false,
    // including the direct one for an existing login.
    waiting_ = true;
    if (facebookLinkButton && facebookLinkButton->button) {
        facebookLinkButton->button->interactable = false;
    }
    Handle<SettingsAccountWindow> self(this);
    if (login->IsLoggedIn()) {
        OnFacebookLogin(login->AccessToken());
        return;
    }
    login->Login([self](const std::optional<std::string>& token) {
        if (self) {
            self->OnFacebookLogin(token);
        }
    });
}

void SettingsAccountWindow::OnFacebookLogin(const std::optional<std::string>& token) {
    // Takes one answer per login. A repeated callback finds waiting_ already false, so the link
    // request isn't sent twice.
    if (!waiting_) {
        return;
    }
    waiting_ = false;
    if (facebookLinkButton && facebookLinkButton->button) {
        facebookLinkButton->button->interactable = true;
    }
    // No token means that the login gave nothing to link: the button works again and no request
    // goes out. With a token the toggle isn't switched on here; it follows the server's account
    // data through UpdateUI.
    if (token) {
        server_client::AccountRequestsSender::LinkAccountToPlatform(server_client::LinkPlatform::Facebook,
                                                                    false, *token);
    }
}

// Fills the dialog with both creation times and opens it. The platform is remembered because the
// two keep buttons need it later, for the token and for their requests.
void ExistingLinkDialogUI::Init(std::uint8_t platform, std::int64_t currentCreationTicks,
                                std::int64_t otherCreationTicks) {
    gameObject()->SetActive(true);
    platform_ = platform;
    // Platform 0 is shown by name; any other is shown as its number, so 3 reads "3".
    const std::string name = platform == 0 ? "Facebook" : std::to_string(platform);
    if (title) {
        title->text = core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("Account.LinkedToDifferentAccount"), {name});
    }
    const std::string label = core::TranslationManager::GetTranslation("Account.CreationTime") + "\n";
    if (creationTimeCurrent) {
        creationTimeCurrent->text = label + LocalDateTime(currentCreationTicks);
    }
    if (creationTimeOther) {
        creationTimeOther->text = label + LocalDateTime(otherCreationTicks);
    }
}

// Gives no token in three cases: the platform isn't Facebook, no login service exists, or the
// service has no token. KeepCurrent and KeepOther treat them alike, logging a warning and sending
// nothing.
std::optional<std::string> ExistingLinkDialogUI::GetToken() const {
    if (platform_ != static_cast<std::uint8_t>(server_client::LinkPlatform::Facebook)) {
        engine::Log::Error("Missing link platform");
        return std::nullopt;
    }
    auto* login = core::GameServices<core::ISocialLoginService>::Get();
    return login != nullptr ? login->AccessToken() : std::nullopt;
}

// Repeats the link request that OnFacebookLogin sent, this time with true as its second argument,
// to settle the conflict in favour of the current account. The dialog closes even if there was no
// token to send.
void ExistingLinkDialogUI::KeepCurrent() {
    if (const auto token = GetToken()) {
        server_client::AccountRequestsSender::LinkAccountToPlatform(
            static_cast<server_client::LinkPlatform>(platform_), true, *token);
    } else {
        engine::Log::Warning("No social-login token: keeping the current account sends nothing");
    }
    gameObject()->SetActive(false);
}

// Settles the conflict the other way: it logs in through the platform, so the player moves to the
// account that already holds the link. The dialog closes here too, with or without a token.
void ExistingLinkDialogUI::KeepOther() {
    if (const auto token = GetToken()) {
        server_client::AccountRequestsSender::LoginWithLinkPlatform(
            static_cast<server_client::LinkPlatform>(platform_), *token);
    } else {
        engine::Log::Warning("No social-login token: switching accounts sends nothing");
    }
    gameObject()->SetActive(false);
}

// ---- Building the panels ----

namespace {

constexpr float kLabelWidth = 240.0f;

// Connects a click to a member function without keeping a raw pointer to the component. If the
// target is destroyed before its button, the click does nothing.
template <class T> void OnClick(engine::Button* button, Handle<T> target, void (T::*method)()) {
    button->onClick.AddListener([target, method] {
        if (target) {
            (target.Get()->*method)();
        }
    });
}

// A settings row: a label on the left, the control's object on the right.
GameObject* SettingRow(GameObject* column, const std::string& term, float controlWidth = 320.0f) {
    GameObject* row = w::Row(term, column, 40);
    w::Line(row, 12);
    w::Label(w::Row("Label", row, 40, kLabelWidth), term, true, 18, engine::TextAnchor::MiddleLeft);
    return w::Row("Control", row, 36, controlWidth);
}

engine::Text* ValueText(GameObject* control) {
    // Hangs outside the control: its left edge starts 20 beyond the control's right edge. With a
    // 250 wide control the pair takes 250 + 20 + 70 = 340.
    GameObject* value = w::Place("Value", control, {1, 0.5f}, {0, 0.5f}, {70, 30}, {20, 0});
    return w::Label(value, "", false, 18, engine::TextAnchor::MiddleLeft);
}

GameObject* TabColumn(GameObject* content, const std::string& name) {
    GameObject* panel = w::Fill(name, content, 10, 10, 10, 10);
    w::Column(panel, 6, 0, false);
    panel->GetComponent<engine::VerticalLayoutGroup>()->childAlignment = engine::TextAnchor::UpperLeft;
    return panel;
}

void BuildAudio(GameObject* panel) {
    auto* audio = panel->AddComponent<SettingsAudioWindow>();
    Handle<SettingsAudioWindow> target(audio);
    // Must stand in the order of kVolumeNameTable, since the loop index picks the label here and
    // the stored volume in OnVolumeChange.
    const char* terms[] = {"Settings.Audio.Master", "Settings.Audio.Effects", "Settings.Audio.Music",
                           "Settings.Audio.UI", "Settings.Audio.VoiceChat"};
    for (int i = 0; i < SettingsAudioWindow::AmbienceIndex; ++i) {
        GameObject* control = SettingRow(panel, terms[i], 250);
        auto* slider = w::MakeSlider(control, 0, 100, true);
        audio->audioSliders[static_cast<std::size_t>(i)] = Handle<engine::Slider>(slider);
        audio->audioTexts[static_cast<std::size_t>(i)] = Handle<engine::Text>(ValueText(control));
        // The index is captured by value, so each slider keeps its own number after the loop has
        // moved on.
        slider->onValueChanged.AddListener([target, i](float) {
            if (target) {
                target->OnVolumeChange(i);
            }
        });
    }
    auto* ambience = w::MakeToggle(SettingRow(panel, "Settings.Audio.Ambience", 60), "");
    audio->ambientToggle = Handle<engine::Toggle>(ambience);
    ambience->onValueChanged.AddListener([target](bool) {
        if (target) {
            // The toggle goes through the same handler as the sliders; the index is what makes
            // OnVolumeChange read the toggle.
            target->OnVolumeChange(SettingsAudioWindow::AmbienceIndex);
        }
    });
    auto* microphone = w::MakeDropdown(SettingRow(panel, "Settings.Audio.Microphone"));
    audio->microphoneSpeakingModeDropDown = Handle<engine::Dropdown>(microphone);
    microphone->onValueChanged.AddListener([target](int option) {
        if (target) {
            target->OnMicrophoneSpeakingModeChange(option);
        }
    });
}

void BuildControls(GameObject* panel) {
    auto* controls = panel->AddComponent<SettingsControlsWindow>();
    Handle<SettingsControlsWindow> target(controls);
    // The controls the player may rebind, in the record's order, three to a line.
    static constexpr const char* kControls[] = {"ChatChannelSwitch",
                                                "Down",
                                                "Interaction",
                                                "Left",
                                                "Map",
                                                "OpenPlayersTable",
                                                "Pause",
                                                "PushToTalkAll",
                                                "PushToTalkTeam",
                                                "Right",
                                                "Run",
                                                "SecondaryInteraction",
                                                "SlotSelection1",
                                                "SlotSelection2",
                                                "SlotSelection3",
                                                "SlotSelection4",
                                                "ToggleChat",
                                                "Up",
                                                "UseItem"};
    // Sized for the list above: 19 controls at three to a line make 7 lines, and 7 * 40 + 6 * 6 =
    // 316 fits into 330. Three cells of 236 with two gaps of 6 take 720 of the 730 width. More
    // than 21 controls would need a taller grid.
    GameObject* gridObject = w::Row("Grid", panel, 330, 730);
    auto* grid = gridObject->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = {236, 40};
    grid->spacing = {6, 6};
    grid->constraint = engine::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 3;
    for (const char* control : kControls) {
        GameObject* cell = GameObject::Create(control, gridObject);
        w::Line(cell, 6);
        // The control's name serves three times: as the end of its translation term, as the name
        // of the cell, and as the key in KeyboardKeys. Renaming one breaks the label or loses the
        // stored binding.
        w::Label(w::Row("Label", cell, 40, 120), std::string("Settings.Controls.") + control, true, 15,
                 engine::TextAnchor::MiddleLeft);
        GameObject* object = w::Row("Button", cell, 36, 110);
        engine::Button* button = w::MakeButton(object, "", MenuStyle::ButtonColor, 15);
        // This list is what RefreshLabels fills and what Update tests the pointer against; a
        // button left out of it could neither show nor start a binding.
        controls->controlButtons.push_back({Handle<GameObject>(object), control});
        Handle<GameObject> self(object);
        button->onClick.AddListener([target, self] {
            if (target && self) {
                target->OnControlBindButtonPress(self.Get());
            }
        });
    }
}

void BuildGameplay(GameObject* panel) {
    auto* gameplay = panel->AddComponent<SettingsGameplayWindow>();
    Handle<SettingsGameplayWindow> target(gameplay);
    // Makes a toggle for one bool of the record, chosen by a pointer to member. The listener
    // copies that pointer, because it outlives this builder, and stores through Change without
    // passing through the window.
    const auto toggle = [&](const char* term, Handle<engine::Toggle>& field,
                            bool core::SettingsData::*member) {
        auto* t = w::MakeToggle(SettingRow(panel, term, 60), "");
        field = Handle<engine::Toggle>(t);
        t->onValueChanged.AddListener(
            [member](bool on) { settings_panels::Change([&](core::SettingsData& s) { s.*member = on; }); });
    };
    toggle("Settings.Gameplay.StreamerMode", gameplay->streamerModeToggle, &core::SettingsData::StreamerMode);
    toggle("Settings.Gameplay.HideInteractionButtons", gameplay->hideInteractionButtonsToggle,
           &core::SettingsData::hideInteractionButtons);
    toggle("Settings.Gameplay.CensorProfanity", gameplay->censorProfanityToggle,
           &core::SettingsData::censorProfanity);
    toggle("Settings.Gameplay.ShowGuidePopups", gameplay->showGuidePopupsToggle,
           &core::SettingsData::ShowGuidePopups);
    GameObject* sensitivity = SettingRow(panel, "Settings.Gameplay.Sensitivity", 250);
    auto* slider = w::MakeSlider(sensitivity, 0.1f, 5.0f, false);
    gameplay->sensitivitySlider = Handle<engine::Slider>(slider);
    gameplay->sensitivityText = Handle<engine::Text>(ValueText(sensitivity));
    // Attached once the slider and its text are in the component's fields, as OnSensitivityChange
    // writes to that text.
    slider->onValueChanged.AddListener([target](float v) {
        if (target) {
            target->OnSensitivityChange(v);
        }
    });
    auto* language = w::MakeDropdown(SettingRow(panel, "Settings.Gameplay.Language"));
    gameplay->languageDropDown = Handle<engine::Dropdown>(language);
    language->onValueChanged.AddListener([target](int option) {
        if (target) {
            target->OnLanguageSelected(option);
        }
    });
    GameObject* buttons = w::Row("Buttons", panel, 40, 600);
    w::Line(buttons, 12);
    OnClick(w::MakeButton(w::Row("Reset", buttons, 40, 250), "Settings.Gameplay.Reset"), target,
            &SettingsGameplayWindow::OnResetSettingsPressed);
    OnClick(w::MakeButton(w::Row("ResetGuide", buttons, 40, 250), "Settings.Gameplay.ResetGuide"), target,
            &SettingsGameplayWindow::OnResetGuideProgress);
}

core::UIArrowsButton* ArrowsButton(GameObject* control, std::vector<std::string> options) {
    auto* arrows = control->AddComponent<core::UIArrowsButton>();
    arrows->options = std::move(options);
    arrows->prevButton = Handle<engine::Button>(
        w::MakeButton(w::Place("Prev", control, {0, 0.5f}, {0, 0.5f}, {36, 36}), "", MenuStyle::ButtonColor));
    w::ButtonLabel(arrows->prevButton.Get())->text = "<";
    // With rich text on, the "<" could be read as the start of a tag instead of being drawn.
    w::ButtonLabel(arrows->prevButton.Get())->richText = false;
    arrows->nextButton = Handle<engine::Button>(
        w::MakeButton(w::Place("Next", control, {1, 0.5f}, {1, 0.5f}, {36, 36}), "", MenuStyle::ButtonColor));
    w::ButtonLabel(arrows->nextButton.Get())->text = ">";
    w::ButtonLabel(arrows->nextButton.Get())->richText = false;
    arrows->text = Handle<engine::Text>(w::Label(w::Fill("Value", control, 40, 40, 0, 0), "", false, 18));
    return arrows;
}

void BuildGraphics(GameObject* panel) {
    auto* graphics = panel->AddComponent<SettingsGraphicsWindow>();
    Handle<SettingsGraphicsWindow> target(graphics);
    // Option texts are terms, filled again whenever the language changes.
    const auto arrows = [&](const char* term, Handle<core::UIArrowsButton>& field,
                            int core::SettingsData::*member, std::vector<std::string> optionTerms) {
        // Created with no options; fill adds them below, so that the first filling and a later
        // change of language share the same code.
        auto* a = ArrowsButton(SettingRow(panel, term, 250), {});
        field = Handle<core::UIArrowsButton>(a);
        a->onChange.AddListener([member](int index) {
            settings_panels::Change([&](core::SettingsData& s) { s.*member = index; });
        });
        Handle<core::UIArrowsButton> arrowsHandle(a);
        // Captures by value, because the localizer keeps this function long after the builder has
        // returned. The handle test covers a call that comes after the button is gone.
        const auto fill = [arrowsHandle, optionTerms] {
            if (!arrowsHandle) {
                return;
            }
            arrowsHandle->options.clear();
            for (const auto& option : optionTerms) {
                arrowsHandle->options.push_back(core::TranslationManager::GetTranslation(option));
            }
            // Applies the same index again so that the new words are shown, without notifying: a
            // change of language must not store a graphics setting.
            arrowsHandle->ChangeIndexWithoutNotify(arrowsHandle->index());
        };
        fill();
        engine::Locale::AddLocalizer(a, fill);
    };
    // The position in each list is the number that gets stored, and the lists differ: 0 is Off for
    // shadows but Low for textures. A new option added anywhere but at the end would change the
    // meaning of stored values.
    arrows("Settings.Graphics.Shadows", graphics->shadowQualityButton, &core::SettingsData::shadowQuality,
           {"Settings.Option.Off", "Settings.Option.Low", "Settings.Option.Medium", "Settings.Option.High"});
    arrows("Settings.Graphics.Textures", graphics->textureQualityButton, &core::SettingsData::textureQuality,
           {"Settings.Option.Low", "Settings.Option.Medium", "Settings.Option.High"});
    arrows("Settings.Graphics.AntiAliasing", graphics->antiAliasingButton, &core::SettingsData::antiAliasing,
           {"Settings.Option.Off", "Settings.Option.AA2", "Settings.Option.AA4", "Settings.Option.AA8"});
    auto* ao = w::MakeToggle(SettingRow(panel, "Settings.Graphics.AmbientOcclusion", 60), "");
    graphics->ambientOcclusionToggle = Handle<engine::Toggle>(ao);
    ao->onValueChanged.AddListener(
        [](bool on) { settings_panels::Change([&](core::SettingsData& s) { s.ambientOcclusion = on; }); });
    GameObject* scale = SettingRow(panel, "Settings.Graphics.RenderScale", 250);
    auto* slider = w::MakeSlider(scale, 0.5f, 1.0f, false);
    graphics->renderScaleSlider = Handle<engine::Slider>(slider);
    graphics->renderScaleText = Handle<engine::Text>(ValueText(scale));
    slider->onValueChanged.AddListener([target](float v) {
        if (target) {
            target->OnRenderScaleChange(v);
        }
    });
}

void BuildVideo(GameObject* panel) {
    auto* video = panel->AddComponent<SettingsVideoWindow>();
    Handle<SettingsVideoWindow> target(video);
    auto* resolution = w::MakeDropdown(SettingRow(panel, "Settings.Video.Resolution"));
    video->resolutionDropDown = Handle<engine::Dropdown>(resolution);
    resolution->onValueChanged.AddListener([target](int option) {
        if (target) {
            target->OnResolutionChange(option);
        }
    });
    auto* mode = w::MakeDropdown(SettingRow(panel, "Settings.Video.FullScreenMode"));
    video->fullscreenModeDropDown = Handle<engine::Dropdown>(mode);
    const Handle<engine::Dropdown> modeHandle(mode);
    const auto fillModes = [modeHandle] {
        if (!modeHandle) {
            return;
        }
        // Read before the options are cleared and put back afterwards without notifying, so
        // refilling the list in another language keeps the chosen mode and stores nothing.
        const int chosen = modeHandle->value();
        modeHandle->ClearOptions();
        modeHandle->AddOptions(
            {core::TranslationManager::GetTranslation("Settings.Video.Mode.FullScreen"),
             core::TranslationManager::GetTranslation("Settings.Video.Mode.FullScreenWindow"),
             core::TranslationManager::GetTranslation("Settings.Video.Mode.Maximized"),
             core::TranslationManager::GetTranslation("Settings.Video.Mode.Windowed")});
        modeHandle->SetValueWithoutNotify(chosen);
        modeHandle->RefreshShownValue();
    };
    fillModes();
    engine::Locale::AddLocalizer(mode, fillModes);
    mode->onValueChanged.AddListener([](int option) {
        settings_panels::Change([&](core::SettingsData& s) { s.fullscreenMode = option; });
    });
    auto* vsync = w::MakeToggle(SettingRow(panel, "Settings.Video.VSync", 60), "");
    video->vSyncToggle = Handle<engine::Toggle>(vsync);
    vsync->onValueChanged.AddListener(
        [](bool on) { settings_panels::Change([&](core::SettingsData& s) { s.vSync = on; }); });
    GameObject* fps = SettingRow(panel, "Settings.Video.MaxFps", 250);
    // The range runs from 0 to 240, and OnMaxFPSChange stores the slider's number as it is, so 0
    // can be stored too.
    auto* slider = w::MakeSlider(fps, 0, 240, true);
    video->maxFpsSlider = Handle<engine::Slider>(slider);
    video->maxFpsText = Handle<engine::Text>(ValueText(fps));
    slider->onValueChanged.AddListener([target](float v) {
        if (target) {
            target->OnMaxFPSChange(v);
        }
    });
}

void BuildAccount(GameObject* panel) {
    auto* account = panel->AddComponent<SettingsAccountWindow>();
    Handle<SettingsAccountWindow> target(account);
    GameObject* id = w::Row("AccountId", panel, 40, 600);
    account->accountIdText =
        Handle<engine::Text>(w::Label(id, "", false, 20, engine::TextAnchor::MiddleLeft));
    GameObject* control = SettingRow(panel, "Settings.Account.Link", 200);
    engine::Button* button = w::MakeButton(control, "", MenuStyle::ButtonColor);
    // Sits on the control object next to the button and its image, and shares the button's label
    // as its text. The click goes to LinkFacebookAccount, so the toggle doesn't flip by itself;
    // its state is set by the account window.
    auto* toggle = control->AddComponent<core::UIToggleWithText>();
    toggle->text = Handle<engine::Text>(w::ButtonLabel(button));
    toggle->image = Handle<engine::Image>(control->GetComponent<engine::Image>());
    toggle->onText = core::TranslationManager::GetTranslation("Settings.Account.Linked");
    toggle->offText = core::TranslationManager::GetTranslation("Settings.Account.NotLinked");
    toggle->button = Handle<engine::Button>(button);
    account->facebookLinkButton = Handle<core::UIToggleWithText>(toggle);
    OnClick(button, target, &SettingsAccountWindow::LinkFacebookAccount);
}

} // namespace

GameObject* BuildSettingsPanel(GameObject* parent, std::function<void()> onClose) {
    GameObject* settings = w::Place("Settings", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {760, 470}, {0, 0});
    w::Background(settings, MenuStyle::Panel);
    GameObject* tabs = w::Place("Tabs", settings, {0.5f, 1}, {0.5f, 1}, {740, 40}, {0, -10});
    w::Line(tabs, 6);
    GameObject* content = w::Fill("Content", settings, 10, 10, 60, 60);
    struct Tab {
        const char* term;
        void (*build)(GameObject*);
    };
    const Tab list[] = {{"Settings.Tab.Audio", BuildAudio},       {"Settings.Tab.Controls", BuildControls},
                        {"Settings.Tab.Gameplay", BuildGameplay}, {"Settings.Tab.Graphics", BuildGraphics},
                        {"Settings.Tab.Video", BuildVideo},       {"Settings.Tab.Account", BuildAccount}};
    std::vector<Handle<GameObject>> panels;
    // All panels are built before the first tab button, because each button's listener takes a
    // copy of the list. Made in a single loop, the first button would know only its own panel and
    // leave the others showing.
    for (const Tab& tab : list) {
        GameObject* panel = TabColumn(content, tab.term);
        tab.build(panel);
        panels.emplace_back(panel);
    }
    for (std::size_t i = 0; i < std::size(list); ++i) {
        engine::Button* button =
            w::MakeButton(w::Row(list[i].term, tabs, 40, 118), list[i].term, MenuStyle::ButtonColor, 16);
        button->onClick.AddListener([panels, i] {
            for (std::size_t j = 0; j < panels.size(); ++j) {
                if (panels[j]) {
                    // Shows the chosen panel and hides the others in one pass. A panel that
                    // becomes active refills itself from the stored settings in its OnEnable.
                    panels[j]->SetActive(j == i);
                }
            }
        });
        // The first tab stays active, so the panel opens on audio.
        if (i != 0) {
            panels[i]->SetActive(false);
        }
    }
    engine::Button* back =
        w::MakeButton(w::Place("Back", settings, {0.5f, 0}, {0.5f, 0}, {200, 40}, {0, 10}), "Menu.Back");
    back->onClick.AddListener(std::move(onClose));
    return settings;
}

// Builds the dialog once, hidden, and leaves it waiting for the server's notice of an existing
// link. The manager must not be null, since it is given the dialog's handle.
void BuildAccountDialogs(GameObject* canvas, MainMenuManager* manager) {
    GameObject* dialog = w::Place("ExistingLinkDialog", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {560, 320});
    w::Background(dialog, MenuStyle::Panel);
    auto* ui = dialog->AddComponent<ExistingLinkDialogUI>();
    GameObject* column = w::Fill("Column", dialog, 20, 20, 16, 16);
    w::Column(column, 10);
    ui->title = Handle<engine::Text>(w::Label(w::Row("Title", column, 60), "", false, 22));
    ui->title->wrap = true;
    GameObject* times = w::Row("Times", column, 90);
    w::Line(times, 20);
    ui->creationTimeCurrent =
        Handle<engine::Text>(w::Label(w::Row("Current", times, 90, 240), "", false, 18));
    ui->creationTimeOther = Handle<engine::Text>(w::Label(w::Row("Other", times, 90, 240), "", false, 18));
    GameObject* buttons = w::Row("Buttons", column, 44);
    w::Line(buttons, 20);
    Handle<ExistingLinkDialogUI> target(ui);
    OnClick(w::MakeButton(w::Row("KeepCurrent", buttons, 44, 240), "Account.KeepCurrent"), target,
            &ExistingLinkDialogUI::KeepCurrent);
    OnClick(w::MakeButton(w::Row("KeepOther", buttons, 44, 240), "Account.KeepOther"), target,
            &ExistingLinkDialogUI::KeepOther);
    manager->existingLinkDialogUI = target;
    // Takes over the single slot for this event. The captured handle turns the callback into a
    // no-op once the dialog is destroyed, so the slot may outlast it.
    server_client::ServerEventApplier::Targets().onLinkAlreadyExists =
        [target](const server_client::LinkAlreadyExistsRecord& record) {
            if (target) {
                target->Init(static_cast<std::uint8_t>(record.platform), record.currentCreation.ticks,
                             record.otherCreation.ticks);
            }
        };
    // Hidden after everything is connected; Init activates it when a conflict is reported.
    dialog->SetActive(false);
}

} // namespace ui
