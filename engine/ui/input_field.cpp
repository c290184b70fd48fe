/*
 * Runs the editing of a text field: focus, keys, paste, limits and the label that shows the
 * result. While the field is focused, OnUpdateSelected reads the keyboard and sends typed and
 * pasted text through Append, which filters it character by character. Append, Backspace and the
 * public setters all end in Set, the one place where text_ changes and the change event is raised.
 * UpdateLabel then brings the text component and the placeholder in line with the state.
 */
#include "engine/ui/input_field.h"

#include "engine/base/utf8.h"
#include "engine/input/input.h"
#include "engine/platform/screen.h"
#include "engine/world/game_object.h"

namespace engine {

namespace {
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ControlHeld() {
    return Input::GetKey(Key::LeftControl) || Input::GetKey(Key::RightControl);
}
} // namespace

bool InputField::Accepts(const std::string& current, char32_t cp) const {
    if (cp < 0x20 || cp == 0x7F) {
        return false; // control characters, line breaks included: the field is one line
    }
    switch (contentType) {
    case ContentType::Standard:
    case ContentType::Autocorrected:
    case ContentType::Password:
        return true;
    case ContentType::IntegerNumber:
        // Append tests against the text built so far, so pasting "1-2" into an empty field gives
        // "12".
        return IsDigit(cp) || (cp == '-' && current.empty());
    case ContentType::DecimalNumber:
        return IsDigit(cp) || (cp == '-' && current.empty()) ||
               (cp == '.' && current.find('.') == std::string::npos);
    case ContentType::Pin:
        return IsDigit(cp);
    case ContentType::Alphanumeric:
        return IsDigit(cp) || IsAsciiLetter(cp);
    case ContentType::Name:
        // Every code point from U+00C0 up passes, which lets in accented and non-Latin letters.
        return cp == ' ' || cp == '\'' || cp == '-' || IsAsciiLetter(cp) || cp >= 0xC0;
    case ContentType::EmailAddress:
        if (cp == '@') {
            return current.find('@') == std::string::npos;
        }
        return IsDigit(cp) || IsAsciiLetter(cp) ||
               std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.").find(cp) != std::u32string_view::npos;
    }
    return false;
}

void InputField::Start() {
    UpdateLabel();
}

void InputField::SetText(std::string_view text) {
    Set(text, true);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    Set(text, false);
}

void InputField::Set(std::string_view text, bool notify) {
    // Whatever the caller passes, the field holds valid UTF-8 (bad bytes become U+FFFD, as typing and
    // pasting give), so the label, the limit and every reader of text() see whole characters.
    const std::vector<char32_t> codePoints = DecodeUtf8(text);
    const std::string whole = EncodeUtf8(std::u32string_view(codePoints.data(), codePoints.size()));
    // The content type is not checked here, so SetText can store text that typing would refuse.
    std::string value =
        characterLimit > 0 ? TruncateUtf16(whole, static_cast<std::size_t>(characterLimit)) : whole;
    if (value == text_) {
        // The label can be out of date even when the text is not, for example after a change of
        // contentType.
        UpdateLabel();
        return;
    }
    text_ = std::move(value);
    // Text and label are updated before the event, so a listener that reads text() gets the new
    // value.
    UpdateLabel();
    if (notify) {
        onValueChanged.Invoke(text_);
    }
}

void InputField::Append(std::string_view typed) {
    std::string next = text_;
    std::size_t units = Utf16Length(next);
    for (char32_t cp : DecodeUtf8(typed)) {
        if (!Accepts(next, cp)) {
            continue;
        }
        // With a limit of 5 and 4 units used, an emoji of 2 units is skipped, but a letter after
        // it still fits because the loop goes on.
        if (characterLimit > 0 && units + Utf16Units(cp) > static_cast<std::size_t>(characterLimit)) {
            continue; // a character that does not fit whole is refused
        }
        AppendUtf8(next, cp);
        units += Utf16Units(cp);
    }
    // When nothing was accepted, next equals text_ and Set raises no event.
    Set(next, true);
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) {
        return;
    }
    focused_ = true;
    Select();
    UpdateLabel();
}

void InputField::DeactivateInputField() {
    // After Enter or Escape the field is no longer focused, so a later deselect does not raise
    // onEndEdit a second time.
    if (focused_) {
        EndEdit();
    }
}

void InputField::EndEdit() {
    // Cleared before the event, so a listener that moves the selection does not end the edit
    // again. An unfinished composition is dropped, while text_ stays as edited, after Escape too.
    focused_ = false;
    composition_.clear();
    UpdateLabel();
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& data) {
    if (data.button == MouseButton::Left) {
        ActivateInputField();
    }
}

void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::OnUpdateSelected() {
    if (!focused_ || !IsInteractable()) {
        return;
    }
    if (Input::GetKeyDown(Key::Return) || Input::GetKeyDown(Key::KeypadEnter) ||
        Input::GetKeyDown(Key::Escape)) {
        EndEdit();
        return;
    }
    if (ControlHeld()) {
        if (Input::GetKeyDown(Key::C)) {
            Clipboard::SetText(text_);
        }
        if (Input::GetKeyDown(Key::V)) {
            Append(Clipboard::text());
        }
        // Nothing more is read while Control is down, so the letter of a shortcut is not typed as
        // text.
        return;
    }
    if (Input::GetKeyDown(Key::Backspace) && !text_.empty()) {
        // Works on code points, since removing a single byte could leave broken UTF-8. It runs
        // before the typed text is added, so Backspace and a letter in one frame replace the last
        // character.
        auto cps = DecodeUtf8(text_);
        cps.pop_back();
        Set(EncodeUtf8(std::u32string_view(cps.data(), cps.size())), true);
    }
    if (const std::string& typed = Input::inputString(); !typed.empty()) {
        Append(typed);
    }
    if (const std::string& composing = Input::compositionString(); composing != composition_) {
        composition_ = composing;
        UpdateLabel();
    }
}

void InputField::UpdateLabel() {
    if (textComponent) {
        textComponent->richText = false;
        if (contentType == ContentType::Password || contentType == ContentType::Pin) {
            // One star per code point, not per byte: "é" shows a single star. A composition is not
            // shown for these types.
            textComponent->text.assign(DecodeUtf8(text_).size(), '*');
        } else {
            textComponent->text = text_;
            if (focused_) {
                textComponent->text += composition_;
            }
        }
    }
    if (placeholder && placeholder->enabled() != text_.empty()) {
        placeholder->SetEnabled(text_.empty());
    }
}

} // namespace engine
