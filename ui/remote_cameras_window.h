#pragma once

#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "match/remote_cameras.h"

#include <optional>

namespace engine {
class GameObject;
class Text;
} // namespace engine

namespace ui {

// The remote camera window: while open the player's view follows one of the guards' cameras, with
// that camera's height-level effects and sun and the grey, grainy remote-camera look; previous and
// next step through the cameras with wrap-around. The watched index is kept between openings.
// Closing gives the player back the own view, level effects, sun and look.
class RemoteCamerasWIndowUI : public core::UIWindow {
public:
    engine::Handle<engine::Text> watchingCameraNumberText;
    int index = 0;

    void OpenWindow() override;
    void CloseWindow() override;
    // Watches a camera the server removed no longer: another one, or the window closes.
    void Update() override;
    void SwitchCameraBy(int delta);
    void UpdateUI();
    void SetRealCameraToRemoteCamera();
    // With an entry the view takes that camera; without one it returns to the player.
    void SetRealCameraTargetOverride(const std::optional<match::RemoteCameraEntry>& entry);

private:
    // Shows the watched camera; false (and the window closes) when no camera is left.
    bool ShowWatched();

    engine::Handle<engine::GameObject> watched_;
};

// The window under `parent`, closed: title, previous and next, close.
RemoteCamerasWIndowUI* BuildRemoteCamerasWindow(engine::GameObject* parent);

} // namespace ui
