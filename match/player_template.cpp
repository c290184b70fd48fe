/*
 * Builds the avatar, the pet and the pet models from engine objects in code and gives the builders
 * to the template registry under fixed names. BuildPlayer makes the root with its physics parts,
 * then passes it and its PlayerReferences through one helper per concern; each helper adds child
 * objects and stores handles to its parts in that shared PlayerReferences. The visuals come first,
 * because the sound and remote helpers and the animation link read what that step stored. Local
 * and remote parts are both built and left inactive, as the template does not know which side an
 * avatar will be.
 */
#include "match/player_template.h"

#include "engine/animation/animator.h"
#include "engine/assets/catalogue.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderer.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/interactable_logic.h"
#include "match/interaction_detector.h"
#include "match/local_player_logic.h"
#include "match/map_objects.h"
#include "match/pet_logic.h"
#include "match/player_animation.h"
#include "match/player_area_detector.h"
#include "match/player_labels.h"
#include "match/player_references.h"
#include "match/player_visuals.h"
#include "match/remote_players_registry.h"
#include "match/stamina_and_buffs.h"
#include "match/trigger_reporters.h"
#include "server_client/voice_chat_manager.h"

#include <string>

namespace match {

namespace {

using V = PlayerTemplateValues;

constexpr engine::Color kPrisonerOrange{1.0f, 0.55f, 0.1f, 1.0f};
constexpr engine::Color kGuardBlue{0.15f, 0.3f, 0.85f, 1.0f};
constexpr engine::Color kSkin{0.95f, 0.78f, 0.62f, 1.0f};

// The one place that forms a pet model's name, for example "PetModel/4" for id 4. BuildPet stores
// these strings and RegisterPlayerTemplates registers the models under them, so both must keep
// going through here or a pet would name a model that does not exist.
std::string PetModelName(std::size_t id) {
    return "PetModel/" + std::to_string(id);
}

// The new object keeps its default transform; the shape is placed by the centre of its local
// bounds instead, so the coordinates passed in are relative to the parent. The renderer is
// returned so that a caller can reach the object again through gameObject(), as the hats and the
// replaceable body parts need.
engine::Renderer* Shape(const std::string& name, engine::GameObject* parent, engine::Vector3 center,
                        engine::Vector3 size, engine::Color color, bool active = true) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    auto* renderer = object->AddComponent<engine::Renderer>();
    renderer->localBounds = engine::Bounds(center, size);
    engine::MaterialInstance material;
    material.name = "Player/" + name;
    material.color = color;
    renderer->SetMaterialInstances({material});
    object->SetActive(active);
    return renderer;
}

// Without a catalogue, or without the clip in it, the result is a clip that carries the name and a
// length of 0. Callers therefore always get an entry, which keeps the positions in
// interactionsSounds intact, and PlayInteractionSound removes the copy of such a clip after a
// delay of 0.
engine::AudioClip Clip(const char* name) {
    engine::Catalogue* catalogue = engine::Catalogue::Current();
    const engine::AudioClip* clip = catalogue != nullptr ? catalogue->FindClip(name) : nullptr;
    return clip != nullptr ? *clip : engine::AudioClip{name, 0.0f};
}

// Everything made here hangs under the "Visuals" object, which is what PlayerVisuals::SetVisible
// switches, so one call hides the body, name tag, chat bubble, shadow and particles together.
// Parts are linked twice: as plain pointers inside PlayerVisuals and as handles in the
// PlayerReferences for the rest of the avatar.
void BuildVisuals(engine::GameObject* root, PlayerReferences* references) {
    engine::GameObject* visualsObject = engine::GameObject::Create("Visuals", root);
    auto* visuals = visualsObject->AddComponent<PlayerVisuals>();
    auto* skins = visualsObject->AddComponent<PlayerSkins>();
    auto* animator = visualsObject->AddComponent<engine::Animator>();
    animator->SetController("Player");
    auto* events = visualsObject->AddComponent<LocalPlayerAnimationEvents>();
    auto* outline = visualsObject->AddComponent<PlayerOutline>();
    outline->SetEnabled(false);
    visuals->animator = animator;
    visuals->outline = outline;
    visuals->playerSkins = skins;

    // The role groups: what a prisoner and a guard look like.
    engine::GameObject* prisoner = engine::GameObject::Create("PrisonerObjects", visualsObject);
    // Only this body and the guard's head are kept in variables, since they are the default parts
    // that a skin can replace; PlayerSkins gets handles to them below.
    engine::Renderer* prisonerBody =
        Shape("PrisonerBody", prisoner, {0.0f, 0.7f, 0.0f}, {0.7f, 1.4f, 0.5f}, kPrisonerOrange);
    Shape("PrisonerHead", prisoner, {0.0f, 1.6f, 0.0f}, {0.4f, 0.4f, 0.4f}, kSkin);
    engine::GameObject* guard = engine::GameObject::Create("GuardObjects", visualsObject);
    Shape("GuardBody", guard, {0.0f, 0.7f, 0.0f}, {0.7f, 1.4f, 0.5f}, kGuardBlue);
    engine::Renderer* guardHead = Shape("GuardHead", guard, {0.0f, 1.6f, 0.0f}, {0.42f, 0.42f, 0.42f}, kSkin);
    // Until the match gives the avatar a role it shows neither group.
    engine::GameObject* lobbyLook = engine::GameObject::Create("LobbyLook", visualsObject);
    Shape("LobbyBody", lobbyLook, {0.0f, 0.8f, 0.0f}, {0.7f, 1.6f, 0.5f},
          engine::Color{0.8f, 0.8f, 0.8f, 1.0f});
    prisoner->SetActive(false);
    guard->SetActive(false);
    visuals->prisonerObjects = {engine::Handle<engine::GameObject>(prisoner)};
    visuals->guardObjects = {engine::Handle<engine::GameObject>(guard)};
    // The lobby look is the only group left active here. SetupVisuals switches this list off for
    // either role, so the grey body gives way as soon as a role arrives.
    visuals->alwaysHiddenObjects = {engine::Handle<engine::GameObject>(lobbyLook)};

    skins->prisonerDefaultBody = engine::Handle<engine::GameObject>(prisonerBody->gameObject());
    skins->guardDefaultHead = engine::Handle<engine::GameObject>(guardHead->gameObject());
    // A hat's position in the list is its skin id, because SkinEntry indexes the list directly.
    // Hats must be added in id order without gaps: ids 0 to 16 are small hats and id 17 is the
    // costume. They start inactive, and SetupRoleSkins turns on the chosen one.
    for (std::size_t id = 0; id < V::kPrisonerHats; ++id) {
        // The costume is 0.75 by 1.45 by 0.55, slightly larger than the 0.7 by 1.4 by 0.5 body it
        // stands in for. An ordinary hat is centred at 1.9 and 0.2 high, so it starts at 1.8, just
        // where the head ends (1.6 plus half of 0.4).
        const bool costume = id == PlayerSkins::kFullBodyHat;
        engine::Renderer* hat =
            costume ? Shape("PrisonerCostume" + std::to_string(id), prisoner, {0.0f, 0.7f, 0.0f},
                            {0.75f, 1.45f, 0.55f}, engine::Color{0.3f, 0.7f, 0.3f, 1.0f}, false)
                    : Shape("PrisonerHat" + std::to_string(id), prisoner, {0.0f, 1.9f, 0.0f},
                            {0.45f, 0.2f, 0.45f}, engine::Color{0.2f + 0.04f * id, 0.2f, 0.2f, 1.0f}, false);
        skins->prisonersHats.emplace_back(hat->gameObject());
    }
    // Guard hats sit at head height, not on top of the head, because SetupRoleSkins hides the
    // default head when it shows one. Being children of the guard group, they stay hidden while
    // that group is off, whatever their own state.
    for (std::size_t id = 0; id < V::kGuardHats; ++id) {
        engine::Renderer* hat =
            Shape("GuardHat" + std::to_string(id), guard, {0.0f, 1.7f, 0.0f}, {0.5f, 0.45f, 0.5f},
                  engine::Color{0.1f, 0.1f, 0.3f + 0.2f * id, 1.0f}, false);
        skins->guardHats.emplace_back(hat->gameObject());
    }
    // The running trail skin id is an index into this list, so its order is part of what the ids
    // mean; an id of 3 or more is outside it and leaves the trail colour alone.
    skins->runningEffectsColors = {engine::Color{1.0f, 0.2f, 0.2f, 1.0f},
                                   engine::Color{0.2f, 1.0f, 0.2f, 1.0f},
                                   engine::Color{0.3f, 0.5f, 1.0f, 1.0f}};

    engine::GameObject* particlesObject = engine::GameObject::Create("RunningParticles", visualsObject);
    auto* particles = particlesObject->AddComponent<engine::ParticleSystem>();
    // Running starts the particles, not the creation of the avatar: PlayerVisuals::SetMovingState
    // plays and stops them.
    particles->playOnAwake = false;
    auto* trail = particlesObject->AddComponent<engine::Renderer>();
    trail->localBounds = engine::Bounds({0.0f, 0.1f, -0.4f}, {0.4f, 0.2f, 0.6f});
    trail->SetMaterial("RunningEffects");
    visuals->runningParticles = particles;
    skins->runningEffects = trail;

    visuals->bottomShadow = Shape("BottomShadow", visualsObject, {0.0f, 0.01f, 0.0f}, {0.9f, 0.02f, 0.9f},
                                  engine::Color{0.0f, 0.0f, 0.0f, 0.4f});
    // The decal is wider than the shadow (1.2 against 0.9) and centred slightly higher (0.02
    // against 0.01), so its rim shows around the shadow. The prisoner material is only a starting
    // value: Awake hides the decal, and SetupVisuals picks the material by role before it matters
    // on a remote avatar.
    engine::GameObject* decal = engine::GameObject::Create("BottomRoleOutline", visualsObject);
    auto* decalRenderer = decal->AddComponent<engine::Renderer>();
    decalRenderer->localBounds = engine::Bounds({0.0f, 0.02f, 0.0f}, {1.2f, 0.02f, 1.2f});
    decalRenderer->SetMaterial("PrisonerRoleOutline");
    visuals->bottomRoleOutline = decalRenderer;

    engine::GameObject* nameTagObject = engine::GameObject::Create("NameTag", visualsObject);
    nameTagObject->transform()->SetLocalPosition({0.0f, V::kNameTagHeight, 0.0f});
    auto* nameLabel = nameTagObject->AddComponent<WorldLabel>();
    auto* nameTag = nameTagObject->AddComponent<PlayerNameTagLogic>();
    nameTag->playerPosition = root->transform();
    // The tag logic and PlayerVisuals share one text object. PlayerVisuals writes the name and the
    // colour but keeps the alpha it finds there, so the two do not overwrite each other.
    nameTag->nameTag = nameLabel->text();
    visuals->nameTag = nameLabel->text();

    // The logic sits on the outer object and the label on a child. Switching the child off to hide
    // a message leaves the logic's own object active; with both on one object, hiding the bubble
    // would deactivate the logic too.
    engine::GameObject* bubbleObject = engine::GameObject::Create("ChatBubble", visualsObject);
    auto* bubble = bubbleObject->AddComponent<PlayerChatBubbleLogic>();
    engine::GameObject* bubbleLabelObject = engine::GameObject::Create("Bubble", bubbleObject);
    bubbleLabelObject->transform()->SetLocalPosition({0.0f, V::kChatBubbleHeight, 0.0f});
    auto* bubbleLabel = bubbleLabelObject->AddComponent<WorldLabel>();
    bubbleLabel->size = {320.0f, 28.0f};
    bubbleLabel->fontSize = 16;
    bubble->canvas = engine::Handle<engine::GameObject>(bubbleLabelObject);
    bubble->messageText = bubbleLabel->text();
    bubble->timeToHideMessage = V::kChatBubbleSeconds;
    bubbleLabelObject->SetActive(false);

    references->playerVisuals = engine::Handle<PlayerVisuals>(visuals);
    references->playerSkins = engine::Handle<PlayerSkins>(skins);
    references->localPlayerAnimationEvents = engine::Handle<LocalPlayerAnimationEvents>(events);
    references->playerNameTagLogic = engine::Handle<PlayerNameTagLogic>(nameTag);
    references->playerChatBubbleLogic = engine::Handle<PlayerChatBubbleLogic>(bubble);
}

// The sounds hang on the root and not under "Visuals", so an avatar that SetVisible hides can
// still be heard. This must run after BuildVisuals: otherwise the playerVisuals handle is empty
// and PlayerVisuals never gets its playerSounds, which leaves interaction animations silent.
void BuildSounds(engine::GameObject* root, PlayerReferences* references) {
    auto* sounds = root->AddComponent<PlayerSounds>();
    engine::GameObject* footstepsObject = engine::GameObject::Create("Footsteps", root);
    auto* footsteps = footstepsObject->AddComponent<engine::AudioSource>();
    footsteps->clip = Clip("Footsteps");
    // The clip loops because PlayerSounds::SetMovingState calls Play once when movement begins and
    // Stop once when it ends, with nothing to restart it in between.
    footsteps->loop = true;
    footsteps->playOnAwake = false;
    footsteps->spatialBlend = 1.0f;
    engine::GameObject* interactObject = engine::GameObject::Create("InteractSound", root);
    auto* interact = interactObject->AddComponent<engine::AudioSource>();
    interact->playOnAwake = false;
    interact->spatialBlend = 1.0f;
    // Only a pattern for the copies that play.
    interact->SetEnabled(false);
    sounds->footstepsAudioSource = footsteps;
    sounds->interactAudioSource = interact;
    // The order is fixed by the animation trigger's byte value, which PlayInteractionSound uses as
    // the index. Reordering the clips would play the wrong sound without an error.
    sounds->interactionsSounds = {Clip("InteractionDig"), Clip("InteractionCutFence"),
                                  Clip("InteractionDiffuseBomb")};
    references->playerSounds = engine::Handle<PlayerSounds>(sounds);
    if (references->playerVisuals) {
        references->playerVisuals->playerSounds = sounds;
    }
}

// The parts of the local side share one child object, so they can be switched or destroyed as a
// unit. The controller and the trigger reporter are the exceptions: they sit on the root.
void BuildLocalComponents(engine::GameObject* root, PlayerReferences* references,
                          engine::CharacterController* controller) {
    engine::GameObject* local = engine::GameObject::Create("LocalPlayerComponents", root);
    auto* logic = local->AddComponent<LocalPlayerLogic>();
    // A turn of the top-down view settles within a few tenths of a second; at the default of 1 a
    // half turn kept the yaw moving, and the movement samples going, for seconds.
    logic->rotationInterpolationSpeed = V::kTopDownTurnSpeed;
    auto* stamina = local->AddComponent<RunStaminaLogic>();
    logic->runStamina = engine::Handle<RunStaminaLogic>(stamina);
    local->AddComponent<LocalPlayerInteractionDetector>();
    local->AddComponent<LocalPlayerOtherPlayersDetection>();
    auto* touch = local->AddComponent<LocalPlayerTouchInteractionDetection>();
    // The controller on the root is what touches the map: the root's reporter hands its enters on.
    auto* reporter = root->AddComponent<TriggerEventsReporter>();
    reporter->components.emplace_back(touch);
    local->SetActive(false);
    references->localPlayerComponents = engine::Handle<engine::GameObject>(local);
    references->localPlayerLogic = engine::Handle<LocalPlayerLogic>(logic);
    references->characterController = engine::Handle<engine::CharacterController>(controller);
}

// The remote counterpart of the local child: the component that drives another player's avatar,
// the data that makes that avatar an interaction target, and a body collider to be found by. It
// reads the outline and its colours from PlayerVisuals, so the visuals must exist by now.
void BuildNonLocalComponents(engine::GameObject* root, PlayerReferences* references) {
    engine::GameObject* remote = engine::GameObject::Create("NonLocalPlayerComponents", root);
    auto* nonLocal = remote->AddComponent<NonLocalPlayer>();
    auto* interactable = remote->AddComponent<InteractableLogic>();
    interactable->interactableType = core::InteractableType::WithPrisoner;
    interactable->interactableRole = InteractableRole::None;
    interactable->interactionSlot = InteractionSlot::Primary;
    interactable->interactionPointMode = InteractionPointMode::Position;
    if (references->playerVisuals) {
        interactable->outline = engine::Handle<engine::Component>(references->playerVisuals->outline);
    }
    // What the local detector's sphere finds. Not a trigger: on the avatar's body it stops nobody, and it
    // meets only the map's trigger volumes, not every wall and floor it touches.
    auto* body = remote->AddComponent<engine::CapsuleCollider>();
    body->radius = V::kControllerRadius;
    body->height = V::kControllerHeight;
    // Half the height puts the capsule's bottom at the avatar's origin: with a height of 2.1 the
    // centre is at 1.05 and the capsule spans 0 to 2.1. The colliders on the root use the same
    // numbers.
    body->center = engine::Vector3{0.0f, V::kControllerHeight * 0.5f, 0.0f};
    // NonLocalPlayer lives on a child, so it is given the root's transform; moving its own object
    // would leave the visuals and the root colliders behind.
    nonLocal->rootTransform = root->transform();
    nonLocal->interactableLogic = interactable;
    nonLocal->playerReferences = engine::Handle<PlayerReferences>(references);
    if (references->playerVisuals) {
        nonLocal->arrestOutlineInteractionColor = references->playerVisuals->arrestOutlineInteractionColor;
        nonLocal->searchOutlineInteractionColor = references->playerVisuals->searchOutlineInteractionColor;
    }
    remote->SetActive(false);
    references->nonLocalPlayer = engine::Handle<NonLocalPlayer>(nonLocal);
}

engine::GameObject* BuildPlayer() {
    engine::GameObject* root = engine::GameObject::Create(kPlayerTemplateName);
    root->SetLayer(V::kAvatarLayer);
    auto* references = root->AddComponent<PlayerReferences>();
    const engine::Vector3 center{0.0f, V::kControllerHeight * 0.5f, 0.0f};
    auto* capsule = root->AddComponent<engine::CapsuleCollider>();
    capsule->radius = V::kControllerRadius;
    capsule->height = V::kControllerHeight;
    capsule->center = center;
    auto* controller = root->AddComponent<engine::CharacterController>();
    controller->radius = V::kControllerRadius;
    controller->height = V::kControllerHeight;
    controller->center = center;
    auto* body = root->AddComponent<engine::Rigidbody>();
    // Kinematic and without gravity, so that the physics simulation does not push or drop the
    // avatar and its position is set by code alone.
    body->isKinematic = true;
    body->useGravity = false;
    auto* area = root->AddComponent<PlayerAreaDetector>();
    area->allowedAreaFloorLayer = engine::LayerMask::Layer(AllowedAreaFloorLayer);
    auto* animation = root->AddComponent<PlayerAnimationController>();

    // The next line follows the playerVisuals handle without a check, so BuildVisuals has to have
    // filled it first. The other helpers come after it for the same reason.
    BuildVisuals(root, references);
    animation->playerAnimator = engine::Handle<engine::Animator>(references->playerVisuals->animator);
    BuildSounds(root, references);
    BuildLocalComponents(root, references, controller);
    BuildNonLocalComponents(root, references);

    // The voice tracker tells the voice chat which player this avatar is and shows the mark above
    // the head while that player's voice plays.
    engine::GameObject* speakingObject = engine::GameObject::Create("SpeakingIndicator", root);
    // The labels above the head are stacked 0.4 apart: name tag at 2.4, chat bubble at 2.8, this
    // mark at 3.2. It is a child of the root, so hiding the visuals does not hide it.
    speakingObject->transform()->SetLocalPosition({0.0f, V::kSpeakingIndicatorHeight, 0.0f});
    auto* speakingLabel = speakingObject->AddComponent<WorldLabel>();
    speakingLabel->size = {60.0f, 24.0f};
    speakingLabel->text()->text = "((\u2022))";
    speakingObject->SetActive(false);
    references->speakingIndecator = engine::Handle<engine::GameObject>(speakingObject);
    auto* voicePlayer = root->AddComponent<server_client::OrvaneVoicePlayer>();
    voicePlayer->speakingIndicator = references->speakingIndecator;
    references->voicePlayer = engine::Handle<server_client::OrvaneVoicePlayer>(voicePlayer);

    references->playerAnimator = engine::Handle<PlayerAnimationController>(animation);
    references->playerAreaDetector = engine::Handle<PlayerAreaDetector>(area);
    references->nonLocalPlayerRigidbody = engine::Handle<engine::Rigidbody>(body);
    return root;
}

engine::GameObject* BuildPet() {
    engine::GameObject* root = engine::GameObject::Create(kPetTemplateName);
    auto* pet = root->AddComponent<PetLogic>();
    // The two lists are parallel and indexed by pet id, so both must grow together. The pet with
    // id 4 gets a scale of 0.6 and the others 1.0.
    for (std::size_t id = 0; id < V::kPets; ++id) {
        pet->petsTemplates.push_back(PetModelName(id));
        pet->petsScales.push_back(id == 4 ? 0.6f : 1.0f);
    }
    return root;
}

engine::GameObject* BuildPetModel(std::size_t id) {
    engine::GameObject* root = engine::GameObject::Create(PetModelName(id));
    // The shade sets the pets apart: id 0 gives 0.3 and id 4 gives 0.9, so the colour stays within
    // range for the five ids in use. A longer list would pass 1.0 from id 5 on.
    const float shade = 0.3f + 0.15f * static_cast<float>(id);
    Shape("Body", root, {0.0f, 0.25f, 0.0f}, {0.3f, 0.3f, 0.5f},
          engine::Color{shade, shade * 0.8f, 0.4f, 1.0f});
    root->AddComponent<engine::Animator>()->SetController("Pet");
    return root;
}

} // namespace

void RegisterPlayerTemplates() {
    // The avatar's name stands for the whole set: it is registered first and the others follow in
    // the same call, so finding it means there is nothing left to do.
    if (engine::TemplateRegistry::Has(kPlayerTemplateName)) {
        return;
    }
    engine::TemplateRegistry::Register(kPlayerTemplateName, [] { return BuildPlayer(); });
    engine::TemplateRegistry::Register(kPetTemplateName, [] { return BuildPet(); });
    for (std::size_t id = 0; id < V::kPets; ++id) {
        // The id is captured by value because the registry keeps the function after the loop
        // variable is gone.
        engine::TemplateRegistry::Register(PetModelName(id), [id] { return BuildPetModel(id); });
    }
}

engine::Template PlayerTemplate() {
    RegisterPlayerTemplates();
    return engine::Template{kPlayerTemplateName};
}

} // namespace match
