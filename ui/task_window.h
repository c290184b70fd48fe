#pragma once

#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "match/tasks_manager.h"

#include <memory>

namespace engine {
class Text;
}

namespace ui {

// The frame around a running guard task: the task's objective on top and a close button. Closing it
// (the button, a movement, a special event) gives the task up.
class TaskWindowUI : public core::UIWindow, public match::ITaskWindow {
public:
    engine::Handle<engine::Text> taskObjectiveText;

    // Makes this the window the tasks open (the window starts closed, so it gets no Awake).
    void RegisterService();
    void OnDestroy() override;

    using core::UIWindow::OpenWindow;
    void OpenWindow(core::TaskType type);
    void CloseWindow() override;

    void OpenTaskWindow(core::TaskType type) override { OpenWindow(type); }
    void CloseTaskWindow() override { CloseWindow(); }
    bool IsTaskWindowOpen() const override { return IsWindowOpen(); }

private:
    std::unique_ptr<core::ScopedGameService<match::ITaskWindow>> registration_;
};

// The window under `parent`, closed.
TaskWindowUI* BuildTaskWindow(engine::GameObject* parent);

} // namespace ui
