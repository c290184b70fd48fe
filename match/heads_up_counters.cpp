/*
 * Shows a guard's buy points, remaining searches and search results, and lets an escaped prisoner
 * choose where to drop a package. BuildHeadsUpCounters creates the widgets under the panels of the
 * heads-up manager, connects their fields and listeners, and stores their objects back in that
 * manager. The numbers come from GameSessionState; the buy points and search results refresh
 * through callbacks placed in the server event targets. Both counters pass their new value to a
 * PointsDifferenceUI, which briefly shows the change. Callbacks and listeners hold handles and
 * test them, so one that outlives its widget leaves it alone.
 */
#include "match/heads_up_counters.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/items_data_provider.h"
#include "core/localized_messages.h"
#include "core/safe_string_format.h"
#include "core/text_localizer.h"
#include "core/translation_manager.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/cameras.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"

#include <algorithm>

#include <fmt/format.h>

namespace match {

using engine::GameObject;
using engine::Handle;
using server_client::ServerEventApplier;

namespace {

constexpr engine::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Gives null for an empty handle or a button without an image, so callers can recolour in a single
// test.
engine::Image* ImageOf(const Handle<engine::Button>& button) {
    return button ? button->gameObject()->GetComponent<engine::Image>() : nullptr;
}

} // namespace

// --- PointsDifferenceUI --------------------------------------------------------------------------

void PointsDifferenceUI::UpdatePoints(int value) {
    // The first value is just the starting point and shows nothing, otherwise the initial amount
    // would look like a gain. For example, updates of 5, 8 and 6 show nothing, then "+3", then
    // "-2".
    if (firstUpdate_) {
        firstUpdate_ = false;
        last_ = value;
        return;
    }
    // An earlier wait still running would clear the new change too soon, so it is stopped before
    // anything else is shown.
    StopRoutine(pendingHide_);
    pendingHide_ = {};
    const int difference = value - last_;
    // Stored before the early returns below, so the next difference is measured from this value
    // even when there is no text to show it.
    last_ = value;
    if (!text) {
        return;
    }
    // An unchanged value also removes an earlier change still on screen; its wait was stopped
    // above, so nothing else would clear it.
    if (difference == 0) {
        text->text.clear();
        return;
    }
    // A negative number brings its own minus sign; just the plus has to be written.
    text->text = difference > 0 ? fmt::format("+{}", difference) : fmt::format("{}", difference);
    text->color = difference > 0 ? kGain : kLoss;
    // A counter hidden at the moment (a role panel not shown) cannot run the wait; its text is
    // cleared at once so that it never shows a stale change later.
    if (gameObject()->activeInHierarchy()) {
        pendingHide_ = StartRoutine(HideAfter(timeToHide));
    } else {
        text->text.clear();
    }
}

void PointsDifferenceUI::HideDifferenceUI() {
    if (text) {
        text->text.clear();
    }
}

engine::Routine PointsDifferenceUI::HideAfter(float seconds) {
    co_await engine::WaitSeconds(seconds);
    HideDifferenceUI();
}

// --- BuyPointsUI ---------------------------------------------------------------------------------

void BuyPointsUI::RegisterTargets() {
    Handle<BuyPointsUI> self(this);
    // Remembers that the callback was set from here, so OnDestroy leaves the target untouched for
    // a component that never registered.
    registered_ = true;
    ServerEventApplier::Targets().onBuyPointsChanged = [self] {
        if (self) {
            self->UpdateUI();
        }
        // Outside the handle test on purpose of order: the shop window is refreshed after the
        // counter, and also when the counter itself is gone.
        if (auto* windows = core::UIWindowsManager::Instance()) {
            if (core::UIWindow* shop = windows->GetWindow(core::WindowType::Shop)) {
                shop->UpdateWindowIfNeeded();
            }
        }
    };
}

void BuyPointsUI::OnDestroy() {
    if (registered_) {
        ServerEventApplier::Targets().onBuyPointsChanged = nullptr;
    }
}

void BuyPointsUI::UpdateUI() {
    const int points = core::GameSessionState::buyPoints;
    if (buyPointsLeftText) {
        buyPointsLeftText->text = std::to_string(points);
    }
    if (buyPointsDifference) {
        buyPointsDifference->UpdatePoints(points);
    }
}

// --- SearchesLeftUI ------------------------------------------------------------------------------

void SearchesLeftUI::UpdateSearchesLeftText() {
    // Reads the current count from the session state, so whoever changes it must do so before
    // calling this. The maximum comes from the game constants, and the text reads for instance
    // "2/5" for 2 searches left out of 5.
    const int searches = core::GameSessionState::guardSearchesLeft;
    if (searchesLeftText) {
        searchesLeftText->text =
            fmt::format("{}/{}", searches, core::GlobalManager::gameConstants.MaxGuardSearchesLeft);
    }
    if (searchesDifference) {
        searchesDifference->UpdatePoints(searches);
    }
}

// --- SearchResultUI ------------------------------------------------------------------------------

void SearchResultUI::RegisterTargets() {
    Handle<SearchResultUI> self(this);
    registered_ = true;
    ServerEventApplier::Targets().onSearchResult = [self](const server_client::SearchResultRecord& result) {
        if (!self) {
            return;
        }
        std::string name;
        // The name is needed just for the "wanted" line, so it is looked up when something was
        // found. An unknown player is logged and the result still appears, with an empty name.
        if (result.found) {
            if (const auto player = core::GameSessionState::GetPlayer(result.playerId)) {
                name = player->name;
            } else {
                engine::Log::Error(fmt::format("Search result for an unknown player {}", result.playerId));
            }
        }
        self->ShowMessage(result.found, result.items, name);
    };
}

void SearchResultUI::OnDestroy() {
    if (registered_) {
        ServerEventApplier::Targets().onSearchResult = nullptr;
    }
}

void SearchResultUI::ShowMessage(bool illegalItemsFound, const core::ItemCollection& items,
                                 const std::string& playerName) {
    // A result that arrives while another is showing gets its full display time, because the older
    // wait is cancelled first.
    StopRoutine(pendingHide_);
    pendingHide_ = {};
    // Switches off the icons of the previous result, so that a shorter one, or one with nothing
    // found, does not leave old items standing.
    for (const auto& slot : itemSlots) {
        if (slot) {
            slot->gameObject()->SetActive(false);
        }
    }
    if (panel) {
        panel->SetActive(true);
    }
    if (illegalItemsFound) {
        if (messageText) {
            messageText->color = kFound;
            messageText->text = core::TranslationManager::GetTranslation("SearchResultUI.IllegalItemsFound");
        }
        if (secondaryText) {
            // The player's name is passed as the argument of the translated sentence, so each
            // language can place it where it needs to.
            secondaryText->text = core::SafeStringFormat::Format(
                core::TranslationManager::GetTranslation("SearchResultUI.PlayerIsWanted"), {playerName});
        }
        // The server decides how many slots it sends; what has no view is only logged.
        const std::size_t shown = std::min(items.SlotCount(), itemSlots.size());
        if (items.SlotCount() > itemSlots.size()) {
            engine::Log::Warning(fmt::format("A search found {} slots; the result shows the first {}",
                                             items.SlotCount(), itemSlots.size()));
        }
        // With four views, a result of six slots fills all four and logs the warning, while a
        // result of two leaves the last two views switched off.
        for (std::size_t i = 0; i < shown; ++i) {
            engine::Image* view = itemSlots[i].Get();
            if (view == nullptr) {
                continue;
            }
            const core::ItemSlot stack = items.GetSlot(i);
            // An empty stack keeps its position: its view is switched on but fully transparent, so
            // the items after it do not move to the left.
            const bool filled = stack && !stack->IsEmpty();
            view->sprite = filled ? core::ItemsDataProvider::GetItemIcon(stack->itemId) : std::string();
            view->color = filled ? kWhite : engine::Color{1.0f, 1.0f, 1.0f, 0.0f};
            view->gameObject()->SetActive(true);
        }
    } else {
        if (messageText) {
            messageText->color = kNothing;
            messageText->text =
                core::TranslationManager::GetTranslation("SearchResultUI.NoIllegalItemsFound");
        }
        if (secondaryText) {
            secondaryText->text.clear();
        }
    }
    // Hidden with its role's panel, the result is not seen; it hides at once rather than wait.
    if (gameObject()->activeInHierarchy()) {
        pendingHide_ = StartRoutine(HideAfter(timeToHide));
    } else {
        HideMessage();
    }
}

void SearchResultUI::HideMessage() {
    if (panel) {
        panel->SetActive(false);
    }
}

engine::Routine SearchResultUI::HideAfter(float seconds) {
    co_await engine::WaitSeconds(seconds);
    HideMessage();
}

// --- DropPackageUI -------------------------------------------------------------------------------

void DropPackageUI::Init() {
    // Needs the drop point buttons, the drop button and the text already assigned, and the
    // session's map already set, because the place names are chosen by map. The service
    // registration carries a check on the handle, which turns false once this component is gone.
    Handle<DropPackageUI> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IPackageDropService>>(
        this, [self] { return static_cast<bool>(self); });
    ResetButtons();
    OnDropsLeftChanged();
    const auto places = core::LocalizedMessages::GetPackageDropLocations(core::GameSessionState::map);
    // Without names for the map the buttons keep the text they were built with; the rest of the
    // panel is already set up by then.
    if (!places) {
        return;
    }
    // Stops at the shorter of the two lists, so extra buttons stay unnamed and extra names are
    // ignored.
    for (std::size_t i = 0; i < dropPointsButtons.size() && i < places->size(); ++i) {
        if (!dropPointsButtons[i]) {
            continue;
        }
        GameObject* button = dropPointsButtons[i]->gameObject();
        GameObject* label = button->FindChild("Text");
        // A button without a "Text" child may carry the text on its own object.
        if (auto* text = (label != nullptr ? label : button)->GetComponent<engine::Text>()) {
            text->text = (*places)[i];
        }
    }
}

void DropPackageUI::Awake() {
    // The panel first shows when the local prisoner escapes; the overhead camera exists by then.
    Handle<DropPackageUI> self(this);
    if (auto* cameras = CameraManager::Instance(); cameras && cameras->escapedPlayerCameraLogic) {
        cameras->escapedPlayerCameraLogic->onCameraMovement = [self] {
            if (self) {
                self->OnCameraMovement();
            }
        };
    }
    // Init wrote the count when the panel was built; it is written again because it may have
    // changed before the panel first shows.
    OnDropsLeftChanged();
}

void DropPackageUI::OnDestroy() {
    registration_.reset();
}

// Returns to the state with no choice: -1 stands for no selected point, the drop button is
// disabled and the points get their plain colour back. The selection is lost here, so callers must
// use it before or set it after.
void DropPackageUI::ResetButtons() {
    if (dropPackageButton) {
        dropPackageButton->interactable = false;
    }
    selectedDropPoint = -1;
    for (const auto& button : dropPointsButtons) {
        if (engine::Image* image = ImageOf(button)) {
            image->color = unSelectedButtonColor;
        }
    }
}

void DropPackageUI::OnSelectedDropPoint(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= dropPointsButtons.size()) {
        engine::Log::Error(fmt::format("Missing drop point {}", index));
        return;
    }
    // Has to come before the new selection is stored, since it sets the index back to -1; it also
    // removes the highlight from the point chosen before.
    ResetButtons();
    if (dropPackageButton) {
        // A point can be chosen and viewed with no drops left, but the drop button then stays
        // disabled.
        dropPackageButton->interactable = core::GameSessionState::packageDropsLeft > 0;
    }
    selectedDropPoint = index;
    if (engine::Image* image = ImageOf(dropPointsButtons[static_cast<std::size_t>(index)])) {
        image->color = selectedButtonColor;
    }
    if (auto* cameras = CameraManager::Instance(); cameras && cameras->escapedPlayerCameraLogic) {
        cameras->escapedPlayerCameraLogic->SetCameraOnDropPoint(index);
    }
}

