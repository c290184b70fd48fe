/*
 * Creates the menus' elements in code and keeps their translated texts in the current language.
 * The builders stack on each other: Place and Fill make an anchored child, Background and Label
 * put an image or a text on an object, and the Make functions combine these and hand the parts to
 * the engine's control as handles. A translated Label also gets a LocalizedText, which looks its
 * term up again each time the locale calls its listener.
 */
#include "ui/menu_widgets.h"

#include "core/safe_string_format.h"
#include "core/text_localizer.h"
#include "core/translation_manager.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

namespace ui {

// The listener captures a handle instead of the bare pointer, so a call that comes after this
// component is gone finds the handle empty and does nothing.
void LocalizedText::Awake() {
    engine::Handle<LocalizedText> self(this);
    listener_ = engine::Locale::AddLocalizer(this, [self] {
        if (self) {
            self->Refresh();
        }
    });
    Refresh();
}

void LocalizedText::OnDestroy() {
    // Zero means no listener is registered; resetting the id keeps a repeated call from removing
    // it twice.
    if (listener_ != 0) {
        engine::Locale::RemoveLocalizer(listener_);
        listener_ = 0;
    }
}

void LocalizedText::SetTerm(std::string termKey, std::vector<std::string> args) {
    term = std::move(termKey);
    arguments = std::move(args);
    Refresh();
}

// With an empty term, or no text element on the same object, whatever is shown stays as it is, so
// clearing the term does not blank the text. The prefix and suffix are joined on after formatting
// and are therefore never read as part of the format.
void LocalizedText::Refresh() {
    auto* text = gameObject()->GetComponent<engine::Text>();
    if (text == nullptr || term.empty()) {
        return;
    }
    std::string value = core::TranslationManager::GetTranslation(term);
    // Without arguments the formatter is skipped, and a placeholder in the translation shows as
    // written.
    if (!arguments.empty()) {
        const std::vector<core::FormatArg> args(arguments.begin(), arguments.end());
        value = core::SafeStringFormat::Format(value, args);
    }
    core::TextLocalizer::SetText(text, prefix + value + suffix);
}

namespace widgets {

// Both anchors are the same point, so the size delta is the rectangle's real size whatever the
// parent measures. The position runs from that point to the pivot: anchor and pivot {1, 0.5} with
// position {-6, 0} put the right edge 6 units inside the parent's.
engine::GameObject* Place(const std::string& name, engine::GameObject* parent, engine::Vector2 anchor,
                          engine::Vector2 pivot, engine::Vector2 size, engine::Vector2 position) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    engine::RectTransform* rect = engine::RectOf(object);
    rect->SetAnchors(anchor, anchor);
    rect->SetPivot(pivot);
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    return object;
}

// The anchors span the parent, so the size delta is what the insets take away from it. Insets of
// 10 left and 30 right give a width delta of -40 and a shift of -10: in a parent 200 wide the
// child is 160 wide and runs from 10 to 170. Vertically, a larger top inset moves the centre down.
engine::GameObject* Fill(const std::string& name, engine::GameObject* parent, float left, float right,
                         float top, float bottom) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    engine::RectTransform* rect = engine::RectOf(object);
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetPivot({0.5f, 0.5f});
    rect->SetSizeDelta({-(left + right), -(top + bottom)});
    rect->SetAnchoredPosition({(left - right) / 2.0f, (bottom - top) / 2.0f});
    return object;
}

engine::Image* Background(engine::GameObject* object, engine::Color color, const std::string& sprite) {
    auto* image = object->AddComponent<engine::Image>();
    image->sprite = sprite;
    image->type = engine::Image::Type::Sliced;
    image->color = color;
    return image;
}

