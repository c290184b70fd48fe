/*
 * Runs the daily tasks of a match on the client, from the server's list to the result of each
 * mini-game. A new list resets pins, roles, panel rows and the count of tasks left; StartTask then
 * opens one game at a time under the overlay camera. The running game reports its outcome through
 * TaskLogic to TasksManager, which tells the server about a completed task, updates the panel and
 * closes the game. Completion, failure and cancelling all leave through EndTask, and
 * currentTaskInteractableId marks the task that is running. The rest reads task types from the map
 * data and builds the panel and manager.
 */
#include "match/tasks_manager.h"

#include "core/audio_manager.h"
#include "core/game_services.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/localized_messages.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/render/camera.h"
#include "engine/render/physics_raycaster.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/cameras.h"
#include "match/game_ui_manager.h"
#include "match/hud_elements.h"
#include "match/interactable_logic.h"
#include "match/map_layout.h"
#include "match/map_references.h"
#include "match/pin_points.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_events.h"

#include <algorithm>

namespace match {
namespace {

constexpr engine::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
// What an Interact carries when no inventory slot is meant.
constexpr std::uint8_t kNoSlot = 255;

// An empty handle is skipped, so a piece of interface that was not built does no harm.
void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object) {
        object->SetActive(shown);
    }
}

void Popup(const char* key, engine::Color color) {
    core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation(key), color);
}

void PlaySound(core::SoundEffect effect) {
    if (auto* audio = core::AudioEffectsManager::Instance()) {
        audio->PlaySound(effect, core::AudioLayer::UI);
    }
}

void ShowGuide(core::GuidePopupType type) {
    if (auto* guide = core::GameServices<core::IGuidePopupsService>::Get()) {
        guide->ShowGuidePopupIfNeeded(type, true);
    }
}

// The id is an index into the map's interactables. Null means no map, an id out of range, an
// object that is gone or one without InteractableLogic. Whether the object really is a task is
// left to TaskTypeOf.
InteractableLogic* TaskObject(int id) {
    MapReferences* map = MapReferences::Instance();
    if (map == nullptr || id < 0 || static_cast<std::size_t>(id) >= map->interactables.size()) {
        return nullptr;
    }
    engine::GameObject* object = map->interactables[static_cast<std::size_t>(id)].Get();
    return object != nullptr ? object->GetComponent<InteractableLogic>() : nullptr;
}

// The overlay camera that draws the mini-games and the raycaster that lets the pointer reach them.
void SetTaskViewEnabled(bool enabled) {
    CameraManager* cameras = CameraManager::Instance();
    if (cameras == nullptr) {
        return;
    }
    if (cameras->ignorePostProcessingCamera != nullptr) {
        cameras->ignorePostProcessingCamera->SetEnabled(enabled);
    }
    if (cameras->physicsRaycaster != nullptr) {
        cameras->physicsRaycaster->SetEnabled(enabled);
    }
}

// The task objects' map pins.
void AddTaskPin(engine::GameObject* target) {
    if (auto* pins = PinPointsManager::Instance()) {
        pins->AddPinPoint(target, PinPointKind::GuardTask, 0.0f);
    }
}
void RemoveTaskPin(engine::GameObject* target) {
    if (auto* pins = PinPointsManager::Instance()) {
        pins->RemovePinPoint(target);
    }
}
void RemoveAllTaskPins() {
    if (auto* pins = PinPointsManager::Instance()) {
        // Limited to the task kind, so pins of other kinds stay on the map when a new set arrives.
        pins->RemoveAllPinPointsOfType(PinPointKind::GuardTask);
    }
}
// Affects pins of every kind, not just the task pins: the whole set is hidden while a mini-game is
// open.
void SetAllPinsActive(bool active) {
    if (auto* pins = PinPointsManager::Instance()) {
        pins->SetAllPinPointsActive(active);
    }
}

