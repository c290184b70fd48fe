/*
 * Drains and refills the local player's running stamina and counts down the energy buff that
 * suspends the drain. Each frame RunStaminaLogic moves its tank one step in Tick and hands the
 * resulting share to StaminaUI. PlayerBuffsManager holds the energy seconds: Tick on the stamina
 * side asks it whether to drain, and AddEnergy calls back to refill the tank at once.
 */
#include "match/stamina_and_buffs.h"

#include "core/game_session_state.h"
#include "core/guide_popup_triggers.h"
#include "core/input_manager.h"
#include "engine/platform/time.h"
#include "match/persistent_notifications.h"
#include "match/status_displays.h"

#include <algorithm>

namespace match {

void RunStaminaLogic::Awake() {
    stamina = secondsOfStamina;
    recoveryPaused = false;
    wasRunning = false;
}

void RunStaminaLogic::Update() {
    Tick(engine::Time::deltaTime());
}

bool RunStaminaLogic::WantsToRun() const {
    const core::InputManager* input = core::InputManager::Instance();
    // The squared length is compared, so 1e-10 means a movement input of at least 0.00001.
    return input != nullptr && input->GetRunningInput() && input->GetMovementInput().sqrMagnitude() >= 1e-10f;
}

bool RunStaminaLogic::IsRunning() const {
    if (!WantsToRun()) {
        return false;
    }
    // The threshold applies only to starting: a run in progress may go on below 0.3, down to 0.
    if (!wasRunning && stamina <= minThresholdToStartRunning) {
        return false;
    }
    // The exact comparison works because Tick clamps the tank to 0.
    return stamina != 0.0f;
}

void RunStaminaLogic::CancelRecoveryRestart() {
    if (recoveryRestart_ != 0) {
        CancelInvoke(recoveryRestart_);
        recoveryRestart_ = 0;
    }
}

void RunStaminaLogic::Tick(float dt) {
    if (IsRunning()) {
        CancelRecoveryRestart();
        recoveryPaused = false;
        wasRunning = true;
        const PlayerBuffsManager* buffs = PlayerBuffsManager::Instance();
        if (buffs == nullptr || !buffs->HasEnergyLeft()) {
            stamina -= dt;
        }
    } else if (wasRunning) {
        // Entered once per run, on the first frame without running, since wasRunning is cleared
        // here. With the defaults, holding run on an empty tank waits 1 second, then refills for a
        // little over 0.3 seconds before running resumes.
        recoveryPaused = true;
        wasRunning = false;
        CancelRecoveryRestart();
        recoveryRestart_ = Invoke(
            [this] {
                recoveryPaused = false;
                recoveryRestart_ = 0;
            },
            staminaRecoveryDelay);
    } else if (!recoveryPaused) {
        stamina += dt * staminaRecoveryMult;
    }
    stamina = std::clamp(stamina, 0.0f, secondsOfStamina);
    if (StaminaUI* bar = StaminaUI::Instance()) {
        bar->SetFill(Fill());
    }
}

void RunStaminaLogic::OnGameStart() {
    // The capacity is multiplied in place, 3 to 6 seconds with the defaults; without the flag a
    // second call would make it 12.
    if (!roleApplied_ && core::GameSessionState::localRole == core::PlayerRole::Guard) {
        secondsOfStamina *= guardStaminaMult;
        roleApplied_ = true;
    }
    stamina = secondsOfStamina;
}

void RunStaminaLogic::OnEnergyAdded() {
    CancelRecoveryRestart();
    recoveryPaused = false;
    stamina = secondsOfStamina;
}

void PlayerBuffsManager::Update() {
    Tick(engine::Time::deltaTime());
}

void PlayerBuffsManager::AddEnergy(std::uint8_t seconds) {
    // Durations add up: 5 seconds given with 3 left make 8.
    energyLeft += static_cast<float>(seconds);
    if (auto* notifications = PresistentNotificationsUIManager::Instance()) {
        notifications->SetEnergizedNotification(true);
    }
    if (auto* stamina = RunStaminaLogic::Instance()) {
        stamina->OnEnergyAdded();
    }
    core::GuidePopupTriggers::Show(core::GuidePopupType::GeneralEnergized);
}

void PlayerBuffsManager::Tick(float dt) {
    // The end of the buff stores exactly 0, so the notification is switched off once and later
    // frames stop here.
    if (energyLeft == 0.0f) {
        return;
    }
    energyLeft -= dt;
    if (energyLeft <= 0.0f) {
        energyLeft = 0.0f;
        if (auto* notifications = PresistentNotificationsUIManager::Instance()) {
            notifications->SetEnergizedNotification(false);
        }
    }
}

} // namespace match