engine::Text* Label(engine::GameObject* object, const std::string& textOrTerm, bool translate, int fontSize,
                    engine::TextAnchor alignment) {
    auto* text = object->AddComponent<engine::Text>();
    text->fontSize = fontSize;
    text->alignment = alignment;
    text->color = MenuStyle::TextColor;
    // The text lets the pointer through, so a label lying over a button or toggle does not take
    // its presses.
    text->raycastTarget = false;
    text->wrap = false;
    // A literal text is written once and does not follow a language change.
    if (translate) {
        object->AddComponent<LocalizedText>()->term = textOrTerm;
    } else {
        text->text = textOrTerm;
    }
    return text;
}

// Minimum and preferred size are equal, so the layout group has no smaller size to shrink the row
// to. A width of zero or less, such as the default -1, leaves the width to the group.
engine::GameObject* Row(const std::string& name, engine::GameObject* parent, float height, float width) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    auto* element = object->AddComponent<engine::LayoutElement>();
    element->preferredHeight = height;
    element->minHeight = height;
    if (width > 0) {
        element->preferredWidth = width;
        element->minWidth = width;
    }
    return object;
}

void Column(engine::GameObject* object, float spacing, int padding, bool expandWidth) {
    auto* group = object->AddComponent<engine::VerticalLayoutGroup>();
    group->spacing = spacing;
    group->padding = {padding, padding, padding, padding};
    group->childForceExpandHeight = false;
    group->childForceExpandWidth = expandWidth;
    group->childAlignment = engine::TextAnchor::UpperCenter;
}

// Unlike in Column, children are stretched in height and keep their own widths, so they fill the
// line from the left.
void Line(engine::GameObject* object, float spacing, int padding) {
    auto* group = object->AddComponent<engine::HorizontalLayoutGroup>();
    group->spacing = spacing;
    group->padding = {padding, padding, padding, padding};
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = true;
    group->childAlignment = engine::TextAnchor::MiddleLeft;
}

// An empty term still makes the label, as a blank untranslated text that ButtonLabel can find and
// the caller can fill.
engine::Button* MakeButton(engine::GameObject* object, const std::string& term, engine::Color color,
                           int fontSize) {
    auto* image = Background(object, color, "UI/Button");
    auto* button = object->AddComponent<engine::Button>();
    button->targetGraphic = engine::Handle<engine::Graphic>(image);
    engine::GameObject* label = Fill("Label", object, 6, 6, 2, 2);
    Label(label, term, !term.empty(), fontSize);
    return button;
}

engine::Text* ButtonLabel(engine::Button* button) {
    return button->gameObject()->GetComponentInChildren<engine::Text>(true);
}

// Text and placeholder have the same insets and alignment, so typed text starts exactly where the
// hint stood. Label colours both for dark panels, hence the darker colours set afterwards for the
// light field.
engine::InputField* MakeInputField(engine::GameObject* object, const std::string& placeholderTerm) {
    Background(object, MenuStyle::FieldColor, "UI/InputField");
    auto* field = object->AddComponent<engine::InputField>();
    engine::GameObject* textObject = Fill("Text", object, 10, 10, 4, 4);
    engine::Text* text = Label(textObject, "", false, MenuStyle::FontSize, engine::TextAnchor::MiddleLeft);
    text->color = MenuStyle::DarkText;
    field->textComponent = engine::Handle<engine::Text>(text);
    engine::GameObject* placeholderObject = Fill("Placeholder", object, 10, 10, 4, 4);
    engine::Text* placeholder = Label(placeholderObject, placeholderTerm, !placeholderTerm.empty(),
                                      MenuStyle::FontSize, engine::TextAnchor::MiddleLeft);
    placeholder->color = {0.45f, 0.45f, 0.45f, 1.0f};
    field->placeholder = engine::Handle<engine::Graphic>(placeholder);
    return field;
}