// StartTask calls this with true and EndTask with false. The two must stay paired, or the
// inventory and pins would remain hidden after the game.
void SetInterfaceForTask(bool running) {
    if (auto* buttons = GameUIManager::Instance()) {
        SetShown(buttons->backgroundRaycaster, !running);
    }
    if (auto* hud = ActiveGameUIManager::Instance()) {
        SetShown(hud->inventoryUI, !running);
    }
    SetAllPinsActive(!running);
}

} // namespace

// --- TaskLogic -----------------------------------------------------------------------------------

void TaskLogic::CompleteTask() {
    // CompleteTask and FailTask share this flag, so the first outcome counts and later ones are
    // ignored. It is set before the manager is called because that call ends in EndTask, which
    // destroys this game; nothing here touches the object afterwards.
    if (reported_) {
        return;
    }
    reported_ = true;
    if (auto* tasks = TasksManager::Instance()) {
        tasks->TaskCompleted();
    }
}

void TaskLogic::FailTask() {
    if (reported_) {
        return;
    }
    reported_ = true;
    if (auto* tasks = TasksManager::Instance()) {
        tasks->TaskFailed();
    }
}

// --- DailyTasksUI --------------------------------------------------------------------------------

void DailyTasksUI::OnDailyTasks(const std::vector<core::TaskType>& types, int reward, bool isDay) {
    if (titleText) {
        titleText->text =
            core::TranslationManager::GetTranslation(isDay ? "Task.DayTasks" : "Task.NightTasks");
        // Index 0 is the day colour and index 1 the night colour.
        titleText->color = titleColors[isDay ? 0 : 1];
    }
    // The panel is inactive before the first set and again after OnAllTasksCompletion, so a new
    // set has to show it.
    gameObject()->SetActive(true);
    // Rows of the last set are hidden first. After a set of four, a set of two would otherwise
    // still show rows 2 and 3.
    for (const DailyTaskRowUI& row : tasksUI) {
        SetShown(row.row, false);
    }
    // Row i shows types[i]. TasksManager stores the same index for the task and passes it back to
    // OnTaskCompletion, so the order must not change here.
    for (std::size_t i = 0; i < types.size() && i < tasksUI.size(); ++i) {
        const DailyTaskRowUI& row = tasksUI[i];
        SetShown(row.row, true);
        if (row.text) {
            row.text->text = "- " + core::LocalizedMessages::GetTaskTitle(types[i]).value_or("");
        }
        if (row.background) {
            // A reused row may still have the completed colour from the last set.
            row.background->color = needToCompleteColor;
        }
    }
    if (rewardText) {
        rewardText->text = std::to_string(reward);
    }
}

void DailyTasksUI::OnTaskCompletion(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= tasksUI.size()) {
        return;
    }
    if (const auto& background = tasksUI[static_cast<std::size_t>(row)].background) {
        background->color = completedColor;
    }
}

void DailyTasksUI::OnAllTasksCompletion() {
    gameObject()->SetActive(false);
}

// --- TasksManager --------------------------------------------------------------------------------

void TasksManager::Awake() {
    // An instance that is not the registered one stops here, so it cannot take over the server
    // event from the real manager.
    if (!IsRegisteredInstance()) {
        return;
    }
    // Templates that are already set are kept. Otherwise the list is filled in enum order, because
    // StartTask uses the type's value as the index.
    if (tasksTemplates.empty()) {
        for (int type = 0; type < 4; ++type) {
            tasksTemplates.push_back(TaskTemplateFor(static_cast<core::TaskType>(type)));
        }
    }
    if (dailyTasksUI) {
        dailyTasksUI->gameObject()->SetActive(false);
    }
    // The callback is stored in a shared place and can outlive this manager. It therefore holds a
    // handle and tests it on each call, where a plain this pointer would dangle.
    engine::Handle<TasksManager> self(this);
    server_client::ServerEventApplier::Targets().onDailyTasks =
        [self](const server_client::DailyTasksRecord& d) {
            if (self) {
                self->OnDailyTasks(d.taskIds, d.reward, d.isDayTasks);
            }
        };
}

