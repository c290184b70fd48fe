#pragma once

#include "engine/physics/geometry.h"
#include "engine/physics/physics_system.h"
#include "engine/world/component.h"

#include <array>

namespace match {

// Where an avatar stands with respect to the allowed areas: inside how many "AllowedArea" volumes,
// and whether it is on an allowed floor. A prisoner outside them is in a restricted area (by day the
// floor also counts). For a local prisoner a change shows or hides the restricted-area notice.
class PlayerAreaDetector : public engine::Component {
public:
    static constexpr int kPhysicsStepsToWait = 2;

    engine::LayerMask allowedAreaFloorLayer;
    int insideAllowedAreas = 0;
    bool touchingAllowedAreaFloor = false;
    int positionChangedAndWaitingForPhysics = 0;
    bool isLocal = false;

    void Init(bool local);
    void CalculateArea();
    bool InRestrictedArea() const;
    bool IsWaitingForPhysics() const { return positionChangedAndWaitingForPhysics > 0; }
    void DelayDetectionPhysics() { positionChangedAndWaitingForPhysics = kPhysicsStepsToWait; }

    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    // The ground probe: a ray down from one unit above the avatar, length 2, on the floor layer.
    void ProbeGround();
    void OnAreaChange();

private:
    // The restricted-area hint, asked for only once the physics agrees with the count.
    void ShowRestrictedAreaGuideIfNeeded();
    std::array<engine::RaycastHit, 1> hitBuffer_{};
};

} // namespace match
