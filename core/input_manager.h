#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/event.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/input/input.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"
#include "engine/world/singleton.h"

namespace engine {
class CallbackContext;
class InputAction;
class InputActionAsset;
} // namespace engine

namespace core {

// A component on the input manager's object that handles some of its actions: the one way an action
// named "X" reaches its "OnX" handler.
class IInputActionReceiver {
public:
    virtual ~IInputActionReceiver() = default;
    // False when this receiver has no handler for the action.
    virtual bool OnInputAction(std::string_view action, const engine::CallbackContext& context) = 0;
};

enum class UIInputButton : std::uint8_t {
    WantsToRun = 0,
    PushToTalk = 1,
};

// The pressed state of the on-screen hold buttons (run, push to talk) for phones.
class UIInputManager : public engine::Singleton<UIInputManager> {
public:
    void OnUIButtonDown(int button);
    void OnUIButtonUp(int button);
    bool GetUIButtonState(UIInputButton button) const;

private:
    std::map<UIInputButton, bool> pressed_{{UIInputButton::WantsToRun, false},
                                           {UIInputButton::PushToTalk, false}};
};

// The one door of keyboard, mouse and touch input into the game. Enables every action of the maps
// "Player" and "Touch", drops their callbacks while input is blocked (save for a list of actions that
// bypass the block) and otherwise hands each to the receivers on its own object. It keeps the
// movement direction, run flag and scroll value the match polls, and counts the input and movement
// blocks that windows, loads and transitions add; neither count goes below zero. Main thread only.
class InputManager : public engine::Component {
public:
    static InputManager* Instance() { return instance_.Get(); }

    // The action set; the runtime's "PlayerControls" when none was set before the object wakes.
    engine::InputActionAsset* inputControls = nullptr;
    std::vector<std::string> inputsThatBypassInputBlock;
    engine::Handle<UIInputManager> uiInputManager;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool hasFocus) override;

    void OnActionTriggered(const engine::CallbackContext& context);

    void AddAllowInputRegister(bool add);
    bool InputAllowed() const { return inputBlocks_ == 0; }
    void AddPreventMovement();
    void RemovePreventMovement();
    bool MovementInputAllowed() const { return movementBlocks_ == 0; }
    int InputBlockCount() const { return inputBlocks_; }
    int MovementBlockCount() const { return movementBlocks_; }

    engine::Vector2 GetMovementInput() const { return direction_; }
    engine::Vector3 GetMovementInputV3() const { return {direction_.x, 0.0f, direction_.y}; }
    void SetDirectionInput(engine::Vector2 direction) { direction_ = direction; }
    bool GetRunningInput() const;
    void SetRunningInput(bool running) { running_ = running; }
    void SetScrollInput(float value) { scroll_ = value; }
    float GetScrollInput() const { return scroll_; }
    void ResetInputs();
    void OnRotateXInput(float value);
    void OnRotateYInput(float value);

    // Any key held, or the pointer moved this frame.
    static bool AnyInput();
    static bool Key(engine::Key key);
    static bool KeyDown(engine::Key key);
    static engine::Vector3 GetMousePosition();

    const std::vector<engine::InputAction*>& Actions() const { return actions_; }

private:
    void Attach();
    void Detach();

    static inline engine::Handle<InputManager> instance_;
    bool isInstance_ = false;
    std::vector<engine::InputAction*> actions_;
    std::vector<std::pair<engine::InputAction*, std::vector<engine::ListenerId>>> listeners_;
    engine::Vector2 direction_{};
    bool running_ = false;
    float scroll_ = 0.0f;
    int inputBlocks_ = 0;
    int movementBlocks_ = 0;
};

// The keyboard and mouse actions of a match: movement, running, scrolling and looking are kept by the
// input manager; the rest go to the match's managers and the windows.
class KeyEventsHandler : public engine::Component, public IInputActionReceiver {
public:
    static constexpr float SmallMovement = 0.1f;
    bool OnInputAction(std::string_view action, const engine::CallbackContext& context) override;

    void OnMove(const engine::CallbackContext& context);
};

// Finger positions, the main finger's movement and the two-finger pinch, read by the camera code.
class TouchManager : public engine::Singleton<TouchManager>, public IInputActionReceiver {
public:
    bool OnInputAction(std::string_view action, const engine::CallbackContext& context) override;
    float GetPinch() const { return pinch_; }
    bool IsPinching() const { return pinchRunning_; }
    engine::Vector2 GetDeltaPosition() const { return delta_; }

private:
    engine::Routine PinchZoomRoutine();

    engine::Vector2 finger1_{};
    engine::Vector2 finger2_{};
    engine::Vector2 delta_{};
    float pinch_ = 0.0f;
    engine::RoutineHandle pinchRoutine_;
    bool pinchRunning_ = false;
};

} // namespace core
