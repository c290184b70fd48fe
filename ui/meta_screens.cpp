/*
 * Runs the player's daily quest and fills the main menu's side panels and the statistics window.
 * QuestsManager owns the quest record: it loads it in Awake, changes and saves it, then pokes the
 * current DailyQuestsUI, which reads the record back through QuestsManager::Instance. Either of
 * the two may be absent at the time, so both directions check for null. The quest claim and the
 * free pet claim go to the economy backend, and both wait until the server is connected. The Build
 * functions at the end create the objects, add the components and hand them the handles they work
 * on.
 */
#include "ui/meta_screens.h"

#include "core/game_session_state.h"
#include "core/local_save_storage.h"
#include "core/safe_string_format.h"
#include "core/stats_manager.h"
#include "core/time_text_formatter.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/economy.h"
#include "server_client/network_manager.h"
#include "server_client/server_event_applier.h"
#include "ui/main_menu_manager.h"
#include "ui/menu_widgets.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

// A network manager that does not exist counts as not connected, so callers can ask at any moment.
bool ConnectedToServer() {
    const auto* network = server_client::NetworkManager::Instance();
    return network != nullptr && network->IsConnectedToServer();
}

// Switches the whole game object of the component, children included. An empty handle is skipped,
// and passing false for `hidden` shows the element again.
template <class T> void Hide(const Handle<T>& element, bool hidden = true) {
    if (element) {
        element->gameObject()->SetActive(!hidden);
    }
}

} // namespace

void QuestsManager::Awake() {
    // A duplicate instance stops here, before it can load the save or register itself as a second
    // quest service.
    if (!IsRegisteredInstance()) {
        return;
    }
    // Quest data assigned before Awake is kept. It has to be in place before the record is loaded
    // below, because the load takes it as input.
    if (questsData.questDatas.empty()) {
        questsData = core::QuestsDataAsset::Load();
    }
    // The liveness check given to the registration asks a handle instead of the raw pointer, so it
    // can answer false once this object is gone.
    Handle<QuestsManager> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IQuestsService>>(
        this, [self] { return static_cast<bool>(self); });
    record_ = core::LocalSaveStorage::LoadDailyQuests(questsData, core::UtcTimeText::Now(), random_);
    RefreshPanel();
    // Repeats once a second, which is also what moves the countdown text in the panel.
    InvokeRepeating([this] { CheckRegeneration(); }, 1.0f, 1.0f);
}

void QuestsManager::OnDestroy() {
    registration_.reset();
}

void QuestsManager::Save() {
    core::LocalSaveStorage::SaveDailyQuests(record_);
}

// Without a menu there is no panel and nothing happens; a panel created later catches up through
// its own Start.
void QuestsManager::RefreshPanel() {
    if (auto* panel = DailyQuestsUI::Instance()) {
        panel->UpdateUI();
    }
}

// Saves only when the record really changed, so the check does not write once a second. The
// refresh runs regardless, since the remaining wait has to count down on screen.
void QuestsManager::CheckRegeneration() {
    if (record_.RegenerateIfDue(questsData, core::UtcTimeText::Now(), random_)) {
        Save();
    }
    RefreshPanel();
}

std::int64_t QuestsManager::GetTimeForNewQuests() const {
    return record_.GetTimeForNewQuests(questsData, core::UtcTimeText::Now());
}

// Counts a statistic towards the quest. It is dropped without a save when there is no quest, when
// the match began with too few players, or when the quest's type is not affected by this
// statistic.
void QuestsManager::AddProgress(core::StatType type, int amount) {
    auto& quest = record_.currentQuestProgress;
    if (!quest) {
        return;
    }
    // The comparison is strict, so a match that began with exactly the minimum number of players
    // counts.
    if (core::GameSessionState::playerCountAtStart < questsData.minPlayersForQuests) {
        return;
    }
    // A quest type that the data does not know gives null and is treated like a statistic that
    // does not matter.
    const core::QuestData* data = GetQuestData(quest->questType);
    if (data == nullptr || std::find(data->affectedByStats.begin(), data->affectedByStats.end(), type) ==
                               data->affectedByStats.end()) {
        return;
    }
    // Added in 64 bits so that a large amount cannot overflow int before the clamp. With progress
    // 8 of 10, an amount of 5 makes 13 and is stored as 10; a negative amount stops at 0. The
    // upper limit matters because ClaimReward accepts only progress equal to amountToFinish.
    const std::int64_t sum = static_cast<std::int64_t>(quest->progress) + amount;
    quest->progress = static_cast<int>(std::clamp<std::int64_t>(sum, 0, quest->amountToFinish));
    Save();
    RefreshPanel();
}

