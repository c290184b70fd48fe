/*
 * Runs the in-match pause window and the confirmation shown before a leave that costs a penalty.
 * PauseMenu::LeaveGame asks for the penalty due: above zero it swaps the buttons for the warning,
 * whose confirm button comes back to LeaveNow, and otherwise it calls LeaveNow directly. LeaveNow
 * hands the leave to the game manager. Opening and closing keep one input block in the input
 * manager paired through holdsInputRegister_. BuildPauseMenu creates the window with its panels,
 * wires them through handles and returns it inactive.
 */
#include "ui/pause_menu.h"

#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/kick_reason.h"
#include "core/leave_penalty.h"
#include "core/safe_string_format.h"
#include "core/settings_manager.h"
#include "core/text_localizer.h"
#include "core/time_text_formatter.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "ui/feedback_window.h"
#include "ui/main_menu_scene.h"
#include "ui/menu_widgets.h"
#include "ui/settings_windows.h"

namespace ui {
namespace {

namespace w = widgets;

void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object) {
        object->SetActive(shown);
    }
}

void SetMouse() {
    if (auto* settings = core::SettingsManager::Instance()) {
        settings->SetMouseVisibility();
    }
}

// Without a game manager there is no match to leave, so the press is only logged.
void Leave() {
    if (auto* game = match::GameManager::Instance()) {
        game->LeaveGame(core::KickReason::Requested, false);
    } else {
        engine::Log::Warning("Leave pressed without a game manager");
    }
}

// Seconds of the penalty that leaving now would apply; 0 when leaving now costs none.
int PenaltyDueNow() {
    // Whether a leave is penalised and how long the penalty lasts are separate questions, asked in
    // this order. A missing penalty manager counts as no penalty, so the player then leaves
    // without a warning.
    if (!core::LeavePenaltyManager::ShouldPenalizeLeave()) {
        return 0;
    }
    core::GlobalManager* global = core::GlobalManager::Instance();
    if (global == nullptr || !global->leavePenaltyManager) {
        return 0;
    }
    return global->leavePenaltyManager->GetNextPenaltyDuration();
}

// Binds a button to a member function through a handle, so a press after the target is gone does
// nothing. T is deduced from both the handle and the method, so the method has to be declared in
// the handle's own class; one merely inherited from a base would not compile.
template <class T> void OnClick(engine::Button* button, engine::Handle<T> target, void (T::*method)()) {
    button->onClick.AddListener([target, method] {
        if (target) {
            (target.Get()->*method)();
        }
    });
}

} // namespace

void LeavePenaltyWarningUI::Show(int seconds) {
    gameObject()->SetActive(true);
    if (confirmButton) {
        // LeaveGame switches this button off, so it must be switched on again for each showing or
        // the warning could not be confirmed.
        confirmButton->interactable = true;
    }
    if (messageText) {
        core::TextLocalizer::SetText(messageText.Get(), core::SafeStringFormat::Format(
                                                            core::TranslationManager::GetTranslation(
                                                                "LeavePenaltyWarningUI.Description"),
                                                            core::TimeTextFormatter::Format(seconds, true)));
    }
}

void LeavePenaltyWarningUI::Hide() {
    gameObject()->SetActive(false);
}

// The button's interactable flag doubles as the mark for "already confirmed": a second press in
// the same showing returns before anything is sent.
void LeavePenaltyWarningUI::LeaveGame() {
    if (confirmButton) {
        if (!confirmButton->interactable) {
            return;
        }
        confirmButton->interactable = false;
    }
    if (pauseMenu) {
        pauseMenu->LeaveNow();
    } else {
        Leave();
    }
}

// Goes through the pause menu when there is one, because the main buttons were hidden for the
// warning and have to come back. Hiding the warning alone would leave the pause window empty.
void LeavePenaltyWarningUI::Back() {
    if (pauseMenu) {
        pauseMenu->HidePenaltyWindow();
    } else {
        Hide();
    }
}

