/*
 * Both methods pass the element and the string unchanged to TranslationManager; no state is kept
 * here.
 */
#include "core/text_localizer.h"

#include "core/translation_manager.h"

namespace core {

void TextLocalizer::SetText(engine::Text* text, std::string_view value) {
    TranslationManager::ApplyTranslationWithString(text, value);
}

void TextLocalizer::SetTranslatedText(engine::Text* text, std::string_view key) {
    TranslationManager::GetAndApplyTranslation(text, key);
}

} // namespace core
