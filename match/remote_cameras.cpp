/*
 * Keeps the camera list and ties the button's visibility to it. AddRemoteCamerasManager builds the
 * button hidden, OnCameraAdded shows it, and Cameras hides it when a purge leaves the list empty.
 */
#include "match/remote_cameras.h"

#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/world/game_object.h"
#include "match/hud_elements.h"

#include <algorithm>
#include <string>

namespace match {

void RemoteCamerasManager::Start() {
    // Called for its side effect: dead entries go first, so the test below counts live cameras.
    // Cameras added before Start keep their button.
    Cameras();
    if (cameras_.empty() && cameraButton) {
        cameraButton->SetActive(false);
    }
}

void RemoteCamerasManager::OnCameraAdded(engine::GameObject* cameraTransform, core::HeightLevel level) {
    if (cameraTransform == nullptr) {
        return;
    }
    cameras_.push_back({engine::Handle<engine::GameObject>(cameraTransform), level});
    if (cameraButton) {
        cameraButton->SetActive(true);
    }
}

// The result refers to the member itself, so a later OnCameraAdded or Cameras call can change it
// under a caller still iterating.
const std::vector<RemoteCameraEntry>& RemoteCamerasManager::Cameras() {
    const auto gone =
        std::erase_if(cameras_, [](const RemoteCameraEntry& entry) { return !entry.transform; });
    if (gone > 0) {
        engine::Log::Warning("Dropped " + std::to_string(gone) + " removed remote camera(s)");
        if (cameras_.empty() && cameraButton) {
            cameraButton->SetActive(false);
        }
    }
    return cameras_;
}

bool RemoteCameraWatched() {
    const core::UIWindowsManager* windows = core::UIWindowsManager::Instance();
    return windows != nullptr && windows->IsWindowOpen(core::WindowType::RemoteCamera);
}

RemoteCamerasManager* AddRemoteCamerasManager(engine::GameObject* managers, engine::GameObject* hudRoot) {
    auto* manager = managers->AddComponent<RemoteCamerasManager>();
    engine::GameObject* button =
        AnchoredElement("RemoteCameraButton", hudRoot, {0.88f, 0.56f}, {0.96f, 0.68f});
    button->AddComponent<engine::Image>()->color = engine::Color{0.1f, 0.1f, 0.12f, 0.75f};
    auto* icon = engine::GameObject::Create("Icon", button)->AddComponent<engine::Image>();
    engine::RectOf(icon->gameObject())->Stretch();
    icon->sprite = "InteractIcons/RemoteCamera";
    icon->raycastTarget = false;
    button->AddComponent<engine::Button>()->onClick.AddListener([] {
        // The window manager is looked up at click time, so the button can be built before it
        // exists.
        if (auto* windows = core::UIWindowsManager::Instance()) {
            windows->OpenWindow(core::WindowType::RemoteCamera);
        }
    });
    button->SetActive(false);
    manager->cameraButton = engine::Handle<engine::GameObject>(button);
    return manager;
}

} // namespace match