void DropPackageUI::OnDropPackageButton() {
    // Tested before the selection, so a player without drops gets the popup whether or not a point
    // is chosen.
    if (core::GameSessionState::packageDropsLeft <= 0) {
        core::GlobalManager::ShowPopup(
            core::TranslationManager::GetTranslation("Popup.PackageDrop.NoDropsLeft"), kNoDropsLeft);
        return;
    }
    if (selectedDropPoint < 0) {
        // The button is only usable with a point chosen; a press that still comes sends nothing.
        engine::Log::Error("No drop point selected");
        return;
    }
    // The count is lowered locally without waiting for an answer, so the text follows the press at
    // once. With one drop left it becomes 0, the text takes the "none left" colour and the button
    // is disabled.
    core::GameSessionState::packageDropsLeft -= 1;
    OnDropsLeftChanged();
    // Must be sent before ResetButtons, which would turn the selected point into -1.
    server_client::ClientRequestsSender::DropPackage(selectedDropPoint);
    ResetButtons();
}

void DropPackageUI::OnDropsLeftChanged() {
    const int left = core::GameSessionState::packageDropsLeft;
    if (dropsLeftText) {
        dropsLeftText->text = core::SafeStringFormat::Format(
            core::TranslationManager::GetTranslation("PackageDrop.DropsLeft"), {std::to_string(left)});
        dropsLeftText->color = left > 0 ? kDropsLeft : kNoDropsLeft;
    }
    // This can only disable the button. A positive count does not enable it, because that also
    // takes a chosen point, which OnSelectedDropPoint handles.
    if (left <= 0 && dropPackageButton) {
        dropPackageButton->interactable = false;
    }
}

