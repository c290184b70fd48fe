#pragma once

#include "core/game_services.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"
#include "match/map_layout.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class GameObject;
class Text;
class Transform;
} // namespace engine

namespace server_client {
struct InteractableValueRecord;
}

namespace match {

class TriggerStayReporter;

// A hinged door: the server decides whether it is open, the client only turns it.
class DoorLogic : public engine::Component {
public:
    // Degrees about the vertical axis.
    float shutDoorAngle = 0.0f;
    float openDoorAngle = 90.0f;

    void ForceDoorState(bool open);
};

// The shared settings of the sliding doors.
struct AutomaticDoorAsset {
    engine::Vector3 openPosition;
    engine::Vector3 closedPosition;
    float openDuration = 0.2f;
    float closeDuration = 0.5f;
    float automaticCloseAfterSeconds = 5.0f;
    engine::Ease ease = engine::Ease::OutQuad;

    // "AutomaticDoorAsset" of the data folder; the defaults above when it cannot be read (logged).
    static std::shared_ptr<const AutomaticDoorAsset> Load();
};

// A sliding door that opens for whoever stands in its trigger and shuts a while after the last one
// left. Nothing goes to the server: every client sees its own players in front of it.
class AutomaticDoorLogic : public engine::Component {
public:
    // The moving part.
    engine::Handle<engine::GameObject> door;
    std::shared_ptr<const AutomaticDoorAsset> settings;
    engine::Handle<TriggerStayReporter> reporter;

    void Awake() override;
    void FixedUpdate() override;
    void CloseDoor();
    bool isOpening() const { return wasInside_; }

private:
    const AutomaticDoorAsset& Settings() const;
    void CancelClose();
    void MoveTo(engine::Vector3 position, float duration);

    bool wasInside_ = false;
    engine::Tween tween_;
    engine::InvokeId closeCall_ = 0;
};

// The entrance code a prisoner learned, and the panel that shows it until the entrance shuts again.
class KeypadDoorManager : public engine::Singleton<KeypadDoorManager>, public core::IKeypadDoorService {
public:
    engine::Handle<engine::GameObject> codeRevealUI;
    engine::Handle<engine::Text> codeText;

    void Awake() override;
    void OnDestroy() override;

    void OnCodeReveal(const std::string& code);
    void OnCodeReset() override;
    bool IsCode(const std::string& digits) const override;
    const std::optional<std::string>& code() const { return code_; }

private:
    std::optional<std::string> code_;
    std::unique_ptr<core::ScopedGameService<core::IKeypadDoorService>> registration_;
};

// The server's door state for map interactable `interactableId`: its sound at the door, the door
// turned, and who may use it now (guards open doors, prisoners shut ones). An id that names no door
// is logged and dropped.
void ApplyDoorState(const server_client::InteractableValueRecord& record);

// The door of a map file entry's "door" member: the shut angle is the entry's own yaw unless the
// member names "shutYaw"; "openYaw" is the open angle. A member without "openYaw" makes no door
// (logged).
DoorLogic* AddDoorLogic(const MapInteractable& entry, engine::GameObject* object);

} // namespace match
