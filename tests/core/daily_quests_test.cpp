// The stored daily-quest record: its layout, its creation and the wait for the next quest.
#include "core/daily_quests.h"

#include "core/local_save_storage.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

using namespace std::chrono_literals;
using core::DailyQuestsSaveData;
using core::QuestProgress;
using core::QuestType;
using core::UtcTime;

// A fixed moment that the tests pass in as the current time or the claim time, so no result
// depends on the machine's clock.
const UtcTime kNoon = UtcTime(std::chrono::sys_days(2026y / 3 / 1)) + 12h;

// A small asset with a wait of 86400 s, which is 24 hours, and rows for just two quest types. A
// quest of another type, or with an amount other than 10 or 3, could not have come from it.
core::QuestsDataAsset Asset() {
    core::QuestsDataAsset asset;
    asset.secondsToRegenerateQuests = 86400;
    asset.questDatas = {{QuestType::DigBlocks, {core::StatType::BlocksDigged}, 10},
                        {QuestType::CraftItems, {core::StatType::ItemCrafts}, 3}};
    return asset;
}

class DailyQuestsTest : public test_support::HeadlessWorldTest {};

TEST_F(DailyQuestsTest, TheRecordIsStoredWithItsFieldNamesAndReadsBackWhole) {
    // A record is in one of two states. A running quest has its progress set and the finish time
    // at the minimum date; a waiting one has the claim time and a null progress.
    DailyQuestsSaveData running;
    running.currentQuestProgress = QuestProgress{QuestType::CraftItems, 2, 3};
    // The whole text is compared, so field names, their order, the date format and the stored
    // number of a quest type are all fixed here. CraftItems is written as 8, and renumbering the
    // enum would change the meaning of records already saved.
    EXPECT_EQ(running.ToJson(), R"({"finishedQuestTime":"0001-01-01T00:00:00.000Z","currentQuestProgress":)"
                                R"({"questType":8,"progress":2,"amountToFinish":3}})");
    DailyQuestsSaveData waiting;
    waiting.finishedQuestTime = kNoon;
    EXPECT_EQ(waiting.ToJson(),
              R"({"finishedQuestTime":"2026-03-01T12:00:00.000Z","currentQuestProgress":null})");
    for (const auto& record : {running, waiting}) {
        EXPECT_EQ(DailyQuestsSaveData::FromJson(record.ToJson(), "test"), record);
    }
    // A stored progress past its amount (an edited file) is held to the amount.
    const auto edited = DailyQuestsSaveData::FromJson(
        R"({"finishedQuestTime":"0001-01-01T00:00:00.000Z","currentQuestProgress":)"
        R"({"questType":3,"progress":99,"amountToFinish":10}})",
        "test");
    // Both levels can be empty, the parsed record and the quest inside it, so both are tested
    // before the progress is read.
    ASSERT_TRUE(edited && edited->currentQuestProgress);
    EXPECT_EQ(edited->currentQuestProgress->progress, 10);
}

