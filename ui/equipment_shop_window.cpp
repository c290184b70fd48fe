/*
 * Fills the shop window with an entry for a search and one for each item in the cost table, counts
 * what was bought, and sends purchases to the server. A press on an entry goes to the window,
 * which highlights it and enables the buy button; that button then checks the inventory and the
 * shop table before sending. Entries are destroyed and built again on opening, after a purchase
 * and after a server correction, so the bought counts live in the window rather than in the
 * entries. Placement registers the entry template and sets the list object, which rebuilding
 * needs.
 */
#include "ui/equipment_shop_window.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/item_text_keys.h"
#include "core/items_data_provider.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/game_manager.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "ui/inventory_windows.h"
#include "ui/match_window_frame.h"
#include "ui/menu_widgets.h"

#include <fmt/format.h>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

const core::BuyPointsShopData& ShopTable() {
    return core::GlobalManager::gameConstants.BuyPointsShopData;
}

core::IGuidePopupsService* Guide() {
    return core::GameServices<core::IGuidePopupsService>::Get();
}

void Notify(core::NetworkedNotification notification) {
    if (auto* global = core::GlobalManager::Instance()) {
        global->ShowNetworkedNotification(notification);
    }
}

} // namespace

// --- InGameEquipmentShopItemUI -------------------------------------------------------------------

void InGameEquipmentShopItemUI::Init(std::uint8_t id, int boughtCount) {
    itemId = id;
    const core::BuyPointsShopData& table = ShopTable();
    int cost = 0;
    // The search is not an item, so it gets no tooltip, and its picture, name and price come from
    // searchSprite, a translation key and SearchesCost instead of the item tables.
    if (id != core::BuyPointsShopData::SearchItemId) {
        if (tooltip) {
            tooltip->SetEnabled(true);
            tooltip->Init(id);
        }
        if (iconImage) {
            iconImage->sprite = core::ItemsDataProvider::GetItemIcon(id);
        }
        if (nameText) {
            nameText->text = core::ItemTextKeys::GetItemName(id);
        }
        cost = table.GetCost(id).value_or(0);
    } else {
        if (tooltip) {
            tooltip->SetEnabled(false);
        }
        if (iconImage) {
            iconImage->sprite = searchSprite;
        }
        if (nameText) {
            nameText->text = core::TranslationManager::GetTranslation("GuardEquipmentShop.OneSearch");
        }
        cost = table.SearchesCost;
    }
    // Having exactly the price is enough: with 5 points a cost of 5 is white and pressable, while
    // a cost of 6 is red and its button is off.
    const bool affordable = core::GameSessionState::buyPoints >= cost;
    if (costText) {
        costText->text = std::to_string(cost);
        costText->color = affordable ? kWhite : kRed;
    }
    if (costIconImage) {
        costIconImage->color = affordable ? kWhite : kRed;
    }
    if (button) {
        button->interactable = affordable;
    }
    const int limit = table.GetBuyLimit(id);
    if (buyLimitText) {
        // A limit of zero or less shows no counter. Otherwise a limit of 3 with 2 bought reads
        // "2/3" in white, and it turns red at "3/3".
        if (limit <= 0) {
            buyLimitText->text.clear();
        } else {
            buyLimitText->text = fmt::format("{}/{}", boughtCount, limit);
            buyLimitText->color = boughtCount == limit ? kRed : kWhite;
        }
    }
}

void InGameEquipmentShopItemUI::OnPress() {
    if (shop) {
        shop->OnItemSelection(itemId);
    }
}

void InGameEquipmentShopItemUI::SetSelectedVisual(bool selected) {
    if (backgroundImage) {
        backgroundImage->color = selected ? selectedColor : unSelectedColor;
    }
}

// --- InGameEquipmentShopWindow -------------------------------------------------------------------

