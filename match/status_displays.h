#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {
class Image;
class Text;
} // namespace engine

namespace match {

// Small heads-up elements the match drives directly. Every time here is the real time since start-up,
// so a paused or slowed game keeps them running.

// The day and night clock: its fill runs from 0 to 1 over the phase, and a prisoner who is not taken
// back to the cell at night is warned once before each night.
class TimeUI : public engine::Component {
public:
    float timeLeftToShowPrisonerNotification = 30.0f;
    engine::Handle<engine::Image> clockFill;
    engine::Handle<engine::Text> clockText;
    // Colour keys by fill (0..1), in increasing order; the fill's colour blends between neighbours.
    std::vector<std::pair<float, engine::Color>> fillColorGradient{{0.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
                                                                   {1.0f, {1.0f, 0.3f, 0.2f, 1.0f}}};
    bool overrideTime = false;
    float debugTimePercent = 0.0f;

    void StartClock(int seconds, bool isDay, std::uint8_t day);
    void Update() override;

    // 1 - remaining / length; 1 for a phase of no length (else the division gives no number).
    static float FillFor(double remaining, double length);
    engine::Color ColorAt(float fill) const;
    bool isDay() const { return isDay_; }

private:
    double endTime_ = 0.0;
    double length_ = 0.0;
    double previousRemaining_ = 0.0;
    bool isDay_ = true;
};

// The countdown of the local player's time in solitary confinement; hides itself at 0.
class SolitaryUI : public engine::Component {
public:
    engine::Handle<engine::Text> timeLeftInSolitary;

    void OnSolitary(double seconds);
    void Update() override;

private:
    void Refresh();

    double endTime_ = 0.0;
};

// The run-stamina bar: shown while stamina is below full, hidden `timeToHide` after it is full again.
class StaminaUI : public engine::Singleton<StaminaUI> {
public:
    float timeToHide = 1.0f;
    engine::Vector2 mobilePosition{0.0f, 160.0f};
    engine::Vector2 standalonePosition{0.0f, 110.0f};
    engine::Handle<engine::Image> fill;

    void Awake() override;
    void Update() override;
    void SetFill(float value);

private:
    double hideTime_ = 0.0;
};

// The on-screen joystick: kept in place, drawn or not.
class TouchJoystickEnabler : public engine::Component {
public:
    engine::Handle<engine::Image> backgroundImage;
    engine::Handle<engine::Image> joystickImage;

    void Awake() override;
    void SetActive(bool active);
};

} // namespace match
