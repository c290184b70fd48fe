/*
 * Turns raw keyboard, mouse and touch events into per-frame state and answers look-ups by control
 * path. Events are queued as they arrive and change no readable state until BeginFrame applies
 * them in order, so code running within a frame reads steady values. Keys, mouse buttons and touch
 * presses share one button type, which replays its queue into held, pressed and released flags.
 * Reads go from InputDevices, which splits the path into device and control, to the device that
 * owns the control; an unknown path yields no value.
 */
#include "engine/platform/input_devices.h"

#include <algorithm>
#include <charconv>

namespace engine {

namespace {

// Sizes the name table as well as the bounds checks. A surplus name fails to compile, but a
// missing one only leaves an empty entry at the end, so the table must be kept in step with Key by
// hand.
constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Count);

// Control names in Key order.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "space",
    "enter",
    "escape",
    "tab",
    "backspace",
    "delete",
    "insert",
    "home",
    "end",
    "pageUp",
    "pageDown",
    "upArrow",
    "downArrow",
    "leftArrow",
    "rightArrow",
    "leftShift",
    "rightShift",
    "leftCtrl",
    "rightCtrl",
    "leftAlt",
    "rightAlt",
    "f1",
    "f2",
    "f3",
    "f4",
    "f5",
    "f6",
    "f7",
    "f8",
    "f9",
    "f10",
    "f11",
    "f12",
    "minus",
    "equals",
    "comma",
    "period",
    "slash",
    "backslash",
    "semicolon",
    "quote",
    "leftBracket",
    "rightBracket",
    "backquote",
    "capsLock",
    "numpad0",
    "numpad1",
    "numpad2",
    "numpad3",
    "numpad4",
    "numpad5",
    "numpad6",
    "numpad7",
    "numpad8",
    "numpad9",
    "numpadEnter",
    "numpadPlus",
    "numpadMinus",
    "numpadMultiply",
    "numpadDivide",
    "numpadPeriod",
};

// Order matters: Mouse::Read pairs name i with buttons_[i], which is indexed by the MouseButton
// value.
constexpr std::array<std::string_view, Mouse::kButtons> kMouseButtonNames = {
    "leftButton", "rightButton", "middleButton", "forwardButton", "backButton"};

// Fills the numeric forms too, so a caller wanting a number or vector can read a button as 1 or 0,
// with the vector's y left at 0.
ControlValue ButtonValue(const ButtonState& s) {
    ControlValue v;
    v.isButton = true;
    v.button = s;
    v.value = s.held ? 1.0f : 0.0f;
    v.vector = {v.value, 0.0f};
    return v;
}

// The scalar form is the x component. Single-axis controls therefore pass their axis as x:
// "scroll/y" with a scroll of (0, 3) arrives as {3, 0} and reads as 3.
ControlValue VectorValue(Vector2 vector) {
    ControlValue v;
    v.value = vector.x;
    v.vector = vector;
    return v;
}

template <std::size_t N> bool AnyHeld(const std::array<ButtonControl, N>& controls) {
    return std::any_of(controls.begin(), controls.end(),
                       [](const ButtonControl& c) { return c.state().held; });
}

template <std::size_t N> bool AnyPressed(const std::array<ButtonControl, N>& controls) {
    return std::any_of(controls.begin(), controls.end(),
                       [](const ButtonControl& c) { return c.state().pressedThisFrame; });
}

template <std::size_t N> void BeginFrameAll(std::array<ButtonControl, N>& controls) {
    for (ButtonControl& c : controls) {
        c.BeginFrame();
    }
}

template <std::size_t N> void ResetAll(std::array<ButtonControl, N>& controls) {
    for (ButtonControl& c : controls) {
        c.Reset();
    }
}

// Returned by reference for out-of-range keys, buttons and slots, so these need static lifetime.
const ButtonState kNoButton{};
const TouchState kNoTouch{};

} // namespace

// ---------------------------------------------------------------- buttons

void ButtonControl::BeginFrame() {
    // The two edge flags last one frame, while held carries over from frame to frame.
    state_.pressedThisFrame = false;
    state_.releasedThisFrame = false;
    // Replays the events in order, so a quick tap is not lost: down then up within one frame
    // leaves held false with both edge flags set. An event that repeats the present state, such as
    // a second down for a held key, changes nothing.
    for (bool down : pending_) {
        if (down && !state_.held) {
            state_.held = true;
            state_.pressedThisFrame = true;
        } else if (!down && state_.held) {
            state_.held = false;
            state_.releasedThisFrame = true;
        }
    }
    pending_.clear();
}

