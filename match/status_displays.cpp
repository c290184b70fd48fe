/*
 * Drives the clock, the solitary countdown, the stamina bar and the touch joystick's visibility.
 * The first three store a deadline and compare it with the current time in Update, so no counter
 * is carried from frame to frame. StartClock, OnSolitary and SetFill set that deadline and
 * activate the object; the countdown and the bar deactivate themselves when it is reached.
 */
#include "match/status_displays.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/safe_string_format.h"
#include "core/settings_manager.h"
#include "core/text_localizer.h"
#include "core/time_text_formatter.h"
#include "core/translation_manager.h"
#include "engine/platform/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

#include <algorithm>
#include <cmath>

namespace match {
namespace {

double Now() {
    return engine::Time::realtimeSinceStartupAsDouble();
}

constexpr engine::Color kWarningRed{1.0f, 0.0f, 0.0f, 1.0f};

} // namespace

void TimeUI::StartClock(int seconds, bool isDay, std::uint8_t day) {
    isDay_ = isDay;
    if (clockText) {
        core::TextLocalizer::SetText(clockText.Get(),
                                     core::SafeStringFormat::Format(core::TranslationManager::GetTranslation(
                                                                        isDay ? "Clock.Day" : "Clock.Night"),
                                                                    static_cast<int>(day)));
    }
    endTime_ = Now() + seconds;
    length_ = seconds;
    gameObject()->SetActive(true);
}

// With 30 of 120 seconds left the fill is 0.75. Past the deadline remaining is negative and the
// result exceeds 1, which ColorAt answers with its last colour.
float TimeUI::FillFor(double remaining, double length) {
    if (length <= 0.0) {
        return 1.0f;
    }
    return static_cast<float>(1.0 - remaining / length);
}

engine::Color TimeUI::ColorAt(float fill) const {
    if (fillColorGradient.empty()) {
        return engine::Color::white();
    }
    if (fill <= fillColorGradient.front().first) {
        return fillColorGradient.front().second;
    }
    // The fill is above the first key here, so the first key at or above it closes the pair to
    // blend. With the default keys, 0.5 gives green 0.65 and blue 0.6.
    for (std::size_t i = 1; i < fillColorGradient.size(); ++i) {
        const auto& [toAt, to] = fillColorGradient[i];
        if (fill <= toAt) {
            const auto& [fromAt, from] = fillColorGradient[i - 1];
            return engine::Color::Lerp(from, to, toAt > fromAt ? (fill - fromAt) / (toAt - fromAt) : 1.0f);
        }
    }
    return fillColorGradient.back().second;
}

void TimeUI::Update() {
    const double remaining = endTime_ - Now();
    const auto threshold = static_cast<double>(timeLeftToShowPrisonerNotification);
    // Warns on the one frame that crosses the threshold: with 30 seconds set, going from 30.01 to
    // 29.99 shows the popup, and on the next frame the previous value is already below 30.
    if (!core::GameSessionState::gameSettings.TeleportPrisonersToCellsAtNight && isDay_ &&
        core::GameSessionState::localRole == core::PlayerRole::Prisoner && remaining <= threshold &&
        threshold < previousRemaining_) {
        core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation("Popup.WarningBeforeNight"),
                                       kWarningRed);
    }
    const float fill = overrideTime ? debugTimePercent : FillFor(remaining, length_);
    if (clockFill) {
        clockFill->fillAmount = fill;
        clockFill->color = ColorAt(fill);
    }
    previousRemaining_ = remaining;
}

void SolitaryUI::OnSolitary(double seconds) {
    endTime_ = Now() + seconds;
    gameObject()->SetActive(true);
    Refresh();
}

void SolitaryUI::Update() {
    Refresh();
}

void SolitaryUI::Refresh() {
    // Only whole seconds count: 12.9 shows as 12, and anything under 1 second becomes 0 and hides
    // the display.
    const double remaining = std::max(0.0, std::floor(endTime_ - Now()));
    if (timeLeftInSolitary) {
        core::TextLocalizer::SetText(
            timeLeftInSolitary.Get(),
            core::SafeStringFormat::Format(
                core::TranslationManager::GetTranslation("GenericUI.TimeLeftInSolitary"),
                core::TimeTextFormatter::Format(remaining, false)));
    }
    if (remaining <= 0.0) {
        gameObject()->SetActive(false);
    }
}

void StaminaUI::Awake() {
    // A copy that is not the registered instance leaves its position and active state alone.
    if (!IsRegisteredInstance()) {
        return;
    }
    engine::RectOf(gameObject())
        ->SetAnchoredPosition(core::PlatformInfo::IsStandalone() ? standalonePosition : mobilePosition);
    gameObject()->SetActive(false);
}

void StaminaUI::SetFill(float value) {
    // A full tank is reported every frame. Returning once the bar already shows full leaves
    // hideTime_ alone; otherwise each call would push it forward and the bar would never hide. The
    // first full value still passes and starts the final wait.
    if (value == 1.0f && fill && fill->fillAmount == 1.0f) {
        return;
    }
    gameObject()->SetActive(true);
    if (fill) {
        fill->fillAmount = value;
    }
    hideTime_ = Now() + timeToHide;
}

void StaminaUI::Update() {
    if (Now() >= hideTime_) {
        gameObject()->SetActive(false);
    }
}

void TouchJoystickEnabler::Awake() {
    if (backgroundImage) {
        backgroundImage->gameObject()->SetActive(true);
    }
}

// Switches the two images and not their objects, which stay active.
void TouchJoystickEnabler::SetActive(bool active) {
    for (const auto& image : {backgroundImage, joystickImage}) {
        if (image) {
            image->SetEnabled(active);
        }
    }
}

} // namespace match
