#include "core/input_manager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/input/input_actions.h"
#include "engine/platform/input_devices.h"
#include "engine/platform/screen.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

namespace core {

namespace {

IMatchInputService* Match() {
    return GameServices<IMatchInputService>::Get();
}

float Length(engine::Vector2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Keys that put a character into a text field.
bool TypesText(engine::Key key) {
    using engine::Key;
    const auto in = [key](Key first, Key last) { return key >= first && key <= last; };
    return in(Key::A, Key::Space) || in(Key::Minus, Key::BackQuote) || in(Key::Keypad0, Key::Keypad9) ||
           in(Key::KeypadPlus, Key::KeypadPeriod);
}

// Whether one of the action's keys would also be typed into a focused text field.
bool BoundToTextKey(const engine::InputAction& action) {
    constexpr std::string_view keyboard = "<Keyboard>/";
    return std::any_of(
        action.bindings().begin(), action.bindings().end(), [&](const engine::InputBinding& b) {
            const std::string& path = b.effectivePath();
            return path.starts_with(keyboard) && TypesText(engine::Keyboard::KeyFromControlName(
                                                     std::string_view(path).substr(keyboard.size())));
        });
}

bool TextFieldHasFocus() {
    auto* events = engine::EventSystem::Current();
    engine::GameObject* selected = events != nullptr ? events->currentSelectedGameObject() : nullptr;
    auto* field = selected != nullptr ? selected->GetComponent<engine::InputField>() : nullptr;
    return field != nullptr && field->isFocused();
}

} // namespace

void UIInputManager::OnUIButtonDown(int button) {
    if (auto it = pressed_.find(static_cast<UIInputButton>(button)); it != pressed_.end()) {
        it->second = true;
    }
}

void UIInputManager::OnUIButtonUp(int button) {
    if (auto it = pressed_.find(static_cast<UIInputButton>(button)); it != pressed_.end()) {
        it->second = false;
    }
}

bool UIInputManager::GetUIButtonState(UIInputButton button) const {
    auto it = pressed_.find(button);
    return it != pressed_.end() && it->second;
}

// ---------------------------------------------------------------------------------------------------

void InputManager::Awake() {
    if (Instance() != nullptr && Instance() != this) {
        engine::Log::Error("2 instances of this");
        SetEnabled(false);
        return;
    }
    instance_ = engine::Handle<InputManager>(this);
    isInstance_ = true;
    if (inputControls == nullptr) {
        if (auto* system = engine::InputActionSystem::Current()) {
            inputControls = system->LoadAsset("PlayerControls");
        }
    }
    for (const char* mapName : {"Player", "Touch"}) {
        auto* map = inputControls != nullptr ? inputControls->FindActionMap(mapName) : nullptr;
        if (map == nullptr) {
            engine::Log::Warning(fmt::format("No input map {0}", mapName));
            continue;
        }
        for (auto* action : map->actions()) {
            actions_.push_back(action);
        }
    }
    ResetInputs();
}

void InputManager::OnEnable() {
    if (isInstance_) {
        Attach();
    }
}

void InputManager::OnDisable() {
    Detach();
}

void InputManager::OnDestroy() {
    Detach();
    if (isInstance_) {
        instance_.Reset();
        isInstance_ = false;
    }
}

void InputManager::Attach() {
    for (auto* action : actions_) {
        if (!action->enabled()) {
            action->Enable();
        }
        auto forward = [this](const engine::CallbackContext& context) { OnActionTriggered(context); };
        listeners_.push_back(
            {action,
             {action->started.AddListener(this, forward), action->performed.AddListener(this, forward),
              action->cancelled.AddListener(this, forward)}});
    }
}

void InputManager::Detach() {
    for (auto& [action, ids] : listeners_) {
        action->Disable();
        action->started.RemoveListener(ids[0]);
        action->performed.RemoveListener(ids[1]);
        action->cancelled.RemoveListener(ids[2]);
    }
    listeners_.clear();
}

void InputManager::OnApplicationFocus(bool hasFocus) {
    // Keys held across a focus change would otherwise stay down.
    if (auto* world = engine::World::Current()) {
        world->state().devices.keyboard.Reset();
    }
    // Their releases will never come either.
    if (auto* match = Match(); match != nullptr && !hasFocus) {
        match->SetTalking(true, false);
        match->SetTalking(false, false);
    }
}

void InputManager::OnActionTriggered(const engine::CallbackContext& context) {
    const std::string& name = context.action()->name();
    const bool blocked =
        inputBlocks_ != 0 && std::find(inputsThatBypassInputBlock.begin(), inputsThatBypassInputBlock.end(),
                                       name) == inputsThatBypassInputBlock.end();
    // Letters typed into the chat (or any field) are text, not the game's keys: "w" must not walk,
    // "e" must not interact. Keys that type nothing (Enter, Escape, Tab) still reach the game.
    if (blocked || (BoundToTextKey(*context.action()) && TextFieldHasFocus())) {
        ResetInputs();
        // A talk key dropped here, its release included, would leave the microphone sending after
        // the block ends: a dropped talk callback always counts as the key let go.
        if (name == "PushToTalkAll" || name == "PushToTalkTeam") {
            if (auto* match = Match()) {
                match->SetTalking(name == "PushToTalkAll", false);
            }
        }
        return;
    }
    bool delivered = false;
    for (auto* component : gameObject()->GetComponents<engine::Component>()) {
        if (auto* receiver = dynamic_cast<IInputActionReceiver*>(component)) {
            delivered = receiver->OnInputAction(name, context) || delivered;
        }
    }
    if (!delivered) {
        engine::Log::Error("No receiver for On" + name);
    }
}

void InputManager::AddAllowInputRegister(bool add) {
    if (add) {
        ++inputBlocks_;
    } else if (inputBlocks_ > 0) {
        --inputBlocks_;
    } else {
        engine::Log::Error("Something went really wrong with poping allow input");
    }
    if (inputBlocks_ > 0) {
        if (auto* windows = UIWindowsManager::Instance()) {
            windows->CloseWindowIfOpen(WindowType::ActiveGamePlayersTable);
        }
    }
}

void InputManager::AddPreventMovement() {
    if (movementBlocks_++ == 0) {
        if (auto* match = Match()) {
            match->SetActiveGeneralActionButtons(false);
        }
    }
    direction_ = {};
}

void InputManager::RemovePreventMovement() {
    direction_ = {};
    if (movementBlocks_ == 0) {
        // A stray remove would let the next block leave movement allowed.
        engine::Log::Error("Something went really wrong with poping allow movement");
        return;
    }
    if (--movementBlocks_ == 0) {
        if (auto* match = Match()) {
            match->SetActiveGeneralActionButtons(true);
        }
    }
}

bool InputManager::GetRunningInput() const {
    if (running_) {
        return true;
    }
    const UIInputManager* ui = uiInputManager ? uiInputManager.Get() : UIInputManager::Instance();
    return ui != nullptr && ui->GetUIButtonState(UIInputButton::WantsToRun);
}

void InputManager::ResetInputs() {
    direction_ = {};
    running_ = false;
}

void InputManager::OnRotateXInput(float value) {
    if (auto* match = Match()) {
        match->RotateCamera(0.0f, value);
    }
}

void InputManager::OnRotateYInput(float value) {
    if (auto* match = Match()) {
        match->RotateCamera(-value, 0.0f);
    }
}

bool InputManager::AnyInput() {
    const auto delta = engine::Input::pointerDelta();
    return engine::Input::AnyKey() || delta.x != 0.0f || delta.y != 0.0f;
}

bool InputManager::Key(engine::Key key) {
    return key != engine::Key::None && engine::Input::GetKey(key);
}

bool InputManager::KeyDown(engine::Key key) {
    return key != engine::Key::None && engine::Input::GetKeyDown(key);
}

engine::Vector3 InputManager::GetMousePosition() {
    const auto position = engine::Input::pointerPosition();
    return {position.x, position.y, 0.0f};
}

// ---------------------------------------------------------------------------------------------------

bool KeyEventsHandler::OnInputAction(std::string_view action, const engine::CallbackContext& context) {
    InputManager* input = InputManager::Instance();
    auto* windows = UIWindowsManager::Instance();
    const bool inMatch = GameSessionState::IsInGame() && GameSessionState::matchStarted;
    if (action == "Move") {
        OnMove(context);
    } else if (action == "Run") {
        if (input != nullptr) {
            input->SetRunningInput(!context.cancelled());
        }
    } else if (action == "Scroll") {
        if (input != nullptr) {
            input->SetScrollInput(context.ReadFloat());
        }
    } else if (action == "RotateX" || action == "RotateY") {
        if (input != nullptr) {
            action == "RotateX" ? input->OnRotateXInput(context.ReadFloat())
                                : input->OnRotateYInput(context.ReadFloat());
        }
    } else if (action == "Interaction" || action == "SecondaryInteraction") {
        if (context.started() && Match() != nullptr) {
            Match()->OnInteractionButtonPressed(action == "Interaction" ? 0 : 1);
        }
    } else if (action == "UseItem") {
        if (context.started() && Match() != nullptr) {
            Match()->OnItemUsePressed();
        }
    } else if (action.starts_with("SlotSelection") && action.size() == 14 && action[13] >= '1' &&
               action[13] <= '4') {
        if (context.started() && Match() != nullptr) {
            Match()->SelectInventorySlot(action[13] - '1');
        }
    } else if (action == "Pause") {
        if (context.started() && Match() != nullptr) {
            Match()->OnPauseGameKey();
        }
    } else if (action == "Map") {
        if (context.started() && inMatch && windows != nullptr && input != nullptr) {
            if (windows->IsWindowOpen(WindowType::FullMap) || input->MovementInputAllowed()) {
                if (auto* map = windows->GetWindow(WindowType::FullMap)) {
                    map->ToggleWindow();
                }
            }
        }
    } else if (action == "OpenPlayersTable") {
        if (inMatch && windows != nullptr) {
            if (context.started() && !windows->AnyWindowOpen()) {
                windows->OpenWindow(WindowType::ActiveGamePlayersTable);
            } else if (context.cancelled()) {
                windows->CloseWindowIfOpen(WindowType::ActiveGamePlayersTable);
            }
        }
    } else if (action == "ToggleChat") {
        if (context.started() && Match() != nullptr) {
            Match()->HandleChatTogglePressed();
        }
    } else if (action == "ChatChannelSwitch") {
        if (context.started() && inMatch && Match() != nullptr) {
            Match()->SwitchChatChannels();
        }
    } else if (action == "PushToTalkAll" || action == "PushToTalkTeam") {
        if ((context.started() || context.cancelled()) && Match() != nullptr) {
            Match()->SetTalking(action == "PushToTalkAll", !context.cancelled());
        }
    } else {
        return false;
    }
    return true;
}

void KeyEventsHandler::OnMove(const engine::CallbackContext& context) {
    InputManager* input = InputManager::Instance();
    if (input == nullptr) {
        return;
    }
    const engine::Vector2 value = context.ReadVector2();
    const float length = Length(value);
    const engine::Vector2 direction =
        length > 0.00001f ? engine::Vector2{value.x / length, value.y / length} : engine::Vector2{};
    if (!input->MovementInputAllowed()) {
        auto* windows = UIWindowsManager::Instance();
        if (length <= SmallMovement || windows == nullptr || !windows->NeedToCloseWindowsOnMovement()) {
            input->ResetInputs();
            return;
        }
        windows->CloseAllWindows();
    }
    input->SetDirectionInput(direction);
}

// ---------------------------------------------------------------------------------------------------

bool TouchManager::OnInputAction(std::string_view action, const engine::CallbackContext& context) {
    if (action == "Finger2Start") {
        if (context.started() && !pinchRunning_) {
            pinchRunning_ = true;
            pinchRoutine_ = StartRoutine(PinchZoomRoutine());
        } else if (context.cancelled()) {
            StopRoutine(pinchRoutine_);
            pinchRunning_ = false;
            pinch_ = 0.0f;
        }
    } else if (action == "Finger1Position") {
        finger1_ = context.ReadVector2();
    } else if (action == "Finger2Position") {
        finger2_ = context.ReadVector2();
    } else if (action == "MainFingerDelta") {
        const auto value = context.ReadVector2();
        const float dpi = engine::Screen::dpi() > 0.0f ? engine::Screen::dpi() : 1.0f;
        delta_ = {value.x / dpi, value.y / dpi};
        engine::Log::Verbose(fmt::format("{0}, {1}", value.x, value.y));
    } else {
        return false;
    }
    return true;
}

engine::Routine TouchManager::PinchZoomRoutine() {
    auto distance = [](engine::Vector2 a, engine::Vector2 b) { return Length({a.x - b.x, a.y - b.y}); };
    engine::Vector2 last1 = finger1_;
    engine::Vector2 last2 = finger2_;
    while (true) {
        const float dpi = engine::Screen::dpi() > 0.0f ? engine::Screen::dpi() : 1.0f;
        pinch_ = (distance(finger1_, finger2_) - distance(last1, last2)) / dpi;
        last1 = finger1_;
        last2 = finger2_;
        co_await engine::EndOfFrame();
    }
}

} // namespace core
