#pragma once

#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

namespace ui {

class PauseMenu;

// Asks the player to confirm a leave that would cost a leave penalty, naming its length.
class LeavePenaltyWarningUI : public engine::Component {
public:
    engine::Handle<engine::Text> messageText;
    engine::Handle<engine::Button> confirmButton;
    engine::Handle<PauseMenu> pauseMenu;

    void Show(int seconds);
    void Hide();
    // The confirm button: one leave only, so the button stops taking presses at once.
    void LeaveGame();
    void Back();
};

// The in-match pause window: continue, settings, feedback, leave (with the penalty warning) and quit.
// While open it holds one input block of the input manager besides the window's movement block.
class PauseMenu : public core::UIWindow {
public:
    engine::Handle<engine::Button> leaveGameButton;
    engine::Handle<engine::GameObject> buttons;
    engine::Handle<engine::GameObject> settingsWindow;
    engine::Handle<engine::GameObject> feedbackWindow;
    engine::Handle<LeavePenaltyWarningUI> leavePenaltyWarningUI;

    void OpenWindow() override;
    void CloseWindow() override;
    void OnDestroy() override;

    void Continue();
    void OpenSettings();
    void CloseSettings();
    void OpenFeedbackWindow();
    void CloseFeedbackWindow();
    void LeaveGame();
    void HidePenaltyWindow();
    void PenaltyWindowSetActive(bool visible, int seconds);
    void Quit();

    // Leaves the match now: the leave button goes non-interactive first.
    void LeaveNow();

private:
    void ShowOnly(const engine::Handle<engine::GameObject>& panel);

    bool holdsInputRegister_ = false;
};

// The pause window with its panels (the menus' settings and feedback windows among them), put in
// the scene's pause window slot under `windowsRoot`.
PauseMenu* BuildPauseMenu(engine::GameObject* windowsRoot);

} // namespace ui
