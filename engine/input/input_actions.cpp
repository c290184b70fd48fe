/*
 * Loads sets of named actions from JSON, binds them to control paths and reports their activity
 * through started, performed and cancelled events. InputActionSystem owns the assets, an asset
 * owns its maps and a map owns its actions. FrameStart passes the devices down that chain to
 * InputAction::Evaluate, which combines the bindings into one value and moves the action through
 * its phases. Callbacks run in the middle of that walk and may disable actions or load assets, so
 * the code checks its state again after firing. Players' rebindings are kept as override paths
 * beside the original ones and can be saved and restored as JSON.
 */
#include "engine/input/input_actions.h"

#include "engine/assets/resources.h"
#include "engine/base/json_fields.h"
#include "engine/base/log.h"
#include "engine/platform/input_devices.h"
#include "engine/world/world.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {
using nlohmann::json;

constexpr float kPressPoint = 0.5f;

// Used for composite and part names, so "up" in a file matches "Up". The casts keep negative char
// values away from std::tolower.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Whether a path names a control does not depend on the devices' state: ask idle devices.
bool KnownPath(const std::string& path) {
    static const InputDevices idle;
    // An empty path is a binding left without a control and is turned down quietly, while a text
    // that names no control is logged.
    if (path.empty()) {
        return false;
    }
    if (!idle.Read(path)) {
        Log::Warning("Unknown control path: " + path);
        return false;
    }
    return true;
}

// A button reads 1 while held, and also in the frame of a press and release between two frames.
Vector2 ValueOf(const ControlValue& c, bool vector) {
    if (c.isButton) {
        return {c.button.held || c.button.pressedThisFrame ? 1.0f : 0.0f, 0.0f};
    }
    // A scalar travels in x with y at zero, so one Vector2 can carry the value of either kind of
    // action.
    return vector ? c.vector : Vector2{c.value, 0.0f};
}

std::string TextField(const json& object, const char* key, bool required) {
    return JsonFields::Text(object, key, required);
}

const json& ListField(const json& object, const char* key) {
    return JsonFields::List(object, key);
}

// A missing type arrives as an empty string and means Button. The throw is caught in FromJson,
// which then rejects the whole asset.
InputActionType ParseType(const std::string& text) {
    if (text.empty() || text == "Button") {
        return InputActionType::Button;
    }
    if (text == "Value") {
        return InputActionType::Value;
    }
    if (text == "PassThrough") {
        return InputActionType::PassThrough;
    }
    throw std::runtime_error("unknown action type '" + text + "'");
}
} // namespace

// ---------------------------------------------------------------- CallbackContext

float CallbackContext::ReadFloat() const {
    // A vector action gives its length, which has no sign: (3, 4) reads 5. A scalar action gives x
    // and so keeps its sign.
    if (action_ != nullptr && action_->isVector()) {
        return value_.magnitude();
    }
    return value_.x;
}

// ---------------------------------------------------------------- InputAction

InputAction::InputAction(InputActionMap* map, std::string name, InputActionType type, bool vector)
    : map_(map), name_(std::move(name)), type_(type), vector_(vector) {}

void InputAction::Enable() {
    // Enabling an action that is already enabled changes nothing, so a press under way is not
    // restarted.
    if (phase_ == InputActionPhase::Disabled) {
        phase_ = InputActionPhase::Waiting;
        value_ = {};
        passThroughActive_ = false;
    }
}

void InputAction::Disable() {
    if (phase_ == InputActionPhase::Disabled) {
        return;
    }
    // Must be read before the state is cleared below, because it decides whether listeners are
    // owed a cancel. An idle action is disabled without an event.
    const bool wasActive = inProgress() || passThroughActive_;
    passThroughActive_ = false;
    value_ = {};
    if (wasActive) {
        Fire(cancelled, InputActionPhase::Cancelled, {});
    }
    // Set after the callbacks, since Fire has just left the phase at Cancelled.
    phase_ = InputActionPhase::Disabled;
}

void InputAction::AddBinding(std::string path, std::string name) {
    // bindings_ and known_ run in parallel: every binding appended needs its flag appended as
    // well, before Resolve writes to it.
    bindings_.push_back({std::move(name), std::move(path), {}, false, false});
    known_.push_back(false);
    Resolve(bindings_.size() - 1);
}