void InGameEquipmentShopWindow::OnGameStart() {
    bought_.clear();
    // The callback holds a handle instead of a raw this, so a correction that arrives after the
    // window is gone is dropped.
    Handle<InGameEquipmentShopWindow> self(this);
    registered_ = true;
    server_client::ServerEventApplier::Targets().onBuyLimitChange =
        [self](const server_client::BuyLimitChangeRecord& record) {
            if (self) {
                self->ApplyBuyLimitChange(record.itemId, record.change);
            }
        };
}

void InGameEquipmentShopWindow::OnDestroy() {
    // A window that never reached OnGameStart has not installed the callback and must leave the
    // shared target alone.
    if (registered_) {
        server_client::ServerEventApplier::Targets().onBuyLimitChange = nullptr;
    }
    UIWindow::OnDestroy();
}

void InGameEquipmentShopWindow::OpenWindow() {
    UIWindow::OpenWindow();
    // Points may have changed while the window was closed, so prices and colours are worked out
    // afresh on opening.
    Rebuild();
    if (auto* guide = Guide()) {
        guide->ClosePopupIfOpen(core::GuidePopupType::GuardFinishedTasks);
        guide->ShowGuidePopupIfNeeded(core::GuidePopupType::GuardItemShop, false);
    }
}

void InGameEquipmentShopWindow::CloseWindow() {
    UIWindow::CloseWindow();
    if (auto* guide = Guide()) {
        guide->ClosePopupIfOpen(core::GuidePopupType::GuardItemShop);
    }
}

// Uses find rather than operator[], so asking about an item that was never bought gives 0 without
// adding it to the map.
int InGameEquipmentShopWindow::BoughtCount(std::uint8_t itemId) const {
    const auto found = bought_.find(itemId);
    return found != bought_.end() ? found->second : 0;
}

InGameEquipmentShopItemUI* InGameEquipmentShopWindow::Entry(std::uint8_t itemId) const {
    const auto found = views_.find(itemId);
    return found != views_.end() ? found->second.Get() : nullptr;
}

// Replaces the entries and then restores the selection if it can still be bought. The view map is
// emptied first, so when the list is missing no handles to old entries remain.
void InGameEquipmentShopWindow::Rebuild() {
    views_.clear();
    if (!itemsParent) {
        engine::Log::Error("The shop has no items list");
        return;
    }
    // The loop runs over a copy of the child list, since destroying an object may alter the list
    // it belongs to.
    for (GameObject* old : std::vector<GameObject*>(itemsParent->children())) {
        engine::Object::Destroy(old);
    }
    const auto add = [this](std::uint8_t id) {
        auto* entry = engine::InstantiateAs<InGameEquipmentShopItemUI>(itemTemplate, itemsParent.Get());
        if (entry == nullptr) {
            engine::Log::Error("The shop's entry template has no InGameEquipmentShopItemUI");
            return;
        }
        entry->shop = Handle<InGameEquipmentShopWindow>(this);
        entry->Init(id, BoughtCount(id));
        views_[id] = Handle<InGameEquipmentShopItemUI>(entry);
    };
    add(core::BuyPointsShopData::SearchItemId);
    for (const auto& [id, cost] : ShopTable().ItemsCosts) {
        add(id);
    }
    const std::uint8_t previous = selected_;
    // An item stays selected across a rebuild while the table still allows another purchase with
    // the current count and points. Id 0 is excluded because it is also the value of an empty
    // selection, so a selected search has to be picked again after each rebuild.
    if (previous != core::BuyPointsShopData::SearchItemId && views_.count(previous) != 0 &&
        ShopTable().CanBuy(previous, BoughtCount(previous), core::GameSessionState::buyPoints)) {
        OnItemSelection(previous);
    } else {
        ClearSelection();
    }
}

// Id 0 stands for both the search and no selection; the disabled buy button is what tells them
// apart, so the two are reset together.
void InGameEquipmentShopWindow::ClearSelection() {
    for (const auto& [id, view] : views_) {
        if (view) {
            view->SetSelectedVisual(false);
        }
    }
    if (buyButton) {
        buyButton->interactable = false;
    }
    selected_ = 0;
}

