#pragma once

#include "core/game_enums.h"
#include "core/player_records.h"
#include "engine/assets/catalogue.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "server_client/packet_tags.h"

#include <string>
#include <vector>

namespace engine {
class Animator;
class AudioSource;
class GameObject;
class ParticleSystem;
class Renderer;
class Text;
} // namespace engine

namespace match {

class PetLogic;
class PlayerSkins;
class PlayerSounds;

// The outline drawn around an avatar the local player may use: a front and a back colour, and a back
// fill colour that shows through walls. Its alpha is its visibility.
class PlayerOutline : public engine::Component {
public:
    engine::Color frontColor{1.0f, 1.0f, 1.0f, 0.0f};
    engine::Color backColor{1.0f, 1.0f, 1.0f, 0.0f};
    engine::Color publicColor{1.0f, 1.0f, 1.0f, 1.0f}; // "_PublicColor"
    float alpha = 0.0f;
};

// The avatar's look by role: which object group shows, the outline colours, the decal under remote
// avatars, the name colour, the running particles and the interaction animation of another player.
class PlayerVisuals : public engine::Component {
public:
    engine::Text* nameTag = nullptr;
    engine::Animator* animator = nullptr;
    PlayerOutline* outline = nullptr;
    PlayerSounds* playerSounds = nullptr;
    engine::ParticleSystem* runningParticles = nullptr;
    engine::Renderer* bottomShadow = nullptr;
    engine::Renderer* bottomRoleOutline = nullptr;
    PlayerSkins* playerSkins = nullptr;

    std::vector<engine::Handle<engine::GameObject>> alwaysHiddenObjects;
    std::vector<engine::Handle<engine::GameObject>> prisonerObjects;
    std::vector<engine::Handle<engine::GameObject>> guardObjects;

    std::string guardRoleOutlineMat = "GuardRoleOutline";
    std::string prisonerRoleOutlineMat = "PrisonerRoleOutline";
    engine::Color arrestOutlineInteractionColor{1.0f, 0.0f, 0.0f, 1.0f};
    engine::Color searchOutlineInteractionColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    engine::Color prisonerHiddenColor{1.0f, 0.5f, 0.0f, 0.5f};
    engine::Color guardHiddenColor{0.1f, 0.3f, 1.0f, 0.5f};
    engine::Color normalNameColor{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Color wantedNameColor{1.0f, 0.0f, 0.0f, 1.0f};
    engine::Color outlineColor{1.0f, 1.0f, 1.0f, 1.0f};

    void Awake() override;

    void SetupVisuals(core::PlayerRole role, bool isLocal);
    // Shown as plain text: a player's name never draws markup.
    void SetName(const std::string& name);
    void SetWantedVisuals(bool wanted);
    void SetInteractionOutlineColor(bool wanted, core::PlayerRole localRole);
    void SetOutlineVisibility(bool visible);
    void SetMovingState(bool moving, bool running);
    void OnForcePosition();
    void TriggerAnimationSound(server_client::PlayerAnimationTrigger trigger);
    // The byte as the server sends it; values outside the enumeration are logged.
    void TriggerAnimationSound(std::uint8_t trigger);
    // Whether the avatar is drawn now (the sight test may hide it).
    bool IsVisible() const;
    // Shows or hides what the sight test hides: these visuals, with the name tag and the pet.
    void SetVisible(bool visible);
};

// Cosmetic skins of an avatar: pet, hats, running-trail colour. Skin ids come from other players: an
// id outside a list is logged and leaves the default look.
class PlayerSkins : public engine::Component {
public:
    std::vector<engine::Handle<engine::GameObject>> defaultOutfit;
    std::vector<engine::Handle<engine::GameObject>> prisonerDefaultVisuals;
    std::vector<engine::Handle<engine::GameObject>> guardDefaultVisuals;
    engine::Handle<engine::GameObject> prisonerDefaultBody;
    engine::Handle<engine::GameObject> guardDefaultHead;
    std::vector<engine::Handle<engine::GameObject>> prisonersHats;
    std::vector<engine::Handle<engine::GameObject>> guardHats;
    engine::Renderer* runningEffects = nullptr;
    std::vector<engine::Color> runningEffectsColors;
    std::string petTemplate = "Pet";
    engine::Handle<PetLogic> pet;
    float intensity = 1.0f;
    core::SkinSet skinSet;

    // The prisoner hat that replaces the whole default body.
    static constexpr std::uint8_t kFullBodyHat = 17;

    void SetupGeneralSkins(const core::SkinSet& skins);
    void SetupRoleSkins(core::PlayerRole role);
    // The pet lives in world space but follows the avatar: shown and hidden with these visuals (and
    // so with the whole avatar), destroyed with them.
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

// Footsteps and interaction sounds of an avatar.
class PlayerSounds : public engine::Component {
public:
    engine::AudioSource* interactAudioSource = nullptr; // the template of each interaction sound
    engine::AudioSource* footstepsAudioSource = nullptr;
    std::vector<engine::AudioClip> interactionsSounds; // by PlayerAnimationTrigger
    float baseFootstepsPitch = 2.0f;
    float runningPitchAddion = 1.0f;
    bool footstepsPlaying = false;

    void SetMovingState(bool moving, bool running);
    // Plays a copy of the interaction source with clip `index`; the copy removes itself after the clip.
    void PlayInteractionSound(int index);
};

} // namespace match
