// The guards' daily tasks in the scripted match on the real "InGame" scene and Map1: the panel for
// each day and night, the walk to a task object and the interaction key, each mini-game played with
// the synthetic pointer (through the physics raycaster for the 3D games), and the server's pay.
#include "tests/match/scripted_match_fixture.h"

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/input_manager.h"
#include "core/popup_message.h"
#include "core/translation_manager.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/physics_raycaster.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "match/active_game_ui_manager.h"
#include "match/cameras.h"
#include "match/game_ui_manager.h"
#include "match/heads_up_counters.h"
#include "match/interactable_logic.h"
#include "match/interaction_detector.h"
#include "match/map_references.h"
#include "match/pin_points.h"
#include "match/player_references.h"
#include "match/task_minigames.h"
#include "match/tasks_manager.h"
#include "tests/support/byte_builder.h"
#include "ui/lobby_placement.h"
#include "ui/task_window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using test_support::ByteBuilder;

// An interaction arrives at the server as three bytes: the object's index, the kind and the slot.
// Finishing the day's wires is therefore 36, 12, 255. The two twelves are unrelated: kInteract
// selects the message when payloads are fetched, while kTaskKind is a byte inside it.
constexpr std::uint8_t kInteract = 12, kTaskKind = 12, kNoSlot = 255, kDailyTasks = 38;
// Map1's task objects (indices of its interactables list).
constexpr int kDeleteFiles = 34, kWires = 36, kWiresNight = 37, kSoccerNight = 39, kPlants = 40,
              kPlantsNight = 41;

// Expected texts go through the translation table instead of being literals, so rewording a
// translation does not break the tests.
std::string T(const char* key) {
    return core::TranslationManager::GetTranslation(key);
}

// Stands in for the guide popups to record what is asked of the tasks' two (the match asks for others
// on its own).
class RecordingGuide : public core::IGuidePopupsService {
public:
    // Calls are recorded as plain strings in the order they come, so a test can compare the whole
    // sequence at once. The " auto" suffix keeps a self-closing popup distinct from one that
    // stays.
    void ShowGuidePopupIfNeeded(core::GuidePopupType type, bool autoClose) override {
        if (Ours(type)) {
            calls.push_back("show " + std::to_string(static_cast<int>(type)) + (autoClose ? " auto" : ""));
        }
    }
    void ClosePopupIfOpen(core::GuidePopupType type) override {
        if (Ours(type)) {
            calls.push_back("close " + std::to_string(static_cast<int>(type)));
        }
    }
    // The tests compare the complete list of calls, so a popup of another type must be dropped
    // here or it would break the match.
    static bool Ours(core::GuidePopupType type) {
        return type == core::GuidePopupType::GuardSoccerTask ||
               type == core::GuidePopupType::GuardFinishedTasks;
    }
    void CloseCurrentPopupIfNeeded() override {}
    // The action is dropped, not delayed: nothing scheduled through this service runs while the
    // recorder is registered.
    void RunAfterRealtime(float /*seconds*/, std::function<void()> /*action*/) override {}
    std::vector<std::string> calls;
};

// Builds the entry for a request with autoClose set. A popup asked for without it is recorded
// without the suffix and fails the comparison.
std::string Show(core::GuidePopupType type) {
    return "show " + std::to_string(static_cast<int>(type)) + " auto";
}
std::string Close(core::GuidePopupType type) {
    return "close " + std::to_string(static_cast<int>(type));
}

class TasksTest : public match_tests::ScriptedMatchFixture {
protected:
    TasksTest() : ScriptedMatchFixture(ui::PlaceLobbyPanels) {}

    // A guard's match whose two held events are the first day and the first night; the day's tasks
    // have arrived when this returns.
    void StartGuardMatch() {
        OpenScriptedLobby([](nlohmann::json& script) {
            script["game"]["localRole"] = "Guard";
            // Replaces the script's whole event list, so the match has just these two period
            // starts to give. NextPeriod can be called twice: once here for the day, and once by a
            // test for the night.
            script["match"] = nlohmann::json::array(
                {{{"type", "TimeChanged"}, {"wait", 0}, {"isDay", true}, {"secondsLeft", 120}, {"day", 1}},
                 {{"type", "TimeChanged"}, {"wait", 0}, {"isDay", false}, {"secondsLeft", 60}, {"day", 1}}});
        });
        StartGamePastRoleReveal();
        // The pointer is null until this point, since the manager is looked up after the match has
        // started. Tests must call StartGuardMatch before they touch tasks.
        tasks = match::TasksManager::Instance();
        ASSERT_NE(tasks, nullptr);
        NextPeriod();
    }
    // Sends the next held period start and waits for its task set.
    void NextPeriod() {
        // The count already includes the period being asked for. On the first call it is 1 while
        // setsSeen_ is 0, so the wait below lasts until one set has been applied; on the second
        // call it waits for the second.
        const int before = ++periods_;
        ASSERT_TRUE(server->matchScript()->SendNext());
        // AppliedSetChanged has a side effect: it raises setsSeen_ when it sees new rows. It runs
        // once per poll, and is skipped if the count has already been reached.
        ASSERT_TRUE(StepUntil([&] { return setsSeen_ >= before || AppliedSetChanged(); }));
        // A nightfall's transition holds the keys for a while.
        ASSERT_TRUE(StepUntil([] {
            auto* input = core::InputManager::Instance();
            // Both conditions matter, because the tests go on to walk with W and press E, and
            // either would be lost while input is held.
            return input->MovementInputAllowed() && input->InputBlockCount() == 0;
        }));
        Run(0.1);
    }
    bool AppliedSetChanged() {
        const auto& rows = tasks->taskRowByInteractable;
        // An empty map does not count as an arrival, so a moment when the old set is cleared is
        // not taken for the new one. A set with the same objects in the same rows would also go
        // unnoticed, which is why the wait relies on day and night differing.
        const bool changed = rows != lastRows_ && !rows.empty();
        if (changed) {
            lastRows_ = rows;
            ++setsSeen_;
        }
        return changed;
    }