void PauseMenu::OpenWindow() {
    // Read before the base class opens the window, since afterwards the answer would no longer
    // tell a first opening from a repeated one.
    const bool wasOpen = IsWindowOpen();
    // Windows open behind the pause stay open (a running trade goes on), so the pause has to be the
    // one drawn in front and taking the pointer, whichever window was made after it.
    gameObject()->SetAsLastSibling();
    UIWindow::OpenWindow();
    // Adds the block once, however often the window is opened: open, open, close makes one add and
    // one release.
    if (!wasOpen && !holdsInputRegister_) {
        holdsInputRegister_ = true;
        if (auto* input = core::InputManager::Instance()) {
            input->AddAllowInputRegister(true);
        }
    }
    SetMouse();
}

void PauseMenu::CloseWindow() {
    UIWindow::CloseWindow();
    // Closing a pause that holds no block releases none, so the blocks that others hold in the
    // input manager stay untouched.
    if (holdsInputRegister_) {
        holdsInputRegister_ = false;
        if (auto* input = core::InputManager::Instance()) {
            input->AddAllowInputRegister(false);
        }
    }
    // Goes back to the main buttons, so the next opening does not start in settings, feedback or
    // the penalty warning.
    ShowOnly(buttons);
    SetMouse();
}

void PauseMenu::OnDestroy() {
    // The window may be destroyed while open. Its block is given back here, or it would stay in
    // the input manager with nobody left to release it.
    if (holdsInputRegister_) {
        holdsInputRegister_ = false;
        if (auto* input = core::InputManager::Instance()) {
            input->AddAllowInputRegister(false);
        }
    }
    UIWindow::OnDestroy();
}

// Shows the panel whose handle equals the argument and hides the others. The penalty warning
// cannot be chosen here and is always hidden; PenaltyWindowSetActive is the way to show it.
void PauseMenu::ShowOnly(const engine::Handle<engine::GameObject>& panel) {
    SetShown(buttons, panel == buttons);
    SetShown(settingsWindow, panel == settingsWindow);
    SetShown(feedbackWindow, panel == feedbackWindow);
    if (leavePenaltyWarningUI) {
        leavePenaltyWarningUI->Hide();
    }
}

// Takes the same path as the pause key when a game manager exists. The window closes itself only
// when there is none.
void PauseMenu::Continue() {
    if (auto* game = match::GameManager::Instance()) {
        game->OnPauseGameKey();
    } else {
        CloseWindow();
    }
}

void PauseMenu::OpenSettings() {
    ShowOnly(settingsWindow);
}

void PauseMenu::CloseSettings() {
    ShowOnly(buttons);
}

void PauseMenu::OpenFeedbackWindow() {
    ShowOnly(feedbackWindow);
}

void PauseMenu::CloseFeedbackWindow() {
    ShowOnly(buttons);
}

// With 120 seconds due the warning opens and nothing is left yet; with 0 the match is left at
// once.
void PauseMenu::LeaveGame() {
    if (const int seconds = PenaltyDueNow(); seconds > 0) {
        PenaltyWindowSetActive(true, seconds);
        return;
    }
    LeaveNow();
}

// Reached from the leave button and from the warning's confirm button. The leave button's flag
// guards both paths, and nothing in this class switches it on again, so one pause window asks to
// leave only once even if the warning is shown anew.
void PauseMenu::LeaveNow() {
    if (leaveGameButton) {
        if (!leaveGameButton->interactable) {
            return;
        }
        leaveGameButton->interactable = false;
    }
    Leave();
}

void PauseMenu::HidePenaltyWindow() {
    PenaltyWindowSetActive(false, 0);
}

// `seconds` is read only when showing. The buttons and the warning take turns in the same place,
// so one is hidden as the other appears.
void PauseMenu::PenaltyWindowSetActive(bool visible, int seconds) {
    SetShown(buttons, !visible);
    if (!leavePenaltyWarningUI) {
        return;
    }
    if (visible) {
        leavePenaltyWarningUI->Show(seconds);
    } else {
        leavePenaltyWarningUI->Hide();
    }
}

void PauseMenu::Quit() {
    engine::Application::Quit();
}