void InGameEquipmentShopWindow::OnItemSelection(std::uint8_t itemId) {
    InGameEquipmentShopItemUI* chosen = Entry(itemId);
    if (chosen == nullptr) {
        engine::Log::Error(fmt::format("The shop has no entry for item {}", itemId));
        return;
    }
    for (const auto& [id, view] : views_) {
        if (view) {
            view->SetSelectedVisual(false);
        }
    }
    chosen->SetSelectedVisual(true);
    if (buyButton) {
        buyButton->interactable = true;
    }
    selected_ = itemId;
}

void InGameEquipmentShopWindow::BuyButtonPressed() {
    const std::uint8_t id = selected_;
    if (buyButton && !buyButton->interactable) {
        // Id 0 with the button off is "nothing selected".
        return;
    }
    // A full inventory blocks items but not the search.
    if (id != core::BuyPointsShopData::SearchItemId && core::GameSessionState::localInventory.IsFull()) {
        Notify(core::NetworkedNotification::InventoryFull);
        return;
    }
    int& count = bought_[id];
    if (!ShopTable().CanBuy(id, count, core::GameSessionState::buyPoints)) {
        Notify(core::NetworkedNotification::ReachedBuyLimit);
        return;
    }
    // The count rises at once, without waiting for the server: 1 bought becomes 2, and the entry
    // shows it after Rebuild. If the server reports a change of -1, ApplyBuyLimitChange brings it
    // back to 1.
    count += 1;
    server_client::ClientRequestsSender::EquipmentShopBuy(id);
    Rebuild();
}

// The change is a difference and not a new total, so corrections add up: 3 bought, then -1 and -1
// again, leaves 1.
void InGameEquipmentShopWindow::ApplyBuyLimitChange(std::uint8_t itemId, int change) {
    // A correction for an item not bought here yet counts from 0.
    bought_[itemId] += change;
    Rebuild();
}

// --- Building ------------------------------------------------------------------------------------

namespace {

constexpr float kEntryHeight = 52.0f;

// Builds one entry for the template registry, with its handles wired but no item shown; Init
// supplies the content when Rebuild makes the entry.
GameObject* BuildShopEntry() {
    GameObject* root = GameObject::Create("EquipmentShopItem");
    engine::RectOf(root)->SetSizeDelta({0.0f, kEntryHeight});
    auto* element = root->AddComponent<engine::LayoutElement>();
    element->preferredHeight = element->minHeight = kEntryHeight;
    auto* entry = root->AddComponent<InGameEquipmentShopItemUI>();
    engine::Image* background = w::Background(root, entry->unSelectedColor);
    entry->backgroundImage = Handle<engine::Image>(background);
    auto* button = root->AddComponent<engine::Button>();
    button->targetGraphic = Handle<engine::Graphic>(background);
    entry->button = Handle<engine::Button>(button);
    Handle<InGameEquipmentShopItemUI> self(entry);
    button->onClick.AddListener([self] {
        if (self) {
            self->OnPress();
        }
    });
    entry->tooltip = Handle<ItemTooltipTriggerUI>(root->AddComponent<ItemTooltipTriggerUI>());
    engine::Image* icon =
        w::Background(w::Place("Icon", root, {0.0f, 0.5f}, {0.0f, 0.5f}, {44.0f, 44.0f}, {6.0f, 0.0f}),
                      InGameEquipmentShopItemUI::kWhite, "");
    // The icon and the labels do not take raycasts, so a press on them reaches the background that
    // the button uses as its target graphic.
    icon->raycastTarget = false;
    entry->iconImage = Handle<engine::Image>(icon);
    engine::Text* name =
        w::Label(w::Place("Name", root, {0.0f, 0.5f}, {0.0f, 0.5f}, {220.0f, 40.0f}, {58.0f, 0.0f}), "",
                 false, 18, engine::TextAnchor::MiddleLeft);
    name->raycastTarget = false;
    entry->nameText = Handle<engine::Text>(name);
    engine::Text* limit =
        w::Label(w::Place("BuyLimit", root, {1.0f, 0.5f}, {1.0f, 0.5f}, {60.0f, 40.0f}, {-110.0f, 0.0f}), "",
                 false, 18);
    limit->raycastTarget = false;
    entry->buyLimitText = Handle<engine::Text>(limit);
    engine::Image* costIcon =
        w::Background(w::Place("CostIcon", root, {1.0f, 0.5f}, {1.0f, 0.5f}, {24.0f, 24.0f}, {-56.0f, 0.0f}),
                      InGameEquipmentShopItemUI::kWhite, "UI/RadialFill");
    costIcon->raycastTarget = false;
    entry->costIconImage = Handle<engine::Image>(costIcon);
    engine::Text* cost = w::Label(
        w::Place("Cost", root, {1.0f, 0.5f}, {1.0f, 0.5f}, {44.0f, 40.0f}, {-8.0f, 0.0f}), "", false, 18);
    cost->raycastTarget = false;
    entry->costText = Handle<engine::Text>(cost);
    return root;
}

} // namespace

