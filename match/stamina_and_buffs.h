#pragma once

#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <cstdint>

namespace match {

// The local player's running: a tank of seconds that drains while running and refills after a pause.
// Every time is scaled game time.
class RunStaminaLogic : public engine::Singleton<RunStaminaLogic> {
public:
    float secondsOfStamina = 3.0f;
    float staminaRecoveryMult = 1.0f;
    float staminaRecoveryDelay = 1.0f;
    float minThresholdToStartRunning = 0.3f;
    float guardStaminaMult = 2.0f;

    float stamina = 3.0f;
    bool recoveryPaused = false;
    bool wasRunning = false;

    void Awake() override;
    void Update() override;

    bool IsRunning() const;
    // The tank for the role the match gave (once per avatar), full.
    void OnGameStart();
    void OnEnergyAdded();
    // One frame of the drain and recovery rules, with that frame's time.
    void Tick(float dt);
    float Fill() const { return secondsOfStamina > 0.0f ? stamina / secondsOfStamina : 0.0f; }

private:
    bool WantsToRun() const;
    void CancelRecoveryRestart();

    engine::InvokeId recoveryRestart_ = 0;
    bool roleApplied_ = false; // the guard's tank is multiplied once per avatar
};

// The server's timed buffs of the local player; energy stops the stamina drain while it lasts.
class PlayerBuffsManager : public engine::Singleton<PlayerBuffsManager> {
public:
    float energyLeft = 0.0f;

    void Update() override;

    void AddEnergy(std::uint8_t seconds);
    bool HasEnergyLeft() const { return energyLeft > 0.0f; }
    float GetEnergyLeft() const { return energyLeft; }
    // One frame of the buff's countdown.
    void Tick(float dt);
};

} // namespace match
