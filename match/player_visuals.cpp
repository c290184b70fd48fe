/*
 * Applies a player's role, name, skins, movement and interactions to the objects of one avatar.
 * Skins arrive in two steps: SetupGeneralSkins stores the skin set and creates the pet, and
 * SetupVisuals later shows the role's objects and has SetupRoleSkins pick a hat from the stored
 * set, so the set must come first. Interactions run from TriggerAnimationSound to the animator and
 * on to PlayerSounds. Linked parts may be missing, and the methods check for that before using
 * them.
 */
#include "match/player_visuals.h"

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/text.h"
#include "engine/world/dispatch.h"
#include "engine/world/game_object.h"
#include "match/pet_logic.h"

#include <string>

namespace match {

namespace {

void SetAllActive(const std::vector<engine::Handle<engine::GameObject>>& objects, bool active) {
    // Empty handles are skipped, so a list may still name objects that have been destroyed.
    for (const auto& object : objects) {
        if (object) {
            object->SetActive(active);
        }
    }
}

engine::Color WithAlpha(engine::Color rgb, float alpha) {
    return engine::Color{rgb.r, rgb.g, rgb.b, alpha};
}

// Entry `id` of a skin list, or null (logged) when another player's id lies outside it.
template <class List> auto* SkinEntry(List& list, std::uint8_t id, const char* listName) {
    // The valid ids are 0 to size minus 1: with 18 hats, 17 is found and 18 is logged. The result
    // points into the list itself and must not be kept across a change to it.
    if (id >= list.size()) {
        engine::Log::Error("Skin id " + std::to_string(id) + " is outside " + listName);
        return static_cast<typename List::value_type*>(nullptr);
    }
    return &list[id];
}

} // namespace

void PlayerVisuals::Awake() {
    // The animation's end-of-interaction event fires on every avatar; only the local one acts on it
    // (its own receiver), a remote avatar's motion just ends.
    if (engine::MessageTable* messages = engine::MessageTable::Of(gameObject())) {
        messages->Register(this, "InteractionAnimationFinished", std::function<void()>([] {}));
    }
    // Starts from a known state: no outline until SetOutlineVisibility asks for one, and no decal
    // until SetupVisuals knows whether the avatar is remote.
    SetOutlineVisibility(false);
    if (bottomRoleOutline != nullptr) {
        bottomRoleOutline->gameObject()->SetActive(false);
    }
}

// Any role other than Prisoner gets the guard look. The role groups are switched as a whole first,
// and the skins then change single objects inside the group that is now shown.
void PlayerVisuals::SetupVisuals(core::PlayerRole role, bool isLocal) {
    const bool prisoner = role == core::PlayerRole::Prisoner;
    SetAllActive(alwaysHiddenObjects, false);
    SetAllActive(prisonerObjects, prisoner);
    SetAllActive(guardObjects, !prisoner);
    if (outline != nullptr) {
        outline->publicColor = prisoner ? prisonerHiddenColor : guardHiddenColor;
    }
    if (bottomRoleOutline != nullptr) {
        bottomRoleOutline->gameObject()->SetActive(!isLocal);
        if (!isLocal) {
            bottomRoleOutline->SetMaterial(prisoner ? prisonerRoleOutlineMat : guardRoleOutlineMat);
        }
    }
    if (playerSkins != nullptr) {
        playerSkins->SetupRoleSkins(role);
    }
}

void PlayerVisuals::SetName(const std::string& name) {
    if (nameTag != nullptr) {
        nameTag->richText = false;
        nameTag->text = name;
    }
}

void PlayerVisuals::SetWantedVisuals(bool wanted) {
    if (nameTag != nullptr) {
        // The name tag's fade owns the alpha.
        nameTag->color = WithAlpha(wanted ? wantedNameColor : normalNameColor, nameTag->color.a);
    }
}

void PlayerVisuals::SetInteractionOutlineColor(bool wanted, core::PlayerRole localRole) {
    // The arrest colour needs both a wanted target and a local player who is not a prisoner. A
    // prisoner looking at a wanted player, or a guard looking at one who is not wanted, gets the
    // search colour.
    const engine::Color source = localRole != core::PlayerRole::Prisoner && wanted
                                     ? arrestOutlineInteractionColor
                                     : searchOutlineInteractionColor;
    // The old alpha is kept because it carries the visibility: a new colour must not make a hidden
    // outline appear.
    outlineColor = WithAlpha(source, outlineColor.a);
    if (outline != nullptr) {
        outline->frontColor = WithAlpha(source, outline->frontColor.a);
        outline->backColor = WithAlpha(source, outline->backColor.a);
    }
}

void PlayerVisuals::SetOutlineVisibility(bool visible) {
    if (outline != nullptr) {
        const float alpha = visible ? 1.0f : 0.0f;
        outline->alpha = alpha;
        outline->frontColor.a = alpha;
        outline->backColor.a = alpha;
    }
}

void PlayerVisuals::SetMovingState(bool moving, bool running) {
    if (runningParticles == nullptr) {
        return;
    }
    const bool play = moving && running;
    // The current state is checked first because this may be called repeatedly with the same
    // values; an effect that is already running is not started again.
    if (play && !runningParticles->isPlaying()) {
        runningParticles->Play();
    } else if (!play && !runningParticles->isStopped()) {
        runningParticles->Stop();
    }
}

void PlayerVisuals::OnForcePosition() {
    if (runningParticles != nullptr) {
        runningParticles->Stop();
    }
}

void PlayerVisuals::TriggerAnimationSound(server_client::PlayerAnimationTrigger trigger) {
    // Goes through the byte overload so that both forms share the same range check.
    TriggerAnimationSound(static_cast<std::uint8_t>(trigger));
}

void PlayerVisuals::TriggerAnimationSound(std::uint8_t trigger) {
    // The check relies on DiffuseBomb being the highest trigger value. A trigger added after it
    // would be rejected here until this bound moves, and it would also need its own clip in
    // interactionsSounds.
    if (trigger > static_cast<std::uint8_t>(server_client::PlayerAnimationTrigger::DiffuseBomb)) {
        engine::Log::Error("Missing anmation trigger");
        return;
    }
    // One digging motion serves all three interactions; the sound tells them apart.
    if (animator != nullptr) {
        animator->SetTrigger("Dig");
    }
    if (playerSounds != nullptr) {
        playerSounds->PlayInteractionSound(trigger);
    }
}

bool PlayerVisuals::IsVisible() const {
    // Asks for the whole hierarchy, so the answer is false when a parent is inactive, even if
    // these visuals are switched on themselves. SetVisible compares only the object's own flag,
    // the one it can change.
    return gameObject()->activeInHierarchy();
}

void PlayerVisuals::SetVisible(bool visible) {
    if (gameObject()->activeSelf() != visible) {
        gameObject()->SetActive(visible);
    }
}

void PlayerSkins::SetupGeneralSkins(const core::SkinSet& skins) {
    skinSet = skins;
    if (skins.pet.IsSet()) {
        if (pet) {
            // A second call replaces the pet; without this the earlier one would stay in the world
            // with no handle to it.
            engine::Object::Destroy(pet->gameObject());
        }
        // The pet walks in world space beside the avatar, not under it.
        engine::GameObject* petObject = engine::Instantiate(engine::Template{petTemplate});
        PetLogic* logic = petObject != nullptr ? petObject->GetComponent<PetLogic>() : nullptr;
        // Another player's pet id may lie outside the pets this build knows: no pet then.
        if (logic != nullptr && logic->Init(skins.pet, gameObject()->root()->transform())) {
            pet = engine::Handle<PetLogic>(logic);
            // The pet is not a child of the avatar and inherits no active state, so a pet created
            // while the avatar is hidden has to be hidden here. Later changes reach it through
            // OnEnable and OnDisable.
            petObject->SetActive(gameObject()->activeInHierarchy());
        } else if (petObject != nullptr) {
            engine::Object::Destroy(petObject);
        }
    }
    if (skins.runningTrailColor.IsSet() && runningEffects != nullptr) {
        if (const engine::Color* color =
                SkinEntry(runningEffectsColors, skins.runningTrailColor, "runningEffectsColors")) {
            // Intensity scales the colour but not the alpha: at 2, a colour of 0.3, 0.5, 1.0
            // becomes 0.6, 1.0, 2.0 with unchanged opacity.
            runningEffects->material().color =
                engine::Color{color->r * intensity, color->g * intensity, color->b * intensity, color->a};
        }
    }
}

void PlayerSkins::SetupRoleSkins(core::PlayerRole role) {
    if (role == core::PlayerRole::Prisoner) {
        if (!skinSet.prisonerHat.IsSet()) {
            return;
        }
        if (auto* hat = SkinEntry(prisonersHats, skinSet.prisonerHat, "prisonersHats");
            hat != nullptr && *hat) {
            (*hat)->SetActive(true);
            // Ordinary hats are worn together with the default body; only id 17 takes its place.
            if (skinSet.prisonerHat == kFullBodyHat && prisonerDefaultBody) {
                prisonerDefaultBody->SetActive(false);
            }
        }
        return;
    }
    if (!skinSet.guardHat.IsSet()) {
        return;
    }
    if (auto* hat = SkinEntry(guardHats, skinSet.guardHat, "guardHats"); hat != nullptr && *hat) {
        // The head is hidden only once a hat has been found, so an id outside the list leaves the
        // guard with the default head.
        if (guardDefaultHead) {
            guardDefaultHead->SetActive(false);
        }
        (*hat)->SetActive(true);
    }
}

void PlayerSkins::OnEnable() {
    if (pet) {
        pet->gameObject()->SetActive(true);
    }
}

void PlayerSkins::OnDisable() {
    if (pet) {
        pet->gameObject()->SetActive(false);
    }
}

void PlayerSkins::OnDestroy() {
    if (pet) {
        engine::Object::Destroy(pet->gameObject());
    }
}

void PlayerSounds::SetMovingState(bool moving, bool running) {
    if (footstepsAudioSource == nullptr) {
        return;
    }
    // The pitch is set on each call, so changing between walking (2.0) and running (3.0 by
    // default) alters the loop while it plays. Play and Stop are called only when the moving flag
    // changes, as Play on every update would restart the clip.
    footstepsAudioSource->pitch = baseFootstepsPitch + (running ? runningPitchAddion : 0.0f);
    if (moving != footstepsPlaying) {
        footstepsPlaying = moving;
        if (moving) {
            footstepsAudioSource->Play();
        } else {
            footstepsAudioSource->Stop();
        }
    }
}

void PlayerSounds::PlayInteractionSound(int index) {
    if (interactAudioSource == nullptr || index < 0 || index >= static_cast<int>(interactionsSounds.size())) {
        engine::Log::Error("Missing interaction sound " + std::to_string(index));
        return;
    }
    const engine::AudioClip& clip = interactionsSounds[static_cast<std::size_t>(index)];
    // A separate source per sound lets a new interaction start without cutting off the previous
    // one.
    engine::GameObject* copy = engine::GameObject::Create("InteractionSound", gameObject());
    auto* source = copy->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    source->volume = interactAudioSource->volume;
    source->spatialBlend = interactAudioSource->spatialBlend;
    source->outputAudioMixerGroup = interactAudioSource->outputAudioMixerGroup;
    source->clip = clip;
    source->Play();
    // The copy goes once its clip has played (scaled time, as the clip plays).
    engine::Handle<engine::GameObject> copyHandle(copy);
    // The delay is the clip's length divided by its pitch: 3 seconds at pitch 1.5 last 2 seconds.
    // A clip without length gives 0, and a pitch of 0 or less counts as 1, which avoids dividing
    // by zero. The handle covers a copy that is already gone when the call comes.
    source->Invoke(
        [copyHandle] {
            if (copyHandle) {
                engine::Object::Destroy(copyHandle.Get());
            }
        },
        clip.length > 0.0f ? clip.length / (source->pitch > 0.0f ? source->pitch : 1.0f) : 0.0f);
}

} // namespace match
