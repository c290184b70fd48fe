#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/world/singleton.h"

#include <vector>

namespace engine {
class GameObject;
}

namespace match {

// A camera a guard placed: the object the view follows and the height level it stands at.
struct RemoteCameraEntry {
    engine::Handle<engine::GameObject> transform;
    core::HeightLevel heightLevel = core::HeightLevel::GroundLevel;
};

// The remote cameras of the match in the order the server added them, and the button that opens
// their window once the first exists. A camera whose object the server removed is dropped when the
// list is next read; with none left the button hides again.
class RemoteCamerasManager : public engine::Singleton<RemoteCamerasManager> {
public:
    engine::Handle<engine::GameObject> cameraButton;

    void Start() override;
    void OnCameraAdded(engine::GameObject* cameraTransform, core::HeightLevel level);
    // The cameras whose objects still exist.
    const std::vector<RemoteCameraEntry>& Cameras();

private:
    std::vector<RemoteCameraEntry> cameras_;
};

// Whether the remote camera window is open: the view, the height-level effects and the sun are then
// those of the watched camera, not of the player.
bool RemoteCameraWatched();

// The manager on `managers` with its camera button on the heads-up display; the button opens the
// remote camera window.
RemoteCamerasManager* AddRemoteCamerasManager(engine::GameObject* managers, engine::GameObject* hudRoot);

} // namespace match
