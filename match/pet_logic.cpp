/*
 * Creates a pet's model and moves it after its target on each physics step. Init stores the target
 * and fills the animator list that SetMoving uses, so it has to run before either has an effect.
 * Follow then eases toward a point short of the target, or jumps there when too far away.
 */
#include "match/pet_logic.h"

#include "engine/animation/animator.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/scene/template_registry.h"
#include "engine/world/game_object.h"

#include <algorithm>
#include <string>

namespace match {

bool PetLogic::Init(std::uint8_t petId, engine::Transform* followed) {
    target = followed;
    targetObject_ =
        engine::Handle<engine::GameObject>(followed != nullptr ? followed->gameObject() : nullptr);
    if (followed != nullptr) {
        // Starting exactly on the target would leave Follow without a direction. This small shift
        // makes it (1, 0, 0), so the pet settles on the negative x side.
        transform()->SetPosition(followed->position() + engine::Vector3{-0.01f, 0.0f, 0.0f});
    }
    if (petId >= petsTemplates.size()) {
        engine::Log::Error("Missing pet model for pet id " + std::to_string(petId));
        return false;
    }
    engine::GameObject* model = engine::Instantiate(engine::Template{petsTemplates[petId]}, gameObject());
    if (model == nullptr) {
        return false;
    }
    // A scale list shorter than the template list is allowed; the pets past its end get scale 1.
    const float scale = petId < petsScales.size() ? petsScales[petId] : 1.0f;
    model->transform()->SetLocalScale({scale, scale, scale});
    for (engine::Animator* animator : model->GetComponentsInChildren<engine::Animator>(true)) {
        animators.emplace_back(animator);
    }
    return true;
}

void PetLogic::SetMoving(bool moving) {
    for (const auto& animator : animators) {
        if (animator) {
            animator->SetBool("IsMoving", moving);
        }
    }
}

void PetLogic::FixedUpdate() {
    Follow(engine::Time::fixedDeltaTime());
}

void PetLogic::Follow(float dt) {
    // The followed avatar may be gone before its pet: a raw target is trusted only while it lives.
    if (target == nullptr || !targetObject_) {
        target = nullptr;
        engine::Log::Error("This pet has no target!");
        return;
    }
    engine::Transform* own = transform();
    const engine::Vector3 targetPosition = target->position();
    engine::Vector3 offset = targetPosition - own->position();
    // Only the direction is flattened. The goal below keeps the target's height, so the pet still
    // follows it up and down.
    offset.y = 0.0f;
    const float length = offset.magnitude();
    if (length <= 1e-5f) {
        return;
    }
    const engine::Vector3 dir = offset / length;
    // With the pet at x = 4, the target at x = 10 and a distance of 1, the goal is x = 9. A pet
    // closer than the distance gets a goal behind itself and backs away.
    const engine::Vector3 goal = targetPosition - dir * distanceFromPlayer;
    const engine::Quaternion facing = engine::Quaternion::LookRotation(dir);
    // This distance includes height, so a long fall or climb also triggers the jump.
    if (engine::Vector3::Distance(own->position(), targetPosition) > distanceToTeleport) {
        own->SetPositionAndRotation(goal, facing);
        return;
    }
    // Covers a share of the remaining way: a 0.02 s step at speed 5 moves 10 percent. The clamp
    // keeps a long step from overshooting.
    own->SetPosition(engine::Vector3::Lerp(own->position(), goal, std::clamp(dt * speed, 0.0f, 1.0f)));
    own->SetRotation(
        engine::Quaternion::Slerp(own->rotation(), facing, std::clamp(dt * rotationSpeed, 0.0f, 1.0f)));
}

} // namespace match
