/*
 * Runs two separate kinds of help: a paged guide window on the main menu and one-time hint panels
 * during play. In the guide, page changes go through SelectPage, which shows one page and derives
 * the page number and the Next button from its index. Hints go through ShowGuidePopup, which
 * checks the player's setting, the panel on screen and the stored progress before it records the
 * kind and activates its panel; ClosePopup takes the panel down again. What has been seen is kept
 * in LocalSaveStorage, so it outlasts these objects. The two builders at the end wire everything
 * up while the objects are still inactive.
 */
#include "ui/guide.h"

#include "core/local_save_storage.h"
#include "core/safe_string_format.h"
#include "core/settings_manager.h"
#include "engine/base/log.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "ui/main_menu_manager.h"
#include "ui/menu_widgets.h"

#include <array>

namespace ui {
namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

constexpr engine::Color kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
constexpr int kGuidePages = 3;

// Indexed by the numeric value of GuidePopupType, so the order has to follow that enumeration and
// a new kind needs its name at the same position. The names also form the text keys ("GuidePopup."
// plus the name), so a changed spelling here looks up a different translation.
constexpr std::array<const char*, core::GuidePopupTypeCount> kPopupNames{
    "PrisonerLoot",
    "GuardMetalDetector",
    "GuardFirstSearch",
    "GuardArrest",
    "GuardFinishedTasks",
    "GuardItemShop",
    "GuardRoof",
    "GuardSoccerTask",
    "GuardTasks",
    "GuardSuccessfulSearch",
    "PrisonerCraft",
    "PrisonerStorage",
    "PrisonerSolitary",
    "PrisonerUnderground",
    "PrisonerVents",
    "PrisonerMetalDetector",
    "PrisonerEscaped",
    "PrisonerUndergroundVentsExplaination",
    "PrisonerWanted",
    "PrisonerStartMap1",
    "PrisonerStartMap2",
    "GeneralLobby",
    "GeneralNight",
    "GeneralEnergized",
    "GeneralRestrictedArea",
    "GuardUnderground",
    "PrisonerStartMap3",
};

// Without a settings manager the answer is no, so no hint appears before the player's choice can
// be read.
bool PopupsTurnedOn() {
    core::SettingsManager* settings = core::SettingsManager::Instance();
    return settings != nullptr && settings->GetSettings().ShowGuidePopups;
}

} // namespace

// A value outside the table gives "Missing" instead of reading past its end. A negative value
// would become a huge size_t and fail the same check.
std::string GuidePopupName(core::GuidePopupType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < kPopupNames.size() ? kPopupNames[index] : "Missing";
}

// ---- the paged guide ----

void GuideManager::OnEnable() {
    OnGuideOpen();
}

// The marker is optional: BuildGuideWindow makes one only when it is given a parent for it.
void GuideManager::RefreshRecommendation() {
    if (guideRecommandationGO) {
        guideRecommandationGO->SetActive(!core::LocalSaveStorage::HasGuideRecommendation());
    }
}

void GuideManager::OnGuideOpen() {
    // Saved before the refresh, because RefreshRecommendation reads the stored flag back. In the
    // other order the marker would still show while the guide is open.
    core::LocalSaveStorage::SaveGuideRecommendation();
    RefreshRecommendation();
    SelectPage(0);
}

void GuideManager::SelectPage(int index) {
    // Without this check an empty page list would make the SelectPage(0) of each opening log an
    // out-of-range error.
    if (pages.empty()) {
        return;
    }
    // A bad index is refused before anything changes, so the page on screen and currentPage_ still
    // agree.
    if (index < 0 || index >= static_cast<int>(pages.size())) {
        engine::Log::Error("Guide page out of range: " + std::to_string(index));
        return;
    }
    currentPage_ = index;
    // Hides all pages rather than just the previous one: the builder leaves the pages as created,
    // so on the first call more than one can be active.
    for (auto& page : pages) {
        if (page) {
            page->SetActive(false);
        }
    }
    if (pages[static_cast<std::size_t>(index)]) {
        pages[static_cast<std::size_t>(index)]->SetActive(true);
    }
    // With 3 pages, index 0 gives "1/3" in yellow with Next shown, and index 2 gives "3/3" in
    // white with Next hidden.
    const bool last = index == static_cast<int>(pages.size()) - 1;
    if (pageNumberText) {
        pageNumberText->text =
            core::SafeStringFormat::Format("{0}/{1}", {index + 1, static_cast<int>(pages.size())});
        pageNumberText->color = last ? engine::Color::white() : kYellow;
    }
    if (nextButton) {
        nextButton->gameObject()->SetActive(!last);
    }
}

