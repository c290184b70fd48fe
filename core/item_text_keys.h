#pragma once

#include "core/items.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {

// Translation keys of items and their properties.
class ItemTextKeys {
public:
    static std::string GetItemName(std::uint8_t itemId);
    static std::string GetDescription(std::uint8_t itemId);
    // Only the properties a player is told about have a text; the others give none.
    static std::optional<std::string> GetPropertyText(ItemProperty property);
    // Every "Tips.Sentence..." term, translated with parameters, in table order.
    static std::vector<std::string> GetTipSentences();
};

} // namespace core
