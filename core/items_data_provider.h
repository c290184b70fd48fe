#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/items.h"

namespace core {

// The process-wide item definitions, loaded once at start-up from "Data/ItemsData" and kept for the
// life of the program. Main thread only. A missing or malformed asset logs an error naming it and
// leaves an empty (but set-up) database, so every lookup then fails cleanly.
class ItemsDataProvider {
public:
    static constexpr std::string_view AssetName = "Data/ItemsData";

    // Reads the asset through the engine's resources. Logs "Finished Loading Item Data".
    static void LoadItemsData();
    // The same from a given text (tests, tools); `assetName` only names it in the error log.
    static void LoadItemsDataFromText(std::string_view text, std::string_view assetName = AssetName);

    static const ItemsDatabase& Database() { return itemsDatabase; }

    // Throws ItemDataError "Missing item - {id}" for an unknown id.
    static const ItemDefinition& GetItem(std::uint8_t id) { return itemsDatabase.GetItem(id); }
    static const ItemDefinition* FindItem(std::uint8_t id) { return itemsDatabase.FindItem(id); }
    static UseableType GetUseableType(std::uint8_t id) { return itemsDatabase.GetUseableType(id); }
    // The definition's Uses value, or 0 (also for an unknown id).
    static int GetItemUses(std::uint8_t id);
    // "ItemIcons/itemIcon.<id>": the sprite name of the item's icon.
    static std::string GetItemIcon(std::uint8_t id);
    // The item's name in the current language (the translation of "Item.Name.<id>").
    static std::string GetItemNameKey(std::uint8_t id);
    static std::string GetItemDescriptionKey(std::uint8_t id);

private:
    static ItemsDatabase itemsDatabase;
};

} // namespace core
