#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace engine {
class GameObject;
class Image;
class Text;
} // namespace engine

namespace match {

// The layer of the mini-games: the overlay camera draws it and the task raycaster points at it alone.
inline constexpr int kTaskLayer = 5;

// The window a running mini-game sits in. It lives with the interface, so it registers itself here
// (through core::GameServices) and the tasks reach it without knowing it; closing it, by any means,
// must end up in TasksManager::CancelTask.
class ITaskWindow {
public:
    virtual ~ITaskWindow() = default;
    virtual void OpenTaskWindow(core::TaskType type) = 0;
    virtual void CloseTaskWindow() = 0;
    virtual bool IsTaskWindowOpen() const = 0;
};

// Base of the mini-games. A game reports its end once: a later CompleteTask or FailTask of the same
// game (the plants stay full, the ball can touch both colliders in one step) is ignored.
class TaskLogic : public engine::Component {
public:
    virtual void Init() {}
    void CompleteTask();
    void FailTask();
    bool reported() const { return reported_; }

private:
    bool reported_ = false;
};

// One row of the panel: the line and the background that takes the row's state colour.
struct DailyTaskRowUI {
    engine::Handle<engine::GameObject> row;
    engine::Handle<engine::Text> text;
    engine::Handle<engine::Image> background;
};

// The heads-up list of the current period's tasks.
class DailyTasksUI : public engine::Component {
public:
    engine::Handle<engine::Text> titleText;
    // 0 by day, 1 by night.
    std::array<engine::Color, 2> titleColors{engine::Color{1.0f, 0.85f, 0.3f, 1.0f},
                                             engine::Color{0.55f, 0.65f, 1.0f, 1.0f}};
    std::vector<DailyTaskRowUI> tasksUI;
    engine::Handle<engine::Text> rewardText;
    engine::Color needToCompleteColor{0.0f, 0.0f, 0.0f, 0.55f};
    engine::Color completedColor{0.1f, 0.6f, 0.15f, 0.75f};

    void OnDailyTasks(const std::vector<core::TaskType>& types, int reward, bool isDay);
    void OnTaskCompletion(int row);
    void OnAllTasksCompletion();
};

// The guards' chores of the current day or night: which task objects count, their pins and panel
// rows, and the one mini-game that may run, from StartTask until it completes, fails or its window
// closes. Completion is the only thing the server hears (an Interact naming the task object).
class TasksManager : public engine::Singleton<TasksManager> {
public:
    engine::Handle<DailyTasksUI> dailyTasksUI;
    // One mini-game per TaskType, indexed by its value.
    std::vector<engine::Template> tasksTemplates;
    engine::Handle<engine::GameObject> currentTask;
    int currentTaskInteractableId = -1;
    std::map<int, int> taskRowByInteractable;
    int tasksLeft = 0;
    int buyPointsReward = 0;

    // Takes the server's daily-tasks messages while it lives.
    void Awake() override;

    void OnDailyTasks(const std::vector<int>& taskInteractableIds, int reward, bool isDayTasks);
    void StartTask(int taskInteractableId);
    void TaskCompleted();
    void TaskFailed();
    void CancelTask();

    bool IsTaskRunning() const { return currentTaskInteractableId != -1; }
    // Whether an id belongs to the set the last daily-tasks message named.
    bool IsInCurrentSet(int taskInteractableId) const;

    // The mini-game of a task object: the first of its types; none for an object that is not a task.
    static std::optional<core::TaskType> TaskTypeOf(engine::GameObject* object);

private:
    void EndTask();
    std::vector<int> currentSet_;
};

struct MapInteractable;

// The mini-games a map entry names in its "tasks" member ("taskTypes": names of TaskType); an unknown
// name is logged and left out.
std::vector<core::TaskType> TaskTypesOf(const MapInteractable& entry);

// The template of a mini-game (registered on first use); empty for a value past the four.
engine::Template TaskTemplateFor(core::TaskType type);

// The manager on `managers` with its panel (title, six rows, reward) under `hudParent`, hidden until
// the first daily tasks come.
TasksManager* BuildTasksManager(engine::GameObject* hudParent, engine::GameObject* managers);

} // namespace match
