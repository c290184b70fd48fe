#pragma once

#include "core/game_services.h"
#include "core/items.h"
#include "core/match_panel_services.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
} // namespace engine

namespace match {

class ActiveGameUIManager;

// The short-lived signed change shown beside a counter. The first value only sets the base.
class PointsDifferenceUI : public engine::Component {
public:
    static constexpr engine::Color kGain{0.0f, 1.0f, 0.0f, 1.0f};
    static constexpr engine::Color kLoss{1.0f, 0.0f, 0.0f, 1.0f};

    float timeToHide = 4.0f;
    engine::Handle<engine::Text> text;

    void UpdatePoints(int value);
    void HideDifferenceUI();

private:
    engine::Routine HideAfter(float seconds);

    int last_ = 0;
    bool firstUpdate_ = true;
    engine::RoutineHandle pendingHide_;
};

// The guard's buy points; a change from the server also refreshes an open shop window.
class BuyPointsUI : public engine::Component {
public:
    engine::Handle<engine::Text> buyPointsLeftText;
    engine::Handle<PointsDifferenceUI> buyPointsDifference;

    // Takes the server's points messages while this lives.
    void RegisterTargets();
    void OnDestroy() override;
    void UpdateUI();

private:
    bool registered_ = false;
};

// The guard's searches left of the most a guard can hold.
class SearchesLeftUI : public engine::Component {
public:
    engine::Handle<engine::Text> searchesLeftText;
    engine::Handle<PointsDifferenceUI> searchesDifference;

    void UpdateSearchesLeftText();
};

// What a guard's search found: a red message with the items and the now wanted player, or a green
// one; it hides itself a few seconds later.
class SearchResultUI : public engine::Component {
public:
    static constexpr engine::Color kFound{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr engine::Color kNothing{0.0f, 1.0f, 0.0f, 1.0f};

    // The panel that shows and hides; this component stays on an object that is always shown.
    engine::Handle<engine::GameObject> panel;
    engine::Handle<engine::Text> messageText;
    engine::Handle<engine::Text> secondaryText;
    engine::Handle<engine::GameObject> itemsFoundLayout;
    std::vector<engine::Handle<engine::Image>> itemSlots;
    float timeToHide = 5.0f;

    // Takes the server's search results while this lives.
    void RegisterTargets();
    void OnDestroy() override;
    void ShowMessage(bool illegalItemsFound, const core::ItemCollection& items,
                     const std::string& playerName);
    void HideMessage();

private:
    engine::Routine HideAfter(float seconds);

    engine::RoutineHandle pendingHide_;
    bool registered_ = false;
};

// An escaped prisoner's choice of drop point and the drop itself.
class DropPackageUI : public engine::Component, public core::IPackageDropService {
public:
    static constexpr engine::Color kDropsLeft{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    static constexpr engine::Color kNoDropsLeft{1.0f, 0.0f, 0.0f, 1.0f};

    std::vector<engine::Handle<engine::Button>> dropPointsButtons;
    engine::Handle<engine::Button> dropPackageButton;
    engine::Handle<engine::Text> dropsLeftText;
    engine::Color selectedButtonColor{1.0f, 0.85f, 0.3f, 1.0f};
    engine::Color unSelectedButtonColor{1.0f, 1.0f, 1.0f, 1.0f};
    int selectedDropPoint = -1;

    // Labels the points with the current map's places, shows the drops left, and takes the camera's
    // pans and the day's new drops while this lives.
    void Init();
    void Awake() override;
    void OnDestroy() override;
    void OnSelectedDropPoint(int index);
    void OnDropPackageButton();
    void OnDropsLeftChanged() override;
    void OnCameraMovement();
    void ResetButtons();

private:
    std::unique_ptr<core::ScopedGameService<core::IPackageDropService>> registration_;
};

struct HeadsUpCounters {
    BuyPointsUI* buyPoints = nullptr;
    SearchesLeftUI* searchesLeft = nullptr;
    SearchResultUI* searchResult = nullptr;
    DropPackageUI* dropPackage = nullptr;
};

// The guard's points, searches and search result on the guard's panel and the drop panel on the
// escaped panel of the heads-up display, kept by `hud`.
HeadsUpCounters BuildHeadsUpCounters(ActiveGameUIManager* hud);

} // namespace match
