#pragma once

#include "engine/assets/locale.h"
#include "engine/world/component.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Text;
}

namespace core {

// The program's door to the localisation package. The static operations work without an
// instance; the component, while enabled, makes sure the package is loaded and serves the
// package's {[NAME]} parameter look-ups from the translation tables. Translations are read on
// every call, never cached, so a language switch shows at the next look-up.
class TranslationManager : public engine::Component, public engine::ILocalizationParamsProvider {
public:
    // The current language's text of `key`, fixed for right-to-left display, without parameters.
    static std::string GetTranslation(std::string_view key);
    static void GetAndApplyTranslation(engine::Text* text, std::string_view key);
    // Turns the two characters backslash-n into line feeds, puts the lines of a right-to-left text
    // in display order, and gives the element the language's font and font material.
    static void ApplyTranslationWithString(engine::Text* text, std::string_view value);
    // The line-order fix alone: a right-to-left text with several lines shows its last line first.
    static std::string FixLineOrder(std::string_view value, bool rightToLeft);

    // The translation of `name` without right-to-left fixing, or none when the tables lack it.
    // Its own parameters are not expanded, so a term naming itself cannot loop.
    std::optional<std::string> GetParameterValue(std::string_view name) override;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

} // namespace core