// The composite's own entry has no path and stays unknown; its value comes from the parts added
// right after it. It also turns the action into a vector action, whatever the constructor was
// told.
void InputAction::AddComposite(std::string name) {
    bindings_.push_back({std::move(name), {}, {}, true, false});
    known_.push_back(false);
    vector_ = true;
}

// Belongs to the nearest composite before it in the list. A plain binding added in between would
// end that composite's run, and the part would not be read.
void InputAction::AddCompositePart(std::string part, std::string path) {
    bindings_.push_back({std::move(part), std::move(path), {}, false, true});
    known_.push_back(false);
    Resolve(bindings_.size() - 1);
}

// Checks the path once when it changes, so an unknown one is logged here rather than on every
// frame. It must run after each change to a path or an override.
void InputAction::Resolve(std::size_t index) {
    known_[index] = KnownPath(bindings_[index].effectivePath());
}

std::optional<std::size_t> InputAction::FindCompositePart(std::string_view composite,
                                                          std::string_view part) const {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (!bindings_[i].isComposite || !SameText(bindings_[i].name, composite)) {
            continue;
        }
        // Parts are the unbroken run after their composite. If this run lacks the part, the outer
        // loop goes on to a later composite of the same name.
        for (std::size_t j = i + 1; j < bindings_.size() && bindings_[j].isPartOfComposite; ++j) {
            if (SameText(bindings_[j].name, part)) {
                return j;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> InputAction::FirstPlainBinding() const {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (!bindings_[i].isComposite && !bindings_[i].isPartOfComposite) {
            return i;
        }
    }
    return std::nullopt;
}

// The index counts all entries, composites and parts included. A composite is refused because it
// has no path of its own. True means that the override was stored, not that its path names a known
// control.
bool InputAction::ApplyBindingOverride(std::size_t index, std::string path) {
    if (index >= bindings_.size() || bindings_[index].isComposite) {
        return false;
    }
    bindings_[index].overridePath = std::move(path);
    Resolve(index);
    return true;
}

// The short form rebinds the first binding that is neither a composite nor a part, and gives false
// when there is none.
bool InputAction::ApplyBindingOverride(std::string path) {
    auto index = FirstPlainBinding();
    return index && ApplyBindingOverride(*index, std::move(path));
}

void InputAction::RemoveBindingOverride(std::size_t index) {
    // An empty override path means no override, so untouched bindings are not resolved and
    // possibly logged again.
    if (index < bindings_.size() && !bindings_[index].overridePath.empty()) {
        bindings_[index].overridePath.clear();
        Resolve(index);
    }
}

void InputAction::RemoveAllBindingOverrides() {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        RemoveBindingOverride(i);
    }
}

Vector2 InputAction::CurrentValue(const InputDevices& devices) const {
    // Of several bindings the one actuated most wins.
    Vector2 best{};
    // Starts below any real magnitude so that the first readable binding is taken even at rest.
    // The test below is strict, so on a tie the earlier binding wins.
    float bestMagnitude = -1.0f;
    auto consider = [&](Vector2 v) {
        float m = v.magnitude();
        if (m > bestMagnitude) {
            best = v;
            bestMagnitude = m;
        }
    };
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const InputBinding& b = bindings_[i];
        if (b.isPartOfComposite) {
            continue; // read with their composite
        }
        if (b.isComposite) {
            // Adds up the parts, so opposite directions cancel and diagonals are not normalized:
            // Up with Right gives (1, 1), whose length is about 1.41. Such a diagonal beats a
            // stick at full tilt of length 1.
            Vector2 v{};
            for (std::size_t j = i + 1; j < bindings_.size() && bindings_[j].isPartOfComposite; ++j) {
                auto control = known_[j] ? devices.Read(bindings_[j].effectivePath()) : std::nullopt;
                if (!control) {
                    continue;
                }
                float amount = ValueOf(*control, false).x;
                const std::string& part = bindings_[j].name;
                if (SameText(part, "Up")) {
                    v.y += amount;
                } else if (SameText(part, "Down")) {
                    v.y -= amount;
                } else if (SameText(part, "Left")) {
                    v.x -= amount;
                } else if (SameText(part, "Right")) {
                    v.x += amount;
                }
            }
            consider(v);
        } else if (known_[i]) {
            if (auto control = devices.Read(b.effectivePath())) {
                consider(ValueOf(*control, vector_));
            }
        }
    }
    return bestMagnitude < 0.0f ? Vector2{} : best;
}