// Only the first listed type counts, even when the object names several. An object that is not a
// task, or has no types, gives nullopt.
std::optional<core::TaskType> TasksManager::TaskTypeOf(engine::GameObject* object) {
    auto* logic = object != nullptr ? object->GetComponent<InteractableLogic>() : nullptr;
    if (logic == nullptr || logic->interactableType != core::InteractableType::Task ||
        logic->taskTypes.empty()) {
        return std::nullopt;
    }
    return logic->taskTypes.front();
}

bool TasksManager::IsInCurrentSet(int taskInteractableId) const {
    return std::find(currentSet_.begin(), currentSet_.end(), taskInteractableId) != currentSet_.end();
}

void TasksManager::OnDailyTasks(const std::vector<int>& taskInteractableIds, int reward, bool isDayTasks) {
    RemoveAllTaskPins();
    buyPointsReward = reward;
    taskRowByInteractable.clear();
    currentSet_.clear();
    if (MapReferences* map = MapReferences::Instance()) {
        // Clears the role on all task objects of the map, not just those of the last set, before
        // the new set hands out its own.
        for (const ObjectList& list : map->tasksInteractables) {
            for (const ObjectRef& object : list) {
                if (auto* logic = object ? object->GetComponent<InteractableLogic>() : nullptr) {
                    logic->SetInteractableRole(InteractableRole::None);
                }
            }
        }
    }
    // Only real task objects count; the rows follow the ones that do, in the server's order.
    std::vector<core::TaskType> types;
    // With no panel there are no rows, but the tasks are still counted, given their role and
    // pinned.
    const std::size_t rows = dailyTasksUI ? dailyTasksUI->tasksUI.size() : 0;
    for (int id : taskInteractableIds) {
        InteractableLogic* logic = TaskObject(id);
        const auto type = logic != nullptr ? TaskTypeOf(logic->gameObject()) : std::nullopt;
        if (!type) {
            engine::Log::Warning("Skipping daily task " + std::to_string(id) +
                                 ": not a task object of the map");
            continue;
        }
        // A repeated id would count twice in tasksLeft although it stands for one object: ids 5
        // and 5 would give two tasks to finish.
        if (IsInCurrentSet(id)) {
            engine::Log::Warning("Skipping daily task " + std::to_string(id) + ": named twice");
            continue;
        }
        if (types.size() < rows) {
            // The index is read before the push, so it is the position the type is about to take.
            // Skipped ids leave no gap: with a valid, an invalid and a valid id, the valid ones
            // get rows 0 and 1.
            taskRowByInteractable[id] = static_cast<int>(types.size());
            types.push_back(*type);
        } else {
            // The task still counts and can be played. With 6 rows and 8 tasks, tasksLeft is 8 and
            // two tasks have no row.
            engine::Log::Warning("No panel row for daily task " + std::to_string(id));
        }
        currentSet_.push_back(id);
        logic->SetInteractableRole(InteractableRole::Guard);
        AddTaskPin(logic->gameObject());
    }
    // Counts the accepted tasks, not the ids sent, so that the count can reach zero. A game that
    // is still running is not closed here; TaskCompleted deals with one from an earlier set.
    tasksLeft = static_cast<int>(currentSet_.size());
    if (dailyTasksUI) {
        dailyTasksUI->OnDailyTasks(types, reward, isDayTasks);
    }
}

void TasksManager::StartTask(int taskInteractableId) {
    if (IsTaskRunning()) {
        engine::Log::Warning("Trying to start a task while already in task!");
        return;
    }
    InteractableLogic* logic = TaskObject(taskInteractableId);
    const auto type = logic != nullptr ? TaskTypeOf(logic->gameObject()) : std::nullopt;
    // Without a type the index becomes the list's size, so the range check below also covers a
    // missing object and one that is not a task.
    const auto index = type ? static_cast<std::size_t>(*type) : tasksTemplates.size();
    if (index >= tasksTemplates.size() || !tasksTemplates[index].IsValid()) {
        engine::Log::Error("Missing task");
        return;
    }
    CameraManager* cameras = CameraManager::Instance();
    engine::Camera* overlay = cameras != nullptr ? cameras->ignorePostProcessingCamera : nullptr;
    if (overlay == nullptr) {
        engine::Log::Error("Missing task camera");
        return;
    }
    // Set only after the checks above, so a refused start leaves no task marked as running.
    currentTaskInteractableId = taskInteractableId;
    if (auto* window = core::GameServices<ITaskWindow>::Get()) {
        window->OpenTaskWindow(*type);
    }
    engine::GameObject* game = engine::Instantiate(tasksTemplates[index], overlay->gameObject());
    currentTask = engine::Handle<engine::GameObject>(game);
    if (auto* task = game != nullptr ? game->GetComponent<TaskLogic>() : nullptr) {
        // The game is prepared before the overlay camera and raycaster are switched on, so the
        // player neither sees nor touches it half set up.
        task->Init();
    }
    SetTaskViewEnabled(true);
    SetInterfaceForTask(true);
}

