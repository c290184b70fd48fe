#include "core/item_text_keys.h"

#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"

namespace core {

std::string ItemTextKeys::GetItemName(std::uint8_t itemId) {
    return TranslationManager::GetTranslation(SafeStringFormat::Format("Item.Name.{0}", itemId));
}

std::string ItemTextKeys::GetDescription(std::uint8_t itemId) {
    return TranslationManager::GetTranslation(SafeStringFormat::Format("Item.Description.{0}", itemId));
}

std::optional<std::string> ItemTextKeys::GetPropertyText(ItemProperty property) {
    switch (property) {
    case ItemProperty::ContainsMetal:
    case ItemProperty::CanDig:
    case ItemProperty::KeyToEscape:
    case ItemProperty::CanCut:
    case ItemProperty::Useable:
    case ItemProperty::Illegal:
    case ItemProperty::CanOpenVent:
        return TranslationManager::GetTranslation("Item.Property." + std::string(ItemPropertyName(property)));
    default:
        return std::nullopt;
    }
}

std::vector<std::string> ItemTextKeys::GetTipSentences() {
    std::vector<std::string> tips;
    for (const auto& term : engine::Locale::GetTermsList()) {
        if (term.starts_with("Tips.Sentence")) {
            tips.push_back(engine::Locale::GetTranslation(term, true, 0, true));
        }
    }
    return tips;
}

} // namespace core