// The phase is stored before the event goes out, so a callback sees the current one. It is not
// written afterwards, which preserves a Disable made inside the callback.
void InputAction::Fire(Event<const CallbackContext&>& event, InputActionPhase phase, Vector2 value) {
    phase_ = phase;
    CallbackContext context(this, phase, value);
    event.Invoke(context);
}

// Expected once per frame, because changes are judged against value_ from the previous call. A
// Value action reading 0, 0.3, 0.6, 0.6, 0 sends started and performed at 0.3, performed at 0.6,
// nothing for the repeat, and cancelled at the end.
void InputAction::Evaluate(const InputDevices& devices) {
    if (phase_ == InputActionPhase::Disabled) {
        return;
    }
    const Vector2 v = CurrentValue(devices);
    // A scalar may be negative, as an axis pushed left is, so its absolute value decides whether
    // the action is actuated.
    const float magnitude = vector_ ? v.magnitude() : std::fabs(v.x);
    // A callback may disable this action (which fires its own cancel); nothing more is sent then.
    auto disabled = [this] { return phase_ == InputActionPhase::Disabled; };

    if (type_ == InputActionType::PassThrough) {
        // Sends performed on every frame with input, changed or not, and once more when the input
        // returns to zero, so that listeners see the zero. Readings of 0.5, 0.5, 0, 0 give three
        // events.
        if (magnitude > 0.0f || passThroughActive_) {
            passThroughActive_ = magnitude > 0.0f;
            value_ = v;
            Fire(performed, InputActionPhase::Performed, v);
        }
        return;
    }

    const bool actuated = type_ == InputActionType::Button ? magnitude >= kPressPoint : magnitude > 0.0f;
    if (!inProgress()) {
        if (actuated) {
            value_ = v;
            Fire(started, InputActionPhase::Started, v);
            // A started callback may have disabled the action. Firing performed regardless would
            // overwrite the Disabled phase and bring the action back to life.
            if (!disabled()) {
                Fire(performed, InputActionPhase::Performed, value_);
            }
        }
        return;
    }
    if (!actuated) {
        // Cleared before the event, so the action no longer holds its old value while cancelled
        // callbacks run.
        value_ = {};
        Fire(cancelled, InputActionPhase::Cancelled, {});
        // Returns to Waiting so that the next actuation can start again, unless a callback
        // disabled the action in the meantime.
        if (!disabled()) {
            phase_ = InputActionPhase::Waiting;
        }
        return;
    }
    // Compared before value_ is overwritten. A Button stores the new value but sends no further
    // performed while it stays pressed.
    const bool changed = !(v == value_);
    value_ = v;
    if (type_ == InputActionType::Value && changed) {
        Fire(performed, InputActionPhase::Performed, v);
    }
}

// ---------------------------------------------------------------- InputActionMap

InputAction* InputActionMap::AddAction(std::string name, InputActionType type, bool vector) {
    // Actions are held by unique_ptr, so the returned pointer stays good when the vector grows.
    // The map keeps ownership.
    actions_.push_back(std::make_unique<InputAction>(this, std::move(name), type, vector));
    return actions_.back().get();
}

InputAction* InputActionMap::FindAction(std::string_view name) const {
    for (const auto& a : actions_) {
        if (a->name() == name) {
            return a.get();
        }
    }
    return nullptr;
}

// Returns a fresh list of borrowed pointers; changing the list does not change the map.
std::vector<InputAction*> InputActionMap::actions() const {
    std::vector<InputAction*> out;
    out.reserve(actions_.size());
    for (const auto& a : actions_) {
        out.push_back(a.get());
    }
    return out;
}

void InputActionMap::Enable() {
    for (const auto& a : actions_) {
        a->Enable();
    }
}

