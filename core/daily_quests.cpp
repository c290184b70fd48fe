/*
 * Reads the quest rows, draws a quest from them, and stores and restores the player's quest state.
 * The asset is read strictly, where one bad row rejects it whole, while a saved record is read
 * field by field and keeps what it can. RegenerateIfDue ties the parts together: it asks
 * GetTimeForNewQuests whether the wait is over, then lets NewQuest pick a row. Randomness and the
 * current time come in as arguments, so the caller decides both.
 */
#include "core/daily_quests.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_asset_json.h"
#include "core/items.h"
#include "core/stats_profile.h"
#include "engine/base/log.h"

namespace core {
namespace {

using Json = nlohmann::json;

// Tries each StatType number in turn and compares its text with the given name, so the match is
// exact, including case. A name that fits none is refused, and since Refuse never returns, no
// value is needed after it.
StatType StatNamed(const Json& value) {
    const std::string name = DataAssetJson::ToString(value, "statistic");
    for (int type = 0; type < StatTypeCount; ++type) {
        if (ToString(static_cast<StatType>(type)) == name) {
            return static_cast<StatType>(type);
        }
    }
    DataAssetJson::Refuse("statistic", value);
}

// The range is checked before the cast, so the number 9 or -1 is refused instead of becoming a
// QuestType without an enumerator.
QuestType ToQuestType(const Json& value) {
    return static_cast<QuestType>(DataAssetJson::ToInteger(value, 0, QuestTypeCount - 1, "quest type"));
}

} // namespace

// Returns a pointer into questDatas, so it is valid only while the asset lives and its rows are
// not changed.
const QuestData* QuestsDataAsset::GetQuestData(QuestType type) const {
    for (const auto& row : questDatas) {
        if (row.questType == type) {
            return &row;
        }
    }
    engine::Log::Error("Missing quest data");
    return nullptr;
}

QuestsDataAsset QuestsDataAsset::FromJson(std::string_view text) {
    const Json json = DataAssetJson::ParseObject(text);
    QuestsDataAsset asset;
    asset.secondsToRegenerateQuests =
        DataAssetJson::ToInt(json.at("secondsToRegenerateQuests"), "secondsToRegenerateQuests");
    asset.minPlayersForQuests = DataAssetJson::ToInt(json.at("minPlayersForQuests"), "minPlayersForQuests");
    const Json& rows = json.at("questDatas");
    if (!rows.is_array()) {
        DataAssetJson::Refuse("questDatas", rows);
    }
    for (const Json& entry : rows) {
        // The checks run in this order because looking up a missing key with [] on a const JSON
        // value is undefined. The fields read with at() need no such check: a missing one throws.
        if (!entry.is_object() || !entry.contains("affectedByStats") ||
            !entry["affectedByStats"].is_array()) {
            DataAssetJson::Refuse("quest data", entry);
        }
        QuestData row;
        row.questType = ToQuestType(entry.at("questType"));
        // The lower bound of 1 keeps a fresh quest with progress 0 from counting as complete at
        // once; the upper bound, 1048576, fits an int.
        row.amountToFinish = static_cast<int>(
            DataAssetJson::ToInteger(entry.at("amountToFinish"), 1, 1 << 20, "amountToFinish"));
        for (const Json& stat : entry["affectedByStats"]) {
            row.affectedByStats.push_back(StatNamed(stat));
        }
        // A second row of a type would never be read: the first is the one that counts.
        if (std::any_of(asset.questDatas.begin(), asset.questDatas.end(),
                        [&](const QuestData& other) { return other.questType == row.questType; })) {
            throw ItemDataError(
                fmt::format("a second row for quest type {0}", static_cast<int>(row.questType)));
        }
        asset.questDatas.push_back(std::move(row));
    }
    return asset;
}

// Both failures, no text and text that does not parse, end in an asset without rows. NewQuest and
// RegenerateIfDue handle that case, so the caller need not test for it.
QuestsDataAsset QuestsDataAsset::Load() {
    const auto text = DataAssetJson::LoadText(AssetName);
    if (!text) {
        return QuestsDataAsset{};
    }
    try {
        return FromJson(*text);
    } catch (const std::exception& e) {
        DataAssetJson::LogFailure(AssetName, e.what());
        return QuestsDataAsset{};
    }
}

std::optional<QuestProgress> DailyQuestsSaveData::NewQuest(const QuestsDataAsset& data,
                                                           std::mt19937& random) {
    // A type without a row could never be finished or even described, so it is never drawn.
    if (data.questDatas.empty()) {
        engine::Log::Error("Missing quest data");
        return std::nullopt;
    }
    // The distribution includes both ends, so three rows give 0..2. With no rows the subtraction
    // would wrap to a huge index, which the check above prevents.
    std::uniform_int_distribution<std::size_t> pick(0, data.questDatas.size() - 1);
    const QuestData& row = data.questDatas[pick(random)];
    // The target is copied into the quest, so a stored quest keeps its amount even if the asset's
    // row changes later.
    return QuestProgress{row.questType, 0, row.amountToFinish};
}

std::int64_t DailyQuestsSaveData::GetTimeForNewQuests(const QuestsDataAsset& data, UtcTime now) const {
    if (currentQuestProgress) {
        engine::Log::Info("The quests were not finished yet..");
        return 0;
    }
    const UtcTime due = finishedQuestTime + std::chrono::seconds(data.secondsToRegenerateQuests);
    // With a wait of 86400 seconds and a claim one hour ago this gives 82800. The cast drops
    // fractions toward zero, so less than one second left already counts as due.
    return std::chrono::duration_cast<std::chrono::seconds>(due - now).count();
}

bool DailyQuestsSaveData::RegenerateIfDue(const QuestsDataAsset& data, UtcTime now, std::mt19937& random) {
    // Without any quest data there is nothing to make; checked each second, it would log each time.
    if (currentQuestProgress || data.questDatas.empty() || GetTimeForNewQuests(data, now) > 0) {
        return false;
    }
    engine::Log::Info("regenerating new quests");
    currentQuestProgress = NewQuest(data, random);
    finishedQuestTime = UtcTimeText::MinValue();
    return true;
}

// The ordered JSON type writes the keys in the order they are added. A missing quest is written as
// null, which FromJson reads back as no quest.
std::string DailyQuestsSaveData::ToJson() const {
    nlohmann::ordered_json json;
    json["finishedQuestTime"] = UtcTimeText::Format(finishedQuestTime);
    if (currentQuestProgress) {
        nlohmann::ordered_json quest;
        quest["questType"] = static_cast<int>(currentQuestProgress->questType);
        quest["progress"] = currentQuestProgress->progress;
        quest["amountToFinish"] = currentQuestProgress->amountToFinish;
        json["currentQuestProgress"] = std::move(quest);
    } else {
        json["currentQuestProgress"] = nullptr;
    }
    return json.dump();
}

// Only text that is not a JSON object gives nullopt. A missing or refused field is left at its
// default while the other one is still read.
std::optional<DailyQuestsSaveData> DailyQuestsSaveData::FromJson(std::string_view text,
                                                                 std::string_view name) {
    const auto json = DataAssetJson::ParseRecord(text, name);
    if (!json) {
        return std::nullopt;
    }
    DailyQuestsSaveData record;
    DataAssetJson::ReadField(*json, "finishedQuestTime", name, [&](const Json& value, const char* what) {
        const auto time = UtcTimeText::Parse(DataAssetJson::ToString(value, what));
        if (!time) {
            DataAssetJson::Refuse(what, value);
        }
        record.finishedQuestTime = *time;
    });
    DataAssetJson::ReadField(*json, "currentQuestProgress", name, [&](const Json& value, const char* what) {
        if (value.is_null()) {
            return;
        }
        if (!value.is_object()) {
            DataAssetJson::Refuse(what, value);
        }
        // The quest is built apart and assigned only once its three values are read, so a refusal
        // halfway leaves no half-filled quest in the record.
        QuestProgress quest;
        quest.questType = ToQuestType(value.at("questType"));
        quest.amountToFinish = static_cast<int>(
            DataAssetJson::ToInteger(value.at("amountToFinish"), 1, 1 << 20, "amountToFinish"));
        // The target has to be read first because it is the upper bound here, and its minimum of 1
        // keeps the clamp's bounds in order. With a target of 10, a stored 12 becomes 10 and a
        // stored -3 becomes 0.
        quest.progress =
            std::clamp(DataAssetJson::ToInt(value.at("progress"), "progress"), 0, quest.amountToFinish);
        record.currentQuestProgress = quest;
    });
    return record;
}

} // namespace core
