#pragma once

#include <string>
#include <vector>

#include "core/ui_window.h"
#include "engine/base/handle.h"

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

namespace core {

// The keypad of the keypad door: up to four digits, checked against the entrance code on enter. A
// wrong code locks the enter button for 1 s; reopening the window inside that second keeps the lock
// for the time left instead of losing the only call that would lift it.
class KeypadDoorWindowUI : public UIWindow {
public:
    static constexpr std::size_t MaxDigits = 4;
    static constexpr float WrongCodeLock = 1.0f;
    static constexpr std::uint8_t KeypadDoorKind = 5;
    static constexpr std::uint8_t NoSlot = 255;

    engine::Handle<engine::Text> numbersText;
    engine::Handle<engine::Button> enterCodeButton;

    void OnEnable() override;
    using UIWindow::OpenWindow;
    void OpenWindow(int doorInteractableId);
    void OnNumberEntered(int digit);
    void OnPressClear();
    void OnPressEnter();
    void EnableEnterCodeButton();

    const std::string& digits() const { return digits_; }
    int doorId() const { return doorId_; }

private:
    void ShowDigits();

    int doorId_ = 0;
    std::string digits_;
    double lockedUntil_ = 0.0;
};

// A window with tabs: one panel and one tab button per category; the chosen tab's button is not
// usable (it marks the current tab) and only its panel shows. Tab 0 is chosen whenever it is enabled.
class WindowWithCategories : public engine::Component {
public:
    std::vector<engine::Handle<engine::GameObject>> categoriesPanels;
    std::vector<engine::Handle<engine::Button>> categoriesButtonsBackgrounds;

    void OnEnable() override;
    // An index without a panel is logged and changes nothing.
    void SelectCategory(std::size_t index);
};

} // namespace core
