#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Animator;
class GameObject;
class Transform;
} // namespace engine

namespace match {

// A cosmetic pet that follows its avatar in world space (it is not parented to it): it keeps
// `distanceFromPlayer` behind on the ground plane, turns with a spherical interpolation, and jumps
// next to the avatar when it falls more than `distanceToTeleport` behind.
class PetLogic : public engine::Component {
public:
    float speed = 5.0f;
    float rotationSpeed = 5.0f;
    float distanceFromPlayer = 1.0f;
    float distanceToTeleport = 20.0f;
    // Model templates and scales by pet id.
    std::vector<std::string> petsTemplates;
    std::vector<float> petsScales;
    engine::Transform* target = nullptr;
    std::vector<engine::Handle<engine::Animator>> animators;

    // False (logged) for a pet id outside the lists: no model was made.
    bool Init(std::uint8_t petId, engine::Transform* followed);
    void SetMoving(bool moving);
    void FixedUpdate() override;
    // One step toward the target (the physics step's body, with its time).
    void Follow(float dt);

private:
    engine::Handle<engine::GameObject> targetObject_;
};

} // namespace match
