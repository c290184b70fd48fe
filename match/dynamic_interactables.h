#pragma once

#include "core/game_enums.h"
#include "engine/base/event.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace match {

class InteractableLogic;

// On every object the server adds during a match: it gives the object the server's id and takes it
// away again, with the object's destroy effect when it has one.
class DynamicInteractableLogic : public engine::Component {
public:
    engine::Handle<InteractableLogic> interactableLogic;
    // Played instead of destroying the object; the effect removes the object itself.
    engine::Event<> destroyEffects;

    void Init(int interactableId);
    void DestroyInteractable(bool showEffect);
};

// A destroy effect: `toShow` appears (the effect, which plays as it shows), `toHide` goes (the
// object's looks) and the object is destroyed `destroyDelay` seconds of scaled time later.
class ParticleDestroyDelay : public engine::Component {
public:
    engine::Handle<engine::GameObject> toShow;
    engine::Handle<engine::GameObject> toHide;
    float destroyDelay = 1.0f;

    // Binds Init to the object's destroy effect.
    void Awake() override;
    // Once only: a second call neither restarts the effect nor pushes the destruction back.
    void Init();
    void Update() override;

private:
    bool running_ = false;
    float elapsed_ = 0.0f;
};

// The objects the server adds to and removes from the match (bombs, package drops, traps, remote
// cameras, sound detectors, called escape vehicles), by the server's id. It holds them weakly: an
// object that destroyed itself counts as absent. Sets the server's add and remove events while it
// lives.
class DynamicInteractablesManager : public engine::Singleton<DynamicInteractablesManager> {
public:
    struct TypeTemplate {
        core::InteractableType interactableType = core::InteractableType::Lootable;
        engine::Template tmpl;
    };

    std::vector<TypeTemplate> dyanmicInteractablesTemplates;
    // The called escape vehicle of each map, by map id - 1.
    std::array<engine::Template, 3> requestedEscapeVehicleTemplates;
    std::map<core::InteractableType, engine::Template> templatesByType;
    std::map<int, engine::Handle<DynamicInteractableLogic>> interactablesById;

    void Awake() override;
    void OnDestroy() override;
    // Fills templatesByType from the designer's list (done when created; again after the list changes).
    void IndexTemplates();

    // False (logged, nothing made) when the kind has no template or a called vehicle's spawn point
    // does not exist; an id already registered keeps its first object and the new one is destroyed.
    bool AddDynamicInteractable(int interactableId, core::InteractableType type, engine::Vector3 position,
                                std::optional<int> args);
    void RemoveDynamicInteractable(int interactableId, bool showEffect);
    // The live object of that id, or null (logged).
    DynamicInteractableLogic* GetDynamicInteractable(int interactableId);
    // The same without the log line.
    DynamicInteractableLogic* FindDynamicInteractable(int interactableId);

private:
    const engine::Template* TemplateFor(core::InteractableType type) const;

    bool registeredTargets_ = false;
};

} // namespace match

namespace match {

// Template names of the objects the server adds, one per kind, and the called vehicles by map.
inline constexpr const char* kBombTemplate = "Dynamic/Bomb";
inline constexpr const char* kPackageDropTemplate = "Dynamic/PackageDrop";
inline constexpr const char* kTrapTemplate = "Dynamic/Trap";
inline constexpr const char* kRemoteCameraTemplate = "Dynamic/RemoteCamera";
inline constexpr const char* kSoundDetectorTemplate = "Dynamic/SoundDetector";
inline constexpr const char* kCalledSpaceshipTemplate = "Dynamic/CalledSpaceship";
inline constexpr const char* kCalledHelicopterTemplate = "Dynamic/CalledHelicopter";
inline constexpr const char* kCalledShipTemplate = "Dynamic/CalledShip";
// The children of every template: the looks a destroy effect hides and the effect it shows.
inline constexpr const char* kDynamicVisualsChild = "Visuals";
inline constexpr const char* kDynamicDestroyEffectChild = "DestroyEffect";
// How long a removed object's particles play before it goes.
inline constexpr float kDynamicDestroyEffectSeconds = 1.0f;

// Registers the templates above with the running engine (again after a new runtime).
void RegisterDynamicInteractableTemplates();
// The match's manager of server-added objects on `managers`, with every template set.
DynamicInteractablesManager* AddDynamicInteractablesManager(engine::GameObject* managers);

} // namespace match
