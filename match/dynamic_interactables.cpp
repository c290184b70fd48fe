/*
 * Creates and removes interactables that the server adds during a match, and defines the templates
 * they are made from. DynamicInteractablesManager receives the server's records, picks a template
 * by type or by map, instantiates it and keeps a handle to it by interactable id. On removal the
 * object first becomes unusable and is then destroyed, either at once or by ParticleDestroyDelay
 * after its effect has played. AddDynamicInteractablesManager ties this together: it registers the
 * templates, fills the manager's lists and indexes them.
 */
#include "match/dynamic_interactables.h"

#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/time.h"
#include "engine/render/renderer.h"
#include "engine/scene/template_registry.h"
#include "engine/world/game_object.h"
#include "match/bombs.h"
#include "match/enterable_objects.h"
#include "match/escape_vehicles.h"
#include "match/interactable_logic.h"
#include "match/interaction_detector.h"
#include "match/map_references.h"
#include "match/remote_cameras.h"
#include "match/sound_meters.h"
#include "server_client/server_event_applier.h"

#include <string>

namespace match {

void DynamicInteractableLogic::Init(int interactableId) {
    // If no InteractableLogic is found the handle stays empty, and DestroyInteractable then skips
    // the role and the detector.
    interactableLogic = gameObject()->GetComponentInChildren<InteractableLogic>(true);
    if (InteractableLogic* interactable = interactableLogic.Get()) {
        interactable->interactableId = interactableId;
        interactable->UpdateInteractionLayer();
    }
}

void DynamicInteractableLogic::DestroyInteractable(bool showEffect) {
    if (InteractableLogic* interactable = interactableLogic.Get()) {
        // The object may stay in the world while its effect plays, so its role is taken away and
        // the local detector told before anything else; otherwise it could still be offered for
        // use.
        interactable->SetInteractableRole(InteractableRole::None);
        if (auto* detector = LocalPlayerInteractionDetector::Instance()) {
            detector->OnInteractableDestroyed(interactable);
        }
    }
    // With a listener present, destroying the object becomes the listener's job, so whatever
    // subscribes must destroy it in the end. Without one the object goes at once, even if an
    // effect was asked for.
    if (showEffect && destroyEffects.ListenerCount() > 0) {
        destroyEffects.Invoke();
        return;
    }
    engine::Object::Destroy(gameObject());
}

void ParticleDestroyDelay::Awake() {
    // The subscription needs a DynamicInteractableLogic already on the same object; BuildDynamic
    // adds that component before this one.
    if (auto* dynamic = gameObject()->GetComponent<DynamicInteractableLogic>()) {
        dynamic->destroyEffects.AddListener(this, [this] { Init(); });
    }
}

void ParticleDestroyDelay::Init() {
    // A second call while the effect runs must not set the elapsed time back and so prolong the
    // object's life.
    if (running_) {
        return;
    }
    running_ = true;
    elapsed_ = 0.0f;
    if (toShow) {
        toShow->SetActive(true);
    }
    if (toHide) {
        toHide->SetActive(false);
    }
    // With no delay to wait for, the object is destroyed right here and not on a later Update.
    if (destroyDelay <= 0.0f) {
        engine::Object::Destroy(gameObject());
    }
}

void ParticleDestroyDelay::Update() {
    if (!running_) {
        return;
    }
    elapsed_ += engine::Time::deltaTime();
    if (elapsed_ >= destroyDelay) {
        // Cleared so that the destruction is requested only once from here.
        running_ = false;
        engine::Object::Destroy(gameObject());
    }
}

void DynamicInteractablesManager::Awake() {
    // A manager that is not the registered instance leaves the server targets alone, and
    // registeredTargets_ stays false for it.
    if (!IsRegisteredInstance()) {
        return;
    }
    IndexTemplates();
    engine::Handle<DynamicInteractablesManager> self(this);
    auto& targets = server_client::ServerEventApplier::Targets();
    targets.onDynamicInteractableAdded = [self](const server_client::DynamicInteractableAddedRecord& record) {
        if (self) {
            self->AddDynamicInteractable(record.interactableId, record.type, record.position,
                                         record.argument);
        }
    };
    targets.onDynamicInteractableRemoved =
        [self](const server_client::DynamicInteractableRemovedRecord& record) {
            if (self) {
                self->RemoveDynamicInteractable(record.interactableId, record.showEffect);
            }
        };
    RegisterInteractableTargets([self] { return static_cast<bool>(self); });
    registeredTargets_ = true;
}

void DynamicInteractablesManager::OnDestroy() {
    // Only the manager that set the targets clears them; otherwise a rejected duplicate being
    // destroyed would cut the real one off from the server's events.
    if (!registeredTargets_) {
        return;
    }
    auto& targets = server_client::ServerEventApplier::Targets();
    targets.onDynamicInteractableAdded = nullptr;
    targets.onDynamicInteractableRemoved = nullptr;
    ClearInteractableTargets();
}

void DynamicInteractablesManager::IndexTemplates() {
    // Rebuilt from nothing, so it can be called again whenever the list changes. If a type is
    // listed twice, the later entry wins.
    templatesByType.clear();
    for (const TypeTemplate& entry : dyanmicInteractablesTemplates) {
        templatesByType[entry.interactableType] = entry.tmpl;
    }
}

const engine::Template* DynamicInteractablesManager::TemplateFor(core::InteractableType type) const {
    // Escape vehicles depend on the map and not on the type alone. Map ids start at 1 and the
    // array at 0, so map 2 takes entry 1. A map out of range or an invalid template is logged and
    // then falls through to the lookup by type.
    if (type == core::InteractableType::RequestedEscapeVehicle) {
        const auto map = static_cast<int>(core::GameSessionState::map);
        if (map >= 1 && map <= static_cast<int>(requestedEscapeVehicleTemplates.size()) &&
            requestedEscapeVehicleTemplates[static_cast<std::size_t>(map - 1)].IsValid()) {
            return &requestedEscapeVehicleTemplates[static_cast<std::size_t>(map - 1)];
        }
        engine::Log::Error("Missing escape vehicles");
    }
    const auto found = templatesByType.find(type);
    // The pointer leads into templatesByType, so it must not be kept across a call of
    // IndexTemplates.
    return found != templatesByType.end() && found->second.IsValid() ? &found->second : nullptr;
}

bool DynamicInteractablesManager::AddDynamicInteractable(int interactableId, core::InteractableType type,
                                                         engine::Vector3 position, std::optional<int> args) {
    // Everything the object needs is resolved before it is made, so a bad message leaves no object.
    const engine::Template* tmpl = TemplateFor(type);
    if (tmpl == nullptr) {
        engine::Log::Error("Missing dynamic interactable template for kind " +
                           std::to_string(static_cast<int>(type)));
        return false;
    }
    std::optional<engine::Vector3> facing;
    // For an escape vehicle the argument is the index of a spawn point. Only the facing is taken
    // from that point; the position still comes from the caller. If the point cannot be found, no
    // vehicle is made.
    if (type == core::InteractableType::RequestedEscapeVehicle) {
        const MapReferences* references = MapReferences::Instance();
        engine::GameObject* spawn =
            references != nullptr
                ? MapReferences::Entry(references->requestedEscapeVehicleSpawnPoints, args.value_or(-1),
                                       "requestedEscapeVehicleSpawnPoints")
                : nullptr;
        if (spawn == nullptr) {
            return false;
        }
        facing = spawn->transform()->eulerAngles();
    }
    engine::GameObject* object = engine::Instantiate(*tmpl, position, engine::Quaternion{});
    auto* dynamic = object != nullptr ? object->GetComponent<DynamicInteractableLogic>() : nullptr;
    if (dynamic == nullptr) {
        engine::Log::Error("Dynamic interactable template without DynamicInteractableLogic for kind " +
                           std::to_string(static_cast<int>(type)));
        // The template did produce an object, so it is destroyed again and not left in the world
        // without an id.
        if (object != nullptr) {
            engine::Object::Destroy(object);
        }
        return false;
    }
    // On a duplicate id the object registered first stays and the new one is destroyed. An id
    // whose old object no longer exists is not a duplicate, because the lookup drops such entries.
    if (FindDynamicInteractable(interactableId) != nullptr) {
        engine::Log::Error("Dynamic interactable already registered: " + std::to_string(interactableId));
        engine::Object::Destroy(object);
        return false;
    }
    // The id is set before the object can be found in the map, so a lookup never returns one that
    // still lacks it.
    dynamic->Init(interactableId);
    interactablesById[interactableId] = engine::Handle<DynamicInteractableLogic>(dynamic);
    if (facing) {
        object->transform()->SetEulerAngles(*facing);
    }
    // For a camera the same optional argument is a height level, with 0 when it is missing.
    // Without a RemoteCamerasManager the object still exists and the call still succeeds.
    if (type == core::InteractableType::RemoteCamera) {
        if (auto* cameras = RemoteCamerasManager::Instance()) {
            cameras->OnCameraAdded(object, static_cast<core::HeightLevel>(args.value_or(0)));
        }
    }
    return true;
}

void DynamicInteractablesManager::RemoveDynamicInteractable(int interactableId, bool showEffect) {
    DynamicInteractableLogic* dynamic = FindDynamicInteractable(interactableId);
    if (dynamic == nullptr) {
        engine::Log::Error("Failed to remove dynamic interactable");
        return;
    }
    // The id is freed before the destruction starts, so the server can use it again while the old
    // object's effect is still playing.
    interactablesById.erase(interactableId);
    dynamic->DestroyInteractable(showEffect);
}

DynamicInteractableLogic* DynamicInteractablesManager::FindDynamicInteractable(int interactableId) {
    const auto found = interactablesById.find(interactableId);
    if (found == interactablesById.end()) {
        return nullptr;
    }
    // A handle goes empty when its object was destroyed by other means. Such an entry is erased on
    // the way, so a lookup can change the map, and a missing id is not logged here.
    if (DynamicInteractableLogic* live = found->second.Get()) {
        return live;
    }
    interactablesById.erase(found);
    return nullptr;
}

// The logging form of the lookup, for callers that expect the id to exist; they still have to
// handle null.
DynamicInteractableLogic* DynamicInteractablesManager::GetDynamicInteractable(int interactableId) {
    DynamicInteractableLogic* dynamic = FindDynamicInteractable(interactableId);
    if (dynamic == nullptr) {
        engine::Log::Error("Failed to get dynamic interactable");
    }
    return dynamic;
}

namespace {

// One row for each template: the name is its key in the registry, and the size serves both the
// collider and the visible bounds.
struct DynamicTemplate {
    const char* name;
    core::InteractableType type;
    InteractableRole role;
    engine::Vector3 size;
    const char* material;
};

// The objects are boxes of the kind's size; the interactable's collider is the box itself. The
// looks sit on a child of their own so that the destroy effect can take them away while the effect,
// a sibling, plays on.
engine::GameObject* BuildDynamic(const DynamicTemplate& spec) {
    engine::GameObject* root = engine::GameObject::Create(spec.name);
    auto* box = root->AddComponent<engine::BoxCollider>();
    box->size = spec.size;
    box->SetIsTrigger(true);
    engine::GameObject* visuals = engine::GameObject::Create(kDynamicVisualsChild, root);
    auto* renderer = visuals->AddComponent<engine::Renderer>();
    renderer->localBounds = engine::Bounds{engine::Vector3::zero(), spec.size};
    renderer->SetMaterial(spec.material);
    auto* interactable = root->AddComponent<InteractableLogic>();
    interactable->interactableType = spec.type;
    interactable->interactableRole = spec.role;
    root->AddComponent<DynamicInteractableLogic>();
    engine::GameObject* effect = engine::GameObject::Create(kDynamicDestroyEffectChild, root);
    auto* particles = effect->AddComponent<engine::ParticleSystem>();
    // The effect plays as soon as it becomes active, so its object is switched off below and
    // ParticleDestroyDelay starts it simply by activating it.
    particles->playOnAwake = true;
    particles->loop = false;
    particles->duration = kDynamicDestroyEffectSeconds;
    effect->SetActive(false);
    auto* destroyEffect = root->AddComponent<ParticleDestroyDelay>();
    destroyEffect->toShow = engine::Handle<engine::GameObject>(effect);
    destroyEffect->toHide = engine::Handle<engine::GameObject>(visuals);
    // The same constant as the particles' duration, so the object lives just as long as its
    // effect.
    destroyEffect->destroyDelay = kDynamicDestroyEffectSeconds;
    if (spec.type == core::InteractableType::Bomb) {
        AddBombLogic(root, renderer);
    }
    if (spec.type == core::InteractableType::SoundDetector) {
        AddSoundDetectorItemLogic(root);
    }
    if (spec.type == core::InteractableType::RequestedEscapeVehicle) {
        // A string_view makes the comparisons below go by the text and not by the pointer. A name
        // that is neither the helicopter's nor the ship's counts as the spaceship, so a new
        // vehicle needs a branch of its own.
        const std::string_view name = spec.name;
        AddCalledVehicle(root, visuals,
                         name == kCalledHelicopterTemplate ? CalledVehicleKind::Helicopter
                         : name == kCalledShipTemplate     ? CalledVehicleKind::Ship
                                                           : CalledVehicleKind::Spaceship);
    }
    if (spec.type == core::InteractableType::Trap) {
        // A trap reacts to touch: its InteractableLogic has the role None from the table, while
        // the touch component carries the prisoner role. The tag belongs to the local player's
        // touch detection.
        root->AddComponent<InteractableOnTouch>()->interactableRole = InteractableRole::Prisoner;
        root->SetTag(LocalPlayerTouchInteractionDetection::kTouchTag);
    }
    return root;
}

// Registration and the manager's list both run over this table, so a new kind usually needs just a
// row here. The three vehicles share one type and differ by name.
constexpr DynamicTemplate kTemplates[] = {
    {kBombTemplate, core::InteractableType::Bomb, InteractableRole::None, {0.5f, 0.5f, 0.5f}, "Map/Lamp"},
    {kPackageDropTemplate,
     core::InteractableType::PackageDrop,
     InteractableRole::Prisoner,
     {0.8f, 0.8f, 0.8f},
     "Map/Crate"},
    {kTrapTemplate, core::InteractableType::Trap, InteractableRole::None, {1.0f, 0.2f, 1.0f}, "Map/Fence"},
    {kRemoteCameraTemplate,
     core::InteractableType::RemoteCamera,
     InteractableRole::Prisoner,
     {0.4f, 0.4f, 0.6f},
     "Map/Lamp"},
    {kSoundDetectorTemplate,
     core::InteractableType::SoundDetector,
     InteractableRole::Prisoner,
     {0.4f, 0.6f, 0.4f},
     "Map/Lamp"},
    {kCalledSpaceshipTemplate,
     core::InteractableType::RequestedEscapeVehicle,
     InteractableRole::Prisoner,
     {4.0f, 2.0f, 6.0f},
     "Map/Roof"},
    {kCalledHelicopterTemplate,
     core::InteractableType::RequestedEscapeVehicle,
     InteractableRole::Prisoner,
     {3.0f, 2.5f, 6.0f},
     "Map/Roof"},
    {kCalledShipTemplate,
     core::InteractableType::RequestedEscapeVehicle,
     InteractableRole::Prisoner,
     {4.0f, 3.0f, 10.0f},
     "Map/Roof"},
};

} // namespace

void RegisterDynamicInteractableTemplates() {
    for (const DynamicTemplate& spec : kTemplates) {
        // Names already registered are skipped, so this may be called again for a later match. The
        // row is copied into the callback, which can run long after the loop has ended.
        if (!engine::TemplateRegistry::Has(spec.name)) {
            engine::TemplateRegistry::Register(spec.name, [spec] { return BuildDynamic(spec); });
        }
    }
}

DynamicInteractablesManager* AddDynamicInteractablesManager(engine::GameObject* managers) {
    RegisterDynamicInteractableTemplates();
    auto* manager = managers->AddComponent<DynamicInteractablesManager>();
    for (const DynamicTemplate& spec : kTemplates) {
        // The vehicles share one type, so in a map keyed by type each would replace the one before
        // it; they go into the array below instead.
        if (spec.type != core::InteractableType::RequestedEscapeVehicle) {
            manager->dyanmicInteractablesTemplates.push_back({spec.type, engine::Template{spec.name}});
        }
    }
    // The order is that of the map ids: 1 gets the spaceship, 2 the helicopter and 3 the ship.
    // TemplateFor relies on it.
    manager->requestedEscapeVehicleTemplates = {engine::Template{kCalledSpaceshipTemplate},
                                                engine::Template{kCalledHelicopterTemplate},
                                                engine::Template{kCalledShipTemplate}};
    // The lists were filled only after the component was added, so an index made in Awake would
    // not contain them; without this call lookups by type could find nothing.
    manager->IndexTemplates();
    return manager;
}

} // namespace match
