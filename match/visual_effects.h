#pragma once

#include "engine/base/handle.h"
#include "engine/world/routine.h"
#include "engine/world/singleton.h"

#include <string>

namespace engine {
class Image;
}

namespace match {

// The white screen of a flash item: the local player's own flash and those of the players the local
// player can see. One flash at a time; a new one starts again from clear.
class VisualEffectsManager : public engine::Singleton<VisualEffectsManager> {
public:
    static constexpr const char* kFlashTweenId = "flasheffect";

    engine::Handle<engine::Image> flashEffect;
    float flashFadeInSpeed = 1.0f;
    float flashGuardLength = 1.0f;
    float flashPrisonerLength = 1.0f;
    float flashFadeOutSpeed = 1.0f;

    void Awake() override;

    void OnPlayerUsedFlash(int playerId);
    bool IsFlashing() const;

private:
    engine::Routine Flash(float length);
    void HideFlash();
    engine::RoutineHandle flashRoutine_;
};

// What the local player learns from a radio: where the prisoners on the own floor are, for a while.
class RadioUseEffectManager : public engine::Singleton<RadioUseEffectManager> {
public:
    static constexpr const char* kMarkerName = "Last Position of player(created by RadioUseEffectManager)";

    float timeToDisplayPinPoints = 3.0f;

    void Awake() override;

    // Pins every remote prisoner on the local player's height level who has not escaped; returns how
    // many, which the popup shows.
    int OnRadioUsed();
};

} // namespace match
