#pragma once

#include "engine/assets/locale.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/ui/text_anchor.h"
#include "engine/world/component.h"

#include <string>
#include <vector>

namespace engine {
class Button;
class Dropdown;
class GameObject;
class Image;
class InputField;
class RectTransform;
class Slider;
class Text;
class Toggle;
} // namespace engine

namespace ui {

// Keeps a text element showing the translation of one term (formatted with its arguments through
// the safe formatter), and shows it again whenever the language changes, so a language switch
// relabels every screen at once.
class LocalizedText : public engine::Component {
public:
    std::string term;
    std::vector<std::string> arguments;
    // Put around the translation (rich-text wrappers such as "<nobr>").
    std::string prefix;
    std::string suffix;

    void Awake() override;
    void OnDestroy() override;
    // Sets the term (and arguments) and shows it now.
    void SetTerm(std::string termKey, std::vector<std::string> args = {});
    void Refresh();

private:
    engine::Locale::ListenerId listener_ = 0;
};

// The colours and sizes of the menus' own look.
struct MenuStyle {
    static constexpr engine::Color Panel{0.08f, 0.09f, 0.12f, 0.92f};
    static constexpr engine::Color Backdrop{0.05f, 0.06f, 0.08f, 1.0f};
    static constexpr engine::Color ButtonColor{0.22f, 0.27f, 0.36f, 1.0f};
    static constexpr engine::Color PlayColor{0.18f, 0.62f, 0.30f, 1.0f};
    static constexpr engine::Color FieldColor{0.95f, 0.95f, 0.95f, 1.0f};
    static constexpr engine::Color TextColor{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr engine::Color DarkText{0.1f, 0.1f, 0.1f, 1.0f};
    static constexpr engine::Color CustomSettings{1.0f, 0.72f, 0.3f, 1.0f};
    static constexpr float RowHeight = 44.0f;
    static constexpr int FontSize = 20;
    static constexpr int TitleSize = 30;
};

// Builders of the menus' elements. Every element is anchored: `Place` pins a rectangle of a given
// size at an anchor point of its parent, `Fill` stretches it over the parent with insets.
namespace widgets {

engine::GameObject* Place(const std::string& name, engine::GameObject* parent, engine::Vector2 anchor,
                          engine::Vector2 pivot, engine::Vector2 size, engine::Vector2 position = {});
engine::GameObject* Fill(const std::string& name, engine::GameObject* parent, float left = 0, float right = 0,
                         float top = 0, float bottom = 0);
engine::Image* Background(engine::GameObject* object, engine::Color color,
                          const std::string& sprite = "UI/Background");
// A text filling `object`; `term` is translated (and kept translated) when `translate` is set.
engine::Text* Label(engine::GameObject* object, const std::string& textOrTerm, bool translate, int fontSize,
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);
// A child of a layout group with a fixed height (and width when given).
engine::GameObject* Row(const std::string& name, engine::GameObject* parent, float height,
                        float width = -1.0f);
// A vertical column filling `object` that lays out its children top to bottom.
void Column(engine::GameObject* object, float spacing, int padding = 0, bool expandWidth = true);
void Line(engine::GameObject* object, float spacing, int padding = 0);

engine::Button* MakeButton(engine::GameObject* object, const std::string& term,
                           engine::Color color = MenuStyle::ButtonColor, int fontSize = MenuStyle::FontSize);
engine::InputField* MakeInputField(engine::GameObject* object, const std::string& placeholderTerm);
// A toggle with its label (a term) right of the box.
engine::Toggle* MakeToggle(engine::GameObject* object, const std::string& term);
engine::Dropdown* MakeDropdown(engine::GameObject* object);
engine::Slider* MakeSlider(engine::GameObject* object, float min, float max, bool wholeNumbers);
// The text element of a button (its label child).
engine::Text* ButtonLabel(engine::Button* button);

} // namespace widgets
} // namespace ui
