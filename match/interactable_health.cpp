/*
 * Plays the damaged, destroyed and restored looks of a map object from the health numbers it
 * receives. ApplyHealthChange finds the object by its index and passes the number to
 * OnHealthChange, which compares it with the last one and picks one of three branches. Destruction
 * ends in OnDestroyTweenComplete, through a tween or at once; restoration puts back the role,
 * scale and materials that Awake sampled.
 */
#include "match/interactable_health.h"

#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"

#include <string>

namespace match {

// Samples the intact state that a restore returns to, so it has to run before the first health
// change alters the role, scale or materials.
void InteractableHealthVisuals::Awake() {
    if (InteractableLogic* interactable = Interactable()) {
        startRole = interactable->interactableRole;
    }
    if (engine::Transform* visuals = Visuals()) {
        startScale = visuals->localScale();
    }
    SampleOriginalResources();
}

engine::Transform* InteractableHealthVisuals::Visuals() const {
    engine::GameObject* object = visualEffectsTransform ? visualEffectsTransform.Get() : gameObject();
    return object != nullptr ? object->transform() : nullptr;
}

InteractableLogic* InteractableHealthVisuals::Interactable() const {
    return gameObject()->GetComponentInParent<InteractableLogic>();
}

void InteractableHealthVisuals::SetRole(InteractableRole role) {
    if (InteractableLogic* interactable = Interactable()) {
        interactable->SetInteractableRole(role);
    }
}

void InteractableHealthVisuals::SampleOriginalResources() {
    sampledMaterials.clear();
    for (const auto& renderer : renderers) {
        const engine::Renderer* live = renderer.Get();
        // A missing renderer still gets an empty entry, so index i means the same renderer in both
        // lists.
        sampledMaterials.push_back(live != nullptr ? live->materials()
                                                   : std::vector<engine::MaterialInstance>{});
    }
}

void InteractableHealthVisuals::SetColliderTrigger(bool trigger) {
    for (const auto& collider : colliders) {
        if (engine::Collider* live = collider.Get()) {
            live->SetIsTrigger(trigger);
        }
    }
}

// Traced from 100: a 0 takes the destroy branch, a 60 after it the restore branch, and a 40 after
// that the damage branch, with an alpha of 0.4.
void InteractableHealthVisuals::OnHealthChange(int health) {
    const int previous = currentHealth;
    engine::TweenSystem* tweens = engine::TweenSystem::Current();
    engine::Transform* visuals = Visuals();
    // A new value overrides whatever the last one started: a restore within the destroy tween must not
    // let that tween finish later and make the object transparent again.
    scaleTween_.Kill(false);
    if (health == 0 && previous != 0) {
        // The colliders stop blocking and the role changes right away, not when the half-second
        // shrink ends.
        SetColliderTrigger(true);
        SetRole(hiddenInteractableRoles);
        if (tweens != nullptr && visuals != nullptr) {
            // The object may be destroyed while the tween runs, so the callback holds a handle and
            // checks it first.
            engine::Handle<InteractableHealthVisuals> self(this);
            scaleTween_ = tweens->Scale(visuals, 0.0f, kDestroySeconds)
                              .SetEase(engine::Ease::OutCirc)
                              .OnComplete([self] {
                                  if (self) {
                                      self->OnDestroyTweenComplete();
                                  }
                              });
        } else {
            // Without a tween system or a transform the same end state is reached at once, and
            // onNoHealth still fires.
            OnDestroyTweenComplete();
        }
    } else if (health != 0 && previous == 0) {
        // Both sizes are checked because the renderer list is public and may have changed since it
        // was sampled.
        for (std::size_t i = 0; i < renderers.size() && i < sampledMaterials.size(); ++i) {
            if (engine::Renderer* renderer = renderers[i].Get()) {
                renderer->SetMaterialInstances(sampledMaterials[i]);
            }
        }
        SetColliderTrigger(false);
        SetRole(startRole);
        if (visuals != nullptr) {
            // The destroy step put the scale back to full while the object was transparent, so
            // growing has to start from an explicit zero.
            visuals->SetLocalScale(engine::Vector3::zero());
            if (tweens != nullptr) {
                scaleTween_ =
                    tweens->Scale(visuals, startScale, kRestoreSeconds).SetEase(engine::Ease::Linear);
            } else {
                visuals->SetLocalScale(startScale);
            }
        }
    } else {
        ApplyHealthTint(health);
        // The last shake ends at its origin first, so shakes in a row never leave the object moved.
        shakeTween_.Kill(true);
        if (tweens != nullptr && visuals != nullptr) {
            const engine::Vector3 strength{kShakeStrength, kShakeStrength, kShakeStrength};
            shakeTween_ = tweens
                              ->ShakePosition(visuals, kShakeSeconds, strength, kShakeVibrato,
                                              kShakeRandomness, false, true)
                              .SetEase(engine::Ease::InCirc);
        }
    }
    // Stored before the layer refresh, so IsHidden() already gives the new answer from there on.
    currentHealth = health;
    if (InteractableLogic* interactable = Interactable()) {
        interactable->UpdateInteractionLayer();
    }
}

void InteractableHealthVisuals::ApplyHealthTint(int health) {
    const float value = static_cast<float>(health) / 100.0f;
    // Listeners replace the default look entirely: once there is one, the renderers' alpha is left
    // alone.
    if (interactableEffectOverride.ListenerCount() > 0) {
        interactableEffectOverride.Invoke(value);
        return;
    }
    for (const auto& renderer : renderers) {
        if (engine::Renderer* live = renderer.Get()) {
            live->material().color.a = value;
        }
    }
}

void InteractableHealthVisuals::OnDestroyTweenComplete() {
    const GameManager* manager = GameManager::Instance();
    const std::string transparent =
        manager != nullptr ? manager->transparentMaterial : std::string("Transparent");
    for (const auto& renderer : renderers) {
        if (engine::Renderer* live = renderer.Get()) {
            // Each material slot gets the transparent material: three slots give three names, and
            // a renderer without materials still gets one.
            std::vector<std::string> names(std::max<std::size_t>(live->materials().size(), 1), transparent);
            live->SetMaterials(names);
        }
    }
    if (engine::Transform* visuals = Visuals()) {
        // Now that the transparent material hides the object, it gets its full size back.
        visuals->SetLocalScale(startScale);
    }
    onNoHealth.Invoke();
}

void InteractableHealthVisuals::ApplyHealthChange(int interactableId, int health) {
    const MapReferences* references = MapReferences::Instance();
    engine::GameObject* object = references != nullptr ? MapReferences::Entry(references->interactables,
                                                                              interactableId, "interactables")
                                                       : nullptr;
    // A missing map or entry ends the call here, before any visuals are touched.
    if (object == nullptr) {
        return;
    }
    auto* visuals = object->GetComponentInChildren<InteractableHealthVisuals>(true);
    if (visuals == nullptr) {
        engine::Log::Error("Interactable " + std::to_string(interactableId) + " has no health visuals");
        return;
    }
    visuals->OnHealthChange(health);
}

} // namespace match