// Lets go without an edge: a held button becomes unheld but releasedThisFrame stays false, so
// nothing sees a release.
void ButtonControl::Reset() {
    state_ = {};
    pending_.clear();
}

// ---------------------------------------------------------------- keyboard

void Keyboard::QueueKey(Key key, bool down) {
    const auto i = static_cast<std::size_t>(key);
    // None and values past the table are dropped here, which keeps the array index in range.
    if (key != Key::None && i < kKeyCount) {
        keys_[i].Queue(down);
    }
}

void Keyboard::QueueText(std::string_view utf8) {
    // Text accumulates over several events until the next frame takes it all.
    pendingText_.append(utf8);
}

const ButtonState& Keyboard::key(Key key) const {
    const auto i = static_cast<std::size_t>(key);
    return key != Key::None && i < kKeyCount ? keys_[i].state() : kNoButton;
}

bool Keyboard::anyKeyHeld() const {
    return AnyHeld(keys_);
}

bool Keyboard::anyKeyPressedThisFrame() const {
    return AnyPressed(keys_);
}

void Keyboard::QueueComposition(std::string_view utf8) {
    // Replaces the text where QueueText appends: each call carries the whole composition, and an
    // empty string ends it.
    pendingComposition_.assign(utf8);
}

void Keyboard::Reset() {
    ResetAll(keys_);
    pendingText_.clear();
    text_.clear();
    pendingComposition_.clear();
    composition_.clear();
}

void Keyboard::BeginFrame() {
    BeginFrameAll(keys_);
    text_ = std::move(pendingText_);
    // A moved-from string has an unspecified value, so it is cleared before new text is appended.
    pendingText_.clear();
    // Copied and kept pending, unlike typed text, so an unchanged composition stays visible in
    // later frames.
    composition_ = pendingComposition_;
}

std::string_view Keyboard::ControlName(Key key) {
    const auto i = static_cast<std::size_t>(key);
    return i < kKeyCount ? kKeyNames[i] : std::string_view{};
}

Key Keyboard::KeyFromControlName(std::string_view name) {
    // Entry 0 has an empty name, so an empty query is answered here and the search starts at 1.
    // Matching is exact, including case.
    if (name.empty()) {
        return Key::None;
    }
    for (std::size_t i = 1; i < kKeyCount; ++i) {
        if (kKeyNames[i] == name) {
            return static_cast<Key>(i);
        }
    }
    return Key::None;
}

// ---------------------------------------------------------------- mouse

void Mouse::QueueButton(MouseButton button, bool down) {
    if (const auto i = static_cast<std::size_t>(button); i < kButtons) {
        buttons_[i].Queue(down);
    }
}

void Mouse::QueuePosition(Vector2 position) {
    // The last position before the frame wins; motion and scroll are summed instead.
    pendingPosition_ = position;
    positionChanged_ = true;
}

void Mouse::QueueMotion(Vector2 delta) {
    pendingMotion_ += delta;
}

void Mouse::QueueScroll(Vector2 delta) {
    pendingScroll_ += delta;
}

const ButtonState& Mouse::button(MouseButton button) const {
    const auto i = static_cast<std::size_t>(button);
    return i < kButtons ? buttons_[i].state() : kNoButton;
}

bool Mouse::anyButtonHeld() const {
    return AnyHeld(buttons_);
}

bool Mouse::anyButtonPressedThisFrame() const {
    return AnyPressed(buttons_);
}

// Drops button state and queued movement but keeps the pointer's position, so the next position
// event is measured from where the pointer was.
void Mouse::Reset() {
    ResetAll(buttons_);
    pendingMotion_ = {};
    pendingScroll_ = {};
}

void Mouse::BeginFrame() {
    BeginFrameAll(buttons_);
    delta_ = pendingMotion_;
    if (positionChanged_) {
        // Movement is the queued motion plus the jump between frame positions. Going from x = 100
        // through 120 to 130 in one frame gives 30, since only the last position counts. This must
        // run before position_ is overwritten.
        delta_ += pendingPosition_ - position_;
        position_ = pendingPosition_;
        positionChanged_ = false;
    }
    pendingMotion_ = {};
    scroll_ = pendingScroll_;
    pendingScroll_ = {};
}

