#pragma once

#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "match/enterable_objects.h"

#include <array>
#include <memory>

namespace engine {
class GameObject;
}

namespace ui {

// Shown while the local player sits inside an object: one panel per kind of enterable object, with
// the button that asks the server to use the object from inside (what that does is the server's call).
class InsideObjectWindow : public core::UIWindow, public match::IInsideObjectWindow {
public:
    // One per EnterableObject value, in that order.
    std::array<engine::Handle<engine::GameObject>, match::kEnterableObjectCount> panels;
    int interactableId = 0;
    core::InteractableType interactableType = core::InteractableType::Lootable;

    // Makes this the window match code opens (the window starts closed, so it gets no Awake).
    void RegisterService();
    void OnDestroy() override;

    using core::UIWindow::OpenWindow;
    void OpenWindow(int id, core::InteractableType type, match::EnterableObject enterableObject) override;
    void CloseWindow() override;
    void RequestInteraction();

private:
    std::unique_ptr<core::ScopedGameService<match::IInsideObjectWindow>> registration_;
};

// The window under `parent`, closed, with its four panels and their buttons.
InsideObjectWindow* BuildInsideObjectWindow(engine::GameObject* parent);

} // namespace ui