void DropPackageUI::OnCameraMovement() {
    // Moving the camera drops the choice, so a package is not sent to a point the player has
    // looked away from. Further movement finds -1 and skips the recolouring.
    if (selectedDropPoint != -1) {
        ResetButtons();
    }
}

// --- Building ------------------------------------------------------------------------------------

namespace {

GameObject* Element(const std::string& name, GameObject* parent, engine::Vector2 anchorMin,
                    engine::Vector2 anchorMax) {
    GameObject* object = GameObject::Create(name, parent);
    // With no size of its own and no offset, the element fills exactly the area between its
    // anchors, given as fractions of the parent. That keeps the layout in proportion at other
    // screen sizes.
    engine::RectTransform* rect = engine::RectOf(object);
    rect->SetAnchors(anchorMin, anchorMax);
    rect->SetSizeDelta({0.0f, 0.0f});
    rect->SetAnchoredPosition({0.0f, 0.0f});
    return object;
}

engine::Text* Label(const std::string& name, GameObject* parent, engine::Vector2 anchorMin,
                    engine::Vector2 anchorMax, int size) {
    auto* text = Element(name, parent, anchorMin, anchorMax)->AddComponent<engine::Text>();
    text->fontSize = size;
    text->alignment = engine::TextAnchor::MiddleCenter;
    // The label lies over its button, so it must not catch the pointer in the button's place.
    text->raycastTarget = false;
    return text;
}

engine::Button* ButtonWithLabel(const std::string& name, GameObject* parent, engine::Vector2 anchorMin,
                                engine::Vector2 anchorMax, const std::string& text) {
    GameObject* object = Element(name, parent, anchorMin, anchorMax);
    auto* image = object->AddComponent<engine::Image>();
    image->color = kWhite;
    auto* button = object->AddComponent<engine::Button>();
    button->targetGraphic = Handle<engine::Graphic>(image);
    // The child's name matters: DropPackageUI::Init and BuildHeadsUpCounters both find the label
    // by "Text".
    engine::Text* label = Label("Text", object, {0.0f, 0.0f}, {1.0f, 1.0f}, 18);
    label->text = text;
    label->color = engine::Color{0.1f, 0.1f, 0.1f, 1.0f};
    return button;
}

PointsDifferenceUI* Difference(const std::string& name, GameObject* parent, engine::Vector2 anchorMin,
                               engine::Vector2 anchorMax) {
    engine::Text* text = Label(name, parent, anchorMin, anchorMax, 20);
    // The component sits on the text's own object, so its test for being visible in the hierarchy
    // is also true of the text it changes.
    auto* difference = text->gameObject()->AddComponent<PointsDifferenceUI>();
    difference->text = Handle<engine::Text>(text);
    return difference;
}

} // namespace

