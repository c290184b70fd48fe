/*
 * Fetches texts from the engine's locale tables and puts them on text elements. A key goes through
 * GetTranslation, then ApplyTranslationWithString, which fixes the line order and sets text, font
 * and material from the same current language. While the component is enabled it is also
 * registered with the locale as a parameter provider, so the package can call back into
 * GetParameterValue.
 */
#include "core/translation_manager.h"

#include "engine/base/log.h"
#include "engine/ui/text.h"

#include <algorithm>
#include <vector>

namespace core {

std::string TranslationManager::GetTranslation(std::string_view key) {
    return engine::Locale::GetTranslation(key, true, 0, false);
}

void TranslationManager::GetAndApplyTranslation(engine::Text* text, std::string_view key) {
    ApplyTranslationWithString(text, GetTranslation(key));
}

std::string TranslationManager::FixLineOrder(std::string_view value, bool rightToLeft) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The bound check keeps a lone backslash at the very end as it is. The four characters a,
        // backslash, n, b become three, with a line feed in the middle.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            text.push_back('\n');
            ++i;
        } else {
            text.push_back(value[i]);
        }
    }
    if (!rightToLeft || text.find('\n') == std::string::npos) {
        return text;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // The piece after the last line feed is stored even when empty, so the number of line
        // feeds is kept: "a\n" splits into "a" and "" and comes out as "\na".
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::reverse(lines.begin(), lines.end());
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out.push_back('\n');
        }
        out += lines[i];
    }
    return out;
}

void TranslationManager::ApplyTranslationWithString(engine::Text* text, std::string_view value) {
    if (!engine::IsAlive(text)) {
        engine::Log::Warning("Tried to set a text on a missing text element");
        return;
    }
    text->text = FixLineOrder(value, engine::Locale::IsRightToLeft());
    text->fontName = engine::Locale::GetFontName();
    text->materialName = engine::Locale::GetMaterialName();
}

std::optional<std::string> TranslationManager::GetParameterValue(std::string_view name) {
    return engine::Locale::TryGetTranslation(name, false, 0, false);
}

void TranslationManager::OnEnable() {
    // Tables loaded by someone else (another data folder, a test) are kept.
    if (!engine::Locale::IsLoaded()) {
        engine::Locale::Initialize();
    }
    // Enabling again does not register twice. The provider is added before LocalizeAll so that it
    // is already there for parameters met during that pass.
    if (!engine::Locale::HasParameterProvider(this)) {
        engine::Locale::AddParameterProvider(this);
        engine::Locale::LocalizeAll();
    }
}

void TranslationManager::OnDisable() {
    engine::Locale::RemoveParameterProvider(this);
}

// The package keeps a raw pointer; it must never outlive the component.
void TranslationManager::OnDestroy() {
    engine::Locale::RemoveParameterProvider(this);
}

} // namespace core
