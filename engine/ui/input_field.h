#pragma once

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

#include <string>

namespace engine {

// A one-line text entry. A click (or ActivateInputField) focuses it; while focused it takes the typed
// text, Backspace removes the last character, Ctrl+C copies the whole text and Ctrl+V pastes, and
// Enter (either Enter key) or Escape ends the edit. Focus also ends when the selection moves away.
// The character limit counts UTF-16 code units and never lets a character be split: a character
// that does not fit whole is refused. The content type filters what can be typed.
class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
public:
    enum class ContentType : std::uint8_t {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
    };

    // Raised with the new text on every change by the user or SetText.
    Event<const std::string&> onValueChanged;
    // Raised with the text when an edit ends (Enter, Escape, focus lost, DeactivateInputField).
    Event<const std::string&> onEndEdit;
    // 0: no limit. Counts UTF-16 code units.
    int characterLimit = 0;
    ContentType contentType = ContentType::Standard;
    // Shows the text (rich text is turned off on it, so typed tags stay literal).
    Handle<Text> textComponent;
    // Shown while the text is empty.
    Handle<Graphic> placeholder;

    const std::string& text() const { return text_; }
    // Cut to the limit; raises onValueChanged when the text changes.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& data) override;
    void OnUpdateSelected() override;
    void OnDeselect() override;
    void Start() override;

    // Whether `cp` may be appended to `current` under the content type.
    bool Accepts(const std::string& current, char32_t cp) const;

private:
    void Set(std::string_view text, bool notify);
    void Append(std::string_view typed);
    void EndEdit();
    void UpdateLabel();

    std::string text_;
    std::string composition_; // shown after the text while focused, not part of it
    bool focused_ = false;
};

} // namespace engine