HeadsUpCounters BuildHeadsUpCounters(ActiveGameUIManager* hud) {
    HeadsUpCounters made;
    // Nothing is created unless both parent panels exist; the caller then gets the result as it
    // was default-made and has to allow for that.
    if (hud == nullptr || !hud->guardUI || !hud->escapedUI) {
        engine::Log::Error("The counters need the guard's and the escaped panels");
        return made;
    }
    GameObject* guard = hud->guardUI.Get();

    GameObject* points = Element("BuyPointsUI", guard, {0.07f, 0.84f}, {0.19f, 0.9f});
    points->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.5f};
    made.buyPoints = points->AddComponent<BuyPointsUI>();
    made.buyPoints->buyPointsLeftText =
        Handle<engine::Text>(Label("BuyPointsLeftText", points, {0.0f, 0.0f}, {0.7f, 1.0f}, 22));
    made.buyPoints->buyPointsDifference =
        Handle<PointsDifferenceUI>(Difference("BuyPointsDifference", points, {0.7f, 0.0f}, {1.0f, 1.0f}));
    made.buyPoints->RegisterTargets();
    hud->buyPointsUI = Handle<GameObject>(points);

    GameObject* searches = Element("SearchesLeftUI", guard, {0.07f, 0.77f}, {0.19f, 0.83f});
    searches->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.5f};
    made.searchesLeft = searches->AddComponent<SearchesLeftUI>();
    made.searchesLeft->searchesLeftText =
        Handle<engine::Text>(Label("SearchesLeftText", searches, {0.0f, 0.0f}, {0.7f, 1.0f}, 22));
    made.searchesLeft->searchesDifference =
        Handle<PointsDifferenceUI>(Difference("SearchesDifference", searches, {0.7f, 0.0f}, {1.0f, 1.0f}));
    hud->searchesLeftUI = Handle<GameObject>(searches);

    GameObject* result = Element("SearchResultUI", guard, {0.3f, 0.62f}, {0.7f, 0.8f});
    made.searchResult = result->AddComponent<SearchResultUI>();
    GameObject* panel = Element("Panel", result, {0.0f, 0.0f}, {1.0f, 1.0f});
    panel->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.7f};
    made.searchResult->panel = Handle<GameObject>(panel);
    made.searchResult->messageText =
        Handle<engine::Text>(Label("MessageText", panel, {0.0f, 0.66f}, {1.0f, 1.0f}, 24));
    made.searchResult->secondaryText =
        Handle<engine::Text>(Label("SecondaryText", panel, {0.0f, 0.4f}, {1.0f, 0.66f}, 18));
    GameObject* layout = Element("ItemsFoundLayout", panel, {0.1f, 0.02f}, {0.9f, 0.38f});
    made.searchResult->itemsFoundLayout = Handle<GameObject>(layout);
    constexpr int kViews = 4;
    for (int i = 0; i < kViews; ++i) {
        // Each view takes a quarter of the width less 0.02 on both sides: the second one, i = 1,
        // starts at 0.27 and ends at 0.48.
        const float left = static_cast<float>(i) / kViews;
        GameObject* view = Element(fmt::format("ItemSlot{}", i + 1), layout, {left + 0.02f, 0.0f},
                                   {left + 1.0f / kViews - 0.02f, 1.0f});
        auto* image = view->AddComponent<engine::Image>();
        image->raycastTarget = false;
        // Views start switched off; ShowMessage turns on those it fills.
        view->SetActive(false);
        made.searchResult->itemSlots.emplace_back(image);
    }
    // Just the inner panel is hidden. The object holding SearchResultUI stays active in itself,
    // which it needs to run the wait that hides a result.
    panel->SetActive(false);
    made.searchResult->RegisterTargets();
    hud->searchResultUI = Handle<GameObject>(result);

    // The anchors lie outside 0 to 1, so this panel sits beyond its parent's edge and is 2.5 times
    // as tall as the parent.
    GameObject* drops = Element("DropPackageUI", hud->escapedUI.Get(), {0.1f, -9.5f}, {0.9f, -7.0f});
    made.dropPackage = drops->AddComponent<DropPackageUI>();
    Handle<DropPackageUI> dropHandle(made.dropPackage);
    for (int i = 0; i < core::LocalizedMessages::PackageDropLocationsPerMap; ++i) {
        // The buttons stand in thirds of the width: i = 1 runs from about 0.353 to 0.647.
        const float left = static_cast<float>(i) / 3.0f;
        engine::Button* point =
            ButtonWithLabel(fmt::format("DropPoint{}", i + 1), drops, {left + 0.02f, 0.55f},
                            {left + 1.0f / 3.0f - 0.02f, 1.0f}, "");
        // The index is captured by value and equals the button's position in dropPointsButtons, as
        // both come from this loop. Skipping or reordering entries would make a click select
        // another point.
        point->onClick.AddListener([dropHandle, i] {
            if (dropHandle) {
                dropHandle->OnSelectedDropPoint(i);
            }
        });
        made.dropPackage->dropPointsButtons.emplace_back(point);
    }
    engine::Button* drop = ButtonWithLabel("DropPackageButton", drops, {0.35f, 0.0f}, {0.65f, 0.45f}, "");
    core::TextLocalizer::SetTranslatedText(
        drop->gameObject()->FindChild("Text")->GetComponent<engine::Text>(), "PackageDrop.DropButton");
    drop->onClick.AddListener([dropHandle] {
        if (dropHandle) {
            dropHandle->OnDropPackageButton();
        }
    });
    made.dropPackage->dropPackageButton = Handle<engine::Button>(drop);
    made.dropPackage->dropsLeftText =
        Handle<engine::Text>(Label("DropsLeftText", drops, {0.0f, 0.0f}, {0.33f, 0.45f}, 18));
    // Comes last because Init names the buttons added above, disables the drop button and writes
    // the count into the text just assigned.
    made.dropPackage->Init();
    hud->dropPackageUI = Handle<GameObject>(drops);
    return made;
}

} // namespace match