void GuideManager::NextButton() {
    if (currentPage_ + 1 < static_cast<int>(pages.size())) {
        SelectPage(currentPage_ + 1);
    }
}

// Steps back one page, and on the first page leaves the guide through the menu navigation. From
// index 2, three presses give index 1, index 0 and then GoBack.
void GuideManager::BackButton() {
    if (currentPage_ > 0) {
        SelectPage(currentPage_ - 1);
    } else if (nav) {
        nav->GoBack();
    }
}

// ---- the one-time popups ----

void GuidePopupsManager::Awake() {
    // A second manager stops here, so it neither registers itself as the service nor touches any
    // panel.
    if (!IsRegisteredInstance()) {
        return;
    }
    // The check captures a handle instead of the bare pointer, so it can be asked after the
    // manager is gone and then answers false.
    Handle<GuidePopupsManager> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IGuidePopupsService>>(
        this, [self] { return static_cast<bool>(self); });
    HideAllPopups();
}

void GuidePopupsManager::OnDestroy() {
    registration_.reset();
}

void GuidePopupsManager::HideAllPopups() {
    for (auto& [type, panel] : guidePopupDictionary) {
        if (panel) {
            panel->SetActive(false);
        }
    }
}

// An entry in the override dictionary wins; the other kinds use defaultPopupDuration.
float GuidePopupsManager::DurationOf(core::GuidePopupType type) const {
    const auto found = guidePopupDurationOverrideDictionary.find(type);
    return found != guidePopupDurationOverrideDictionary.end() ? found->second : defaultPopupDuration;
}

void GuidePopupsManager::ShowGuidePopupIfNeeded(core::GuidePopupType type, bool autoClose) {
    ShowGuidePopup(type, autoClose, DurationOf(type));
}

void GuidePopupsManager::ShowGuidePopup(core::GuidePopupType type, bool autoClose, float duration) {
    // Neither refusal marks the kind: it shows on a later occasion.
    if (!PopupsTurnedOn() || displayedGuidePopup_) {
        return;
    }
    core::GuidePopupsProgressData progress = core::LocalSaveStorage::LoadGuidePopupsProgress();
    if (progress.WasShown(type)) {
        return;
    }
    const auto found = guidePopupDictionary.find(type);
    if (found == guidePopupDictionary.end() || !found->second) {
        // Marking a kind without a panel would lose it for good once the panel exists.
        engine::Log::Error("No guide popup panel for " + GuidePopupName(type));
        return;
    }
    // The kind is stored when its panel opens, not when it closes, so a hint that is cut short
    // still counts as seen.
    progress.MarkShown(type);
    core::LocalSaveStorage::SaveGuidePopupsProgress(progress);
    found->second->SetActive(true);
    displayedGuidePopup_ = found->second;
    displayedType_ = type;
    // A timer left from an earlier panel would close this one early. With autoClose false no new
    // timer starts, and the panel stays until one of the public close methods is called.
    StopRoutine(closeRoutine_);
    closeRoutine_ = {};
    if (autoClose) {
        closeRoutine_ = StartRoutine(CloseAfter(duration));
    }
}

engine::Routine GuidePopupsManager::CloseAfter(float seconds) {
    co_await engine::WaitRealtime(seconds);
    // Cleared first because ClosePopup stops whatever closeRoutine_ holds, and at this point that
    // is this very routine, still running.
    closeRoutine_ = {};
    ClosePopup();
}

// The action is taken by value so that the coroutine keeps its own copy; a reference could dangle
// by the time the wait ends.
engine::Routine GuidePopupsManager::RunLater(float seconds, std::function<void()> action) {
    co_await engine::WaitRealtime(seconds);
    action();
}

void GuidePopupsManager::RunAfterRealtime(float seconds, std::function<void()> action) {
    // An empty std::function is dropped here, since calling it after the wait would throw.
    if (action) {
        StartRoutine(RunLater(seconds, std::move(action)));
    }
}

// Callers may name a kind that is no longer on screen; a different hint that has taken its place
// is left alone.
void GuidePopupsManager::ClosePopupIfOpen(core::GuidePopupType type) {
    if (displayedGuidePopup_ && displayedType_ == type) {
        ClosePopup();
    }
}

void GuidePopupsManager::CloseCurrentPopupIfNeeded() {
    if (displayedGuidePopup_) {
        ClosePopup();
    }
}

