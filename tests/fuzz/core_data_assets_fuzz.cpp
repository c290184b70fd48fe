// Feeds arbitrary bytes to the data asset readers as their JSON text, then uses what was read the way
// the game does. A reader may only fail with its own ItemDataError (or, for stored settings, no value);
// any other exception, a crash, a sanitizer report or a stored form that does not read back is a fault.
//
// Input: byte 0 picks the reader, the rest is the text.
//   0 the shared gameplay constants  1 the items asset  2 the craftables asset  3 stored match settings
//   4 stored user settings  5 statistics  6 a leave penalty  7 guide progress  8 the configuration assets
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/configuration_assets.h"
#include "core/crafting_data_manager.h"
#include "core/game_constants.h"
#include "core/game_settings.h"
#include "core/items.h"
#include "core/items_data_provider.h"
#include "core/local_save_storage.h"
#include "engine/base/log.h"

namespace {

using namespace core;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void ReadConstants(std::string_view text) {
    GameConstants constants;
    try {
        constants = GameConstants::FromJson(text);
    } catch (const ItemDataError&) {
        return;
    }
    ItemDefinition item;
    item.Id = 1;
    item.Properties.emplace({ItemProperty::CanDig, ItemProperty::KeyToEscape});
    for (int type = 0; type < 256; ++type) {
        const auto kind = static_cast<std::uint8_t>(type);
        (void)constants.HasRequiredItemForInteraction(kind, &item, PlayerRole::Prisoner);
        (void)constants.HasRequiredItemForInteraction(kind, nullptr, PlayerRole::Prisoner);
        (void)constants.BuyPointsShopData.CanBuy(kind, 1, 3);
    }
    GameSettings settings;
    for (int type = 0; type < GameSettingTypeCount; ++type) {
        (void)constants.GetSettingRange(static_cast<GameSettingType>(type));
    }
    (void)settings.IsWithinRanges(constants.GameSettingsRanges);
    settings.ClampToRanges(constants.GameSettingsRanges);
    (void)settings.IsWithinRanges(constants.GameSettingsRanges);
    (void)settings.ToString();
}

void ReadItems(std::string_view text) {
    ItemsDatabase database;
    try {
        database = ItemsDatabase::FromJson(text);
        database.SetupItems(); // a duplicate id is dropped here
    } catch (const ItemDataError&) {
        return;
    }
    for (int id = 0; id < 256; ++id) {
        const auto itemId = static_cast<std::uint8_t>(id);
        if (const auto* item = database.FindItem(itemId)) {
            Check(item->Id == itemId);
            (void)item->GetUses();
            (void)item->HasProperty(ItemProperty::Useable);
        }
        (void)database.FindUseableType(itemId);
    }
    // The process-wide table goes through the same reader.
    ItemsDataProvider::LoadItemsDataFromText(text);
    Check(ItemsDataProvider::Database().Items.size() == database.Items.size());
}

void ReadCraftables(std::string_view text) {
    CraftingData data;
    try {
        data = CraftingData::FromJson(text);
    } catch (const ItemDataError&) {
        return;
    }
    ItemCollection collection(4);
    collection.SetSlot(ItemStack(21, 1), 0);
    collection.SetSlot(ItemStack(11, 1), 1);
    for (std::size_t i = 0; i <= data.craftables.size() && i < 64; ++i) {
        (void)data.GetCraftTime(i); // one past the end logs and gives the default
        if (i < data.craftables.size()) {
            (void)data.craftables[i].CanCraft(collection);
            (void)data.craftables[i].IsShownInMap(MapId::Map1);
        }
    }
    CraftingDataManager manager(text);
    Check(manager.Data().craftables.size() == data.craftables.size());
}

void ReadSettings(std::string_view text) {
    auto settings = GameSettings::FromJson(text);
    if (!settings) {
        return;
    }
    for (int type = 0; type < GameSettingTypeCount; ++type) {
        (void)settings->GetNumericSetting(static_cast<GameSettingType>(type));
    }
    (void)settings->ToString();
    // What was read is finite, so its stored form must read back as it was written.
    Check(std::isfinite(settings->SpeedMultiplier) && std::isfinite(settings->RunningSpeedMultiplier) &&
          std::isfinite(settings->LootDropMultiplier));
    auto again = GameSettings::FromJson(settings->ToJson());
    Check(again.has_value() && *again == *settings);
}

// A stored record that reads must write a form that reads back the same.
template <typename Record> void ReadRecord(std::string_view text) {
    auto record = Record::FromJson(text, "fuzz");
    if (!record) {
        return;
    }
    auto again = Record::FromJson(record->ToJson(), "fuzz");
    Check(again.has_value() && again->ToJson() == record->ToJson());
}

void ReadPenalty(std::string_view text) {
    auto record = LeavePenaltyRecord::FromJson(text, "fuzz");
    if (!record) {
        return;
    }
    record->SetUpForLocation(LeavePenaltyLocation::Ranked);
    const auto now = UtcTimeText::MinValue() + std::chrono::hours(24 * 365 * 2026);
    (void)record->GetNextPenaltyDuration(now);
    record->AddPenalty(now);
    auto again = LeavePenaltyRecord::FromJson(record->ToJson(), "fuzz");
    Check(again.has_value() && again->ToJson() == record->ToJson());
}

void ReadConfiguration(std::string_view text) {
    try {
        const auto cases = SkinCasesDataAsset::FromJson(text);
        (void)cases.GetRarityOdds();
        (void)cases.GetCaseByDefId(1);
    } catch (const ItemDataError&) {
    }
    try {
        const auto colors = ColorArrayAsset::FromJson(text);
        (void)colors.GetColor(colors.colors.size());
    } catch (const ItemDataError&) {
    }
    try {
        (void)RankedAsset::FromJson(text).GetRankName(RankTier::Unranked);
    } catch (const ItemDataError&) {
    }
    try {
        (void)SkinsInventoryItemsAsset::FromJson(text);
    } catch (const ItemDataError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 9) {
    case 0:
        ReadConstants(text);
        break;
    case 1:
        ReadItems(text);
        break;
    case 2:
        ReadCraftables(text);
        break;
    case 3:
        ReadSettings(text);
        break;
    case 4:
        ReadRecord<SettingsData>(text);
        break;
    case 5:
        ReadRecord<StatsProfile>(text);
        break;
    case 6:
        ReadPenalty(text);
        break;
    case 7:
        ReadRecord<GuidePopupsProgressData>(text);
        break;
    default:
        ReadConfiguration(text);
        break;
    }
    return 0;
}