// Ends in one of three ways: nothing complete to claim, no server to ask, or the reward requested.
// The save and the refresh at the end run for all three.
void QuestsManager::ClaimReward() {
    auto& quest = record_.currentQuestProgress;
    if (!quest || quest->progress != quest->amountToFinish) {
        engine::Log::Info("Couldn't claim reward");
    } else if (auto* backend = server_client::EconomyManager::Backend();
               backend == nullptr || !ConnectedToServer()) {
        // Cleared now, the quest would be gone and the request lost with the connection.
        engine::Log::Warning("Couldn't claim reward: not connected to the server, the quest is kept");
    } else {
        // The quest is dropped before the request goes out, so a second press finds no quest and
        // cannot ask for the reward twice. With the quest gone, the panel changes over to the
        // waiting text.
        quest.reset();
        record_.finishedQuestTime = core::UtcTimeText::Now();
        backend->RequestDailyQuestReward();
    }
    Save();
    RefreshPanel();
}

void DailyQuestsItemUI::Fill(const core::QuestProgress& quest, int minPlayersForQuests) {
    if (descriptionText) {
        // The key ends in the numeric value of the quest type, for example
        // "DailyQuests.Description.2" for value 2. Renumbering the enum therefore moves the quests
        // to other texts.
        descriptionText->text = core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("DailyQuests.Description." +
                                                     std::to_string(static_cast<int>(quest.questType))),
            quest.amountToFinish);
    }
    if (progressFill) {
        // Both sides are cast first because integer division would give 0 until the quest is
        // complete: 3 of 4 has to fill 0.75.
        progressFill->fillAmount =
            static_cast<float>(quest.progress) / static_cast<float>(quest.amountToFinish);
    }
    if (progressText) {
        progressText->text = std::to_string(quest.progress) + "/" + std::to_string(quest.amountToFinish);
    }
    // The same equality that ClaimReward tests, so the button appears just when a claim would get
    // past that check.
    Hide(claimButton, quest.progress != quest.amountToFinish);
    if (requiredPlayersText) {
        requiredPlayersText->text = core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("DailyQuests.RequiredPlayers"), minPlayersForQuests);
    }
}

void DailyQuestsItemUI::OnPressedClaim() {
    if (auto* quests = QuestsManager::Instance()) {
        quests->ClaimReward();
    }
}

void DailyQuestsUI::Start() {
    UpdateUI();
}

// Shows either the quest row or the waiting text, never both. A missing quest manager looks like
// having no quest, with a wait of zero.
void DailyQuestsUI::UpdateUI() {
    const QuestsManager* quests = QuestsManager::Instance();
    const std::optional<core::QuestProgress> quest =
        quests != nullptr ? quests->GetCurrentQuest() : std::optional<core::QuestProgress>{};
    Hide(noQuestsText, quest.has_value());
    Hide(dailyQuestItem, !quest.has_value());
    if (quest) {
        if (dailyQuestItem) {
            // `quests` cannot be null here: a quest with a value can only have come from the
            // manager.
            dailyQuestItem->Fill(*quest, quests->questsData.minPlayersForQuests);
        }
        return;
    }
    if (noQuestsText) {
        // Between the due moment and the next check the wait reads below zero: it shows as none.
        const std::int64_t seconds =
            quests != nullptr ? std::max<std::int64_t>(quests->GetTimeForNewQuests(), 0) : 0;
        noQuestsText->text = core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("DailyQuests.TimeLeft"),
            core::TimeTextFormatter::Format(static_cast<double>(seconds), false));
    }
}

// Makes one line per entry, in the order the profile holds them, each ending in a newline. A count
// of 12 under the term "Wins" becomes "<b>Wins</b>: 12".
std::string StatisticsUI::BuildText(const core::StatsProfile& profile) {
    std::string text;
    for (const auto& [type, count] : profile.stats) {
        const std::string name = core::ToString(type);
        auto term = engine::Locale::TryGetTranslation("Statistics.Term." + name, true, 0, false);
        if (!term) {
            // The count still shows, under the statistic's own name.
            engine::Log::Error("missing stat - " + name);
        }
        text += core::SafeStringFormat::Format("<b>{0}</b>: {1}", term.value_or(name), count) + "\n";
    }
    return text;
}