void GuidePopupsManager::ClosePopup() {
    StopRoutine(closeRoutine_);
    closeRoutine_ = {};
    // CloseCurrentPopupIfNeeded and ClosePopupIfOpen test the handle first, so this branch is left
    // for a panel that disappeared while its timer ran. The kind is cleared as well, so
    // displayedType() doesn't go on reporting it.
    if (!displayedGuidePopup_) {
        engine::Log::Error("displayedGuidePopup==null shouldn't happen");
        displayedType_.reset();
        return;
    }
    displayedGuidePopup_->SetActive(false);
    displayedGuidePopup_ = {};
    displayedType_.reset();
}

// ---- builders ----

GameObject* BuildGuideWindow(GameObject* canvas, MainMenuNavigation* navigation,
                             GameObject* recommendationParent) {
    GameObject* window = w::Place("Guide", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {620, 460}, {0, -45});
    w::Background(window, MenuStyle::Panel);
    w::Label(w::Place("Title", window, {0.5f, 1}, {0.5f, 1}, {560, 40}, {0, -12}), "Menu.Guide", true,
             MenuStyle::TitleSize);
    // Added inactive so that its first opening, not its building, is the first "opened".
    window->SetActive(false);
    auto* guide = window->AddComponent<GuideManager>();
    guide->nav = Handle<MainMenuNavigation>(navigation);
    GameObject* pagesRoot = w::Fill("Pages", window, 30, 30, 60, 80);
    // Names and text keys count from 1 while SelectPage counts from 0: "Guide.Page1" is index 0.
    for (int i = 0; i < kGuidePages; ++i) {
        GameObject* page = w::Fill("Page" + std::to_string(i + 1), pagesRoot);
        w::Label(page, "Guide.Page" + std::to_string(i + 1), true, 18, engine::TextAnchor::UpperLeft);
        guide->pages.emplace_back(page);
    }
    guide->pageNumberText = Handle<engine::Text>(
        w::Label(w::Place("PageNumber", window, {0.5f, 0}, {0.5f, 0}, {120, 44}, {0, 14}), "", false, 20));
    // The button listeners hold this handle and test it, so a press after the guide is destroyed
    // does nothing.
    Handle<GuideManager> handle(guide);
    engine::Button* back =
        w::MakeButton(w::Place("Back", window, {0, 0}, {0, 0}, {180, 44}, {20, 14}), "Menu.Back");
    back->onClick.AddListener([handle] {
        if (handle) {
            handle->BackButton();
        }
    });
    engine::Button* next =
        w::MakeButton(w::Place("Next", window, {1, 0}, {1, 0}, {180, 44}, {-20, 14}), "Guide.Next");
    next->onClick.AddListener([handle] {
        if (handle) {
            handle->NextButton();
        }
    });
    guide->nextButton = Handle<engine::Button>(next);
    if (recommendationParent != nullptr) {
        GameObject* marker =
            w::Place("GuideRecommendation", recommendationParent, {1, 0.5f}, {1, 0.5f}, {130, 30}, {-8, 0});
        w::Background(marker, kYellow);
        w::Label(marker, "Guide.Recommended", true, 14)->color = MenuStyle::DarkText;
        guide->guideRecommandationGO = Handle<GameObject>(marker);
    }
    // The window has not been opened yet, so OnEnable has not set the marker; this call gives it
    // its first state from the stored flag.
    guide->RefreshRecommendation();
    return window;
}

GuidePopupsManager* BuildGuidePopups(GameObject* canvas) {
    // Under the popup line (90 px from the top, 48 high), so a popup never writes over a hint.
    GameObject* root = w::Place("GuidePopups", canvas, {0.5f, 1}, {0.5f, 1}, {560, 120}, {0, -145});
    // Built inactive: every panel is in the dictionary before the manager wakes and hides them.
    root->SetActive(false);
    auto* manager = root->AddComponent<GuidePopupsManager>();
    // Relies on the kinds being numbered from 0 without gaps, as kPopupNames does.
    for (int i = 0; i < core::GuidePopupTypeCount; ++i) {
        const auto type = static_cast<core::GuidePopupType>(i);
        GameObject* panel = w::Fill(GuidePopupName(type), root);
        w::Background(panel, MenuStyle::Panel);
        w::Label(w::Fill("Text", panel, 16, 16, 10, 10), "GuidePopup." + GuidePopupName(type), true, 18);
        manager->guidePopupDictionary[type] = Handle<GameObject>(panel);
    }
    root->SetActive(true);
    return manager;
}

} // namespace ui
