/*
 * Each Tick either moves the deadline on or measures the time left to it, which drives first the
 * popup and then the notice.
 */
#include "core/afk_kick_timer.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"

namespace core {

AfkKickTimer::AfkKickTimer()
    : inputSource([] { return InputManager::Instance() != nullptr && InputManager::AnyInput(); }) {
    ResetDeadline();
}

bool AfkKickTimer::HasInput() const {
    return inputSource && inputSource();
}

void AfkKickTimer::ResetDeadline() {
    deadline_ = engine::Time::realtimeSinceStartup() + KickDelay;
    warningShown_ = false;
}

void AfkKickTimer::Tick() {
    // The deadline stands still here while the clock runs on, so call ResetDeadline on joining, or
    // an old deadline can fire at once.
    if (!GameSessionState::IsInGame() || GameSessionState::isPrivate) {
        return;
    }
    if (HasInput() || GameSessionState::HasLocalPrisonerEscaped()) {
        ResetDeadline();
        return;
    }
    const float left = deadline_ - engine::Time::realtimeSinceStartup();
    // With a reset at 100 s the deadline is 220 s, and the popup shows once, just after 200 s.
    if (!warningShown_ && left < WarningTime) {
        warningShown_ = true;
        GlobalManager::ShowPopup(TranslationManager::GetTranslation("Popup.Warning.AFKKick"),
                                 engine::Color::red());
    }
    if (left <= 0.0f) {
        if (auto* notice = GameServices<IIdleNoticeService>::Get()) {
            notice->LocalIsAFK();
        } else {
            engine::Log::Warning("No connection to send the idle notice through");
        }
        // Without this restart the notice would go out again on every following tick.
        ResetDeadline();
    }
}

} // namespace core