    // Advances the world in frames of a sixtieth of a second, so 0.1 is about six frames and 1.0
    // about sixty.
    void Run(double seconds) { world.StepFor(seconds, 1.0 / 60.0); }
    engine::SyntheticPointer Pointer() {
        // The pointer gets a callback that advances the world by one frame, so its gestures also
        // use up game time. Checks on timed progress need a tolerance for those extra frames.
        return engine::SyntheticPointer([this] { world.Step(1.0 / 60.0); });
    }

    static engine::GameObject* TaskObject(int id) {
        return match::MapReferences::Instance()->interactables[static_cast<std::size_t>(id)].Get();
    }
    static match::InteractableLogic* Logic(int id) {
        return TaskObject(id)->GetComponent<match::InteractableLogic>();
    }
    // Gives the object the interaction key would act on now, or null when nothing is in reach or
    // there is no detector yet.
    static match::InteractableLogic* Target() {
        auto* detector = match::LocalPlayerInteractionDetector::Instance();
        return detector != nullptr ? detector->GetCurrentInteractable(match::InteractionSlot::Primary)
                                   : nullptr;
    }
    // In front of a task object (on its south side, where the guards start), and its game opened
    // with the key.
    void OpenTaskBeside(int id) {
        const engine::Vector3 at = TaskObject(id)->transform()->position();
        match::PlayerReferences::LocalPlayer()->ForcePosition({at.x, 0.0f, at.z - 0.9f},
                                                              core::HeightLevel::GroundLevel);
        // The key acts on the detector's current target, so the press has to wait until that is
        // this very object. Pressing straight after the move could act on whatever was targeted
        // before.
        ASSERT_TRUE(StepUntil([&] { return Target() == Logic(id); })) << "task " << id << " in reach";
        PressInteraction(id);
    }
    void PressInteraction(int id) {
        // The interaction button stays busy for half a second after a press.
        Run(match::GameUIManager::InteractionButtonLockSeconds + 0.1);
        Tap(engine::Key::E);
        // Both the id and the game object are checked, so the caller can fetch the game's
        // component at once.
        ASSERT_TRUE(StepUntil([&] { return tasks->currentTaskInteractableId == id && tasks->currentTask; }))
            << "task " << id << " started";
        Run(0.1);
    }
    template <class Game> Game* Running() {
        // Null when no game runs or when the running one is of another type. The pointer must not
        // be used after the game ends; a restarted game has to be fetched again.
        return tasks->currentTask ? tasks->currentTask->GetComponent<Game>() : nullptr;
    }
    static engine::Vector2 Screen(engine::GameObject* object) {
        // Projects through the main camera and drops the depth, which gives the pixel to aim the
        // pointer at. This suits the 3D games; the folders of the files game are canvas objects
        // and use the pointer's CenterOf instead.
        const engine::Vector3 p = engine::Camera::main()->WorldToScreenPoint(object->transform()->position());
        return {p.x, p.y};
    }

    // The task objects that carry a task pin.
    static std::set<int> PinnedTasks() {
        std::set<int> ids;
        for (const auto& pin : match::PinPointsManager::Instance()->pinsByTarget()) {
            // The eight task objects have consecutive indices, 34 to 41, so the range covers day
            // and night alike. Pins on other targets or of another kind are ignored, and a pin
            // repeated on one object would count once.
            for (int id = kDeleteFiles; id <= kPlantsNight; ++id) {
                if (pin.target.Get() == TaskObject(id) && pin.kind == match::PinPointKind::GuardTask) {
                    ids.insert(id);
                }
            }
        }
        return ids;
    }
    // Reads the switch on the pins' common parent, which is separate from which pins exist. While
    // a game is open the pins can all be there and still be hidden.
    static bool PinsShown() { return match::PinPointsManager::Instance()->pinPointsParent->activeSelf(); }

    // Returns what the server has received so far, in order, so a test can use the size as a
    // baseline and the front or back as a particular report.
    std::vector<Bytes> Interacts() const { return server->ReceivedPayloads(kInteract); }
    std::string PopupText() const {
        const auto* popup = core::GlobalManager::Instance()->GetPopupMessage();
        return popup != nullptr ? popup->shownText() : "";
    }
    engine::Color PopupColor() const {
        return core::GlobalManager::Instance()->GetPopupMessage()->shownColor();
    }
    static bool TaskWindowOpen() {
        return core::UIWindowsManager::Instance()->IsWindowOpen(core::WindowType::Task);
    }
    static engine::GameObject* Hud(const std::string& path) {
        return match::ActiveGameUIManager::Instance()->activeGameUI->FindChild(path);
    }