std::optional<ControlValue> Mouse::Read(std::string_view control) const {
    for (std::size_t i = 0; i < kButtons; ++i) {
        if (control == kMouseButtonNames[i]) {
            return ButtonValue(buttons_[i].state());
        }
    }
    if (control == "position") {
        return VectorValue(position_);
    }
    if (control == "delta") {
        return VectorValue(delta_);
    }
    if (control == "scroll") {
        return VectorValue(scroll_);
    }
    if (control == "scroll/y") {
        return VectorValue({scroll_.y, 0.0f});
    }
    if (control == "scroll/x") {
        return VectorValue({scroll_.x, 0.0f});
    }
    if (control == "delta/x") {
        return VectorValue({delta_.x, 0.0f});
    }
    if (control == "delta/y") {
        return VectorValue({delta_.y, 0.0f});
    }
    // An unknown control gives no value, which a caller can tell apart from a control at rest.
    return std::nullopt;
}

// ---------------------------------------------------------------- touchscreen

void Touchscreen::QueueTouch(int touchId, TouchPhase phase, Vector2 position) {
    // Id 0 marks a free slot, so an event carrying it cannot be stored as a finger.
    if (touchId != 0 && phase != TouchPhase::None) {
        pending_.push_back({touchId, phase, position});
    }
}

const TouchState& Touchscreen::touch(std::size_t slot) const {
    return slot < kSlots ? touches_[slot] : kNoTouch;
}

const TouchState& Touchscreen::primaryTouch() const {
    return primaryState_;
}

std::size_t Touchscreen::activeTouchCount() const {
    // A finger that lifted this frame still has its id and is counted until the next frame begins.
    return static_cast<std::size_t>(
        std::count_if(touches_.begin(), touches_.end(), [](const TouchState& t) { return t.touchId != 0; }));
}

void Touchscreen::Reset() {
    touches_ = {};
    ResetAll(presses_);
    pending_.clear();
    // kSlots, one past the last index, stands for no primary finger.
    primary_ = kSlots;
    primaryState_ = {};
}

void Touchscreen::BeginFrame() {
    // Fingers that lifted last frame free their slots now.
    for (TouchState& t : touches_) {
        // The ended state stays readable for one full frame. Clearing it before the new events are
        // applied lets a finger landing now take the slot.
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            t = {};
        } else if (t.touchId != 0) {
            // Assumed for a finger that is still down; an event below changes it to Moved or to
            // its end phase.
            t.phase = TouchPhase::Stationary;
        }
        t.delta = {};
    }
    // Runs after slots are freed, so a lifted primary is dropped one frame after its end was
    // shown. Fingers already down do not take its place; the next one to land does.
    if (primary_ < kSlots && touches_[primary_].touchId == 0) {
        primary_ = kSlots;
    }

    for (const Pending& e : pending_) {
        // The index of the finger's slot, or kSlots when no slot holds the id.
        auto slot = static_cast<std::size_t>(
            std::find_if(touches_.begin(), touches_.end(),
                         [&](const TouchState& t) { return t.touchId == e.touchId; }) -
            touches_.begin());
        if (e.phase == TouchPhase::Began) {
            if (slot < kSlots) {
                continue; // already down
            }
            slot = static_cast<std::size_t>(std::find_if(touches_.begin(), touches_.end(),
                                                         [](const TouchState& t) { return t.touchId == 0; }) -
                                            touches_.begin());
            if (slot >= kSlots) {
                continue; // more fingers than slots
            }
            TouchState& t = touches_[slot];
            t.touchId = e.touchId;
            t.phase = TouchPhase::Began;
            t.position = e.position;
            t.startPosition = e.position;
            t.delta = {};
            presses_[slot].Queue(true);
            if (primary_ >= kSlots) {
                primary_ = slot;
            }
            continue;
        }
        if (slot >= kSlots) {
            continue; // a finger we never saw touch
        }
        TouchState& t = touches_[slot];
        // Adds up each step, so several moves in one frame give the total: x from 10 to 14 to 20
        // yields a delta of 10. It needs the old position, hence the order.
        t.delta += e.position - t.position;
        t.position = e.position;
        if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled) {
            t.phase = e.phase;
            presses_[slot].Queue(false);
        } else if (t.phase != TouchPhase::Began) {
            t.phase = TouchPhase::Moved;
        }
    }
    pending_.clear();

    // Runs after the loop above, which queues the presses, so a touch and its press flags change
    // in the same frame.
    BeginFrameAll(presses_);
    for (std::size_t i = 0; i < kSlots; ++i) {
        touches_[i].press = presses_[i].state();
    }
    // A copy taken last, once phase, delta and press are final. It is all zero when there is no
    // primary finger.
    primaryState_ = primary_ < kSlots ? touches_[primary_] : TouchState{};
}

