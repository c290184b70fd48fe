/*
 * Shows the objective of a running task in a strip at the top of the screen and gives the task up
 * when the strip is closed. BuildTaskWindow creates the strip inactive and registers it as the
 * task window service, through which the tasks open and close it. Closing runs the same path
 * whether it comes from the button or the service: hide the window, close the guide popup, cancel
 * the task.
 */
#include "ui/task_window.h"

#include "core/guide_popup_triggers.h"
#include "core/localized_messages.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "ui/menu_widgets.h"

namespace ui {

namespace w = widgets;

void TaskWindowUI::RegisterService() {
    engine::Handle<TaskWindowUI> self(this);
    // The check goes through a handle, not the raw pointer, so it can still be asked after the
    // window is destroyed.
    registration_ = std::make_unique<core::ScopedGameService<match::ITaskWindow>>(
        this, [self] { return static_cast<bool>(self); });
}

void TaskWindowUI::OnDestroy() {
    // The service is withdrawn before the base class tears the window down, so nobody is handed a
    // window that is half gone.
    registration_.reset();
    core::UIWindow::OnDestroy();
}

void TaskWindowUI::OpenWindow(core::TaskType type) {
    core::UIWindow::OpenWindow();
    if (taskObjectiveText) {
        taskObjectiveText->text = core::LocalizedMessages::GetTaskTitle(type).value_or("");
    }
    if (type == core::TaskType::Soccer) {
        if (auto* guide = core::GameServices<core::IGuidePopupsService>::Get()) {
            guide->ShowGuidePopupIfNeeded(core::GuidePopupType::GuardSoccerTask, true);
        }
    }
}

void TaskWindowUI::CloseWindow() {
    // Read before the base class closes the window: a second close must stop below and not cancel
    // a task again.
    const bool wasOpen = IsWindowOpen();
    core::UIWindow::CloseWindow();
    if (!wasOpen) {
        return;
    }
    if (auto* guide = core::GameServices<core::IGuidePopupsService>::Get()) {
        guide->ClosePopupIfOpen(core::GuidePopupType::GuardSoccerTask);
    }
    // Ending a task closes this window first, so this only cancels a game that still runs.
    if (auto* tasks = match::TasksManager::Instance()) {
        tasks->CancelTask();
    }
}

TaskWindowUI* BuildTaskWindow(engine::GameObject* parent) {
    // A strip along the top: the game itself is drawn in the 3D view below and takes the pointer there.
    engine::GameObject* window =
        w::Place("TaskWindow", parent, {0.5f, 1.0f}, {0.5f, 1.0f}, {560, 64}, {0, -10});
    auto* task = window->AddComponent<TaskWindowUI>();
    w::Background(window, MenuStyle::Panel);
    task->taskObjectiveText = engine::Handle<engine::Text>(
        w::Label(w::Fill("TaskObjectiveText", window, 16, 72, 6, 6), "", false, 26));
    engine::GameObject* close =
        w::Place("CloseButton", window, {1.0f, 0.5f}, {1.0f, 0.5f}, {48, 48}, {-8, 0});
    w::Background(close, MenuStyle::ButtonColor);
    w::Label(w::Fill("Text", close), "X", false, 24);
    engine::Handle<TaskWindowUI> self(task);
    // The listener holds a handle and tests it, since a click must not reach a destroyed window.
    close->AddComponent<engine::Button>()->onClick.AddListener([self] {
        if (self) {
            self->CloseWindow();
        }
    });
    window->SetActive(false);
    task->RegisterService();
    return task;
}

} // namespace ui
