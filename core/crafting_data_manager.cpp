#include "core/crafting_data_manager.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/resources.h"

namespace core {

CraftingDataManager::CraftingDataManager() {
    Load(engine::Resources::LoadText(AssetName), AssetName);
}

CraftingDataManager::CraftingDataManager(std::string_view text, std::string_view assetName) {
    Load(std::string(text), assetName);
}

void CraftingDataManager::Load(std::optional<std::string> text, std::string_view assetName) {
    if (!text) {
        engine::Log::Error(fmt::format("Couldn't load data asset {0}", assetName));
        return;
    }
    try {
        craftingData = CraftingData::FromJson(*text);
        engine::Log::Info("Finished Loading Craftable Data");
    } catch (const std::exception& e) {
        engine::Log::Error(fmt::format("Couldn't read data asset {0}: {1}", assetName, e.what()));
        craftingData = CraftingData{};
    }
}

} // namespace core