// Accepts "primaryTouch/" or "touch" with a slot number, then a control name. "touch2/position"
// leaves "2/position": the digits before the slash pick slot 2 and the rest names the control.
std::optional<ControlValue> Touchscreen::Read(std::string_view control) const {
    const TouchState* t = nullptr;
    if (control.starts_with("primaryTouch/")) {
        t = &primaryState_;
        control.remove_prefix(13);
    } else if (control.starts_with("touch")) {
        control.remove_prefix(5);
        const std::size_t slash = control.find('/');
        std::size_t slot = kSlots;
        const auto digits = control.substr(0, slash);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
        // The whole part before the slash must be a number below kSlots, so "touch/press" and
        // "touch1x/press" give no value. The slash check also guards slash + 1 below, which would
        // wrap to 0 at npos.
        if (ec != std::errc() || end != digits.data() + digits.size() || slot >= kSlots ||
            slash == std::string_view::npos) {
            return std::nullopt;
        }
        t = &touches_[slot];
        control.remove_prefix(slash + 1);
    } else {
        return std::nullopt;
    }
    if (control == "press") {
        return ButtonValue(t->press);
    }
    if (control == "position") {
        return VectorValue(t->position);
    }
    if (control == "delta") {
        return VectorValue(t->delta);
    }
    if (control == "startPosition") {
        return VectorValue(t->startPosition);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- all devices

void InputDevices::BeginFrame() {
    keyboard.BeginFrame();
    mouse.BeginFrame();
    touchscreen.BeginFrame();
}

void InputDevices::Reset() {
    keyboard.Reset();
    mouse.Reset();
    touchscreen.Reset();
}

std::optional<ControlValue> InputDevices::Read(std::string_view path) const {
    const std::size_t close = path.find('>');
    // The length test must come before path[close + 1] is read, because a path may end at '>'.
    if (!path.starts_with('<') || close == std::string_view::npos || close + 1 >= path.size() ||
        path[close + 1] != '/') {
        return std::nullopt;
    }
    // For "<Mouse>/delta", close is 6: the device is the 5 characters from index 1 and the control
    // starts at index 8.
    const std::string_view device = path.substr(1, close - 1);
    const std::string_view control = path.substr(close + 2);
    if (device == "Keyboard") {
        if (control == "shift" || control == "ctrl" || control == "alt") {
            const Key left = control == "shift"  ? Key::LeftShift
                             : control == "ctrl" ? Key::LeftControl
                                                 : Key::LeftAlt;
            const Key right = control == "shift"  ? Key::RightShift
                              : control == "ctrl" ? Key::RightControl
                                                  : Key::RightAlt;
            const ButtonState& l = keyboard.key(left);
            const ButtonState& r = keyboard.key(right);
            // Either key: held while one is, pressed when the first goes down, released when the last lets
            // go.
            ButtonState s;
            s.held = l.held || r.held;
            // A key held from an earlier frame blocks the press: with left shift already down,
            // pressing right shift reports none. Both going down in the same frame still reports
            // one.
            s.pressedThisFrame = (l.pressedThisFrame || r.pressedThisFrame) &&
                                 !((l.held && !l.pressedThisFrame) || (r.held && !r.pressedThisFrame));
            s.releasedThisFrame = (l.releasedThisFrame || r.releasedThisFrame) && !s.held;
            return ButtonValue(s);
        }
        const Key key = Keyboard::KeyFromControlName(control);
        return key != Key::None ? std::optional(ButtonValue(keyboard.key(key))) : std::nullopt;
    }
    if (device == "Mouse") {
        return mouse.Read(control);
    }
    if (device == "Touchscreen") {
        return touchscreen.Read(control);
    }
    if (device == "Pointer") {
        // Touch takes over from the mouse while a finger is counted, including the frame it lifts,
        // so the release is read from the touch as well.
        if (touchscreen.activeTouchCount() > 0) {
            if (control == "press") {
                return touchscreen.Read("primaryTouch/press");
            }
            return touchscreen.Read("primaryTouch/" + std::string(control));
        }
        // "press" is the one name the mouse lacks, so it maps to the left button; position and
        // delta are named alike on both devices.
        if (control == "press") {
            return mouse.Read("leftButton");
        }
        return mouse.Read(control);
    }
    return std::nullopt;
}

} // namespace engine
