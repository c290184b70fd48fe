#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/items.h"

namespace core {

// The crafting recipes read from "Data/CraftablesData". One instance is kept by the global manager.
// A missing or malformed asset logs an error naming it and leaves no recipes.
class CraftingDataManager {
public:
    static constexpr std::string_view AssetName = "Data/CraftablesData";

    // Reads the asset through the engine's resources. Logs "Finished Loading Craftable Data".
    CraftingDataManager();
    // The same from a given text.
    explicit CraftingDataManager(std::string_view text, std::string_view assetName = AssetName);

    const CraftingData& Data() const { return craftingData; }
    float GetCraftTime(std::size_t recipeIndex) const { return craftingData.GetCraftTime(recipeIndex); }

    CraftingData craftingData;

private:
    void Load(std::optional<std::string> text, std::string_view assetName);
};

} // namespace core