engine::Toggle* MakeToggle(engine::GameObject* object, const std::string& term) {
    auto* toggle = object->AddComponent<engine::Toggle>();
    // The box starts at 4 and is 30 wide, so it ends at 34; the label's left inset of 44 leaves a
    // gap of 10.
    engine::GameObject* box = Place("Box", object, {0, 0.5f}, {0, 0.5f}, {30, 30}, {4, 0});
    auto* boxImage = Background(box, MenuStyle::FieldColor, "UI/InputField");
    toggle->targetGraphic = engine::Handle<engine::Graphic>(boxImage);
    engine::GameObject* check = Fill("Checkmark", box, 4, 4, 4, 4);
    auto* checkImage = check->AddComponent<engine::Image>();
    checkImage->sprite = "UI/Checkmark";
    checkImage->color = MenuStyle::PlayColor;
    checkImage->raycastTarget = false;
    toggle->graphic = engine::Handle<engine::Graphic>(checkImage);
    engine::GameObject* label = Fill("Label", object, 44, 0, 0, 0);
    Label(label, term, !term.empty(), MenuStyle::FontSize, engine::TextAnchor::MiddleLeft);
    // The whole row catches the pointer, so a press on the label flips the toggle too.
    auto* hit = object->AddComponent<engine::Image>();
    hit->color = {0, 0, 0, 0};
    return toggle;
}

engine::Dropdown* MakeDropdown(engine::GameObject* object) {
    auto* image = Background(object, MenuStyle::FieldColor, "UI/InputField");
    auto* dropdown = object->AddComponent<engine::Dropdown>();
    dropdown->targetGraphic = engine::Handle<engine::Graphic>(image);
    // The right inset of 30 keeps the caption off the arrow, which takes 20 units plus its 6 from
    // the edge.
    engine::GameObject* caption = Fill("Caption", object, 10, 30, 2, 2);
    engine::Text* text = Label(caption, "", false, MenuStyle::FontSize, engine::TextAnchor::MiddleLeft);
    text->color = MenuStyle::DarkText;
    dropdown->captionText = engine::Handle<engine::Text>(text);
    engine::GameObject* arrow = Place("Arrow", object, {1, 0.5f}, {1, 0.5f}, {20, 20}, {-6, 0});
    auto* arrowImage = arrow->AddComponent<engine::Image>();
    arrowImage->sprite = "UI/DropdownArrow";
    arrowImage->color = MenuStyle::DarkText;
    arrowImage->raycastTarget = false;
    return dropdown;
}

// Track, fill and handle are created in that order so that the knob draws on top. The insets of 14
// leave a thin bar: in a slider 44 high the track is 16 high. The value itself is left for the
// caller to set.
engine::Slider* MakeSlider(engine::GameObject* object, float min, float max, bool wholeNumbers) {
    engine::GameObject* track = Fill("Track", object, 0, 0, 14, 14);
    Background(track, {0.3f, 0.3f, 0.3f, 1.0f})->raycastTarget = false;
    engine::GameObject* fillArea = Fill("FillArea", object, 0, 0, 14, 14);
    engine::GameObject* fill = engine::GameObject::Create("Fill", fillArea);
    engine::RectOf(fill)->Stretch();
    Background(fill, MenuStyle::PlayColor)->raycastTarget = false;
    engine::GameObject* handleArea = Fill("HandleArea", object, 0, 0, 0, 0);
    engine::GameObject* handle = engine::GameObject::Create("Handle", handleArea);
    engine::RectTransform* handleRect = engine::RectOf(handle);
    handleRect->SetSizeDelta({20, 0});
    auto* knob = handle->AddComponent<engine::Image>();
    knob->sprite = "UI/Knob";
    knob->raycastTarget = false;
    // The visible parts ignore the pointer, so this transparent image takes it for them, over the
    // slider's whole height and not just the thin bar.
    auto* hit = object->AddComponent<engine::Image>();
    hit->color = {0, 0, 0, 0};
    auto* slider = object->AddComponent<engine::Slider>();
    slider->fillRect = engine::Handle<engine::RectTransform>(engine::RectOf(fill));
    slider->handleRect = engine::Handle<engine::RectTransform>(handleRect);
    slider->minValue = min;
    slider->maxValue = max;
    slider->wholeNumbers = wholeNumbers;
    return slider;
}

} // namespace widgets
} // namespace ui
