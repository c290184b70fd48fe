#pragma once

#include "core/daily_quests.h"
#include "core/game_services.h"
#include "core/rank_display.h"
#include "core/stats_profile.h"
#include "engine/base/handle.h"
#include "engine/world/singleton.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
} // namespace engine

namespace ui {

class MainMenuNavigation;

// The player's one daily quest: progress from the statistics, the claim, and the wait for the next
// quest. It sits on the persistent global object, because statistics grow in matches while the menu
// is gone. Every change is saved at once. Main thread only.
class QuestsManager : public engine::Singleton<QuestsManager>, public core::IQuestsService {
public:
    core::QuestsDataAsset questsData;

    void Awake() override;
    void OnDestroy() override;

    void AddProgress(core::StatType type, int amount) override;
    // The claim button: only a complete quest, and only while the server can hear the request.
    void ClaimReward();
    const std::optional<core::QuestProgress>& GetCurrentQuest() const { return record_.currentQuestProgress; }
    std::int64_t GetTimeForNewQuests() const;
    const core::QuestData* GetQuestData(core::QuestType type) const { return questsData.GetQuestData(type); }

private:
    void Save();
    void RefreshPanel();
    void CheckRegeneration();

    core::DailyQuestsSaveData record_;
    std::mt19937 random_{std::random_device{}()};
    std::unique_ptr<core::ScopedGameService<core::IQuestsService>> registration_;
};

// One quest's row: what to do, how far, the claim button once complete.
class DailyQuestsItemUI : public engine::Component {
public:
    engine::Handle<engine::Text> descriptionText;
    engine::Handle<engine::Image> progressFill;
    engine::Handle<engine::Text> progressText;
    engine::Handle<engine::Button> claimButton;
    engine::Handle<engine::Text> requiredPlayersText;

    void Fill(const core::QuestProgress& quest, int minPlayersForQuests);
    void OnPressedClaim();
};

class DailyQuestsUI : public engine::Singleton<DailyQuestsUI> {
public:
    engine::Handle<DailyQuestsItemUI> dailyQuestItem;
    engine::Handle<engine::Text> noQuestsText;

    void Start() override;
    void UpdateUI();
};

// The local statistics, one line per statistic.
class StatisticsUI : public engine::Component {
public:
    engine::Handle<engine::Text> text;

    void OnEnable() override;
    static std::string BuildText(const core::StatsProfile& profile);
};

// The pet every player earns by playing long enough in total; claimed by itself once the time is
// reached and the server is there to hear it, after which the element is gone.
class FreePetUIWindow : public engine::Component {
public:
    static constexpr float PlayTimeToClaim = 7210.0f;

    engine::Handle<engine::Image> playtimeFill;
    engine::Handle<engine::Text> playtimeText;
    engine::Handle<engine::GameObject> window;

    void Start() override;
    void Update() override;
    // "50%" for half the time: the fraction times 100, cut to an integer.
    static std::string ProgressText(float playTime);

private:
    void Step();
    void SetShown(bool shown);
    bool claimed_ = false;
};

// Keeps a rank display current with the ranked data the server sends, while both live.
class RankedDataFollower : public engine::Component {
public:
    engine::Handle<core::RankDisplayUI> display;

    void Start() override;
    void OnDestroy() override;
};

// The main window's side panels: the rank display, the daily quest and the free pet.
void BuildMainMenuMetaPanels(engine::GameObject* mainWindow);
// The statistics window; its Back goes through `navigation`.
engine::GameObject* BuildStatisticsWindow(engine::GameObject* canvas, MainMenuNavigation* navigation);

} // namespace ui