PauseMenu* BuildPauseMenu(engine::GameObject* windowsRoot) {
    engine::GameObject* window = w::Fill("PauseMenu", windowsRoot);
    w::Background(window, {0.0f, 0.0f, 0.0f, 0.6f}, "UI/WhitePixel");
    auto* pause = window->AddComponent<PauseMenu>();
    // Made before the panels because their close callbacks and the buttons all capture it.
    const engine::Handle<PauseMenu> target(pause);

    engine::GameObject* box = w::Place("Buttons", window, {0.5f, 0.5f}, {0.5f, 0.5f}, {360, 380});
    w::Background(box, MenuStyle::Panel);
    engine::GameObject* column = w::Fill("Column", box, 20, 20, 16, 16);
    w::Column(column, 10);
    w::Label(w::Row("Title", column, 40), "PauseMenu.Title", true, MenuStyle::TitleSize);
    const auto button = [column](const std::string& name, const std::string& term) {
        return w::MakeButton(w::Row(name, column, MenuStyle::RowHeight), term);
    };
    OnClick(button("Continue", "Menu.Continue"), target, &PauseMenu::Continue);
    OnClick(button("Settings", "Menu.Settings"), target, &PauseMenu::OpenSettings);
    OnClick(button("Feedback", "Menu.Feedback"), target, &PauseMenu::OpenFeedbackWindow);
    engine::Button* leave = button("LeaveGame", "PauseMenu.LeaveGame");
    OnClick(leave, target, &PauseMenu::LeaveGame);
    OnClick(button("Quit", "Menu.Quit"), target, &PauseMenu::Quit);
    pause->buttons = engine::Handle<engine::GameObject>(box);
    pause->leaveGameButton = engine::Handle<engine::Button>(leave);

    // The settings panel knows nothing of the pause menu; it gets this callback to return to the
    // buttons.
    engine::GameObject* settings = BuildSettingsPanel(window, [target] {
        if (target) {
            target->CloseSettings();
        }
    });
    settings->SetActive(false);
    pause->settingsWindow = engine::Handle<engine::GameObject>(settings);

    engine::GameObject* feedback = BuildFeedbackWindow(window);
    // The component is used without a check, so BuildFeedbackWindow has to put FeedbackWindowUI on
    // the very object it returns.
    feedback->GetComponent<FeedbackWindowUI>()->closed = [target] {
        if (target) {
            target->CloseFeedbackWindow();
        }
    };
    feedback->SetActive(false);
    pause->feedbackWindow = engine::Handle<engine::GameObject>(feedback);

    // A sibling of the button box and not its child, so hiding the buttons leaves the warning
    // visible.
    engine::GameObject* warningBox =
        w::Place("LeavePenaltyWarning", window, {0.5f, 0.5f}, {0.5f, 0.5f}, {520, 260});
    w::Background(warningBox, MenuStyle::Panel);
    auto* warning = warningBox->AddComponent<LeavePenaltyWarningUI>();
    engine::GameObject* warningColumn = w::Fill("Column", warningBox, 20, 20, 16, 16);
    w::Column(warningColumn, 10);
    engine::Text* message = w::Label(w::Row("Message", warningColumn, 120), "", false, MenuStyle::FontSize);
    message->wrap = true;
    warning->messageText = engine::Handle<engine::Text>(message);
    engine::GameObject* warningButtons = w::Row("Buttons", warningColumn, MenuStyle::RowHeight);
    w::Line(warningButtons, 12);
    const engine::Handle<LeavePenaltyWarningUI> warningTarget(warning);
    engine::Button* confirm = w::MakeButton(w::Row("Leave", warningButtons, MenuStyle::RowHeight, 200),
                                            "LeavePenaltyWarningUI.Leave", {0.7f, 0.2f, 0.2f, 1.0f});
    OnClick(confirm, warningTarget, &LeavePenaltyWarningUI::LeaveGame);
    OnClick(w::MakeButton(w::Row("Back", warningButtons, MenuStyle::RowHeight, 200), "Menu.Back"),
            warningTarget, &LeavePenaltyWarningUI::Back);
    warning->confirmButton = engine::Handle<engine::Button>(confirm);
    warning->pauseMenu = target;
    pause->leavePenaltyWarningUI = warningTarget;
    warningBox->SetActive(false);

    // Switched off last, after the wiring is complete; OpenWindow is what brings it up.
    window->SetActive(false);
    return pause;
}

} // namespace ui
