#pragma once

#include "core/game_enums.h"
#include "server_client/packet_tags.h"

#include <cstdint>
#include <functional>

namespace engine {
class GameObject;
}

namespace match {

// The kinds of object a player sits in; each has its own panel in the inside-object window.
enum class EnterableObject : std::uint8_t {
    Helicopter = 0,
    BuildableEscapeVehicle = 1,
    SoloEscapeVehicle = 2,
    Ship = 3,
};
inline constexpr int kEnterableObjectCount = 4;

// Escape objects implement these on one of their components.
class IEscapeAnimation {
public:
    virtual ~IEscapeAnimation() = default;
    virtual void StartAnimation() = 0;
};

class IBuildableEscapeVehicle {
public:
    virtual ~IBuildableEscapeVehicle() = default;
    virtual void SetBuiltStage(bool built) = 0;
};

class IEnterableVisuals {
public:
    virtual ~IEnterableVisuals() = default;
    // What the camera follows while a player sits inside.
    virtual engine::GameObject* GetVisuals() = 0;
};

// The window shown while the local player sits inside an object. The window (in the interface layer)
// registers itself through core::GameServices while it exists.
class IInsideObjectWindow {
public:
    virtual ~IInsideObjectWindow() = default;
    virtual void OpenWindow(int interactableId, core::InteractableType type,
                            EnterableObject enterableObject) = 0;
    virtual void CloseWindow() = 0;
};

// Applies the server's messages that a player got into or out of an object (main thread).
class EnterableObjectHandler {
public:
    static void OnPlayerGotIntoObject(int playerId, int interactableId, bool isDynamicInteractable,
                                      std::uint8_t enterableObject);
    static void OnPlayerGotOutOfObject(int playerId);
};

// Applies the server's events on the map's escape objects (main thread).
class InteractableEventHandler {
public:
    static void OnInteractableEvent(int interactableId, server_client::InteractableEventType iEvent);
};

// Sets the server events of this file and of the health visuals; cleared by ClearInteractableTargets.
// `alive` tells whether the owner that registered them still exists.
void RegisterInteractableTargets(const std::function<bool()>& alive);
void ClearInteractableTargets();

} // namespace match
