#include "core/items_data_provider.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/resources.h"

namespace core {

ItemsDatabase ItemsDataProvider::itemsDatabase;

void ItemsDataProvider::LoadItemsData() {
    auto text = engine::Resources::LoadText(AssetName);
    if (!text) {
        engine::Log::Error(fmt::format("Couldn't load data asset {0}", AssetName));
        itemsDatabase = ItemsDatabase{};
        itemsDatabase.SetupItems();
        return;
    }
    LoadItemsDataFromText(*text, AssetName);
}

void ItemsDataProvider::LoadItemsDataFromText(std::string_view text, std::string_view assetName) {
    // Loading again replaces the table whole: a half-filled lookup is never left behind.
    try {
        ItemsDatabase database = ItemsDatabase::FromJson(text);
        engine::Log::Info("Finished Loading Item Data");
        database.SetupItems();
        itemsDatabase = std::move(database);
    } catch (const std::exception& e) {
        engine::Log::Error(fmt::format("Couldn't read data asset {0}: {1}", assetName, e.what()));
        itemsDatabase = ItemsDatabase{};
        itemsDatabase.SetupItems();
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
    return fmt::format("Item.Name.{0}", id);
}

std::string ItemsDataProvider::GetItemDescriptionKey(std::uint8_t id) {
    return fmt::format("Item.Description.{0}", id);
}

} // namespace core
