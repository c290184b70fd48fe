#pragma once

#include <string_view>

namespace engine {
class Text;
}

namespace core {

// The short form the windows use to put texts into their elements.
class TextLocalizer {
public:
    // A ready text (already translated or not translatable, such as a player name).
    static void SetText(engine::Text* text, std::string_view value);
    // The translation of `key`.
    static void SetTranslatedText(engine::Text* text, std::string_view key);
};

} // namespace core
