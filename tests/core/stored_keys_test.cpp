/*
 * Compares the storage key constants with the literal strings they must equal, then checks the
 * suffix for backups and the look-up that picks a penalty key by location.
 */
#include "core/leave_penalty.h"
#include "core/local_save_storage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::LocalSaveStorage;

// Every user's records sit under these keys: a key renamed in the code loses them all, so each
// literal is held here once, against the constant the code reads and writes.
TEST(StoredKeysTest, EveryStoredRecordKeepsItsKey) {
    // The left side is the constant and the right side is its fixed text. A new stored record
    // needs a row here, since nothing else in this test would notice it.
    const std::pair<const char*, const char*> keys[] = {
        {LocalSaveStorage::SettingsKey, "SettingsDataV0.9"},
        {LocalSaveStorage::SkinsSelectionKey, "SkinsSelectionData2"},
        {LocalSaveStorage::DailyQuestsKey, "DailyQuests2"},
        {LocalSaveStorage::StatsProfileKey, "StatsProfile3"},
        {LocalSaveStorage::GuidePopupsProgressKey, "GUIDE_POPUPS_PROGRESS10"},
        {LocalSaveStorage::NormalLeavePenaltyKey, "DWAAA"},
        {LocalSaveStorage::RankedLeavePenaltyKey, "GWEAFSAFV"},
        {LocalSaveStorage::LastLoginDetailsKey, "LAST_LOGIN_DETAILS"},
        {LocalSaveStorage::AccountTokenKey, "AGJMBXWIEDQNOA"},
        {LocalSaveStorage::PlayerNameKey, "Name"},
        {LocalSaveStorage::OneTimeFlagKey, "FJWIAFJANHUBFNSIJX"},
        {LocalSaveStorage::PreferredRoleKey, "PREFER_ROLE"},
        {LocalSaveStorage::GuideRecommendationKey, "GUIDE_RECOMMENDATION"},
        {LocalSaveStorage::CustomGameSettingsKey, "MZNGORAXSGQGTN"},
        {LocalSaveStorage::ShowInviteCodeKey, "SHOW_INVITE_CODE"},
        {LocalSaveStorage::PlayTimeKey, "PLAYTIME"},
    };
    // EXPECT_STREQ compares characters, not pointers, and lets the loop go on, so one run reports
    // every key that differs.
    for (const auto& [constant, literal] : keys) {
        EXPECT_STREQ(constant, literal);
    }
    EXPECT_STREQ(LocalSaveStorage::BackupSuffix, ".unreadable");
    // The look-up must return the same texts as the two constants above; swapped locations would
    // fail here although the table passes.
    EXPECT_EQ(LocalSaveStorage::GetLeavePenaltyKey(core::LeavePenaltyLocation::Normal), "DWAAA");
    EXPECT_EQ(LocalSaveStorage::GetLeavePenaltyKey(core::LeavePenaltyLocation::Ranked), "GWEAFSAFV");
}

} // namespace
