#pragma once

#include "engine/base/event.h"
#include "engine/base/math.h"
#include "engine/world/engine_system.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class InputAction;
class InputActionMap;
class InputDevices;
class World;

// Button: started and performed when a control is pressed past half way, cancelled on release.
// Value: started and performed when the value leaves zero, performed on every change, cancelled when
// it returns to zero. PassThrough: performed every frame the value is not zero and once more when it
// returns to zero (per-frame movement such as pointer deltas), never started or cancelled.
enum class InputActionType : std::uint8_t { Value = 0, Button = 1, PassThrough = 2 };

enum class InputActionPhase : std::uint8_t {
    Disabled = 0,
    Waiting = 1,
    Started = 2,
    Performed = 3,
    Cancelled = 4
};

// One binding of an action. A composite binding (`isComposite`) has no control of its own: it is
// followed by its parts (`isPartOfComposite`), whose names ("Up", "Down", "Left", "Right") say what
// each contributes to the 2D value.
struct InputBinding {
    std::string name;
    std::string path;
    std::string overridePath; // empty: none
    bool isComposite = false;
    bool isPartOfComposite = false;

    const std::string& effectivePath() const { return overridePath.empty() ? path : overridePath; }
};

// What a callback receives: the action, the phase it entered and its value at that moment (zero when
// cancelled).
class CallbackContext {
public:
    CallbackContext(InputAction* action, InputActionPhase phase, Vector2 value)
        : action_(action), phase_(phase), value_(value) {}

    InputAction* action() const { return action_; }
    InputActionPhase phase() const { return phase_; }
    bool started() const { return phase_ == InputActionPhase::Started; }
    bool performed() const { return phase_ == InputActionPhase::Performed; }
    bool cancelled() const { return phase_ == InputActionPhase::Cancelled; }
    // A float action's value is x; ReadFloat of a 2D action gives its length.
    float ReadFloat() const;
    Vector2 ReadVector2() const { return value_; }
    template <class T> T ReadValue() const;

private:
    InputAction* action_;
    InputActionPhase phase_;
    Vector2 value_;
};

template <> inline float CallbackContext::ReadValue<float>() const {
    return ReadFloat();
}
template <> inline Vector2 CallbackContext::ReadValue<Vector2>() const {
    return ReadVector2();
}

// A named input the game reacts to, with its bindings and its three callbacks. Disabled when made;
// while enabled it is evaluated once per frame (after the devices) by its asset. Disabling an action
// that is in progress cancels it.
class InputAction {
public:
    InputAction(InputActionMap* map, std::string name, InputActionType type, bool vector);
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    const std::string& name() const { return name_; }
    InputActionType type() const { return type_; }
    // True when the value is 2D (a composite or a vector control), else a float in x.
    bool isVector() const { return vector_; }
    InputActionMap* actionMap() const { return map_; }

    Event<const CallbackContext&> started;
    Event<const CallbackContext&> performed;
    Event<const CallbackContext&> cancelled;

    void Enable();
    void Disable();
    bool enabled() const { return phase_ != InputActionPhase::Disabled; }
    InputActionPhase phase() const { return phase_; }
    // True while a Button or Value action is past its start and not yet cancelled.
    bool inProgress() const {
        return phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
    }
    float ReadFloat() const { return CallbackContext(nullptr, phase_, value_).ReadFloat(); }
    Vector2 ReadVector2() const { return value_; }

    // Building.
    void AddBinding(std::string path, std::string name = {});
    // Adds a 2D composite named `name`; its parts follow through AddCompositePart.
    void AddComposite(std::string name);
    void AddCompositePart(std::string part, std::string path);

    const std::vector<InputBinding>& bindings() const { return bindings_; }
    // Index of the part `part` of composite `composite` (names without regard to case).
    std::optional<std::size_t> FindCompositePart(std::string_view composite, std::string_view part) const;
    // Index of the first binding that is neither a composite nor a part of one.
    std::optional<std::size_t> FirstPlainBinding() const;
    // Gives binding `index` another path until removed; a path that names no control of the devices
    // makes the binding read nothing (logged). False for an index out of range or a composite head.
    bool ApplyBindingOverride(std::size_t index, std::string path);
    // Overrides the first plain binding.
    bool ApplyBindingOverride(std::string path);
    void RemoveBindingOverride(std::size_t index);
    void RemoveAllBindingOverrides();