InGameEquipmentShopWindow* PlaceEquipmentShopWindow(const match::InGamePanelSlots& slots) {
    // Both window slots are needed for building; if either is null, nothing is created and the
    // caller gets null.
    if (slots.windows == nullptr || slots.windowsRoot == nullptr) {
        engine::Log::Error("The shop window needs the window slots");
        return nullptr;
    }
    if (!engine::TemplateRegistry::Has(InGameEquipmentShopWindow::kItemTemplate)) {
        engine::TemplateRegistry::Register(InGameEquipmentShopWindow::kItemTemplate, BuildShopEntry);
    }
    auto* shop = BuildMatchWindow<InGameEquipmentShopWindow>(
        slots.windows, core::WindowType::Shop, slots.windowsRoot, "InGameEquipmentShopWindow",
        "GuardEquipmentShop.Title", {460.0f, 470.0f}, {0.0f, 30.0f});
    GameObject* root = shop->gameObject();
    Handle<InGameEquipmentShopWindow> self(shop);
    GameObject* list = w::Fill("Items", root, 12, 12, 48, 72);
    w::Column(list, 4.0f);
    // Rebuild logs an error and shows nothing without this list, so it has to be set before the
    // window is opened.
    shop->itemsParent = Handle<GameObject>(list);
    engine::Button* buy =
        w::MakeButton(w::Place("BuyButton", root, {0.5f, 0.0f}, {0.5f, 0.0f}, {180.0f, 48.0f}, {0.0f, 14.0f}),
                      "GuardEquipmentShop.Buy", MenuStyle::PlayColor);
    // Nothing is selected yet, and with selected_ at 0 an enabled button would buy a search.
    buy->interactable = false;
    buy->onClick.AddListener([self] {
        if (self) {
            self->BuyButtonPressed();
        }
    });
    shop->buyButton = Handle<engine::Button>(buy);
    // The opening button is optional: without a guard panel the window is still built and
    // returned, and can be opened through the windows manager.
    if (slots.activeGame != nullptr && slots.activeGame->guardUI) {
        w::MakeButton(w::Place("OpenShopButton", slots.activeGame->guardUI.Get(), {1.0f, 0.5f}, {1.0f, 0.5f},
                               {120.0f, 44.0f}, {-16.0f, 60.0f}),
                      "GuardEquipmentShop.OpenButton", MenuStyle::ButtonColor, 18)
            ->onClick.AddListener([] {
                if (auto* windows = core::UIWindowsManager::Instance()) {
                    windows->OpenWindow(core::WindowType::Shop);
                }
            });
    }
    return shop;
}

} // namespace ui
