/*
 * Holds the one shared item table and builds the names and keys derived from an item id. Both load
 * paths end in a table that has been through SetupItems, filled on success and empty on failure,
 * and the lookups read whichever was stored last.
 */
#include "core/items_data_provider.h"

#include <fmt/format.h>

#include "core/data_asset_json.h"
#include "core/item_text_keys.h"
#include "engine/base/log.h"

namespace core {

ItemsDatabase ItemsDataProvider::itemsDatabase;

void ItemsDataProvider::LoadItemsData() {
    auto text = DataAssetJson::LoadText(AssetName);
    if (!text) {
        // A fresh database is needed because SetupItems throws when called twice on the same one.
        itemsDatabase = ItemsDatabase{};
        itemsDatabase.SetupItems(AssetName);
        return;
    }
    LoadItemsDataFromText(*text, AssetName);
}

void ItemsDataProvider::LoadItemsDataFromText(std::string_view text, std::string_view assetName) {
    // Loading again replaces the table whole: a half-filled lookup is never left behind.
    try {
        ItemsDatabase database = ItemsDatabase::FromJson(text, assetName);
        engine::Log::Info("Finished Loading Item Data");
        // Set-up runs on the local copy, so the shared table is replaced only once this call has
        // succeeded.
        database.SetupItems(assetName);
        itemsDatabase = std::move(database);
    } catch (const std::exception& e) {
        DataAssetJson::LogFailure(assetName, e.what());
        itemsDatabase = ItemsDatabase{};
        itemsDatabase.SetupItems(assetName);
    }
}

int ItemsDataProvider::GetItemUses(std::uint8_t id) {
    const auto* item = itemsDatabase.FindItem(id);
    return item ? item->GetUses() : 0;
}

std::string ItemsDataProvider::GetItemIcon(std::uint8_t id) {
    return fmt::format("ItemIcons/itemIcon.{0}", id);
}

std::string ItemsDataProvider::GetItemNameKey(std::uint8_t id) {
    return ItemTextKeys::GetItemName(id);
}

std::string ItemsDataProvider::GetItemDescriptionKey(std::uint8_t id) {
    return fmt::format("Item.Description.{0}", id);
}

} // namespace core
