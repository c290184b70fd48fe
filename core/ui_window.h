#pragma once

#include <array>
#include <cstdint>

#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

namespace core {

enum class WindowType : std::uint8_t {
    PauseMenu = 0,
    Loot = 1,
    Crafting = 2,
    Chat = 3,
    Trade = 4,
    Storage = 5,
    Task = 6,
    FullMap = 7,
    KeypadDoor = 8,
    Shop = 9,
    RemoteCamera = 10,
    Phone = 11,
    InsideEnterableObject = 12,
    GameSettings = 13,
    ActiveGamePlayersTable = 14,
    Report = 15,
};

inline constexpr int WindowTypeCount = 16;
// True for the windows a movement input closes.
bool ClosedByMovement(WindowType type);

// Base of every in-match window: open exactly while its object's own active flag is set, and holding
// one movement block of the input manager while open. Opening and closing are keyed on that own flag
// (not on being active in the hierarchy), so opening twice adds one block, closing a closed window
// removes none, and a window under a hidden parent still gives back the block it holds.
class UIWindow : public engine::Component {
public:
    virtual void OnStart() {}
    virtual void OnGameStart() {}
    // A window destroyed while open gives its block back.
    void OnDestroy() override;
    virtual void OpenWindow();
    virtual void CloseWindow();

    bool IsWindowOpen() const;
    void ToggleWindow();
    // When open, OpenWindow again: an override refreshes its content; no second block is added.
    void UpdateWindowIfNeeded();
};

// Knows the sixteen in-match windows by type; opens, closes and queries them, tells them when the
// scene and the match start, and decides which open windows a movement closes. Main thread only.
class UIWindowsManager : public engine::Singleton<UIWindowsManager> {
public:
    std::array<engine::Handle<UIWindow>, WindowTypeCount> windows;

    void Start() override;
    void OnGameStart();
    // Null (logged) for a type outside the table or a slot left empty.
    UIWindow* GetWindow(WindowType type) const;
    void SetWindow(WindowType type, UIWindow* window);
    void OpenWindow(WindowType type);
    void CloseWindowIfOpen(WindowType type);
    void CloseAllWindows();
    bool IsWindowOpen(WindowType type) const;
    bool AnyWindowOpen() const;
    // Whether any window other than `ignored` is open.
    bool AnyWindowOpen(WindowType ignored) const;
    bool NeedToCloseWindowsOnMovement() const;
};

// The screen fade between scenes: restarts the tweens with the id "in" or "out".
class TransitionUI : public engine::Component {
public:
    void Fade(bool in);
};

} // namespace core
