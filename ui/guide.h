#pragma once

#include "core/game_services.h"
#include "core/guide_popup_triggers.h"
#include "core/guide_popups_progress.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"
#include "engine/world/singleton.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

namespace ui {

class MainMenuNavigation;

// The paged guide of the main menu. Its marker on the menu says "not read yet" until the guide is
// opened once; the choice is stored, so the marker never comes back.
class GuideManager : public engine::Component {
public:
    engine::Handle<MainMenuNavigation> nav;
    engine::Handle<engine::GameObject> guideRecommandationGO;
    std::vector<engine::Handle<engine::GameObject>> pages;
    engine::Handle<engine::Text> pageNumberText;
    engine::Handle<engine::Button> nextButton;

    // The window's own opening is its opening as a guide.
    void OnEnable() override;

    void OnGuideOpen();
    void NextButton();
    void BackButton();
    void SelectPage(int index);
    // Shows the marker exactly while the guide has never been opened.
    void RefreshRecommendation();
    int currentPage() const { return currentPage_; }

private:
    int currentPage_ = 0;
};

// The one-time hints of play: one panel per kind, at most one on screen. Each kind shows once in
// the player's life (the shown set is stored), and none while the player's setting is off.
class GuidePopupsManager : public engine::Singleton<GuidePopupsManager>, public core::IGuidePopupsService {
public:
    float defaultPopupDuration = 7.0f;
    std::map<core::GuidePopupType, engine::Handle<engine::GameObject>> guidePopupDictionary;
    std::map<core::GuidePopupType, float> guidePopupDurationOverrideDictionary;

    void Awake() override;
    void OnDestroy() override;

    void ShowGuidePopupIfNeeded(core::GuidePopupType type, bool autoClose) override;
    void ClosePopupIfOpen(core::GuidePopupType type) override;
    void CloseCurrentPopupIfNeeded() override;
    void RunAfterRealtime(float seconds, std::function<void()> action) override;

    // Hides every panel; the builder calls it once the panels are in the dictionary.
    void HideAllPopups();
    std::optional<core::GuidePopupType> displayedType() const { return displayedType_; }
    float DurationOf(core::GuidePopupType type) const;

private:
    void ShowGuidePopup(core::GuidePopupType type, bool autoClose, float duration);
    void ClosePopup();
    engine::Routine CloseAfter(float seconds);
    engine::Routine RunLater(float seconds, std::function<void()> action);

    engine::Handle<engine::GameObject> displayedGuidePopup_;
    std::optional<core::GuidePopupType> displayedType_;
    engine::RoutineHandle closeRoutine_;
    std::unique_ptr<core::ScopedGameService<core::IGuidePopupsService>> registration_;
};

// The name of a popup kind, as its panel and text are called.
std::string GuidePopupName(core::GuidePopupType type);

// The main menu's "Guide" window with its pages, and the marker on `recommendationParent`.
engine::GameObject* BuildGuideWindow(engine::GameObject* canvas, MainMenuNavigation* navigation,
                                     engine::GameObject* recommendationParent);
// The popups' manager with a panel per kind, on the match's canvas.
GuidePopupsManager* BuildGuidePopups(engine::GameObject* canvas);

} // namespace ui
