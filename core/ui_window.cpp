/*
 * Opens, closes and queries the in-match windows and keeps the input manager's movement blocks in
 * step with them. A window's own active flag is its whole open state: UIWindow compares it before
 * each change and adds or removes a block just when it really flips. UIWindowsManager holds the
 * windows in an array indexed by WindowType and forwards calls to them, so the enum's numbers and
 * the slots must stay aligned. An override of OpenWindow or CloseWindow has to call the base
 * version, or the flag and the block are left unchanged.
 */
#include "core/ui_window.h"

#include <fmt/format.h>

#include "core/input_manager.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "engine/world/game_object.h"

namespace core {

namespace {

void AddBlock() {
    // Without an input manager there is nothing to block, and the window still opens.
    if (auto* input = InputManager::Instance()) {
        input->AddPreventMovement();
    }
}

void RemoveBlock() {
    if (auto* input = InputManager::Instance()) {
        input->RemovePreventMovement();
    }
}

} // namespace

bool ClosedByMovement(WindowType type) {
    switch (type) {
    case WindowType::PauseMenu:
    case WindowType::Chat:
    case WindowType::InsideEnterableObject:
    case WindowType::Report:
        return false;
    default:
        // An enum value cast from a number beyond the table, such as 16, falls in here and gives
        // false. A newly added type is closed by movement unless it is listed above.
        return static_cast<int>(type) < WindowTypeCount;
    }
}

void UIWindow::OpenWindow() {
    // The flag must be read before SetActive, which would make it true and hide whether the window
    // was closed.
    if (!gameObject()->activeSelf()) {
        AddBlock();
    }
    gameObject()->SetActive(true);
}

void UIWindow::CloseWindow() {
    if (gameObject()->activeSelf()) {
        RemoveBlock();
    }
    gameObject()->SetActive(false);
}

void UIWindow::OnDestroy() {
    // A window already closed gave its block back in CloseWindow, so nothing is removed for it
    // here.
    if (gameObject()->activeSelf()) {
        RemoveBlock();
    }
}

bool UIWindow::IsWindowOpen() const {
    return gameObject()->activeSelf();
}

void UIWindow::ToggleWindow() {
    if (IsWindowOpen()) {
        CloseWindow();
    } else {
        OpenWindow();
    }
}

void UIWindow::UpdateWindowIfNeeded() {
    if (IsWindowOpen()) {
        OpenWindow();
    }
}

// ---------------------------------------------------------------------------------------------------

void UIWindowsManager::Start() {
    for (auto& window : windows) {
        // The active flag is not asked, so closed windows get their OnStart too; empty slots are
        // skipped.
        if (window) {
            window->OnStart();
        }
    }
}

void UIWindowsManager::OnGameStart() {
    for (auto& window : windows) {
        if (window) {
            window->OnGameStart();
        }
    }
}

UIWindow* UIWindowsManager::GetWindow(WindowType type) const {
    const auto index = static_cast<std::size_t>(type);
    // Types are unsigned, so one comparison covers the range. Queries such as IsWindowOpen come
    // through here as well and log an error for an empty slot.
    if (index >= windows.size() || !windows[index]) {
        engine::Log::Error(fmt::format("Missing window {0}", index));
        return nullptr;
    }
    return windows[index].Get();
}

void UIWindowsManager::SetWindow(WindowType type, UIWindow* window) {
    const auto index = static_cast<std::size_t>(type);
    if (index >= windows.size()) {
        engine::Log::Error(fmt::format("Missing window {0}", index));
        return;
    }
    windows[index] = engine::Handle<UIWindow>(window);
}

void UIWindowsManager::OpenWindow(WindowType type) {
    if (auto* window = GetWindow(type)) {
        window->OpenWindow();
    }
}

void UIWindowsManager::CloseWindowIfOpen(WindowType type) {
    // A closed window is left alone, so an overridden CloseWindow does not run its work for
    // nothing.
    if (auto* window = GetWindow(type); window != nullptr && window->IsWindowOpen()) {
        window->CloseWindow();
    }
}

void UIWindowsManager::CloseAllWindows() {
    for (auto& window : windows) {
        // Walks the slots directly instead of through GetWindow, so that empty ones are passed
        // over without a log entry.
        if (window && window->IsWindowOpen()) {
            window->CloseWindow();
        }
    }
}

bool UIWindowsManager::IsWindowOpen(WindowType type) const {
    const auto* window = GetWindow(type);
    return window != nullptr && window->IsWindowOpen();
}

bool UIWindowsManager::AnyWindowOpen() const {
    for (const auto& window : windows) {
        if (window && window->IsWindowOpen()) {
            return true;
        }
    }
    return false;
}

bool UIWindowsManager::AnyWindowOpen(WindowType ignored) const {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (static_cast<WindowType>(i) != ignored && windows[i] && windows[i]->IsWindowOpen()) {
            return true;
        }
    }
    return false;
}

bool UIWindowsManager::NeedToCloseWindowsOnMovement() const {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Answers without closing anything. With Chat alone open the result is false; with Chat
        // and Loot open it is true because of Loot.
        if (windows[i] && windows[i]->IsWindowOpen() && ClosedByMovement(static_cast<WindowType>(i))) {
            return true;
        }
    }
    return false;
}

void TransitionUI::Fade(bool in) {
    if (auto* tweens = engine::TweenSystem::Current()) {
        tweens->Restart(in ? "in" : "out");
    }
}

} // namespace core