void InputActionMap::Disable() {
    for (const auto& a : actions_) {
        a->Disable();
    }
}

// True only when every action is enabled. An empty map counts as not enabled, which the loop alone
// would get wrong.
bool InputActionMap::enabled() const {
    for (const auto& a : actions_) {
        if (!a->enabled()) {
            return false;
        }
    }
    return !actions_.empty();
}

// ---------------------------------------------------------------- InputActionAsset

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text, std::string name) {
    // Created outside the try block so that its name is still there for the error message. On
    // failure the partly filled asset is destroyed with this pointer.
    auto asset = std::make_unique<InputActionAsset>();
    asset->name_ = std::move(name);
    try {
        json root = json::parse(text);
        if (!root.is_object()) {
            throw std::runtime_error("not an object");
        }
        for (const json& m : ListField(root, "maps")) {
            InputActionMap* map = asset->AddMap(TextField(m, "name", true));
            for (const json& a : ListField(m, "actions")) {
                const std::string actionName = TextField(a, "name", true);
                // Names must be unique within a map because FindAction returns the first match.
                // The same name in two different maps is accepted.
                if (map->FindAction(actionName) != nullptr) {
                    throw std::runtime_error("action '" + actionName + "' defined twice");
                }
                const std::string valueType = TextField(a, "valueType", false);
                // An absent value type and "Axis" both give a scalar action; "Vector2" gives a
                // vector one.
                if (!valueType.empty() && valueType != "Axis" && valueType != "Vector2") {
                    throw std::runtime_error("unknown value type '" + valueType + "'");
                }
                InputAction* action = map->AddAction(actionName, ParseType(TextField(a, "type", false)),
                                                     valueType == "Vector2");
                if (a.find("bindings") == a.end()) {
                    continue;
                }
                for (const json& b : ListField(a, "bindings")) {
                    // The presence of the "composite" key decides the form. The parts are added
                    // straight after their composite, which is the order CurrentValue relies on.
                    if (b.find("composite") != b.end()) {
                        action->AddComposite(TextField(b, "composite", true));
                        for (const json& part : ListField(b, "parts")) {
                            action->AddCompositePart(TextField(part, "name", true),
                                                     TextField(part, "path", true));
                        }
                    } else {
                        action->AddBinding(TextField(b, "path", true), TextField(b, "name", false));
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        Log::Error("Input actions " + asset->name_ + " are malformed: " + error.what());
        return nullptr;
    }
    return asset;
}

std::unique_ptr<InputActionAsset> InputActionAsset::Load(std::string_view name) {
    auto text = Resources::LoadText("input/" + std::string(name));
    if (!text) {
        return nullptr;
    }
    return FromJson(*text, std::string(name));
}

InputActionMap* InputActionAsset::AddMap(std::string name) {
    maps_.push_back(std::make_unique<InputActionMap>(std::move(name)));
    return maps_.back().get();
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view name) const {
    for (const auto& m : maps_) {
        if (m->name() == name) {
            return m.get();
        }
    }
    return nullptr;
}

std::vector<InputActionMap*> InputActionAsset::actionMaps() const {
    std::vector<InputActionMap*> out;
    for (const auto& m : maps_) {
        out.push_back(m.get());
    }
    return out;
}

// "Player/Jump" looks for Jump in the map Player alone. The first slash divides the name, and a
// missing map gives null without trying the others.
InputAction* InputActionAsset::FindAction(std::string_view name) const {
    if (auto slash = name.find('/'); slash != std::string_view::npos) {
        InputActionMap* map = FindActionMap(name.substr(0, slash));
        return map != nullptr ? map->FindAction(name.substr(slash + 1)) : nullptr;
    }
    // A name without a slash is sought in all maps in the order they were added, so the first map
    // that has it wins.
    for (const auto& m : maps_) {
        if (InputAction* a = m->FindAction(name)) {
            return a;
        }
    }
    return nullptr;
}

void InputActionAsset::Enable() {
    for (const auto& m : maps_) {
        m->Enable();
    }
}

void InputActionAsset::Disable() {
    for (const auto& m : maps_) {
        m->Disable();
    }
}

// Writes just the bindings that have an override, each by map/action name and position in the
// action's list. With a composite at 0 and four parts, the parts are 1 to 4. Reordering the
// bindings in an asset would make saved overrides land on different ones.
std::string InputActionAsset::SaveBindingOverridesAsJson() const {
    json list = json::array();
    for (const auto& m : maps_) {
        for (InputAction* a : m->actions()) {
            const auto& bindings = a->bindings();
            for (std::size_t i = 0; i < bindings.size(); ++i) {
                if (!bindings[i].overridePath.empty()) {
                    list.push_back({{"action", m->name() + "/" + a->name()},
                                    {"index", i},
                                    {"path", bindings[i].overridePath}});
                }
            }
        }
    }
    return json{{"bindings", list}}.dump();
}

bool InputActionAsset::LoadBindingOverridesFromJson(std::string_view text) {
    // With exceptions switched off, a syntax error gives a discarded value, which the check below
    // turns into a false return.
    json root = json::parse(text, nullptr, false);
    auto list = root.is_object() ? root.find("bindings") : root.end();
    if (root.is_discarded() || !root.is_object() || list == root.end() || !list->is_array()) {
        Log::Error("Binding overrides are malformed");
        return false;
    }
    // Runs only after the outer shape has been accepted, so malformed text leaves the present
    // overrides in place. From here on the loaded list replaces them rather than adding to them.
    RemoveAllBindingOverrides();
    std::size_t number = 0;
    for (const json& entry : *list) {
        // The counter advances for every entry, good or bad, so the number in a warning is the
        // entry's position in the list, counted from zero.
        const std::string skipped = "Binding override " + std::to_string(number++) + " skipped";
        auto action = entry.is_object() ? entry.find("action") : entry.end();
        auto index = entry.is_object() ? entry.find("index") : entry.end();
        auto path = entry.is_object() ? entry.find("path") : entry.end();
        // The kinds are checked before get is called, because get throws on a mismatch. An index
        // of -1 or 1.0 is not an unsigned number and skips that entry alone.
        if (!entry.is_object() || action == entry.end() || !action->is_string() || index == entry.end() ||
            !index->is_number_unsigned() || path == entry.end() || !path->is_string()) {
            Log::Warning(skipped);
            continue;
        }
        InputAction* target = FindAction(action->get<std::string>());
        if (target == nullptr ||
            !target->ApplyBindingOverride(index->get<std::size_t>(), path->get<std::string>())) {
            Log::Warning(skipped);
        }
    }
    return true;
}

void InputActionAsset::RemoveAllBindingOverrides() {
    for (const auto& m : maps_) {
        for (InputAction* a : m->actions()) {
            a->RemoveAllBindingOverrides();
        }
    }
}

// Visits maps and actions in the order they were added, so callbacks of different actions within a
// frame come in that order too.
void InputActionAsset::Evaluate(const InputDevices& devices) {
    for (const auto& m : maps_) {
        for (InputAction* a : m->actions()) {
            a->Evaluate(devices);
        }
    }
}

// ---------------------------------------------------------------- InputActionSystem

InputActionSystem* InputActionSystem::Current() {
    return CurrentSystem<InputActionSystem>();
}

// An asset is loaded once per name and then shared, so its overrides and enabled state are common
// to all who ask for it. A failed load is not remembered, and the next call tries again.
InputActionAsset* InputActionSystem::LoadAsset(std::string_view name) {
    for (const auto& a : assets_) {
        if (a->name() == name) {
            return a.get();
        }
    }
    return Adopt(InputActionAsset::Load(name));
}

// Takes ownership and returns a borrowed pointer, which stays valid when assets_ grows. Null
// passes through, so LoadAsset can hand over a failed load unchecked.
InputActionAsset* InputActionSystem::Adopt(std::unique_ptr<InputActionAsset> asset) {
    if (!asset) {
        return nullptr;
    }
    assets_.push_back(std::move(asset));
    return assets_.back().get();
}

// The size is read again on each pass, so an asset added by a callback is evaluated in this same
// frame.
void InputActionSystem::FrameStart() {
    // A callback may load another set: walk by index.
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        assets_[i]->Evaluate(world_.state().devices);
    }
}

} // namespace engine
