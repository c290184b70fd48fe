/*
 * Turns control paths such as "<Mouse>/delta/x" into ControlPath values and reads those values
 * from Input. ParseControlPath splits the text at slashes, checks the device in angle brackets and
 * hands the parts to that device's parser, which fills in kind, index, touch and axis or gives
 * nullopt. The read functions go the other way, picking an Input query by kind and shaping the
 * result as a float or a vector. Parsing does not look at input state, so a path can be parsed
 * once and its result read every frame.
 */
#include "engine/input/control_path.h"

#include "engine/input.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Compares without regard to case, one byte at a time. Sizes are compared first, so the loop can
// index both views with the same i.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, and plain char may be
        // signed, so each byte goes through unsigned char first.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The view does not own its text. The table below fills it from string literals, which live as
// long as the program.
struct KeyName {
    std::string_view name;
    Key key;
};

// The table is built once, on the first call, and later calls share it. ParseKeyboard scans it
// from the front and takes the first match, so a new name must differ from the others by more than
// case.
const std::vector<KeyName>& KeyNames() {
    static const std::vector<KeyName> names = [] {
        std::vector<KeyName> out;
        static constexpr std::string_view letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                                       "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                                       "s", "t", "u", "v", "w", "x", "y", "z"};
        for (std::size_t i = 0; i < 26; ++i) {
            // Relies on A to Z standing next to each other in Key, in alphabetical order. For "c",
            // i is 2 and Key::A + 2 is Key::C. A value inserted between the letters would shift
            // the names after it onto wrong keys.
            out.push_back({letters[i], static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(i))});
        }
        static constexpr std::string_view digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (std::size_t i = 0; i < 10; ++i) {
            // Needs Alpha0 to Alpha9 to be consecutive and to start at zero, so that the digit
            // equals its offset: "7" gives Alpha0 + 7, which is Alpha7.
            out.push_back({digits[i], static_cast<Key>(static_cast<int>(Key::Alpha0) + static_cast<int>(i))});
        }
        static constexpr std::string_view functions[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                                         "f7", "f8", "f9", "f10", "f11", "f12"};
        for (std::size_t i = 0; i < 12; ++i) {
            // The offset is one less than the number in the name: "f1" has i = 0 and "f12" has i =
            // 11, so F1 to F12 must stay consecutive too.
            out.push_back({functions[i], static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(i))});
        }
        // These keys have no computable name, so each is paired by hand. Some path names differ
        // from the enumerator, as "enter" does for Key::Return and "leftCtrl" for
        // Key::LeftControl.
        const KeyName rest[] = {
            {"space", Key::Space},
            {"enter", Key::Return},
            {"escape", Key::Escape},
            {"tab", Key::Tab},
            {"backspace", Key::Backspace},
            {"delete", Key::Delete},
            {"insert", Key::Insert},
            {"home", Key::Home},
            {"end", Key::End},
            {"pageUp", Key::PageUp},
            {"pageDown", Key::PageDown},
            {"upArrow", Key::UpArrow},
            {"downArrow", Key::DownArrow},
            {"leftArrow", Key::LeftArrow},
            {"rightArrow", Key::RightArrow},
            {"leftShift", Key::LeftShift},
            {"rightShift", Key::RightShift},
            {"leftCtrl", Key::LeftControl},
            {"rightCtrl", Key::RightControl},
            {"leftAlt", Key::LeftAlt},
            {"rightAlt", Key::RightAlt},
            {"minus", Key::Minus},
            {"equals", Key::Equals},
            {"comma", Key::Comma},
            {"period", Key::Period},
            {"slash", Key::Slash},
            {"backslash", Key::Backslash},
            {"semicolon", Key::Semicolon},
            {"quote", Key::Quote},
            {"leftBracket", Key::LeftBracket},
            {"rightBracket", Key::RightBracket},
            {"backquote", Key::BackQuote},
        };
        out.insert(out.end(), std::begin(rest), std::end(rest));
        return out;
    }();
    return names;
}