TEST_F(DailyQuestsTest, TheWaitCountsDownFromTheClaimAndOnlyADueWaitMakesANewQuest) {
    const auto asset = Asset();
    std::mt19937 random(7);
    struct Row {
        const char* name;
        // Time between the claim and the moment of asking.
        std::chrono::seconds sinceClaim;
        // Seconds left, which is 86400 minus the time since the claim. It is not cut off at zero:
        // three days after the claim it is 86400 - 259200 = -172800.
        std::int64_t left;
        bool regenerates;
    };
    const Row rows[] = {
        {"just claimed", 0s, 86400, false},          {"half way", 43200s, 43200, false},
        {"a second before", 86399s, 1, false},       {"due", 86400s, 0, true},
        {"long past", 86400s * 3, -86400 * 2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DailyQuestsSaveData record;
        record.finishedQuestTime = kNoon;
        EXPECT_EQ(record.GetTimeForNewQuests(asset, kNoon + r.sinceClaim), r.left);
        engine::LogCapture log;
        // The boundary is inclusive: with 1 s left nothing happens, with 0 left the quest is made.
        EXPECT_EQ(record.RegenerateIfDue(asset, kNoon + r.sinceClaim, random), r.regenerates);
        EXPECT_EQ(record.currentQuestProgress.has_value(), r.regenerates);
        EXPECT_EQ(log.Contains("regenerating new quests"), r.regenerates);
        if (r.regenerates) {
            // Making a quest also puts the finish time back to the minimum date, so the record has
            // the form of a running one again.
            EXPECT_EQ(record.finishedQuestTime, core::UtcTimeText::MinValue());
            EXPECT_EQ(record.currentQuestProgress->progress, 0);
        }
    }
    // A running quest is never replaced, however long ago the last claim was.
    DailyQuestsSaveData running;
    running.currentQuestProgress = QuestProgress{QuestType::DigBlocks, 4, 10};
    engine::LogCapture log;
    // A running quest also answers 0, the same number as a wait that has just ended. The number
    // alone therefore does not mean that a quest is due, and RegenerateIfDue must look at the
    // running quest too.
    EXPECT_EQ(running.GetTimeForNewQuests(asset, kNoon), 0);
    EXPECT_TRUE(log.Contains("The quests were not finished yet.."));
    EXPECT_FALSE(running.RegenerateIfDue(asset, kNoon, random));
    EXPECT_EQ(running.currentQuestProgress->progress, 4);
}

TEST_F(DailyQuestsTest, NewQuestsComeOnlyFromTheTypesTheAssetHasARowFor) {
    const auto asset = Asset();
    std::mt19937 random(11);
    std::set<QuestType> drawn;
    // The fixed seed makes the run repeatable, and 200 draws give both rows ample chance to come
    // up, which the comparison of the whole set below needs.
    for (int i = 0; i < 200; ++i) {
        const auto quest = DailyQuestsSaveData::NewQuest(asset, random);
        ASSERT_TRUE(quest);
        drawn.insert(quest->questType);
        // The amount is taken from the row of the drawn type, so type and amount cannot come from
        // different rows.
        EXPECT_EQ(quest->amountToFinish, asset.GetQuestData(quest->questType)->amountToFinish);
    }
    EXPECT_EQ(drawn, (std::set<QuestType>{QuestType::DigBlocks, QuestType::CraftItems}));
    engine::LogCapture log;
    // With no rows there is nothing to draw, so the result is empty and the reason is logged.
    EXPECT_FALSE(DailyQuestsSaveData::NewQuest(core::QuestsDataAsset{}, random));
    EXPECT_TRUE(log.Contains("Missing quest data"));
    // Without any data a due wait stays a wait, quietly: the check runs every second.
    log.Clear();
    DailyQuestsSaveData waiting;
    // NewQuest would log its error for this empty asset, so RegenerateIfDue must give up without
    // causing that line. The log was cleared above, otherwise the earlier error would still be
    // counted.
    EXPECT_FALSE(waiting.RegenerateIfDue(core::QuestsDataAsset{}, kNoon, random));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(DailyQuestsTest, LoadingMakesAndStoresAFirstQuestAndRegeneratesADueWaitOnTheNextStart) {
    const auto asset = Asset();
    std::mt19937 random(3);
    // With no record stored, loading makes a quest and writes it back at once; the stored text
    // must equal the returned record, so the next start finds the same quest.
    const auto fresh = core::LocalSaveStorage::LoadDailyQuests(asset, kNoon, random);
    ASSERT_TRUE(fresh.currentQuestProgress);
    EXPECT_EQ(engine::Preferences::GetString(core::LocalSaveStorage::DailyQuestsKey), fresh.ToJson());

    DailyQuestsSaveData waiting;
    waiting.finishedQuestTime = kNoon;
    core::LocalSaveStorage::SaveDailyQuests(waiting);
    // One hour into the 24 hour wait, loading returns the waiting record and leaves the stored
    // text as it was.
    EXPECT_FALSE(core::LocalSaveStorage::LoadDailyQuests(asset, kNoon + 1h, random).currentQuestProgress);
    EXPECT_EQ(engine::Preferences::GetString(core::LocalSaveStorage::DailyQuestsKey), waiting.ToJson());
    // This load reads what the previous one left. At 25 hours the wait is over, so the new quest
    // is both returned and saved.
    const auto next = core::LocalSaveStorage::LoadDailyQuests(asset, kNoon + 25h, random);
    ASSERT_TRUE(next.currentQuestProgress);
    EXPECT_EQ(engine::Preferences::GetString(core::LocalSaveStorage::DailyQuestsKey), next.ToJson());
}

TEST_F(DailyQuestsTest, TheShippedAssetHasOneRowPerQuestTypeAndReadsItsStatistics) {
    const auto asset = core::QuestsDataAsset::Load();
    EXPECT_EQ(asset.secondsToRegenerateQuests, 86400);
    EXPECT_EQ(asset.minPlayersForQuests, 3);
    // The count together with the lookup of each type below proves exactly one row per type: a
    // duplicate row would leave some type without one.
    ASSERT_EQ(asset.questDatas.size(), static_cast<std::size_t>(core::QuestTypeCount));
    for (int type = 0; type < core::QuestTypeCount; ++type) {
        const auto* row = asset.GetQuestData(static_cast<QuestType>(type));
        ASSERT_NE(row, nullptr) << type;
        EXPECT_FALSE(row->affectedByStats.empty()) << type;
    }
    // The JSON is well formed, but an unknown statistic name makes the reader throw instead of
    // leaving the row out.
    EXPECT_THROW(core::QuestsDataAsset::FromJson(
                     R"({"secondsToRegenerateQuests":1,"minPlayersForQuests":1,"questDatas":)"
                     R"([{"questType":3,"affectedByStats":["Digging"],"amountToFinish":1}]})"),
                 std::exception);
}

} // namespace