// The text is built on enabling only, so it shows the counts as they were when the window opened.
// The live profile comes first; the local save stands in when there is no statistics manager.
void StatisticsUI::OnEnable() {
    const auto* stats = core::StatsManager::Instance();
    if (text) {
        text->text =
            BuildText(stats != nullptr ? stats->GetProfile() : core::LocalSaveStorage::LoadStatsProfile());
    }
}

std::string FreePetUIWindow::ProgressText(float playTime) {
    // The cast cuts and does not round, so 7209 of 7210 seconds still reads "99%".
    return std::to_string(static_cast<int>(playTime / PlayTimeToClaim * 100.0f)) + "%";
}

void FreePetUIWindow::SetShown(bool shown) {
    if (window) {
        window->SetActive(shown);
    }
}

// Hidden first, so the window stays out of sight when there is no tracker or the time is already
// reached. The immediate step shows it again if there is still time to play.
void FreePetUIWindow::Start() {
    SetShown(false);
    Step();
}

void FreePetUIWindow::Update() {
    Step();
}

// Moves through three states: filling the bar while time is missing, waiting for the server once
// it is reached, and claimed. While it waits, the window stays as the last step left it.
void FreePetUIWindow::Step() {
    const auto* tracker = core::PlayTimeTracker::Instance();
    if (tracker == nullptr || claimed_) {
        return;
    }
    const float playTime = tracker->GetPlayTime();
    if (playTime < PlayTimeToClaim) {
        SetShown(true);
        if (playtimeFill) {
            playtimeFill->fillAmount = playTime / PlayTimeToClaim;
        }
        if (playtimeText) {
            playtimeText->text = ProgressText(playTime);
        }
        return;
    }
    // Tried again each frame until the server can hear it.
    auto* backend = server_client::EconomyManager::Backend();
    if (backend == nullptr || !ConnectedToServer()) {
        return;
    }
    // Set before the request, so a further step on this component returns early and the reward is
    // asked for once.
    claimed_ = true;
    SetShown(false);
    backend->RequestEarlyAccessReward();
    engine::Object::Destroy(gameObject());
}

// The callback holds its own copy of the display handle and not `this`, so it does not depend on
// the follower's lifetime. The copy is taken here, which means `display` must be assigned before
// Start runs.
void RankedDataFollower::Start() {
    Handle<core::RankDisplayUI> target = display;
    server_client::ServerEventApplier::Targets().onRankedDataChanged = [target] {
        if (target) {
            target->UpdateUI();
        }
    };
}

void RankedDataFollower::OnDestroy() {
    server_client::ServerEventApplier::Targets().onRankedDataChanged = nullptr;
}

