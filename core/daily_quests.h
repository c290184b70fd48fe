#pragma once

#include "core/game_enums.h"
#include "core/utc_time.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class QuestType : std::uint8_t {
    EscapeGeneral = 0,
    ArrestPlayers = 1,
    FindIllegalItems = 2,
    DigBlocks = 3,
    EscapeViaBomb = 4,
    UnlockEntranceDoor = 5,
    UnlockUndergroundDoor = 6,
    WinAsAGuard = 7,
    CraftItems = 8,
};

inline constexpr int QuestTypeCount = 9;

// One designer row: which statistics advance a quest of this type, and how far.
struct QuestData {
    QuestType questType = QuestType::EscapeGeneral;
    std::vector<StatType> affectedByStats;
    int amountToFinish = 1;
};

// The quests asset, {"secondsToRegenerateQuests": s, "minPlayersForQuests": n, "questDatas": [...]}.
struct QuestsDataAsset {
    static constexpr std::string_view AssetName = "Data/QuestsData";

    int secondsToRegenerateQuests = 86400;
    int minPlayersForQuests = 3;
    std::vector<QuestData> questDatas;

    // The row of that type; null (logged "Missing quest data") when the asset has none.
    const QuestData* GetQuestData(QuestType type) const;
    // Throws on text that is not the asset (the caller logs it once).
    static QuestsDataAsset FromJson(std::string_view text);
    // The shipped asset; an empty one (no quests at all) when it is missing or does not read.
    static QuestsDataAsset Load();
};

struct QuestProgress {
    QuestType questType = QuestType::EscapeGeneral;
    int progress = 0;
    int amountToFinish = 1;

    bool IsComplete() const { return progress >= amountToFinish; }
    friend bool operator==(const QuestProgress&, const QuestProgress&) = default;
};

// The stored quest state: the current quest, or none while the next one is being waited for since
// the last claim.
struct DailyQuestsSaveData {
    UtcTime finishedQuestTime = UtcTimeText::MinValue();
    std::optional<QuestProgress> currentQuestProgress;

    // A quest of a type drawn uniformly among those the asset has a row for; none when it has none.
    static std::optional<QuestProgress> NewQuest(const QuestsDataAsset& data, std::mt19937& random);
    // Whole seconds until the next quest (negative once due); 0 while a quest is current.
    std::int64_t GetTimeForNewQuests(const QuestsDataAsset& data, UtcTime now) const;
    // Without a current quest and once the wait is over: a new quest and the claim time reset.
    // True when it made one.
    bool RegenerateIfDue(const QuestsDataAsset& data, UtcTime now, std::mt19937& random);

    std::string ToJson() const;
    static std::optional<DailyQuestsSaveData> FromJson(std::string_view text, std::string_view name);

    friend bool operator==(const DailyQuestsSaveData&, const DailyQuestsSaveData&) = default;
};

} // namespace core