// The parts are views into text, so they must not outlive the string behind it. Empty parts are
// kept rather than dropped, which lets the parsers refuse stray slashes by counting parts.
std::vector<std::string_view> SplitPath(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The comparison is <= so that a slash at the very end still yields a last, empty part: "a/"
    // gives "a" and "", and an empty text gives one empty part. After the final part start is size
    // + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "x" / "y" after a vector control; no part at all is the whole vector.
bool ParseAxis(const std::vector<std::string_view>& parts, std::size_t at, ControlPath& out) {
    // at is the position where an axis would stand: 2 after "<Mouse>/delta", 3 after
    // "<Touchscreen>/touch1/position". Exactly that many parts means that no axis was written.
    if (parts.size() == at) {
        out.axis = -1;
        return true;
    }
    // More than one part after the vector is refused, so "<Mouse>/delta/x/y" names nothing.
    if (parts.size() != at + 1) {
        return false;
    }
    if (SameText(parts[at], "x")) {
        out.axis = 0;
        return true;
    }
    if (SameText(parts[at], "y")) {
        out.axis = 1;
        return true;
    }
    return false;
}

// Expects parts[0] to be the device already matched by the caller. A key has nothing below it, so
// exactly two parts are accepted and "<Keyboard>/w/" fails on its empty third part.
std::optional<ControlPath> ParseKeyboard(const std::vector<std::string_view>& parts) {
    if (parts.size() != 2) {
        return std::nullopt;
    }
    ControlPath out;
    out.device = ControlDevice::Keyboard;
    // Tested ahead of the table because it stands for no single Key; index keeps its default and
    // carries no meaning for this kind.
    if (SameText(parts[1], "anyKey")) {
        out.kind = ControlKind::AnyKey;
        return out;
    }
    for (const KeyName& k : KeyNames()) {
        if (SameText(parts[1], k.name)) {
            out.kind = ControlKind::Key;
            out.index = static_cast<int>(k.key);
            return out;
        }
    }
    return std::nullopt;
}

// Buttons are tried first, then vectors. Only vectors may be followed by an axis.
std::optional<ControlPath> ParseMouse(const std::vector<std::string_view>& parts) {
    if (parts.size() < 2) {
        return std::nullopt;
    }
    ControlPath out;
    out.device = ControlDevice::Mouse;
    static constexpr std::pair<std::string_view, MouseButton> buttons[] = {
        {"leftButton", MouseButton::Left},
        {"rightButton", MouseButton::Right},
        {"middleButton", MouseButton::Middle}};
    for (const auto& [name, button] : buttons) {
        if (SameText(parts[1], name)) {
            // A button has no components, so "<Mouse>/leftButton/x" is refused here instead of
            // having its tail ignored.
            if (parts.size() != 2) {
                return std::nullopt;
            }
            out.kind = ControlKind::Button;
            out.index = static_cast<int>(button);
            return out;
        }
    }
    static constexpr std::pair<std::string_view, ControlKind> vectors[] = {
        {"position", ControlKind::Position}, {"delta", ControlKind::Delta}, {"scroll", ControlKind::Scroll}};
    for (const auto& [name, kind] : vectors) {
        if (SameText(parts[1], name)) {
            out.kind = kind;
            return ParseAxis(parts, 2, out) ? std::optional<ControlPath>(out) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Needs at least three parts: the device, which touch, and what to read from it.
std::optional<ControlPath> ParseTouchscreen(const std::vector<std::string_view>& parts) {
    if (parts.size() < 3) {
        return std::nullopt;
    }
    ControlPath out;
    out.device = ControlDevice::Touchscreen;
    std::string_view touch = parts[1];
    if (SameText(touch, "primaryTouch")) {
        // The size test comes first, so substr and touch[5] are in range. Just one digit is
        // accepted: "touch1" gives touch 1, while "touch12" has seven characters and is refused.
        out.touch = -1;
    } else if (touch.size() == 6 && SameText(touch.substr(0, 5), "touch") && touch[5] >= '0' &&
               touch[5] <= '9') {
        out.touch = touch[5] - '0';
    } else {
        return std::nullopt;
    }
    // A press is a plain on/off control, so no axis may follow it; position and delta go on to
    // ParseAxis below.
    if (SameText(parts[2], "press")) {
        out.kind = ControlKind::Press;
        return parts.size() == 3 ? std::optional<ControlPath>(out) : std::nullopt;
    }
    if (SameText(parts[2], "position")) {
        out.kind = ControlKind::Position;
    } else if (SameText(parts[2], "delta")) {
        out.kind = ControlKind::Delta;
    } else {
        return std::nullopt;
    }
    return ParseAxis(parts, 3, out) ? std::optional<ControlPath>(out) : std::nullopt;
}

// Ignores the axis and returns both components. Picking x, y or the length is left to
// ReadControlFloat.
Vector2 ReadVectorRaw(const ControlPath& c) {
    if (c.device == ControlDevice::Mouse) {
        switch (c.kind) {
        case ControlKind::Position:
            return Input::pointerPosition();
        case ControlKind::Delta:
            return Input::pointerDelta();
        case ControlKind::Scroll:
            return Input::scrollDelta();
        default:
            break;
        }
    }
    return {};
}

// A press and release between two frames still reads as pressed for the one frame that sees it.
float ReadButtonRaw(const ControlPath& c) {
    switch (c.kind) {
    case ControlKind::Key: {
        // Undoes the cast in ParseKeyboard, which stored the Key's numeric value in index. Buttons
        // below take the same round trip through MouseButton.
        auto key = static_cast<Key>(c.index);
        return Input::GetKey(key) || Input::GetKeyDown(key) ? 1.0f : 0.0f;
    }
    case ControlKind::AnyKey:
        return Input::AnyKey() ? 1.0f : 0.0f;
    case ControlKind::Button: {
        auto button = static_cast<MouseButton>(c.index);
        return Input::GetMouseButton(button) || Input::GetMouseButtonDown(button) ? 1.0f : 0.0f;
    }
    default:
        return 0.0f;
    }
}

} // namespace

std::optional<ControlPath> ParseControlPath(std::string_view path) {
    auto parts = SplitPath(path);
    // The size test guards front and back against an empty part and demands at least one character
    // between the brackets, so "<>" is refused.
    if (parts.size() < 2 || parts[0].size() < 3 || parts[0].front() != '<' || parts[0].back() != '>') {
        return std::nullopt;
    }
    // Strips the two brackets: "<Mouse>" has 7 characters, and the 5 from position 1 are "Mouse".
    std::string_view device = parts[0].substr(1, parts[0].size() - 2);
    if (SameText(device, "Keyboard")) {
        return ParseKeyboard(parts);
    }
    if (SameText(device, "Mouse")) {
        return ParseMouse(parts);
    }
    if (SameText(device, "Touchscreen")) {
        return ParseTouchscreen(parts);
    }
    return std::nullopt;
}

// A single axis keeps its sign, while a whole vector collapses to its length and loses its
// direction. With a delta of (3, -4), axis 1 reads -4 and the whole vector reads 5.
float ReadControlFloat(const ControlPath& control) {
    if (control.kind == ControlKind::Position || control.kind == ControlKind::Delta ||
        control.kind == ControlKind::Scroll) {
        Vector2 v = ReadVectorRaw(control);
        if (control.axis == 0) {
            return v.x;
        }
        if (control.axis == 1) {
            return v.y;
        }
        return v.magnitude();
    }
    return ReadButtonRaw(control);
}

// A path with an axis is not a vector by IsVector, so its value lands in x whichever axis it
// names: with a delta of (3, -4), "<Mouse>/delta/y" gives (-4, 0).
Vector2 ReadControlVector(const ControlPath& control) {
    if (control.IsVector()) {
        return ReadVectorRaw(control);
    }
    return {ReadControlFloat(control), 0.0f};
}

} // namespace engine