    // What the match looks like while no game runs: the overlay camera and raycaster off, the click
    // catcher and the inventory bar back.
    void ExpectNoGameView() {
        auto* cameras = match::CameraManager::Instance();
        EXPECT_FALSE(cameras->ignorePostProcessingCamera->enabled());
        EXPECT_FALSE(cameras->physicsRaycaster->enabled());
        EXPECT_FALSE(TaskWindowOpen());
        // The id falls back to -1 between games. Zero would not do as a marker, since it is a
        // valid index in the map's list.
        EXPECT_EQ(tasks->currentTaskInteractableId, -1);
        // The inventory bar, like the click catcher below, is checked only if the scene has it
        // assigned.
        if (auto& inventory = match::ActiveGameUIManager::Instance()->inventoryUI) {
            EXPECT_TRUE(inventory->activeSelf());
        }
        if (auto& catcher = match::GameUIManager::Instance()->backgroundRaycaster) {
            EXPECT_TRUE(catcher->activeSelf());
        }
    }

    // Plays the wires to the end: each base onto the target of its colour.
    // (The game is gone once the last wire connects, so the moves are worked out first.)
    void ConnectAllWires(match::WiresTaskLogic* wires) {
        std::vector<std::pair<engine::Vector2, engine::Vector2>> moves;
        for (const auto& base : wires->bases) {
            for (const auto& target : wires->targets) {
                // Colours are unique on both sides, so each base finds one target. Bases already
                // connected are left out, which lets this finish a half-done game too.
                if (target->colorIndex == base->colorIndex && !base->connected) {
                    moves.emplace_back(Screen(base->gameObject()), Screen(target->gameObject()));
                }
            }
        }
        engine::SyntheticPointer pointer = Pointer();
        for (const auto& [from, to] : moves) {
            pointer.Drag(from, to, 4);
        }
    }

    match::TasksManager* tasks = nullptr;

private:
    // Periods asked for, sets seen applied, and the rows of the last set seen work together in
    // NextPeriod. Sets a test sends raw are not counted here, because nothing polls
    // AppliedSetChanged for them.
    int periods_ = 0;
    int setsSeen_ = 0;
    std::map<int, int> lastRows_;
};