// The common way out for completed, failed and cancelled games. A second call finds no running
// task and returns.
void TasksManager::EndTask() {
    if (!IsTaskRunning()) {
        return;
    }
    // Cleared first: closing the window below comes back here as a cancel.
    currentTaskInteractableId = -1;
    if (auto* window = core::GameServices<ITaskWindow>::Get();
        window != nullptr && window->IsTaskWindowOpen()) {
        window->CloseTaskWindow();
    }
    SetInterfaceForTask(false);
    SetTaskViewEnabled(false);
    if (currentTask) {
        engine::Object::Destroy(currentTask.Get());
    }
    currentTask.Reset();
}

void TasksManager::TaskCompleted() {
    if (!IsTaskRunning()) {
        return;
    }
    const int id = currentTaskInteractableId;
    // A game of an earlier set still earns its points, but the new set's panel and count stay.
    if (!IsInCurrentSet(id)) {
        // For example, task 7 is open when its set is replaced by one holding only task 9.
        // Finishing 7 still sends its Interact, but tasksLeft stays 1 and row 0 keeps its colour.
        server_client::ClientRequestsSender::Interact(id, core::InteractableType::Task, kNoSlot);
        EndTask();
        return;
    }
    // Keeps the count from going below zero; nothing is sent to the server in this case.
    if (tasksLeft == 0) {
        engine::Log::Warning("Trying to complete a task when there are no tasks left");
        EndTask();
        return;
    }
    // The count, row, role and pin below change at once, without waiting for an answer from the
    // server.
    server_client::ClientRequestsSender::Interact(id, core::InteractableType::Task, kNoSlot);
    --tasksLeft;
    // A task beyond the panel's last row has no entry here and is finished without a row to
    // colour.
    if (const auto row = taskRowByInteractable.find(id); row != taskRowByInteractable.end() && dailyTasksUI) {
        dailyTasksUI->OnTaskCompletion(row->second);
    }
    // Withdraws the finished task from the map: the object loses its guard role and its pin.
    if (InteractableLogic* logic = TaskObject(id)) {
        logic->SetInteractableRole(InteractableRole::None);
        RemoveTaskPin(logic->gameObject());
    }
    // The last task gets the closing popup and sound in place of the single-task ones, not in
    // addition to them.
    if (tasksLeft == 0) {
        if (dailyTasksUI) {
            dailyTasksUI->OnAllTasksCompletion();
        }
        Popup("Popup.Task.AllCompleted", kGreen);
        PlaySound(core::SoundEffect::AllTasksCompleted);
        ShowGuide(core::GuidePopupType::GuardFinishedTasks);
    } else {
        Popup("Popup.Task.TaskCompleted", kGreen);
        PlaySound(core::SoundEffect::TaskComplete);
    }
    EndTask();
}

// Nothing is sent to the server, and the count, role and pin stay as they are, so the task remains
// open for another try.
void TasksManager::TaskFailed() {
    if (!IsTaskRunning()) {
        return;
    }
    Popup("Popup.Task.TaskFailed", kRed);
    PlaySound(core::SoundEffect::TaskFailed);
    EndTask();
}

// Ends the game without popup or sound. When EndTask itself closes the window, the call that comes
// back here does nothing, because no task is marked as running any more.
void TasksManager::CancelTask() {
    EndTask();
}

