/*
 * Turns recipe text into craftingData: both constructors hand their text to Load, which parses it
 * and logs a failure rather than throwing it on.
 */
#include "core/crafting_data_manager.h"

#include "core/data_asset_json.h"
#include "engine/base/log.h"

namespace core {

CraftingDataManager::CraftingDataManager() {
    Load(DataAssetJson::LoadText(AssetName), AssetName);
}

CraftingDataManager::CraftingDataManager(std::string_view text, std::string_view assetName) {
    Load(std::string(text), assetName);
}

void CraftingDataManager::Load(std::optional<std::string> text, std::string_view assetName) {
    if (!text) {
        return; // the one failure line is already logged
    }
    try {
        craftingData = CraftingData::FromJson(*text, assetName);
        engine::Log::Info("Finished Loading Craftable Data");
    } catch (const std::exception& e) {
        DataAssetJson::LogFailure(assetName, e.what());
        // A failed parse ends with a default CraftingData, so Data() can still be called
        // afterwards.
        craftingData = CraftingData{};
    }
}

} // namespace core