TEST_F(TasksTest, TheDaySetIsListedAndTheWiresGameIsPaidOnceWhenItsFourthWireConnects) {
    StartGuardMatch();
    match::DailyTasksUI* panel = tasks->dailyTasksUI.Get();
    ASSERT_TRUE(panel->gameObject()->activeInHierarchy());
    EXPECT_EQ(panel->titleText->text, T("Task.DayTasks"));
    EXPECT_EQ(panel->titleText->color, panel->titleColors[0]);
    // The order matters as well as the texts: it is the order of the set the server sent, and the
    // colour checks after the game rely on the wires being row 0.
    const std::vector<std::string> rows{"- " + T("Task.Wires.Title"), "- " + T("Task.Computer.Title"),
                                        "- " + T("Task.Plants.Title")};
    for (std::size_t i = 0; i < panel->tasksUI.size(); ++i) {
        const auto& row = panel->tasksUI[i];
        // Rows beyond the third must be hidden, not just empty. The assertion is fatal so that a
        // row in the wrong state is not inspected further.
        ASSERT_EQ(row.row->activeSelf(), i < rows.size()) << "row " << i;
        if (i < rows.size()) {
            EXPECT_EQ(row.text->text, rows[i]);
            EXPECT_EQ(row.background->color, panel->needToCompleteColor);
        }
    }
    EXPECT_EQ(panel->rewardText->text, "2");
    EXPECT_EQ(tasks->tasksLeft, 3);
    // Only the day's objects are the guard's to use; the rest sit on the default layer.
    for (int id = kDeleteFiles; id <= kPlantsNight; ++id) {
        // Role and layer change together: today's objects have the Guard role on layer 3, and the
        // others have no role on layer 0.
        const bool today = id == kWires || id == kDeleteFiles || id == kPlants;
        EXPECT_EQ(Logic(id)->interactableRole,
                  today ? match::InteractableRole::Guard : match::InteractableRole::None)
            << id;
        EXPECT_EQ(TaskObject(id)->layer(), today ? 3 : 0) << id;
    }
    EXPECT_EQ(PinnedTasks(), (std::set<int>{kWires, kDeleteFiles, kPlants}));
    EXPECT_TRUE(PinsShown());
    // Read before the game so that the pay can be checked as a difference. Comparing it with the
    // script's starting value shows that nothing has been paid yet.
    const int pointsBefore = core::GameSessionState::buyPoints;
    EXPECT_EQ(pointsBefore, test_support::TasksScript::kStartingBuyPoints);

    OpenTaskBeside(kWires);
    auto* wires = Running<match::WiresTaskLogic>();
    ASSERT_NE(wires, nullptr);
    ASSERT_TRUE(TaskWindowOpen());
    EXPECT_EQ(engine::GameObject::Find("TaskWindow")
                  ->FindChild("TaskObjectiveText")
                  ->GetComponent<engine::Text>()
                  ->text,
              T("Task.Wires.Title"));
    EXPECT_FALSE(PinsShown()) << "no pins over a game";
    auto* cameras = match::CameraManager::Instance();
    EXPECT_TRUE(cameras->ignorePostProcessingCamera->enabled());
    EXPECT_TRUE(cameras->physicsRaycaster->enabled());
    // The game hangs under the overlay camera itself, so it keeps its place in that camera's view
    // when the camera moves.
    EXPECT_EQ(tasks->currentTask->parent(), cameras->ignorePostProcessingCamera->gameObject());
    // The game is drawn over the main camera's view and what belongs to it, the "YOU" tag included,
    // and skips the post-processing; the windows are drawn over all.
    world.Step();
    {
        const engine::FrameRecord& frame = world.lastFrame();
        // Gives a camera's place in the frame's drawing order, or -1 if it did not draw at all. A
        // larger number means drawn later, and so on top.
        const auto drawn = [&](const engine::Camera* camera) {
            const auto it =
                std::find_if(frame.cameras.begin(), frame.cameras.end(),
                             [&](const engine::CameraRecord& c) { return c.id == camera->instanceId(); });
            return it == frame.cameras.end() ? -1 : static_cast<int>(it - frame.cameras.begin());
        };
        const int mainAt = drawn(cameras->cameraComp);
        const int overlayAt = drawn(cameras->ignorePostProcessingCamera);
        ASSERT_GE(mainAt, 0);
        EXPECT_GT(overlayAt, mainAt) << "the game's camera draws after the main one";
        ASSERT_GE(overlayAt, 0);
        const engine::CameraRecord& overlay = frame.cameras[static_cast<std::size_t>(overlayAt)];
        // Clearing only the depth keeps the main view's picture behind the game, while scene
        // objects nearer to the camera can no longer hide it.
        EXPECT_EQ(overlay.clearFlags, engine::CameraClearFlags::Depth);
        EXPECT_FALSE(overlay.renderPostProcessing);
        int tags = 0;
        for (const engine::UiDrawCommand& c : frame.uiDrawList) {
            if (c.kind == engine::UiDrawKind::Text && c.text == "YOU") {
                ++tags;
                EXPECT_EQ(c.camera, cameras->cameraComp->instanceId()) << "the tag is part of the main view";
            } else if (c.text == T("Task.Wires.Title")) {
                // Camera 0 stands for no camera. The match is exact, so the panel's row for the
                // same task, which has "- " in front of the title, is not taken for the window's
                // text.
                EXPECT_EQ(c.camera, 0u) << "the task window is drawn over every camera";
            }
        }
        // Counting the tags also proves the check inside the loop ran; with no tag in the list it
        // would have passed without testing anything.
        EXPECT_EQ(tags, 1);
    }
    if (auto& inventory = match::ActiveGameUIManager::Instance()->inventoryUI) {
        EXPECT_FALSE(inventory->activeSelf());
    }
    // Both orders are permutations of the four colours.
    std::array<int, 4> baseColours{}, targetColours{};
    for (std::size_t i = 0; i < 4; ++i) {
        baseColours[i] = wires->bases[i]->colorIndex;
        targetColours[i] = wires->targets[i]->colorIndex;
    }
    // Sorting removes the shuffle and leaves the contents: 2, 0, 3, 1 becomes 0, 1, 2, 3, while a
    // repeated colour such as 0, 0, 2, 3 would fail.
    std::sort(baseColours.begin(), baseColours.end());
    std::sort(targetColours.begin(), targetColours.end());
    EXPECT_EQ(baseColours, (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(targetColours, (std::array<int, 4>{0, 1, 2, 3}));

    // A wire dropped on another colour's target snaps back to where it was.
    match::WireTaskBase* base = wires->bases[0].Get();
    engine::GameObject* wire = base->wire.Get();
    // Position and scale are copied before the drag, because the same transform is changed by it
    // and must later match exactly.
    const engine::Vector3 wireAt = wire->transform()->localPosition();
    const engine::Vector3 wireScale = wire->transform()->localScale();
    match::WireTaskTarget* wrong = nullptr;
    for (const auto& target : wires->targets) {
        // Ends on the last target of another colour. With four different colours there are three
        // such targets, so one is found whatever the shuffle.
        if (target->colorIndex != base->colorIndex) {
            wrong = target.Get();
        }
    }
    engine::SyntheticPointer pointer = Pointer();
    // Press, move and release are separate steps here, since a single Drag would leave no moment
    // to see the wire stretched.
    pointer.Press(Screen(base->gameObject()));
    pointer.MoveTo(Screen(wrong->gameObject()));
    EXPECT_GT(wire->transform()->localScale().y, wireScale.y * 5.0f) << "stretched toward the pointer";
    pointer.Release();
    EXPECT_EQ(wire->transform()->localPosition(), wireAt);
    EXPECT_EQ(wire->transform()->localScale(), wireScale);
    EXPECT_FALSE(base->connected);

    ConnectAllWires(wires);
    ASSERT_TRUE(StepUntil([&] { return Interacts().size() == 1; }));
    // The points are waited for separately: the report has to reach the server and the new total
    // has to come back before the client shows it.
    ASSERT_TRUE(StepUntil([&] { return core::GameSessionState::buyPoints == pointsBefore + 2; }));
    // Comparing the whole list, not just its last entry, shows that the four wires led to a single
    // report.
    EXPECT_EQ(Interacts(), (std::vector<Bytes>{{kWires, kTaskKind, kNoSlot}}));
    auto* points = match::ActiveGameUIManager::Instance()->buyPointsUI->GetComponent<match::BuyPointsUI>();
    ASSERT_NE(points, nullptr);
    const engine::Text* gain = points->buyPointsDifference->text.Get();
    EXPECT_EQ(gain->text, "+2");
    EXPECT_EQ(gain->color, match::PointsDifferenceUI::kGain);
    EXPECT_EQ(panel->tasksUI[0].background->color, panel->completedColor);
    EXPECT_EQ(panel->tasksUI[1].background->color, panel->needToCompleteColor);
    // A finished object loses its role and its layer, so the guard cannot start the same task
    // again for more pay.
    EXPECT_EQ(Logic(kWires)->interactableRole, match::InteractableRole::None);
    EXPECT_EQ(TaskObject(kWires)->layer(), 0);
    EXPECT_EQ(PopupText(), T("Popup.Task.TaskCompleted"));
    EXPECT_EQ(PopupColor(), engine::Color::green());
    EXPECT_EQ(tasks->tasksLeft, 2);
    EXPECT_EQ(PinnedTasks(), (std::set<int>{kDeleteFiles, kPlants}));
    EXPECT_TRUE(PinsShown());
    ExpectNoGameView();
    Run(0.1);
    EXPECT_EQ(engine::GameObject::Find("WiresTask"), nullptr) << "the game is gone";
    // The server's own total must agree with the client's, which shows the points were really
    // granted and not just added on screen.
    EXPECT_EQ(server->matchScript()->shop().BuyPoints(), pointsBefore + 2);
}

TEST_F(TasksTest, FilesGoToTheTrashAndThePlantKeepsItsWaterUntilTheLastTaskEndsTheDay) {
    StartGuardMatch();
    // Walked to the computer from out of its reach.
    const engine::Vector3 computer = TaskObject(kDeleteFiles)->transform()->position();
    match::PlayerReferences::LocalPlayer()->ForcePosition({computer.x, 0.0f, computer.z - 3.5f},
                                                          core::HeightLevel::GroundLevel);
    Run(0.3);
    // Without this check the walk would prove nothing, as the computer might already be in reach
    // from the starting place.
    ASSERT_EQ(Target(), nullptr);
    world.devices().keyboard.QueueKey(engine::Key::W, true);
    ASSERT_TRUE(StepUntil([&] { return Target() == Logic(kDeleteFiles); }));
    world.devices().keyboard.QueueKey(engine::Key::W, false);
    // Gives the walk time to stop after the key is released. The target is then checked again, in
    // case the guard has moved on past the computer.
    Run(0.2);
    ASSERT_EQ(Target(), Logic(kDeleteFiles));
    PressInteraction(kDeleteFiles);

    auto* files = Running<match::DeleteFilesTaskLogic>();
    ASSERT_NE(files, nullptr);
    // The folders' places come from the canvas layout, so it is brought up to date before
    // positions are read.
    engine::Canvas::ForceUpdateCanvases();
    std::set<std::pair<int, int>> places;
    for (const auto& folder : files->folders) {
        const engine::Vector3 p = folder->transform()->position();
        // Positions are cut to whole pixels, so folders that differ by a fraction of a pixel count
        // as lying on top of each other.
        places.insert({static_cast<int>(p.x), static_cast<int>(p.y)});
    }
    EXPECT_EQ(places.size(), files->folders.size()) << "each folder has its own place";
    engine::GameObject* trash = files->canvas->FindChild("Desktop/TrashCan");
    auto* can = trash->GetComponent<match::DeleteFilesTaskTrashCanUI>();
    engine::SyntheticPointer pointer = Pointer();
    // A baseline for the rest of the test: one more report is expected after the files, and three
    // more once the wires and the plant are done.
    const int interacts = static_cast<int>(Interacts().size());
    while (!files->folders.empty()) {
        // The list shrinks with every drop, so the front folder is fetched anew on each pass.
        engine::GameObject* folder = files->folders.front().Get();
        auto* image = folder->GetComponent<engine::Image>();
        pointer.Press(engine::SyntheticPointer::CenterOf(folder));
        // Thirty pixels are enough to start the drag but not to reach the can, so the folder's
        // colour changes while the outline stays off.
        pointer.MoveTo(engine::SyntheticPointer::CenterOf(folder) + engine::Vector2{30.0f, 0.0f});
        EXPECT_EQ(image->color, folder->GetComponent<match::DeleteFilesTaskFolderUI>()->draggingColor);
        EXPECT_FALSE(can->outline->activeSelf());
        pointer.MoveTo(trash);
        EXPECT_TRUE(can->outline->activeSelf()) << "a drag over the can lights it";
        // Taken before the release, which removes the folder and, for the last one, ends the whole
        // game.
        const std::size_t left = files->folders.size();
        pointer.Release();
        if (left > 1) {
            EXPECT_EQ(files->folders.size(), left - 1);
            EXPECT_FALSE(can->outline->activeSelf());
            EXPECT_EQ(static_cast<int>(Interacts().size()), interacts) << "nothing sent before the last file";
        } else {
            // Leaves the loop directly, because the last drop closes the game and its folder list
            // must not be read again by the loop condition.
            break;
        }
    }
    ASSERT_TRUE(StepUntil([&] { return static_cast<int>(Interacts().size()) == interacts + 1; }));
    EXPECT_EQ(Interacts().back(), (Bytes{kDeleteFiles, kTaskKind, kNoSlot}));
    EXPECT_EQ(tasks->tasksLeft, 2);
    ExpectNoGameView();

    OpenTaskBeside(kWires);
    ConnectAllWires(Running<match::WiresTaskLogic>());
    ASSERT_TRUE(StepUntil([&] { return tasks->tasksLeft == 1; }));
    EXPECT_EQ(PopupText(), T("Popup.Task.TaskCompleted")) << "one task still to do";

    RecordingGuide guide;
    // The recorder is declared first so that it outlives its registration. It is registered just
    // before the last game, so the list holds that game's calls and none from the earlier two.
    core::ScopedGameService<core::IGuidePopupsService> guideRegistration(&guide);
    OpenTaskBeside(kPlants);
    auto* plants = Running<match::PlantsTaskLogic>();
    ASSERT_NE(plants, nullptr);
    const engine::Color dry = plants->plantsRenderer->materials()[1].color;
    EXPECT_EQ(dry, plants->dryColor);
    const engine::Vector2 middle = Screen(plants->gameObject());
    pointer.Press(middle);
    EXPECT_TRUE(plants->wateringPS->isPlaying());
    pointer.MoveTo(middle + engine::Vector2{200.0f, 0.0f});
    EXPECT_GT(plants->wateringPST->transform()->localPosition().x, 0.0f) << "the water follows the pointer";
    Run(1.0);
    pointer.Release();
    const float afterOneSecond = plants->fillAmount;
    // One second gives about a third, so a full plant takes about three. The tolerance of 0.05
    // equals 0.15 seconds, or nine frames, and covers the frames the pointer's own steps take.
    EXPECT_NEAR(afterOneSecond, 1.0f / 3.0f, 0.05f);
    EXPECT_FALSE(plants->wateringPS->isPlaying());
    Run(1.0);
    EXPECT_EQ(plants->fillAmount, afterOneSecond) << "the fill never drains";
    EXPECT_NE(plants->plantsRenderer->materials()[1].color, dry);
    pointer.Press(middle);
    Run(1.0);
    EXPECT_NEAR(plants->fillAmount, 2.0f / 3.0f, 0.05f) << "watering goes on from where it stopped";
    // The pointer is still held down here, so the remaining third fills while the test waits.
    ASSERT_TRUE(StepUntil([&] { return tasks->tasksLeft == 0; }));
    pointer.Release();

    EXPECT_FALSE(tasks->dailyTasksUI->gameObject()->activeSelf()) << "the last task hides the panel";
    EXPECT_EQ(PopupText(), T("Popup.Task.AllCompleted"));
    // The window's close takes the soccer hint with it, whichever game it held.
    EXPECT_EQ(guide.calls, (std::vector<std::string>{Show(core::GuidePopupType::GuardFinishedTasks),
                                                     Close(core::GuidePopupType::GuardSoccerTask)}));
    ExpectNoGameView();
    ASSERT_TRUE(StepUntil([&] { return static_cast<int>(Interacts().size()) == interacts + 3; }));
    EXPECT_EQ(Interacts().back(), (Bytes{kPlants, kTaskKind, kNoSlot}));
    // Half a second more gives a second report time to turn up; checking straight after the first
    // would miss it.
    Run(0.5);
    EXPECT_EQ(static_cast<int>(Interacts().size()), interacts + 3) << "a full plant reports once";
}

TEST_F(TasksTest, AtNightTheBallIntoTheGateFailsAndTheGoalkeeperInItsPathCompletes) {
    StartGuardMatch();
    NextPeriod();
    match::DailyTasksUI* panel = tasks->dailyTasksUI.Get();
    EXPECT_EQ(panel->titleText->text, T("Task.NightTasks"));
    EXPECT_EQ(panel->titleText->color, panel->titleColors[1]);
    EXPECT_EQ(panel->tasksUI[0].text->text, "- " + T("Task.Soccer.Title"));
    for (int id : {kWires, kDeleteFiles, kPlants}) {
        EXPECT_EQ(Logic(id)->interactableRole, match::InteractableRole::None) << "yesterday's " << id;
    }
    for (int id : {kSoccerNight, kPlantsNight, kWiresNight}) {
        EXPECT_EQ(Logic(id)->interactableRole, match::InteractableRole::Guard) << id;
    }
    EXPECT_EQ(PinnedTasks(), (std::set<int>{kSoccerNight, kPlantsNight, kWiresNight}));

    RecordingGuide guide;
    core::ScopedGameService<core::IGuidePopupsService> guideRegistration(&guide);
    // A fixed seed makes the random choices repeat from run to run. The test still reads the
    // ball's position instead of assuming a side.
    engine::Random::InitState(20240);
    OpenTaskBeside(kSoccerNight);
    EXPECT_EQ(guide.calls, std::vector<std::string>{Show(core::GuidePopupType::GuardSoccerTask)});
    auto* soccer = Running<match::SoccerTaskLogic>();
    ASSERT_NE(soccer, nullptr);
    EXPECT_FALSE(soccer->ballTrail->activeSelf());
    // The kick time is a point on the realtime clock, not a delay, so it is compared with the
    // current time: the ball must still be waiting when the game opens.
    EXPECT_GE(soccer->kickTime() - engine::Time::realtimeSinceStartupAsDouble(), 0.0);
    ASSERT_TRUE(StepUntil([&] { return soccer->kicked(); }));
    EXPECT_TRUE(soccer->ballTrail->activeSelf());
    // The goalkeeper dragged to the far side of the ball's line.
    auto* keeper = soccer->gameObject()->FindChild("Goalkeeper")->GetComponent<match::SoccerTaskPlayer>();
    const float ballX = soccer->ballT->transform()->localPosition().x;
    // With the ball at 0.4 the goalkeeper goes to the negative side, and with the ball at -0.4 to
    // the positive one. A ball in the exact middle also sends him to the positive side.
    const float away = ballX > 0.0f ? -1.0f : 1.0f;
    engine::SyntheticPointer pointer = Pointer();
    const engine::Vector2 keeperAt = Screen(keeper->gameObject()->FindChild("PlayerCollider"));
    // The drag is long enough to go beyond the limit, so the goalkeeper must end exactly at maxX
    // on the chosen side.
    pointer.Drag(keeperAt, keeperAt + engine::Vector2{away * 150.0f, 0.0f}, 6);
    EXPECT_NEAR(keeper->transform()->localPosition().x, away * keeper->maxX, 1e-4f);
    const std::size_t sent = Interacts().size();
    ASSERT_TRUE(StepUntil([&] { return !tasks->IsTaskRunning(); }));
    EXPECT_EQ(PopupText(), T("Popup.Task.TaskFailed"));
    EXPECT_EQ(PopupColor(), engine::Color::red());
    EXPECT_EQ(guide.calls, (std::vector<std::string>{Show(core::GuidePopupType::GuardSoccerTask),
                                                     Close(core::GuidePopupType::GuardSoccerTask)}))
        << "the soccer hint goes with its window";
    ExpectNoGameView();
    StepFor(200ms);
    EXPECT_EQ(Interacts().size(), sent) << "a failure sends nothing";
    EXPECT_EQ(Logic(kSoccerNight)->interactableRole, match::InteractableRole::Guard)
        << "it can be tried again";

    // No walk is needed, as the guard is still standing in front of the object. The game and the
    // goalkeeper are new objects, so both are fetched again below.
    PressInteraction(kSoccerNight);
    soccer = Running<match::SoccerTaskLogic>();
    ASSERT_NE(soccer, nullptr);
    ASSERT_TRUE(StepUntil([&] { return soccer->kicked(); }));
    keeper = soccer->gameObject()->FindChild("Goalkeeper")->GetComponent<match::SoccerTaskPlayer>();
    const float target = soccer->ballT->transform()->localPosition().x;
    // Each pixel of drag moves the goalkeeper by a physics step times its sensitivity.
    const float pixels = target / (engine::Time::fixedDeltaTime() * keeper->sensitivity);
    const engine::Vector2 from = Screen(keeper->gameObject()->FindChild("PlayerCollider"));
    const float sign = pixels >= 0.0f ? 1.0f : -1.0f;
    // Past the drag threshold first, and back, so the whole travel counts.
    pointer.Press(from);
    pointer.MoveTo(from + engine::Vector2{sign * 20.0f, 0.0f});
    pointer.MoveTo(from);
    pointer.MoveTo(from + engine::Vector2{pixels, 0.0f});
    world.Step(1.0 / 60.0);
    EXPECT_NEAR(keeper->transform()->localPosition().x, target, 0.02f);
    // The button stays down until the ball arrives, so the goalkeeper is still held in its path.
    ASSERT_TRUE(StepUntil([&] { return !tasks->IsTaskRunning(); }));
    pointer.Release();
    EXPECT_EQ(PopupText(), T("Popup.Task.TaskCompleted"));
    ASSERT_TRUE(StepUntil([&] { return Interacts().size() == sent + 1; }));
    EXPECT_EQ(Interacts().back(), (Bytes{kSoccerNight, kTaskKind, kNoSlot}));
    // Of three tasks one is done; the failed attempt before it took nothing off the count.
    EXPECT_EQ(tasks->tasksLeft, 2);
}

TEST_F(TasksTest, ClosingTheWindowGivesUpAndAGameOfTheOldSetReportsWithoutTouchingTheNewOne) {
    StartGuardMatch();
    OpenTaskBeside(kWires);
    engine::SyntheticPointer pointer = Pointer();
    pointer.Click(engine::GameObject::Find("TaskWindow")->FindChild("CloseButton"));
    EXPECT_FALSE(tasks->IsTaskRunning());
    ExpectNoGameView();
    StepFor(200ms);
    EXPECT_TRUE(Interacts().empty()) << "a closed window sends nothing";
    EXPECT_EQ(tasks->tasksLeft, 3);
    EXPECT_EQ(Logic(kWires)->interactableRole, match::InteractableRole::Guard) << "still to do";

    // A second start while one runs is refused; the night comes while the wires are half done.
    PressInteraction(kWires);
    {
        engine::LogCapture log;
        // Called directly, since the key is not the way to reach this refusal while a game covers
        // the view.
        tasks->StartTask(kPlants);
        EXPECT_TRUE(log.Contains("Trying to start a task while already in task!"));
        EXPECT_EQ(tasks->currentTaskInteractableId, kWires);
    }
    auto* wires = Running<match::WiresTaskLogic>();
    // The night's set straight from the server, with no nightfall to close the window.
    ByteBuilder night;
    // The layout is the day flag, the number of ids, the ids themselves and the reward. The number
    // must match the ids that follow, or the reward would be read from the wrong place.
    night.Bool(false).U8(3).Packed(kSoccerNight).Packed(kPlantsNight).Packed(kWiresNight).U8(2);
    ASSERT_TRUE(server->SendRaw(ByteBuilder().Message(kDailyTasks, night).Bytes()));
    ASSERT_TRUE(StepUntil([&] { return tasks->taskRowByInteractable.contains(kSoccerNight); }));
    EXPECT_EQ(Logic(kWires)->interactableRole, match::InteractableRole::None);
    EXPECT_EQ(PinnedTasks(), (std::set<int>{kSoccerNight, kPlantsNight, kWiresNight})) << "the old pins went";
    ASSERT_EQ(tasks->tasksLeft, 3);
    ASSERT_TRUE(tasks->IsTaskRunning()) << "the running game goes on";
    ConnectAllWires(wires);
    // One report in total, because the game closed at the start of this test sent none.
    ASSERT_TRUE(StepUntil([&] { return Interacts().size() == 1; }));
    EXPECT_EQ(Interacts().front(), (Bytes{kWires, kTaskKind, kNoSlot})) << "the old id is reported";
    ExpectNoGameView();
    // The finished wires are not in the night's set, so there is nothing to take off: the count,
    // the pins and the row colours all stay as the new set left them.
    EXPECT_EQ(tasks->tasksLeft, 3) << "the night's count stays";
    EXPECT_EQ(PinnedTasks(), (std::set<int>{kSoccerNight, kPlantsNight, kWiresNight}));
    EXPECT_TRUE(PinsShown());
    match::DailyTasksUI* panel = tasks->dailyTasksUI.Get();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(panel->tasksUI[static_cast<std::size_t>(row)].background->color,
                  panel->needToCompleteColor);
    }
    EXPECT_TRUE(panel->gameObject()->activeSelf());
}

TEST_F(TasksTest, BadTaskSetsSkipWhatIsNotATaskAndRowsEndAtTheSixth) {
    StartGuardMatch();
    struct Case {
        // A case holds the ids sent, the ones that should become tasks, the number of rows shown
        // and the log lines expected. Tasks and rows are separate because a task can count without
        // having a row.
        const char* what;
        std::vector<int> ids;
        std::vector<int> counted;
        int rows;
        std::vector<std::string> logs;
    };
    // In the first case 900 lies past the list and 0 is an object without a task, so two of four
    // ids remain. In the second all eight count, but 40 and 41 come seventh and eighth and get no
    // row.
    const std::vector<Case> cases{
        {"past the list and not tasks",
         {900, kWires, 0, kPlants},
         {kWires, kPlants},
         2,
         {"Skipping daily task 900: not a task object of the map",
          "Skipping daily task 0: not a task object of the map"}},
        {"more than the rows",
         {34, 35, 36, 37, 38, 39, 40, 41},
         {34, 35, 36, 37, 38, 39, 40, 41},
         6,
         {"No panel row for daily task 40", "No panel row for daily task 41"}},
        {"a repeat", {kWires, kWires}, {kWires}, 1, {"Skipping daily task 36: named twice"}},
        {"none", {}, {}, 0, {}},
    };
    match::DailyTasksUI* panel = tasks->dailyTasksUI.Get();
    int reward = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture log;
        ByteBuilder payload;
        payload.Bool(false).U8(static_cast<std::uint8_t>(c.ids.size()));
        for (int id : c.ids) {
            payload.Packed(id);
        }
        payload.U8(static_cast<std::uint8_t>(++reward));
        ASSERT_TRUE(server->SendRaw(ByteBuilder().Message(kDailyTasks, payload).Bytes()));
        // Every case has its own reward, 11 to 14, so this wait recognises its set by the number.
        // That works even for the empty set, which has no rows to look for.
        ASSERT_TRUE(StepUntil([&] { return tasks->buyPointsReward == reward; }));
        EXPECT_EQ(tasks->tasksLeft, static_cast<int>(c.counted.size()));
        int shown = 0;
        for (const auto& row : panel->tasksUI) {
            shown += row.row->activeSelf() ? 1 : 0;
        }
        EXPECT_EQ(shown, c.rows);
        EXPECT_EQ(panel->rewardText->text, std::to_string(reward));
        for (int id = kDeleteFiles; id <= kPlantsNight; ++id) {
            // Ids outside the counted list must have lost their role, so this also checks that the
            // previous case's objects were released.
            const bool counted = std::find(c.counted.begin(), c.counted.end(), id) != c.counted.end();
            EXPECT_EQ(Logic(id)->interactableRole,
                      counted ? match::InteractableRole::Guard : match::InteractableRole::None)
                << id;
        }
        for (const std::string& line : c.logs) {
            EXPECT_TRUE(log.Contains(line)) << line;
        }
    }
    // A task beyond the rows is still paid for and counted off.
    ASSERT_TRUE(server->SendRaw(ByteBuilder()
                                    .Message(kDailyTasks, ByteBuilder()
                                                              .Bool(true)
                                                              .U8(7)
                                                              .Packed(34)
                                                              .Packed(35)
                                                              .Packed(36)
                                                              .Packed(38)
                                                              .Packed(39)
                                                              .Packed(40)
                                                              .Packed(kWiresNight)
                                                              .U8(1))
                                    .Bytes()));
    // The reward of 1 differs from the last case's 14, so it marks the arrival of this set of
    // seven.
    ASSERT_TRUE(StepUntil([&] { return tasks->buyPointsReward == 1; }));
    // Confirms the setup: six ids come before it, so the night's wires are seventh and have no
    // row.
    EXPECT_FALSE(tasks->taskRowByInteractable.contains(kWiresNight));
    OpenTaskBeside(kWiresNight);
    ConnectAllWires(Running<match::WiresTaskLogic>());
    ASSERT_TRUE(StepUntil([&] { return Interacts().size() == 1; }));
    EXPECT_EQ(Interacts().front(), (Bytes{kWiresNight, kTaskKind, kNoSlot}));
    // Seven tasks less the one just finished; the missing row does not keep it from being counted.
    EXPECT_EQ(tasks->tasksLeft, 6);
    EXPECT_EQ(PopupText(), T("Popup.Task.TaskCompleted"));

    // An object that is no task, and a type without a template, open nothing.
    tasks->tasksTemplates.resize(2);
    for (int id : {0, kSoccerNight}) {
        // A new capture on each pass keeps the first id's message from satisfying the check for
        // the second.
        engine::LogCapture log;
        tasks->StartTask(id);
        EXPECT_TRUE(log.Contains("Missing task")) << id;
        EXPECT_FALSE(tasks->IsTaskRunning()) << id;
        EXPECT_FALSE(TaskWindowOpen()) << id;
    }
}

} // namespace