namespace {

GameObject* SidePanel(const std::string& name, GameObject* mainWindow, engine::Vector2 anchor,
                      engine::Vector2 pivot, engine::Vector2 size, engine::Vector2 position) {
    GameObject* panel = w::Place(name, mainWindow, anchor, pivot, size, position);
    w::Background(panel, MenuStyle::Panel);
    return panel;
}

// Builds a track with a coloured fill on top and returns the fill. The amount is left for the
// owning component to set through fillAmount, and neither image takes the pointer.
engine::Image* Bar(GameObject* parent, engine::Color color) {
    w::Background(parent, {0.1f, 0.1f, 0.12f, 0.9f}, "UI/WhitePixel")->raycastTarget = false;
    auto* fill = w::Fill("Fill", parent)->AddComponent<engine::Image>();
    fill->sprite = "UI/WhitePixel";
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::ImageFillMethod::Horizontal;
    fill->color = color;
    fill->raycastTarget = false;
    return fill;
}

void BuildDailyQuestsPanel(GameObject* panel) {
    GameObject* column = w::Fill("Column", panel, 10, 10, 10, 10);
    w::Column(column, 6);
    w::Label(w::Row("Title", column, 28), "DailyQuests.Title", true, 20);
    auto* ui = panel->AddComponent<DailyQuestsUI>();
    // Description, bar, claim button and player requirement all sit under this row, so hiding the
    // row hides the whole quest at once.
    GameObject* item = w::Row("DailyQuestItem", column, 170);
    w::Column(item, 6);
    auto* row = item->AddComponent<DailyQuestsItemUI>();
    engine::Text* description = w::Label(w::Row("Description", item, 44), "", false, 16);
    description->wrap = true;
    row->descriptionText = Handle<engine::Text>(description);
    GameObject* bar = w::Row("Progress", item, 22);
    row->progressFill = Handle<engine::Image>(Bar(bar, MenuStyle::PlayColor));
    // Created after the fill and under the same parent, so the number is drawn over the bar.
    row->progressText = Handle<engine::Text>(w::Label(w::Fill("ProgressText", bar), "", false, 14));
    engine::Button* claim =
        w::MakeButton(w::Row("Claim", item, 36), "DailyQuests.Claim", MenuStyle::PlayColor, 18);
    row->claimButton = Handle<engine::Button>(claim);
    // The listener keeps a handle, so a click that arrives after the row is gone does nothing.
    Handle<DailyQuestsItemUI> target(row);
    claim->onClick.AddListener([target] {
        if (target) {
            target->OnPressedClaim();
        }
    });
    engine::Text* required = w::Label(w::Row("RequiredPlayers", item, 40), "", false, 13);
    required->wrap = true;
    row->requiredPlayersText = Handle<engine::Text>(required);
    ui->dailyQuestItem = Handle<DailyQuestsItemUI>(row);
    engine::Text* none = w::Label(w::Row("NoQuests", column, 60), "", false, 16);
    none->wrap = true;
    ui->noQuestsText = Handle<engine::Text>(none);
}

void BuildFreePetPanel(GameObject* holder) {
    // The component sits on the holder while only the child window is hidden. The holder stays
    // active and keeps stepping, and destroying it after the claim takes the window along.
    auto* pet = holder->AddComponent<FreePetUIWindow>();
    GameObject* window = w::Fill("Window", holder);
    w::Background(window, MenuStyle::Panel);
    pet->window = Handle<GameObject>(window);
    GameObject* column = w::Fill("Column", window, 10, 10, 8, 8);
    w::Column(column, 4);
    engine::Text* title = w::Label(w::Row("Title", column, 36), "FreePet.Title", true, 15);
    title->wrap = true;
    GameObject* bar = w::Row("Playtime", column, 22);
    pet->playtimeFill = Handle<engine::Image>(Bar(bar, {0.95f, 0.75f, 0.25f, 1.0f}));
    pet->playtimeText = Handle<engine::Text>(w::Label(w::Fill("PlaytimeText", bar), "", false, 14));
}

} // namespace

void BuildMainMenuMetaPanels(GameObject* mainWindow) {
    // Beside the main buttons: the rank and the free pet on the left, the quest on the right.
    GameObject* rank = SidePanel("Rank", mainWindow, {0, 1}, {1, 1}, {180, 90}, {-8, 0});
    GameObject* rankInside = w::Fill("Inside", rank, 8, 8, 8, 8);
    core::RankDisplayUI* display = core::BuildRankDisplay(rankInside);
    // Start copies this handle into its callback, so it is filled in right after the component is
    // added.
    rank->AddComponent<RankedDataFollower>()->display = Handle<core::RankDisplayUI>(display);
    // The pivot is the panel's own top right corner, which puts it 8 units left of the main
    // window. The rank panel above is 90 high, so starting 100 down leaves a gap of 10.
    BuildFreePetPanel(w::Place("FreePet", mainWindow, {0, 1}, {1, 1}, {180, 84}, {-8, -100}));
    // Mirrors the left side: the panel's top left corner lies 8 units right of the main window's
    // top right corner.
    BuildDailyQuestsPanel(SidePanel("DailyQuests", mainWindow, {1, 1}, {0, 1}, {180, 310}, {8, 0}));
}

GameObject* BuildStatisticsWindow(GameObject* canvas, MainMenuNavigation* navigation) {
    GameObject* window = w::Place("Statistics", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {460, 440}, {0, -45});
    w::Background(window, MenuStyle::Panel);
    w::Label(w::Place("Title", window, {0.5f, 1}, {0.5f, 1}, {400, 40}, {0, -12}), "Menu.Statistics", true,
             MenuStyle::TitleSize);
    auto* statistics = window->AddComponent<StatisticsUI>();
    // The insets keep the text clear of its neighbours: the title ends 52 units below the top edge
    // and the Back button reaches 58 above the bottom edge.
    engine::Text* text =
        w::Label(w::Fill("Text", window, 30, 30, 60, 70), "", false, 17, engine::TextAnchor::UpperLeft);
    statistics->text = Handle<engine::Text>(text);
    engine::Button* back =
        w::MakeButton(w::Place("Back", window, {0.5f, 0}, {0.5f, 0}, {200, 44}, {0, 14}), "Menu.Back");
    Handle<MainMenuNavigation> nav(navigation);
    back->onClick.AddListener([nav] {
        if (nav) {
            nav->GoBack();
        }
    });
    return window;
}

} // namespace ui
