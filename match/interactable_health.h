#pragma once

#include "engine/base/event.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "engine/world/component.h"
#include "match/interactable_kinds.h"

#include <limits>
#include <vector>

namespace engine {
class Collider;
class GameObject;
class Transform;
} // namespace engine

namespace match {

class InteractableLogic;

// How a breakable object (a wall, a vent, a dirt block) shows the health the server gives it: tinted
// and shaken while damaged, shrunk away and made transparent when destroyed, grown back when restored.
// Lives on the object that holds its InteractableLogic.
class InteractableHealthVisuals : public engine::Component {
public:
    static constexpr float kDestroySeconds = 0.5f;
    static constexpr float kRestoreSeconds = 0.5f;
    static constexpr float kShakeSeconds = 0.1f;
    static constexpr float kShakeStrength = 0.1f;
    static constexpr int kShakeVibrato = 7;
    static constexpr float kShakeRandomness = 90.0f;
    // Nothing received yet: a first message of 0 destroys at once.
    static constexpr int kNoHealthYet = std::numeric_limits<int>::max();

    std::vector<engine::Handle<engine::Renderer>> renderers;
    std::vector<engine::Handle<engine::Collider>> colliders;
    // What shrinks and shakes; the own object when empty.
    engine::Handle<engine::GameObject> visualEffectsTransform;
    // Who may use the object while it is destroyed.
    InteractableRole hiddenInteractableRoles = InteractableRole::None;
    // When it has listeners it shows the health (0..1) instead of the renderers' alpha.
    engine::Event<float> interactableEffectOverride;
    engine::Event<> onNoHealth;

    int currentHealth = kNoHealthYet;
    // Each renderer's own materials, in the order of `renderers`.
    std::vector<std::vector<engine::MaterialInstance>> sampledMaterials;
    InteractableRole startRole = InteractableRole::None;
    engine::Vector3 startScale = engine::Vector3::one();

    void Awake() override;

    void OnHealthChange(int health);
    void SampleOriginalResources();
    void SetColliderTrigger(bool trigger);
    bool IsHidden() const { return currentHealth == 0; }

    // The server's new health for the map's interactable of that index; an index outside the list or an
    // object without health visuals is logged and changes nothing.
    static void ApplyHealthChange(int interactableId, int health);

private:
    engine::Transform* Visuals() const;
    InteractableLogic* Interactable() const;
    void SetRole(InteractableRole role);
    void ApplyHealthTint(int health);
    void OnDestroyTweenComplete();

    engine::Tween scaleTween_;
    engine::Tween shakeTween_;
};

} // namespace match