// Reads the names under "tasks" and "taskTypes" in the entry's data. A missing or wrongly shaped
// member gives an empty list without an error. The order of the names is kept, which matters
// because TaskTypeOf takes the first.
std::vector<core::TaskType> TaskTypesOf(const MapInteractable& entry) {
    std::vector<core::TaskType> types;
    const auto member = entry.kindMembers.find("tasks");
    if (member == entry.kindMembers.end() || !member->is_object()) {
        return types;
    }
    const auto list = member->find("taskTypes");
    if (list == member->end() || !list->is_array()) {
        return types;
    }
    for (const auto& name : *list) {
        bool known = false;
        // The string test is in the loop condition, so an element that is not a string never
        // reaches get and is logged as unknown. One bad element does not drop the others: a known
        // and an unknown name give one type and one error.
        for (int value = 0; value < 4 && name.is_string(); ++value) {
            if (core::ToString(static_cast<core::TaskType>(value)) == name.get<std::string>()) {
                types.push_back(static_cast<core::TaskType>(value));
                known = true;
                break;
            }
        }
        if (!known) {
            engine::Log::Error("Unknown task type " + name.dump() + " on interactable " +
                               std::to_string(entry.id));
        }
    }
    return types;
}

// --- The scene's part ---------------------------------------------------------------------------

namespace {

engine::Text* PanelText(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                        engine::Vector2 anchorMax, int size, engine::TextAnchor alignment) {
    auto* text = AnchoredElement(name, parent, anchorMin, anchorMax)->AddComponent<engine::Text>();
    text->fontSize = size;
    text->alignment = alignment;
    // The text must not take clicks meant for what lies behind the panel.
    text->raycastTarget = false;
    return text;
}

} // namespace

TasksManager* BuildTasksManager(engine::GameObject* hudParent, engine::GameObject* managers) {
    constexpr int kRows = 6;
    engine::GameObject* panel = AnchoredElement("DailyTasksUI", hudParent, {0.01f, 0.42f}, {0.22f, 0.8f});
    auto* panelImage = panel->AddComponent<engine::Image>();
    panelImage->color = engine::Color{0.0f, 0.0f, 0.0f, 0.35f};
    panelImage->raycastTarget = false;
    auto* ui = panel->AddComponent<DailyTasksUI>();
    ui->titleText = engine::Handle<engine::Text>(
        PanelText("TitleText", panel, {0.0f, 0.86f}, {1.0f, 1.0f}, 22, engine::TextAnchor::MiddleCenter));
    for (int i = 0; i < kRows; ++i) {
        // Rows are 0.12 apart and 0.11 high: row 0 spans 0.75 to 0.86 and row 5 spans 0.15 to
        // 0.26, just above the reward text that ends at 0.13. A seventh row would span 0.03 to
        // 0.14 and overlap it, so raising kRows needs a new layout.
        const float top = 0.86f - 0.12f * static_cast<float>(i);
        engine::GameObject* row =
            AnchoredElement("Task " + std::to_string(i), panel, {0.03f, top - 0.11f}, {0.97f, top});
        auto* background = row->AddComponent<engine::Image>();
        background->raycastTarget = false;
        engine::Text* text =
            PanelText("Text", row, {0.04f, 0.0f}, {1.0f, 1.0f}, 18, engine::TextAnchor::MiddleLeft);
        row->SetActive(false);
        // The position in tasksUI is the row number used by the manager, so rows are added from
        // top to bottom.
        ui->tasksUI.push_back({engine::Handle<engine::GameObject>(row), engine::Handle<engine::Text>(text),
                               engine::Handle<engine::Image>(background)});
    }
    ui->rewardText = engine::Handle<engine::Text>(
        PanelText("RewardText", panel, {0.0f, 0.0f}, {1.0f, 0.13f}, 20, engine::TextAnchor::MiddleCenter));
    auto* manager = managers->AddComponent<TasksManager>();
    manager->dailyTasksUI = engine::Handle<DailyTasksUI>(ui);
    return manager;
}

} // namespace match