    // One evaluation step over the devices' state of this frame.
    void Evaluate(const InputDevices& devices);

private:
    void Resolve(std::size_t index);
    Vector2 CurrentValue(const InputDevices& devices) const;
    void Fire(Event<const CallbackContext&>& event, InputActionPhase phase, Vector2 value);

    InputActionMap* map_;
    std::string name_;
    InputActionType type_;
    bool vector_;
    std::vector<InputBinding> bindings_;
    std::vector<bool> known_; // per binding: its path names a control
    InputActionPhase phase_ = InputActionPhase::Disabled;
    Vector2 value_{};
    bool passThroughActive_ = false;
};

// A named group of actions ("Player", "Touch").
class InputActionMap {
public:
    explicit InputActionMap(std::string name) : name_(std::move(name)) {}
    InputActionMap(const InputActionMap&) = delete;
    InputActionMap& operator=(const InputActionMap&) = delete;

    const std::string& name() const { return name_; }
    InputAction* AddAction(std::string name, InputActionType type, bool vector);
    InputAction* FindAction(std::string_view name) const;
    // The actions in their defined order.
    std::vector<InputAction*> actions() const;
    void Enable();
    void Disable();
    // True when every action is enabled.
    bool enabled() const;

private:
    std::string name_;
    std::vector<std::unique_ptr<InputAction>> actions_;
};

// A set of action maps read from a JSON description, and the binding overrides of all its actions.
//
// Description: {"maps": [{"name": "Player", "actions": [{"name": "Move", "type": "Value",
//   "valueType": "Vector2", "bindings": [{"path": "<Keyboard>/w"} | {"composite": "WASD",
//   "parts": [{"name": "Up", "path": "<Keyboard>/w"}, ...]}]}]}]}
// "type" is "Button" (the default), "Value" or "PassThrough"; "valueType" is "Axis" (the default) or
// "Vector2" (composites are always 2D).
//
// Overrides as JSON: {"bindings": [{"action": "Player/Move", "index": 2, "path": "<Keyboard>/upArrow"}]}.
class InputActionAsset {
public:
    // Null (logged) when the text is not a valid description.
    static std::unique_ptr<InputActionAsset> FromJson(std::string_view text, std::string name = {});
    // Reads "input/<name>" (data/input/<name>.json) through Resources.
    static std::unique_ptr<InputActionAsset> Load(std::string_view name);

    const std::string& name() const { return name_; }
    InputActionMap* AddMap(std::string name);
    InputActionMap* FindActionMap(std::string_view name) const;
    std::vector<InputActionMap*> actionMaps() const;
    // "Map/Action", or the first action of that name in any map.
    InputAction* FindAction(std::string_view name) const;
    void Enable();
    void Disable();

    std::string SaveBindingOverridesAsJson() const;
    // Replaces every override with the ones in the text; entries naming no action or binding are
    // logged and skipped. False (and nothing changed) when the text is not an overrides document.
    bool LoadBindingOverridesFromJson(std::string_view text);
    void RemoveAllBindingOverrides();

    // Evaluates every enabled action, map by map in order.
    void Evaluate(const InputDevices& devices);

private:
    std::string name_;
    std::vector<std::unique_ptr<InputActionMap>> maps_;
};

// The action sets of one runtime. Sets loaded here are evaluated each frame right after the devices
// advance, so every callback of a frame runs before any Update. Main thread only.
class InputActionSystem : public EngineSystem {
public:
    explicit InputActionSystem(World& world) : world_(world) {}
    static InputActionSystem* Current();

    // The set "input/<name>", read on first use and kept for the runtime's life; null when unreadable.
    InputActionAsset* LoadAsset(std::string_view name);
    // Takes a set made elsewhere (tests) so that it is evaluated with the others.
    InputActionAsset* Adopt(std::unique_ptr<InputActionAsset> asset);

    void FrameStart() override;

private:
    World& world_;
    std::vector<std::unique_ptr<InputActionAsset>> assets_;
};

} // namespace engine
