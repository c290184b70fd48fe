#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/game_enums.h"
#include "core/game_settings.h"
#include "core/items.h"
#include "core/player_records.h"

namespace core {

// Prices and limits of the guards' equipment shop. Item id 0 stands for one more search.
struct BuyPointsShopData {
    static constexpr std::uint8_t SearchItemId = 0;

    int SearchesCost = 0;
    std::map<std::uint8_t, int> ItemsCosts;
    // Absent, or an item without an entry: no limit.
    std::optional<std::map<std::uint8_t, int>> ItemsBuyLimit;

    // nullopt for an item without a price (it cannot be bought).
    std::optional<int> GetCost(std::uint8_t itemId) const;
    int GetBuyLimit(std::uint8_t itemId) const; // 0 = no limit
    bool CanBuy(std::uint8_t itemId, int boughtSoFar, int points) const;
};

// Gameplay constants shared with the server, read once at start-up from the shared data asset.
// Interactable kinds are keyed by their wire byte, so this record needs nothing from the match.
struct GameConstants {
    float SightRange = 0.0f;
    int BombDetonationTime = 0;
    int BombExplosionRange = 0;
    int MaxGuardSearchesLeft = 0;
    int StartGuardSearches = 0;
    int ChatMessageMaxLength = 0;
    float MinDelayBetweenMessages = 0.0f;
    // Until the shared asset is read, the kinds that need a tool keep needing it, so constants that
    // failed to load never let a prisoner through a vent, fence or door without the item.
    std::map<std::uint8_t, std::vector<ItemProperty>> interactionItemRequiredProperties =
        DefaultInteractionRequirements();
    float TradeRequestDuration = 0.0f;
    std::uint8_t TradeSlots = 0;
    int PlayerNameMinLength = 0;
    int PlayerNameMaxLength = 0;
    int GameNameMinLength = 0;
    int GameNameMaxLength = 0;
    float PlayerBaseSpeed = 0.0f;
    int LockedDoorCodeLength = 0;
    int PackageDropsAmountStart = 0;
    int PackageDropsAmountPerDay = 0;
    float TrapPositionFreezeSeconds = 0.0f;
    core::BuyPointsShopData BuyPointsShopData;
    double ObjectArrivalTimeFromRequest = 0.0;
    float BuildableVehicleAnimationDuration = 0.0f;
    float SoloEscapeVehicleAnimationDuration = 0.0f;
    float UndergroundFogScaleForPrisoners = 0.0f;
    float UndergroundFogScaleForGuards = 0.0f;
    core::GameSettingsRanges GameSettingsRanges;

    // Guards need nothing; kinds without an entry need nothing; otherwise the item (if any) must
    // have every listed property.
    bool HasRequiredItemForInteraction(std::uint8_t interactableType, const ItemDefinition* item,
                                       PlayerRole role) const;

    // nullopt when the setting has no range.
    std::optional<FloatRange> GetSettingRange(GameSettingType type) const;

    static constexpr std::string_view AssetName = "Data/ServerClientSharedData";

    static std::map<std::uint8_t, std::vector<ItemProperty>> DefaultInteractionRequirements();

    // Reads the shared data asset text. Throws ItemDataError naming the fault for malformed text, a
    // missing key, or a number outside its field's range (non-finite ones included).
    static GameConstants FromJson(std::string_view text);
    // Reads the asset through the engine's resources. A missing or malformed asset logs one error
    // line naming it and gives nullopt: the caller keeps default constants and reports the failure.
    static std::optional<GameConstants> Load();
};

} // namespace core
